// The main window driven as a user drives it: injected keys and clicks through its real modal
// loop, the file dialogs answered by typing, stacks written and read by the real engine, and the
// settings file and the registry store read back after a restart.

#include "app/VornaltApp.h"
#include "app/filetypes/FileTypeRegistration.h"
#include "app/mainwindow/VornaltDlg.h"
#include "app/run/BatchProgressDlg.h"
#include "app/properties/WindowedActionDialogs.h"
#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "postprocess/PostProcessActions.h"
#include "postprocess/flickr/FlickrAccount.h"
#include "toolkit/controls/customize/CustomizeCommandsPage.h"
#include "toolkit/controls/customize/CustomizeSheet.h"
#include "app/tests/AppTestSupport.h"
#include "engine/tests/EncodedText.h"
#include "platform/testmain/FailingReadsShim.h"
#include "platform/testmain/ProgramCopies.h"
#include "platform/testmain/TestMounts.h"
#include "app/update/UpdateCheck.h"

#include "platform/base/FileAtomicWriter.h"
#include "platform/base/Path.h"
#include "platform/base/ProcessInfo.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/CommonDialogs.h"
#include "platform/controls/tests/PermissionPowers.h"
#include "platform/gdi/DesktopSettings.h"
#include "platform/framework/DateTime.h"
#include "platform/testkit/CommonDialogs.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Accelerators.h"
#include "platform/user/Resources.h"
#include "platform/user/ScrollBar.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/controls/customize/CustomizeKeyboardPage.h"
#include "platform/controls/ListView.h"
#include "platform/controls/HeaderControl.h"
#include "toolkit/controls/persist/ProfileSection.h"
#include "toolkit/controls/persist/PropExchange.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <functional>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using apptest::N;
using apptest::U;
using permission_powers::WithoutPermissionPowers;

class MainWindowTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        m_start = std::make_unique<apptest::WindowedProgramStart>();
        m_root = fs::path(Folder());
        for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME" }) {
            const char* old = std::getenv(name);
            m_savedEnvironment.push_back({ name, old != nullptr, old ? old : "" });
        }
        setenv("XDG_CONFIG_HOME", (m_root / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
        Restart();
    }
    void TearDown() override
    {
        m_app.reset();
        m_start.reset();
        for (const SavedVariable& v : m_savedEnvironment)
            if (v.present)
                setenv(v.name, v.value.c_str(), 1);
            else
                unsetenv(v.name);
        DesktopTest::TearDown();
    }

    // A new application object that reads the settings file again, as a new process would.
    void Restart()
    {
        m_app.reset();
        m_app = std::make_unique<CVornaltApp>(std::vector<std::u16string> {});
        m_app->SetRegistryKey(u"Vornalt");
        ASSERT_TRUE(m_app->m_settings.Load());
        // Neither the file-type question nor the update check belongs to these journeys.
        m_app->m_settings.SetInt(u"regfiletype", REGFILETYPE_NEVER);
        m_app->m_settings.SetNextUpdateCheck(double(COleDateTime::GetCurrentTime()) + 100);
    }

    // Runs the main window with the steps queued before; returns when it has closed.
    void Run(CVornaltDlg& dialog)
    {
        m_app->m_pMainWnd = &dialog;
        dialog.DoModal();
        m_app->m_pMainWnd = nullptr;
    }

    static HWND Main() { return GetMainWindowHandle(); }
    static std::u16string Title() { return testkit::TextOf(Main()); }
    static RECT ClientRectOf(HWND child)
    {
        RECT r {};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
    static HWND Item(int id) { return ::GetDlgItem(Main(), id); }
    // The frame's close box, found the way the pointer finds it.
    static POINT CloseBox(HWND window)
    {
        RECT r;
        ::GetWindowRect(window, &r);
        for (int y = r.top; y < r.top + 40; ++y)
            for (int x = r.right - 1; x > r.right - 80; --x)
                if (::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == HTCLOSE)
                    return { x - 3, y + 3 };
        ADD_FAILURE() << "no close box";
        return { r.right - 10, r.top + 10 };
    }
    static void ClickCloseBox() { testkit::Click(CloseBox(Main())); }
    // An account signed in this session, chosen with OK in the upload dialog (which saves the
    // settings), then the close box clicked (which saves them again): queued for the next run.
    void SignInThroughTheUploadDialogThenClose()
    {
        CFlickrAccount account;
        account.username = u"bob";
        account.authkey = u"new-key";
        m_app->m_settings.SaveFlickrAccounts({ account });
        Idle().Then([this] {
            RefPtr<CAction> upload = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin_flickr"));
            ASSERT_TRUE(upload);
            Idle().Then([] {
                HWND list = ::GetDlgItem(testkit::FindTopLevel({ nullptr, u"Properties: Flickr" }), 1134);
                ASSERT_NE(list, nullptr);
                RECT item {};
                ::SendMessageW(list, LB_GETITEMRECT, 0, LPARAM(&item));
                testkit::Click(testkit::ClientPoint(list, item.left + 5, (item.top + item.bottom) / 2));
            });
            Idle().Then([] {
                testkit::Click(testkit::Center(
                    ::GetDlgItem(testkit::FindTopLevel({ nullptr, u"Properties: Flickr" }), IDOK)));
            });
            EXPECT_TRUE(upload->EditProperties(TARGET_TYPE_IMAGE_FILE, nullptr));
            ClickCloseBox();
        });
    }
    // Goes on with `next` at the first idle turn at which `ready` holds, the workers let run.
    void When(std::function<bool()> ready, std::function<void()> next)
    {
        Idle().Then([this, ready, next] {
            if (ready()) {
                next();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                When(ready, next);
            }
        });
    }
    fs::path SettingsFile() const { return m_root / "config" / "Vornalt" / "settings.xml"; }
    static std::string Golden(const char* name) { return std::string(VORNALT_SOURCE_DIR) + "/app/tests/goldens/" + name; }

    std::unique_ptr<apptest::WindowedProgramStart> m_start;
    std::unique_ptr<CVornaltApp> m_app;
    fs::path m_root;

private:
    struct SavedVariable {
        const char* name;
        bool present;
        std::string value;
    };
    std::vector<SavedVariable> m_savedEnvironment;
};

} // namespace

TEST_F(MainWindowTest, StartsEmptyGrowsByItsBarsAndClosesOnlyFromItsCloseBox)
{
    CVornaltDlg dialog;
    Idle().Then([&] {
        ASSERT_NE(Main(), nullptr);
        EXPECT_EQ(Title(), u"Vornalt - Unsaved Stack");
        EXPECT_TRUE(::IsWindowVisible(Main()));

        // The client area is the template's plus exactly what the bars take.
        RECT templ { 0, 0, 320, 287 };
        ::MapDialogRect(Main(), &templ);
        RECT client;
        ::GetClientRect(Main(), &client);
        const CRect bars = dialog.m_barBorders;
        RECT top {}, status {};
        ::GetWindowRect(dialog.m_pCommandBars->GetDockBar(0)->GetSafeHwnd(), &top);
        ::GetWindowRect(dialog.m_statusBar.GetSafeHwnd(), &status);
        EXPECT_GT(bars.top, 0);
        EXPECT_EQ(bars.top, top.bottom - top.top);
        EXPECT_EQ(bars.bottom, status.bottom - status.top);
        EXPECT_EQ(client.right, templ.right + bars.left + bars.right);
        EXPECT_EQ(client.bottom, templ.bottom + bars.top + bars.bottom);
        // Every control moved down by the bars above it.
        RECT caption { 7, 8, 100, 12 }, stack { 7, 173, 306, 107 };
        ::MapDialogRect(Main(), &caption);
        ::MapDialogRect(Main(), &stack);
        EXPECT_EQ(ClientRectOf(Item(IDC_FILES_CAPTION)).top, caption.top + bars.top);
        EXPECT_EQ(ClientRectOf(Item(IDC_STACK_LIST)).top, stack.top + bars.top);
        EXPECT_EQ(ClientRectOf(Item(IDC_STACK_LIST)).bottom, stack.top + bars.top + stack.bottom);

        // Escape and Enter leave it open (typed in the stack list, where no button takes them).
        ::SetFocus(Item(IDC_STACK_LIST));
        testkit::Key(VK_ESCAPE);
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        ASSERT_TRUE(::IsWindow(Main()));
        // With nothing in the lists and nothing chosen only adding files is offered.
        EXPECT_TRUE(::IsWindowEnabled(Item(IDC_ADD_FILES)));
        for (int id : { IDC_ADD_ACTION, IDC_PREVIEW, IDC_REMOVE_FILES, IDC_RUN, IDC_PROPERTIES, IDC_MOVE_UP, IDC_MOVE_DOWN,
                 IDC_REMOVE_ACTION, IDC_REMOVE_ALL })
            EXPECT_FALSE(::IsWindowEnabled(Item(id))) << id;
        EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(Main()), Golden("main_window_empty.png")));
        ClickCloseBox();
    });
    EXPECT_FALSE(fs::exists(SettingsFile()));
    Run(dialog);
    // The close box saved the settings.
    ASSERT_TRUE(fs::exists(SettingsFile()));
    const std::string settings = apptest::ScratchFolderTest::ReadFile(SettingsFile());
    EXPECT_NE(settings.find("SplitterOnePosition"), std::string::npos) << settings;
    EXPECT_NE(settings.find("SplitterTwoPosition"), std::string::npos) << settings;
    // Shown, it took ".stack" (no other program had it).
    EXPECT_TRUE(fs::exists(m_root / "data" / "applications" / kDesktopEntryName));
}

TEST_F(MainWindowTest, TheBarsAndTheStatusBarUnderTheOffice2007Look)
{
    CVornaltDlg dialog;
    Idle().Then([&] {
        ASSERT_NE(Main(), nullptr);
        SetGlobalPaintTheme(5);
        dialog.m_pCommandBars->RecalcFrameLayout();
        ::RedrawWindow(Main(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    });
    Idle().Then([&] {
        // The menu bar's text in the style's colour, the toolbar's blue band, the style's status bar.
        EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(Main()), Golden("main_window_office2007.png")));
        SetGlobalPaintTheme(4);
        ClickCloseBox();
    });
    Run(dialog);
}

TEST_F(MainWindowTest, MaximiseThenRestoreLaysTheBarsOutAsBefore)
{
    CVornaltDlg dialog;
    testkit::Capture before;
    RECT dock {};
    Idle().Then([&] {
        ASSERT_NE(Main(), nullptr);
        before = testkit::CaptureWindow(Main());
        ::GetWindowRect(dialog.m_pCommandBars->GetDockBar(0)->GetSafeHwnd(), &dock);
        ::SendMessageW(Main(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    });
    Idle().Then([&] {
        EXPECT_TRUE(::IsZoomed(Main()));
        ::SendMessageW(Main(), WM_SYSCOMMAND, SC_RESTORE, 0);
    });
    Idle().Then([&] {
        EXPECT_FALSE(::IsZoomed(Main()));
        RECT now {};
        ::GetWindowRect(dialog.m_pCommandBars->GetDockBar(0)->GetSafeHwnd(), &now);
        EXPECT_EQ(now.bottom - now.top, dock.bottom - dock.top) << "the bars' rows";
        const testkit::Capture after = testkit::CaptureWindow(Main());
        ASSERT_EQ(after.width, before.width);
        ASSERT_EQ(after.height, before.height);
        int differing = 0;
        for (size_t i = 0; i < after.pixels.size(); ++i)
            differing += after.pixels[i] != before.pixels[i];
        EXPECT_EQ(differing, 0);
        if (differing)
            testkit::SavePng(after, testkit::TestOutputFolder() + "/main_window_restored.png");
        ClickCloseBox();
    });
    Run(dialog);
}

TEST_F(MainWindowTest, SplittersAndPlacementComeBackAfterARestart)
{
    RECT closedAt {}, filesAt {}, treeAt {}, splitterAt {};
    int smallest = 0;
    {
        CVornaltDlg dialog;
        Idle().Then([&] {
            // The bar between the files and the tree, dragged far to the left: the files list
            // stops at its smallest width, its heading and buttons side by side (D555).
            const RECT bar = ClientRectOf(Item(IDC_SPLITTER_ONE));
            const POINT from = testkit::ClientPoint(Main(), (bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2);
            testkit::Press(from);
            Pump();
            for (int step = 1; step <= 160; ++step) {
                testkit::MoveTo({ from.x - 2 * step, from.y });
                Pump();
            }
            testkit::Release({ from.x - 320, from.y });
        });
        Idle().Then([&] {
            const RECT files = ClientRectOf(Item(IDC_FILES_LIST));
            smallest = files.right - files.left;
            EXPECT_GE(smallest, 150);
            HWND caption = Item(IDC_FILES_CAPTION);
            SIZE text {};
            HDC dc = ::GetDC(caption);
            HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(caption, WM_GETFONT, 0, 0)));
            ::GetTextExtentPoint32W(dc, u"Source Files", 12, &text);
            ::SelectObject(dc, old);
            ::ReleaseDC(caption, dc);
            EXPECT_GE(ClientRectOf(Item(IDC_ADD_FILES)).left, ClientRectOf(caption).left + text.cx)
                << "the buttons lie over the heading";
            // A wider and taller window: the tree moves by the whole change, the files list
            // keeps its dragged width plus the change, the stack list takes all the height.
            const RECT tree = ClientRectOf(Item(IDC_ACTIONS_TREE));
            const RECT stack = ClientRectOf(Item(IDC_STACK_LIST));
            RECT window;
            ::GetWindowRect(Main(), &window);
            ::SetWindowPos(Main(), nullptr, 60, 40, window.right - window.left + 100, window.bottom - window.top + 60,
                SWP_NOZORDER | SWP_NOACTIVATE);
            Pump();
            const RECT tree2 = ClientRectOf(Item(IDC_ACTIONS_TREE));
            const RECT files2 = ClientRectOf(Item(IDC_FILES_LIST));
            const RECT stack2 = ClientRectOf(Item(IDC_STACK_LIST));
            EXPECT_EQ(tree2.left, tree.left + 100);
            EXPECT_EQ(tree2.right - tree2.left, tree.right - tree.left);
            EXPECT_EQ(files2.right - files2.left, smallest + 100);
            EXPECT_EQ(stack2.bottom - stack2.top, stack.bottom - stack.top + 60);
            ::GetWindowRect(Main(), &closedAt);
            filesAt = files2;
            treeAt = tree2;
            splitterAt = ClientRectOf(Item(IDC_SPLITTER_ONE));
            ClickCloseBox();
        });
        Run(dialog);
    }

    Restart();
    CVornaltDlg again;
    Idle().Then([&] {
        RECT window;
        ::GetWindowRect(Main(), &window);
        EXPECT_EQ(window.left, closedAt.left);
        EXPECT_EQ(window.top, closedAt.top);
        EXPECT_EQ(window.right, closedAt.right);
        EXPECT_EQ(window.bottom, closedAt.bottom);
        const RECT splitter = ClientRectOf(Item(IDC_SPLITTER_ONE));
        EXPECT_EQ(splitter.left, splitterAt.left);
        EXPECT_EQ(ClientRectOf(Item(IDC_FILES_LIST)).right, filesAt.right);
        EXPECT_EQ(ClientRectOf(Item(IDC_ACTIONS_TREE)).left, treeAt.left);
        ClickCloseBox();
    });
    Run(again);
}

TEST_F(MainWindowTest, AStoredSplitterPositionOutsideTheWindowIsIgnored)
{
    // Beyond the client area, and left of or above it (a close while minimised once stored such).
    const struct {
        int one, two;
    } cases[] = { { (100 << 16) | 3000, (3000 << 16) | 7 }, { (100 << 16) | 0xFFBC, int(0xFFF0'0007u) } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.one);
        m_app->m_settings.SetInt(u"SplitterOnePosition", c.one);
        m_app->m_settings.SetInt(u"SplitterTwoPosition", c.two);
        CVornaltDlg dialog;
        Idle().Then([&] {
            RECT one { 173, 24, 179, 148 }, two { 7, 149, 313, 155 };
            ::MapDialogRect(Main(), &one);
            ::MapDialogRect(Main(), &two);
            EXPECT_EQ(ClientRectOf(Item(IDC_SPLITTER_ONE)).left, one.left);
            EXPECT_EQ(ClientRectOf(Item(IDC_SPLITTER_TWO)).top, two.top + dialog.m_barBorders.top);
            ClickCloseBox();
        });
        Run(dialog);
    }
}

// Closed while minimised (the taskbar's close), the window keeps the splitters where they were
// and the next start shows the source list where it was.
TEST_F(MainWindowTest, AMinimisedCloseKeepsTheSplittersWhereTheyWere)
{
    RECT one {}, two {}, files {};
    {
        CVornaltDlg dialog;
        Idle().Then([&] {
            one = ClientRectOf(Item(IDC_SPLITTER_ONE));
            two = ClientRectOf(Item(IDC_SPLITTER_TWO));
            files = ClientRectOf(Item(IDC_FILES_LIST));
            ::SendMessageW(Main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        });
        Idle().Then([&] {
            EXPECT_TRUE(::IsIconic(Main()));
            ::PostMessageW(Main(), WM_CLOSE, 0, 0);
        });
        Run(dialog);
    }
    EXPECT_EQ(m_app->m_settings.GetInt(u"SplitterOnePosition"), int((DWORD(one.top) << 16) | DWORD(one.left)));
    EXPECT_EQ(m_app->m_settings.GetInt(u"SplitterTwoPosition"), int((DWORD(two.top) << 16) | DWORD(two.left)));

    Restart();
    CVornaltDlg again;
    Idle().Then([&] {
        if (::IsIconic(Main()))
            ::SendMessageW(Main(), WM_SYSCOMMAND, SC_RESTORE, 0);
    });
    Idle().Then([&] {
        EXPECT_EQ(ClientRectOf(Item(IDC_SPLITTER_ONE)).left, one.left);
        EXPECT_EQ(ClientRectOf(Item(IDC_FILES_LIST)).left, files.left);
        EXPECT_EQ(ClientRectOf(Item(IDC_FILES_LIST)).right, files.right);
        ClickCloseBox();
    });
    Run(again);
}

// On a laptop's screen, at the DPI desktops use there, the window opens whole inside the work
// area: grown by its bars first, then placed in the middle, or made as large as the work area
// where it is larger; it can always be made as small as the work area.
TEST_F(MainWindowTest, OnASmallScreenTheWindowOpensInsideTheWorkAreaAtEveryDpi)
{
    const struct {
        int dpi;
        RECT screen;
    } cases[] = { { 96, { 0, 0, 1366, 768 } }, { 144, { 0, 0, 1280, 800 } }, { 144, { 0, 0, 1366, 768 } },
        { 192, { 0, 0, 1280, 800 } } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        SCOPED_TRACE(c.screen.right);
        ScopedSystemModel laptop;
        const RECT work { 0, 0, c.screen.right, c.screen.bottom - 30 };
        laptop.Edit().monitors = { { c.screen, work } };
        SetDesktopDpi(c.dpi);
        // No place stored by an earlier case.
        m_app->WriteProfileBinary(u"Main", u"WindowPlacement", nullptr, 0);
        CVornaltDlg dialog;
        Idle().Then([&] {
            RECT r {};
            ::GetWindowRect(Main(), &r);
            EXPECT_GE(r.left, work.left);
            EXPECT_GE(r.top, work.top);
            EXPECT_LE(r.right, work.right);
            EXPECT_LE(r.bottom, work.bottom);
            if (r.right - r.left < work.right) {
                EXPECT_NEAR(r.left, (work.right - (r.right - r.left)) / 2, 1);
            }
            if (r.bottom - r.top < work.bottom) {
                EXPECT_NEAR(r.top, (work.bottom - (r.bottom - r.top)) / 2, 1);
            } else {
                EXPECT_EQ(r.bottom - r.top, work.bottom);
            }
            // The status bar along the bottom of the client area, the stack list above it.
            RECT client {}, status {}, stack {};
            ::GetClientRect(Main(), &client);
            ::GetWindowRect(dialog.m_statusBar.GetSafeHwnd(), &status);
            ::MapWindowPoints(nullptr, Main(), reinterpret_cast<POINT*>(&status), 2);
            stack = ClientRectOf(Item(IDC_STACK_LIST));
            EXPECT_EQ(status.bottom, client.bottom);
            EXPECT_LE(stack.bottom, status.top);
            MINMAXINFO info {};
            ::SendMessageW(Main(), WM_GETMINMAXINFO, 0, LPARAM(&info));
            EXPECT_LE(info.ptMinTrackSize.x, work.right);
            EXPECT_LE(info.ptMinTrackSize.y, work.bottom);
            // Larger icons make the bars taller: the window grows and stays inside.
            dialog.m_pCommandBars->GetCommandBarsOptions()->bLargeIcons = TRUE;
            dialog.m_pCommandBars->RefreshAllBars();
        });
        Idle().Then([&] {
            RECT r {};
            ::GetWindowRect(Main(), &r);
            EXPECT_GE(r.top, work.top);
            EXPECT_LE(r.bottom, work.bottom);
            dialog.m_pCommandBars->GetCommandBarsOptions()->bLargeIcons = FALSE;
            dialog.EndDialog(IDOK);
        });
        Run(dialog);
        SetDesktopDpi(96);
    }
}

TEST_F(MainWindowTest, SavesAndOpensStacksThroughTheFileDialogs)
{
    const fs::path folder = m_root / "stacks";
    fs::create_directories(folder);
    const fs::path holiday = folder / "holiday.stack";
    apptest::WriteStackFile(holiday, { { u"builtin__resizeimage", { { u"width", u"640" } } } });
    const fs::path broken = folder / "broken.stack";
    apptest::ScratchFolderTest::WriteFile(broken, "");
    testkit::MessageBoxRecorder boxes;

    CVornaltDlg dialog;
    Idle().Then([&] {
        // Nothing changed: Ctrl+S does nothing.
        testkit::Key('S', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
        testkit::Key('O', testkit::Ctrl);
    });
    Idle().Then([&] { testkit::PickFile(U(holiday)); });
    Idle().Then([&] {
        EXPECT_EQ(Title(), u"Vornalt - holiday.stack");
        EXPECT_FALSE(dialog.IsModified());
        // A file that does not load leaves the open one as it is.
        testkit::Key('O', testkit::Ctrl);
    });
    Idle().Then([&] { testkit::PickFile(U(broken)); });
    boxes.AnswerNext(IDOK);
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text,
            u"The vornalt file could not be opened\n\n" + U(broken) + u":\nit is not a stack file (XML): no element");
        EXPECT_EQ(Title(), u"Vornalt - holiday.stack");
        // An edit, then Ctrl+S writes the open file again without asking where.
        dialog.SetModified(true);
        fs::remove(holiday);
        testkit::Key('S', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
        EXPECT_TRUE(fs::exists(holiday));
        EXPECT_FALSE(dialog.IsModified());
        ClickCloseBox();
    });
    Run(dialog);
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    // The file holds the stack that was open.
    CActionStack* stack = new CActionStack;
    EXPECT_EQ(stack->LoadFromFile(U(holiday)), 0);
    EXPECT_EQ(stack->GetActionCount(), 1);
    stack->Release();
}

// The questions of a start as the program makes it: boxes are windows without the test kit's
// recorder switching them on, answered here by a click on their button.
TEST_F(MainWindowTest, QuestionsAndFailuresAppearAsWindowsOfTheirOwn)
{
    const fs::path broken = m_root / "broken.stack";
    apptest::ScratchFolderTest::WriteFile(broken, "");
    std::vector<platform::user::MessageBoxEvent> boxes;
    std::deque<int> answers { IDOK, IDNO, IDNO };
    auto previous = platform::user::SetMessageBoxWatcher([&](const platform::user::MessageBoxEvent& e) {
        if (e.result != 0 || answers.empty())
            return;
        boxes.push_back(e);
        if (HWND button = e.window ? GetDlgItem(e.window, answers.front()) : nullptr) {
            PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
            PostMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        }
        answers.pop_front();
    });
    CVornaltDlg dialog;
    // A stack given on the command line that does not load is said so.
    dialog.m_strCommandLineStackPath = U(broken).c_str();
    Idle().Then([&] {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].window, nullptr) << "the box was no window";
        EXPECT_EQ(boxes[0].text,
            u"The vornalt file could not be opened\n\n" + U(broken) + u":\nit is not a stack file (XML): no element");
        EXPECT_EQ(Title(), u"Vornalt - Unsaved Stack");
        // A stack never saved, but with an action in it: Ctrl+O asks, No keeps it.
        auto action = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin__resizeimage"));
        dialog.m_stackList.AddNewAction(action.get(), -1);
        testkit::Key('O', testkit::Ctrl);
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_NE(boxes[1].window, nullptr);
        EXPECT_EQ(boxes[1].text, u"You have made changes to the current stack.\nAre you sure you want to open a new one?");
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
        EXPECT_EQ(dialog.m_stackList.GetItemCount(), 2);
        // Closing asks; No closes without saving.
        ClickCloseBox();
    });
    Run(dialog);
    platform::user::SetMessageBoxWatcher(std::move(previous));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[2].window, nullptr);
    EXPECT_EQ(boxes[2].text, u"You have made changes to the current stack.\nDo you want to save them before you close Vornalt?");
    // Titled with the program's name as its windows show it.
    for (const platform::user::MessageBoxEvent& box : boxes)
        EXPECT_EQ(box.caption, u"Vornalt") << apptest::N(box.text);
    EXPECT_TRUE(fs::exists(SettingsFile()));
}

