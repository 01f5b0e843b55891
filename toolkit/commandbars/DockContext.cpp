/*
 * Runs the mouse loops that drag and resize a toolbar, and the docked or floating toggle.
 * StartDrag and StartResize record the hit test, the last cursor point and a working rectangle,
 * then Track pumps messages and hands each real mouse move to MoveDrag, ResizeFree or ResizeWrap.
 * The working rectangles are in screen coordinates and can differ from the window's own, because a
 * docked bar sits where its row puts it. ToggleDocking needs no loop: it uses the dock and float
 * places remembered from earlier.
 */
#include "toolkit/commandbars/DockContext.h"

#include "platform/framework/FrameWnd.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/DialogBar.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/drawing/SystemHelpers.h"

#include <algorithm>

namespace {

// Bits of the toolbar's flags: the low four allow docking, one bit per side, and the next one
// allows floating.
constexpr DWORD kMayFloat = 0x10;
constexpr DWORD kMayDockMask = 0x0F;
constexpr DWORD kFloatMode = LM_HORZ | LM_MRUWIDTH | LM_COMMIT;

// The bit number is the dock bar's GetPosition value, so the left side (2) tests 1 << 2 = 4.
bool MayDockAt(DWORD flags, int side)
{
    return (flags & (1u << side)) != 0;
}

void SetWindowRect(CJQWToolBar* bar, const CRect& rect)
{
    bar->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// A floating bar's window rectangle: its layout for the most recent width at the given corner.
CRect FloatingRect(CJQWToolBar* bar, CPoint topLeft)
{
    const CSize size = bar->CalcSize(0, kFloatMode);
    return CRect(topLeft, size);
}

} // namespace

// Right and bottom lie outside a rectangle, hence the + 1: with left 100, right 200 and a point at
// x 250 the shift is 51, giving 151 to 251, and column 250 is the last one inside. The size does
// not change.
void CJQWDockContext::AdjustRectToPoint(CRect& rect, CPoint point)
{
    if (point.x < rect.left)
        rect.OffsetRect(point.x - rect.left, 0);
    else if (point.x >= rect.right)
        rect.OffsetRect(point.x - rect.right + 1, 0);
    if (point.y < rect.top)
        rect.OffsetRect(0, point.y - rect.top);
    else if (point.y >= rect.bottom)
        rect.OffsetRect(0, point.y - rect.bottom + 1);
}

// Shifts without resizing. With the work area ending at 1000 and a top of 995, the shift is 1000 -
// 995 - 10 = -5, which leaves the top at 990 and 10 pixels in view.
void CJQWDockContext::KeepOnScreen(CRect& rect)
{
    const CRect work = GetMultiMonitor().WorkAreaAtCursor();
    if (work.bottom - rect.top < 10)
        rect.OffsetRect(0, work.bottom - rect.top - 10);
    if (rect.bottom - work.top < 10)
        rect.OffsetRect(0, work.top - rect.bottom + 10);
    if (work.right - rect.left < 10)
        rect.OffsetRect(work.right - rect.left - 10, 0);
    if (rect.right - work.left < 10)
        rect.OffsetRect(work.left - rect.right + 10, 0);
}

// The remembered dock place is saved first and put back if a docked bar ends up floating, so that
// ToggleDocking returns it to where it was before the drag and not to a place it passed on the
// way.
void CJQWDockContext::StartDrag(CPoint point)
{
    const int savedDock = m_uMRUDockPosition;
    const CRect savedRect = m_rectMRUDockPos;
    // Track takes the value 1 as a move; other values select a resize.
    m_nHitTest = 1;
    const BOOL startedFloating = m_pBar->IsFloating();
    CRect rect;
    m_pBar->GetWindowRect(&rect);
    AdjustRectToPoint(rect, point);
    // Both rectangles start equal and shift by the same offsets. They part when the bar enters
    // another dock bar or floats, as MoveDrag then renews one of them.
    m_rectDragDock = m_rectWindow = rect;
    m_ptLast = point;
    ::SetCursor(::LoadCursorW(nullptr, IDC_SIZEALL));
    // Popups and hover handling stay quiet while the bar moves.
    CJQWMouseManager* mouse = GetMouseManager();
    mouse->LockMouseMove();
    Track();
    mouse->UnlockMouseMove();
    // A bar that ends docked keeps its earlier floating place.
    if (!m_pBar->IsFloating())
        return;
    m_pBar->GetWindowRect(&rect);
    m_ptMRUFloatPos = rect.TopLeft();
    if (!startedFloating) {
        m_uMRUDockPosition = savedDock;
        m_rectMRUDockPos = savedRect;
    }
}

// The window rectangle is read again after the loop because the working one follows the cursor,
// not the size the bar really took. That real width becomes the bar's most recent width.
void CJQWDockContext::StartResize(int hitTest, CPoint point)
{
    m_nHitTest = hitTest;
    m_ptLast = point;
    m_pBar->GetWindowRect(&m_rectWindow);
    Track();
    m_pBar->GetWindowRect(&m_rectWindow);
    if (m_pBar->IsFloating())
        m_ptMRUFloatPos = m_rectWindow.TopLeft();
    m_pBar->SetMRUWidth(m_rectWindow.Width());
}

void CJQWDockContext::Track()
{
    // If a window already holds the mouse capture, no loop starts and the bar stays as it is.
    if (::GetCapture())
        return;
    CJQWCommandBars* bars = m_pBar->GetCommandBars();
    HWND window = m_pBar->GetSafeHwnd();
    if (!bars || !window)
        return;
    ::SetCapture(window);
    // Losing the capture to another window ends the loop, as do a button release, Escape and a
    // quit message.
    while (::GetCapture() == window) {
        MSG msg;
        // Paint messages normally wait until the queue is empty, so they are taken out first;
        // otherwise a stream of mouse moves would delay the repainting of areas the bar has
        // uncovered.
        while (::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE))
            ::DispatchMessageW(&msg);
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            // The program is ending: the loop stops and the quit goes on to the outer loop.
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        if (msg.message == WM_LBUTTONUP)
            break;
        if (msg.message == WM_MOUSEMOVE) {
            const CPoint point(msg.pt);
            // Windows can send a mouse move without any motion. Such a message is dispatched
            // normally and leaves the bar alone.
            if (point != m_ptLast) {
                if (m_nHitTest == 1)
                    MoveDrag(point);
                else if (m_pBar->IsFreeSizing())
                    ResizeFree(point);
                else
                    ResizeWrap(point);
            } else {
                ::DispatchMessageW(&msg);
            }
        } else if (msg.message == WM_KEYDOWN) {
            // Escape stops the loop just as a release does; moves already applied stay.
            if (msg.wParam == VK_ESCAPE)
                break;
        } else {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        bars->ApplyDelayedLayout();
        // The bar may have gone with what was dispatched.
        if (!::IsWindow(window))
            return;
    }
    // The capture may have passed to another window by now, and that one must keep it.
    if (::GetCapture() == window)
        ::ReleaseCapture();
    bars->GetCommandBarsOptions()->bDirty = TRUE;
}

// Docks the bar if the point is over a dock bar whose side the flags allow, otherwise floats it if
// they allow that. With neither, the bar stays put while the working rectangles still follow the
// cursor.
void CJQWDockContext::MoveDrag(CPoint point)
{
    const CSize offset = point - m_ptLast;
    m_rectWindow.OffsetRect(offset);
    m_rectDragDock.OffsetRect(offset);
    CJQWCommandBars* bars = m_pBar->GetCommandBars();
    CJQWDockBar* dock = bars->CanDock(point, m_pBar->GetDockBar());
    const DWORD flags = m_pBar->GetFlags();
    if (dock && MayDockAt(flags, dock->GetPosition())) {
        CJQWDockBar* before = m_pBar->GetDockBar();
        bars->DockCommandBar(m_pBar, &m_rectDragDock, dock);
        // On entering another dock bar the frame is laid out first, so that the rectangle read
        // back is the bar's new place. Within the same dock bar the rectangle just goes on adding
        // up the moves.
        if (dock != before) {
            bars->RecalcFrameLayout();
            m_pBar->GetWindowRect(&m_rectDragDock);
        }
    } else if (flags & kMayFloat) {
        if (!m_pBar->IsFloating())
            bars->FloatCommandBar(m_pBar);
        // The floating layout may be smaller than the docked one and so leave the cursor outside,
        // which is why the rectangle is pulled back to the point after it is sized.
        m_rectWindow = FloatingRect(m_pBar, m_rectWindow.TopLeft());
        AdjustRectToPoint(m_rectWindow, point);
        KeepOnScreen(m_rectWindow);
        SetWindowRect(m_pBar, m_rectWindow);
        m_pBar->OnRecalcLayout();
    }
    m_ptLast = point;
}

// A corner hit moves two edges and a side hit moves one. The working rectangle is updated even
// when the window is not, which keeps the dragged edge in step with the cursor.
void CJQWDockContext::ResizeFree(CPoint point)
{
    const CSize d = point - m_ptLast;
    CRect rect = m_rectWindow;
    if (m_nHitTest == HTLEFT || m_nHitTest == HTTOPLEFT || m_nHitTest == HTBOTTOMLEFT)
        rect.left += d.cx;
    if (m_nHitTest == HTRIGHT || m_nHitTest == HTTOPRIGHT || m_nHitTest == HTBOTTOMRIGHT)
        rect.right += d.cx;
    if (m_nHitTest == HTTOP || m_nHitTest == HTTOPLEFT || m_nHitTest == HTTOPRIGHT)
        rect.top += d.cy;
    if (m_nHitTest == HTBOTTOM || m_nHitTest == HTBOTTOMLEFT || m_nHitTest == HTBOTTOMRIGHT)
        rect.bottom += d.cy;
    CRect current;
    m_pBar->GetWindowRect(&current);
    CRect meet;
    // An unchanged size needs no work. A rectangle that is off the work area, or empty because an
    // edge passed the opposite one, has no intersection and is not applied.
    if (rect.Size() != current.Size() && meet.IntersectRect(&rect, GetMultiMonitor().WorkAreaOfWindow(m_pBar->GetSafeHwnd()))) {
        if (auto* dialogBar = dynamic_cast<CJQWDialogBar*>(m_pBar))
            dialogBar->ResizeTo(rect, m_nHitTest);
        else
            SetWindowRect(m_pBar, rect);
        m_pBar->Redraw();
    }
    m_rectWindow = rect;
    m_ptLast = point;
}

// A wrapping bar cannot take an arbitrary size, so the dragged edge only gives a requested width
// or height, and CalcSize answers with the size the buttons really need.
void CJQWDockContext::ResizeWrap(CPoint point)
{
    const CSize d = point - m_ptLast;
    CRect rect = m_rectWindow;
    int requested = 0;
    DWORD mode = LM_HORZ | LM_COMMIT;
    switch (m_nHitTest) {
    case HTLEFT:
        rect.left += d.cx;
        requested = rect.right - rect.left;
        break;
    case HTRIGHT:
        rect.right += d.cx;
        requested = rect.right - rect.left;
        break;
    case HTTOP:
        rect.top += d.cy;
        requested = rect.bottom - rect.top;
        // With this flag the requested length is a height; without it, a width.
        mode |= LM_LENGTHY;
        break;
    // The bottom edge and the corners are handled here, by height.
    default:
        rect.bottom += d.cy;
        requested = rect.bottom - rect.top;
        mode |= LM_LENGTHY;
        break;
    }
    // An edge dragged past the opposite one gives a negative length, which is raised to 0.
    const CSize size = m_pBar->CalcSize(std::max(requested, 0), mode);
    CRect current;
    m_pBar->GetWindowRect(&current);
    if (size == current.Size()) {
        m_ptLast = point;
        return;
    }
    // The edge opposite the dragged one stays fixed. Dragging the left edge of a bar whose right
    // is 500 to a layout 180 wide puts its left at 320.
    CRect placed;
    if (m_nHitTest == HTLEFT)
        placed = CRect(current.right - size.cx, current.top, current.right, current.top + size.cy);
    else if (m_nHitTest == HTTOP)
        placed = CRect(current.left, current.bottom - size.cy, current.left + size.cx, current.bottom);
    else
        placed = CRect(current.TopLeft(), size);
    // A bar that would lie wholly outside the work area is moved back against the edge it crossed.
    const CRect work = GetMultiMonitor().WorkAreaOfWindow(m_pBar->GetSafeHwnd());
    if (placed.right <= work.left)
        placed.OffsetRect(work.left - placed.left, 0);
    else if (placed.left >= work.right)
        placed.OffsetRect(work.right - placed.right, 0);
    if (placed.bottom <= work.top)
        placed.OffsetRect(0, work.top - placed.top);
    else if (placed.top >= work.bottom)
        placed.OffsetRect(0, work.bottom - placed.bottom);
    SetWindowRect(m_pBar, placed);
    m_pBar->Redraw();
    m_rectWindow = rect;
    m_ptLast = point;
}

// Returns FALSE, with nothing changed, if the bar has no command bars object or its flags or the
// options forbid the switch.
BOOL CJQWDockContext::ToggleDocking()
{
    CJQWCommandBars* bars = m_pBar->GetCommandBars();
    if (!bars)
        return FALSE;
    const DWORD flags = m_pBar->GetFlags();
    if (m_pBar->IsFloating()) {
        if (!(flags & kMayDockMask))
            return FALSE;
        CJQWDockBar* dock = bars->GetDockBar(m_uMRUDockPosition);
        // The rectangle was kept in the dock bar's client coordinates.
        CRect rect = m_rectMRUDockPos;
        if (dock && !rect.IsRectEmpty())
            dock->ClientToScreen(&rect);
        // An empty rectangle means no docked place is remembered, so null is passed instead.
        bars->DockCommandBar(m_pBar, rect.IsRectEmpty() ? nullptr : &rect, dock);
        bars->RecalcFrameLayout();
    } else {
        if (!(flags & kMayFloat) || !bars->GetCommandBarsOptions()->bDblClickFloat)
            return FALSE;
        CPoint target = m_ptMRUFloatPos;
        // A coordinate of 0 or less, such as the initial (0, 0), counts as no remembered floating
        // place. The bar then floats over its docked place, mapped from the parent's coordinates
        // to the screen.
        if (target.x <= 0 || target.y <= 0) {
            CRect docked = m_rectMRUDockPos;
            HWND parent = ::GetParent(m_pBar->GetSafeHwnd());
            ::MapWindowPoints(parent, nullptr, reinterpret_cast<POINT*>(&docked), 2);
            target = docked.TopLeft();
        }
        bars->FloatCommandBar(m_pBar);
        SetWindowRect(m_pBar, FloatingRect(m_pBar, target));
        m_pBar->OnRecalcLayout();
    }
    bars->GetCommandBarsOptions()->bDirty = TRUE;
    return TRUE;
}
