#pragma once
// A test's own folder, or a failure that says why there is none. Header only: the test programs
// below the desktop's use it without linking the test kit.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace testkit {

// Makes a folder from the mkdtemp `pattern` ("<folder>/<name>XXXXXX") and returns its path; throws,
// naming the pattern and the reason, when it cannot. A test never goes on in a folder it did not
// make (the machine's /tmp, the file system's root), which it would fill, change and remove.
inline std::string MadeFolder(const std::string& pattern)
{
    std::string made = pattern;
    if (!mkdtemp(made.data())) {
        const int error = errno;
        throw std::runtime_error("cannot make " + pattern + ": " + std::strerror(error));
    }
    return made;
}

} // namespace testkit
