/*
 * Drives the button image editor through injected input and commands, then checks the picture's
 * pixels, its undo and redo counts, the clipboard, imported files and the image handed back. Run
 * opens the dialog modally and calls a script on its first idle time; the script queues further
 * steps with Idle().Then, so that each sees the result of the clicks before it, and the script or
 * its last step ends the dialog. PixelPoint maps image pixels to screen points. Some tests of
 * 32-bit images build a DIB section and read the stored bits, because a plain colour would hide
 * the opacity.
 */
#include "toolkit/controls/customize/ImageEditor.h"
#include "toolkit/controls/customize/CustomizeSheet.h"

#include "platform/controls/CommonControls.h"
#include "platform/imaging/ImageFile.h"
#include "platform/shell/Clipboard.h"
#include "platform/testkit/CommonDialogs.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The colour a new editor draws with: the tests expect black wherever they click without choosing
// a colour first.
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);

class ImageEditorTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
    }

    // Runs the editor with `script` called on its first idle time; the script ends it.
    INT_PTR Run(CJQWImageEditorDlg& dialog, std::function<void(HWND)> script)
    {
        // Queued before DoModal, which doesn't return until the script closes the dialog. The
        // lambda holds its own copy of script but just a reference to dialog, which the caller
        // keeps alive during the call.
        Idle().Then([&dialog, script] {
            HWND box = testkit::FindTopLevel({ nullptr, u"Button Editor" });
            ASSERT_NE(box, nullptr);
            ASSERT_EQ(box, dialog.m_hWnd);
            script(box);
        });
        return dialog.DoModal();
    }

    // The screen point of an image pixel of the picture.
    static POINT PixelPoint(CJQWImageEditorDlg& dialog, int x, int y)
    {
        // Aims at the middle of the enlarged cell: with cells of 12 by 12, pixel (2, 3) becomes
        // the client point (30, 42). The picture's window must exist, so this is called while the
        // dialog runs.
        const CSize cell = dialog.GetPicture().GetCellSize();
        return testkit::ClientPoint(dialog.GetPicture().m_hWnd, x * cell.cx + cell.cx / 2, y * cell.cy + cell.cy / 2);
    }
    // SendMessage returns after the command has been handled, so a check may follow directly;
    // injected clicks need a later idle step instead.
    static void Command(HWND box, UINT id) { ::SendMessageW(box, WM_COMMAND, id, 0); }

    std::string Path(const char* name) const { return Folder() + "/" + name; }
    std::u16string WidePath(const char* name) const
    {
        const std::string path = Path(name);
        return std::u16string(path.begin(), path.end());
    }
    static std::string Golden(const char* name)
    {
        return std::string(VORNALT_SOURCE_DIR) + "/toolkit/controls/tests/goldens/" + name;
    }
};

TEST_F(ImageEditorTest, ThePictureFitsWholeCellsToItsWindow)
{
    CWnd parent;
    parent.CreateEx(0, AfxRegisterWndClass(0), u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr);
    CJQWImageEditorPicture picture;
    picture.Create(u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(0, 0, 200, 200), &parent, 100);
    // A window of 200 gives 200 / 16 = 12 whole pixels to a cell. The picture then shrinks to 16 *
    // 12 + 1 = 193, so no partial cell is left at the edge.
    picture.Init(nullptr, 16, 16);
    EXPECT_EQ(picture.GetCellSize(), CSize(12, 12));
    CRect rc;
    picture.GetClientRect(&rc);
    EXPECT_EQ(rc.Size(), CSize(193, 193));
    parent.DestroyWindow();
}

TEST_F(ImageEditorTest, APencilClickOnItsOwnColourErasesAndToolButtonsFollowTheState)
{
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        testkit::Click(PixelPoint(dialog, 2, 3));
        // Idle steps run in the order they were queued, each after the input before it has been
        // handled. The second click lands on a pixel that already has the drawing colour.
        Idle().Then([&] {
            EXPECT_EQ(dialog.GetPicture().GetPixelColor(2, 3), kBlack);
            testkit::Click(PixelPoint(dialog, 2, 3));
        });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetPicture().GetPixelColor(2, 3), kImageEditorTransparent);
            EXPECT_EQ(dialog.GetPicture().GetUndoCount(), 2u);
            // The idle update has checked the pencil and enabled undo, but not redo.
            HWND tools = ::GetDlgItem(box, 0xE800);
            ASSERT_NE(tools, nullptr);
            EXPECT_TRUE(::SendMessageW(tools, TB_ISBUTTONCHECKED, ID_IMAGEEDITOR_PENCIL, 0));
            EXPECT_FALSE(::SendMessageW(tools, TB_ISBUTTONCHECKED, ID_IMAGEEDITOR_LINE, 0));
            EXPECT_TRUE(::SendMessageW(tools, TB_ISBUTTONENABLED, ID_IMAGEEDITOR_UNDO, 0));
            EXPECT_FALSE(::SendMessageW(tools, TB_ISBUTTONENABLED, ID_IMAGEEDITOR_REDO, 0));
            // A click on a tool button goes through the toolbar to the dialog.
            RECT button {};
            ::SendMessageW(tools, TB_GETRECT, ID_IMAGEEDITOR_LINE, LPARAM(&button));
            testkit::Click(testkit::ClientPoint(tools, (button.left + button.right) / 2, (button.top + button.bottom) / 2));
        });
        Idle().Then([&, box] {
            // The click on the toolbar button has chosen tool 3, and one more idle update has
            // moved the check mark to it.
            EXPECT_EQ(dialog.GetCurrentTool(), 3);
            EXPECT_TRUE(::SendMessageW(::GetDlgItem(box, 0xE800), TB_ISBUTTONCHECKED, ID_IMAGEEDITOR_LINE, 0));
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
        });
    });
}

