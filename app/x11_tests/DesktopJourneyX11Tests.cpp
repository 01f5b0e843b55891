// Journeys of the built program on a private X server, once without and once under a window
// manager (openbox): the questions it must ask before work is lost, files chosen by the hundred
// in its file dialog, a run cancelled and a damaged picture, each checked in the files the
// program leaves on disk. XTest types and clicks as a hand would; the screenshots are kept in
// the test output folder (the ones looked at are in screenshots/).

#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::kBoxTitle;
using x11desktop::ReadText;
using x11desktop::WindowManagerName;

class DesktopJourney : public x11desktop::Journey {
public:
    DesktopJourney() : Journey("vornalt-journey") { }

protected:
    // `count` small photographs in photos/, named photo0000.jpg...
    fs::path WritePhotos(int count)
    {
        const fs::path photos = m_root / "photos";
        fs::create_directories(photos);
        ImageBitmap picture;
        EXPECT_EQ(CreateBitmap(&picture, 64, 48, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT),
            IMAGING_SUCCESS);
        FillBitmap(&picture, RGB(200, 120, 40));
        const fs::path first = photos / "photo0000.jpg";
        EXPECT_EQ(SaveImageFile(first.string(), &picture, IMAGE_FORMAT_JPEG, 24, 20), IMAGING_SUCCESS);
        for (int i = 1; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof(name), "photo%04d.jpg", i);
            fs::copy_file(first, photos / name);
        }
        return photos;
    }

    int Outputs() const
    {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_root / "out", error))
            count += entry.path().extension() == ".jpg";
        return count;
    }

    // Targets > Add New Target File..., every file of the dialog's folder chosen by Ctrl+A.
    void AddAllFilesOfTheDialogsFolder(Window main)
    {
        const Window open = m_desktop.OpenTargetFileDialog(main);
        ASSERT_NE(open, 0u) << "no file dialog";
        // From the name field back to the list, to its first file, then all of them.
        ASSERT_TRUE(m_desktop.Key(open, XK_Tab, XK_Shift_L));
        ASSERT_TRUE(m_desktop.Key(open, XK_Home));
        ASSERT_TRUE(m_desktop.Key(open, XK_a, XK_Control_L));
        Shot(open, "file_dialog_ctrl_a");
        ASSERT_TRUE(m_desktop.Key(open, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone("Open"));
        ASSERT_TRUE(m_desktop.WaitIdle());
        Activate(main);
        Shot(main, "main_window_files_added");
    }

    // The progress dialog's "Save Log..." into `log`, then the dialog closed.
    void SaveLogAndClose(Window runner, const fs::path& log)
    {
        ASSERT_TRUE(m_desktop.Key(runner, XK_s, XK_Alt_L));
        const Window saveAs = m_desktop.WaitFor("Save As");
        ASSERT_NE(saveAs, 0u) << "no save dialog for the log";
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Type(saveAs, log.string()));
        ASSERT_TRUE(m_desktop.Key(saveAs, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone("Save As"));
        m_desktop.Step("waiting for the log file");
        ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(log); })) << "no log written";
        // The runner has the keyboard back once the program has taken in the closing (a person's
        // key comes later than a script's).
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Stack Runner")) << "the progress dialog stayed";
    }
};

} // namespace

