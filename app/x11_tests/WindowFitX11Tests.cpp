// Every window the program opens lies inside the work area of the screens users have, a
// laptop's 1280 x 800 and a 1366 x 768, at 192 DPI, bare and under openbox: the run window with
// its buttons, the property dialogs, the Customize sheet, the image viewer and the message
// boxes. XTest drives the program as a hand would; the screenshots go to the test output folder.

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
using x11desktop::Geometry;
using x11desktop::GeometryText;

class WindowFitJourney : public x11desktop::ScreenJourneyBase {
protected:
    WindowFitJourney() : ScreenJourneyBase("vornalt-fit") { }

    void SetUp() override
    {
        ScreenJourneyBase::SetUp();
        if (!HasFatalFailure())
            SetDpi(192);
    }

    // The window wholly inside the work area; its screenshot kept under `name`.
    void ExpectInside(Window window, const std::string& name)
    {
        const Geometry g = m_desktop.Where(window), w = Work();
        m_desktop.Step(name + " at " + GeometryText(g));
        EXPECT_TRUE(g.x >= w.x && g.y >= w.y && g.x + g.width <= w.x + w.width && g.y + g.height <= w.y + w.height)
            << name << " at " << GeometryText(g) << " on a work area of " << GeometryText(w);
        EXPECT_TRUE(m_desktop.Screenshot(window, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("fit_" + name + Suffix() + ".png")));
    }
    // A picture of `width` x `height` with a pattern, as a JPEG file.
    void WritePhoto(const fs::path& file, LONG width, LONG height)
    {
        ImageBitmap picture;
        ASSERT_EQ(CreateBitmap(&picture, width, height, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT),
            IMAGING_SUCCESS);
        for (LONG y = 0; y < height; ++y)
            for (LONG x = 0; x < width; ++x) {
                BYTE* p = picture.Row(y) + x * 3;
                p[0] = BYTE(x);
                p[1] = BYTE(y);
                p[2] = BYTE((x / 40 + y / 40) % 2 ? 220 : 40);
            }
        ASSERT_EQ(SaveImageFile(file.string(), &picture, IMAGE_FORMAT_JPEG, 24, 90), IMAGING_SUCCESS);
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Screens, WindowFitJourney,
    ::testing::Combine(::testing::Values(false, true), ::testing::Values("1280x800", "1366x768")), x11desktop::ScreenName);

// A run of a stack over a photo: the run window, its Close and Save Log buttons on the screen.
TEST_P(WindowFitJourney, TheRunWindowFitsTheScreenWithItsButtons)
{
    WritePhoto(m_root / "photo.jpg", 1600, 1000);
    fs::create_directories(m_root / "out");
    const fs::path stack = m_root / "fit.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>40</width><aspectedge>width</aspectedge>"
                            "</action><action type=\"builtin__savefile\"><destfolder>"
                         << (m_root / "out").string()
                         << "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype>"
                            "</action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window main = m_desktop.WaitFor("Vornalt - fit.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    ExpectInside(main, "main");
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u);
    ExpectInside(open, "open");
    ASSERT_TRUE(m_desktop.Type(open, "photo.jpg"));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Alt_L));
    ASSERT_TRUE(m_desktop.Key(main, XK_r));
    const Window runner = m_desktop.WaitFor("Stack Runner");
    ASSERT_NE(runner, 0u);
    m_desktop.Step("waiting for the output");
    ASSERT_TRUE(m_desktop.WaitUntil([&] { return fs::exists(m_root / "out" / "photo.jpg"); }, 60s));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(runner, "runner");
    ASSERT_TRUE(m_desktop.Key(runner, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Stack Runner"));
    ASSERT_TRUE(m_desktop.Activate(main));
    // The photo's row, first in the Source Files list at this DPI, chosen; then Targets > Preview.
    m_desktop.Click(main, 100, 216);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_t, XK_Alt_L));
    ASSERT_TRUE(m_desktop.Key(main, XK_p));
    const Window viewer = m_desktop.WaitFor("Image Viewer", 20s);
    ASSERT_NE(viewer, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(viewer, "viewer");
    // In the middle of the main window, as the program's dialogs open.
    const Geometry g = m_desktop.Where(main), v = m_desktop.Where(viewer);
    EXPECT_NEAR(v.x + v.width / 2, g.x + g.width / 2, 2) << GeometryText(v);
    EXPECT_NEAR(v.y + v.height / 2, g.y + g.height / 2, 2) << GeometryText(v);
    m_desktop.EndProgram();
}

// The tallest properties dialog (Email), the Customize sheet and a message box of the main
// window: each inside the work area.
TEST_P(WindowFitJourney, DialogsAndMessageBoxesFitTheScreen)
{
    std::ofstream(m_root / "fake.jpg") << "a text file named like a picture\n";
    const fs::path stack = m_root / "mail.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin_email\"><smtp_host>127.0.0.1</smtp_host></action></stack>\n";
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window main = m_desktop.WaitFor("Vornalt - mail.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    ExpectInside(main, "main_mail");

    // The Email row of the stack list, its properties by a double click.
    m_desktop.Click(main, 60, 670, 2);
    const Window properties = m_desktop.WaitFor("Properties: Email", 20s);
    ASSERT_NE(properties, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(properties, "properties_email");
    ASSERT_TRUE(m_desktop.Key(properties, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Email"));

    // A file named like a picture that holds text: the refusal box says why, over the window.
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(m_desktop.Type(open, "fake.jpg"));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    const Window box = m_desktop.WaitFor("Vornalt", 20s);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(box, "refusal_box");
    const Geometry g = m_desktop.Where(main), b = m_desktop.Where(box);
    EXPECT_NEAR(b.x + b.width / 2, g.x + g.width / 2, 2) << GeometryText(b);
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));

    // Customize, from the context menu of the bars.
    ASSERT_TRUE(m_desktop.Activate(main));
    m_desktop.Step("the bars' context menu");
    m_desktop.MoveTo(g.x + 500, g.y + 93);
    XTestFakeButtonEvent(m_x, 3, True, 0);
    XTestFakeButtonEvent(m_x, 3, False, 0);
    XSync(m_x, False);
    ASSERT_TRUE(m_desktop.WaitIdle());
    // "Customize...", the menu's second item at this DPI, below the pointer.
    m_desktop.ClickScreen(g.x + 600, g.y + 144);
    const Window customize = m_desktop.WaitFor("Customize", 20s);
    ASSERT_NE(customize, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(customize, "customize");
    ASSERT_TRUE(m_desktop.Key(customize, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Customize"));
    m_desktop.EndProgram();
}


// Twelve text files named like pictures chosen at once: the refusal box names ten of them with
// why, and lies inside the work area with its OK button, which answers it.
TEST_P(WindowFitJourney, ARefusalBoxOfManyFilesFitsTheScreen)
{
    std::string names;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "holiday-by-the-sea-" + std::to_string(100 + i) + ".jpg";
        std::ofstream(m_root / name) << "a text file named like a picture\n";
        names += "\"" + name + "\" ";
    }
    ASSERT_TRUE(m_desktop.StartVornalt());
    const Window main = m_desktop.WaitFor("Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(m_desktop.Type(open, names));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    const Window box = m_desktop.WaitFor("Vornalt", 20s);
    ASSERT_NE(box, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(box, "refusal_box_of_many");
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    EXPECT_TRUE(m_desktop.WaitGone("Vornalt", 20s));
    m_desktop.EndProgram();
}
