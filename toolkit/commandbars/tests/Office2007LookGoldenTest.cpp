// The Office 2007 look on the program's command bars (its menu bar and Standard toolbar, a button
// under the mouse, the Stack menu open), and a frame of our own drawn by the theme: active and
// inactive caption with its buttons, the borders beside a status bar, and the workspace.
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBarOptions.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/themes/Office2007Theme.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/gdi/Icon.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "ProgramBars.h"

#include <gtest/gtest.h>

namespace {
using Office2007LookGoldenTest = barstest::ProgramBarsTest;
} // namespace

TEST_F(Office2007LookGoldenTest, TheProgramsBarsWithAHotButtonAndAnOpenMenu)
{
    CheckHotButton(5, "office2007_toolbar_hot.png");
    // A fatal failure inside CheckHotButton ends only that helper and control comes back here, so
    // the test must ask for it itself or it would go on to the menu.
    ASSERT_FALSE(HasFatalFailure());

    CJQWPopupBar* popup = OpenStackMenu();
    ASSERT_NE(popup, nullptr);
    // The popup is redrawn and the messages are pumped before the comparison, so that the corner
    // is read after the menu has painted and not while it is still opening.
    popup->RedrawWindow();
    Pump();
    EXPECT_TRUE(WindowCornerMatches(260, 250, "office2007_menu.png"));
}