// A stack file changed, then closed by Alt+F4: Cancel keeps the program and the file, No
// leaves the file as it was, Yes writes the change into it.
TEST_P(DesktopJourney, ClosingWithChangesAsksAndDoesWhatTheAnswerSays)
{
    struct Case {
        const char* name;
        KeySym answer;
        bool written;
    };
    for (const Case& c : { Case { "no", XK_n, false }, Case { "yes", XK_y, true } }) {
        SCOPED_TRACE(c.name);
        const fs::path stack = WriteStack("holiday.stack");
        const std::string before = ReadText(stack);
        const Window main = Start({ stack.string() }, "Vornalt - holiday.stack");
        ASSERT_NE(main, 0u) << "no main window";
        // Stack > Remove All Actions: a change.
        ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_a));
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        Window box = Box(std::string("close_question_") + c.name);
        ASSERT_NE(box, 0u) << "no question on screen";
        if (c.answer == XK_y) {
            // Cancel first: the program stays, the file untouched.
            ASSERT_TRUE(m_desktop.Key(box, XK_Escape));
            ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
            ASSERT_TRUE(m_desktop.WaitIdle());
            EXPECT_TRUE(m_desktop.Running());
            EXPECT_NE(m_desktop.Find("Vornalt - holiday.stack"), 0u);
            EXPECT_EQ(ReadText(stack), before);
            ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
            box = Box("close_question_again");
            ASSERT_NE(box, 0u);
        }
        ASSERT_TRUE(m_desktop.Key(box, c.answer));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
        const std::string after = ReadText(stack);
        if (c.written) {
            EXPECT_NE(after, before);
            EXPECT_EQ(after.find("builtin__resizeimage"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

// A stack never saved: No closes without a file; Yes asks where, and cancelling that keeps the
// program open.
TEST_P(DesktopJourney, ANeverSavedStackClosesWithoutSavingOrStaysWhenTheSaveIsCancelled)
{
    const Window main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    // File Actions opened by its box in the actions tree, its Save File added by a double click.
    m_desktop.Click(main, 284, 141);
    ASSERT_TRUE(m_desktop.WaitIdle());
    m_desktop.Click(main, 365, 163, 2);
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(main, "never_saved_with_an_action");
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    Window box = Box("never_saved_question");
    ASSERT_NE(box, 0u) << "no question on screen";
    ASSERT_TRUE(m_desktop.Key(box, XK_y));
    const Window saveAs = m_desktop.WaitFor("Save As");
    ASSERT_NE(saveAs, 0u) << "Yes did not ask where to save";
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(saveAs, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Save As"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_TRUE(m_desktop.Running()) << "a cancelled save closed the program";
    EXPECT_NE(m_desktop.Find("Vornalt - Unsaved Stack"), 0u);
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    box = Box("never_saved_question_again");
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(m_desktop.Key(box, XK_n));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
        EXPECT_NE(entry.path().extension(), ".stack") << entry.path();
}

// Ctrl+O over a changed stack asks first: No keeps it, Yes goes on to the file dialog. A stack
// that does not load says so on screen.
TEST_P(DesktopJourney, OpeningOverChangesAsksAndABrokenStackIsReported)
{
    const fs::path broken = m_root / "broken.stack";
    std::ofstream(broken) << "";
    // The report comes while the window is being set up, before it shows.
    ASSERT_TRUE(m_desktop.StartVornalt({ broken.string() }));
    Window box = Box("broken_stack");
    ASSERT_NE(box, 0u) << "the stack that did not load was not reported";
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
    const Window main = m_desktop.WaitFor("Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    Activate(main);

    const fs::path stack = WriteStack("holiday.stack");
    const std::string before = ReadText(stack);
    ASSERT_TRUE(m_desktop.Key(main, XK_o, XK_Control_L));
    Window open = m_desktop.WaitFor("Open");
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Type(open, stack.string()));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_NE(m_desktop.WaitFor("Vornalt - holiday.stack"), 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    Activate(main);
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_a));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_o, XK_Control_L));
    box = Box("open_over_changes");
    ASSERT_NE(box, 0u) << "Ctrl+O did not ask";
    ASSERT_TRUE(m_desktop.Key(box, XK_n));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(m_desktop.Find("Open"), 0u) << "No went on to the file dialog";
    ASSERT_TRUE(m_desktop.Key(main, XK_o, XK_Control_L));
    box = Box("open_over_changes_again");
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(m_desktop.Key(box, XK_y));
    open = m_desktop.WaitFor("Open");
    ASSERT_NE(open, 0u) << "Yes did not go on";
    ASSERT_TRUE(m_desktop.Key(open, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    Activate(main);
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    box = Box("close_after_open");
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(m_desktop.Key(box, XK_n));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
    EXPECT_EQ(ReadText(stack), before);
}

// 680 files chosen at once in the file dialog all arrive: the run writes 680 outputs.
TEST_P(DesktopJourney, SixHundredEightyFilesChosenInTheDialogAllRun)
{
    const fs::path photos = WritePhotos(680);
    const fs::path stack = WriteStack("fit.stack");
    const Window main = Start({ stack.string() }, "Vornalt - fit.stack", photos);
    ASSERT_NE(main, 0u);
    AddAllFilesOfTheDialogsFolder(main);
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u) << "no progress dialog";
    m_desktop.Step("waiting for 680 outputs");
    EXPECT_TRUE(m_desktop.WaitUntil([&] { return Outputs() == 680; }, 150s)) << Outputs() << " of 680 outputs";
    Shot(runner, "progress_680_done");
    const fs::path log = m_root / "run-log.txt";
    SaveLogAndClose(runner, log);
    const std::string text = ReadText(log);
    EXPECT_NE(text.find("Finish: photo0679.jpg"), std::string::npos);
    EXPECT_EQ(text.find("Working"), std::string::npos);
    CloseProgram(main);
}

// A run cancelled from its progress dialog says so: the saved log ends with the cancel and no
// row stays "Working"; a damaged picture's warning is in its row.
TEST_P(DesktopJourney, ACancelledRunAndADamagedPictureSayWhatHappened)
{
    const fs::path photos = WritePhotos(680);
    // The first in the list a photograph cut short: two thirds of its bytes.
    ImageBitmap picture;
    ASSERT_EQ(CreateBitmap(&picture, 320, 240, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT), IMAGING_SUCCESS);
    for (LONG y = 0; y < picture.height; ++y)
        for (LONG x = 0; x < picture.width; ++x) {
            BYTE* p = picture.Row(y) + x * 3;
            p[0] = BYTE(x);
            p[1] = BYTE(y);
            p[2] = BYTE(x ^ y);
        }
    ASSERT_EQ(SaveImageFile((photos / "photo0000.jpg").string(), &picture, IMAGE_FORMAT_JPEG, 24, 20), IMAGING_SUCCESS);
    const std::string whole = ReadText(photos / "photo0000.jpg");
    std::ofstream(photos / "photo0000.jpg", std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() * 2 / 3);
    const fs::path stack = WriteStack("fit.stack");
    const Window main = Start({ stack.string() }, "Vornalt - fit.stack", photos);
    ASSERT_NE(main, 0u);
    AddAllFilesOfTheDialogsFolder(main);
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u);
    m_desktop.Step("waiting for 20 outputs");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return Outputs() >= 20; }, 150s));
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    Shot(runner, "progress_cancelled");
    EXPECT_LT(Outputs(), 680) << "the cancel did not stop the run";
    const fs::path log = m_root / "run-log.txt";
    SaveLogAndClose(runner, log);
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("Working"), std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    const size_t last = text.rfind("The run was cancelled.");
    ASSERT_NE(last, std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    EXPECT_EQ(text.find_first_not_of(" \r\n", text.find("\r\n", last)), std::string::npos) << "the cancel is the last row";
    const size_t damaged = text.find("Damaged picture, processed as far as it could be read: ");
    ASSERT_NE(damaged, std::string::npos) << text.substr(0, 1500);
    EXPECT_LT(damaged, text.find("Finish: photo0000.jpg"));
    CloseProgram(main);
}

