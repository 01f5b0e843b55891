// The Office 2007 look: colours read from the style set, the status bar, the workspace and a frame
// of our own drawn from the style's pictures, checked by pixel on real windows of the desktop.
#include "toolkit/commandbars/themes/Office2007Theme.h"
#include "toolkit/commandbars/GalleryOffice2007Theme.h"

#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"

#include "platform/base/Modules.h"
#include "platform/base/ResourceTable.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/gdi/Icon.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using JQWPaintThemes::CJQWOffice2003Theme;
using JQWPaintThemes::CJQWOffice2007FrameBinding;
using JQWPaintThemes::CJQWOffice2007Theme;
using JQWPaintThemes::CJQWOffice2007TitledFrame;
using JQWPaintThemes::JQW_FWS_PREFIXTITLE;

namespace {

// A memory DC over a 32-bit section, read back top-down.
struct Canvas {
    // The bitmap owns the memory bits points to, so bits is good only until the destructor deletes
    // the bitmap.
    HBITMAP bitmap = nullptr;
    BYTE* bits = nullptr;
    int cx, cy;
    CDC dc;
    // The bitmap the DC was created with. It has to be selected back before ours is deleted, as a
    // bitmap still selected into a DC can't be deleted.
    HGDIOBJ old = nullptr;
    Canvas(int width, int height, COLORREF fill) : cx(width), cy(height)
    {
        bitmap = CreateDibSection32(nullptr, cx, cy, &bits);
        dc.CreateCompatibleDC(nullptr);
        old = SelectObject(dc.GetSafeHdc(), bitmap);
        dc.FillSolidRect(0, 0, cx, cy, fill);
    }
    ~Canvas()
    {
        SelectObject(dc.GetSafeHdc(), old);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const
    {
        // GDI may hold drawing calls back in a batch, so they are flushed before the memory is
        // read directly.
        GdiFlush();
        // Rows are stored bottom-up: on a canvas 120 high, y = 119 is the first row in memory. The
        // coordinates are not checked, so they must lie within cx and cy.
        const BYTE* p = bits + (std::size_t(cy - 1 - y) * cx + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }
    testkit::Capture Take() const
    {
        testkit::Capture capture;
        capture.width = cx;
        capture.height = cy;
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                const COLORREF c = At(x, y);
                // A COLORREF has red in its lowest byte while a Capture pixel has blue there, so
                // the channels are swapped on the way.
                capture.pixels.push_back((DWORD(GetRValue(c)) << 16) | (DWORD(GetGValue(c)) << 8) | GetBValue(c));
            }
        return capture;
    }
};

// A frame of our own: its borders and caption are what the test says (as a frame binding that
// takes over the non-client area makes them), and it may show a document's title first.
class OwnFrame : public CFrameWnd, public CJQWOffice2007TitledFrame {
public:
    // WindowProc reads these when the window works out its client area, so they must be set before
    // Create or be followed by SWP_FRAMECHANGED. The bottom has its own value, apart from the two
    // sides.
    int border = 4, bottom = 4, caption = 26;
    BOOL document = FALSE;
    CString frameTitle;
    BOOL HasActiveDocument() const override { return document; }
    CString GetFrameTitle() const override { return frameTitle; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // With the defaults a window of 200 by 120 keeps a client area of 192 by 90 that starts at
        // (4, 26).
        if (message == WM_NCCALCSIZE) {
            auto* r = reinterpret_cast<RECT*>(lParam);
            r->left += border;
            r->right -= border;
            r->top += caption;
            r->bottom -= bottom;
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// Plain values a test sets before it calls the theme. They are not tied to the OwnFrame: the side
// border test changes the frame's border and leaves frameBorder at 4, and the columns drawn follow
// the frame. CalcFrameRegion, by contrast, answers to frameBorder and statusBar.
class Binding : public CJQWOffice2007FrameBinding {
public:
    CWnd* site = nullptr;
    int caption = 26, frameBorder = 4, statusBar = 0;
    BOOL active = TRUE, standard = TRUE;
    CJQWControls* buttons = nullptr;
    CWnd* GetSite() const override { return site; }
    int GetCaptionHeight() const override { return caption; }
    int GetFrameBorder() const override { return frameBorder; }
    BOOL IsActive() const override { return active; }
    int GetStatusBarHeight() const override { return statusBar; }
    BOOL IsStandardCaption() const override { return standard; }
    CJQWControls* GetCaptionButtons() const override { return buttons; }
};

// A named module whose resources the test lists: an INI text and bitmaps.
class StyleModule {
public:
    // The module has a name but no file behind it. Registering the name is what lets
    // GetModuleHandleW find it when a test selects the style.
    explicit StyleModule(std::u16string name) : m_name(std::move(name)) { m_module = platform::modules::Register(m_name, {}); }
    ~StyleModule()
    {
        // The module's resource table points into this object's members, so it is dropped before
        // the name is removed and before those members are destroyed.
        platform::resources::ForgetModule(m_module);
        platform::modules::Remove(m_name);
    }
    StyleModule& Text(const std::u16string& text)
    {
        // The entry keeps a bare pointer to the characters, so the text is copied into m_texts
        // first. Its size is given in bytes, two for each UTF-16 unit, without a terminator.
        const std::u16string& held = m_texts.emplace_back(text);
        return Add(u"TEXTFILE", 0, u"OFFICE2007BLUE_INI", held.data(), DWORD(held.size() * 2));
    }
    // A 24-bit bitmap resource whose pixel (x, y) from the top is fill(x, y).
    StyleModule& Bitmap(const std::u16string& name, int cx, int cy, const std::function<COLORREF(int, int)>& fill)
    {
        // A bitmap resource begins with this header, without the file header a .bmp file has. The
        // positive height means the rows are stored from the bottom up.
        BITMAPINFOHEADER header { sizeof(BITMAPINFOHEADER), cx, cy, 1, 24, BI_RGB, 0, 0, 0, 0, 0 };
        // Rows are padded to a multiple of 4 bytes. A width of 8 takes 192 bits, which gives 6 * 4
        // = 24 bytes; a width of 3 would take 72 bits and be padded from 9 bytes to 12.
        const std::size_t stride = ((std::size_t(cx) * 24 + 31) / 32) * 4;
        std::vector<BYTE> out(sizeof header + stride * cy, 0);
        std::memcpy(out.data(), &header, sizeof header);
        for (int y = 0; y < cy; ++y)
            for (int x = 0; x < cx; ++x) {
                const COLORREF c = fill(x, y);
                BYTE* q = out.data() + sizeof header + stride * (cy - 1 - y) + std::size_t(x) * 3;
                q[0] = GetBValue(c);
                q[1] = GetGValue(c);
                q[2] = GetRValue(c);
            }
        const std::vector<BYTE>& held = m_bytes.emplace_back(std::move(out));
        // The numeric type 2 is RT_BITMAP, so the type name stays null. The size covers the header
        // and the pixels.
        return Add(nullptr, 2, name, held.data(), DWORD(held.size()));
    }
    // Hands the listed resources to the resource table and returns the module. Text and Bitmap
    // only gather entries, so nothing can be found in the module until this has run.
    HMODULE Commit()
    {
        // The entries move to m_held before their address is taken, because the registered table
        // refers to the array and doesn't own it.
        m_held.push_back(std::move(m_pending));
        m_tables.push_back({ "test", m_held.back().size(), m_held.back().data() });
        std::string message;
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't stand
        // in a function that returns a handle.
        EXPECT_TRUE(platform::resources::RegisterModuleTable(m_module, m_tables.back(), &message)) << message;
        m_pending.clear();
        return m_module;
    }

private:
    StyleModule& Add(const char16_t* type, WORD typeId, const std::u16string& name, const void* data, DWORD size)
    {
        // The entry points at the copy's characters, so the caller's name may be a temporary.
        const std::u16string& heldName = m_names.emplace_back(name);
        m_pending.push_back({ type, typeId, heldName.c_str(), 0, 1033, platform::resources::ResourceKind::Bytes, data, size });
        return *this;
    }
    std::u16string m_name;
    HMODULE m_module = nullptr;
    // Deques, because adding at the end leaves earlier elements where they are. In a vector of
    // strings, growth would move short texts held inside the string objects and leave the entries
    // pointing at freed memory.
    std::deque<std::u16string> m_texts, m_names;
    std::deque<std::vector<BYTE>> m_bytes;
    std::vector<platform::resources::ResourceEntry> m_pending;
    std::deque<std::vector<platform::resources::ResourceEntry>> m_held;
    std::deque<platform::resources::ResourceTable> m_tables;
};

// Puts the program's own style back whatever a test selected.
struct ProgramStyle {
    // The image set is shared beyond one test, so a style left selected would reach later ones. As
    // a destructor this also runs when an ASSERT leaves the test early.
    ~ProgramStyle() { GetOffice2007ImageSet()->SetHandle(AfxGetInstanceHandle()); }
};

// Gives a test the program's style, a refreshed theme and a binding aimed at the last frame made.
// GoogleTest builds a new fixture for each test, so the theme and binding start afresh, while the
// image set carries over.
class Office2007ThemeTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        GetOffice2007ImageSet()->SetHandle(AfxGetInstanceHandle());
        m_theme.RefreshMetrics();
    }
    void TearDown() override
    {
        // The frames delete themselves with their windows. A test that destroys its frame earlier
        // must therefore clear m_frames too, or this loop would use a dead pointer.
        for (OwnFrame* frame : m_frames)
            frame->DestroyWindow();
        if (m_buttons)
            m_buttons->InternalRelease();
        Pump();
        DesktopTest::TearDown();
    }
    OwnFrame* MakeFrame(int border, int bottom, DWORD style = WS_POPUP | WS_VISIBLE | WS_SYSMENU, int cx = 200, int cy = 120)
    {
        auto* frame = new OwnFrame;
        // The borders are set before Create because creating the window already asks for its
        // client area.
        frame->border = border;
        frame->bottom = bottom;
        EXPECT_TRUE(frame->Create(nullptr, u"Frame", style, CRect(10, 10, 10 + cx, 10 + cy)));
        frame->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
        m_frames.push_back(frame);
        // The binding follows the newest frame, so DrawFrame and CalcFrameRegion work on the one
        // made last.
        m_binding.site = frame;
        return frame;
    }
    // The usual three caption buttons, right-aligned in a caption of 26.
    void AddCaptionButtons(int width, int right)
    {
        m_buttons = new CJQWControls;
        int x = right - 3 * width;
        for (int id : { 0xF020, 0xF030, 0xF060 }) {
            CJQWControl* button = m_buttons->Add(JQW_CONTROL_BUTTON, id);
            // A width of 25 and a right end of 196 give buttons at 121, 146 and 171, in rows 4 to
            // 24.
            button->SetRect(CRect(x, 4, x + width, 4 + width - 4));
            x += width;
        }
        m_binding.buttons = m_buttons;
    }

    CJQWOffice2007Theme m_theme;
    Binding m_binding;
    std::vector<OwnFrame*> m_frames;
    // Stays null unless AddCaptionButtons ran. The fixture holds the reference and TearDown
    // releases it after the frames are gone; the binding only borrows the pointer.
    CJQWControls* m_buttons = nullptr;
};

// Canvases are filled with this before drawing, so a pixel that still has it counts as one the
// theme left alone.
constexpr COLORREF kBack = RGB(1, 2, 3);

} // namespace

TEST_F(Office2007ThemeTest, TheLookIsTheOffice2003ThemeWithTheStylesSettings)
{
    // The theme is reference counted, so the deleter releases it instead of calling delete. The
    // pointers cast from it below are borrowed and last as long as made does.
    std::unique_ptr<CJQWPaintManager, void (*)(CJQWPaintManager*)> made(CreatePaintTheme(5),
        [](CJQWPaintManager* m) { m->InternalRelease(); });
    ASSERT_NE(dynamic_cast<CJQWOffice2003Theme*>(made.get()), nullptr);
    auto* theme = dynamic_cast<CJQWOffice2007Theme*>(made.get());
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->GetBaseTheme(), 5);
    EXPECT_EQ(theme->m_themeCode, 5);
    EXPECT_EQ(theme->m_schemeSelection, 0);
    EXPECT_EQ(theme->m_dwShadowOptions, 1u);
    EXPECT_TRUE(theme->m_bThemedStatusBar);
    EXPECT_TRUE(theme->m_compactCaptionSpacing);
    EXPECT_FALSE(theme->m_bFrameStatusBar);
    EXPECT_EQ(theme->GetImageSet(), GetOffice2007ImageSet());
    // Galleries under this look draw with the style set's pictures.
    EXPECT_NE(dynamic_cast<CJQWControlGalleryOffice2007Theme*>(theme->GetGalleryPaintManager()), nullptr);
}

TEST_F(Office2007ThemeTest, ColoursAreTheStylesAfterARefresh)
{
    CJQWOffice2007Theme& t = m_theme;
    struct Entry {
        int index;
        COLORREF value;
    };
    // Entries from the style, and the fixed ones.
    for (const Entry& e : { Entry { 30, RGB(221, 234, 249) }, Entry { 39, RGB(154, 198, 255) },
             Entry { 41, RGB(246, 246, 246) }, Entry { 43, RGB(134, 134, 134) }, Entry { 44, 0 }, Entry { 47, 0 },
             Entry { 35, RGB(141, 141, 141) }, Entry { 54, RGB(101, 147, 207) }, Entry { 12, RGB(144, 153, 174) },
             Entry { 52, RGB(111, 157, 217) }, Entry { 31, RGB(255, 231, 162) }, Entry { 50, RGB(194, 138, 48) },
             Entry { 56, RGB(221, 231, 242) }, Entry { 53, RGB(171, 193, 222) } })
        EXPECT_EQ(t.GetColor(e.index), e.value) << e.index;
    // Gradients are (light, dark) with the factor of their kind.
    EXPECT_EQ(COLORREF(t.m_grcBand.clrLight), RGB(227, 239, 255));
    EXPECT_EQ(COLORREF(t.m_grcBand.clrDark), RGB(169, 197, 235));
    EXPECT_FLOAT_EQ(t.m_grcBand.fGradientFactor, 0.75f);
    // Light and dark are equal here, so the dock is a flat colour and not a visible gradient.
    EXPECT_EQ(COLORREF(t.m_grcDock.clrLight), COLORREF(t.m_grcDock.clrDark));
    EXPECT_EQ(COLORREF(t.m_grcGlyph.clrDark), COLORREF(t.m_grcOpen.clrDark));
    EXPECT_EQ(COLORREF(t.m_grcStatusBarTop.clrLight), RGB(232, 241, 252));
    EXPECT_EQ(COLORREF(t.m_grcFace.clrDark), RGB(122, 122, 122));
    EXPECT_TRUE(t.m_schemeColorsActive);
    EXPECT_EQ(t.m_clrFrameBorderActive[0], RGB(59, 90, 130));
    EXPECT_EQ(t.m_clrFrameBorderInactive[3], RGB(205, 217, 233));
    EXPECT_EQ(t.m_clrStatusText, RGB(21, 66, 139));
    EXPECT_EQ(t.m_clrStatusTextGray, 0u);
    EXPECT_EQ(COLORREF(t.m_clrCaptionBack), RGB(62, 106, 170));
    EXPECT_GE(t.m_nCaptionHeight, 18);
    EXPECT_GE(t.m_nFrameCaptionHeight, 17);
    EXPECT_NE(t.m_fontFrameCaption.GetSafeHandle(), nullptr);

    // A style without the keys leaves its colours at "none".
    ProgramStyle restore;
    StyleModule bare(u"office2007_theme_bare");
    // Lines of the style's text end in a carriage return alone. With a single key given, whatever
    // else the theme asks for is missing.
    bare.Text(u"[Window]\rBorderActive0=1 2 3\r").Commit();
    ASSERT_TRUE(GetOffice2007ImageSet()->SetHandle(GetModuleHandleW(u"office2007_theme_bare")));
    // The theme keeps the colours it read last, so selecting another style shows only after a
    // refresh.
    t.RefreshMetrics();
    EXPECT_EQ(t.m_clrFrameBorderActive[0], RGB(1, 2, 3));
    // COLORREF(-1) is 0xFFFFFFFF. A real RGB value has a zero top byte, so this can't be mistaken
    // for a colour, not even for white.
    EXPECT_EQ(t.m_clrFrameBorderActive[1], COLORREF(-1));
    EXPECT_EQ(t.m_clrMenuBarText, COLORREF(-1));
    EXPECT_EQ(t.m_themeColors[30].GetStandardValue(), COLORREF(-1));
}

TEST_F(Office2007ThemeTest, RestingMenuBarItemsTakeTheMenuBarTextColour)
{
    JQW_PAINT_STATE state;
    state.barType = 0;
    EXPECT_EQ(m_theme.GetRectangleTextColor(state), RGB(21, 66, 139));
    // The state above is the resting item. These changes each break one condition, the last by
    // moving the item to another type of bar, and one is enough to lose the menu bar's text
    // colour.
    for (auto change : std::vector<std::function<void(JQW_PAINT_STATE&)>> { [](JQW_PAINT_STATE& s) { s.selected = true; },
             [](JQW_PAINT_STATE& s) { s.pressed = 1; }, [](JQW_PAINT_STATE& s) { s.enabled = false; },
             [](JQW_PAINT_STATE& s) { s.checked = true; }, [](JQW_PAINT_STATE& s) { s.popupOpen = true; },
             [](JQW_PAINT_STATE& s) { s.barType = 1; } }) {
        // Copying the resting state first means the changes don't add up from one round to the
        // next.
        JQW_PAINT_STATE other = state;
        change(other);
        // The expected value comes from the theme's ordinary state lookup, so the check is that
        // the special case steps aside and not which colour the lookup gives.
        EXPECT_EQ(m_theme.GetRectangleTextColor(other), m_theme.GetColor(m_theme.GetStateTextColor(other, other.checked)));
    }
}

TEST_F(Office2007ThemeTest, StatusBarFaceDividersAndGripper)
{
    OwnFrame* frame = MakeFrame(0, 0);
    CWnd bar;
    ASSERT_TRUE(bar.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 60, 22), frame, 1));
    Canvas canvas(60, 22, kBack);
    m_theme.FillStatusBar(&canvas.dc, &bar);
    // Row 0 is a line of its own, so in a bar of 22 the upper gradient has rows 1 to 8 and the
    // lower one rows 9 to 21.
    EXPECT_EQ(canvas.At(30, 0), RGB(86, 125, 176));
    // The upper gradient from its light colour, the lower one from row 9.
    EXPECT_EQ(canvas.At(30, 1), RGB(232, 241, 252));
    EXPECT_EQ(canvas.At(30, 9), RGB(198, 218, 243));
    const COLORREF last = canvas.At(30, 21);
    // The last row lies near the end of a gradient, where interpolation may round either way, so a
    // difference of 1 in a channel is accepted.
    EXPECT_NEAR(GetRValue(last), 173, 1);
    EXPECT_NEAR(GetGValue(last), 201, 1);
    EXPECT_NEAR(GetBValue(last), 236, 1);

    Canvas panes(40, 20, kBack);
    m_theme.DrawStatusBarPaneBorder(&panes.dc, CRect(2, 2, 20, 18), FALSE);
    m_theme.DrawStatusBarPaneBorder(&panes.dc, CRect(22, 2, 38, 18), TRUE);
    for (int y = 2; y < 16; ++y) {
        // The pane's right edge is 20, which is exclusive: the dark line takes the pane's last
        // column, 19, and the light one the column just outside it. Both stop 2 rows above the
        // pane's bottom at 18.
        EXPECT_EQ(panes.At(19, y), RGB(154, 198, 255)) << y;
        EXPECT_EQ(panes.At(20, y), RGB(255, 255, 255)) << y;
    }
    EXPECT_EQ(panes.At(19, 16), kBack);
    // With TRUE as the last argument no divider is drawn, as for the pane that holds the gripper.
    EXPECT_EQ(panes.At(37, 10), kBack);

    Canvas grip(20, 20, kBack);
    m_theme.DrawStatusBarGripper(&grip.dc, CRect(0, 0, 20, 20));
    // Rows of three, two and one dot from the bottom right.
    const CPoint dots[] = { { 17, 17 }, { 13, 17 }, { 9, 17 }, { 17, 13 }, { 13, 13 }, { 17, 9 } };
    for (CPoint d : dots) {
        // The dots stand 4 pixels apart, and the light of a dot reaches two pixels right and down:
        // the one at (17, 17) ends at (19, 19), the canvas's last pixel.
        EXPECT_EQ(grip.At(d.x, d.y), RGB(154, 198, 255)) << d.x << "," << d.y;
        EXPECT_EQ(grip.At(d.x + 2, d.y + 2), RGB(255, 255, 255)) << d.x << "," << d.y;
    }
    // These two places lie up and left of the diagonal and stay empty, which makes the gripper a
    // triangle and not a square.
    EXPECT_EQ(grip.At(9, 13), kBack);
    EXPECT_EQ(grip.At(13, 9), kBack);
}

