// The desktop's list of default applications (mimeapps.list, anyone may edit it) as the program's
// file-type registration meets it at start: registering keeps one group of defaults (or the ones
// the list had), a list with our line in place keeps its bytes, and a second start leaves the
// list as the first made it.
#include "FuzzTemp.h"

#include "app/filetypes/FileTypeRegistration.h"
#include "platform/base/Registry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines that open the group of defaults, whatever their line end.
size_t Groups(const std::string& text)
{
    size_t groups = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        groups += line == "[Default Applications]";
    }
    return groups;
}

// Our line first in the first group of defaults, whatever the line ends: found in place.
bool OursInPlace(const std::string& text)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line != "[Default Applications]")
            continue;
        std::string next;
        if (!std::getline(in, next))
            return false;
        while (!next.empty() && next.back() == '\r')
            next.pop_back();
        return next == "application/x-vornalt-stack=vornalt.desktop";
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 20000)
        return 0;
    static const bool prepared = [] {
        // The type database tool is not run: nothing on the path.
        setenv("PATH", "/nonexistent", 1);
        setenv("XDG_CONFIG_HOME", (FuzzTempFolder() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (FuzzTempFolder() + "/data").c_str(), 1);
        SetRegistryFolderForTesting(FuzzTempFolder() + "/registry");
        std::filesystem::create_directories(FuzzTempFolder() + "/config");
        return true;
    }();
    (void)prepared;
    const std::string list = FuzzTempFolder() + "/config/mimeapps.list";
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(list, std::ios::binary | std::ios::trunc) << input;
    if (RegisterStackFileType(true) != FILETYPE_REGISTERED)
        return 0;
    const std::string first = Read(list);
    // The list is shared with every desktop program: found in place, it keeps its bytes.
    if (OursInPlace(input) && first != input)
        std::abort();
    if (Groups(first) > std::max<size_t>(1, Groups(input)))
        std::abort();
    RegisterStackFileType(true);
    if (Read(list) != first)
        std::abort();
    return 0;
}