// The window's save of a stack that holds a password leaves it readable by its owner alone.
TEST_F(MainWindowTest, ASavedStackThatHoldsAPasswordIsReadableByItsOwnerAlone)
{
    RegisterPostProcessActions();
    const fs::path upload = m_root / "upload.stack";
    apptest::WriteStackFile(upload, { { u"builtin_ftp", { { u"ftphost", u"ftp.example.test" }, { u"kPropPassword", u"s3cret" } } } });
    ::chmod(upload.c_str(), 0644);

    CVornaltDlg dialog;
    Idle().Then([&] {
        testkit::Key('O', testkit::Ctrl);
    });
    Idle().Then([&] { testkit::PickFile(U(upload)); });
    Idle().Then([&] {
        EXPECT_EQ(Title(), u"Vornalt - upload.stack");
        dialog.SetModified(true);
        testkit::Key('S', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_FALSE(dialog.IsModified());
        ClickCloseBox();
    });
    Run(dialog);
    struct stat info {};
    ASSERT_EQ(::stat(upload.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(apptest::ScratchFolderTest::ReadFile(upload).find("s3cret"), std::string::npos);
}

TEST_F(MainWindowTest, ANewStackIsSavedWhereTheUserSaysAndAFailedSaveIsReported)
{
    const fs::path folder = m_root / "mine";
    fs::create_directories(folder);
    testkit::MessageBoxRecorder boxes;
    CVornaltDlg dialog;
    Idle().Then([&] {
        dialog.SetModified(true);
        testkit::Key('S', testkit::Ctrl);
    });
    // Cancel keeps the unsaved stack.
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        testkit::Key(VK_ESCAPE);
    });
    Idle().Then([&] {
        EXPECT_EQ(Title(), u"Vornalt - Unsaved Stack");
        EXPECT_TRUE(dialog.IsModified());
        testkit::Key('S', testkit::Ctrl);
    });
    Idle().Then([&] { testkit::PickFile(U(folder / "trip.stack")); });
    Idle().Then([&] {
        EXPECT_TRUE(fs::exists(folder / "trip.stack"));
        EXPECT_EQ(Title(), u"Vornalt - trip.stack");
        EXPECT_FALSE(dialog.IsModified());
        // The folder goes away: the next save fails, says so and keeps the changes.
        fs::remove_all(folder);
        dialog.SetModified(true);
        testkit::Key('S', testkit::Ctrl);
    });
    boxes.AnswerNext(IDNO);
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"The stack could not be saved to " + U(folder / "trip.stack")
                + u":\nNo such file or directory\n\nDo you want to save it somewhere else?");
        EXPECT_TRUE(dialog.IsModified());
        EXPECT_FALSE(fs::exists(folder / "trip.stack"));
        dialog.SetModified(false);
        ClickCloseBox();
    });
    Run(dialog);
}

// A stack whose place cannot be written (its folder gone, a folder where the file was, the file
// read-only) says why and offers the file dialog; the stack saved elsewhere becomes the open
// one, and nothing is lost on the way.
TEST_F(MainWindowTest, AStackThatCannotBeSavedInPlaceIsSavedWhereTheUserChooses)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& stack)> spoil;
        std::u16string reason;
        bool needsNonRoot;
    };
    const Case cases[] = {
        { "folder gone", [](const fs::path& stack) { fs::remove_all(stack.parent_path()); },
            u"No such file or directory", false },
        { "a folder in its place", [](const fs::path& stack) { fs::remove(stack); fs::create_directories(stack / "x"); },
            u"it is a folder", false },
        { "read-only", [](const fs::path& stack) {
              fs::permissions(stack, fs::perms::owner_read);
              fs::permissions(stack.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
          },
            u"Permission denied", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue; // the superuser writes anywhere
        const fs::path folder = m_root / "trips";
        const fs::path stack = folder / "trip.stack";
        const fs::path elsewhere = m_root / "elsewhere.stack";
        fs::create_directories(folder);
        fs::remove(elsewhere);
        apptest::WriteStackFile(stack, { { u"builtin__resizeimage", { { u"width", u"640" } } } });
        testkit::MessageBoxRecorder boxes;
        CVornaltDlg dialog;
        dialog.m_strCommandLineStackPath = U(stack).c_str();
        Idle().Then([&] {
            EXPECT_EQ(Title(), u"Vornalt - trip.stack");
            c.spoil(stack);
            // Stack > Remove All Actions: a change to keep.
            dialog.SendMessage(WM_COMMAND, ID_ACTION_REMOVE_ALL, 0);
            EXPECT_TRUE(dialog.IsModified());
            testkit::Key('S', testkit::Ctrl);
        });
        boxes.AnswerNext(IDYES);
        Idle().Then([&] {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, u"The stack could not be saved to " + U(stack) + u":\n" + c.reason
                    + u"\n\nDo you want to save it somewhere else?");
            ASSERT_NE(testkit::FileDialogOnScreen(), nullptr) << "Yes did not offer another place";
            testkit::PickFile(U(elsewhere));
        });
        Idle().Then([&] {
            EXPECT_FALSE(dialog.IsModified());
            EXPECT_EQ(Title(), u"Vornalt - elsewhere.stack");
            EXPECT_TRUE(fs::exists(elsewhere));
            EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(elsewhere).find("builtin__resizeimage"), std::string::npos);
            ClickCloseBox();
        });
        Run(dialog);
        std::error_code ignored;
        fs::permissions(folder, fs::perms::owner_all, ignored);
        fs::remove_all(folder, ignored);
    }
}

// A stack given at start that is missing or no stack: the window names it and says why.
TEST_F(MainWindowTest, AStackGivenAtStartThatDoesNotOpenIsNamedWithItsReason)
{
    const fs::path notXml = m_root / "notes.stack";
    apptest::ScratchFolderTest::WriteFile(notXml, "just some words\n");
    // The reader stops at the NUL before the first step; and a step no class has.
    const fs::path cut = m_root / "nul.stack";
    apptest::ScratchFolderTest::WriteFile(cut, std::string("<stack>\0<action type=\"builtin__flip\"/></stack>", 46));
    const fs::path unknown = m_root / "newer.stack";
    apptest::ScratchFolderTest::WriteFile(unknown, "<stack><action type=\"someone__else\"/></stack>");
    struct Case {
        fs::path path;
        std::u16string reason;
    };
    const Case cases[] = {
        { m_root / "gone.stack", u"No such file or directory" },
        { notXml, u"it is not a stack file (XML): text outside the top element" },
        { m_root, u"it is a folder" },
        { cut, u"it holds no action the program knows:\nthe file is not well-formed XML: a NUL byte at offset 7" },
        { unknown, u"it holds no action the program knows:\naction 1: no action has the type \"someone__else\"; it is "
                   u"kept as it stands and not run" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        CVornaltDlg dialog;
        dialog.m_strCommandLineStackPath = U(c.path).c_str();
        Idle().Then([&] {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, u"The vornalt file could not be opened\n\n" + U(c.path) + u":\n" + c.reason);
            EXPECT_EQ(Title(), u"Vornalt - Unsaved Stack");
            ClickCloseBox();
        });
        Run(dialog);
    }
}

// A stack file whose reads fail after a good open (a bad sector, a dropped network mount), at its
// first read or part way: Open names it with the system's reason, and the stack in the window,
// never saved, is kept as it was and can still be saved. The test runs again in a child of the
// test program into which a shim is preloaded that fails the reads of that file.
TEST_F(MainWindowTest, AStackFileWhoseReadsFailIsNamedAndTheStackInTheWindowIsKept)
{
    const char* const name = "bad-sector.stack";
    if (!std::getenv("EIO_NAME")) {
        const std::string shim = testmain::BuildFailingReadsShim(m_root.string());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { std::string("EIO_NAME=") + name }));
        return;
    }
    const fs::path bad = m_root / name;
    // Longer than one read, so that a read fails part way.
    apptest::ScratchFolderTest::WriteFile(
        bad, "<stack><!-- " + std::string(200000, 'n') + " --><action type=\"builtin__flip\"/></stack>");
    for (const char* failingFrom : { "0", "65536" }) {
        SCOPED_TRACE(std::string("reads failing from offset ") + failingFrom);
        ::setenv("EIO_AFTER", failingFrom, 1);
        const fs::path kept = m_root / (std::string("kept-") + failingFrom + ".stack");
        testkit::MessageBoxRecorder boxes;
        // Yes to opening another over the changes; then the failure is read.
        boxes.AnswerNext(IDYES);
        boxes.AnswerNext(IDOK);
        CVornaltDlg dialog;
        int rows = 0;
        Idle().Then([&] {
            auto action = RefPtr<CAction>::Adopt(CreateActionByType(u"builtin__resizeimage"));
            dialog.m_stackList.AddNewAction(action.get(), -1);
            rows = dialog.m_stackList.GetItemCount();
            ASSERT_TRUE(dialog.IsModified());
            testkit::Key('O', testkit::Ctrl);
        });
        Idle().Then([&] { testkit::PickFile(U(bad)); });
        Idle().Then([&] {
            ASSERT_EQ(boxes.Boxes().size(), 2u);
            EXPECT_EQ(boxes.Boxes()[0].text, u"You have made changes to the current stack.\nAre you sure you want to open a new one?");
            EXPECT_EQ(boxes.Boxes()[1].text, u"The vornalt file could not be opened\n\n" + U(bad) + u":\nInput/output error");
            EXPECT_EQ(Title(), u"Vornalt - Unsaved Stack");
            EXPECT_EQ(dialog.m_stackList.GetItemCount(), rows);
            EXPECT_TRUE(dialog.IsModified());
            testkit::Key('S', testkit::Ctrl);
        });
        Idle().Then([&] { testkit::PickFile(U(kept)); });
        Idle().Then([&] {
            EXPECT_EQ(Title(), u"Vornalt - " + U(kept.filename()));
            EXPECT_FALSE(dialog.IsModified());
            ClickCloseBox();
        });
        Run(dialog);
        EXPECT_EQ(boxes.Boxes().size(), 2u);
        const std::string saved = apptest::ScratchFolderTest::ReadFile(kept);
        EXPECT_NE(saved.find("builtin__resizeimage"), std::string::npos) << saved;
        EXPECT_EQ(saved.find("builtin__flip"), std::string::npos) << saved;
    }
}

// The text of a row of a list view.
static std::u16string listText(HWND list, int row)
{
    WCHAR buffer[512] = {};
    LVITEMW item {};
    item.iSubItem = 0;
    item.pszText = buffer;
    item.cchTextMax = 512;
    ::SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), LPARAM(&item));
    return std::u16string(buffer);
}