TEST_F(Office2007ThemeTest, WorkspaceSplitsItsGradientsTwoThirdsDown)
{
    ProgramStyle restore;
    StyleModule style(u"office2007_theme_workspace");
    style.Text(u"[Workspace]\rWorkspaceClientTop=0 0 200\rWorkspaceClientMiddle=0 200 0\r"
               u"WorkspaceClientBottom=200 0 0\r")
        .Bitmap(u"WORKSPACETOPLEFT", 8, 10, [](int x, int) { return x == 7 ? RGB(9, 9, 9) : RGB(250, 250, 250); })
        .Commit();
    ASSERT_TRUE(GetOffice2007ImageSet()->SetHandle(GetModuleHandleW(u"office2007_theme_workspace")));
    m_theme.RefreshMetrics();

    Canvas canvas(40, 140, kBack);
    // The canvas is 10 rows taller than the workspace, and the last rectangle excludes its bottom
    // right corner, so drawing too far in either place can be seen.
    m_theme.FillWorkspace(&canvas.dc, CRect(0, 0, 40, 130), CRect(30, 120, 40, 130));
    // The picture at the top left, only its last column stretched.
    EXPECT_EQ(canvas.At(0, 0), RGB(250, 250, 250));
    EXPECT_EQ(canvas.At(6, 9), RGB(250, 250, 250));
    EXPECT_EQ(canvas.At(7, 5), RGB(9, 9, 9));
    EXPECT_EQ(canvas.At(39, 5), RGB(9, 9, 9));
    // 120 rows below it: 80 from top to middle, 40 from middle to bottom.
    EXPECT_EQ(canvas.At(5, 10), RGB(0, 0, 200));
    // Blue falls from 200 to 0 over 80 rows, about 2.5 a row, so some is left in row 89, the last
    // before the middle colour.
    EXPECT_GT(GetBValue(canvas.At(5, 89)), 0);
    EXPECT_EQ(canvas.At(5, 90), RGB(0, 200, 0));
    // Red climbs by about 5 a row over the 40 lower rows, so it shows one row below the middle and
    // is well above 150 in row 129.
    EXPECT_GT(GetRValue(canvas.At(5, 91)), 0);
    EXPECT_GT(GetRValue(canvas.At(5, 129)), 150);
    // Outside the workspace and in the excluded corner nothing is drawn.
    EXPECT_EQ(canvas.At(5, 135), kBack);
    EXPECT_EQ(canvas.At(35, 125), kBack);
}

