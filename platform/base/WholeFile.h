#pragma once
// A whole file read where its failure is told. Through std::ifstream an I/O error part way either
// throws out of the stream's iterators or stops a copy or a getline as the file's end would: a
// bad sector or a dropped network mount then ends the program, or a part of the file passes for
// all of it.

#include "platform/base/FileInstance.h"
#include "platform/base/Types.h"

#include <string>

// Reads the file to its end. FALSE when it cannot be opened or a read fails part way: the thread's
// last error then says why, and `bytes` is empty.
BOOL ReadEntireFile(const std::string& utf8Path, std::string& bytes);

enum class WholeFileRead {
    Whole,
    Failed,          // the thread's last error says why, as ReadEntireFile's
    NotARegularFile, // a named pipe, a device, a socket or a folder: never read
};
// The same for a file the program keeps or builds from (its settings, the desktop's lists, a
// template): what is at the name is looked at through links before it is opened, the open cannot
// wait (a named pipe waits for a writer, a device may never end), and what was opened is looked at
// again (the name may have been given to another file in between). `bytes` is empty unless Whole;
// `opened`, when given, then tells the file read from any that comes at the name later.
WholeFileRead ReadEntireRegularFile(const std::string& utf8Path, std::string& bytes, FileInstance* opened = nullptr);