// The tool buttons' tips are their strings after the first line break.
TEST_F(ImageEditorTest, ToolButtonTipsAreTheTextAfterTheStringsLineBreak)
{
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        HWND tools = ::GetDlgItem(box, 0xE800);
        ASSERT_NE(tools, nullptr);
        HWND tips = HWND(::SendMessageW(tools, TB_GETTOOLTIPS, 0, 0));
        const std::pair<UINT, std::u16string> cases[] = {
            { 9135, u"Pencil" }, { 9136, u"Fill Color" }, { 9137, u"Pick Color" }, { 9138, u"Line" },
            { 9139, u"Rectangle" }, { 9140, u"Ellipse" }, { 9141, u"Copy" }, { 9142, u"Paste" },
            { 9143, u"Clear" }, { 9144, u"Undo" }, { 9145, u"Redo" }, { 9146, u"Import from File" },
        };
        for (const auto& [id, text] : cases) {
            // Asks the dialog for the tip text directly, with the notification a tooltip would
            // send, so no hovering or waiting is needed. The record starts zeroed; lpszText is
            // null unless the dialog fills it in.
            NMTTDISPINFOW info {};
            info.hdr.hwndFrom = tips;
            info.hdr.idFrom = id;
            info.hdr.code = TTN_NEEDTEXTW;
            ::SendMessageW(box, WM_NOTIFY, 0, LPARAM(&info));
            ASSERT_NE(info.lpszText, nullptr) << id;
            EXPECT_EQ(std::u16string(info.lpszText), text) << id;
        }
        ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
}

TEST_F(ImageEditorTest, SixteenStepsAreKeptAndANewStrokeEmptiesRedo)
{
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        // Seventeen strokes on separate pixels: i 0 to 15 fill the top row, and i 16 falls on (0,
        // 1). No pixel is clicked twice, since a second click would erase.
        for (int i = 0; i < 17; ++i)
            testkit::Click(PixelPoint(dialog, i % 16, i / 16));
        Idle().Then([&, box] {
            CJQWImageEditorPicture& picture = dialog.GetPicture();
            // One more stroke than the limit, so the oldest step has been dropped.
            EXPECT_EQ(picture.GetUndoCount(), 16u);
            // Sixteen of these undo a step; the other four find nothing left and must change
            // nothing.
            for (int i = 0; i < 20; ++i)
                Command(box, ID_IMAGEEDITOR_UNDO);
            EXPECT_EQ(picture.GetRedoCount(), 16u);
            // What is left is the image after the first stroke.
            EXPECT_EQ(picture.GetPixelColor(0, 0), kBlack);
            EXPECT_EQ(picture.GetPixelColor(1, 0), kImageEditorTransparent);
            Command(box, ID_IMAGEEDITOR_REDO);
            EXPECT_EQ(picture.GetPixelColor(1, 0), kBlack);
            // Fifteen steps can still be redone at this point; drawing must discard them.
            testkit::Click(PixelPoint(dialog, 5, 5));
        });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetPicture().GetRedoCount(), 0u);
            ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
        });
    });
}