// A stack holding a step the program cannot read (a misspelt type) and a value it had to replace:
// the window names both when it opens the file, keeps the step where the file had it, and a save
// after an edit writes it back as it was read.
TEST_F(MainWindowTest, AStepThatCannotBeReadIsNamedOnOpenAndKeptByTheSave)
{
    const fs::path stack = m_root / "trip.stack";
    const std::string unknown =
        "<action type=\"builtin__sharpenimage\"><amount>3</amount><note kind=\"hand\">keep me</note></action>";
    const std::string text = "<stack><action type=\"builtin__resizeimage\"><width>40</width><aspectedge>diagonal"
                             "</aspectedge></action>"
        + unknown + "<action type=\"builtin__savefile\"><destfolder>" + (m_root / "out").string()
        + "</destfolder></action></stack>";
    const fs::path picture = m_root / "a.jpg";
    apptest::WriteImage(picture, 64, 48, IMAGE_FORMAT_JPEG);
    fs::create_directories(m_root / "out");
    for (const bool atStart : { true, false }) {
        SCOPED_TRACE(atStart ? "given at start" : "opened with Ctrl+O");
        apptest::ScratchFolderTest::WriteFile(stack, text);
        testkit::MessageBoxRecorder boxes;
        CVornaltDlg dialog;
        auto names = [&] {
            std::u16string all;
            for (int row = 0; row < dialog.m_stackList.GetItemCount(); ++row)
                if (dialog.m_stackList.GetRowAction(row))
                    all += listText(dialog.m_stackList.m_hWnd, row) + u"; ";
            return all;
        };
        Idle().SetWorkersMayWake(true);
        auto runner = [] { return testkit::FindTopLevel({ nullptr, u"Stack Runner", -1, true }); };
        if (atStart) {
            dialog.m_strCommandLineStackPath = U(stack).c_str();
        } else {
            Idle().Then([&] { testkit::Key('O', testkit::Ctrl); });
            Idle().Then([&] { testkit::PickFile(U(stack)); });
        }
        Idle().Then([&] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true });
            ASSERT_NE(box, nullptr) << "the problems were not named";
            EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, 1054)), u"Not all of trip.stack could be read:");
            HWND list = ::GetDlgItem(box, 1053);
            ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
            EXPECT_EQ(listText(list, 0),
                u"action 1 (builtin__resizeimage): property aspectedge: \"diagonal\" is not one of width, height, none; "
                u"the default \"width\" is kept");
            EXPECT_EQ(listText(list, 1),
                u"action 2: no action has the type \"builtin__sharpenimage\"; it is kept as it stands and not run");
            testkit::Key(VK_RETURN);
        });
        Idle().Then([&] {
            EXPECT_EQ(testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }), nullptr);
            EXPECT_EQ(Title(), u"Vornalt - trip.stack");
            EXPECT_EQ(names(), u"Resize; Unreadable step \"builtin__sharpenimage\"; Save File; ");
            EXPECT_FALSE(dialog.IsModified());
            // An edit: Resize goes down one row, below the step.
            RECT r {};
            dialog.m_stackList.GetItemRect(1, &r, LVIR_BOUNDS);
            testkit::Click(testkit::ClientPoint(dialog.m_stackList.m_hWnd, r.left + 30, (r.top + r.bottom) / 2));
            testkit::Key(VK_DOWN, testkit::Ctrl);
        });
        Idle().Then([&] {
            EXPECT_EQ(names(), u"Unreadable step \"builtin__sharpenimage\"; Resize; Save File; ");
            EXPECT_TRUE(dialog.IsModified());
            testkit::Key('S', testkit::Ctrl);
        });
        Idle().Then([&] {
            EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
            EXPECT_FALSE(dialog.IsModified());
            // A picture to run over, then Run: the step is passed over, the rest runs.
            testkit::Click(testkit::Center(Item(IDC_ADD_FILES)));
        });
        Idle().Then([&] { testkit::PickFile(U(picture)); });
        Idle().Then([&] {
            EXPECT_EQ(dialog.m_filesList.GetItemCount(), 1);
            EXPECT_EQ(testkit::FindTopLevel({ nullptr, u"Run Stack", -1, true }), nullptr);
            testkit::Click(testkit::Center(Item(IDC_RUN)));
            When([&] { return runner() && testkit::TextOf(::GetDlgItem(runner(), IDCANCEL)) == u"&Close"; }, [&] {
                EXPECT_EQ(testkit::FindTopLevel({ nullptr, u"Run Stack", -1, true }), nullptr)
                    << "the stack was refused for a step it could not read";
                testkit::Click(testkit::Center(::GetDlgItem(runner(), IDCANCEL)));
                When([&] { return !runner(); }, [&] {
                    EXPECT_EQ(names(), u"Unreadable step \"builtin__sharpenimage\"; Resize; Save File; ");
                    EXPECT_FALSE(dialog.IsModified());
                    ClickCloseBox();
                });
            });
        });
        Run(dialog);
        EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
        // Fitted to 40 wide by the Resize the file had, saved by its Save File.
        ASSERT_EQ(std::distance(fs::directory_iterator(m_root / "out"), fs::directory_iterator()), 1);
        for (const auto& entry : fs::directory_iterator(m_root / "out")) {
            EXPECT_EQ(apptest::ImageSize(entry.path()).first, 40) << entry.path();
            fs::remove(entry.path());
        }

        // The step is in the file, whole and in its new place; the value replaced is the default.
        const std::string saved = apptest::ScratchFolderTest::ReadFile(stack);
        const std::size_t step = saved.find("<action type=\"builtin__sharpenimage\">");
        ASSERT_NE(step, std::string::npos) << saved;
        EXPECT_NE(saved.find("<amount>3</amount>", step), std::string::npos) << saved;
        EXPECT_NE(saved.find("<note kind=\"hand\">keep me</note>", step), std::string::npos) << saved;
        EXPECT_LT(step, saved.find("builtin__resizeimage")) << saved;
        EXPECT_LT(saved.find("builtin__resizeimage"), saved.find("builtin__savefile")) << saved;
        EXPECT_NE(saved.find("<aspectedge>width</aspectedge>"), std::string::npos) << saved;
    }
}

// Under `root`: a picture a.jpg, a folder out, and the program placed in a folder of its own
// (program/vornalt, its log beside it). Its path there.
static fs::path placeProgramWithAPicture(const fs::path& root)
{
    apptest::WriteImage(root / "a.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    fs::create_directories(root / "out");
    fs::create_directories(root / "program");
    const fs::path program = root / "program" / "vornalt";
    testmain::PlaceProgram(VORNALT_EXECUTABLE, program);
    return program;
}

// One stack file, one verdict: a file with an error (a value outside its set, a NUL in UTF-8 or
// UTF-16) is named by the box at the open, and the window's run of it ends as the command line's
// run of the same file does, "with problems: 1 problem in the stack file". A save writes the file
// anew, and the run after it is plain "Done".
TEST_F(MainWindowTest, AStackFilesProblemEndsTheWindowsRunAsItEndsTheCommandLines)
{
    const fs::path stack = m_root / "trip.stack";
    const fs::path picture = m_root / "a.jpg";
    const fs::path program = placeProgramWithAPicture(m_root);
    const std::string save = "<action type=\"builtin__savefile\"><destfolder>" + (m_root / "out").string()
        + "</destfolder><filenametemplate>%o</filenametemplate></action>";
    const std::string resize = "<action type=\"builtin__resizeimage\"><width>40</width></action>";
    const std::string cutByNul = "<stack>" + resize + save + std::string(1, '\0') + "<action type=\"builtin__flip\"/></stack>";
    // '\x02' stands for one stray byte, which puts the text after it out of step; '\x03' and '\x04'
    // for the loss of the low or the zero byte of the character after it.
    auto utf16 = [](const std::string& text) { return enginetest::encoded(enginetest::Utf16LE, text); };
    struct Case {
        const char* name;
        std::string text;
        std::u16string problem; // as the box at the open names it
    };
    // `at` counts the characters before the first stray byte.
    auto outOfStep = [](std::size_t at) {
        return u"the file is read out of step from offset " + U(std::to_string(2 + 2 * at))
            + u": a stray or missing byte there turns its UTF-16 text into other characters";
    };
    const std::string watermark = "<action type=\"builtin__watermark\"><text>";
    const std::string flip = "<action type=\"builtin__flip\"/>";
    const std::string rotate = "<action type=\"builtin__rotateimage\"/>";
    const Case cases[] = {
        { "a value outside its set",
            "<stack><action type=\"builtin__resizeimage\"><width>40</width><aspectedge>diagonal</aspectedge></action>" + save
                + "</stack>",
            u"action 1 (builtin__resizeimage): property aspectedge: \"diagonal\" is not one of width, height, none; the "
            u"default \"width\" is kept" },
        { "a NUL byte", cutByNul,
            u"the file is not well-formed XML: a NUL byte at offset " + U(std::to_string(7 + resize.size() + save.size())) },
        { "U+0000 in UTF-16", utf16(cutByNul),
            u"the file is not well-formed XML: a NUL byte at offset "
                + U(std::to_string(2 + 2 * (7 + resize.size() + save.size()))) },
        { "a step read out of step in UTF-16",
            utf16("<stack>" + resize + save + "\x02<action type=\"builtin__flip\"/>\x02</stack>"),
            outOfStep(7 + resize.size() + save.size()) },
        { "a self-closing step without the low byte of its '<' and the zero byte of the blank after \"action\" in UTF-16",
            utf16("<stack>" + resize + save + "\x03<action\x04 type=\"builtin__rotateimage\"/></stack>"),
            outOfStep(7 + resize.size() + save.size()) },
        { "a self-closing step with stray bytes before its '<' and inside \"type = \" in UTF-16",
            utf16("<stack>" + resize + save + "\x02<action ty\x02pe = \"builtin__rotateimage\"/></stack>"),
            outOfStep(7 + resize.size() + save.size()) },
        { "a stretch from one start tag into the next in UTF-16",
            utf16("<stack>" + resize + "<action ty\x02pe=\"builtin__flip\"/><act\x02ion type=\"builtin__flip\"/>" + save + "</stack>"),
            outOfStep(7 + resize.size() + 10) },
        { "a stretch from one step's value into the same value of a later step in UTF-16",
            utf16("<stack>" + watermark + "Mi\x02ne</text></action><action type=\"builtin__flip\"/>" + resize + watermark
                + "Mi\x02ne</text></action>" + save + "</stack>"),
            outOfStep(7 + watermark.size() + 2) },
        // A stray byte before the "]]>" and the zero byte of its second ']' lost: the section runs
        // on to the next one's end, over Rotate, Flip and the second Watermark.
        { "a CDATA section whose end was read out of step in UTF-16LE",
            utf16("<stack>" + resize + watermark + "<![CDATA[Rome & Ostia\x02]\x04]></text></action>" + rotate + flip + watermark
                + "<![CDATA[(c) 2026 <us>]]></text></action>" + save + "</stack>"),
            outOfStep(7 + resize.size() + watermark.size()) },
        { "a CDATA section whose end was read out of step in UTF-16BE",
            enginetest::encoded(enginetest::Utf16BE, "<stack>" + resize + watermark + "<![CDATA[Rome & Ostia\x02]\x04]></text></action>" + rotate
                + flip + watermark + "<![CDATA[(c) 2026 <us>]]></text></action>" + save + "</stack>"),
            outOfStep(7 + resize.size() + watermark.size()) },
        // Big-endian, a stray blank between the zero byte and the '>' of Resize's end tag, and a
        // stray byte inside Rotate's "action": the end tag reads on over Rotate's start tag.
        { "an end tag whose '>' a stretch took in UTF-16BE",
            enginetest::encoded(enginetest::Utf16BE, "<stack>" + flip + resize.substr(0, resize.size() - 1) + "\x01\x05\x04><act\x02ion type=\"builtin__rotateimage\"/>"
                + save + "</stack>"),
            outOfStep(7 + flip.size() + resize.size()) },
    };
    const std::u16string verdict = u"1 problem in the stack file";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        apptest::ScratchFolderTest::WriteFile(stack, c.text);
        const apptest::ProgramResult commandLine =
            apptest::RunProgram(program, { "-s", stack.string(), "-f", picture.string() }, m_root);
        EXPECT_EQ(commandLine.exitCode, 1) << commandLine.standardError;
        EXPECT_NE(commandLine.standardError.find("1 file processed, " + N(verdict) + "; see "), std::string::npos)
            << commandLine.standardError;

        testkit::MessageBoxRecorder boxes;
        CVornaltDlg dialog;
        dialog.m_strCommandLineStackPath = U(stack).c_str();
        Idle().SetWorkersMayWake(true);
        auto runner = [] { return testkit::FindTopLevel({ nullptr, u"Stack Runner", -1, true }); };
        std::vector<std::u16string> statuses;
        // Runs, and keeps the runner's closing status.
        std::function<void(std::function<void()>)> run = [&](std::function<void()> then) {
            testkit::Click(testkit::Center(Item(IDC_RUN)));
            When([&] { return runner() && testkit::TextOf(::GetDlgItem(runner(), IDCANCEL)) == u"&Close"; }, [&, then] {
                statuses.push_back(testkit::TextOf(::GetDlgItem(runner(), IDC_BATCH_STATUS)));
                testkit::Click(testkit::Center(::GetDlgItem(runner(), IDCANCEL)));
                When([&] { return !runner(); }, then);
            });
        };
        Idle().Then([&] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true });
            ASSERT_NE(box, nullptr) << "the problem was not named at the open";
            EXPECT_EQ(testkit::TextOf(::GetDlgItem(box, 1054)), u"Not all of trip.stack could be read:");
            HWND list = ::GetDlgItem(box, 1053);
            ASSERT_EQ(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
            WCHAR buffer[512] = {};
            LVITEMW item {};
            item.pszText = buffer;
            item.cchTextMax = 512;
            ::SendMessageW(list, LVM_GETITEMTEXTW, 0, LPARAM(&item));
            EXPECT_EQ(std::u16string(buffer), c.problem);
            testkit::Key(VK_RETURN);
        });
        Idle().Then([&] { testkit::Click(testkit::Center(Item(IDC_ADD_FILES))); });
        Idle().Then([&] { testkit::PickFile(U(picture)); });
        Idle().Then([&] {
            run([&] {
                // An edit (Resize one row down), and the save writes the file as the rows hold it.
                RECT r {};
                dialog.m_stackList.GetItemRect(1, &r, LVIR_BOUNDS);
                testkit::Click(testkit::ClientPoint(dialog.m_stackList.m_hWnd, r.left + 30, (r.top + r.bottom) / 2));
                testkit::Key(VK_DOWN, testkit::Ctrl);
                Idle().Then([&] {
                    EXPECT_TRUE(dialog.IsModified());
                    testkit::Key('S', testkit::Ctrl);
                });
                Idle().Then([&] {
                    EXPECT_FALSE(dialog.IsModified());
                    run([&] { ClickCloseBox(); });
                });
            });
        });
        Run(dialog);
        EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
        ASSERT_EQ(statuses.size(), 2u);
        EXPECT_EQ(statuses[0], u"Done, with problems: " + verdict) << "the command line said " << commandLine.standardError;
        EXPECT_EQ(statuses[1], u"Done");
    }
}

// A step the reader took from damaged markup (an element named `x"`) is kept as the file had it
// and passed over, and the stack runs. A save that could not write the step so that it reads back
// as it was read is refused, the step named, and the file still runs (D741). Another place would
// refuse it as well: the box offers none, only its OK (it asked "save it somewhere else?").
TEST_F(MainWindowTest, ASaveNeverTurnsAStackThatRunsIntoOneThatFails)
{
    const fs::path stack = m_root / "trip.stack";
    const fs::path picture = m_root / "a.jpg";
    const fs::path program = placeProgramWithAPicture(m_root);
    const std::string text = "<stack><action type=\"builtin__rotateimage\"/><action type=\"builtin__savefile\"><destfolder>"
        + (m_root / "out").string() + "</destfolder><filenametemplate>%o</filenametemplate></action><x\"><y a=\"/></stack>";
    apptest::ScratchFolderTest::WriteFile(stack, text);
    const apptest::ProgramResult before = apptest::RunProgram(program, { "-s", stack.string(), "-f", picture.string() }, m_root);
    ASSERT_EQ(before.exitCode, 0) << before.standardError;

    testkit::MessageBoxRecorder boxes;
    CVornaltDlg dialog;
    dialog.m_strCommandLineStackPath = U(stack).c_str();
    Idle().Then([&] {
        HWND box = testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true });
        ASSERT_NE(box, nullptr) << "the step passed over was not named at the open";
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        std::u16string steps;
        for (int row = 0; row < dialog.m_stackList.GetItemCount(); ++row)
            if (dialog.m_stackList.GetRowAction(row))
                steps += listText(dialog.m_stackList.m_hWnd, row) + u"; ";
        EXPECT_EQ(steps, u"Rotate; Save File; Unreadable step <x\">; ");
        // An edit (Rotate one row down), then File > Save.
        RECT r {};
        dialog.m_stackList.GetItemRect(1, &r, LVIR_BOUNDS);
        testkit::Click(testkit::ClientPoint(dialog.m_stackList.m_hWnd, r.left + 30, (r.top + r.bottom) / 2));
        testkit::Key(VK_DOWN, testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_TRUE(dialog.IsModified());
        testkit::Key('S', testkit::Ctrl);
    });
    boxes.AnswerNext(IDOK);
    Idle().Then([&] {
        // A box that asks has no OK: its No lets the test go on.
        if (HWND asking = boxes.Open())
            testkit::Click(testkit::Center(::GetDlgItem(asking, IDNO)));
    });
    Idle().Then([&] {
        EXPECT_EQ(boxes.Boxes().size(), 1u) << "the save was not refused";
        if (!boxes.Boxes().empty()) {
            EXPECT_EQ(boxes.Boxes()[0].text, u"The stack could not be saved to " + U(stack)
                + u":\nstep 3 (Unreadable step <x\">), which was kept as the file had it, would not read back as it was read; "
                  u"remove it to save the stack");
            EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, UINT(MB_OK));
        }
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
        // The changes stay until a save succeeds.
        EXPECT_TRUE(dialog.IsModified());
        dialog.SetModified(false);
        ClickCloseBox();
    });
    Run(dialog);
    EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(stack), text);
    const apptest::ProgramResult after = apptest::RunProgram(program, { "-s", stack.string(), "-f", picture.string() }, m_root);
    EXPECT_EQ(after.exitCode, 0) << after.standardError;
}

