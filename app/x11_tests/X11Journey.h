#pragma once
// What the program's journeys share: a desktop with a home of its own, started under openbox
// (parameter true) or bare, and the steps every journey takes. Screenshots are kept as
// <prefix><name>_openbox.png or <prefix><name>_bare.png.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Desktop.h"
#include "platform/imaging/ImageFile.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace x11desktop {

constexpr const char* kBoxTitle = "Vornalt";

// A 2100 x 1500 PNG of noise (about 9 MB, and an archive of it as large): more than the socket
// buffers take, so that an upload of it is still under way when a stop comes.
inline bool WriteNoisePicture(const std::filesystem::path& path, unsigned seed)
{
    ImageBitmap noise;
    if (CreateBitmap(&noise, 2100, 1500, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT) != IMAGING_SUCCESS)
        return false;
    unsigned state = seed;
    for (LONG y = 0; y < noise.height; ++y)
        for (LONG x = 0; x < noise.width * 3; ++x) {
            state = state * 1103515245u + 12345u;
            noise.Row(y)[x] = BYTE(state >> 23);
        }
    return SaveImageFile(path.string(), &noise, IMAGE_FORMAT_PNG, 24, 0) == IMAGING_SUCCESS;
}

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string WindowManagerName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "UnderOpenbox" : "WithoutWindowManager";
}

class Journey : public ::testing::TestWithParam<bool> {
protected:
    explicit Journey(std::string home, std::string shotPrefix = {})
        : m_home(std::move(home)), m_shotPrefix(std::move(shotPrefix))
    {
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome(m_home));
        m_root = m_desktop.Home();
        ASSERT_TRUE(m_desktop.Start(GetParam())) << (GetParam() ? "Xvfb or openbox" : "Xvfb") << " did not start";
        m_x = m_desktop.X();
    }

    bool WithWindowManager() const { return GetParam(); }
    std::string Suffix() const { return GetParam() ? "_openbox" : "_bare"; }

    // Starts the program in `folder` and waits for its main window with this title, idle and active.
    Window Start(const std::vector<std::string>& arguments, const std::string& title,
        const std::filesystem::path& folder = {})
    {
        if (!m_desktop.StartVornalt(arguments, folder))
            return 0;
        const Window main = m_desktop.WaitFor(title);
        if (!main || !m_desktop.WaitIdle() || !m_desktop.Activate(main))
            return 0;
        return main;
    }

    // A click on a window's caption, as a user gives a window the keyboard back after a dialog.
    void Activate(Window window) { ASSERT_TRUE(m_desktop.Activate(window)) << "the window did not take the keyboard"; }
    // Closes the program from its window with nothing to ask about; it must end cleanly.
    void CloseProgram(Window main)
    {
        Activate(main);
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
    }

    void Shot(Window window, const std::string& name)
    {
        EXPECT_TRUE(m_desktop.Screenshot(
            window, std::filesystem::path(VORNALT_TEST_OUTPUT_DIR) / (m_shotPrefix + name + Suffix() + ".png")));
    }

    // The message box the program shows next, once it is drawn; its screenshot is kept under `name`.
    Window Box(const std::string& name)
    {
        const Window box = m_desktop.WaitFor(kBoxTitle);
        if (box) {
            EXPECT_TRUE(m_desktop.WaitIdle());
            Shot(box, name);
        }
        return box;
    }

    // A stack file: fit to 40 wide, save as JPEG into out/ under the source's name.
    std::filesystem::path WriteStack(const std::string& name)
    {
        std::filesystem::create_directories(m_root / "out");
        const std::filesystem::path stack = m_root / name;
        std::ofstream(stack) << "<stack><action type=\"builtin__resizeimage\"><width>40</width>"
                                "<aspectedge>width</aspectedge></action><action type=\"builtin__savefile\"><destfolder>"
                             << (m_root / "out").string()
                             << "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype>"
                                "</action></stack>\n";
        return stack;
    }

    std::filesystem::path m_root;
    Desktop m_desktop;
    Display* m_x = nullptr;

private:
    std::string m_home;
    std::string m_shotPrefix;
};

inline std::string GeometryText(const Geometry& g)
{
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" + std::to_string(g.height);
}

// With a window manager or without one, at this many pixels per inch.
using DpiParam = std::tuple<bool, int>;

inline std::string WindowManagerAndDpiName(const ::testing::TestParamInfo<DpiParam>& info)
{
    return std::string(std::get<0>(info.param) ? "UnderOpenbox_" : "WithoutWindowManager_")
        + std::to_string(std::get<1>(info.param)) + "dpi";
}

// With a window manager or without one, on a screen of this size ("WxH").
using ScreenParam = std::tuple<bool, std::string>;

inline std::string ScreenName(const ::testing::TestParamInfo<ScreenParam>& info)
{
    return std::string(std::get<0>(info.param) ? "UnderOpenbox_" : "WithoutWindowManager_") + std::get<1>(info.param);
}

// The journeys that run on screens of several sizes: a desktop with a home of its own, the screen
// of the parameter's size, under openbox or bare.
class ScreenJourneyBase : public ::testing::TestWithParam<ScreenParam> {
protected:
    explicit ScreenJourneyBase(std::string home) : m_home(std::move(home)) { }

    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome(m_home));
        m_root = m_desktop.Home();
        const std::string screen = std::string(std::get<1>(GetParam())) + "x24";
        ASSERT_TRUE(m_desktop.Start(WithWindowManager(), screen.c_str())) << "Xvfb or openbox did not start";
        m_x = m_desktop.X();
    }

    bool WithWindowManager() const { return std::get<0>(GetParam()); }
    std::string Suffix() const
    {
        return std::string("_") + std::get<1>(GetParam()) + (WithWindowManager() ? "_openbox" : "_bare");
    }

    // The work area: the window manager's when it says one, else the whole screen.
    Geometry Work()
    {
        const std::vector<long> v
            = m_desktop.Property(DefaultRootWindow(m_x), XInternAtom(m_x, "_NET_WORKAREA", False), XA_CARDINAL);
        if (v.size() >= 4)
            return Geometry { int(v[0]), int(v[1]), int(v[2]), int(v[3]) };
        return Geometry { 0, 0, DisplayWidth(m_x, DefaultScreen(m_x)), DisplayHeight(m_x, DefaultScreen(m_x)) };
    }
    bool Inside(const Geometry& g)
    {
        const Geometry w = Work();
        return g.x >= w.x && g.y >= w.y && g.x + g.width <= w.x + w.width && g.y + g.height <= w.y + w.height;
    }

    void SetDpi(int dpi) { m_desktop.SetDpi(dpi); }

    Desktop m_desktop;
    std::filesystem::path m_root;
    Display* m_x = nullptr;

private:
    std::string m_home;
};

} // namespace x11desktop
