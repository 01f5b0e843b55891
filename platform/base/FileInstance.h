#pragma once
// Which file a name held. A device and inode number alone do not tell: the system hands a freed
// number out again, often at once, to the next file made there (a file removed and made anew by a
// version-control checkout, or put back from a backup). Beside them, the file's birth time where
// its file system keeps one; elsewhere its last change time, which moves with any change of the
// file, an edit made in place or a new mode too.

#include <cstdint>
#include <string>

struct FileInstance {
    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool born = false; // the time is the file's birth, else its last change
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const FileInstance&) const = default;
    // Both known and the same file.
    bool IsSameAs(const FileInstance& other) const { return known && *this == other; }
};

// Of the file open at `fd`; unknown where it cannot be looked at.
FileInstance FileInstanceOf(int fd);
// Of what is at `path`, through its links; `mode`, when given, gets its type and permission bits
// (0 where nothing could be looked at, the instance then unknown).
FileInstance FileInstanceAt(const std::string& path, unsigned* mode = nullptr);
