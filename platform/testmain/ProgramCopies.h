#pragma once
// The built program in a test's own folder, so that its log, written beside it, is the test's own.

#include <filesystem>
#include <system_error>

namespace testmain {

// `from` placed at `to`: a hard link where both lie on one file system, else a copy. With its
// debug information the program passes 100 MB, and as many tests run at once as the machine has
// cores, twice over: copies of it filled the disk of a machine with many. Tests never write the
// placed file itself, only beside it.
void PlaceProgram(const std::filesystem::path& from, const std::filesystem::path& to);
void PlaceProgram(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error);

} // namespace testmain