// A pencil stroke dragged off the picture of an alpha image changes no pixel the stroke never
// reached: neither its colour nor its opacity.
TEST_F(ImageEditorTest, APencilDraggedOffAnAlphaPictureLeavesTheEdgePixelsAsTheyWere)
{
    BITMAPINFO info {};
    // A positive height makes the rows bottom-up: the first 16 values in memory are the lowest
    // row.
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    std::fill_n(pixels, 256, 0u);
    pixels[15] = 0x8000FF00u; // bottom-up: the bottom-right pixel, half transparent green
    CJQWImageEditorDlg dialog;
    dialog.SetImage(CJQWIconImageHandle(source));
    // Reads the stored 32-bit value, opacity in the top byte, which GetPixelColor's plain colour
    // doesn't give. Rows are flipped: (2, 5) is index (15 - 5) * 16 + 2 = 162. GetImage is asked
    // at each call, because an edit may replace the bitmap.
    auto pixel = [&](int x, int y) {
        DIBSECTION section {};
        ::GetObjectW(HBITMAP(dialog.GetPicture().GetImage()->m_hObject), sizeof section, &section);
        return static_cast<const DWORD*>(section.dsBm.bmBits)[(15 - y) * 16 + x];
    };
    Run(dialog, [&](HWND box) {
        const CSize cell = dialog.GetPicture().GetCellSize();
        const HWND picture = dialog.GetPicture().m_hWnd;
        struct Case {
            POINT to;
            int x, y;
            // The stored value expected after the stroke. Pixels that were zero in the source are
            // expected as 0x00FFFEFF, the value the editor keeps for a transparent pixel, with
            // opacity 0.
            DWORD before;
        };
        // Past the bottom-right corner, past the bottom edge, past the right edge.
        const Case cases[] = {
            { testkit::ClientPoint(picture, 16 * cell.cx + 2, 16 * cell.cy + 2), 15, 15, 0x8000FF00u },
            { testkit::ClientPoint(picture, 2 * cell.cx + 1, 16 * cell.cy + 2), 2, 15, 0x00FFFEFFu },
            { testkit::ClientPoint(picture, 16 * cell.cx + 2, 7 * cell.cy + 1), 15, 7, 0x00FFFEFFu },
        };
        // The steps may run after this script has returned and its table is gone, so each captures
        // its own copy of c.
        for (const Case& c : cases) {
            Idle().Then([&dialog, c] {
                testkit::Press(PixelPoint(dialog, 2, 5));
                testkit::MoveTo(c.to);
                testkit::Release(c.to);
            });
            Idle().Then([&, c, box] {
                EXPECT_EQ(pixel(2, 5), 0xFF000000u) << "the pixel pressed is opaque black";
                EXPECT_EQ(pixel(c.x, c.y), c.before) << c.x << "," << c.y;
                Command(box, ID_IMAGEEDITOR_UNDO);
            });
        }
        Idle().Then([box] { ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0); });
    });
    ::DeleteObject(source);
}

TEST_F(ImageEditorTest, ShapesFillMovesAndPicking)
{
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        CJQWImageEditorPicture& picture = dialog.GetPicture();
        // A rectangle from (2, 2) to (6, 5) stops one pixel before the larger corner.
        Command(box, ID_IMAGEEDITOR_RECTANGLE);
        testkit::Drag(PixelPoint(dialog, 2, 2), PixelPoint(dialog, 6, 5));
        Idle().Then([&, box] {
            EXPECT_EQ(picture.GetUndoCount(), 1u) << "one stroke is one step";
            EXPECT_EQ(picture.GetPixelColor(2, 2), kBlack);
            EXPECT_EQ(picture.GetPixelColor(5, 4), kBlack);
            EXPECT_EQ(picture.GetPixelColor(6, 5), kImageEditorTransparent);
            EXPECT_EQ(picture.GetPixelColor(3, 3), kImageEditorTransparent);
            // Fill the inside red: the outline holds it.
            testkit::Click(testkit::Center(::GetDlgItem(box, 9916)));
            // The click on control 9916 chooses red, so the fill colour differs from the black
            // outline and the flood stops there.
            Command(box, ID_IMAGEEDITOR_FILL);
            testkit::Click(PixelPoint(dialog, 3, 3));
        });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetSelectedColor(), kRed);
            EXPECT_EQ(picture.GetPixelColor(3, 3), kRed);
            EXPECT_EQ(picture.GetPixelColor(4, 3), kRed);
            EXPECT_EQ(picture.GetPixelColor(8, 8), kImageEditorTransparent);
            // Picking takes the colour into the custom picker and goes back to the fill tool.
            testkit::Click(testkit::Center(::GetDlgItem(box, 9900)));
            // Control 9900 was clicked first to move the selection to another picker; the red
            // found in the custom picker can then come just from the picked pixel.
            Command(box, ID_IMAGEEDITOR_PICK);
            testkit::Click(PixelPoint(dialog, 3, 3));
        });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetCustomPicker().m_color, kRed);
            EXPECT_TRUE(dialog.GetCustomPicker().m_bSelected);
            EXPECT_FALSE(dialog.GetPalettePicker(0)->m_bSelected);
            EXPECT_EQ(dialog.GetCurrentTool(), 1);
            // Four moves left and four right lose the two columns that went out.
            for (int i = 0; i < 4; ++i)
                Command(box, ID_IMAGEEDITOR_MOVE_LEFT);
            // The outline covers columns 2 to 5. Moving left by 4 pushes columns 2 and 3 out and
            // puts 4 and 5 at 0 and 1; moving back returns those two, and the freed columns are
            // transparent.
            for (int i = 0; i < 4; ++i)
                Command(box, ID_IMAGEEDITOR_MOVE_RIGHT);
            EXPECT_EQ(picture.GetPixelColor(2, 2), kImageEditorTransparent);
            EXPECT_EQ(picture.GetPixelColor(3, 3), kImageEditorTransparent);
            EXPECT_EQ(picture.GetPixelColor(4, 3), kRed);
            EXPECT_EQ(picture.GetPixelColor(5, 4), kBlack);
            Command(box, ID_IMAGEEDITOR_MOVE_DOWN);
            EXPECT_EQ(picture.GetPixelColor(5, 5), kBlack);
            Command(box, ID_IMAGEEDITOR_CLEAR);
            // Clearing leaves no image object at all, not a blank one, so GetImage may return null
            // while the editor is open.
            EXPECT_EQ(picture.GetImage(), nullptr);
            Command(box, ID_IMAGEEDITOR_UNDO);
            EXPECT_EQ(picture.GetPixelColor(5, 5), kBlack);
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
        });
    });
}

