#pragma once
// Whether a test may mount a file system (a loop-mounted image, a tmpfs) in its folders. A mount
// is made only inside the tests' own private mount namespace, which the test main takes as root
// (platform/testmain/TestMain.cpp): so it goes with the tests however they end, and nothing ever
// has to take a test's mount down from the machine's table.

#include <cstdlib>
#include <string>

namespace testmain {

// Empty where the tests run in a private mount namespace of their own; otherwise why they do not
// (a plain user, root without CAP_SYS_ADMIN, a chroot whose root is no mount point, a chroot whose
// root is one, where a namespace would rename the program's file, the tests run in the program
// itself under a debugger), for a test that mounts to skip with.
inline std::string WhyTestsCannotMount()
{
    if (const char* ours = std::getenv("VORNALT_TEST_MOUNTS_GO_WITH_THE_TESTS"); ours && std::string(ours) == "1")
        return {};
    const char* why = std::getenv("VORNALT_TEST_NO_MOUNTS");
    return why && *why ? why : "the tests have no mount namespace of their own (not started by the test main)";
}

} // namespace testmain
