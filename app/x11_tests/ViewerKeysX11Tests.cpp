// The picture viewer opened from the main window takes the keyboard at once: the first Escape
// hides it, at 96 and 192 DPI, bare and under openbox. XTest types as a hand would.

#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <string>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::DpiParam;

// Each run takes a tuple: first whether openbox runs, then the DPI. SetUp prepares the home folder
// and the desktop from it; the test then writes a photo into that home, adds it through the file
// dialog, previews it and sends a single Escape.
class ViewerKeysJourney : public ::testing::TestWithParam<DpiParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-viewer-keys"));
        ASSERT_TRUE(m_desktop.Start(std::get<0>(GetParam()))) << "Xvfb or openbox did not start";
        m_desktop.SetDpi(std::get<1>(GetParam()));
    }
    std::string Suffix() const
    {
        // For example "_192dpi_openbox" or "_96dpi_bare", so that the four runs don't overwrite
        // each other's screenshot.
        return "_" + std::to_string(std::get<1>(GetParam())) + "dpi" + (std::get<0>(GetParam()) ? "_openbox" : "_bare");
    }
    void WritePhoto(const fs::path& file)
    {
        ImageBitmap picture;
        ASSERT_EQ(CreateBitmap(&picture, 320, 240, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT), IMAGING_SUCCESS);
        for (LONG y = 0; y < picture.height; ++y)
            for (LONG x = 0; x < picture.width; ++x) {
                // Three bytes a pixel at 24 bits, in the order blue, green, red.
                BYTE* p = picture.Row(y) + x * 3;
                // The cast wraps: column 255 gives 255, column 256 starts again at 0. Rows end at
                // 239 and don't wrap.
                p[0] = BYTE(x);
                p[1] = BYTE(y);
                p[2] = 128;
            }
        ASSERT_EQ(SaveImageFile(file.string(), &picture, IMAGE_FORMAT_JPEG, 24, 90), IMAGING_SUCCESS);
    }

    x11desktop::Desktop m_desktop;
};

} // namespace

// Two by two values make four runs; their order here must match the std::get indices in the
// fixture and the test.
INSTANTIATE_TEST_SUITE_P(Desktops, ViewerKeysJourney, ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)),
    x11desktop::WindowManagerAndDpiName);

TEST_P(ViewerKeysJourney, TheFirstEscapeHidesAFreshlyOpenedViewer)
{
    const fs::path root = m_desktop.Home();
    WritePhoto(root / "photo.jpg");
    ASSERT_TRUE(m_desktop.StartVornalt());
    const Window main = m_desktop.WaitFor("Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u);
    // A bare name, so the dialog has to be looking in the home folder, where the photo was
    // written.
    ASSERT_TRUE(m_desktop.Type(open, "photo.jpg"));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    ASSERT_TRUE(m_desktop.WaitFocus(main));
    ASSERT_TRUE(m_desktop.WaitIdle());
    // The photo's row, first in the Source Files list, chosen; then Targets > Preview.
    m_desktop.Click(main, 60, std::get<1>(GetParam()) == 96 ? 134 : 216);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_t, XK_p));
    const Window viewer = m_desktop.WaitFor("Image Viewer", 20s);
    ASSERT_NE(viewer, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_TRUE(m_desktop.Screenshot(viewer, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("viewer_keys_viewer" + Suffix() + ".png")));
    // Neither Activate nor Click is called on the viewer before this key: either could give it the
    // keyboard focus it must take by itself.
    ASSERT_TRUE(m_desktop.Key(viewer, XK_Escape));
    // EXPECT rather than ASSERT, so that EndProgram still runs when the viewer stays open.
    EXPECT_TRUE(m_desktop.WaitGone("Image Viewer", 10s)) << "the first Escape left the viewer open";
    m_desktop.EndProgram();
}