TEST_F(Office2007ThemeTest, CaptionButtonGlyphsFollowTheButtonsWidth)
{
    struct Case {
        int width, size, pixels;
    };
    // Our glyphs are 7, 9 and 11 pixels for the sizes 13, 17 and 23.
    for (const Case& c : { Case { 14, 13, 7 }, Case { 15, 17, 9 }, Case { 26, 17, 9 }, Case { 27, 23, 11 } }) {
        EXPECT_EQ(CJQWOffice2007Theme::GetCaptionGlyphSize(c.width), c.size);
        Canvas canvas(40, 40, kBack);
        // Neither hot nor pressed, so no background is painted and the pixels that differ from
        // kBack are the glyph's own.
        m_theme.DrawFrameCaptionButton(&canvas.dc, CRect(2, 2, 2 + c.width, 2 + c.width), 0xF060, FALSE, FALSE, TRUE);
        // The limits start crossed, so the first glyph pixel sets both. If nothing were drawn, the
        // width would come out as -1 - 40 + 1 = -40 and fail.
        int left = 40, right = -1;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (canvas.At(x, y) != kBack) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_EQ(right - left + 1, c.pixels) << c.width;
        // Centred in the button.
        EXPECT_EQ(left, (2 + 2 + c.width - c.pixels) / 2) << c.width;
    }
    // Rows of the glyph: at rest, hot or pressed, both, and inactive or disabled.
    EXPECT_EQ(CJQWOffice2007Theme::GetCaptionGlyphState(FALSE, FALSE, TRUE), 0);
    EXPECT_EQ(CJQWOffice2007Theme::GetCaptionGlyphState(TRUE, FALSE, TRUE), 1);
    EXPECT_EQ(CJQWOffice2007Theme::GetCaptionGlyphState(FALSE, TRUE, TRUE), 1);
    EXPECT_EQ(CJQWOffice2007Theme::GetCaptionGlyphState(TRUE, TRUE, TRUE), 2);
    // The last argument outweighs the other two: an inactive or disabled button takes row 3 even
    // while hot and pressed.
    EXPECT_EQ(CJQWOffice2007Theme::GetCaptionGlyphState(TRUE, TRUE, FALSE), 3);
    // A hot button gets its background; the pressed one the second row of it.
    Canvas hot(30, 30, kBack), pressed(30, 30, kBack);
    m_theme.DrawFrameCaptionButton(&hot.dc, CRect(0, 0, 25, 21), 0xF020, TRUE, FALSE, TRUE);
    m_theme.DrawFrameCaptionButton(&pressed.dc, CRect(0, 0, 25, 21), 0xF020, TRUE, TRUE, TRUE);
    // Column 3 lies left of the glyph, which is 9 pixels wide and centred in 25, so this pixel
    // shows the background alone.
    EXPECT_NE(hot.At(3, 3), kBack);
    EXPECT_NE(hot.At(3, 3), pressed.At(3, 3));
}