// The Save File properties with a folder that does not exist: OK says so on screen and the
// dialog keeps what was typed.
TEST_P(DesktopJourney, AMissingDestinationFolderIsReportedAtOkAndKept)
{
    const fs::path stack = WriteStack("holiday.stack");
    const Window main = Start({ stack.string() }, "Vornalt - holiday.stack");
    ASSERT_NE(main, 0u);
    // The Save File row of the stack list, its properties by a double click.
    m_desktop.Click(main, 60, 408, 2);
    const Window properties = m_desktop.WaitFor("Properties: Save File");
    ASSERT_NE(properties, 0u) << "no properties";
    ASSERT_TRUE(m_desktop.WaitIdle());
    const fs::path missing = m_root / "not" / "yet";
    // The folder field has the focus after the "other folder" choice (Alt+F).
    ASSERT_TRUE(m_desktop.Key(properties, XK_f, XK_Alt_L));
    ASSERT_TRUE(m_desktop.Key(properties, XK_Tab));
    ASSERT_TRUE(m_desktop.Key(properties, XK_a, XK_Control_L));
    ASSERT_TRUE(m_desktop.Type(properties, missing.string()));
    ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
    const Window box = Box("missing_folder");
    ASSERT_NE(box, 0u) << "OK with a missing folder said nothing";
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone(kBoxTitle));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_NE(m_desktop.Find("Properties: Save File"), 0u) << "the dialog closed and dropped the folder";
    Shot(properties, "missing_folder_kept");
    ASSERT_TRUE(m_desktop.Key(properties, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Save File"));
    CloseProgram(main);
}

INSTANTIATE_TEST_SUITE_P(, DesktopJourney, ::testing::Values(false, true), WindowManagerName);
