/*
 * Places a file at a second path; the throwing overload turns the other's error code into an
 * exception.
 */
#include "ProgramCopies.h"

namespace testmain {

void PlaceProgram(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error)
{
    std::filesystem::create_hard_link(from, to, error);
    // The copy overwrites `error`, so a failed link alone goes unreported; an existing `to` fails
    // both and is kept.
    if (error) // another file system, or one without hard links
        std::filesystem::copy_file(from, to, error);
}

void PlaceProgram(const std::filesystem::path& from, const std::filesystem::path& to)
{
    std::error_code error;
    PlaceProgram(from, to, error);
    if (error)
        throw std::filesystem::filesystem_error("cannot place the program", from, to, error);
}

} // namespace testmain