TEST_F(Office2007ThemeTest, SideBordersFollowTheBorderWidth)
{
    const COLORREF* a = m_theme.m_clrFrameBorderActive;
    struct Case {
        int border;
        std::vector<COLORREF> columns; // x = 0 .. 4 below the caption
    };
    // The four border colours are used from the outside in. A narrow border leaves out the inner
    // ones, and a border wider than four repeats the last.
    for (const Case& c : { Case { 1, { a[0], kBack, kBack, kBack, kBack } }, Case { 3, { a[0], a[1], a[2], kBack, kBack } },
             Case { 5, { a[0], a[1], a[2], a[3], a[3] } } }) {
        OwnFrame* frame = MakeFrame(c.border, c.border);
        Canvas canvas(200, 120, kBack);
        m_theme.DrawFrame(&canvas.dc, &m_binding);
        for (int x = 0; x < 5; ++x) {
            // Row 60 is clear of both the caption and the bottom border. Columns past the border
            // belong to the client area, which DrawFrame leaves alone.
            EXPECT_EQ(canvas.At(x, 60), c.columns[x]) << "border " << c.border << " column " << x;
            // The right side mirrors the left.
            EXPECT_EQ(canvas.At(199 - x, 60), c.columns[x]) << "border " << c.border << " column " << x;
        }
        frame->DestroyWindow();
        // The window is gone already, so the pointer must not be left for TearDown.
        m_frames.clear();
    }
}