// The custom picker opens the colour dialog: OK takes its colour, Cancel keeps the picker's own;
// either way the picker becomes the selected one and the pencil draws with it.
TEST_F(ImageEditorTest, TheCustomPickerTakesTheColourDialogsColourAndKeepsItsOwnOnCancel)
{
    constexpr COLORREF kChosen = RGB(10, 20, 30);
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        testkit::Click(testkit::Center(::GetDlgItem(box, IDC_IMAGEEDITOR_CUSTOM)));
        // Queued while the colour dialog is about to open: that dialog is modal too, and this step
        // runs inside its loop.
        Idle().Then([] { testkit::PickColor(kChosen); });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetCustomPicker().m_color, kChosen);
            EXPECT_TRUE(dialog.GetCustomPicker().m_bSelected);
            EXPECT_FALSE(dialog.GetPalettePicker(0)->m_bSelected);
            // Moves the selection away from the custom picker, so the cancelled dialog later has
            // something to change.
            testkit::Click(testkit::Center(::GetDlgItem(box, IDC_IMAGEEDITOR_TRANSPARENT)));
        });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetSelectedColor(), kImageEditorTransparent);
            EXPECT_FALSE(dialog.GetCustomPicker().m_bSelected);
            testkit::Click(testkit::Center(::GetDlgItem(box, IDC_IMAGEEDITOR_CUSTOM)));
        });
        // Escape cancels the colour dialog, not the editor, which the next steps still use.
        Idle().Then([] { testkit::Key(VK_ESCAPE); });
        Idle().Then([&] {
            EXPECT_EQ(dialog.GetCustomPicker().m_color, kChosen);
            EXPECT_TRUE(dialog.GetCustomPicker().m_bSelected);
            EXPECT_EQ(dialog.GetSelectedColor(), kChosen);
            testkit::Click(PixelPoint(dialog, 1, 1));
        });
        Idle().Then([&, box] {
            EXPECT_EQ(dialog.GetPicture().GetPixelColor(1, 1), kChosen);
            ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
        });
    });
}