// The texts of the test below: eleven between or inside the steps, seven captions in a value, a
// Save File name.
constexpr int kUtf16StackTexts = 19;

// What people write in a UTF-16 stack (a no-break space, U+FEFF or a character reference between
// the steps, a note or a comment inside one, notes naming a step's type, a processing instruction
// holding "<?", a comment holding "<!--" with a step set aside or without, CJK text with arrows, math operators, dingbats, Kangxi radicals or Extension A
// beside U+3000, U+4E00, U+6700 or U+5000 in a value, a Save File name holding U+3C00, which '<'
// one byte over reads as) runs as the same text
// in UTF-8 does, in either byte order: on the command line every step runs and the run ends well,
// and the window opens the file without a word, every step in its list. One test a text, so that
// each stays well inside the desktop's watchdog on a busy machine.
class MainWindowUtf16Test : public MainWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(MainWindowUtf16Test, WhatPeopleWriteInAUtf16StackRunsAsInUtf8)
{
    const fs::path stack = m_root / "sound.stack";
    const fs::path picture = m_root / "a.jpg";
    const fs::path program = placeProgramWithAPicture(m_root);
    const std::string resize = "<action type=\"builtin__resizeimage\"><width>40</width></action>";
    const std::string flip = "<action type=\"builtin__flip\"/>";
    auto saveTo = [&](const std::string& folder, const std::string& name = "%o") {
        return "<action type=\"builtin__savefile\"><destfolder>" + (m_root / "out" / folder).string()
            + "</destfolder><filenametemplate>" + name + "</filenametemplate></action>";
    };
    const std::string save = saveTo("");
    enum Encoding { Utf8, Utf16LE, Utf16BE };
    auto encoded = [](Encoding encoding, const std::string& text) {
        if (encoding == Utf8)
            return text;
        std::string bytes = encoding == Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t unit : U(text))
            bytes += encoding == Utf16LE ? std::string { char(unit & 0xFF), char(unit >> 8) } : std::string { char(unit >> 8), char(unit & 0xFF) };
        return bytes;
    };
    struct Case {
        const char* name;
        std::string text;
        std::string folder; // under out, where Save File puts the picture
        std::string picture = "a.jpg"; // the name it gives it
    };
    std::vector<Case> cases {
        { "a no-break space between the steps", "<stack>" + resize + "\u00a0" + flip + save + "</stack>", "" },
        { "U+FEFF between the steps", "<stack>" + resize + "\ufeff" + flip + save + "</stack>", "" },
        { "a character reference between the steps", "<stack>" + resize + "&#32;" + flip + save + "</stack>", "" },
        { "a note inside a step", "<stack><action type=\"builtin__resizeimage\">smaller<width>40</width></action>" + flip + save
                + "</stack>", "" },
        { "a comment inside a step",
            "<stack><action type=\"builtin__resizeimage\"><!-- smaller --><width>40</width></action>" + flip + save + "</stack>",
            "" },
        // "type" beside a type name, without the '=' or the quote of a start tag.
        { "notes naming a step's type",
            "<stack>then the type builtin__flip turns it<action type=\"builtin__resizeimage\">Type: builtin__flip<width>40</width>"
            "see type \"builtin__flip\"</action>type=builtin__flip" + flip + "step type = builtin" + save
                + "prototype builtin__flip</stack>",
            "" },
        { "a processing instruction holding \"<?\"", "<stack>" + resize + "<?note use <?php?> here?>" + flip + save + "</stack>", "" },
        // A comment ends at its first "-->": the outer one's end is text after it.
        { "a step set aside in a comment that holds a comment",
            "<stack>" + resize + "<!-- set aside for now: <action type=\"builtin__rotateimage\"><rotation>90</rotation></action> "
            "<!-- a quarter turn --> -->" + flip + save + "</stack>", "" },
        { "a comment that holds a comment", "<stack>" + resize + "<!-- old notes <!-- a quarter turn --> -->" + flip + save + "</stack>",
            "" },
        { "a comment that writes \"<!--\" in words",
            "<stack>" + resize + "<!-- a comment begins with <!-- and ends with -->" + flip + save + "</stack>", "" },
        { "a step set aside in a comment that writes \"<!--\" in words",
            "<stack>" + resize + "<!-- <action type=\"builtin__rotateimage\"/> set aside (write <!-- before a step to set it aside) -->"
                + flip + save + "</stack>", "" },
    };
    for (const char* caption : { "\u5199\u771f\u3000\u2192\u3000\u7e2e\u5c0f", "\u5b8c\u4e86\u2713\u3000\u6e08",
             "\u7b2c\u4e00\u2212\u7b2c\u4e8c", "\u4e00\u2192\u4e8c", "\u6700\u5927\u21d2\u6700\u5c0f\u3000\u2200x\u2208\u5000",
             "\u2714\u4e00\u3000\u2764\u6700\u3000\u2f00\u3000\u2f08", "\u3400\u4e00\u3000\u3d58\u5000\u3000\u3e1a\u6700" }) {
        fs::create_directories(m_root / "out" / caption);
        cases.push_back({ caption, "<stack>" + resize + flip + saveTo(caption) + "</stack>", caption });
    }
    // '<' one byte over is U+3C00.
    cases.push_back({ "a Save File name", "<stack>" + resize + flip + saveTo("", "%o \u3c00\u4e00") + "</stack>", "",
        "a \u3c00\u4e00.jpg" });
    ASSERT_EQ(cases.size(), std::size_t(kUtf16StackTexts));
    {
        const Case& c = cases[std::size_t(GetParam())];
        for (Encoding encoding : { Utf8, Utf16LE, Utf16BE }) {
            SCOPED_TRACE(std::string(c.name) + (encoding == Utf8 ? ", UTF-8" : encoding == Utf16LE ? ", UTF-16LE" : ", UTF-16BE"));
            apptest::ScratchFolderTest::WriteFile(stack, encoded(encoding, c.text));
            const fs::path saved = m_root / "out" / c.folder / c.picture;
            fs::remove(saved);
            fs::remove(m_root / "program" / "vornalt.log");
            const apptest::ProgramResult commandLine =
                apptest::RunProgram(program, { "-s", stack.string(), "-f", picture.string() }, m_root);
            EXPECT_EQ(commandLine.exitCode, 0) << commandLine.standardError;
            EXPECT_EQ(commandLine.standardError,
                "vornalt: 1 file processed; log in " + (m_root / "program" / "vornalt.log").string() + "\n");
            const std::string log = apptest::ScratchFolderTest::ReadFile(m_root / "program" / "vornalt.log");
            std::size_t at = 0;
            for (const char* step : { "Resize", "Flip", "Save File" }) {
                at = log.find(std::string("Performing In-Process Action: ") + step, at);
                EXPECT_NE(at, std::string::npos) << step << " did not run:\n" << log;
            }
            EXPECT_EQ(apptest::ImageSize(saved), std::make_pair(40L, 30L));

            testkit::MessageBoxRecorder boxes;
            CVornaltDlg dialog;
            dialog.m_strCommandLineStackPath = U(stack).c_str();
            auto box = [] { return testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }); };
            Idle().Then([&] {
                if (box()) {
                    ADD_FAILURE() << "a problem was named at the open";
                    testkit::Key(VK_RETURN);
                }
                When([&] { return !box(); }, [&] {
                    std::u16string steps;
                    for (int row = 0; row < dialog.m_stackList.GetItemCount(); ++row)
                        if (dialog.m_stackList.GetRowAction(row))
                            steps += listText(dialog.m_stackList.m_hWnd, row) + u"; ";
                    EXPECT_EQ(steps, u"Resize; Flip; Save File; ");
                    ClickCloseBox();
                });
            });
            Run(dialog);
            EXPECT_TRUE(boxes.Boxes().empty()) << "a problem was named at the open: " << N(boxes.Boxes().front().text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachText, MainWindowUtf16Test, ::testing::Range(0, kUtf16StackTexts));

// A stack of deliveries alone runs at once when it also holds a step the program could not read:
// that step is no action, so the run does not ask for a Save File action the stack never needed.
TEST_F(MainWindowTest, AStepThatCannotBeReadDoesNotMakeRunAskForASaveFileAction)
{
    RegisterPostProcessActions();
    const fs::path picture = m_root / "a.jpg";
    apptest::WriteImage(picture, 64, 48, IMAGE_FORMAT_JPEG);
    const fs::path stack = m_root / "zip.stack";
    const fs::path zip = m_root / "all.zip";
    const std::string steps[] = { "<notes>made for the trip</notes>",
        "<action type=\"builtin__straightenimage\"><angle>3</angle></action>" };
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        fs::remove(zip);
        apptest::ScratchFolderTest::WriteFile(
            stack, "<stack>" + step + "<action type=\"builtin_zipall\"><zippath>" + zip.string() + "</zippath></action></stack>");
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDNO);
        CVornaltDlg dialog;
        dialog.m_strCommandLineStackPath = U(stack).c_str();
        Idle().SetWorkersMayWake(true);
        auto runner = [] { return testkit::FindTopLevel({ nullptr, u"Stack Runner", -1, true }); };
        Idle().Then([&] {
            // The load's problems, named on open.
            ASSERT_NE(testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }), nullptr);
            testkit::Key(VK_RETURN);
        });
        Idle().Then([&] { testkit::Click(testkit::Center(Item(IDC_ADD_FILES))); });
        Idle().Then([&] { testkit::PickFile(U(picture)); });
        Idle().Then([&] {
            EXPECT_EQ(dialog.m_filesList.GetItemCount(), 1);
            testkit::Click(testkit::Center(Item(IDC_RUN)));
            When([&] { return runner() && testkit::TextOf(::GetDlgItem(runner(), IDCANCEL)) == u"&Close"; }, [&] {
                testkit::Click(testkit::Center(::GetDlgItem(runner(), IDCANCEL)));
                When([&] { return !runner(); }, [&] {
                    dialog.SetModified(false);
                    ClickCloseBox();
                });
            });
        });
        Run(dialog);
        EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
        EXPECT_TRUE(fs::exists(zip)) << "the run did not zip the picture";
    }
}

// On a file system without modes the settings are saved at the window's close as a plain file;
// while they hold an account's key they are saved only where other users cannot read them, and
// otherwise the user hears why they were not saved.
TEST_F(MainWindowTest, OnADiskWithoutModesTheSettingsAreSavedOrTheUserHearsWhyNot)
{
    if (!apptest::InChildWithoutModes()) {
        apptest::RunInChildWithoutModes(m_root);
        return;
    }
    {
        const fs::path probe = m_root / "probe";
        apptest::ScratchFolderTest::WriteFile(probe, "x");
        const int fd = ::open(probe.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        EXPECT_NE(::fchmod(fd, 0600), 0) << "the shim is not in place";
        ::close(fd);
    }
    const mode_t umaskBefore = ::umask(022);
    struct Case {
        const char* name;
        bool key;
        mode_t umask;   // what the file system gives a new file
        bool saved;
        unsigned mode;  // of the saved file
    };
    const Case cases[] = {
        { "no key: a plain file", false, 022, true, 0644 },
        { "a key, the file shown to everyone: not saved, and said why", true, 022, false, 0 },
        { "a key, the file shown to its owner alone", true, 077, true, 0600 },
        { "the key gone again: a plain file", false, 022, true, 0644 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.saved)
            fs::remove(SettingsFile());
        ::umask(c.umask);
        Restart();
        std::vector<CFlickrAccount> accounts(1);
        accounts[0].username = u"ann";
        accounts[0].authkey = c.key ? u"72157-secret" : u"";
        m_app->m_settings.SaveFlickrAccounts(accounts);
        // Stored at the close: the file shows whether the save went through.
        m_app->m_settings.SetInt(u"journey", int(&c - cases));
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        CVornaltDlg dialog;
        Idle().Then([&] { ClickCloseBox(); });
        Run(dialog);
        const std::string text = apptest::ScratchFolderTest::ReadFile(SettingsFile());
        if (c.saved) {
            EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
            EXPECT_NE(text.find("journey integerValue=\"" + std::to_string(&c - cases) + "\""), std::string::npos) << text;
            struct stat info {};
            ASSERT_EQ(::stat(SettingsFile().c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, c.mode);
        } else {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, u"The settings could not be saved to " + U(SettingsFile())
                    + u":\nthe file system there cannot keep a file from other users, and the settings hold the key "
                      u"of a photo-sharing account");
            EXPECT_EQ(text.find("72157-secret"), std::string::npos) << "the key lies open";
        }
    }

    // A stack with a password is refused the same way, in its own words; so is a stack private only
    // for a step the program could not read, from a file its owner alone could read, in words that
    // name that step, not a password it does not hold.
    RegisterPostProcessActions();
    const fs::path upload = m_root / "upload.stack";
    const fs::path kept = m_root / "kept.stack";
    ::umask(077);
    apptest::WriteStackFile(upload, { { u"builtin_ftp", { { u"ftphost", u"ftp.example.test" }, { u"kPropPassword", u"s3cret" } } } });
    apptest::ScratchFolderTest::WriteFile(kept,
        "<stack><notes>made for the trip</notes><action type=\"builtin__resizeimage\"><width>40</width></action></stack>");
    ::umask(022);
    Restart();
    struct StackCase {
        fs::path file;
        std::u16string holds;
        bool problemsOnOpen; // the box that names what could not be read
    };
    const StackCase stackCases[] = {
        { upload, u"a password", false },
        { kept, u"a step this version cannot read, from a file only its owner could read", true },
    };
    for (const StackCase& c : stackCases) {
        SCOPED_TRACE(c.file.filename().string());
        struct stat info {};
        ASSERT_EQ(::stat(c.file.c_str(), &info), 0);
        ASSERT_EQ(info.st_mode & 077, 0u);
        const std::string before = apptest::ScratchFolderTest::ReadFile(c.file);
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDNO);
        CVornaltDlg dialog;
        dialog.m_strCommandLineStackPath = U(c.file).c_str();
        if (c.problemsOnOpen)
            Idle().Then([&] {
                ASSERT_NE(testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }), nullptr);
                testkit::Key(VK_RETURN);
            });
        Idle().Then([&] {
            EXPECT_EQ(Title(), u"Vornalt - " + U(c.file.filename()));
            dialog.SetModified(true);
            testkit::Key('S', testkit::Ctrl);
        });
        Idle().Then([&] {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            EXPECT_EQ(boxes.Boxes()[0].text, u"The stack could not be saved to " + U(c.file)
                    + u":\nthe file system there cannot keep a file from other users, and the stack holds " + c.holds
                    + u"\n\nDo you want to save it somewhere else?");
            dialog.SetModified(false);
            ClickCloseBox();
        });
        Run(dialog);
        EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(c.file), before);
    }
    ::umask(umaskBefore);
}

// An action of the Actions tree is added by a double click on its icon as on its name.
TEST_F(MainWindowTest, ADoubleClickOnAnActionsIconOrNameAddsIt)
{
    CVornaltDlg dialog;
    HTREEITEM saveFile = nullptr;
    RECT label {};
    Idle().Then([&] {
        // The first action of the second group ("File Actions"), shown by expanding the group.
        CTreeCtrl& tree = dialog.m_actionsTree;
        HTREEITEM group = tree.GetNextItem(tree.GetRootItem(), TVGN_NEXT);
        ASSERT_NE(group, nullptr);
        tree.Expand(group, TVE_EXPAND);
        saveFile = tree.GetChildItem(group);
        ASSERT_NE(saveFile, nullptr);
        ASSERT_TRUE(tree.GetItemRect(saveFile, &label, TRUE));
        // Its icon, drawn left of the name.
        testkit::DoubleClick(testkit::ClientPoint(tree.m_hWnd, label.left - 12, (label.top + label.bottom) / 2));
    });
    Idle().Then([&] {
        // "Main Actions" and the action.
        EXPECT_EQ(dialog.m_stackList.GetItemCount(), 2) << "a double click on the icon added nothing";
        testkit::DoubleClick(testkit::ClientPoint(dialog.m_actionsTree.m_hWnd, label.left + 8, (label.top + label.bottom) / 2));
    });
    Idle().Then([&] {
        EXPECT_EQ(dialog.m_stackList.GetItemCount(), 3);
        dialog.SetModified(false);
        ClickCloseBox();
    });
    Run(dialog);
}

// The tree by the keyboard alone: focused with nothing selected, Right opens the group its cue
// is on, Down reaches the group's first action, Enter adds it.
TEST_F(MainWindowTest, TheKeyboardOpensAGroupOfTheTreeAndEnterAddsTheAction)
{
    CVornaltDlg dialog;
    Idle().Then([&] {
        CTreeCtrl& tree = dialog.m_actionsTree;
        for (HTREEITEM group = tree.GetRootItem(); group; group = tree.GetNextItem(group, TVGN_NEXT))
            tree.Expand(group, TVE_COLLAPSE);
        tree.SelectItem(nullptr);
        tree.SetFocus();
        ASSERT_EQ(tree.GetSelectedItem(), nullptr);
        testkit::Key(VK_RIGHT);
    });
    Idle().Then([&] {
        CTreeCtrl& tree = dialog.m_actionsTree;
        EXPECT_TRUE(tree.GetItemState(tree.GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED) << "Right did not open it";
        testkit::Key(VK_DOWN);
        testkit::Key(VK_DOWN);
    });
    Idle().Then([&] {
        CTreeCtrl& tree = dialog.m_actionsTree;
        EXPECT_EQ(tree.GetSelectedItem(), tree.GetChildItem(tree.GetRootItem()));
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        // "Main Actions" and the action.
        EXPECT_EQ(dialog.m_stackList.GetItemCount(), 2) << "Enter added nothing";
        EXPECT_NE(testkit::FindTopLevel({ nullptr, u"Vornalt - Unsaved Stack" }), nullptr) << "Enter closed the window";
        dialog.SetModified(false);
        ClickCloseBox();
    });
    Run(dialog);
}

TEST_F(MainWindowTest, ClosingWithChangesAsksFirst)
{
    testkit::MessageBoxRecorder boxes;
    const fs::path target = m_root / "kept.stack";
    CVornaltDlg dialog;
    // Each step queues the next, once what it waits for is on screen.
    std::function<void(std::function<bool()>, std::function<void()>)> when = [&](std::function<bool()> ready,
                                                                               std::function<void()> next) {
        Idle().Then([&, ready, next] {
            if (ready())
                next();
            else
                when(ready, next);
        });
    };
    auto fileDialog = [] { return testkit::FileDialogOnScreen() != nullptr; };
    boxes.AnswerNext(IDCANCEL);
    boxes.AnswerNext(IDYES);
    boxes.AnswerNext(IDYES);
    Idle().Then([&] {
        dialog.SetModified(true);
        ClickCloseBox();
        when([&] { return boxes.Boxes().size() == 1 && !boxes.Open(); }, [&] {
            EXPECT_EQ(boxes.Boxes()[0].text,
                u"You have made changes to the current stack.\nDo you want to save them before you close Vornalt?");
            ASSERT_TRUE(::IsWindow(Main()));
            EXPECT_FALSE(fs::exists(SettingsFile()));
            // Yes saves first; cancelling that save keeps the window open too.
            ClickCloseBox();
            when(fileDialog, [&] {
                testkit::Key(VK_ESCAPE);
                when([&] { return !testkit::FileDialogOnScreen(); }, [&] {
                    ASSERT_TRUE(::IsWindow(Main()));
                    ClickCloseBox();
                    when(fileDialog, [&] { testkit::PickFile(U(target)); });
                });
            });
        });
    });
    Run(dialog);
    EXPECT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(SettingsFile()));
}