TEST_F(Office2007ThemeTest, TheBottomLineShowsStateAndMaximizing)
{
    const COLORREF* a = m_theme.m_clrFrameBorderActive;
    const COLORREF* i = m_theme.m_clrFrameBorderInactive;
    struct Case {
        BOOL active, maximized;
        COLORREF line, inside;
    };
    // Maximizing swaps the active frame's outer line for its innermost colour. An inactive frame
    // keeps its own outer line even when maximized.
    for (const Case& c : { Case { TRUE, FALSE, a[0], a[3] }, Case { TRUE, TRUE, a[3], a[3] }, Case { FALSE, TRUE, i[0], i[3] } }) {
        OwnFrame* frame = MakeFrame(4, 4, WS_POPUP | WS_VISIBLE | WS_SYSMENU | (c.maximized ? WS_MAXIMIZE : 0));
        m_binding.active = c.active;
        Canvas canvas(200, 120, kBack);
        m_theme.DrawFrame(&canvas.dc, &m_binding);
        EXPECT_EQ(canvas.At(100, 119), c.line) << c.active << c.maximized;
        // The bottom border of 4 covers rows 116 to 119, so this is its innermost row and the
        // check above is its outermost.
        EXPECT_EQ(canvas.At(100, 116), c.inside) << c.active << c.maximized;
        frame->DestroyWindow();
        m_frames.clear();
    }
}

