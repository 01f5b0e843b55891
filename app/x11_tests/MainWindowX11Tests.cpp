// The real program on a private X server: started without -s it shows its main window as an X
// window, and the close box (clicked through XTest, as a hand would) ends it with status 0 after
// the settings file was written; a stack runs over photographs chosen in its file dialog. The
// screenshots they write are kept, as looked at, in screenshots/.

#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Desktop.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using x11desktop::Desktop;

class MainWindowOnX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-x11"));
        ASSERT_TRUE(m_desktop.Start(false)) << "Xvfb did not start";
        m_root = m_desktop.Home();
    }

    // The window's settled pixels into the test output; something was drawn in it (a frame,
    // bars, panes), not one flat colour.
    void SaveScreenshot(Window window, const std::string& name)
    {
        m_desktop.Step("screenshot " + name);
        const auto colours = [](const x11desktop::Shot& shot) {
            std::vector<unsigned long> distinct;
            for (unsigned long p : shot.pixels)
                if (distinct.size() < 16 && std::find(distinct.begin(), distinct.end(), p) == distinct.end())
                    distinct.push_back(p);
            return distinct.size();
        };
        const x11desktop::Shot shot
            = m_desktop.AwaitPicture(window, "the window drawn", [&](const x11desktop::Shot& s) { return colours(s) >= 8; });
        ASSERT_FALSE(shot.pixels.empty());
        EXPECT_GE(colours(shot), 8u);
        EXPECT_TRUE(x11desktop::SavePng(shot, fs::path(VORNALT_TEST_OUTPUT_DIR) / name));
    }

    int Outputs(const fs::path& folder) const
    {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            count += entry.path().extension() == ".jpg";
        return count;
    }

    Desktop m_desktop;
    fs::path m_root;
};

} // namespace

TEST_F(MainWindowOnX11, StartsWithItsWindowAndEndsFromTheCloseBox)
{
    ASSERT_TRUE(m_desktop.StartVornalt());
    const Window window = m_desktop.WaitFor("Vornalt - Unsaved Stack");
    ASSERT_NE(window, 0u) << "no main window on " << m_desktop.DisplayName();
    SaveScreenshot(window, "main_window_x11.png");
    m_desktop.ClickCaptionButton(window, Desktop::Close);
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
    const std::string settings = [&] {
        std::ifstream in(m_root / "config" / "Vornalt" / "settings.xml");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_NE(settings.find("SplitterOnePosition"), std::string::npos) << settings;
}

TEST_F(MainWindowOnX11, AStackGivenAloneOpensInTheWindow)
{
    const fs::path stack = m_root / "holiday.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>640</width></action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window window = m_desktop.WaitFor("Vornalt - holiday.stack");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    m_desktop.ClickCaptionButton(window, Desktop::Close);
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
}

TEST_F(MainWindowOnX11, RunsAStackOverFivePhotographsChosenInTheFileDialog)
{
    const fs::path photos = m_root / "photos";
    fs::create_directories(photos);
    for (int i = 1; i <= 5; ++i) {
        ImageBitmap picture;
        ASSERT_EQ(CreateBitmap(&picture, 640, 480, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT), IMAGING_SUCCESS);
        for (LONG y = 0; y < picture.height; ++y)
            for (LONG x = 0; x < picture.width; ++x) {
                BYTE* p = picture.Row(y) + x * 3;
                p[0] = BYTE(x * 255 / 640);
                p[1] = BYTE(y * 255 / 480);
                p[2] = BYTE(i * 50);
            }
        ASSERT_EQ(SaveImageFile((photos / ("photo" + std::to_string(i) + ".jpg")).string(), &picture, IMAGE_FORMAT_JPEG, 24, 20),
            IMAGING_SUCCESS);
    }
    const fs::path out = m_root / "out";
    fs::create_directories(out);
    const fs::path stack = m_root / "fit.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>320</width><aspectedge>width</aspectedge>"
                            "</action><action type=\"builtin__savefile\"><destfolder>"
                         << out.string() << "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype>"
                            "</action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }, photos));
    const Window window = m_desktop.WaitFor("Vornalt - fit.stack");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    // Activate the window with a click on its caption, then Targets > Add New Target File.
    ASSERT_TRUE(m_desktop.Activate(window));
    const Window open = m_desktop.OpenTargetFileDialog(window);
    ASSERT_NE(open, 0u) << "no file dialog";
    ASSERT_TRUE(m_desktop.Type(open, "\"photo1.jpg\" \"photo2.jpg\" \"photo3.jpg\" \"photo4.jpg\" \"photo5.jpg\""));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    ASSERT_TRUE(m_desktop.WaitFocus(window)) << "the keyboard did not come back to the main window";
    SaveScreenshot(window, "main_window_x11_stack_and_files.png");

    // Stack > Run Stack; the progress dialog stays open after the run.
    ASSERT_TRUE(m_desktop.MenuItem(window, XK_s, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u) << "no progress dialog";
    m_desktop.Step("waiting for 5 files in out/");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return Outputs(out) == 5; }, 120s)) << Outputs(out) << " of 5 files written";
    ASSERT_NE(m_desktop.Find("Stack Runner"), 0u);
    SaveScreenshot(runner, "progress_x11_after_run.png");
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner")) << "the progress dialog stayed";

    ASSERT_TRUE(m_desktop.WaitIdle());
    m_desktop.ClickCaptionButton(window, Desktop::Close);
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
}