// An alpha image shows over the 4-pixel squares as its alpha says, each channel f - a (f - c) / 255
// with f the square's grey; the preview blends it over the button face.
TEST_F(ImageEditorTest, AnAlphaImageShowsOverTheSquaresAsItsAlphaSays)
{
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    std::fill_n(pixels, 256, 0u);
    pixels[15 * 16] = 0x8000FF00u; // bottom-up: the top-left pixel, green at half opacity
    CJQWImageEditorDlg dialog;
    dialog.SetImage(CJQWIconImageHandle(source));
    Run(dialog, [&](HWND box) {
        const HWND picture = dialog.GetPicture().m_hWnd;
        const CSize cell = dialog.GetPicture().GetCellSize();
        ::RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const testkit::Capture shot = testkit::CaptureClient(picture);
        const int h = shot.height;
        // Gives the grey of the square under a window pixel. The division puts 0 in square 0 and 1
        // to 4 in square 1, so x 1 with j 1 sums to 2 and gives 255, while x 5 with j 1 sums to 3
        // and gives 235.
        auto square = [&](int x, int y) { // y from the top, the squares counted from the bottom
            const int j = h - 1 - y;
            return ((x + 3) / 4 + (j + 3) / 4) % 2 ? 235 : 255;
        };
        // Whole-number blending, where the division cuts towards zero. With a 128, f 235 and c 0
        // the quotient 30080 / 255 is 117, giving 118; with c 255 it is -2560 / 255 = -10, giving
        // 245.
        auto mix = [](int f, int a, int c) { return f - a * (f - c) / 255; };
        int light = 0, dark = 0;
        for (int y = 1; y < cell.cy; ++y)
            for (int x = 1; x < cell.cx; ++x) {
                const int f = square(x, y);
                (f == 255 ? light : dark)++;
                ASSERT_EQ(shot.ColorAt(x, y), RGB(mix(f, 128, 0), mix(f, 128, 255), mix(f, 128, 0))) << x << "," << y;
            }
        // Both greys must occur within the one cell, or the loop above would have tested a single
        // background.
        EXPECT_GT(light, 0);
        EXPECT_GT(dark, 0);
        // A transparent pixel is its square's grey.
        const int x = 5 * cell.cx + 2, y = 5 * cell.cy + 2;
        const int f = square(x, y);
        EXPECT_EQ(shot.ColorAt(x, y), RGB(f, f, f));

        const HWND preview = ::GetDlgItem(box, IDC_IMAGEEDITOR_PREVIEW);
        ::RedrawWindow(preview, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        const testkit::Capture small = testkit::CaptureClient(preview);
        // The preview centres the 16-pixel image in its height and starts it at x 10, so (10, top)
        // shows image pixel (0, 0) and (11, top + 1) shows (1, 1).
        const int top = (small.height - 16) / 2;
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
        EXPECT_EQ(small.ColorAt(11, top + 1), face) << "a transparent pixel shows the face";
        const COLORREF blended = small.ColorAt(10, top);
        // Half opacity is 128 of 255, not exactly one half, and the blend rounds, so a difference
        // of 2 is allowed. Green starts from 255 and so adds 128 to half the face.
        auto near = [](int value, int expected) { return value >= expected - 2 && value <= expected + 2; };
        EXPECT_TRUE(near(GetRValue(blended), GetRValue(face) / 2)) << std::hex << blended;
        EXPECT_TRUE(near(GetGValue(blended), 128 + GetGValue(face) / 2)) << std::hex << blended;
        EXPECT_TRUE(near(GetBValue(blended), GetBValue(face) / 2)) << std::hex << blended;
        ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    ::DeleteObject(source);
}

TEST_F(ImageEditorTest, CopyAndPasteThroughTheClipboard)
{
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        testkit::Click(PixelPoint(dialog, 1, 1));
        Idle().Then([&, box] {
            ::OpenClipboard(nullptr);
            ::EmptyClipboard();
            ::CloseClipboard();
            Command(box, ID_IMAGEEDITOR_COPY);
            // The clipboard was emptied first, so a bitmap found here was put there by the editor.
            ASSERT_TRUE(::IsClipboardFormatAvailable(CF_BITMAP));
            Command(box, ID_IMAGEEDITOR_CLEAR);
            Command(box, ID_IMAGEEDITOR_PASTE);
            CJQWImageEditorPicture& picture = dialog.GetPicture();
            EXPECT_EQ(picture.GetPixelColor(1, 1), kBlack);
            // Button-face pixels of a pasted bitmap are transparent again.
            EXPECT_EQ(picture.GetPixelColor(0, 0), kImageEditorTransparent);
            // The stroke, the clear and the paste; copying is no step.
            EXPECT_EQ(picture.GetUndoCount(), 3u);
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
        });
    });
}

// An alpha image copied and pasted back is the same image: colours and opacity of every pixel.
TEST_F(ImageEditorTest, AnAlphaImageCopiedAndPastedKeepsItsOpacity)
{
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    std::fill_n(pixels, 256, 0u);
    pixels[15 * 16] = 0x8000FF00u;     // top-left: green at half opacity
    pixels[15 * 16 + 1] = 0xFFFF0000u; // beside it: opaque red
    CJQWImageEditorDlg dialog;
    dialog.SetImage(CJQWIconImageHandle(source));
    auto pixel = [&](int x, int y) {
        DIBSECTION section {};
        ::GetObjectW(HBITMAP(dialog.GetPicture().GetImage()->m_hObject), sizeof section, &section);
        return static_cast<const DWORD*>(section.dsBm.bmBits)[(15 - y) * 16 + x];
    };
    Run(dialog, [&](HWND box) {
        Command(box, ID_IMAGEEDITOR_COPY);
        // Without the clear, a paste that did nothing would pass, since the old pixels would still
        // be there.
        Command(box, ID_IMAGEEDITOR_CLEAR);
        Command(box, ID_IMAGEEDITOR_PASTE);
        ASSERT_NE(dialog.GetPicture().GetImage(), nullptr);
        EXPECT_TRUE(dialog.GetPicture().GetImage()->m_bAlpha);
        EXPECT_EQ(pixel(0, 0), 0x8000FF00u);
        EXPECT_EQ(pixel(1, 0), 0xFFFF0000u);
        // Just the opacity byte is compared; the colour of a fully transparent pixel is left open.
        EXPECT_EQ(pixel(5, 5) >> 24, 0u) << "transparent stays transparent";
        ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    ::DeleteObject(source);
}

// Painting an alpha image with the transparent colour makes the pixels transparent: the fill,
// the pencil and the shapes alike leave no opacity behind.
TEST_F(ImageEditorTest, TheTransparentColourClearsTheOpacityOfAnAlphaImage)
{
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    // The black column at x 10 is the wall for the fill: red to its left, at x 0 to 9, is reached
    // from (3, 3), while (15, 15) must stay red.
    std::fill_n(pixels, 256, 0xFFFF0000u); // opaque red, split by an opaque black column
    for (int y = 0; y < 16; ++y)
        pixels[y * 16 + 10] = 0xFF000000u;
    CJQWImageEditorDlg dialog;
    dialog.SetImage(CJQWIconImageHandle(source));
    auto pixel = [&](int x, int y) {
        DIBSECTION section {};
        ::GetObjectW(HBITMAP(dialog.GetPicture().GetImage()->m_hObject), sizeof section, &section);
        return static_cast<const DWORD*>(section.dsBm.bmBits)[(15 - y) * 16 + x];
    };
    struct Case {
        const char* what;
        UINT tool;
        int x0, y0, x1, y1; // pressed, released
        // Chosen off the pressed point where the tool reaches further: the fill at (9, 12), the
        // middle of the line at (5, 2), the rectangle's left side at (2, 5).
        int x, y;           // a pixel the tool paints
    };
    const Case cases[] = {
        { "fill", ID_IMAGEEDITOR_FILL, 3, 3, 3, 3, 9, 12 },
        { "pencil", ID_IMAGEEDITOR_PENCIL, 3, 3, 3, 3, 3, 3 },
        { "line", ID_IMAGEEDITOR_LINE, 2, 2, 8, 2, 5, 2 },
        { "rectangle", ID_IMAGEEDITOR_RECTANGLE, 2, 2, 8, 8, 2, 5 },
    };
    Run(dialog, [&](HWND box) {
        // Chosen once; the choice holds through tool changes and undo, so the four cases share it.
        testkit::Click(testkit::Center(::GetDlgItem(box, IDC_IMAGEEDITOR_TRANSPARENT)));
        for (const Case& c : cases) {
            Idle().Then([&dialog, c, box] {
                Command(box, c.tool);
                testkit::Drag(PixelPoint(dialog, c.x0, c.y0), PixelPoint(dialog, c.x1, c.y1));
            });
            Idle().Then([&, c, box] {
                // A pixel painted transparent must have opacity 0; 0xFFFFFEFF would be the same
                // colour left opaque.
                EXPECT_EQ(pixel(c.x, c.y), 0x00FFFEFFu) << c.what;
                EXPECT_EQ(pixel(15, 15), 0xFFFF0000u) << c.what << ": untouched";
                Command(box, ID_IMAGEEDITOR_UNDO);
            });
        }
        Idle().Then([box] { ::SendMessageW(box, WM_COMMAND, IDCANCEL, 0); });
    });
    ::DeleteObject(source);
}

TEST_F(ImageEditorTest, APastedBitmapCountsAsAlphaOnlyWithDIB32AfterTheNamesFirstLetter)
{
    // A plain bitmap of the button face; the clipboard also carries a format of the given name.
    struct Case {
        // DIB32 at the very start of the name doesn't count, while xDIB32 has it at index 1 and
        // does. The name Alpha Bitmap Image counts as well.
        const char16_t* format;
        bool alpha; // with alpha the face stays, without it the face turns transparent
    } const cases[] = { { u"DIB32", false }, { u"xDIB32", true }, { u"Alpha Bitmap Image", true }, { u"Other", false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)));
        CJQWImageEditorDlg dialog;
        Run(dialog, [&](HWND box) {
            Idle().Then([&, box] {
                HDC screen = ::GetDC(nullptr);
                // Painted in the button face colour, the colour that a paste treats as transparent
                // when the bitmap has no alpha.
                HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 16, 16);
                HDC memory = ::CreateCompatibleDC(screen);
                HGDIOBJ old = ::SelectObject(memory, bitmap);
                const RECT all { 0, 0, 16, 16 };
                HBRUSH face = ::CreateSolidBrush(::GetSysColor(COLOR_BTNFACE));
                ::FillRect(memory, &all, face);
                ::DeleteObject(face);
                ::SelectObject(memory, old);
                ::DeleteDC(memory);
                ::ReleaseDC(nullptr, screen);
                // The clipboard takes over the bitmap and the memory block, so the test frees
                // neither. The block's 4 bytes are never filled in; the name of the format is what
                // the cases vary.
                ASSERT_TRUE(::OpenClipboard(nullptr));
                ::EmptyClipboard();
                ::SetClipboardData(CF_BITMAP, bitmap);
                ::SetClipboardData(::RegisterClipboardFormatW(c.format), ::GlobalAlloc(GMEM_MOVEABLE, 4));
                ::CloseClipboard();
                Command(box, ID_IMAGEEDITOR_PASTE);
                const COLORREF pixel = dialog.GetPicture().GetPixelColor(3, 3);
                // The single pixel tells the two paths apart: transparent if the face was keyed
                // out, and the face colour if the bitmap was taken as alpha.
                EXPECT_EQ(pixel == kImageEditorTransparent, !c.alpha);
                ::SendMessageW(box, WM_COMMAND, IDOK, 0);
            });
        });
    }
    ::OpenClipboard(nullptr);
    ::EmptyClipboard();
    ::CloseClipboard();
}