TEST_F(Office2007ThemeTest, AStatusBarBesideTheBordersAndRoundedCorners)
{
    OwnFrame* frame = MakeFrame(4, 4);
    m_binding.statusBar = 22;
    Canvas canvas(200, 120, kBack);
    m_theme.DrawFrame(&canvas.dc, &m_binding);
    const COLORREF* a = m_theme.m_clrFrameBorderActive;
    // Columns 1 and up stop Hs + 1 above the bottom; the status bar's pictures stand beside it
    // from Hs + Bb above the bottom, the light one left and the dark one right.
    EXPECT_EQ(canvas.At(1, 93), a[1]);
    EXPECT_EQ(canvas.At(198, 93), a[1]);
    // The status bar's pictures begin at 120 - 22 - 4 = 94, so row 93 is the last one to show the
    // border column's colour.
    EXPECT_EQ(canvas.At(1, 94), RGB(140, 170, 210));
    EXPECT_EQ(canvas.At(198, 94), RGB(140, 170, 210));
    // Comparing the sums of the channels tells the light picture from the dark one without fixing
    // their exact colours in the test.
    auto lightness = [](COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); };
    EXPECT_GT(lightness(canvas.At(1, 100)), lightness(canvas.At(198, 100)));
    // The outermost column runs on beside the status bar, as the pictures start at column 1.
    EXPECT_EQ(canvas.At(0, 100), a[0]);
    // The corner pictures leave their clear corner pixel to the line below them.
    EXPECT_EQ(canvas.At(0, 119), a[0]);
    EXPECT_EQ(canvas.At(199, 119), a[0]);
    EXPECT_EQ(canvas.At(1, 119), RGB(101, 147, 207));
    EXPECT_EQ(canvas.At(198, 119), RGB(101, 147, 207));
    (void)frame;
}

// While a ribbon draws the caption the look draws only the outer B columns of the top's pictures.
TEST_F(Office2007ThemeTest, UnderARibbonsCaptionOnlyTheTopsOuterEndsAreDrawn)
{
    MakeFrame(4, 4);
    // A caption that isn't standard stands for one the ribbon draws itself.
    m_binding.standard = FALSE;
    Canvas canvas(200, 120, kBack), expected(200, 120, kBack);
    m_theme.DrawFrame(&canvas.dc, &m_binding);
    CJQWOffice2007Image* left = m_theme.GetImage(u"FRAMETOPLEFT");
    CJQWOffice2007Image* right = m_theme.GetImage(u"FRAMETOPRIGHT");
    ASSERT_TRUE(left && right);
    const CRect l = left->GetSource(0, 2), r = right->GetSource(0, 2);
    // The expected canvas is made from the same pictures: the first 4 source columns at the left
    // and the last 4 at the right, unstretched, since source and target are both 4 wide.
    left->DrawImage(&expected.dc, CRect(0, 0, 4, 26), CRect(l.left, l.top, l.left + 4, l.bottom), CRect(0, 5, 0, 3));
    right->DrawImage(&expected.dc, CRect(196, 0, 200, 26), CRect(r.right - 4, r.top, r.right, r.bottom), CRect(0, 5, 0, 3));
    for (int y : { 0, 3, 12, 25 }) {
        for (int x : { 0, 1, 3, 196, 198, 199 })
            EXPECT_EQ(canvas.At(x, y), expected.At(x, y)) << x << "," << y;
        // Between them the ribbon's caption is left alone.
        for (int x : { 4, 100, 195 })
            EXPECT_EQ(canvas.At(x, y), kBack) << x << "," << y;
    }
}

