// Popups that do not fit the work area scroll one item at a time while the pointer rests on a
// region at their top or bottom; popups with a tear-off gripper turn into a floating toolbar when
// the gripper is dragged away.
#include "toolkit/commandbars/PopupBar.h"

#include "platform/framework/DC.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/ToolBar.h"

// Called with a pointer position in client coordinates; TRUE means the pointer is on the region.
// The timer starts only if none runs, because setting it again on each small move would restart
// the 80 ms wait and hold up the scrolling. An empty rectangle contains no point, so a region no
// longer shown loses its timer here.
BOOL CJQWPopupBar::HoverScrollRegion(ScrollRegion& region, CPoint point)
{
    if (region.rect.PtInRect(point)) {
        if (!region.timer)
            region.timer = SetTimer(region.id, JQW_SCROLL_DELAY, nullptr);
        return TRUE;
    }
    StopScrollRegion(region);
    return FALSE;
}

void CJQWPopupBar::StopScrollRegion(ScrollRegion& region)
{
    if (region.timer && m_hWnd)
        KillTimer(region.id);
    region.timer = 0;
}

// Keeps one end of the visible range and computes the other. From the top, m_nFirstVisible is
// given and m_nEndVisible, the index after the last visible control, results; from the bottom it
// is the reverse. Controls outside the range get jqwHideScroll, which SetSelected later tests.
// Heights come from the controls' present rectangles, so they must have been measured before.
void CJQWPopupBar::LayoutScrolled(const CSize* size, BOOL fromBottom, BOOL redraw)
{
    // Both start empty and are filled only if controls remain hidden on that side.
    m_scrollDown.rect.SetRectEmpty();
    m_scrollUp.rect.SetRectEmpty();
    CSize extent;
    if (size) {
        extent = *size;
    } else if (m_hWnd) {
        CRect window;
        GetWindowRect(&window);
        extent = window.Size();
    }
    const int W = extent.cx, H = extent.cy;
    CRect borders = GetBorders();
    CJQWPaintManager* manager = GetPaintManager();
    const int separator = manager ? manager->DrawCommandBarSeparator(nullptr, this, nullptr, FALSE).cy : 8;
    int gripper = 0;
    if (m_bTearOffPopup && manager)
        gripper = manager->DrawTearOffGripper(nullptr, CRect(), FALSE, FALSE).cy;
    const int contentTop = borders.top;
    borders.top += gripper;
    // The button that unfolds rarely used commands stays pinned at the foot, below the scrolling.
    int expandHeight = 0;
    if (m_bHasRarelyUsed) {
        CClientDC dc(m_hWnd ? this : nullptr);
        expandHeight = PrepareExpandButton(&dc);
        // Raising the bottom border keeps the items and the lower scroll region above the button.
        borders.bottom += expandHeight;
    }
    const int left = borders.left, right = W - borders.right;
    int count = GetControlCount();
    // The expand button is left out of the count, so scrolling neither moves nor hides it.
    if (count > 0 && GetControl(count - 1)->GetID() == JQW_ID_POPUP_EXPAND && GetControl(count - 1)->IsTemporary())
        --count;
    auto controlHeight = [](CJQWControl* control) { return control->GetRect().Height(); };

    if (!fromBottom) {
        // With only the first control hidden, the range starts at 0 and no upper region is needed.
        if (m_nFirstVisible == 1)
            m_nFirstVisible = 0;
        int y = borders.top;
        if (m_nFirstVisible != 0) {
            m_scrollUp.rect = CRect(left, y, right, y + JQW_SCROLL_REGION);
            y += JQW_SCROLL_REGION;
        }
        int stop = count;
        BOOL placed = FALSE;
        for (int i = m_nFirstVisible; i < count; ++i) {
            CJQWControl* control = GetControl(i);
            control->SetHideFlags(control->GetHideFlags() & ~jqwHideScroll);
            if (!control->IsVisible())
                continue;
            int h = controlHeight(control);
            const int top = y + (placed && control->GetBeginGroup() ? separator : 0);
            // Room for the lower region is kept free below each control. With H 200, a bottom
            // border of 4 and a height of 22, a control at 158 ends at 180 and fits, for the
            // region takes 180 to 196; at 160 only 18 pixels would remain, less than the required
            // 20, and the range ends before it.
            if (H - h - top < borders.bottom + JQW_SCROLL_REGION) {
                if (placed) {
                    stop = i;
                    break;
                }
                // The first visible control is placed even if it does not fit, with the height
                // between the borders, so that the range is not left empty.
                h = H - borders.bottom - borders.top;
            }
            control->SetRect(CRect(left, top, right, top + h));
            y = top + h;
            placed = TRUE;
        }
        for (int i = stop; i < count; ++i)
            GetControl(i)->SetHideFlags(GetControl(i)->GetHideFlags() | jqwHideScroll);
        for (int i = 0; i < m_nFirstVisible && i < count; ++i)
            GetControl(i)->SetHideFlags(GetControl(i)->GetHideFlags() | jqwHideScroll);
        m_nEndVisible = stop;
        if (stop < count)
            m_scrollDown.rect = CRect(left, H - borders.bottom - JQW_SCROLL_REGION, right, H - borders.bottom);
    } else {
        // The mirror case: with just the last control hidden, show it rather than the lower
        // region.
        if (m_nEndVisible == count - 1)
            m_nEndVisible = count;
        int e = H - borders.bottom;
        if (m_nEndVisible != count) {
            m_scrollDown.rect = CRect(left, e - JQW_SCROLL_REGION, right, e);
            e -= JQW_SCROLL_REGION;
        }
        int stop = -1;
        for (int i = m_nEndVisible - 1; i >= 0; --i) {
            CJQWControl* control = GetControl(i);
            control->SetHideFlags(control->GetHideFlags() & ~jqwHideScroll);
            if (!control->IsVisible())
                continue;
            const int h = controlHeight(control);
            // Here the room for the upper region is kept free, so controls are placed upwards only
            // while their top stays at least 16 pixels below the top border.
            if (e - h < borders.top + JQW_SCROLL_REGION) {
                stop = i;
                break;
            }
            control->SetRect(CRect(left, e - h, right, e));
            e -= h;
            // The separator lies above the control that begins a group, so its space is taken
            // before going on to the control above.
            if (control->GetBeginGroup())
                e -= separator;
        }
        for (int i = stop; i >= 0; --i)
            GetControl(i)->SetHideFlags(GetControl(i)->GetHideFlags() | jqwHideScroll);
        for (int i = m_nEndVisible; i < count; ++i)
            GetControl(i)->SetHideFlags(GetControl(i)->GetHideFlags() | jqwHideScroll);
        // stop is the lowest control that no longer fits, or -1 if all fit; the latter gives 0 and
        // no upper region.
        m_nFirstVisible = stop + 1;
        if (stop >= 0)
            m_scrollUp.rect = CRect(left, borders.top, right, borders.top + JQW_SCROLL_REGION);
    }
    PlaceExpandButton(CSize(W, H), borders, expandHeight);
    // Uses the top saved before the gripper's height was added, since the gripper sits above the
    // upper scroll region.
    if (m_bTearOffPopup)
        m_rcTearOffGripper = CRect(left, contentTop, right, contentTop + gripper);
    if (redraw)
        Redraw();
}

