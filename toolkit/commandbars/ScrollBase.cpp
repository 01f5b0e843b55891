/*
 * Lays out a scroll bar from a rectangle and the owner's SCROLLINFO, answers hit tests on that
 * layout, and runs a press of the mouse in a message loop of its own. UpdateScrollBar fills
 * m_info, which hit testing and tracking read, so it has to run before either. TrackScrollBar then
 * sends each mouse message or timer tick to the thumb handler or the arrow and page handler; both
 * report through DoScroll and finish in EndTracking. The owner may refresh m_info inside DoScroll,
 * so the handlers read the geometry again afterwards where it matters.
 */
#include "toolkit/commandbars/ScrollBase.h"

#include "platform/framework/Wnd.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Input.h"
#include "platform/user/Messages.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"
#include "toolkit/commandbars/GalleryPaintManager.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"

#include <algorithm>
#include <cstdint>

int JQWMulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is taken in 64 bits, since two ints can overflow 32 bits before the division
    // brings the value back into range.
    const std::int64_t product = std::int64_t(a) * b;
    std::int64_t quotient = product / c;
    // The remainder takes the sign of the product, so its absolute value is compared. For 7 * 1 /
    // 2 the quotient is 3 and the rest 1, and 2 * 1 >= 2 moves it to 4; -7 * 1 / 2 goes from -3 to
    // -4.
    const std::int64_t rest = product % c;
    // Half away from zero, as the platform rounds.
    if (rest != 0 && 2 * (rest < 0 ? -rest : rest) >= (c < 0 ? -std::int64_t(c) : c))
        quotient += ((product < 0) != (c < 0)) ? -1 : 1;
    return int(quotient);
}

CJQWScrollBase::~CJQWScrollBase()
{
    delete m_pTracking;
}

// Reads info->vertical, which the caller must have set, and leaves it, hotPart and
// thumbStartAtDrag as they were. Example: a vertical bar from 0 to 100, arrow 17, range 0..99,
// page 20, position 40 gives arrows ending at 17 and starting at 83, a thumb of 13, a movable
// length of 53 and a thumb from 44 to 57.
void CJQWScrollBase::CalcStandardGeometry(const CRect& rect, JQW_SCROLLBAR_INFO* info, const SCROLLINFO& scroll, int arrow)
{
    info->rect = rect;
    info->dropDownStart = 0;
    if (info->vertical) {
        info->start = rect.top;
        info->end = rect.bottom;
        info->crossStart = rect.left;
        info->crossEnd = rect.right;
    } else {
        info->start = rect.left;
        info->end = rect.right;
        info->crossStart = rect.top;
        info->crossEnd = rect.bottom;
    }
    // The unclamped arrow size is kept because it sets the smallest proportional thumb, half an
    // arrow, even when the arrows themselves are shortened below.
    const int requested = arrow;
    info->thumbSize = arrow;
    info->minimum = scroll.nMin;
    info->maximum = scroll.nMax;
    info->page = int(scroll.nPage);
    info->position = scroll.nPos;

    const int length = info->end - info->start;
    // On a bar shorter than two arrows each gets half the length, so they never overlap.
    arrow = std::min(arrow, length / 2);
    info->firstArrowEnd = info->start + arrow;
    info->secondArrowStart = info->end - arrow;

    // Both ends of the range count, hence the + 1: 0..99 has 100 positions. With no page or an
    // empty range the thumb keeps the full arrow size set above.
    const int range = info->maximum + 1 - info->minimum;
    if (info->page != 0 && range != 0)
        info->thumbSize = std::max(JQWMulDiv(length - 2 * arrow, info->page, range), requested / 2);

    info->trackStart = info->start + arrow;
    info->movableLength = info->end - info->thumbSize - info->trackStart - arrow;

    // The last reachable position is maximum - page + 1, so the divisor is range - page: 80 in the
    // example, where position 80 puts the thumb at 17 + 53 = 70 and its end at the second arrow. A
    // page of 0 counts as 1.
    const int page = info->page ? info->page : 1;
    // Everything fits on one page, so there is no travel to divide by; the thumb start goes one
    // pixel before the track.
    if (range == page)
        info->thumbStart = info->trackStart - 1;
    else
        info->thumbStart = info->trackStart + JQWMulDiv(info->position - info->minimum, info->movableLength, range - page);
    info->thumbEnd = info->thumbStart + info->thumbSize;
}