// The caption font is the system's caption font at normal weight; the heights follow the system's
// caption height with their floors.
TEST_F(Office2007ThemeTest, TheCaptionFontAndHeightsFollowTheSystemCaption)
{
    // The floor matters for small system captions: a caption of 14 gives 17 here and, from 14 + 1
    // = 15, 18 in the next check.
    EXPECT_EQ(m_theme.m_nFrameCaptionHeight, std::max(::GetSystemMetrics(SM_CYCAPTION), 17));
    EXPECT_EQ(m_theme.m_nCaptionHeight, std::max(::GetSystemMetrics(SM_CYCAPTION) + 1, 18));
    LOGFONTW font {};
    ASSERT_TRUE(::GetObjectW(m_theme.m_fontFrameCaption.GetSafeHandle(), sizeof font, &font));
    EXPECT_EQ(font.lfWeight, FW_NORMAL);
    // A negative lfHeight is a character height in pixels, so this rules out fonts of 10 pixels or
    // less. Zero and positive heights pass.
    EXPECT_FALSE(font.lfHeight >= -10 && font.lfHeight <= -1) << font.lfHeight;
}

TEST_F(Office2007ThemeTest, FrameRegionsRoundTheCornersThatShow)
{
    auto inside = [](HRGN region, int x, int y) { return ::PtInRegion(region, x, y) != FALSE; };
    MakeFrame(4, 4);
    struct Case {
        int statusBar, frameBorder;
        bool roundBottom;
    };
    // Rounding at the bottom takes both a status bar and a border of at least 4: a status bar with
    // a border of 3 keeps square corners, and so does a border of 4 without one.
    for (const Case& c : { Case { 0, 4, false }, Case { 22, 3, false }, Case { 22, 4, true } }) {
        m_binding.statusBar = c.statusBar;
        m_binding.frameBorder = c.frameBorder;
        // The region is made for the size passed in, 100 by 80, and not for the frame's own 200 by
        // 120. The caller owns it and deletes it after the checks.
        HRGN region = m_theme.CalcFrameRegion(&m_binding, 100, 80);
        ASSERT_NE(region, nullptr);
        // The top left corner is cut in steps: row 0 begins at x = 4, row 1 at x = 2, and column 0
        // at y = 4.
        EXPECT_FALSE(inside(region, 3, 0));
        EXPECT_TRUE(inside(region, 4, 0));
        EXPECT_FALSE(inside(region, 1, 1));
        EXPECT_TRUE(inside(region, 2, 1));
        EXPECT_FALSE(inside(region, 0, 3));
        EXPECT_TRUE(inside(region, 0, 4));
        EXPECT_EQ(inside(region, 0, 79), !c.roundBottom) << c.statusBar << " " << c.frameBorder;
        EXPECT_EQ(inside(region, 99, 78), !c.roundBottom);
        EXPECT_TRUE(inside(region, 4, 79));
        EXPECT_FALSE(inside(region, 100, 40));
        ::DeleteObject(region);
    }
    OwnFrame* maximized = MakeFrame(4, 4, WS_POPUP | WS_VISIBLE | WS_MAXIMIZE);
    (void)maximized;
    // MakeFrame has pointed the binding at the maximized frame, and its other values are still
    // those of the rounded case, so the null region comes from maximizing alone.
    EXPECT_EQ(m_theme.CalcFrameRegion(&m_binding, 100, 80), nullptr);
}

