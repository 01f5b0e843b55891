#pragma once
// Files that hold passwords or keys in plain text (stack files, the settings store) are written
// readable by their owner alone (D331).

#include <string>

// Makes the file at `path` (bytes) readable and writable by its owner alone before it is written:
// the file writer gives the new file the mode of the one it replaces. A mode stricter still stays.
// With no file there an empty one is made; `created` then says so, and the caller removes it again
// when its write fails.
void MakeOwnerOnlyBeforeWriting(const std::string& path, bool& created);
