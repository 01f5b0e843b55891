#pragma once
// Replacing a file safely; private to the imaging layer.

#include "platform/base/Types.h"
#include "platform/imaging/ImageFile.h"

#include <cstddef>
#include <string>

struct stat;

namespace imaging_internal {

ImageFileStamp StampOf(const struct stat& info);

// stat of `path` as a pending commit of a batch leaves it, not as it is before that commit
// replaces or makes it (D172): 0, or the errno of the look.
int StatAsCommitted(const std::string& path, struct stat* info);

// Writes `bytes` to a new file in the folder of `path` and renames it over `path` once every
// byte is written and the file is closed. On any failure the temporary file is removed and an
// existing file at `path` is left as it was. An existing file's permission bits are kept.
// Returns IMAGING_SUCCESS, IMAGING_ERROR_FILE_OPEN (folder missing or not writable) or
// IMAGING_ERROR_FILE_WRITE.
int ReplaceFileContents(const std::string& path, const BYTE* bytes, std::size_t size);

// Opens a regular file for reading into `fd` and gives its size. Anything else (a named pipe,
// a device, a folder) fails with IMAGING_ERROR_FILE_READ without waiting for a writer.
int OpenRegularFile(const std::string& path, int* fd, long long* size, ImageFileStamp* stamp = nullptr);

// Reads a whole file of at most `limit` bytes. With `stamp`, also the state of the file that was
// read; an invalid stamp when the file changed while it was read.
int ReadWholeFile(const std::string& path, std::size_t limit, std::string* bytes, ImageFileStamp* stamp = nullptr);

}  // namespace imaging_internal