TEST_F(MainWindowTest, AWorkersMessagesAreAnsweredInEveryLoopTheWindowOpens)
{
    // A worker sends to the main window and waits for the reply while the window sits in a
    // nested loop: the message box of the close question, then the open dialog.
    std::atomic<int> replies { 0 };
    std::vector<std::thread> workers;
    auto sendFromWorker = [&] {
        workers.emplace_back([&] {
            if (::SendMessageW(Main(), WM_VORNALT_UPDATEAVAILABLE, 0, 0) == 1)
                ++replies;
        });
    };
    // Each step queues the next; waiting comes back as a step while the loop is idle, so the
    // loop serves the worker between two looks.
    std::function<void(int, std::function<void()>)> await = [&](int count, std::function<void()> next) {
        Idle().Then([&, count, next] {
            if (replies < count) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                await(count, next);
            } else {
                next();
            }
        });
    };
    testkit::MessageBoxRecorder boxes;
    CVornaltDlg dialog;
    Idle().SetWorkersMayWake(true);
    Idle().Then([&] {
        dialog.SetModified(true);
        ClickCloseBox();
        Idle().Then([&] {
            ASSERT_NE(boxes.Open(), nullptr);
            sendFromWorker();
            await(1, [&] {
                ::SendMessageW(boxes.Open(), WM_COMMAND, IDCANCEL, 0);
                Idle().Then([&] {
                    testkit::Key('O', testkit::Ctrl);
                    Idle().Then([&] {
                        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
                        sendFromWorker();
                        await(2, [&] {
                            testkit::Key(VK_ESCAPE);
                            Idle().Then([&] {
                                dialog.SetModified(false);
                                ClickCloseBox();
                            });
                        });
                    });
                });
            });
        });
    });
    Run(dialog);
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(replies, 2);
}

TEST_F(MainWindowTest, FilesAddedThroughTheDialogAndAStackFromTheCommandLine)
{
    const fs::path folder = m_root / "photos";
    fs::create_directories(folder);
    apptest::WriteImage(folder / "a.jpg", 320, 240, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(folder / "b.png", 200, 100, IMAGE_FORMAT_PNG);
    apptest::ScratchFolderTest::WriteFile(folder / "notes.txt", "not a picture\n");
    const fs::path stack = m_root / "holiday.stack";
    apptest::WriteStackFile(stack,
        { { u"builtin__resizeimage", { { u"width", u"640" } } },
            { u"builtin__savefile", { { u"destfolder", U(m_root / "out") } } } });
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    CVornaltDlg dialog;
    dialog.m_strCommandLineStackPath = U(stack).c_str();
    Idle().Then([&] {
        EXPECT_EQ(Title(), u"Vornalt - holiday.stack");
        // "Main Actions", Resize, Save File.
        EXPECT_EQ(dialog.m_stackList.GetItemCount(), 3);
        EXPECT_FALSE(dialog.IsModified());
        testkit::Click(testkit::Center(Item(IDC_ADD_FILES)));
    });
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        testkit::PickFile(u"\"" + U(folder / "a.jpg") + u"\" \"" + U(folder / "b.png") + u"\" \"" + U(folder / "notes.txt")
            + u"\"");
    });
    Idle().Then([&] {
        // Two pictures in the list, the text file counted and reported.
        EXPECT_EQ(dialog.m_filesList.GetItemCount(), 2);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"1 of the files could not be added to the list\n\n" + U(folder / "notes.txt")
                + u": not a picture this program reads (JPEG, PNG, GIF or BMP)");
        EXPECT_EQ(boxes.Boxes()[0].caption, u"Vornalt");
        EXPECT_TRUE(::IsWindowEnabled(Item(IDC_RUN)));
        EXPECT_TRUE(::IsWindowEnabled(Item(IDC_REMOVE_ALL)));
        EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(Main()), Golden("main_window_stack_and_files.png")));
        ClickCloseBox();
    });
    Run(dialog);
}

// The add-files command in a folder that cannot be searched (a user's `chmod -R 644`): the file
// dialog lists its pictures by name, and the one picked is refused by the list with why, not
// taken for a name that is not there; a name that is not there is still "File not found".
TEST_F(MainWindowTest, APicturePickedInAFolderThatCannotBeSearchedIsRefusedWithWhy)
{
    const fs::path trip = m_root / "Pictures" / "trip";
    const fs::path day2 = trip / "day2";
    fs::create_directories(day2);
    apptest::WriteImage(day2 / "b.jpg", 32, 24, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(day2 / "c.jpg", 32, 24, IMAGE_FORMAT_JPEG);
    fs::permissions(day2, fs::perms(0644));
    struct Searchable {
        fs::path folder;
        ~Searchable() { fs::permissions(folder, fs::perms(0755)); }
    } restore { day2 };
    WithoutPermissionPowers asTheUser;
    if (!asTheUser.Problem().empty())
        GTEST_SKIP() << "root keeps its power over permissions here (" << asTheUser.Problem() << ")";
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    boxes.AnswerNext(IDOK);
    CVornaltDlg dialog;
    Idle().Then([&] { testkit::Click(testkit::Center(Item(IDC_ADD_FILES))); });
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        testkit::PickFile(U(trip / "missing.jpg"));
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"missing.jpg\nFile not found.\nCheck the file name and try again.");
        testkit::PickFile(U(day2));
    });
    Idle().Then([&] {
        HWND files = ::GetDlgItem(testkit::FileDialogOnScreen(), kFileDialogList);
        ASSERT_EQ(::SendMessageW(files, LB_GETCOUNT, 0, 0), 2);
        WCHAR name[64] {};
        ::SendMessageW(files, LB_GETTEXT, 0, LPARAM(name));
        EXPECT_EQ(std::u16string(name), u"b.jpg");
        testkit::PickFile(u"b.jpg");
    });
    Idle().Then([&] {
        if (testkit::FileDialogOnScreen()) {
            ADD_FAILURE() << "the file dialog stayed";
            testkit::Key(VK_ESCAPE);
        }
        EXPECT_EQ(dialog.m_filesList.GetItemCount(), 0);
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Boxes()[1].text,
            u"1 of the files could not be added to the list\n\n" + U(day2 / "b.jpg") + u": cannot open " + U(day2 / "b.jpg")
                + u": Permission denied");
        EXPECT_EQ(boxes.Boxes()[1].caption, u"Vornalt");
    });
    Idle().Then([&] { ClickCloseBox(); });
    Run(dialog);
}

TEST_F(MainWindowTest, RunsTheStackOverTheFilesWithTheRealEngine)
{
    const fs::path folder = m_root / "photos";
    const fs::path out = m_root / "out";
    fs::create_directories(folder);
    fs::create_directories(out);
    apptest::WriteImage(folder / "a.jpg", 320, 240, IMAGE_FORMAT_JPEG);
    apptest::WriteImage(folder / "b.jpg", 200, 100, IMAGE_FORMAT_JPEG);
    const fs::path stack = m_root / "fit.stack";
    apptest::WriteStackFile(stack,
        { { u"builtin__resizeimage", { { u"width", u"64" }, { u"aspectedge", u"width" } } },
            { u"builtin__savefile", { { u"destfolder", U(out) }, { u"destfiletype", u"2" } } } });
    CVornaltDlg dialog;
    dialog.m_strCommandLineStackPath = U(stack).c_str();
    Idle().SetWorkersMayWake(true);
    auto runner = [] { return testkit::FindTopLevel({ nullptr, u"Stack Runner", -1, true }); };
    Idle().Then([&] {
        for (const char* name : { "a.jpg", "b.jpg" })
            CTargetFilesWnd::AddImageFile(U(folder / name), ImageFileInfo {}, &dialog.m_filesList);
        testkit::Click(testkit::Center(Item(IDC_RUN)));
        When([&] { return runner() && testkit::TextOf(::GetDlgItem(runner(), IDCANCEL)) == u"&Close"; }, [&] {
            RECT both;
            ::GetWindowRect(Main(), &both);
            EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureScreenRect(both), Golden("main_window_after_run.png"),
                { 8, 200 }));
            testkit::Click(testkit::Center(::GetDlgItem(runner(), IDCANCEL)));
            When([&] { return !runner(); }, [&] { ClickCloseBox(); });
        });
    });
    Run(dialog);
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_EQ(apptest::ImageSize(entry.path()).first, 64) << entry.path();
}

TEST_F(MainWindowTest, CtrlUpAndDownMoveActionsInsideTheirGroupEvenFromAnotherDialog)
{
    const fs::path stack = m_root / "three.stack";
    apptest::WriteStackFile(stack, { { u"builtin__resizeimage", {} }, { u"builtin__sepia", {} }, { u"builtin__savefile", {} } });
    CVornaltDlg dialog;
    dialog.m_strCommandLineStackPath = U(stack).c_str();
    auto names = [&] {
        std::u16string all;
        for (int row = 0; row < dialog.m_stackList.GetItemCount(); ++row)
            if (CAction* action = dialog.m_stackList.GetRowAction(row))
                all += action->GetTypeKey().substr(9) + u" ";
        return all;
    };
    auto select = [&](int row) {
        RECT r {};
        dialog.m_stackList.GetItemRect(row, &r, LVIR_BOUNDS);
        testkit::Click(testkit::ClientPoint(dialog.m_stackList.m_hWnd, r.left + 30, (r.top + r.bottom) / 2));
    };
    testkit::MessageBoxRecorder boxes;
    Idle().Then([&] {
        ASSERT_EQ(names(), u"resizeimage sepia savefile ");
        // Row 0 is the group's heading: the first action cannot go up.
        select(1);
        testkit::Key(VK_UP, testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(names(), u"resizeimage sepia savefile ");
        EXPECT_FALSE(dialog.IsModified());
        testkit::Key(VK_DOWN, testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(names(), u"sepia resizeimage savefile ");
        EXPECT_TRUE(dialog.IsModified());
        // The About box is open: its loop still hands the shortcut to the main window.
        ::PostMessageW(Main(), WM_COMMAND, ID_APP_ABOUT_VORNALT, 0);
    });
    Idle().Then([&] {
        HWND about = testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true });
        ASSERT_NE(about, nullptr);
        testkit::Key(VK_DOWN, testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(names(), u"sepia savefile resizeimage ");
        // The last action cannot go further down.
        testkit::Key(VK_DOWN, testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(names(), u"sepia savefile resizeimage ");
        ::SendMessageW(testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }), WM_COMMAND, IDOK, 0);
    });
    boxes.AnswerNext(IDNO);
    Idle().Then([&] { ClickCloseBox(); });
    Run(dialog);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(MainWindowTest, TheCustomizeCommandOpensTheSheetWithTheProgramsCommands)
{
    CVornaltDlg dialog;
    Idle().Then([] { ::PostMessageW(Main(), WM_COMMAND, 35001, 0); });
    Idle().Then([&] {
        HWND sheet = testkit::FindTopLevel({ nullptr, u"Customize" });
        ASSERT_NE(sheet, nullptr);
        // The menus of the program are its categories, then the toolkit's own.
        CJQWCustomizeSheet* active = CJQWCustomizeSheet::GetActiveSheet();
        ASSERT_NE(active, nullptr);
        CJQWCustomizeCommandsPage* commands = active->GetCommandsPage();
        for (const char16_t* name : { u"Stack", u"Targets", u"Help", u"All Commands", u"Built-in Menus", u"New Menu" })
            EXPECT_NE(commands->FindCategory(name), nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name));
        EXPECT_NE(commands->FindCategory(u"Stack")->controls, nullptr);
        ::SendMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FindTopLevel({ nullptr, u"Customize" }), nullptr);
        ClickCloseBox();
    });
    Run(dialog);
}

TEST_F(MainWindowTest, ANewerVersionOnTheUpdateServerShowsItsDialogAtStartAndFromAbout)
{
    const fs::path served = m_root / "server";
    fs::create_directories(served);
    apptest::ScratchFolderTest::WriteFile(served / "vornalt_update.php",
        "<updateinfo><major>2</major><minor>0</minor><bugfix>0</bugfix>"
        "<changes>Faster sepia</changes></updateinfo>");
    apptest::UpdatePeer peer;
    const int port = peer.Start(served);
    ASSERT_GT(port, 0);
    SetUpdateServer("127.0.0.1", port);
    SetProgramVersionForTesting(0x00010002, 0x00030004);
    // The check at start is due.
    m_app->m_settings.SetNextUpdateCheck(double(COleDateTime::GetCurrentTime()) - 1);

    auto news = [] { return testkit::FindTopLevel({ nullptr, u"Update Available" }); };
    auto about = [] { return testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }); };
    std::vector<std::u16string> shown;
    auto look = [&] {
        HWND box = news();
        shown.push_back(testkit::TextOf(::GetDlgItem(box, 1126)) + u" / " + testkit::TextOf(::GetDlgItem(box, 1125)) +
            u" / " + testkit::TextOf(::GetDlgItem(box, 1133)));
        testkit::Click(testkit::Center(::GetDlgItem(box, IDCANCEL)));
    };
    CVornaltDlg dialog;
    Idle().SetWorkersMayWake(true);
    When([&] { return news() != nullptr; }, [&] {
        look();
        When([&] { return news() == nullptr; }, [&] {
            ::PostMessageW(Main(), WM_COMMAND, ID_APP_ABOUT_VORNALT, 0);
            When([&] { return about() != nullptr; }, [&] {
                testkit::Click(testkit::Center(::GetDlgItem(about(), 1100)));
                When([&] { return news() != nullptr; }, [&] {
                    look();
                    When([&] { return news() == nullptr; }, [&] {
                        ::SendMessageW(about(), WM_COMMAND, IDOK, 0);
                        Idle().Then([&] { ClickCloseBox(); });
                    });
                });
            });
        });
    });
    Run(dialog);
    SetProgramVersionForTesting(0x00010000, 0);
    SetUpdateServer("update.vornalt.example", 80);
    ASSERT_EQ(shown.size(), 2u);
    for (const std::u16string& text : shown)
        EXPECT_EQ(text, u"2.0.0.0 / 1.2.3.4 / Faster sepia");
    EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(served / "requests.log"), "/vornalt/update.php\n/vornalt/update.php\n");
}

