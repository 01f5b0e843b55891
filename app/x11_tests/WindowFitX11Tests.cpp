// Every window the program opens lies inside the work area of the screens users have, a
// laptop's 1280 x 800 and a 1366 x 768, at 192 DPI, bare and under openbox: the run window with
// its buttons, the property dialogs, the Customize sheet, the image viewer and the message
// boxes. XTest drives the program as a hand would; the screenshots go to the test output folder.

#include "platform/base/Unicode.h"
#include "platform/gdi/Gdi.h"
#include "platform/imaging/ImageFile.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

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
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_s, XK_r));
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
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_t, XK_p));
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

namespace {

// The rows of `shot` in which `color` covers at least `least` pixels, as [first, last] of the
// first such run of rows (-1, -1 when none).
std::pair<int, int> RowsOf(const x11desktop::Shot& shot, unsigned long color, int least)
{
    int first = -1, last = -1;
    for (int y = 0; y < shot.height; ++y) {
        int count = 0;
        for (int x = 0; x < shot.width; ++x)
            count += shot.At(x, y) == color;
        if (count >= least) {
            if (first < 0)
                first = y;
            last = y;
        } else if (first >= 0) {
            break;
        }
    }
    return { first, last };
}

// Whether `text` shows in `shot` as a dialog draws it at 192 DPI ("MS Shell Dlg", 8 points),
// black on `face`: its pixels drawn here, looked for anywhere in the shot (a few may differ where
// a neighbour's ink reaches in).
bool Shows(const x11desktop::Shot& shot, const std::u16string& text, unsigned long face)
{
    HDC dc = CreateCompatibleDC(nullptr);
    LOGFONTW lf {};
    lf.lfHeight = -21;
    lf.lfWeight = 400;
    lf.lfCharSet = 1;
    std::copy_n(u"MS Shell Dlg", 12, lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size {};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    HBITMAP bitmap = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    const COLORREF back = RGB(face >> 16 & 0xFF, face >> 8 & 0xFF, face & 0xFF);
    HBRUSH brush = CreateSolidBrush(back);
    RECT all { 0, 0, size.cx, size.cy };
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    DrawTextW(dc, text.c_str(), int(text.size()), &all, DT_SINGLELINE | DT_NOPREFIX);
    struct Pixel {
        int x, y;
        unsigned long color;
    };
    std::vector<Pixel> ink, rest;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            const unsigned long p = (unsigned long)(GetRValue(c)) << 16 | (unsigned long)(GetGValue(c)) << 8 | GetBValue(c);
            (p == face ? rest : ink).push_back({ x, y, p });
        }
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(bitmap);
    DeleteObject(font);
    DeleteDC(dc);
    if (ink.empty())
        return false;
    // A few ink pixels spread over the text first: most places fail on them at once.
    std::vector<Pixel> probes;
    for (size_t i = 0; i < ink.size(); i += std::max<size_t>(1, ink.size() / 12))
        probes.push_back(ink[i]);
    ink.insert(ink.end(), rest.begin(), rest.end());
    const size_t allowed = ink.size() / 50;
    auto near = [](unsigned long a, unsigned long b) {
        for (int shift : { 0, 8, 16 })
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24)
                return false;
        return true;
    };
    for (int y = 0; y + size.cy <= shot.height; ++y)
        for (int x = 0; x + size.cx <= shot.width; ++x) {
            int missed = 0;
            for (const Pixel& p : probes)
                if (!near(shot.At(x + p.x, y + p.y), p.color) && ++missed > 1)
                    break;
            if (missed > 1)
                continue;
            size_t differing = 0;
            for (const Pixel& p : ink)
                if (!near(shot.At(x + p.x, y + p.y), p.color) && ++differing > allowed)
                    break;
            if (differing <= allowed)
                return true;
        }
    return false;
}

// The blue the most pixels of `shot` have: a selected row's highlight.
unsigned long Highlight(const x11desktop::Shot& shot)
{
    std::map<unsigned long, int> counts;
    for (unsigned long p : shot.pixels) {
        const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
        if (b > r + 60 && b > g + 60)
            ++counts[p];
    }
    unsigned long best = 0;
    int most = 0;
    for (const auto& [color, count] : counts)
        if (count > most)
            best = color, most = count;
    return best;
}

} // namespace