// A 16 x 16 icon file holding one 32-bit image: red, with a transparent top row.
void WriteIcon(const std::string& path)
{
    std::vector<BYTE> bytes;
    // Icon files are little-endian, so the low byte goes first: 40 is written as 28 00 in
    // hexadecimal.
    auto put16 = [&](unsigned v) { bytes.push_back(BYTE(v)); bytes.push_back(BYTE(v >> 8)); };
    auto put32 = [&](unsigned v) { put16(v & 0xFFFF); put16(v >> 16); };
    // A 40-byte header, 1024 bytes of colour and 64 bytes of mask, together 1128. A mask row has
    // 16 bits but is padded to 4 bytes.
    const unsigned imageSize = 40 + 16 * 16 * 4 + 16 * 4;
    put16(0); put16(1); put16(1);
    bytes.push_back(16); bytes.push_back(16); bytes.push_back(0); bytes.push_back(0);
    // Planes and bit depth, the size of the image data and its offset: 6 bytes of file header and
    // 16 of directory entry come before it, so 22.
    put16(1); put16(32); put32(imageSize); put32(22);
    // The height is given as 32, twice the real 16, because an icon's header counts the colour
    // rows and the mask rows together.
    put32(40); put32(16); put32(32); put16(1); put16(32); put32(0); put32(0); put32(0); put32(0); put32(0); put32(0);
    for (int row = 0; row < 16; ++row) // bottom-up
        for (int x = 0; x < 16; ++x)
            put32(row == 15 ? 0u : 0xFFFF0000u);
    // Mask bits of 1 mark transparent pixels. Row 15 is the top row again, so the mask agrees with
    // the zero opacity above.
    for (int row = 0; row < 16; ++row)
        put32(row == 15 ? 0xFFFFFFFFu : 0u);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST_F(ImageEditorTest, ImportReadsOurPictureFormatsAndRefusesOthers)
{
    ImageBitmap picture;
    ASSERT_EQ(CreateBitmap(&picture, 32, 32, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT), IMAGING_SUCCESS);
    FillBitmap(&picture, RGB(0, 0, 255));
    struct Case {
        const char* name;
        int format;
    };
    const Case saved[] = { { "blue.bmp", IMAGE_FORMAT_BMP }, { "blue.png", IMAGE_FORMAT_PNG },
        { "blue.gif", IMAGE_FORMAT_GIF }, { "blue.jpg", IMAGE_FORMAT_JPEG } };
    for (const Case& c : saved)
        ASSERT_EQ(SaveImageFile(Path(c.name), &picture, c.format, 0, c.format == IMAGE_FORMAT_JPEG ? 2 : 0), IMAGING_SUCCESS);
    WriteIcon(Path("red.ico"));
    // Two kinds of refusal: a picture type that import does not take, and a known extension whose
    // content can't be decoded. They give different results below.
    std::ofstream(Path("drawing.wmf")) << "not read";
    std::ofstream(Path("broken.png")) << "not a picture";

    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        CJQWImageEditorPicture& picture = dialog.GetPicture();
        auto import = [&](const char* name) { return picture.Import(CString(WidePath(name).c_str())); };
        for (const Case& c : saved) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(import(c.name), CJQWImageEditorPicture::importDone);
            const COLORREF seen = picture.GetPixelColor(8, 8);
            // JPEG and the bitmap's top-left stretch keep it close to blue.
            EXPECT_LE(GetRValue(seen), 8);
            EXPECT_GE(GetBValue(seen), 240);
        }
        EXPECT_EQ(import("red.ico"), CJQWImageEditorPicture::importDone);
        ASSERT_NE(picture.GetImage(), nullptr);
        EXPECT_TRUE(picture.GetImage()->m_bAlpha);
        EXPECT_EQ(picture.GetPixelColor(8, 8), kRed);
        const std::size_t steps = picture.GetUndoCount();
        // One step for each of the four saved files and one for the icon.
        EXPECT_EQ(steps, 5u);
        EXPECT_EQ(import("drawing.wmf"), CJQWImageEditorPicture::importUnsupported);
        EXPECT_EQ(import("broken.png"), CJQWImageEditorPicture::importFailed);
        EXPECT_EQ(import("missing.jpg"), CJQWImageEditorPicture::importFailed);
        EXPECT_EQ(picture.GetUndoCount(), steps) << "a failed import changes nothing";
        EXPECT_EQ(picture.GetPixelColor(8, 8), kRed);

        // Through the dialog's own command and the open-file dialog.
        Command(box, ID_IMAGEEDITOR_CLEAR);
        // The import command doesn't return until its file dialog closes, so the step that picks
        // the file has to be queued first.
        Idle().Then([this] { testkit::PickFile(WidePath("blue.png")); });
        Command(box, ID_IMAGEEDITOR_IMPORT);
        EXPECT_EQ(picture.GetPixelColor(0, 0), RGB(0, 0, 255));
        ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
}

