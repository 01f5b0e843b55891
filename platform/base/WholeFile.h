#pragma once
// A whole file read where its failure is told. Through std::ifstream an I/O error part way either
// throws out of the stream's iterators or stops a copy or a getline as the file's end would: a
// bad sector or a dropped network mount then ends the program, or a part of the file passes for
// all of it.

#include "platform/base/Types.h"

#include <string>

// Reads the file to its end. FALSE when it cannot be opened or a read fails part way: the thread's
// last error then says why, and `bytes` is empty.
BOOL ReadEntireFile(const std::string& utf8Path, std::string& bytes);