// The base class moves the selection first, and everything after works from the resulting
// m_nSelected rather than from the argument. A mouse selection of the expand button starts the
// delay if the option is on; any other selection stops it. A control scrolled out of view is then
// brought back into it.
BOOL CJQWPopupBar::SetSelected(int selected, int keyboard)
{
    const BOOL result = CJQWCommandBar::SetSelected(selected, keyboard);
    CJQWControl* control = GetControl(m_nSelected);
    CJQWCommandBars* bars = GetCommandBars();
    if (m_hWnd && control && control->GetID() == JQW_ID_POPUP_EXPAND && keyboard == 0 && bars
        && bars->GetCommandBarsOptions()->bShowFullAfterDelay)
        SetTimer(JQW_TIMER_EXPAND, JQW_EXPAND_DELAY, nullptr);
    else if (m_hWnd)
        KillTimer(JQW_TIMER_EXPAND);
    if (m_bScrolling && control && (control->GetHideFlags() & jqwHideScroll)) {
        // Scrolls just far enough. With controls 5 to 12 visible, m_nEndVisible is 13: selecting 3
        // makes it the first visible one, while selecting 15 sets the end to 16 and fills the
        // window upwards from there.
        if (m_nSelected < m_nEndVisible) {
            m_nFirstVisible = m_nSelected;
            LayoutScrolled(nullptr, FALSE, TRUE);
        } else {
            m_nEndVisible = m_nSelected + 1;
            LayoutScrolled(nullptr, TRUE, TRUE);
        }
    }
    return result;
}