namespace {

using JQWPaintThemes::CJQWOffice2007FrameBinding;
using JQWPaintThemes::CJQWOffice2007Theme;
using JQWPaintThemes::JQW_FWS_PREFIXTITLE;

// A frame whose non-client area is the theme's: 4-pixel borders under a 26-pixel caption, with
// a document's title before its own.
class ThemedFrame : public CFrameWnd, public JQWPaintThemes::CJQWOffice2007TitledFrame {
public:
    // Together with the JQW_FWS_PREFIXTITLE style and a window text ending in the frame's title,
    // this makes the theme draw "Holiday.stack - " and "Vornalt" as two pieces in their own
    // colours.
    BOOL HasActiveDocument() const override { return TRUE; }
    CString GetFrameTitle() const override { return CString(u"Vornalt"); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // With either value of wParam, lParam points at memory that begins with the proposed
        // window rectangle, so one cast serves both. A window of 320 by 180 is left with a client
        // area of 312 by 150.
        if (message == WM_NCCALCSIZE) {
            auto* r = reinterpret_cast<RECT*>(lParam);
            r->left += 4;
            r->right -= 4;
            r->top += 26;
            r->bottom -= 4;
            // Returning without the base class keeps the system from taking its own caption and
            // borders off the rectangle as well.
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
};

// Tells the theme the geometry of a ThemedFrame. The caption of 26 and border of 4 must stay equal
// to what its WM_NCCALCSIZE handler takes off, and 22 to the height of the status bar the test
// creates.
class FrameBinding : public CJQWOffice2007FrameBinding {
public:
    CWnd* site = nullptr;
    BOOL active = TRUE;
    CJQWControls* buttons = nullptr;
    CWnd* GetSite() const override { return site; }
    int GetCaptionHeight() const override { return 26; }
    int GetFrameBorder() const override { return 4; }
    BOOL IsActive() const override { return active; }
    int GetStatusBarHeight() const override { return 22; }
    BOOL IsStandardCaption() const override { return TRUE; }
    CJQWControls* GetCaptionButtons() const override { return buttons; }
};

// A small picture of a stack of sheets as the frame's icon.
HICON MakeFrameIcon()
{
    BYTE* bits = nullptr;
    HBITMAP colour = CreateDibSection32(nullptr, 16, 16, &bits);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The section is stored bottom-up, so row y from the top is row 15 - y in memory:
            // pixel (0, 0) starts at byte 15 * 16 * 4 = 960.
            BYTE* p = bits + (std::size_t(15 - y) * 16 + x) * 4;
            const bool sheet = (x >= 2 && x <= 11 && y >= 4 && y <= 13) || (x >= 5 && x <= 14 && y >= 1 && y <= 10);
            // The front sheet covers the back one from row 4 down, so the back sheet's left edge
            // at x = 5 is drawn only in rows 1 to 3, where it sticks out.
            const bool edge = sheet && (x == 2 || x == 11 || y == 13 || x == 14 || y == 1 || (x == 5 && y < 4));
            const COLORREF c = edge ? RGB(21, 66, 139) : RGB(250, 252, 255);
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
            // Alpha makes what lies outside the two sheets transparent, so the caption shows
            // through there.
            p[3] = sheet ? 255 : 0;
        }
    // CreateIconIndirect copies the bitmaps it is given, which is why the section can be deleted
    // straight after and the icon lives on.
    ICONINFO info { TRUE, 0, 0, colour, colour };
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(colour);
    return icon;
}

} // namespace

TEST_F(Office2007LookGoldenTest, AFrameDrawnByTheThemeActiveAndInactive)
{
    // The style must be selected before RefreshMetrics, which reads the theme's colours from the
    // current image set.
    GetOffice2007ImageSet()->SetHandle(AfxGetInstanceHandle());
    CJQWOffice2007Theme theme;
    theme.RefreshMetrics();

    auto* frame = new ThemedFrame;
    ASSERT_TRUE(frame->Create(nullptr, u"Holiday.stack - Vornalt", WS_POPUP | WS_VISIBLE | WS_SYSMENU | JQW_FWS_PREFIXTITLE,
        CRect(20, 20, 340, 200)));
    // SWP_FRAMECHANGED makes the window work out its non-client area again through WindowProc
    // although neither place nor size changes. The client rectangle read below depends on it.
    frame->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    HICON icon = MakeFrameIcon();
    frame->SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon));
    CWnd statusBar;
    CRect client;
    frame->GetClientRect(&client);
    ASSERT_TRUE(statusBar.Create(nullptr, u"", WS_CHILD | WS_VISIBLE,
        CRect(client.left, client.bottom - 22, client.right, client.bottom), frame, 1));

    // Minimize, maximize (under the mouse) and close, at the caption's right end.
    auto* buttons = new CJQWControls;
    // Three buttons of 25 end at the right border: 320 - 4 - 75 = 241, so they start at 241, 266
    // and 291 and the last ends at 316.
    int x = 320 - 4 - 3 * 25;
    for (int id : { 0xF020, 0xF030, 0xF060 }) {
        CJQWControl* button = buttons->Add(JQW_CONTROL_BUTTON, id);
        button->SetRect(CRect(x, 3, x + 25, 3 + 20));
        x += 25;
    }
    buttons->GetAt(1)->SetSelected(1);
    FrameBinding binding;
    binding.site = frame;
    binding.buttons = buttons;

    CRect window;
    frame->GetWindowRect(&window);
    const int W = window.Width(), H = window.Height();
    testkit::Capture both;
    both.width = W;
    // The active frame stands above the inactive one with 6 grey rows between: two frames of 180
    // give 366 rows, and the second starts at row 186.
    both.height = 2 * H + 6;
    both.pixels.assign(std::size_t(both.width) * both.height, 0x808080);
    for (BOOL active : { TRUE, FALSE }) {
        binding.active = active;
        BYTE* bits = nullptr;
        HBITMAP bitmap = CreateDibSection32(nullptr, W, H, &bits);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap);
        // The same grey as the gap, so whatever the theme leaves undrawn shows in the golden
        // picture as plain grey.
        dc.FillSolidRect(0, 0, W, H, RGB(128, 128, 128));
        theme.DrawFrame(&dc, &binding);
        // The client area in window coordinates: the workspace above the status bar.
        const CPoint origin(4, 26);
        // Moving the origin lets the calls below use client coordinates while the bitmap covers
        // the whole window. The workspace is then 312 by 128, above the 22 rows of the status bar.
        dc.SetViewportOrg(origin);
        theme.FillWorkspace(&dc, CRect(0, 0, client.Width(), client.Height() - 22), CRect(0, 0, 0, 0));
        // The status bar gets an origin of its own at row 26 + 150 - 22 = 154, so its panes and
        // gripper count from its top left corner.
        dc.SetViewportOrg(origin.x, origin.y + client.Height() - 22);
        theme.FillStatusBar(&dc, &statusBar);
        const CRect pane(2, 2, 120, 20), gripperPane(client.Width() - 20, 2, client.Width(), 20);
        theme.DrawStatusBarPaneBorder(&dc, pane, FALSE);
        theme.DrawStatusBarPaneBorder(&dc, gripperPane, TRUE);
        dc.SetBkMode(TRANSPARENT);
        dc.SetTextColor(theme.m_clrStatusText);
        CFont* font = dc.SelectObject(theme.GetStatusFont());
        CRect text = pane;
        text.left += 4;
        dc.DrawText(CString(u"Ready"), 5, &text, DT_SINGLELINE | DT_VCENTER);
        dc.SelectObject(font);
        theme.DrawStatusBarGripper(&dc, CRect(0, 0, client.Width(), 22));
        dc.SetViewportOrg(0, 0);
        ::GdiFlush();
        const int top = active ? 0 : H + 6;
        for (int y = 0; y < H; ++y)
            for (int x2 = 0; x2 < W; ++x2) {
                // Memory row H - 1 - y is row y from the top. The blue, green, red bytes are
                // packed as 0xRRGGBB, the order a Capture holds.
                const BYTE* p = bits + (std::size_t(H - 1 - y) * W + x2) * 4;
                both.pixels[std::size_t(top + y) * W + x2] = (DWORD(p[2]) << 16) | (DWORD(p[1]) << 8) | p[0];
            }
        ::SelectObject(dc.GetSafeHdc(), old);
        ::DeleteObject(bitmap);
    }
    EXPECT_TRUE(testkit::MatchesGolden(both, Golden("office2007_frame.png")));

    buttons->InternalRelease();
    // The child goes before its parent, and explicitly, since statusBar is a local object. The
    // frame was made with new and has no delete here because a CFrameWnd deletes itself once its
    // window is destroyed.
    statusBar.DestroyWindow();
    frame->DestroyWindow();
    ::DestroyIcon(icon);
    Pump();
}