void CJQWScrollBase::CalcScrollBarInfo(const CRect& rect, JQW_SCROLLBAR_INFO* info, const SCROLLINFO& scroll)
{
    // The arrow length comes from the gallery paint manager when there is one, else from the
    // system metric for the bar's direction.
    const CJQWControlGalleryPaintManager* manager = GetGalleryPaintManager();
    int arrow = 0;
    if (info->vertical)
        arrow = manager ? manager->m_cyVScroll : ::GetSystemMetrics(SM_CYVSCROLL);
    else
        arrow = manager ? manager->m_cxHScroll : ::GetSystemMetrics(SM_CXHSCROLL);
    CalcStandardGeometry(rect, info, scroll, arrow);
}

void CJQWScrollBase::UpdateScrollBar()
{
    SCROLLINFO scroll {};
    // The size and mask are filled in before the call so that the owner can treat this like a
    // request from the platform's GetScrollInfo.
    scroll.cbSize = sizeof scroll;
    scroll.fMask = SIF_ALL;
    GetScrollInfo(&scroll);
    CalcScrollBarInfo(GetScrollBarRect(), &m_info, scroll);
}

// The order of the tests matters, because each one relies on the earlier ones having failed. Ends
// are exclusive: with a thumb from 44 to 57, pixel 56 is the thumb and 57 the page area after it.
int CJQWScrollBase::HitTest(CPoint point) const
{
    if (!m_info.rect.PtInRect(point))
        return jqwScrollHitNone;
    const int u = Along(point);
    if (u < m_info.firstArrowEnd)
        return jqwScrollHitFirstArrow;
    // Tested before the second arrow, whose open-ended test would otherwise claim the drop-down
    // button too.
    if (m_info.dropDownStart > 0 && m_info.dropDownStart < u)
        return jqwScrollHitDropDown;
    if (u >= m_info.secondArrowStart)
        return jqwScrollHitSecondArrow;
    if (u < m_info.thumbStart)
        return jqwScrollHitPageBefore;
    if (u < m_info.thumbEnd)
        return jqwScrollHitThumb;
    return jqwScrollHitPageAfter;
}

// The inverse of the thumb placement in CalcStandardGeometry, up to rounding. With trackStart 17,
// movableLength 53, range 0..99 and page 20, pixel 30 gives 80 * 13 / 53, rounded to 20. Pixels
// before the track give the minimum, those from 70 on the last position, 80. The middle branch is
// entered only with a positive movableLength, so it never divides by zero.
int CJQWScrollBase::PositionFromThumbPixel(const JQW_SCROLLBAR_INFO& info, int pixel)
{
    if (pixel < info.trackStart)
        return info.minimum;
    if (pixel < info.trackStart + info.movableLength)
        return info.minimum
            + JQWMulDiv(info.maximum - info.minimum - (info.page > 0 ? info.page - 1 : 0), pixel - info.trackStart,
                info.movableLength);
    return info.page > 0 ? info.maximum - info.page + 1 : info.maximum;
}

// An explicitly set style wins. Otherwise the theme code decides, and a missing gallery or paint
// manager counts as code 0 and gives the flat style. The dark style is returned only when it was
// set explicitly.
int CJQWScrollBase::GetScrollStyle() const
{
    if (m_scrollStyle != jqwScrollStyleDefault)
        return m_scrollStyle;
    const CJQWControlGalleryPaintManager* gallery = GetGalleryPaintManager();
    const CJQWPaintManager* manager = gallery ? gallery->GetOwner() : nullptr;
    const int code = manager ? manager->m_themeCode : 0;
    if (code == 0)
        return jqwScrollStyleFlat;
    if (code == 5 || code == 6)
        return jqwScrollStyleOffice2007Light;
    return jqwScrollStyleSystem;
}

int CJQWScrollBase::GetPressedPart() const
{
    if (!m_pTracking || m_pTracking->pressedPart < 0)
        return jqwScrollHitNone;
    // A held arrow or page area looks released while the mouse is outside it, but a dragged thumb
    // stays pressed wherever the mouse goes.
    if (!m_pTracking->dragging && !m_pTracking->inside)
        return jqwScrollHitNone;
    // Indexed by pressedPart, so the order must match the part numbers 0 to 4 assigned in
    // TrackScrollBar.
    static constexpr int codes[] = { jqwScrollHitFirstArrow, jqwScrollHitSecondArrow, jqwScrollHitPageBefore,
        jqwScrollHitPageAfter, jqwScrollHitThumb };
    return codes[m_pTracking->pressedPart];
}

