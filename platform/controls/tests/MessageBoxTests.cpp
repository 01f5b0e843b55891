#include "platform/controls/CommonControls.h"
#include "platform/user/MessageBox.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/screenshot/ScreenshotPng.h"

#include "platform/base/Sound.h"
#include "platform/base/Unicode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs `answer` once the box is on screen, inside its loop.
class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommonControls();
        m_previous = platform::user::SetMessageBoxWindows(true);
        platform::sound::Reset();
        platform::user::SetMessageBoxWatcher([this](const platform::user::MessageBoxEvent& e) {
            m_events.push_back(e);
            if (e.result == 0 && m_answer)
                m_answer(e);
        });
    }
    void TearDown() override
    {
        platform::user::SetMessageBoxWatcher(nullptr);
        platform::user::SetMessageBoxWindows(m_previous);
        for (HWND w : m_windows)
            if (IsWindow(w))
                DestroyWindow(w);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    HWND Owner()
    {
        HWND w = CreateWindowExW(0, WC_STATICW, u"owner", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300, nullptr, nullptr,
            nullptr, nullptr);
        m_windows.push_back(w);
        return w;
    }

    // A key for the focus window (the box's focused button), as its loop reads it.
    static void Key(WPARAM vk, UINT message = WM_KEYDOWN)
    {
        PostMessageW(GetFocus(), message, vk, 0);
    }

    std::function<void(const platform::user::MessageBoxEvent&)> m_answer;
    std::vector<platform::user::MessageBoxEvent> m_events;
    std::vector<HWND> m_windows;
    bool m_previous = false;
};

std::u16string TextOf(HWND w)
{
    WCHAR text[64] {};
    GetWindowTextW(w, text, 64);
    return text;
}

RECT ClientRectIn(HWND parent, HWND child)
{
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

} // namespace