// Save File's Browse at 192 DPI: the folder picker opens at the folder the field names, and its
// rows are as tall as their text: the selected folder's name ("tmp", whose "p" hangs below the
// line) lies inside its highlight, not cut by it. OK there keeps that folder.
TEST_P(WindowFitJourney, TheFolderPickerOpensAtTheFieldsFolderAndItsRowsHoldTheirText)
{
    const fs::path folder = m_root / "out" / "tmp";
    fs::create_directories(folder);
    const fs::path stack = m_root / "save.stack";
    const std::string written = "<stack><action type=\"builtin__savefile\"><destfolder>" + folder.string()
        + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action></stack>";
    std::ofstream(stack) << written;
    ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
    const Window main = m_desktop.WaitFor("Vornalt - save.stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    // The Save File row of the stack list, its properties by a double click.
    m_desktop.Click(main, 60, 670, 2);
    const Window properties = m_desktop.WaitFor("Properties: Save File", 20s);
    ASSERT_NE(properties, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(properties, XK_b, XK_Alt_L));
    const Window picker = m_desktop.WaitFor("Browse For Folder", 20s);
    ASSERT_NE(picker, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ExpectInside(picker, "folder_picker");

    const x11desktop::Shot shot = m_desktop.CaptureSettled(picker);
    const unsigned long highlight = Highlight(shot);
    const auto [top, bottom] = RowsOf(shot, highlight, 8);
    ASSERT_GE(top, 0) << "no selected row";
    // The selected name's ink: what is not the highlight inside its columns (white letters; the
    // dotted focus frame on its edges is no white), in its rows.
    int left = shot.width, right = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.At(x, y) == highlight)
                left = std::min(left, x), right = std::max(right, x);
    int inkTop = -1, inkBottom = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left + 1; x < right; ++x) {
            const unsigned long p = shot.At(x, y);
            if ((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200) {
                if (inkTop < 0)
                    inkTop = y;
                inkBottom = y;
                break;
            }
        }
    ASSERT_GE(inkTop, 0) << "no name in the selected row";
    EXPECT_GT(inkTop, top) << "the name is cut at the top of its row (" << top << "-" << bottom << ")";
    EXPECT_LT(inkBottom, bottom) << "the name is cut at the foot of its row (" << top << "-" << bottom << ")";

    // OK takes the folder selected, which is the one the field named; the saved stack says so.
    ASSERT_TRUE(m_desktop.Key(picker, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Browse For Folder"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Save File"));
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
    std::string saved;
    ASSERT_TRUE(m_desktop.Await("the stack saved", [&] {
        saved = x11desktop::ReadText(stack);
        return saved != written && saved.find("</stack>") != std::string::npos;
    }));
    EXPECT_NE(saved.find("<destfolder>" + folder.string() + "</destfolder>"), std::string::npos) << saved;
    m_desktop.EndProgram();
}

// Browse of a Save File whose folder is written with "./", "../", doubled slashes or a hidden
// folder on its way: the picker opens at that folder, and OK gives it back as a plain path, where
// the picker used to lose its way and hand back the home folder.
TEST_P(WindowFitJourney, TheFolderPickerOpensAtAFolderWrittenInAnyWay)
{
    const fs::path folder = m_root / "out" / ".drafts" / "2024";
    fs::create_directories(folder);
    fs::create_directories(m_root / "out" / "2025");
    const std::string out = (m_root / "out").string();
    struct Case {
        const char* name;
        std::string written;
    };
    const Case cases[] = {
        { "dot", out + "/./.drafts/2024" },
        { "dot_dot", out + "/2025/../.drafts/2024/" },
        { "doubled_slashes", out + "//.drafts///2024" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stack = m_root / "save.stack";
        const std::string written = "<stack><action type=\"builtin__savefile\"><destfolder>" + c.written
            + "</destfolder><filenametemplate>%o</filenametemplate><destfiletype>2</destfiletype></action></stack>";
        std::ofstream(stack) << written;
        ASSERT_TRUE(m_desktop.StartVornalt({ stack.string() }));
        const Window main = m_desktop.WaitFor("Vornalt - save.stack");
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Activate(main));
        m_desktop.Click(main, 60, 670, 2);
        const Window properties = m_desktop.WaitFor("Properties: Save File", 20s);
        ASSERT_NE(properties, 0u);
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Key(properties, XK_b, XK_Alt_L));
        const Window picker = m_desktop.WaitFor("Browse For Folder", 20s);
        ASSERT_NE(picker, 0u);
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_TRUE(m_desktop.Screenshot(picker,
            fs::path(VORNALT_TEST_OUTPUT_DIR) / ("fit_folder_picker_" + std::string(c.name) + Suffix() + ".png")));
        ASSERT_TRUE(m_desktop.Key(picker, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone("Browse For Folder"));
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone("Properties: Save File"));
        ASSERT_TRUE(m_desktop.Activate(main));
        ASSERT_TRUE(m_desktop.Key(main, XK_s, XK_Control_L));
        std::string saved;
        ASSERT_TRUE(m_desktop.Await("the stack saved", [&] {
            saved = x11desktop::ReadText(stack);
            return saved != written && saved.find("</stack>") != std::string::npos;
        }));
        EXPECT_NE(saved.find("<destfolder>" + folder.string() + "</destfolder>"), std::string::npos) << saved;
        m_desktop.EndProgram();
        ASSERT_TRUE(m_desktop.WaitGone("Vornalt - save.stack"));
    }
}

