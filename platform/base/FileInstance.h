#pragma once
// Which file a name held. A device and inode number alone do not tell: the system hands a freed
// number out again, often at once, to the next file made there (a file removed and made anew by a
// version-control checkout, or put back from a backup). Beside them, what says which file it is
// and does not move while the file lives: the file system's own handle for it, which carries the
// inode's generation (new each time a number is given out again) where the file system makes
// handles, and its birth time where it keeps one. Only where it gives neither does the last change
// time stand in, which moves with any change of the file (a new mode, a link, a touch, an edit).

#include <array>
#include <cstdint>
#include <string>

struct FileInstance {
    enum class Time : std::uint8_t { None, Birth, Change };

    bool known = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t handleType = 0;
    std::uint32_t handleSize = 0; // 0: the file system gave no handle
    std::array<unsigned char, 128> handle {};
    Time time = Time::None;
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const FileInstance&) const = default;
    // Both known and the same file.
    bool IsSameAs(const FileInstance& other) const { return known && *this == other; }
};

// Of the file open at `fd`; unknown where it cannot be looked at.
FileInstance FileInstanceOf(int fd);
// Of what is at `path`, through its links, never opening it for reading (a named pipe or a device
// there is not woken); `mode`, when given, gets its type and permission bits (0 where nothing
// could be looked at, the instance then unknown).
FileInstance FileInstanceAt(const std::string& path, unsigned* mode = nullptr);