TEST_F(MainWindowTest, TheStackListKeepsOneRowSelectedAndItsHeaderDoesNotSort)
{
    const fs::path stack = m_root / "three.stack";
    apptest::WriteStackFile(stack, { { u"builtin__sepia", {} }, { u"builtin__resizeimage", {} }, { u"builtin__savefile", {} } });
    CVornaltDlg dialog;
    dialog.m_strCommandLineStackPath = U(stack).c_str();
    auto rowPoint = [&](int row) {
        RECT r {};
        dialog.m_stackList.GetItemRect(row, &r, LVIR_BOUNDS);
        return testkit::ClientPoint(dialog.m_stackList.m_hWnd, r.left + 30, (r.top + r.bottom) / 2);
    };
    Idle().Then([&] {
        HWND list = Item(IDC_STACK_LIST);
        const LONG style = ::GetWindowLongW(list, GWL_STYLE);
        EXPECT_TRUE(style & LVS_SINGLESEL);
        EXPECT_TRUE(style & LVS_NOSORTHEADER);
        testkit::Click(rowPoint(1));
        testkit::KeyDown(VK_CONTROL);
        testkit::Click(rowPoint(3));
        testkit::KeyUp(VK_CONTROL);
        testkit::KeyDown(VK_SHIFT);
        testkit::Click(rowPoint(2));
        testkit::KeyUp(VK_SHIFT);
    });
    Idle().Then([&] {
        EXPECT_EQ(::SendMessageW(Item(IDC_STACK_LIST), LVM_GETSELECTEDCOUNT, 0, 0), 1);
        // A click on a column's header leaves the run order alone.
        HWND header = reinterpret_cast<HWND>(::SendMessageW(Item(IDC_STACK_LIST), LVM_GETHEADER, 0, 0));
        ASSERT_NE(header, nullptr);
        EXPECT_FALSE(::GetWindowLongW(header, GWL_STYLE) & HDS_BUTTONS);
        RECT first {};
        ::SendMessageW(header, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
        testkit::Click(testkit::ClientPoint(header, (first.left + first.right) / 2, (first.top + first.bottom) / 2));
    });
    Idle().Then([&] {
        std::u16string order;
        for (int row = 0; row < dialog.m_stackList.GetItemCount(); ++row)
            if (CAction* action = dialog.m_stackList.GetRowAction(row))
                order += action->GetTypeKey().substr(9) + u" ";
        EXPECT_EQ(order, u"sepia resizeimage savefile ");
        ClickCloseBox();
    });
    Run(dialog);
}

TEST_F(MainWindowTest, TabbingIntoTheListsAndTheTreeShowsWhereTheFocusIs)
{
    // An empty stack first, then one with an action; nothing is selected in either.
    for (const bool filled : { false, true }) {
        SCOPED_TRACE(filled ? "an action" : "empty");
        const fs::path stack = m_root / "one.stack";
        if (filled)
            apptest::WriteStackFile(stack, { { u"builtin__sepia", {} } });
        CVornaltDlg dialog;
        if (filled)
            dialog.m_strCommandLineStackPath = U(stack).c_str();
        std::map<UINT, std::vector<DWORD>> unfocused;
        std::set<UINT> cued;
        auto shown = [](HWND control) {
            RECT r {};
            ::GetWindowRect(control, &r);
            return testkit::CaptureScreenRect(r).pixels;
        };
        Idle().Then([&] {
            // The tree frames its caret item: it gets one, and still nothing is selected.
            dialog.m_actionsTree.FocusOrClearCaret(dialog.m_actionsTree.GetRootItem());
            ASSERT_EQ(dialog.m_actionsTree.GetFirstSelectedItem(), nullptr);
            for (const UINT id : { IDC_TARGET_FILES, IDC_ACTIONS_TREE, IDC_STACK_LIST })
                unfocused[id] = shown(Item(id));
        });
        for (int press = 0; press < 8; ++press) {
            Idle().Then([&] { testkit::Key(VK_TAB); });
            Idle().Then([&] {
                for (const UINT id : { IDC_TARGET_FILES, IDC_ACTIONS_TREE, IDC_STACK_LIST })
                    if (::GetFocus() == Item(id) && shown(Item(id)) != unfocused[id])
                        cued.insert(id);
            });
        }
        Idle().Then([&] { ClickCloseBox(); });
        Run(dialog);
        EXPECT_EQ(cued, (std::set<UINT> { IDC_TARGET_FILES, IDC_ACTIONS_TREE, IDC_STACK_LIST }));
    }
}

// The stack list's columns are wider than the pane: the user drags the horizontal thumb, and
// wherever it stops the header strip on screen is the header as it draws itself there, each
// title once (not also where it stood before the scroll).
TEST_F(MainWindowTest, TheStackListsHeaderFollowsItsHorizontalThumb)
{
    const fs::path stack = m_root / "three.stack";
    apptest::WriteStackFile(stack, { { u"builtin__sepia", {} }, { u"builtin__resizeimage", {} }, { u"builtin__savefile", {} } });
    CVornaltDlg dialog;
    dialog.m_strCommandLineStackPath = U(stack).c_str();
    auto list = [] { return Item(IDC_STACK_LIST); };
    auto header = [&] { return reinterpret_cast<HWND>(::SendMessageW(list(), LVM_GETHEADER, 0, 0)); };
    // The header as it draws itself, placed where it lies in the list's client area.
    auto drawnHeader = [&] {
        RECT client {}, inList {};
        ::GetClientRect(list(), &client);
        ::GetWindowRect(header(), &inList);
        ::MapWindowPoints(nullptr, list(), reinterpret_cast<POINT*>(&inList), 2);
        testkit::Capture drawn;
        drawn.width = client.right;
        drawn.height = inList.bottom - inList.top;
        HDC screen = ::GetDC(nullptr);
        HDC memory = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, drawn.width, drawn.height);
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::SetViewportOrgEx(memory, inList.left, 0, nullptr);
        ::SendMessageW(header(), WM_PRINTCLIENT, WPARAM(memory), PRF_CLIENT);
        ::SetViewportOrgEx(memory, 0, 0, nullptr);
        for (int y = 0; y < drawn.height; ++y)
            for (int x = 0; x < drawn.width; ++x) {
                const COLORREF c = ::GetPixel(memory, x, y);
                drawn.pixels.push_back((DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c));
            }
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        ::ReleaseDC(nullptr, screen);
        return drawn;
    };
    auto shownHeader = [&] {
        RECT strip {};
        ::GetClientRect(list(), &strip);
        RECT headerRect {};
        ::GetWindowRect(header(), &headerRect);
        strip.bottom = headerRect.bottom - headerRect.top;
        ::MapWindowPoints(list(), nullptr, reinterpret_cast<POINT*>(&strip), 2);
        return testkit::CaptureScreenRect(strip);
    };
    // Where the thumb is let go, as a fraction of the way along its track.
    const struct Stop {
        const char* name;
        double at;
    } stops[] = { { "the right end", 1.0 }, { "the middle", 0.5 }, { "a quarter", 0.25 }, { "back to the left end", 0.0 } };
    for (const Stop& stop : stops) {
        Idle().Then([&] { ASSERT_TRUE(testkit::DragThumb(list(), SB_HORZ, stop.at)) << "the columns are wider than the list"; });
        Idle().Then([&] {
            SCOPED_TRACE(stop.name);
            const int scrolled = ::GetScrollPos(list(), SB_HORZ);
            EXPECT_EQ(scrolled > 0, stop.at > 0);
            const testkit::Capture shown = shownHeader();
            const ::testing::AssertionResult same = testkit::SamePixels(shown, drawnHeader());
            EXPECT_TRUE(same) << "scrolled " << scrolled;
            if (!same)
                testkit::SavePng(testkit::CaptureWindow(list()),
                    testkit::TestOutputFolder() + "/stack_list_scrolled_" + std::to_string(scrolled) + ".png");
        });
    }
    Idle().Then([&] { ClickCloseBox(); });
    Run(dialog);
}

TEST_F(MainWindowTest, ToolbarAndShortcutChangesMadeInCustomizeComeBackAfterARestart)
{
    auto standard = [](CVornaltDlg& dialog) -> CJQWToolBar* {
        for (int i = 0; i < dialog.m_pCommandBars->GetCount(); ++i)
            if (CJQWToolBar* bar = dialog.m_pCommandBars->GetToolBar(i); bar && bar->GetTitle() == u"Standard")
                return bar;
        return nullptr;
    };
    auto ids = [](CJQWToolBar* bar) {
        std::vector<int> out;
        for (int i = 0; i < bar->GetControlCount(); ++i)
            if (bar->GetControl(i)->GetID() > 0 && bar->GetControl(i)->GetID() != 9148)
                out.push_back(bar->GetControl(i)->GetID());
        return out;
    };
    auto hasCtrlK = [](CVornaltDlg& dialog) {
        HACCEL table = dialog.m_pCommandBars->GetShortcutManager()->GetCurrentTable();
        std::vector<ACCEL> entries(std::size_t(std::max(0, ::CopyAcceleratorTableW(table, nullptr, 0))));
        ::CopyAcceleratorTableW(table, entries.data(), int(entries.size()));
        return std::any_of(entries.begin(), entries.end(), [](const ACCEL& a) {
            return a.key == 'K' && (a.fVirt & FCONTROL) && a.cmd == ID_STACK_RUN;
        });
    };
    std::vector<int> before;
    {
        CVornaltDlg dialog;
        CJQWCustomizeKeyboardPage* keyboard = nullptr;
        Idle().Then([&] {
            ASSERT_NE(standard(dialog), nullptr);
            before = ids(standard(dialog));
            ASSERT_EQ(before.front(), int(ID_STACK_OPEN));
            EXPECT_FALSE(hasCtrlK(dialog));
            ::PostMessageW(Main(), WM_COMMAND, ID_COMMANDBARS_CUSTOMIZE, 0);
        });
        Idle().Then([&] {
            CJQWCustomizeSheet* sheet = CJQWCustomizeSheet::GetActiveSheet();
            ASSERT_NE(sheet, nullptr);
            // Beside the window, so the toolbar is in reach.
            RECT window;
            ::GetWindowRect(Main(), &window);
            sheet->SetWindowPos(nullptr, window.right + 10, window.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            // Open Stack dragged off the toolbar onto the stack list: removed.
            CJQWToolBar* bar = standard(dialog);
            const CRect first = bar->GetControl(0)->GetRect();
            testkit::Drag(testkit::ClientPoint(bar->m_hWnd, first.CenterPoint().x, first.CenterPoint().y),
                testkit::Center(Item(IDC_STACK_LIST)), 6);
        });
        Idle().Then([&] {
            CJQWCustomizeSheet* sheet = CJQWCustomizeSheet::GetActiveSheet();
            ASSERT_NE(sheet, nullptr);
            sheet->SetActivePage(2);
        });
        Idle().Then([&] {
            CJQWCustomizeSheet* sheet = CJQWCustomizeSheet::GetActiveSheet();
            keyboard = dynamic_cast<CJQWCustomizeKeyboardPage*>(sheet->GetActivePage());
            ASSERT_NE(keyboard, nullptr);
            // Ctrl+K for Run Stack, in the Stack category shown first.
            HWND commands = ::GetDlgItem(keyboard->m_hWnd, 102);
            const int count = int(::SendMessageW(commands, LB_GETCOUNT, 0, 0));
            int run = -1;
            for (int i = 0; i < count; ++i) {
                char16_t text[128] {};
                ::SendMessageW(commands, LB_GETTEXT, WPARAM(i), LPARAM(text));
                if (std::u16string(text).find(u"Run Stack") != std::u16string::npos)
                    run = i;
            }
            ASSERT_GE(run, 0);
            ::SendMessageW(commands, LB_SETCURSEL, WPARAM(run), 0);
            keyboard->OnCommandChange();
            testkit::Click(testkit::Center(::GetDlgItem(keyboard->m_hWnd, 106)));
            testkit::Key('K', testkit::Ctrl);
        });
        Idle().Then([&] { testkit::Click(testkit::Center(::GetDlgItem(keyboard->m_hWnd, 107))); });
        Idle().Then([&] {
            EXPECT_TRUE(hasCtrlK(dialog));
            EXPECT_EQ(ids(standard(dialog)), std::vector<int>(before.begin() + 1, before.end()));
            testkit::Click(testkit::Center(::GetDlgItem(CJQWCustomizeSheet::GetActiveSheet()->m_hWnd, IDCANCEL)));
        });
        Idle().Then([&] {
            EXPECT_EQ(CJQWCustomizeSheet::GetActiveSheet(), nullptr);
            ClickCloseBox();
        });
        Run(dialog);
    }

    Restart();
    CVornaltDlg again;
    Idle().Then([&] {
        ASSERT_NE(standard(again), nullptr);
        EXPECT_EQ(ids(standard(again)), std::vector<int>(before.begin() + 1, before.end()));
        EXPECT_TRUE(hasCtrlK(again));
        ClickCloseBox();
    });
    Run(again);
}

TEST_F(MainWindowTest, AToolbarCustomizedUnderAnOlderBuildAsksWhetherToTakeTheNewButtons)
{
    auto standard = [](CVornaltDlg& dialog) -> CJQWToolBar* {
        for (int i = 0; i < dialog.m_pCommandBars->GetCount(); ++i)
            if (CJQWToolBar* bar = dialog.m_pCommandBars->GetToolBar(i); bar && bar->GetTitle() == u"Standard")
                return bar;
        return nullptr;
    };
    {
        CVornaltDlg dialog;
        Idle().Then([&] {
            CJQWToolBar* bar = standard(dialog);
            ASSERT_NE(bar, nullptr);
            // As an older build left it: its built-in buttons one fewer, and the user's change.
            CJQWOriginalControls* originals = bar->GetControls()->GetOriginalControls();
            ASSERT_NE(originals, nullptr);
            originals->Remove(originals->GetAt(originals->GetCount() - 1));
            bar->GetControls()->Remove(bar->GetControl(0));
            ClickCloseBox();
        });
        Run(dialog);
    }

    Restart();
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDNO);
    CVornaltDlg again;
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"Due to a software update the toolbar 'Standard' has changed. Would you like "
                                         u"to reset your customized toolbar and load the new one?");
        ClickCloseBox();
    });
    Run(again);
}

TEST_F(MainWindowTest, AToolbarDockedOnAnotherSideOrFloatingIsThereAfterARestart)
{
    auto toolbar = [](CVornaltDlg& dialog, const char16_t* title) -> CJQWToolBar* {
        for (int i = 0; i < dialog.m_pCommandBars->GetCount(); ++i)
            if (CJQWToolBar* bar = dialog.m_pCommandBars->GetToolBar(i); bar && bar->GetTitle() == title)
                return bar;
        return nullptr;
    };
    CPoint floated;
    {
        CVornaltDlg dialog;
        Idle().Then([&] {
            CJQWToolBar* standard = toolbar(dialog, u"Standard");
            ASSERT_NE(standard, nullptr);
            ASSERT_NE(standard->GetDockBar(), nullptr);
            EXPECT_EQ(standard->GetDockBar()->GetPosition(), 0) << "built on the top";
            ASSERT_TRUE(dialog.m_pCommandBars->DockCommandBar(standard, 2));
            CJQWToolBar* menu = toolbar(dialog, u"Menu Bar");
            if (menu && menu != standard) {
                ASSERT_TRUE(dialog.m_pCommandBars->FloatCommandBar(menu));
                menu->SetWindowPos(nullptr, 300, 260, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                CRect rect;
                menu->GetWindowRect(&rect);
                floated = rect.TopLeft();
            }
        });
        Idle().Then([&] {
            EXPECT_EQ(toolbar(dialog, u"Standard")->GetDockBar()->GetPosition(), 2);
            ClickCloseBox();
        });
        Run(dialog);
    }

    Restart();
    CVornaltDlg again;
    Idle().Then([&] {
        CJQWToolBar* standard = toolbar(again, u"Standard");
        ASSERT_NE(standard, nullptr);
        ASSERT_NE(standard->GetDockBar(), nullptr);
        EXPECT_EQ(standard->GetDockBar()->GetPosition(), 2) << "docked on the left as it was left";
        EXPECT_FALSE(standard->IsFloating());
        if (CJQWToolBar* menu = toolbar(again, u"Menu Bar"); menu && floated != CPoint()) {
            EXPECT_TRUE(menu->IsFloating());
            CRect rect;
            menu->GetWindowRect(&rect);
            EXPECT_EQ(rect.TopLeft(), floated);
        }
        ClickCloseBox();
    });
    Run(again);
}

TEST_F(MainWindowTest, KeysTypedIntoABarsEditBoxReachItEvenWhenTheyAreShortcuts)
{
    CVornaltDlg dialog;
    CJQWControlEdit* edit = nullptr;
    Idle().Then([&] {
        CJQWToolBar* standard = nullptr;
        for (int i = 0; i < dialog.m_pCommandBars->GetCount(); ++i)
            if (CJQWToolBar* bar = dialog.m_pCommandBars->GetToolBar(i); bar && bar->GetTitle() == u"Standard")
                standard = bar;
        ASSERT_NE(standard, nullptr);
        edit = dynamic_cast<CJQWControlEdit*>(standard->GetControls()->Add(JQW_CONTROL_EDIT, 33000));
        ASSERT_NE(edit, nullptr);
        // No handler answers 33000, and unhandled commands are disabled: this box is kept enabled by hand.
        edit->SetFlags(edit->GetFlags() | jqwFlagNoUpdate);
        standard->OnControlsChanged();
        dialog.RecalcBarLayout();
    });
    Idle().Then([&] {
        ASSERT_TRUE(edit->HasEditWindow());
        const CRect r = edit->GetRect();
        testkit::Click(testkit::ClientPoint(edit->GetParent()->m_hWnd, r.right - 8, r.CenterPoint().y));
    });
    Idle().Then([&] {
        ASSERT_TRUE(edit->IsFocused());
        // A shortcut of the bars' own (as the keyboard page makes them): Ctrl+K for the About box.
        const ACCEL table[] = { { FVIRTKEY | FCONTROL, 'K', WORD(ID_APP_ABOUT_VORNALT) } };
        dialog.m_pCommandBars->GetShortcutManager()->SetCurrentTable(table, 1);
        testkit::TypeText(u"ab");
        testkit::Key('K', testkit::Ctrl);
        testkit::TypeText(u"c");
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }), nullptr);
        EXPECT_EQ(edit->GetEditText(), CString(u"abc"));
        // Escape leaves the box, and still does not close the window.
        testkit::Key(VK_ESCAPE);
    });
    Idle().Then([&] {
        EXPECT_FALSE(edit->IsFocused());
        ASSERT_TRUE(::IsWindow(Main()));
        ClickCloseBox();
    });
    Run(dialog);
}

TEST_F(MainWindowTest, TheCommandBarOptionsComeFromTheSectionTheyAreSavedUnder)
{
    {
        // As the options page leaves them: full menus off, accelerator tips on.
        CJQWCommandBarsOptions saved;
        saved.bAlwaysShowFullMenus = FALSE;
        saved.bToolBarAccelTips = TRUE;
        CJQWPropExchange* section = OpenAppProfileSection(FALSE, u"CommandBars-Options");
        ASSERT_TRUE(section->OpenStore());
        saved.DoPropExchange(section, TRUE);
        section->InternalRelease();
    }
    CVornaltDlg dialog;
    Idle().Then([&] {
        const CJQWCommandBarsOptions* options = dialog.m_pCommandBars->GetCommandBarsOptions();
        EXPECT_FALSE(options->bAlwaysShowFullMenus);
        EXPECT_TRUE(options->bToolBarAccelTips);
        ClickCloseBox();
    });
    Run(dialog);
}