// Twelve text files named like pictures in a folder deeper than the screen is wide: the refusal
// box names each file it lists, the folder part of its path shortened, and keeps inside the work
// area with its button.
TEST_P(WindowFitJourney, ARefusalBoxNamesTheFilesOfAFolderDeeperThanTheScreenIsWide)
{
    // The same depth wherever the test runs: the path is wider than the screen.
    fs::path deep = m_root;
    for (int i = 0; deep.native().size() < 240; ++i)
        deep /= "summer-holiday-by-the-sea-" + std::to_string(2010 + i);
    fs::create_directories(deep);
    std::string names;
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "photo-" + std::to_string(100 + i) + ".jpg";
        std::ofstream(deep / name) << "a text file named like a picture\n";
        names += "\"" + name + "\" ";
    }
    // Started there, its file dialog opens there.
    ASSERT_TRUE(m_desktop.StartVornalt({}, deep));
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
    ExpectInside(box, "refusal_box_of_a_deep_folder");
    const x11desktop::Shot shot = m_desktop.CaptureSettled(box);
    // The face beside the icon, left of the text.
    const unsigned long face = shot.At(14, shot.height / 2);
    // The box lists the first ten, each named where a user reads it.
    for (int i = 1; i <= 10; ++i) {
        const std::u16string name = u"/photo-" + Utf8ToUtf16(std::to_string(100 + i)) + u".jpg:";
        EXPECT_TRUE(Shows(shot, name, face)) << Utf16ToUtf8(name) << " is not in the box";
    }
    ASSERT_TRUE(m_desktop.Key(box, XK_Return));
    EXPECT_TRUE(m_desktop.WaitGone("Vornalt", 20s));
    m_desktop.EndProgram();
}

// The image viewer is a window of its own beside the main window: while a dialog of the main
// window is up (About), the dialog tells the window manager it is modal and the viewer does not.
TEST_P(WindowFitJourney, OnlyTheDialogOfAModalLoopSaysItIsModal)
{
    WritePhoto(m_root / "photo.jpg", 640, 480);
    ASSERT_TRUE(m_desktop.StartVornalt());
    const Window main = m_desktop.WaitFor("Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    const Window open = m_desktop.OpenTargetFileDialog(main);
    ASSERT_NE(open, 0u);
    ASSERT_TRUE(m_desktop.Type(open, "photo.jpg"));
    ASSERT_TRUE(m_desktop.Key(open, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Open"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Activate(main));
    // The photo's row, first in the Source Files list at this DPI, chosen; then Targets > Preview.
    m_desktop.Click(main, 100, 216);
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_t, XK_p));
    const Window viewer = m_desktop.WaitFor("Image Viewer", 20s);
    ASSERT_NE(viewer, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_FALSE(m_desktop.NetState(viewer, "_NET_WM_STATE_MODAL"));

    // Help > About from the main window.
    ASSERT_TRUE(m_desktop.Activate(main));
    ASSERT_TRUE(m_desktop.MenuItem(main, XK_h, XK_a));
    const Window about = m_desktop.WaitFor(x11desktop::kBoxTitle, 20s);
    ASSERT_NE(about, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_TRUE(m_desktop.Await("About to say it is modal", [&] { return m_desktop.NetState(about, "_NET_WM_STATE_MODAL"); }, 10s));
    EXPECT_FALSE(m_desktop.NetState(viewer, "_NET_WM_STATE_MODAL")) << "the viewer says it is a modal dialog";
    EXPECT_TRUE(m_desktop.Screenshot(DefaultRootWindow(m_x),
        fs::path(VORNALT_TEST_OUTPUT_DIR) / ("fit_viewer_and_about" + Suffix() + ".png")));
    ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone(x11desktop::kBoxTitle));
    m_desktop.EndProgram();
}