TEST_F(Office2007ThemeTest, APrefixedTitleDrawsTheFramesTitleApart)
{
    const COLORREF title = m_theme.m_clrFrameCaptionTextActiveTitle;
    const COLORREF text = m_theme.m_clrFrameCaptionTextActive;
    // Were the two colours equal, a title drawn in the wrong one would still pass.
    ASSERT_NE(title, text);
    struct Case {
        const char16_t* windowText;
        DWORD exStyle;
        bool split;
    };
    // The title is split only when the window text ends in the frame's title and the window isn't
    // laid out right to left. The other two cases break one of these conditions each.
    const Case cases[] = { { u"Notes.txt - Vornalt", 0, true }, { u"Notes.txt - Vornalt", WS_EX_LAYOUTRTL, false },
        { u"Notes.txt - Other", 0, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        // The frame stays hidden, since the caption text is drawn straight to a canvas and the
        // frame only supplies its text and styles.
        OwnFrame* frame = MakeFrame(4, 4, WS_POPUP | WS_SYSMENU | JQW_FWS_PREFIXTITLE);
        frame->document = TRUE;
        frame->frameTitle = u"Vornalt";
        frame->SetWindowText(c.windowText);
        if (c.exStyle)
            frame->ModifyStyleEx(0, c.exStyle);
        const CRect all(0, 0, 300, 30);
        Canvas canvas(300, 30, RGB(255, 255, 255));
        m_theme.DrawFrameCaptionText(&canvas.dc, all, frame, TRUE);
        // Compared with the caption drawn here as it should be: the glyphs' anti-aliased edges hold
        // few pixels wholly of either colour, and the two colours are near.
        Canvas expected(300, 30, RGB(255, 255, 255));
        CFont* old = expected.dc.SelectObject(&m_theme.m_fontFrameCaption);
        expected.dc.SetBkMode(TRANSPARENT);
        expected.dc.SetTextColor(text);
        constexpr UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        if (c.split) {
            // The frame's title starts 2 pixels after the document part, in its own colour.
            const CString document(u"Notes.txt - ");
            CRect rect = all;
            expected.dc.DrawText(document, &rect, format);
            // The width of "Notes.txt - " is measured with the caption font still selected.
            // Selecting another font before this would move the title.
            rect.left += expected.dc.GetTextExtent(document).cx + 2;
            expected.dc.SetTextColor(title);
            expected.dc.DrawText(CString(u"Vornalt"), &rect, format);
        } else {
            CRect rect = all; // drawn in one piece
            expected.dc.DrawText(CString(c.windowText), &rect, format);
        }
        // The theme's font goes back out of the DC before the canvas is destroyed, as the font
        // belongs to the theme and outlives it.
        expected.dc.SelectObject(old);
        EXPECT_TRUE(testkit::SamePixels(canvas.Take(), expected.Take()));
        frame->DestroyWindow();
        m_frames.clear();
    }
}

TEST_F(Office2007ThemeTest, FrameIconsFallBackInOrder)
{
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameIcon(nullptr), nullptr);
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameLargeIcon(nullptr), nullptr);
    auto makeIcon = [](int size) {
        BYTE* bits = nullptr;
        HBITMAP colour = CreateDibSection32(nullptr, size, size, &bits);
        ICONINFO info { TRUE, 0, 0, colour, colour };
        HICON icon = ::CreateIconIndirect(&info);
        ::DeleteObject(colour);
        return icon;
    };
    HICON small = makeIcon(16);
    HICON big = makeIcon(32);
    ASSERT_NE(small, nullptr);
    OwnFrame* frame = MakeFrame(4, 4);
    frame->SendMessage(WM_SETICON, ICON_SMALL, LPARAM(small));
    frame->SendMessage(WM_SETICON, ICON_BIG, LPARAM(big));
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameIcon(frame), small);
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameLargeIcon(frame), big);
    // No system menu, or a tool window: no icon at all.
    frame->ModifyStyle(WS_SYSMENU, 0);
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameIcon(frame), nullptr);
    // The system menu is put back first, so that the next check fails for the tool window style
    // alone.
    frame->ModifyStyle(0, WS_SYSMENU);
    frame->ModifyStyleEx(0, WS_EX_TOOLWINDOW);
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameIcon(frame), nullptr);
    // A dialog frame without an icon of its own shows none.
    OwnFrame* dialog = MakeFrame(4, 4, WS_POPUP | WS_SYSMENU | WS_DLGFRAME);
    // The dialog has a system menu and isn't a tool window, so the missing icon comes from the
    // dialog frame style with no icon set.
    EXPECT_EQ(CJQWOffice2007Theme::GetFrameIcon(dialog), nullptr);
    ::DestroyIcon(small);
    ::DestroyIcon(big);
}

TEST_F(Office2007ThemeTest, AStyleWithoutPicturesOrColoursDrawsNothingForThem)
{
    ProgramStyle restore;
    StyleModule bare(u"office2007_theme_empty");
    bare.Text(u"[Window]\rBorderActive0=10 20 30\r").Commit();
    ASSERT_TRUE(GetOffice2007ImageSet()->SetHandle(GetModuleHandleW(u"office2007_theme_empty")));
    m_theme.RefreshMetrics();
    MakeFrame(4, 4);
    // A status bar and a selected close button are added so that DrawFrame also reaches the code
    // for the pictures beside the bar and for a hot button, with no pictures to draw.
    m_binding.statusBar = 22;
    AddCaptionButtons(25, 196);
    m_buttons->GetAt(2)->SetSelected(1);
    Canvas canvas(200, 120, kBack);
    m_theme.DrawFrame(&canvas.dc, &m_binding);
    // Only the outer line has a colour; the caption, the other columns and the buttons are left.
    EXPECT_EQ(canvas.At(0, 60), RGB(10, 20, 30));
    // Column 1 has no colour in this style, so "none" must leave the pixel as it was and not be
    // painted as a colour.
    EXPECT_EQ(canvas.At(1, 60), kBack);
    // Covers the caption's top rows above the text. The next loop covers the buttons from 121 to
    // 195, so the title must end to the left of them.
    for (int x = 2; x < 198; ++x)
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(canvas.At(x, y), kBack) << x << "," << y;
    for (int x = 121; x < 196; ++x)
        for (int y = 4; y < 26; ++y)
            EXPECT_EQ(canvas.At(x, y), kBack) << x << "," << y;
    // The title keeps the system's caption text colour.
    EXPECT_TRUE(
        testkit::ShowsText(canvas.Take(), u"Frame", m_theme.m_fontFrameCaption, ::GetSysColor(COLOR_CAPTIONTEXT), kBack));
    Canvas status(60, 22, kBack);
    CWnd bar;
    ASSERT_TRUE(bar.Create(nullptr, u"", WS_CHILD, CRect(0, 0, 60, 22), m_frames.back(), 1));
    m_theme.FillStatusBar(&status.dc, &bar);
    // Both fills go to one canvas, so a pixel that keeps kBack shows that neither the status bar
    // nor the workspace painted it.
    m_theme.FillWorkspace(&status.dc, CRect(0, 0, 60, 22), CRect(0, 0, 0, 0));
    EXPECT_EQ(status.At(30, 0), kBack);
    EXPECT_EQ(status.At(30, 15), kBack);
}