// F1 opens the user's reference beside the program (the stack files' actions and settings), not
// the folder of the developers' documents; without an opener the command says so.
TEST_F(MainWindowTest, HelpOpensTheReferenceBesideTheProgramOrSaysThereIsNone)
{
    // A stand-in desktop opener first on the path; it writes down what it was given.
    const fs::path bin = m_root / "bin";
    fs::create_directories(bin);
    const fs::path record = m_root / "opened.txt";
    {
        std::ofstream opener(bin / "xdg-open");
        opener << "#!/bin/sh\nprintf '%s\\n' \"$*\" > '" << record.string() << ".part' && mv '" << record.string()
               << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    auto opened = [&] {
        for (int i = 0; i < 500; ++i) {
            const std::string text = fs::exists(record) ? apptest::ScratchFolderTest::ReadFile(record) : std::string();
            if (!text.empty() && text.back() == '\n')
                return text;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::string();
    };

    testkit::MessageBoxRecorder boxes;
    CVornaltDlg dialog;
    Idle().Then([&] {
        ::SetFocus(Item(IDC_STACK_LIST));
        testkit::Key(VK_F1);
    });
    Idle().Then([&] {
        EXPECT_EQ(opened(), GetProgramFolderPath() + "docs/stacks.md\n");
        EXPECT_TRUE(boxes.Boxes().empty());
        // Without an opener the command says so instead of doing nothing.
        setenv("PATH", bin.string().c_str(), 1);
        fs::remove(bin / "xdg-open");
        boxes.AnswerNext(IDOK);
        ::SendMessageW(Main(), WM_COMMAND, ID_VORNALT_HELP, 0);
    });
    Idle().Then([&] { ClickCloseBox(); });
    Run(dialog);
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
        u"Vornalt has no help file, and its reference of stack files (docs/stacks.md beside the program) could not be "
        u"opened.");
    EXPECT_TRUE(fs::is_regular_file(GetProgramFolderPath() + "docs/stacks.md"));
}

// The Keyboard page edits the one table the whole program translates with: a taken key pressed
// into the new-key field is entered, not run; keys moved or removed there stop running their old
// commands; F1 is an entry of that table like the others.
TEST_F(MainWindowTest, TheKeyboardPageEditsTheShortcutsTheWholeProgramUses)
{
    testkit::MessageBoxRecorder boxes;
    CVornaltDlg dialog;
    CJQWCustomizeKeyboardPage* keyboard = nullptr;
    auto page = [&](int id) { return ::GetDlgItem(keyboard->m_hWnd, id); };
    auto rows = [&](int id) {
        std::vector<std::u16string> out;
        const int count = int(::SendMessageW(page(id), LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            char16_t text[128] {};
            ::SendMessageW(page(id), LB_GETTEXT, WPARAM(i), LPARAM(text));
            out.push_back(text);
        }
        return out;
    };
    // Shows a category and selects one of its commands by its text.
    auto choose = [&](int category, const std::u16string& command) {
        ::SendMessageW(page(100), CB_SETCURSEL, WPARAM(category), 0);
        keyboard->OnCategoryChange();
        const std::vector<std::u16string> commands = rows(102);
        const auto at = std::find(commands.begin(), commands.end(), command);
        ASSERT_NE(at, commands.end()) << N(command);
        ::SendMessageW(page(102), LB_SETCURSEL, WPARAM(at - commands.begin()), 0);
        keyboard->OnCommandChange();
    };
    auto about = [] { return testkit::FindTopLevel({ nullptr, u"Vornalt", -1, true }); };
    Idle().Then([] { ::PostMessageW(Main(), WM_COMMAND, ID_COMMANDBARS_CUSTOMIZE, 0); });
    Idle().Then([&] {
        CJQWCustomizeSheet* sheet = CJQWCustomizeSheet::GetActiveSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->SetActivePage(2);
    });
    Idle().Then([&] {
        keyboard = dynamic_cast<CJQWCustomizeKeyboardPage*>(CJQWCustomizeSheet::GetActiveSheet()->GetActivePage());
        ASSERT_NE(keyboard, nullptr);
        choose(2, u"Vornalt Help");
        EXPECT_EQ(rows(104), std::vector<std::u16string> { u"F1" });
        // Ctrl+O, Open Stack's key, typed into the field for About.
        choose(2, u"About Vornalt...");
        testkit::Click(testkit::Center(page(106)));
        testkit::Key('O', testkit::Ctrl);
    });
    boxes.AnswerNext(IDYES);
    Idle().Then([&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr) << "the key ran Open Stack";
        EXPECT_EQ(testkit::TextOf(page(106)), u"Ctrl+O");
        testkit::Click(testkit::Center(page(107)));
    });
    // F1 moves to About as well.
    boxes.AnswerNext(IDYES);
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(rows(104), std::vector<std::u16string> { u"Ctrl+O" });
        testkit::Click(testkit::Center(page(106)));
        testkit::Key(VK_F1);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::TextOf(page(106)), u"F1");
        testkit::Click(testkit::Center(page(107)));
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(rows(104).size(), 2u);
        // Ctrl+S removed from Save Stack.
        choose(0, u"Save Stack...");
        ASSERT_EQ(rows(104), std::vector<std::u16string> { u"Ctrl+S" });
        RECT key {};
        ::SendMessageW(page(104), LB_GETITEMRECT, 0, LPARAM(&key));
        testkit::Click(testkit::ClientPoint(page(104), (key.left + key.right) / 2, (key.top + key.bottom) / 2));
    });
    Idle().Then([&] {
        EXPECT_TRUE(::IsWindowEnabled(page(108)));
        testkit::Click(testkit::Center(page(108)));
    });
    Idle().Then([&] {
        EXPECT_TRUE(rows(104).empty());
        testkit::Click(testkit::Center(::GetDlgItem(CJQWCustomizeSheet::GetActiveSheet()->m_hWnd, IDCANCEL)));
    });
    Idle().Then([&] {
        ASSERT_EQ(CJQWCustomizeSheet::GetActiveSheet(), nullptr);
        EXPECT_EQ(about(), nullptr);
        // A changed stack never saved: Save would ask where.
        dialog.SetModified(true);
        ::SetFocus(Item(IDC_STACK_LIST));
        testkit::Key('S', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr) << "Ctrl+S still ran Save Stack";
        EXPECT_TRUE(dialog.IsModified());
        testkit::Key('O', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr) << "Ctrl+O still ran Open Stack";
        ASSERT_NE(about(), nullptr) << "Ctrl+O did not run About";
        ::SendMessageW(about(), WM_COMMAND, IDOK, 0);
    });
    Idle().Then([&] {
        EXPECT_EQ(about(), nullptr);
        testkit::Key(VK_F1);
    });
    Idle().Then([&] {
        ASSERT_NE(about(), nullptr) << "F1 did not run About";
        ::SendMessageW(about(), WM_COMMAND, IDOK, 0);
    });
    Idle().Then([&] {
        dialog.SetModified(false);
        ClickCloseBox();
    });
    Run(dialog);
}

// Customize chosen from the toolbars' context menu: its prompt goes from the status bar once the
// sheet has closed.
TEST_F(MainWindowTest, TheCustomizePromptLeavesTheStatusBarWithTheSheet)
{
    CVornaltDlg dialog;
    auto popup = [] {
        const auto& tracked = GetMouseManager()->GetTrackArray();
        return tracked.empty() ? nullptr : dynamic_cast<CJQWPopupBar*>(tracked.back());
    };
    Idle().Then([&] {
        CJQWToolBar* standard = nullptr;
        for (int i = 0; i < dialog.m_pCommandBars->GetCount(); ++i)
            if (CJQWToolBar* bar = dialog.m_pCommandBars->GetToolBar(i); bar && bar->GetTitle() == u"Standard")
                standard = bar;
        ASSERT_NE(standard, nullptr);
        testkit::Click(testkit::ClientPoint(standard->m_hWnd, 2, 4), testkit::Button::Right);
    });
    Idle().Then([&] {
        CJQWPopupBar* menu = popup();
        ASSERT_NE(menu, nullptr);
        CJQWControl* customize = menu->GetControls()->FindControl(int(ID_COMMANDBARS_CUSTOMIZE));
        ASSERT_NE(customize, nullptr);
        const CRect r = customize->GetRect();
        testkit::MoveTo(testkit::ClientPoint(menu->m_hWnd, r.CenterPoint().x, r.CenterPoint().y), 2);
        testkit::Click(testkit::ClientPoint(menu->m_hWnd, r.CenterPoint().x, r.CenterPoint().y));
    });
    Idle().Then([&] {
        CJQWCustomizeSheet* sheet = CJQWCustomizeSheet::GetActiveSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_FALSE(dialog.m_statusBar.GetPane(0)->m_strText.IsEmpty()) << "the item's prompt was never shown";
        testkit::Click(testkit::Center(::GetDlgItem(sheet->m_hWnd, IDCANCEL)));
    });
    Idle().Then([&] {
        EXPECT_EQ(CJQWCustomizeSheet::GetActiveSheet(), nullptr);
        EXPECT_EQ(dialog.m_statusBar.GetPane(0)->m_strText, CString()) << "the Customize prompt stayed";
        ClickCloseBox();
    });
    Run(dialog);
}

// Bars that take more or less room move the panes and size the window by just that room: Large
// icons on and off leave the window as it was, and a floated toolbar leaves no band above the
// status bar.
TEST_F(MainWindowTest, TheWindowFollowsTheRoomItsBarsTake)
{
    CVornaltDlg dialog;
    auto height = [] {
        RECT r;
        ::GetWindowRect(Main(), &r);
        return r.bottom - r.top;
    };
    auto standard = [&]() -> CJQWToolBar* {
        for (int i = 0; i < dialog.m_pCommandBars->GetCount(); ++i)
            if (CJQWToolBar* bar = dialog.m_pCommandBars->GetToolBar(i); bar && bar->GetTitle() == u"Standard")
                return bar;
        return nullptr;
    };
    auto barHeight = [&] {
        CRect r;
        standard()->GetWindowRect(&r);
        return r.Height();
    };
    // Between the stack list and the status bar.
    auto gap = [&] {
        RECT list, status;
        ::GetWindowRect(Item(IDC_STACK_LIST), &list);
        ::GetWindowRect(dialog.m_statusBar.m_hWnd, &status);
        return status.top - list.bottom;
    };
    auto largeIcons = [&](BOOL on) {
        dialog.m_pCommandBars->GetCommandBarsOptions()->bLargeIcons = on;
        dialog.m_pCommandBars->RefreshAllBars();
    };
    int start = 0, small = 0, startGap = 0;
    Idle().Then([&] {
        ASSERT_NE(standard(), nullptr);
        start = height();
        small = barHeight();
        startGap = gap();
        largeIcons(TRUE);
    });
    Idle().Then([&] {
        EXPECT_EQ(height() - start, barHeight() - small) << "the window grew by more than the toolbar";
        largeIcons(FALSE);
    });
    Idle().Then([&] {
        EXPECT_EQ(height(), start);
        EXPECT_EQ(gap(), startGap);
        ASSERT_TRUE(dialog.m_pCommandBars->FloatCommandBar(standard()));
    });
    Idle().Then([&] {
        EXPECT_EQ(height(), start - small);
        EXPECT_EQ(gap(), startGap) << "an empty band above the status bar";
        ClickCloseBox();
    });
    Run(dialog);
}

// The process-wide look is the last thing the program lets go when it ends.
TEST(ProgramExitTest, ReleasesTheCurrentLookWhenTheProgramEnds)
{
    struct Look : CJQWPaintManager {
        explicit Look(bool& gone) : m_gone(gone) { }
        ~Look() override { m_gone = true; }
        bool& m_gone;
    };
    bool gone = false;
    SetGlobalPaintManager(new Look(gone));
    {
        CVornaltApp app(std::vector<std::u16string> {});
        app.ExitInstance();
    }
    EXPECT_TRUE(gone);
    // Nothing current is left behind: the next reader gets a new default look.
    CJQWPaintManager* next = GetGlobalPaintManager();
    EXPECT_EQ(next->m_themeCode, 0);
    ReleaseGlobalPaintManager();
}

// A settings file that is there and could not be read (its reads fail; another user's file,
// readable by its owner alone, left by a run with sudo) may hold the accounts and the choices: the
// window runs on defaults and neither the accounts dialog's OK nor the window's close saves over
// it. The user hears it once, at the first save. So does one that is no regular file, which is
// never read: a named pipe kept the window from opening (its open waited for a writer), a link to
// a device that never ends took the memory until the program was ended. A file read whole that is
// not XML holds none of them: both save, and a fresh file replaces it. The reads fail in a child of
// the test program into which a shim is preloaded.
TEST_F(MainWindowTest, ASettingsFileThatCouldNotBeReadIsKeptAndThatIsSaidOnce)
{
    if (!std::getenv("EIO_NAME")) {
        const std::string shim = testmain::BuildFailingReadsShim(m_root.string());
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim, { "EIO_NAME=none" }));
        return;
    }
    RegisterPostProcessActions();
    InstallWindowedActionDialogs();
    const std::string held = "<settings><regfiletype integerValue=\"2\"/><flickraccounts xmlValue=\"&lt;![CDATA["
                             "&lt;accounts&gt;&lt;account&gt;&lt;username&gt;ann&lt;/username&gt;&lt;authkey&gt;"
                             "72157-secret&lt;/authkey&gt;&lt;/account&gt;&lt;/accounts&gt;]]&gt;\"/></settings>\n"
        + std::string(100000, ' '); // long enough that a read part way leaves some of it unread
    struct Case {
        const char* name;
        std::string text;
        const char* failingFrom; // the reads fail from this offset; null: they do not
        bool otherOwner;
        std::u16string reason;   // empty: the file is saved over
        std::optional<apptest::NoRegularFile> notRegular {}; // none: a file of `text`
    } cases[] = {
        { "its reads fail", held, "0", false, u"Input/output error" },
        { "its reads fail part way", held, "65536", false, u"Input/output error" },
        { "another user's file, readable by its owner alone", held, nullptr, true, u"Permission denied" },
        { "read whole, not XML", "not XML at all\n", nullptr, false, u"" },
        { "a named pipe", "", nullptr, false, u"not a regular file", apptest::NoRegularFile::Pipe },
        { "a link to a device that never ends", "", nullptr, false, u"not a regular file", apptest::NoRegularFile::DeviceLink },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.notRegular)
            ASSERT_NO_FATAL_FAILURE(apptest::MakeNoRegularFile(*c.notRegular, SettingsFile()));
        else
            apptest::ScratchFolderTest::WriteFile(SettingsFile(), c.text);
        if (c.otherOwner) {
            // As non-root, a file of the user's own that it may write and not read stands in.
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(SettingsFile().c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(SettingsFile().c_str(), ::geteuid() == 0 ? 0600 : 0200), 0);
        }
        {
            WithoutPermissionPowers asTheUser;
            if (c.failingFrom) {
                ::setenv("EIO_NAME", "settings.xml", 1);
                ::setenv("EIO_AFTER", c.failingFrom, 1);
            }
            apptest::RunWithWatchdog([&] { Restart(); }, std::chrono::seconds(60), 2LL << 30);
            ::setenv("EIO_NAME", "none", 1);
        }
        SignInThroughTheUploadDialogThenClose();
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        CVornaltDlg dialog;
        Run(dialog);
        if (c.notRegular) {
            EXPECT_EQ(boxes.Boxes().size(), 1u);
            if (!boxes.Boxes().empty()) {
                EXPECT_EQ(boxes.Boxes()[0].text, u"The settings could not be saved to " + U(SettingsFile())
                        + u":\nthe file there could not be read (" + c.reason + u"), so it is kept as it was");
            }
            EXPECT_TRUE(apptest::IsStillNoRegularFile(*c.notRegular, SettingsFile()));
            fs::remove(SettingsFile());
            continue;
        }
        struct stat kept {};
        ASSERT_EQ(::stat(SettingsFile().c_str(), &kept), 0);
        // The user's own stand-in, write-only, is read back as root reads any file.
        if (!(kept.st_mode & S_IRUSR)) {
            ASSERT_EQ(::chmod(SettingsFile().c_str(), (kept.st_mode & 07777) | S_IRUSR), 0);
        }
        const std::string after = apptest::ScratchFolderTest::ReadFile(SettingsFile());
        if (c.reason.empty()) {
            EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
            EXPECT_NE(after.find("new-key"), std::string::npos) << after;
        } else {
            EXPECT_EQ(boxes.Boxes().size(), 1u);
            if (!boxes.Boxes().empty()) {
                EXPECT_EQ(boxes.Boxes()[0].text, u"The settings could not be saved to " + U(SettingsFile())
                        + u":\nthe file there could not be read (" + c.reason + u"), so it is kept as it was");
            }
            EXPECT_EQ(after, c.text);
            if (c.otherOwner) {
                EXPECT_EQ(kept.st_uid, ::geteuid() == 0 ? 65534u : ::geteuid());
                EXPECT_EQ(kept.st_mode & 07777, ::geteuid() == 0 ? 0600u : 0200u);
            }
        }
        fs::remove(SettingsFile());
    }
    UninstallWindowedActionDialogs();
}