// The base class paints the bar first, so the scroll triangles and the gripper end up on top of
// its background. With a null dc only the base class part runs.
void CJQWPopupBar::DrawCommandBar(CDC* dc, CRect clip)
{
    CJQWCommandBar::DrawCommandBar(dc, clip);
    CJQWPaintManager* manager = GetPaintManager();
    if (!dc || !manager)
        return;
    if (m_bScrolling) {
        const COLORREF color = manager->GetColor(COLOR_BTNTEXT);
        for (BOOL down : { TRUE, FALSE }) {
            const CRect& r = down ? m_scrollDown.rect : m_scrollUp.rect;
            if (r.IsRectEmpty())
                continue;
            const CPoint c = r.CenterPoint();
            if (down)
                CJQWPaintManager::DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 3, c.y - 1), CPoint(c.x + 3, c.y - 1),
                    CPoint(c.x, c.y + 2), color);
            else
                CJQWPaintManager::DrawTriangle(dc->GetSafeHdc(), CPoint(c.x - 3, c.y + 1), CPoint(c.x + 3, c.y + 1),
                    CPoint(c.x, c.y - 2), color);
        }
    }
    if (m_bTearOffPopup && GetControlCount() > 0 && !m_rcTearOffGripper.IsRectEmpty())
        manager->DrawTearOffGripper(dc, m_rcTearOffGripper, m_bGripperHot, TRUE);
}

void CJQWPopupBar::OnTimer(UINT_PTR id)
{
    switch (id) {
    case JQW_TIMER_SCROLL_DOWN:
        if (m_nEndVisible >= GetControlCount()) {
            StopScrollRegion(m_scrollDown);
            return;
        }
        // Moving the end on by one and laying out from the bottom lets the next control in below,
        // and the top of the range follows from what fits.
        ++m_nEndVisible;
        LayoutScrolled(nullptr, TRUE, TRUE);
        break;
    case JQW_TIMER_SCROLL_UP:
        if (m_nFirstVisible <= 0) {
            StopScrollRegion(m_scrollUp);
            return;
        }
        // The step from 2 to 1 ends at 0, because LayoutScrolled does not leave the first control
        // hidden alone. The next tick then finds 0 and stops the timer.
        --m_nFirstVisible;
        LayoutScrolled(nullptr, FALSE, TRUE);
        break;
    case JQW_TIMER_EXPAND: {
        // Window timers repeat, so this one is ended before it acts and fires once per hover. The
        // selection is checked again, as it may have changed since the timer was set.
        KillTimer(JQW_TIMER_EXPAND);
        if (CJQWControl* selected = GetControl(m_nSelected); selected && selected->GetID() == JQW_ID_POPUP_EXPAND)
            selected->Execute();
        return;
    }
    case JQW_TIMER_TEAROFF_HOT: {
        // Asks for the cursor position instead of waiting for mouse messages, since a pointer that
        // has left the window no longer sends it moves. During a drag the gripper stays hot
        // although the pointer is away from it.
        POINT cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        const BOOL over = m_rcTearOffGripper.PtInRect(cursor);
        if (!m_bGripperHot && over) {
            m_bGripperHot = TRUE;
            Redraw();
        } else if (m_bGripperHot && !over && !m_bTearing) {
            m_bGripperHot = FALSE;
            Redraw();
            KillTimer(JQW_TIMER_TEAROFF_HOT);
            m_nGripperTimer = 0;
        }
        break;
    }
    default:
        break;
    }
    CJQWCommandBar::OnTimer(id);
}

void CJQWPopupBar::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_bTearOffPopup && !IsCustomizeMode() && m_rcTearOffGripper.PtInRect(point)) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEALL));
        CJQWMouseManager* mouse = GetMouseManager();
        mouse->LockMouseMove();
        m_bTearing = TRUE;
        TrackTearOff();
        m_bTearing = FALSE;
        mouse->UnlockMouseMove();
    }
    // Tearing off closes the popups, so the window may be gone after the drag; the base class gets
    // the click only while it exists.
    if (m_hWnd)
        CJQWCommandBar::OnLButtonDown(flags, point);
}

