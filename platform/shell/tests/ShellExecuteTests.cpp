#include "platform/shell/ShellExecute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

LONG_PTR Code(HINSTANCE result) { return reinterpret_cast<LONG_PTR>(result); }

std::string ReadWhenThere(const std::string& path)
{
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        if (!text.str().empty() && text.str().back() == '\n')
            return text.str();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

} // namespace

TEST(ShellExecute, OpenHandsTheAddressToTheDesktopOpenerAndOtherVerbsAreRefused)
{
    // A stand-in opener first on the path records what it was given.
    std::string pattern = (std::filesystem::temp_directory_path() / "vornalt-shell-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string record = folder + "/opened.txt";
    {
        std::ofstream opener(folder + "/xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << record << ".part' && mv '" << record << ".part' '"
               << record << "'\n";
    }
    chmod((folder + "/xdg-open").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder + ":" + path).c_str(), 1);

    const char16_t* address = u"http://127.0.0.1:8080/services/auth/?api_key=k&frob=a%20b";
    EXPECT_GT(Code(ShellExecuteW(nullptr, u"open", address, nullptr, nullptr, SW_SHOWNORMAL)), 32);
    EXPECT_EQ(ReadWhenThere(record), "http://127.0.0.1:8080/services/auth/?api_key=k&frob=a%20b\n");

    EXPECT_EQ(Code(ShellExecuteW(nullptr, u"print", address, nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_NOASSOC);
    EXPECT_EQ(Code(ShellExecuteW(nullptr, nullptr, u"", nullptr, nullptr, SW_SHOWNORMAL)), LONG_PTR(2));

    // No opener at all.
    setenv("PATH", folder.c_str(), 1);
    std::filesystem::remove(folder + "/xdg-open");
    EXPECT_EQ(Code(ShellExecuteW(nullptr, nullptr, address, nullptr, nullptr, SW_SHOWNORMAL)), SE_ERR_NOASSOC);
    setenv("PATH", path.c_str(), 1);
    std::filesystem::remove_all(folder);
}

// The opener's answer is the result: one that found nothing to open with fails, so the caller
// can say so; one still running with the program it found counts as opened.
TEST(ShellExecute, TheOpenersAnswerIsTheResult)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vornalt-shell-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder + ":" + path).c_str(), 1);
    SetOpenerAnswerTimeForTesting(std::chrono::milliseconds(300));
    struct Case {
        const char* script;
        LONG_PTR result; // 0: any success
    };
    const Case cases[] = {
        { "exit 0", 0 },
        { "exit 3", SE_ERR_NOASSOC }, // no program for the file
        { "exit 4", SE_ERR_NOASSOC }, // the program failed
        { "exit 2", LONG_PTR(2) },    // no such file
        { "kill -KILL $$", SE_ERR_NOASSOC },
        // A program in the foreground, until the test's folder goes.
        { "while [ -d \"$(dirname \"$0\")\" ]; do sleep 0.05; done", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        {
            std::ofstream opener(folder + "/xdg-open");
            opener << "#!/bin/sh\n" << c.script << "\n";
        }
        chmod((folder + "/xdg-open").c_str(), 0755);
        const LONG_PTR result = Code(ShellExecuteW(nullptr, u"open", u"/tmp", nullptr, nullptr, SW_SHOWNORMAL));
        if (c.result == 0)
            EXPECT_GT(result, 32);
        else
            EXPECT_EQ(result, c.result);
    }
    SetOpenerAnswerTimeForTesting(std::chrono::milliseconds(0));
    setenv("PATH", path.c_str(), 1);
    std::filesystem::remove_all(folder);
}

// An opener that gives its answer only after a while (a loaded desktop's takes seconds to give up):
// the call returns at once, and the answer reaches the window whenever the opener ends.
TEST(ShellExecute, TheOpenersLateAnswerIsPostedToTheWindow)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vornalt-shell-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (folder + ":" + path).c_str(), 1);
    // It ends with the status the test writes to "go", or with 9 when none comes.
    {
        std::ofstream opener(folder + "/xdg-open");
        opener << "#!/bin/sh\nd=\"$(dirname \"$0\")\"\nfor i in $(seq 400); do\n  [ -s \"$d/go\" ] && exit \"$(cat "
                  "\"$d/go\")\"\n  sleep 0.05\ndone\nexit 9\n";
    }
    chmod((folder + "/xdg-open").c_str(), 0755);
    WNDCLASSW wc {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"OpenerAnswerWindow";
    RegisterClassW(&wc);
    const HWND window = CreateWindowExW(0, u"OpenerAnswerWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    constexpr UINT kAnswer = WM_APP + 7;
    struct Case {
        const char* status;
        LONG_PTR result; // 0: any success
    };
    for (const Case c : { Case { "4", SE_ERR_NOASSOC }, Case { "2", LONG_PTR(2) }, Case { "0", 0 } }) {
        SCOPED_TRACE(c.status);
        std::filesystem::remove(folder + "/go");
        EXPECT_GT(Code(ShellExecuteAndTellW(window, kAnswer, u"/tmp/stacks.md")), 32);
        MSG msg {};
        EXPECT_FALSE(PeekMessageW(&msg, window, kAnswer, kAnswer, PM_REMOVE)) << "answered before the opener ended";
        std::ofstream(folder + "/go") << c.status << "\n";
        bool answered = false;
        for (int i = 0; i < 3000 && !answered; ++i) {
            answered = PeekMessageW(&msg, window, kAnswer, kAnswer, PM_REMOVE);
            if (!answered)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(answered) << "no answer came";
        if (c.result == 0)
            EXPECT_GT(LONG_PTR(msg.wParam), 32);
        else
            EXPECT_EQ(LONG_PTR(msg.wParam), c.result);
    }
    // What fails before the opener runs fails at once.
    EXPECT_EQ(Code(ShellExecuteAndTellW(window, kAnswer, u"")), LONG_PTR(2));
    DestroyWindow(window);
    setenv("PATH", path.c_str(), 1);
    std::filesystem::remove_all(folder);
}