// The desktop's list and the settings kept as links into a dotfiles folder that is not there at
// the moment (a drive not mounted, a folder moved): the window's start and its close keep both
// links, so that the user's own files are read again once the folder is back. The start says
// nothing (the registration fails as a failed write does, at every start); the close says in its
// box where the settings' link leads. Before, a plain file took the place of each link.
TEST_F(MainWindowTest, StoredFilesKeptAsLinksIntoAFolderThatIsNotThereKeepTheirLinks)
{
    const fs::path away = m_root / "dotfiles";
    const fs::path list = m_root / "config" / "mimeapps.list";
    const fs::path listLeadsTo = away / "mimeapps.list";
    const fs::path settingsLeadsTo = away / "vornalt" / "settings.xml";
    fs::create_symlink(listLeadsTo, list);
    fs::remove(SettingsFile());
    fs::create_symlink(settingsLeadsTo, SettingsFile());
    Restart();
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    CVornaltDlg dialog;
    // The registration at the start writes the desktop entry just before the list.
    When([&] { return fs::exists(m_root / "data" / "applications" / kDesktopEntryName); }, [&] {
        EXPECT_TRUE(boxes.Boxes().empty());
        ClickCloseBox();
    });
    Run(dialog);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    if (!boxes.Boxes().empty()) {
        EXPECT_EQ(boxes.Boxes()[0].text, u"The settings could not be saved to " + U(SettingsFile())
                + u":\ncannot create a file beside " + U(settingsLeadsTo) + u", where the link leads: No such file or directory");
    }
    for (const auto& [link, leadsTo] : { std::pair { list, listLeadsTo }, std::pair { SettingsFile(), settingsLeadsTo } }) {
        SCOPED_TRACE(link.string());
        EXPECT_TRUE(fs::is_symlink(link) && fs::read_symlink(link) == leadsTo);
        apptest::ExpectNothingLeftBeside(link.parent_path());
    }
    EXPECT_FALSE(fs::exists(away));

    // The folder is back: the next start and close write the user's files through the links.
    fs::create_directories(settingsLeadsTo.parent_path());
    Restart();
    CVornaltDlg again;
    When([&] { return fs::exists(listLeadsTo) || !fs::is_symlink(list); }, [&] { ClickCloseBox(); });
    Run(again);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(apptest::ScratchFolderTest::ReadFile(listLeadsTo).find("application/x-vornalt-stack=vornalt.desktop"),
        std::string::npos);
    EXPECT_NE(apptest::ScratchFolderTest::ReadFile(settingsLeadsTo).find("SplitterOnePosition"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(list));
    EXPECT_TRUE(fs::is_symlink(SettingsFile()));
}

// A small ext4 file system of the test's own, mounted at `at` as a dotfiles drive is: a freed
// inode number goes to the next file made there at once, as a checkout's new file takes the old
// one's. Needs the tests' own mount namespace and a loop device; WhyNot() says what was missing.
// Unmounted when it goes (and with the namespace, however the tests end).
class OwnFileSystem {
public:
    // `options` are mkfs's own ("-I 128": inodes with no room for a birth time).
    OwnFileSystem(const fs::path& image, const fs::path& at, std::vector<std::string> options) : m_at(at)
    {
        m_whyNot = testmain::WhyTestsCannotMount();
        if (!m_whyNot.empty())
            return;
        const fs::path mkfs = Found("mkfs.ext4"), mount = Found("mount");
        if (mkfs.empty() || mount.empty()) {
            m_whyNot = "mkfs.ext4 or mount is not installed";
            return;
        }
        fs::create_directories(at);
        { std::ofstream(image).close(); }
        fs::resize_file(image, 4 << 20);
        options.insert(options.begin(), { "-q", "-F" });
        options.push_back(image.string());
        const apptest::ProgramResult made = apptest::RunProgram(mkfs, options, at.parent_path());
        if (made.exitCode != 0) {
            m_whyNot = "mkfs.ext4 failed: " + made.standardError;
            return;
        }
        const apptest::ProgramResult mounted
            = apptest::RunProgram(mount, { "-o", "loop", image.string(), at.string() }, at.parent_path());
        if (mounted.exitCode != 0)
            m_whyNot = "no loop device could be mounted: " + mounted.standardError;
        m_mounted = mounted.exitCode == 0;
    }
    ~OwnFileSystem()
    {
        if (m_mounted && apptest::RunProgram(Found("umount"), { m_at.string() }, m_at.parent_path()).exitCode != 0)
            ADD_FAILURE() << "could not unmount " << m_at;
    }
    OwnFileSystem(const OwnFileSystem&) = delete;
    OwnFileSystem& operator=(const OwnFileSystem&) = delete;
    const std::string& WhyNot() const { return m_whyNot; }

private:
    static fs::path Found(const char* name)
    {
        for (const char* folder : { "/usr/sbin", "/sbin", "/usr/bin", "/bin" })
            if (fs::exists(fs::path(folder) / name))
                return fs::path(folder) / name;
        return {};
    }
    fs::path m_at;
    bool m_mounted = false;
    std::string m_whyNot;
};

// The settings are saved over only where the file is the one the store read at the start, or has
// written since: a first run's own file is saved at the upload dialog's OK and again at the close.
// A file that came at the name after the start is kept, and said once in the box of a file that
// could not be read: the user's settings.xml behind a link into a dotfiles folder that was away at
// the start (a drive not yet mounted) and is back before the close, whether the file or its whole
// folder is linked, held the accounts and keys the window never read, and the close wrote its
// defaults over them without a word. So is a file made anew at the name while the window runs,
// though it has the number of the file read (a checkout in the dotfiles folder, on a file system
// of the test's own that hands the number out again at once, with a birth time and without one),
// which the close saved over; and one an editor put there by a rename. The file read, changed but
// still the same file, is saved over: edited in place, given a new mode, a hard link (a backup
// tool's), a touch or an attribute; on a file system that keeps no birth time the close refused
// each while the change time told the file. Whatever came since at the name that is no regular
// file is kept: a named pipe, or a link to a null device (made in the test's folder, as root
// only), which the close replaced with a file.
TEST_F(MainWindowTest, ASettingsFileThatCameAfterTheStartIsKept)
{
    RegisterPostProcessActions();
    InstallWindowedActionDialogs();
    const fs::path folder = SettingsFile().parent_path();
    const fs::path away = m_root / "dotfiles";
    const std::string users = "<settings><flickraccounts xmlValue=\"&lt;![CDATA[&lt;accounts&gt;&lt;account&gt;"
                              "&lt;authkey&gt;72157-users-own&lt;/authkey&gt;&lt;/account&gt;&lt;/accounts&gt;]]&gt;\"/></settings>\n";
    const std::string thisMachines = "<settings><SplitterOnePosition integerValue=\"120\"/></settings>\n";
    enum class Came { Nothing, NothingWhereALinkLeads, LinkedFile, LinkedFolder, MadeAnew, ByARename, EditedInPlace,
        NamedPipe, NullDeviceLink, NewMode, HardLink, Touched, Attribute };
    const struct Case {
        const char* name;
        Came came;
        const char* inodeSize; // of the drive the link leads into (mkfs's -I), when one
    } cases[] = {
        { "a first run: nothing there, the store's own file", Came::Nothing, nullptr },
        { "a first run: nothing where the link leads, the store's own file", Came::NothingWhereALinkLeads, nullptr },
        { "the file a link, its folder back after the start", Came::LinkedFile, nullptr },
        { "the folder a link, back after the start", Came::LinkedFolder, nullptr },
        { "the file a link, made anew with its number, birth times kept", Came::MadeAnew, "256" },
        { "the file a link, made anew with its number, no birth times", Came::MadeAnew, "128" },
        { "the file replaced by a rename", Came::ByARename, nullptr },
        { "the file edited in place", Came::EditedInPlace, nullptr },
        { "the file a link, edited in place, no birth times", Came::EditedInPlace, "128" },
        { "the file a link, given a new mode, no birth times", Came::NewMode, "128" },
        { "the file a link, given a hard link, no birth times", Came::HardLink, "128" },
        { "the file a link, touched, no birth times", Came::Touched, "128" },
        { "the file a link, given an attribute, no birth times", Came::Attribute, "128" },
        { "a named pipe made after the start", Came::NamedPipe, nullptr },
        { "a link to a null device made after the start", Came::NullDeviceLink, nullptr },
    };
    std::string skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(away);
        fs::remove_all(folder);
        std::optional<OwnFileSystem> drive;
        const fs::path linkedFile = away / "vornalt" / "settings.xml";
        if (c.came == Came::LinkedFolder) {
            fs::create_symlink(away / "vornalt", folder);
        } else {
            fs::create_directories(folder);
            if (c.came == Came::LinkedFile || c.came == Came::NothingWhereALinkLeads || c.inodeSize)
                fs::create_symlink(linkedFile, SettingsFile());
        }
        if (c.came == Came::NothingWhereALinkLeads)
            fs::create_directories(linkedFile.parent_path());
        if (c.inodeSize) {
            drive.emplace(m_root / "drive.img", away, std::vector<std::string> { "-I", c.inodeSize });
            if (!drive->WhyNot().empty()) {
                skipped += std::string(skipped.empty() ? "" : "; ") + c.name + ": " + drive->WhyNot();
                continue;
            }
            fs::create_directories(away / "vornalt");
            apptest::ScratchFolderTest::WriteFile(linkedFile, thisMachines);
        }
        if (c.came == Came::ByARename || (c.came == Came::EditedInPlace && !c.inodeSize))
            apptest::ScratchFolderTest::WriteFile(SettingsFile(), thisMachines);
        Restart();
        // What comes at the name once the window has read its settings.
        fs::path device;
        struct statx read {};
        if (c.came == Came::EditedInPlace || c.inodeSize) {
            ASSERT_EQ(::statx(AT_FDCWD, SettingsFile().c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &read), 0);
        }
        // Without birth times, inodes this small keep whole seconds: what comes is made in a later
        // second than the file read was, as a checkout or a backup's run well after it is.
        timespec now {};
        while (c.inodeSize && !(read.stx_mask & STATX_BTIME) && ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0
            && now.tv_sec <= read.stx_ctime.tv_sec)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const fs::path backup = away / "backup";
        switch (c.came) {
        case Came::Nothing:
        case Came::NothingWhereALinkLeads: break;
        case Came::MadeAnew: {
            fs::remove(linkedFile);
            apptest::ScratchFolderTest::WriteFile(linkedFile, users);
            struct stat made {};
            ASSERT_EQ(::stat(linkedFile.c_str(), &made), 0);
            if (made.st_ino != read.stx_ino) {
                skipped += std::string(skipped.empty() ? "" : "; ") + c.name + ": the file made anew got another number";
                continue;
            }
            break;
        }
        case Came::ByARename: {
            const fs::path edited = folder / "settings.xml.edited";
            apptest::ScratchFolderTest::WriteFile(edited, users);
            fs::rename(edited, SettingsFile());
            break;
        }
        case Came::EditedInPlace: {
            std::ofstream(SettingsFile(), std::ios::binary | std::ios::trunc) << users;
            struct stat edited {};
            ASSERT_EQ(::stat(SettingsFile().c_str(), &edited), 0);
            ASSERT_EQ(edited.st_ino, read.stx_ino);
            break;
        }
        case Came::NewMode: ASSERT_EQ(::chmod(linkedFile.c_str(), 0640), 0); break;
        case Came::HardLink:
            fs::create_directories(backup);
            fs::create_hard_link(linkedFile, backup / "settings.xml");
            break;
        case Came::Touched: ASSERT_EQ(::utimensat(AT_FDCWD, linkedFile.c_str(), nullptr, 0), 0); break;
        case Came::Attribute:
            ASSERT_EQ(::setxattr(linkedFile.c_str(), "user.checked", "1", 1, 0), 0) << std::strerror(errno);
            break;
        case Came::LinkedFile:
        case Came::LinkedFolder:
            fs::create_directories(away / "vornalt");
            apptest::ScratchFolderTest::WriteFile(away / "vornalt" / "settings.xml", users);
            break;
        case Came::NamedPipe: ASSERT_EQ(::mkfifo(SettingsFile().c_str(), 0600), 0); break;
        case Came::NullDeviceLink:
            device = m_root / "null";
            fs::remove(device);
            if (std::string why = apptest::MakeNotAFile(apptest::NotAFile::NullDevice, device); !why.empty()) {
                skipped += std::string(skipped.empty() ? "" : "; ") + c.name + ": " + why;
                continue;
            }
            fs::create_symlink(device, SettingsFile());
            break;
        }
        SignInThroughTheUploadDialogThenClose();
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        CVornaltDlg dialog;
        apptest::RunWithWatchdog([&] { Run(dialog); }, std::chrono::seconds(60));
        // A file changed where it is stays the file read: saved over, through its link.
        if (c.came == Came::Nothing || c.came == Came::NothingWhereALinkLeads || c.came == Came::EditedInPlace
            || c.came == Came::NewMode || c.came == Came::HardLink || c.came == Came::Touched
            || c.came == Came::Attribute) {
            EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
            const std::string saved = apptest::ScratchFolderTest::ReadFile(SettingsFile());
            EXPECT_NE(saved.find("new-key"), std::string::npos) << saved;
            EXPECT_NE(saved.find("SplitterOnePosition"), std::string::npos) << saved;
            EXPECT_EQ(fs::is_symlink(SettingsFile()), c.came == Came::NothingWhereALinkLeads || c.inodeSize);
            if (c.came == Came::HardLink) {
                EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(backup / "settings.xml"), thisMachines);
            }
            continue;
        }
        // One box, at the upload dialog's OK; the close says nothing more.
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        if (!boxes.Boxes().empty()) {
            EXPECT_EQ(boxes.Boxes()[0].text, u"The settings could not be saved to " + U(SettingsFile())
                    + u":\nthe file there came after the settings were read, so it is kept as it was");
        }
        switch (c.came) {
        case Came::Nothing:
        case Came::NothingWhereALinkLeads: break;
        case Came::LinkedFile:
        case Came::LinkedFolder:
        case Came::MadeAnew:
            EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(linkedFile), users);
            EXPECT_TRUE(fs::is_symlink(c.came == Came::LinkedFolder ? folder : SettingsFile()));
            apptest::ExpectNothingLeftBeside(linkedFile.parent_path());
            break;
        case Came::ByARename:
            EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(SettingsFile()), users);
            break;
        case Came::EditedInPlace:
        case Came::NewMode:
        case Came::HardLink:
        case Came::Touched:
        case Came::Attribute: break;
        case Came::NamedPipe: EXPECT_TRUE(fs::is_fifo(fs::symlink_status(SettingsFile()))); break;
        case Came::NullDeviceLink:
            EXPECT_TRUE(apptest::IsStillNotAFile(apptest::NotAFile::NullDevice, device));
            EXPECT_TRUE(fs::is_symlink(SettingsFile()) && fs::read_symlink(SettingsFile()) == device);
            apptest::ExpectNothingLeftBeside(m_root);
            break;
        }
        apptest::ExpectNothingLeftBeside(SettingsFile().parent_path());
    }
    UninstallWindowedActionDialogs();
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (!skipped.empty())
        GTEST_SKIP() << "rows not run: " << skipped;
}

// The registry store (the window's place and bars, the file-type registration) is a stored file
// as settings.xml is. Its files that are named pipes kept the window from opening (the open waited
// for a writer), links to /dev/zero took the memory until the program ended with status 134, and
// links into a dotfiles folder not there at the moment were replaced by plain files at the
// window's start. Now none is read or replaced and the window opens and closes without a box (the
// registration fails as a failed write does); once the folder is back, the next start and close
// write through the links.
TEST_F(MainWindowTest, RegistryFilesThatAreNoRegularFilesOrLeadNowhereAreKept)
{
    const fs::path registry = m_root / "registry";
    const fs::path away = m_root / "dotfiles";
    const std::vector<std::string> roots { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER" };
    enum class Kind { Pipe, DeviceLink, LinkIntoAFolderNotThere };
    const struct Case {
        const char* name;
        Kind kind;
    } cases[] = {
        { "named pipes", Kind::Pipe },
        { "links to a device that never ends", Kind::DeviceLink },
        { "links into a folder that is not there", Kind::LinkIntoAFolderNotThere },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(registry);
        fs::create_directories(registry);
        for (const std::string& root : roots) {
            const fs::path file = registry / root;
            if (c.kind == Kind::Pipe)
                ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
            else
                fs::create_symlink(c.kind == Kind::DeviceLink ? fs::path("/dev/zero") : away / root, file);
        }
        Restart();
        testkit::MessageBoxRecorder boxes;
        CVornaltDlg dialog;
        // Closed once the file-type check, which follows the window's first idle turn, has run.
        Idle().Then([&] { Idle().Then([&] { ClickCloseBox(); }); });
        apptest::RunWithWatchdog([&] { Run(dialog); }, std::chrono::seconds(60), 2LL << 30);
        EXPECT_TRUE(boxes.Boxes().empty()) << N(boxes.Boxes().front().text);
        for (const std::string& root : roots) {
            SCOPED_TRACE(root);
            const fs::path file = registry / root;
            if (c.kind == Kind::Pipe)
                EXPECT_TRUE(fs::is_fifo(fs::symlink_status(file)));
            else
                EXPECT_TRUE(fs::is_symlink(file)
                    && fs::read_symlink(file) == (c.kind == Kind::DeviceLink ? fs::path("/dev/zero") : away / root));
        }
        apptest::ExpectNothingLeftBeside(registry);
        EXPECT_FALSE(fs::exists(away));
    }

    // The folder is back: the next start and close write the store through the links.
    fs::create_directories(away);
    Restart();
    CVornaltDlg again;
    Idle().Then([&] { Idle().Then([&] { ClickCloseBox(); }); });
    Run(again);
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        EXPECT_TRUE(fs::is_symlink(registry / root));
        EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(away / root).rfind("vornalt-registry 1\n", 0), 0u);
    }
}

// A settings save killed before its rename left its temporary file beside settings.xml, readable
// by its owner alone and holding the photo-sharing key of that moment; later saves never removed
// it, so a key the user had removed stayed on disk. The next save (the window's close) removes it,
// and nothing else: not the temporary file of another instance saving at that moment (its writer
// holds it), not a file of the older unmarked form, not another file's temporary file.
TEST_F(MainWindowTest, TheNextSettingsSaveRemovesWhatAKilledSaveLeft)
{
    const fs::path folder = SettingsFile().parent_path();
    fs::create_directories(folder);
    const fs::path killed = folder / ".settings.xml.vornalt-k1ll3d00.tmp";
    const std::string key = "<settings><flickraccounts xmlValue=\"&lt;![CDATA[&lt;accounts&gt;&lt;account&gt;&lt;"
                            "authkey&gt;72157-removed-key&lt;/authkey&gt;&lt;/account&gt;&lt;/accounts&gt;]]&gt;\"/>";
    apptest::ScratchFolderTest::WriteFile(killed, key); // cut where the kill came
    fs::permissions(killed, fs::perms::owner_read | fs::perms::owner_write);
    const std::vector<fs::path> kept { folder / ".settings.xml.k1ll3d00.tmp", folder / ".other.xml.vornalt-k1ll3d00.tmp" };
    for (const fs::path& file : kept)
        apptest::ScratchFolderTest::WriteFile(file, key);
    // Another instance saving now: its writer holds its temporary file until the rename.
    std::unique_ptr<FileAtomicWriter> saving = FileAtomicWriter::Create(U(SettingsFile()), FileAtomicWriter::Permissions::OwnerOnly);
    ASSERT_TRUE(saving);
    ASSERT_TRUE(saving->Write(key.data(), key.size()));
    const fs::path inFlight = saving->GetTemporaryPath();

    CVornaltDlg dialog;
    Idle().Then([&] { ClickCloseBox(); });
    Run(dialog);
    EXPECT_FALSE(fs::exists(killed));
    EXPECT_TRUE(fs::exists(inFlight));
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    const std::string settings = apptest::ScratchFolderTest::ReadFile(SettingsFile());
    EXPECT_NE(settings.find("SplitterOnePosition"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("removed-key"), std::string::npos) << settings;
    saving->Discard();
}