TEST_F(MessageBoxTest, YesNoQuestionWithTheSecondButtonDefault)
{
    HWND owner = Owner();
    bool ownerEnabled = true;
    RECT yes {}, no {}, client {}, box {}, ownerRect {};
    HWND focus = nullptr, noButton = nullptr;
    DWORD noStyle = 0, yesStyle = 0;
    m_answer = [&](const platform::user::MessageBoxEvent& e) {
        ownerEnabled = IsWindowEnabled(owner);
        HWND yesButton = GetDlgItem(e.window, IDYES);
        noButton = GetDlgItem(e.window, IDNO);
        ASSERT_NE(yesButton, nullptr);
        ASSERT_NE(noButton, nullptr);
        EXPECT_EQ(TextOf(yesButton), u"&Yes");
        EXPECT_EQ(TextOf(noButton), u"&No");
        yes = ClientRectIn(e.window, yesButton);
        no = ClientRectIn(e.window, noButton);
        GetClientRect(e.window, &client);
        GetWindowRect(e.window, &box);
        GetWindowRect(owner, &ownerRect);
        focus = GetFocus();
        yesStyle = DWORD(GetWindowLongPtrW(yesButton, GWL_STYLE)) & BS_TYPEMASK;
        noStyle = DWORD(GetWindowLongPtrW(noButton, GWL_STYLE)) & BS_TYPEMASK;
        std::string path = ::testing::TempDir() + "message_box_yes_no.png";
        SaveScreenshotPng(path, &box);
        std::printf("message box picture: %s\n", path.c_str());
        Key(VK_RETURN);
    };
    const int result = MessageBoxW(owner, u"Remove the selected actions from the stack?", u"Vornalt",
        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(result, IDNO); // Enter answers the default button
    EXPECT_FALSE(ownerEnabled);
    EXPECT_TRUE(IsWindowEnabled(owner));
    // Yes then No, one row, same size, below the icon and text, centred.
    EXPECT_EQ(yes.top, no.top);
    EXPECT_LT(yes.right, no.left);
    EXPECT_EQ(yes.right - yes.left, no.right - no.left);
    EXPECT_EQ(yes.right - yes.left, 75); // 50 dialog units
    EXPECT_GE(yes.top, 11 + 32 + 11);    // below the icon and its margins
    EXPECT_NEAR((yes.left + no.right) / 2, client.right / 2, 1);
    EXPECT_EQ(focus, noButton);
    EXPECT_EQ(noStyle, BS_DEFPUSHBUTTON);
    EXPECT_EQ(yesStyle, BS_PUSHBUTTON);
    // Centred over its owner.
    EXPECT_NEAR((box.left + box.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1);
    // Seen by the watcher open and answered, with the question's sound.
    ASSERT_EQ(m_events.size(), 2u);
    EXPECT_EQ(m_events[1].result, IDNO);
    EXPECT_EQ(m_events[1].caption, u"Vornalt");
    EXPECT_EQ(m_events[1].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
    EXPECT_EQ(platform::sound::Played(), std::vector<std::u16string> { u"SystemQuestion" });
}

TEST_F(MessageBoxTest, KeysAnswerByStyle)
{
    struct Case {
        const char* name;
        UINT type;
        std::vector<std::pair<UINT, WPARAM>> keys;
        int result;
    };
    const Case cases[] = {
        { "Enter on OK", MB_OK, { { WM_KEYDOWN, VK_RETURN } }, IDOK },
        { "Esc on OK", MB_OK, { { WM_KEYDOWN, VK_ESCAPE } }, IDOK },
        { "Esc with Cancel", MB_OKCANCEL, { { WM_KEYDOWN, VK_ESCAPE } }, IDCANCEL },
        { "Enter on the first", MB_YESNOCANCEL, { { WM_KEYDOWN, VK_RETURN } }, IDYES },
        { "Tab then Enter", MB_YESNOCANCEL, { { WM_KEYDOWN, VK_TAB }, { WM_KEYDOWN, VK_RETURN } }, IDNO },
        { "Esc without Cancel does nothing", MB_YESNO, { { WM_KEYDOWN, VK_ESCAPE }, { WM_CHAR, u'y' } }, IDYES },
        { "mnemonic", MB_ABORTRETRYIGNORE, { { WM_CHAR, u'i' } }, IDIGNORE },
        { "Alt mnemonic", MB_RETRYCANCEL | MB_DEFBUTTON2, { { WM_SYSCHAR, u'r' } }, IDRETRY },
        { "third default", MB_YESNOCANCEL | MB_DEFBUTTON3, { { WM_KEYDOWN, VK_RETURN } }, IDCANCEL },
    };
    for (const Case& c : cases) {
        m_answer = [&](const platform::user::MessageBoxEvent&) {
            for (auto [message, key] : c.keys)
                Key(key, message);
        };
        EXPECT_EQ(MessageBoxW(nullptr, u"Text", u"Caption", c.type), c.result) << c.name;
    }
}

TEST_F(MessageBoxTest, CloseBoxAndDefaultCaption)
{
    m_answer = [&](const platform::user::MessageBoxEvent& e) { PostMessageW(e.window, WM_CLOSE, 0, 0); };
    EXPECT_EQ(MessageBoxW(nullptr, u"Text", nullptr, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(m_events.back().caption, u"Error");
}

TEST_F(MessageBoxTest, AWorkersSendIsAnsweredWhileABoxIsOpenInsideAModalDialog)
{
    static const platform::resources::ResDialog dialog { platform::resources::kDialogTag,
        WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 10, 10, 150, 60, u"Batch", u"", u"", 8, u"MS Shell Dlg",
        0, nullptr };
    static std::atomic<LRESULT> reply { -1 };
    static std::thread worker;
    static HWND s_dialog;
    reply = -1;
    m_answer = [&](const platform::user::MessageBoxEvent& e) {
        HWND box = e.window;
        worker = std::thread([box] {
            reply = SendMessage(s_dialog, WM_APP + 1, 7, 0); // blocks until the UI thread answers
            PostMessage(box, WM_KEYDOWN, VK_RETURN, 0);
        });
    };
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &dialog, nullptr,
        [](HWND d, UINT m, WPARAM wp, LPARAM) -> INT_PTR {
            if (m == WM_INITDIALOG) {
                s_dialog = d;
                PostMessageW(d, WM_APP, 0, 0);
                return TRUE;
            }
            if (m == WM_APP) {
                const int answer = MessageBoxW(d, u"Stop the batch?", u"Vornalt", MB_OKCANCEL);
                EndDialog(d, answer);
                return TRUE;
            }
            if (m == WM_APP + 1) {
                SetWindowLongPtrW(d, DWLP_MSGRESULT, LONG_PTR(wp) * 6);
                return TRUE;
            }
            return FALSE;
        },
        0);
    worker.join();
    EXPECT_EQ(reply.load(), 42);
    EXPECT_EQ(result, IDOK);
}

TEST_F(MessageBoxTest, WithoutWindowsTheSinkAnswers)
{
    platform::user::SetMessageBoxWindows(false);
    std::vector<std::u16string> lines;
    auto previous = SetMessageBoxTextSink([&](std::u16string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(MessageBoxW(nullptr, u"Done", u"Vornalt", MB_YESNO | MB_DEFBUTTON2), IDNO);
    SetMessageBoxTextSink(previous);
    EXPECT_EQ(lines, std::vector<std::u16string> { u"Vornalt: Done" });
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].window, nullptr);
    EXPECT_EQ(m_events[0].result, IDNO);
}

// A box whose text is too tall for the work area at the usual width (forty files named with why,
// each with a long path) widens its lines instead: it lies inside the work area, its text whole
// above its button. A path wider than the usual width widens the lines it is drawn in, and the
// box is as tall as those lines, with no empty band below them. A text too tall for any width is
// cut, its button still on the screen and answering.
TEST_F(MessageBoxTest, ABoxTooTallForTheWorkAreaWidensItsLinesAndKeepsItsButtonOnTheScreen)
{
    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // Named with why; `folder` lengthens each path, `why` adds to the reason.
    const auto refusals = [](int count, const std::u16string& folder, const std::u16string& why) {
        std::u16string text = Utf8ToUtf16(std::to_string(count)) + u" of the files could not be added to the list\n";
        for (int i = 0; i < count; ++i)
            text += u"\n/home/someone/Pictures/" + folder + u"the-summer-holiday-by-the-sea/day-"
                + Utf8ToUtf16(std::to_string(i)) + u"/photograph-taken-at-noon.jpg: not a picture this program reads "
                  u"(JPEG, PNG, GIF or BMP)" + why;
        return text;
    };
    std::u16string lines;
    for (int i = 0; i < 400; ++i)
        lines += u"line " + Utf8ToUtf16(std::to_string(i)) + u"\n";
    struct Case {
        const char* name;
        std::u16string text;
        bool whole;
    };
    const Case cases[] = {
        { "forty refusals", refusals(40, u"", u""), true },
        // A path wider than the usual width, and a reason between the two widths.
        { "three refusals with long paths", refusals(3, u"from-the-old-computer-in-the-attic/sorted-by-year/2019/",
            u"; it may be a text file, or a picture damaged past reading"), true },
        { "four hundred lines", lines, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT box {}, ok {}, client {}, margin { 0, 0, 7, 0 };
        int needed = 0;
        m_answer = [&](const platform::user::MessageBoxEvent& e) {
            GetWindowRect(e.window, &box);
            GetClientRect(e.window, &client);
            ok = ClientRectIn(e.window, GetDlgItem(e.window, IDOK));
            MapDialogRect(e.window, &margin);
            // The text's height at the width the box gives it, beside the icon.
            HDC dc = GetDC(e.window);
            HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(e.window, WM_GETFONT, 0, 0)));
            RECT text { 0, 0, client.right - 3 * margin.right - 32, 0 };
            DrawTextW(dc, e.text.c_str(), int(e.text.size()), &text, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
            SelectObject(dc, old);
            ReleaseDC(e.window, dc);
            needed = text.bottom;
            Key(VK_RETURN);
        };
        EXPECT_EQ(MessageBoxW(Owner(), c.text.c_str(), u"Vornalt", MB_OK | MB_ICONEXCLAMATION), IDOK);
        EXPECT_TRUE(box.left >= work.left && box.top >= work.top && box.right <= work.right && box.bottom <= work.bottom)
            << box.left << "," << box.top << " " << box.right << "," << box.bottom;
        EXPECT_GT(ok.top, 0);
        EXPECT_LE(ok.bottom, client.bottom);
        if (!c.whole)
            continue;
        EXPECT_LE(margin.right + needed + margin.right, ok.top) << "the text is cut";
        EXPECT_GE(margin.right + needed + margin.right, ok.top - 2) << "an empty band below the text";
    }
}

// A word wider than the screen: a path in a folder deeper than the work area is wide has its
// folder part shortened, so that the box names each file (ten refused files in such a folder); a
// word with no folder is broken, its end shown. The box stays inside the work area.
TEST_F(MessageBoxTest, AWordWiderThanTheScreenIsMadeToFitAndAPathKeepsItsFileName)
{
    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    // Deeper than the work area is wide in any font a box may have here.
    std::u16string folder = u"/home/someone/Pictures";
    for (int i = 0; folder.size() < 40 || [&] {
             SIZE s {};
             GetTextExtentPoint32W(screen, folder.c_str(), int(folder.size()), &s);
             return s.cx < 2 * (work.right - work.left);
         }();
         ++i)
        folder += u"/summer-holiday-by-the-sea-" + Utf8ToUtf16(std::to_string(2000 + i));
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    std::u16string refusals = u"12 of the files could not be added to the list\n";
    std::vector<std::u16string> names;
    for (int i = 1; i <= 10; ++i) {
        names.push_back(u"/photo-" + Utf8ToUtf16(std::to_string(100 + i)) + u".jpg:");
        refusals += u"\n" + folder + names.back() + u" not a picture this program reads (JPEG, PNG, GIF or BMP)";
    }
    refusals += u"\n(and 2 more)";
    std::u16string word;
    while (word.size() < folder.size())
        word += u"abcdefghijklmnopqrstuvwxyz";
    word += u"-THE-END";
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> shown;
    };
    const Case cases[] = {
        { "ten files in a deep folder", refusals, names },
        { "a word with no folder", u"The word " + word + u" is long.", { u"-THE-END" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT box {};
        std::vector<std::u16string> missing;
        m_answer = [&](const platform::user::MessageBoxEvent& e) {
            GetWindowRect(e.window, &box);
            const testkit::Capture shot = testkit::CaptureWindow(e.window);
            HFONT font = reinterpret_cast<HFONT>(SendMessageW(e.window, WM_GETFONT, 0, 0));
            for (const std::u16string& text : c.shown)
                if (!testkit::ShowsText(shot, text, font, GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_3DFACE)))
                    missing.push_back(text);
            testkit::SavePng(shot, testkit::TestOutputFolder() + "/message_box_long_word_" + std::to_string(&c - cases) + ".png");
            Key(VK_RETURN);
        };
        EXPECT_EQ(MessageBoxW(Owner(), c.text.c_str(), u"Vornalt", MB_OK | MB_ICONEXCLAMATION), IDOK);
        EXPECT_TRUE(box.left >= work.left && box.top >= work.top && box.right <= work.right && box.bottom <= work.bottom)
            << box.left << "," << box.top << " " << box.right << "," << box.bottom;
        for (const std::u16string& text : missing)
            ADD_FAILURE() << Utf16ToUtf8(text) << " is not in the box";
    }
}

// A folder's path with a closing "/" wider than the screen keeps the folder's name: the folder
// part before it is shortened, "/home/.../summer-holiday-.../", not the name dropped.
TEST_F(MessageBoxTest, AFolderPathEndingInASlashKeepsTheFoldersName)
{
    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::u16string folder = u"/home/someone/Pictures";
    std::u16string last;
    while (folder.size() < size_t(work.right - work.left) / 2) {
        last = u"summer-holiday-by-the-sea-" + Utf8ToUtf16(std::to_string(2000 + folder.size() % 97));
        folder += u"/" + last;
    }
    std::u16string shown;
    bool drawn = false;
    m_answer = [&](const platform::user::MessageBoxEvent& e) {
        shown = e.shown;
        const testkit::Capture shot = testkit::CaptureWindow(e.window);
        HFONT font = reinterpret_cast<HFONT>(SendMessageW(e.window, WM_GETFONT, 0, 0));
        drawn = testkit::ShowsText(shot, u".../" + last + u"/", font, GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_3DFACE));
        testkit::SavePng(shot, testkit::TestOutputFolder() + "/message_box_folder_path.png");
        Key(VK_RETURN);
    };
    EXPECT_EQ(MessageBoxW(Owner(), (u"The folder " + folder + u"/ cannot be written.").c_str(), u"Vornalt", MB_OK),
        IDOK);
    EXPECT_NE(shown.find(u".../" + last + u"/ cannot"), std::u16string::npos) << Utf16ToUtf8(shown);
    EXPECT_TRUE(drawn) << "the box does not show the folder's name";
}

// A path or word cut to fit never parts a letter from the accent written after it ("Café" with
// its accent as a mark of its own, as names copied from some systems have it): the cut falls
// before the letter or after its accent, wherever the edge lands.
TEST_F(MessageBoxTest, ACutToFitNeverPartsALetterFromItsAccent)
{
    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const std::u16string cafe = u"Cafe\u0301-";
    std::u16string deep, word;
    while (deep.size() < size_t(work.right - work.left) / 2)
        deep += cafe;
    while (word.size() < size_t(work.right - work.left) / 2)
        word += u"Cafe\u0301";
    // Each line shifted by one more narrow letter, so that the edge lands at every place in
    // "Café" on one line or another.
    std::vector<std::u16string> paths;
    std::u16string text;
    for (int shift = 0; shift < 24; ++shift) {
        paths.push_back(u"/Users/" + std::u16string(size_t(shift), u'i') + u"/" + deep + u"/photo.jpg");
        text += paths.back() + u"\n";
    }
    std::vector<std::u16string> words;
    for (int shift = 0; shift < 8; ++shift) {
        words.push_back(std::u16string(size_t(shift), u'i') + word);
        text += words.back() + u"\n";
    }
    std::u16string shown;
    m_answer = [&](const platform::user::MessageBoxEvent& e) {
        shown = e.shown;
        testkit::SavePng(testkit::CaptureWindow(e.window), testkit::TestOutputFolder() + "/message_box_accents.png");
        Key(VK_RETURN);
    };
    EXPECT_EQ(MessageBoxW(Owner(), text.c_str(), u"Vornalt", MB_OK), IDOK);
    std::vector<std::u16string> lines;
    for (size_t at = 0; at <= shown.size();) {
        const size_t end = std::min(shown.find(u'\n', at), shown.size());
        lines.push_back(shown.substr(at, end - at));
        at = end + 1;
    }
    // The paths, shortened: what stands before "..." is the path's start, whole letters.
    size_t shortened = 0;
    for (size_t i = 0; i < paths.size() && i < lines.size(); ++i) {
        const size_t dots = lines[i].find(u"...");
        if (dots == std::u16string::npos)
            continue;
        ++shortened;
        ASSERT_EQ(paths[i].compare(0, dots, lines[i], 0, dots), 0) << Utf16ToUtf8(lines[i]);
        EXPECT_NE(paths[i][dots], u'\u0301') << "an accent is dropped at the cut: " << Utf16ToUtf8(lines[i]);
    }
    EXPECT_EQ(shortened, paths.size()) << Utf16ToUtf8(shown);
    // The words, broken: no line goes on with an accent whose letter the line before ends in.
    for (const std::u16string& line : lines)
        EXPECT_FALSE(!line.empty() && line[0] == u'\u0301') << "a line begins with an accent: " << Utf16ToUtf8(line);
}