namespace {

// Limits how often TrackThumb follows a growing range, so an owner that extends it on every
// message cannot keep one mouse move busy forever.
constexpr int kEndRounds = 64;

constexpr int kPressedCodes[] = { jqwScrollHitFirstArrow, jqwScrollHitSecondArrow, jqwScrollHitPageBefore,
    jqwScrollHitPageAfter, jqwScrollHitThumb };

// Spans the full width of the bar and runs from `from` to `to` along its length, whichever way the
// bar lies.
CRect AcrossAndAlong(const JQW_SCROLLBAR_INFO& info, int from, int to)
{
    if (info.vertical)
        return CRect(info.crossStart, from, info.crossEnd, to);
    return CRect(from, info.crossStart, to, info.crossEnd);
}

} // namespace

// Returns only when the press is over. A press that arrives while another is tracked is ignored,
// since m_pTracking holds just one. The part is picked from the coordinate along the bar alone, so
// the caller must already know that the point is on the bar.
void CJQWScrollBase::TrackScrollBar(CWnd* window, CPoint point, CJQWMouseManager* mouse, BOOL shift)
{
    if (!window || !window->GetSafeHwnd() || m_pTracking)
        return;
    const HWND hwnd = window->GetSafeHwnd();
    auto* tracking = new JQW_SCROLLBAR_TRACKING;
    tracking->info = &m_info;
    tracking->window = hwnd;
    const int u = Along(point);
    if (u < m_info.firstArrowEnd) {
        tracking->pressedPart = 0;
        tracking->partRect = AcrossAndAlong(m_info, m_info.start, m_info.firstArrowEnd);
    } else if (u < m_info.secondArrowStart) {
        if (u < m_info.thumbStart) {
            tracking->pressedPart = 2;
            tracking->partRect = AcrossAndAlong(m_info, m_info.firstArrowEnd, m_info.thumbStart);
        } else if (u < m_info.thumbEnd) {
            tracking->pressedPart = 4;
        } else {
            tracking->pressedPart = 3;
            tracking->partRect = AcrossAndAlong(m_info, m_info.thumbEnd, m_info.secondArrowStart);
        }
    } else {
        tracking->pressedPart = 1;
        tracking->partRect = AcrossAndAlong(m_info, m_info.secondArrowStart, m_info.end);
    }
    // Set before the Shift rule below, so a Shift press in a page area leaves that area hot
    // although the thumb is what gets dragged.
    m_info.hotPart = kPressedCodes[tracking->pressedPart];

    // Shift in a page area starts a thumb drag instead of paging.
    if (shift && (tracking->pressedPart == 2 || tracking->pressedPart == 3))
        tracking->pressedPart = 4;
    if (tracking->pressedPart == 4) {
        // A thumb that fills the track has nowhere to go, so no press starts. In the standard
        // geometry this also ensures a movable length above 0 when a drag begins.
        if (m_info.thumbSize >= m_info.secondArrowStart - m_info.firstArrowEnd) {
            delete tracking;
            return;
        }
        const int thumbReach = 2 * ::GetSystemMetrics(m_info.vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
        const int width = m_info.crossEnd - m_info.crossStart;
        // For a drag, partRect is the zone in which the thumb follows the mouse: eight bar widths
        // to either side and two thumb lengths beyond the ends. TrackThumb puts the thumb back at
        // thumbStartAtDrag while the mouse is outside.
        CRect rect;
        if (m_info.vertical)
            rect.SetRect(m_info.crossStart - 8 * width, m_info.start - thumbReach, m_info.crossEnd + 8 * width,
                m_info.end + thumbReach);
        else
            rect.SetRect(m_info.start - thumbReach, m_info.crossStart - 8 * width, m_info.end + thumbReach,
                m_info.crossEnd + 8 * width);
        tracking->partRect = rect;
        m_info.thumbStartAtDrag = m_info.thumbStart;
        tracking->lastThumbPixel = m_info.thumbStart;
        tracking->position = tracking->newPosition = m_info.position;
        // Added to the mouse coordinate to get the thumb start. A plain press keeps the grabbed
        // spot under the mouse; with Shift the thumb is centred on it, -6 for a thumb of 13.
        tracking->offset = shift ? -m_info.thumbSize / 2 : m_info.thumbStart - u;
        tracking->dragging = TRUE;
        // Published before DoScroll, so an owner that asks for the tracking state or pressed part
        // during the call gets this press.
        m_pTracking = tracking;
        ::SetCapture(hwnd);
        DoScroll(SB_THUMBTRACK, tracking->position);
    } else {
        m_pTracking = tracking;
    }

    // Cleared before the first handler runs, because the last press left it TRUE and this one may
    // already end in that handler.
    m_bEndTracking = FALSE;
    ::SetCapture(hwnd);
    if (tracking->dragging)
        TrackThumb(WM_LBUTTONDOWN, point, TRUE);
    else
        OnTrackMessage(WM_LBUTTONDOWN, point);
    if (mouse)
        mouse->LockMouseMove();

    // Losing the capture ends the press as well, for instance when another window takes it.
    while (!m_bEndTracking && ::GetCapture() == hwnd) {
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT. It is posted again so that the outer message loop
        // also ends.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        if (!::IsWindow(hwnd))
            break;
        // The repeat tick is handled here and not dispatched, so the window's own procedure never
        // sees it during the loop.
        if (msg.message == WM_TIMER && msg.hwnd == hwnd && msg.wParam == JQW_TIMER_SCROLL_REPEAT) {
            OnTrackRepeat();
            continue;
        }
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSEWHEEL) {
            // Wheel messages carry screen coordinates, other mouse messages the client coordinates
            // of their own window. Both are brought to the tracked window, whose coordinates
            // m_info uses.
            CPoint at(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            if (msg.message == WM_MOUSEWHEEL)
                ::ScreenToClient(hwnd, &at);
            else if (msg.hwnd != hwnd)
                ::MapWindowPoints(msg.hwnd, hwnd, &at, 1);
            if (m_pTracking->dragging)
                TrackThumb(msg.message, at, (msg.wParam & MK_LBUTTON) != 0 || msg.message == WM_LBUTTONDOWN);
            else
                OnTrackMessage(msg.message, at);
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // Reached when the loop stopped by itself, through lost capture or WM_QUIT: the owner still
    // gets its closing scroll codes.
    if (!m_bEndTracking && ::IsWindow(hwnd))
        EndTracking();

    if (mouse)
        mouse->UnlockMouseMove();
    if (::IsWindow(hwnd))
        ::KillTimer(hwnd, JQW_TIMER_SCROLL_REPEAT);
    // Freed only here, after the loop, because the handlers still use the tracking data once
    // EndTracking has run.
    delete m_pTracking;
    m_pTracking = nullptr;
    if (::IsWindow(hwnd)) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ::ScreenToClient(hwnd, &cursor);
        // hotPart was fixed on the pressed part during the press, so it is worked out again from
        // where the mouse is now.
        m_info.hotPart = HitTest(cursor);
        RedrawScrollBar();
    }
}

void CJQWScrollBase::OnTrackMessage(UINT message, CPoint point)
{
    JQW_SCROLLBAR_TRACKING* tracking = m_pTracking;
    if (message < WM_MOUSEFIRST || message > WM_MOUSEWHEEL)
        return;
    // Paging moves the thumb and so shrinks the page area. With the mouse at 60 and the thumb
    // moving from 44..57 to 57..70, the area after it starts at 70, the mouse is outside and
    // paging stops under it.
    if (tracking->pressedPart == 2)
        tracking->partRect = AcrossAndAlong(m_info, m_info.firstArrowEnd, m_info.thumbStart);
    else if (tracking->pressedPart == 3)
        tracking->partRect = AcrossAndAlong(m_info, m_info.thumbEnd, m_info.secondArrowStart);
    const BOOL inside = tracking->partRect.PtInRect(point);
    // Taken before tracking->inside is updated. Since inside starts FALSE, the first press counts
    // as an entry too.
    const BOOL entered = inside && !tracking->inside;
    if (inside != tracking->inside) {
        tracking->inside = inside;
        RedrawScrollBar();
    }
    if (message == WM_LBUTTONUP) {
        EndTracking();
        return;
    }
    // Only an entry scrolls at once; moves within the part leave the pace to the timer. With a
    // double-click time of 500 ms the first repeat comes after 400 ms, or after 50 ms when the
    // mouse comes back into the part.
    if ((message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE) && entered) {
        const UINT delay = message == WM_LBUTTONDOWN ? ::GetDoubleClickTime() * 4 / 5 : ::GetDoubleClickTime() / 10;
        tracking->timer = ::SetTimer(tracking->window, JQW_TIMER_SCROLL_REPEAT, delay, nullptr);
        DoScroll(tracking->pressedPart, 0); // SB_LINEUP .. SB_PAGEDOWN are the part numbers
    }
}

void CJQWScrollBase::OnTrackRepeat()
{
    JQW_SCROLLBAR_TRACKING* tracking = m_pTracking;
    // The cursor is asked for directly, because the thumb may have moved under a mouse that sent
    // no message.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(tracking->window, &cursor);
    if (tracking->pressedPart == 2)
        tracking->partRect = AcrossAndAlong(m_info, m_info.firstArrowEnd, m_info.thumbStart);
    else if (tracking->pressedPart == 3)
        tracking->partRect = AcrossAndAlong(m_info, m_info.thumbEnd, m_info.secondArrowStart);
    const BOOL inside = tracking->partRect.PtInRect(cursor);
    if (inside != tracking->inside) {
        tracking->inside = inside;
        RedrawScrollBar();
    }
    // Outside the part the timer stops; OnTrackMessage starts it again when the mouse returns.
    if (!inside) {
        ::KillTimer(tracking->window, JQW_TIMER_SCROLL_REPEAT);
        return;
    }
    // Setting the same timer id replaces the running timer, which turns the long first delay into
    // the short repeat interval.
    tracking->timer = ::SetTimer(tracking->window, JQW_TIMER_SCROLL_REPEAT, ::GetDoubleClickTime() / 10, nullptr);
    DoScroll(tracking->pressedPart, 0);
}

void CJQWScrollBase::TrackThumb(UINT message, CPoint point, BOOL buttonDown)
{
    JQW_SCROLLBAR_TRACKING* tracking = m_pTracking;
    // A move without the button held means that the release went unnoticed, so it ends the drag
    // like WM_LBUTTONUP.
    if (message == WM_LBUTTONUP || !buttonDown) {
        EndTracking();
        return;
    }
    int pixel = m_info.thumbStartAtDrag;
    if (tracking->partRect.PtInRect(point))
        pixel = std::clamp(Along(point) + tracking->offset, m_info.trackStart, m_info.trackStart + m_info.movableLength);
    // Kept from before DoScroll, in which the owner may recompute m_info; away from the end the
    // thumb keeps its size during the move.
    int thumbSize = m_info.thumbSize;
    const int position = PositionFromThumbPixel(m_info, pixel);
    // Several pixels can map to one position; the owner hears only of a changed position, while
    // the thumb still moves by pixels below.
    if (position != tracking->position) {
        const BOOL atEnd = pixel == m_info.trackStart + m_info.movableLength;
        tracking->position = tracking->newPosition = position;
        DoScroll(SB_THUMBTRACK, position);
        // An owner may grow its range when scrolled to the end: the new end is sent until it stops
        // moving, a bounded number of times (D127).
        for (int round = 0; atEnd && round < kEndRounds; ++round) {
            const int end = PositionFromThumbPixel(m_info, m_info.trackStart + m_info.movableLength);
            if (end == tracking->position)
                break;
            tracking->position = tracking->newPosition = end;
            DoScroll(SB_THUMBTRACK, end);
        }
        // The range may have grown, so the thumb is placed at the end of the new track with its
        // new size.
        if (atEnd) {
            pixel = m_info.trackStart + m_info.movableLength;
            thumbSize = m_info.thumbSize;
        }
    }
    tracking->lastThumbPixel = pixel;
    // Written after DoScroll so that the thumb stays under the mouse and not at the rounded place
    // an owner's UpdateScrollBar would give it.
    m_info.thumbStart = pixel;
    m_info.thumbEnd = pixel + thumbSize;
    RedrawScrollBar();
}

// Ends the press for the owner but leaves m_pTracking to TrackScrollBar. A drag first reports its
// final position with SB_THUMBPOSITION; SB_ENDSCROLL comes last for every kind of press.
void CJQWScrollBase::EndTracking()
{
    m_bEndTracking = TRUE;
    JQW_SCROLLBAR_TRACKING* tracking = m_pTracking;
    if (::GetCapture() == tracking->window)
        ::ReleaseCapture();
    if (tracking->dragging) {
        DoScroll(SB_THUMBPOSITION, tracking->position);
        RedrawScrollBar();
    } else {
        ::KillTimer(tracking->window, JQW_TIMER_SCROLL_REPEAT);
    }
    DoScroll(SB_ENDSCROLL, 0);
}