TEST_F(ImageEditorTest, TheImageGoesInAndComesBackAsIconOrAlphaBitmap)
{
    // An alpha image: its all-zero pixels become transparent in the editor.
    BITMAPINFO info {};
    info.bmiHeader = { sizeof(BITMAPINFOHEADER), 20, 20, 1, 32, BI_RGB, 0, 0, 0, 0, 0 };
    void* bits = nullptr;
    HBITMAP source = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    // Rows are stored bottom-up and 20 pixels wide, so the first 200 values are the lower ten rows
    // and the rest the upper ten.
    for (int i = 0; i < 400; ++i)
        pixels[i] = i < 200 ? 0u : 0x8000FF00u;
    CJQWIconImageHandle alphaImage(source);

    CJQWImageEditorDlg alphaEditor;
    alphaEditor.SetImage(alphaImage);
    EXPECT_EQ(alphaEditor.GetImageSize(), CSize(20, 20));
    Run(alphaEditor, [&](HWND box) {
        // Row 0 is the top row: stored last, so green; the bottom half was all zero.
        EXPECT_EQ(alphaEditor.GetPicture().GetPixelColor(0, 0), RGB(0, 255, 0));
        EXPECT_EQ(alphaEditor.GetPicture().GetPixelColor(0, 19), kImageEditorTransparent);
        ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    CJQWIconImageHandle out;
    // Asked after the dialog has closed: the dialog object keeps the result beyond its window.
    alphaEditor.GetImage(out);
    EXPECT_TRUE(out.IsAlpha());
    EXPECT_EQ(out.GetExtent(), CSize(20, 20));
    ::DeleteObject(source);

    // Without alpha the image comes back as an icon of the editor's size.
    CJQWImageEditorDlg plain;
    plain.SetSize(16, 16);
    Run(plain, [&](HWND box) {
        testkit::Click(PixelPoint(plain, 4, 4));
        Idle().Then([box] { ::SendMessageW(box, WM_COMMAND, IDOK, 0); });
    });
    CJQWIconImageHandle icon;
    plain.GetImage(icon);
    EXPECT_FALSE(icon.IsAlpha());
    ASSERT_NE(icon.GetIcon(), nullptr);
    EXPECT_EQ(icon.GetExtent(), CSize(16, 16));

    // An editor closed without an image hands out nothing.
    CJQWImageEditorDlg empty;
    Run(empty, [](HWND box) { ::SendMessageW(box, WM_COMMAND, IDOK, 0); });
    CJQWIconImageHandle none;
    empty.GetImage(none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST_F(ImageEditorTest, TheCustomizeSheetEditsButtonImagesWithIt)
{
    // The editor is already installed as the customize sheet's image editor, without any call by
    // the test.
    ASSERT_EQ(JQWGetButtonImageEditor(), &JQWEditButtonImage);
    CJQWIconImageHandle image;
    // Both steps wait in the queue because JQWEditButtonImage runs the dialog itself and returns
    // after it ends. The box is found by its title, as the test has no dialog object.
    Idle().Then([] {
        HWND box = testkit::FindTopLevel({ nullptr, u"Button Editor" });
        ASSERT_NE(box, nullptr);
        ::SendMessageW(box, WM_COMMAND, ID_IMAGEEDITOR_FILL, 0);
        // A fill on an empty picture gives the editor something to return; with OK alone the image
        // would stay empty.
        testkit::Click(testkit::Center(::GetDlgItem(box, IDC_IMAGEEDITOR_PICTURE)));
    });
    Idle().Then([] { ::SendMessageW(testkit::FindTopLevel({ nullptr, u"Button Editor" }), WM_COMMAND, IDOK, 0); });
    ASSERT_TRUE(JQWEditButtonImage(nullptr, image, CSize(16, 16)));
    ASSERT_NE(image.GetIcon(), nullptr);
    EXPECT_EQ(image.GetExtent(), CSize(16, 16));

    // Cancel leaves the caller's image as it was.
    CJQWIconImageHandle untouched;
    // The image starts empty here, so a cancelled edit that wrote anything to it would show.
    Idle().Then([] { ::SendMessageW(testkit::FindTopLevel({ nullptr, u"Button Editor" }), WM_COMMAND, IDCANCEL, 0); });
    EXPECT_FALSE(JQWEditButtonImage(nullptr, untouched, CSize(16, 16)));
    EXPECT_TRUE(untouched.IsEmpty());
}

TEST_F(ImageEditorTest, LooksLikeAButtonEditor)
{
    CJQWImageEditorDlg dialog;
    Run(dialog, [&](HWND box) {
        testkit::Click(testkit::Center(::GetDlgItem(box, 9916)));
        Command(box, ID_IMAGEEDITOR_RECTANGLE);
        testkit::Drag(PixelPoint(dialog, 2, 2), PixelPoint(dialog, 14, 14));
        Idle().Then([&, box] {
            testkit::Click(testkit::Center(::GetDlgItem(box, 9913)));
            Command(box, ID_IMAGEEDITOR_LINE);
            testkit::Drag(PixelPoint(dialog, 3, 12), PixelPoint(dialog, 13, 2));
        });
        Idle().Then([box] {
            // Taken in a later idle step, after the last drag has been handled, so the capture
            // holds the finished drawing as well as the dialog around it.
            EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(box), Golden("image_editor.png")));
            ::SendMessageW(box, WM_COMMAND, IDOK, 0);
        });
    });
}

} // namespace
