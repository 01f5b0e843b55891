// The main of every test program. Each run gets a private HOME, XDG folders and temp folder, removed
// when it ends, so no test (nor a program or server it starts) writes into the user's own folders
// or leaves files behind, whether it runs under ctest or directly.
//
// VORNALT_TEST_RUN_DIR names the folder of a whole test run (ctest sets it; a program run directly
// is a run of its own): the private folders are made inside it, and what test programs share
// within one run (a minted set of certificates) goes to its "shared" folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::path MakePrivateRoot()
{
    const char* run = std::getenv("VORNALT_TEST_RUN_DIR");
    const char* temp = std::getenv("TMPDIR");
    const char* base = run && *run ? run : temp && *temp ? temp : "/tmp";
    std::error_code ignored;
    fs::create_directories(base, ignored);
    std::string pattern = std::string(base) + "/t-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror(("test main: cannot make " + pattern).c_str());
        std::exit(2);
    }
    return pattern;
}

void Redirect(const fs::path& root)
{
    struct Folder {
        const char* variable;
        const char* below;
    };
    static const Folder folders[] = {
        { "HOME", "home" },
        { "XDG_CONFIG_HOME", "home/.config" },
        { "XDG_DATA_HOME", "home/.local/share" },
        { "XDG_STATE_HOME", "home/.local/state" },
        { "XDG_CACHE_HOME", "home/.cache" },
        { "XDG_RUNTIME_DIR", "runtime" },
        { "TMPDIR", "tmp" },
    };
    for (const Folder& folder : folders) {
        fs::path path = root / folder.below;
        std::error_code error;
        fs::create_directories(path, error);
        if (error) {
            std::fprintf(stderr, "test main: cannot make %s: %s\n", path.c_str(), error.message().c_str());
            std::exit(2);
        }
        setenv(folder.variable, path.c_str(), 1);
    }
    // Servers the tests start may drop to another user: they must reach their folders under the
    // temp folder, as they would under /tmp.
    using fs::perms;
    fs::permissions(root, perms::owner_all | perms::group_exec | perms::others_exec, fs::perm_options::replace);
    fs::permissions(root / "tmp", perms::all | perms::sticky_bit, fs::perm_options::replace);
    fs::permissions(root / "runtime", perms::owner_all, fs::perm_options::replace);
    // Python peers started by tests would otherwise leave __pycache__ in the checkout.
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleMock(&argc, argv);
    // A test program started by a test (a second process of the same test) keeps the environment
    // that test gave it.
    if (const char* parent = std::getenv("VORNALT_TEST_HOME"); parent && *parent)
        return RUN_ALL_TESTS();
    const fs::path root = MakePrivateRoot();
    Redirect(root);
    setenv("VORNALT_TEST_HOME", root.c_str(), 1);
    const char* run = std::getenv("VORNALT_TEST_RUN_DIR");
    if (!run || !*run)
        setenv("VORNALT_TEST_RUN_DIR", root.c_str(), 1);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return status;
}