// Runs its own message loop until the button is released, Escape is pressed, the capture is lost
// or the window is destroyed. While it runs, ShowTornOffBar switches between popup and toolbar as
// the pointer leaves or re-enters the zone around the gripper. Returns null if something already
// has the capture, or if no bar is out at the end.
CJQWToolBar* CJQWPopupBar::TrackTearOff()
{
    CRect gripper = m_rcTearOffGripper;
    ClientToScreen(&gripper);
    m_pTornOffBar = nullptr;
    // The drag starts on the gripper, so the first switch happens only on leaving the zone.
    BOOL near = TRUE;
    if (::GetCapture() || !m_hWnd)
        return nullptr;
    SetCapture();
    CPoint last(-1, -1);
    // The popup may close under the loop: keep the object.
    InternalAddRef();
    MSG msg;
    while (m_hWnd && ::GetCapture() == m_hWnd) {
        // Paint messages come last in the queue; handling them first lets windows repaint while a
        // steady stream of mouse moves arrives.
        while (::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
            ::DispatchMessageW(&msg);
        // The quit message is posted again, so that the outer message loop also sees it and ends.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONUP)
            break;
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE)
                break;
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // With the mouse captured, client coordinates can be negative. The cast to short keeps
            // the sign: 0xFFF6 becomes -10 and not 65526.
            POINT pt { short(LOWORD(msg.lParam)), short(HIWORD(msg.lParam)) };
            ::ClientToScreen(msg.hwnd, &pt);
            // Windows also sends moves when the pointer has not moved, for instance after a window
            // appears under it; these must not move the bar again.
            if (CPoint(pt) == last) {
                ::DispatchMessageW(&msg);
                continue;
            }
            last = pt;
            CRect zone = gripper;
            // The margin keeps small movements from tearing the menu off. A gripper from 100 to
            // 200 across and 50 to 57 down gives a zone of 90 to 210 and 40 to 67.
            zone.InflateRect(10, 10);
            const BOOL nowNear = pt.x >= zone.left && pt.x <= zone.right && pt.y >= zone.top && pt.y <= zone.bottom;
            if (nowNear != near) {
                near = nowNear;
                ShowTornOffBar(near, pt.x, pt.y);
            }
            if (m_pTornOffBar && m_pTornOffBar->GetSafeHwnd())
                ::SetWindowPos(m_pTornOffBar->GetSafeHwnd(), nullptr, pt.x - m_szTornOffBar.cx / 2, pt.y - 10,
                    m_szTornOffBar.cx, m_szTornOffBar.cy, SWP_NOZORDER | SWP_NOACTIVATE);
            continue;
        }
        ::DispatchMessageW(&msg);
    }
    if (m_hWnd && ::GetCapture() == m_hWnd)
        ::ReleaseCapture();
    // Copied to a local because the object may be gone after the InternalRelease below.
    CJQWToolBar* torn = m_pTornOffBar;
    if (torn)
        CJQWCommandBars::ClosePopups();
    InternalRelease();
    return torn;
}

// Called when the pointer crosses the zone's edge, so one drag can go through it several times.
// Near the gripper the popup comes back and the bar is put away; farther off the popup is hidden,
// not destroyed, because its window holds the capture that keeps the drag alive.
void CJQWPopupBar::ShowTornOffBar(BOOL near, int x, int y)
{
    if (m_hWnd)
        ::ShowWindow(m_hWnd, near ? SW_SHOWNA : SW_HIDE);
    CJQWCommandBars* bars = GetCommandBars();
    if (near) {
        if (CJQWToolBar* bar = m_pTornOffBar) {
            m_pTornOffBar = nullptr;
            // A bar made by this drag goes again (hiding removes it); a reused one only hides.
            bar->SetVisible(FALSE);
        }
        return;
    }
    if (!bars || m_pTornOffBar)
        return;
    // A tear-off id of 0 skips the search, so such a popup gets a new bar each time it is torn
    // off.
    CJQWToolBar* bar = m_nTearOffId ? bars->FindToolBar(m_nTearOffId) : nullptr;
    if (bar) {
        bar->SetPosition(jqwBarFloating);
        bar->SetVisible(TRUE);
        bars->RecalcFrameLayout();
    } else {
        bar = bars->CreateCustomToolBar(m_strTearOffCaption, m_nTearOffId, TRUE);
        if (!bar)
            return;
        bar->SetMRUWidth(m_nTearOffWidth);
        for (int i = 0; i < GetControlCount(); ++i) {
            CJQWControl* control = GetControl(i);
            if (control->GetID() == JQW_ID_POPUP_EXPAND)
                continue;
            // The popup keeps its own controls, as the user may still drag back to it. A copy may
            // carry the flags for scrolled-out or folded commands, which concern only the menu, so
            // they are cleared and the bar offers those commands too.
            if (CJQWControl* copy = bar->GetControls()->AddClone(control, -1, TRUE))
                copy->SetHideFlags(copy->GetHideFlags() & ~DWORD(jqwHideScroll | jqwHideExpand));
        }
    }
    m_pTornOffBar = bar;
    // SendMessage returns only after the site has handled the message, so changes it makes to the
    // bar are in place when the size is taken next.
    if (CWnd* site = bars->GetSite(); site && site->GetSafeHwnd())
        site->SendMessage(JQWM_POPUP_TORN_OFF, WPARAM(bar), LPARAM(this));
    // The size is kept for the drag: TrackTearOff uses it on each move to centre the bar under the
    // pointer. A width of 200 with the pointer at x = 500 puts the left edge at 400.
    m_szTornOffBar = bar->CalcSize(-1, 0x46);
    if (bar->GetSafeHwnd())
        ::SetWindowPos(bar->GetSafeHwnd(), nullptr, x - m_szTornOffBar.cx / 2, y - 10, m_szTornOffBar.cx,
            m_szTornOffBar.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    bar->OnUpdateCmdUI();
    bar->Redraw();
}
