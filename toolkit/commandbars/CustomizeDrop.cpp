/*
 * Finds where a control dragged in customize mode would land on a bar, shows the marker there,
 * carries out the drop and handles resizing by the edge. A press on a control runs either the
 * resize loop or a drag; dragging over a bar turns the point into an insertion point and stores
 * its marker, and a drop computes that point afresh. A drop beside another control inserts a
 * clone, and the press handler then removes the original when the drag reports a move. The bars
 * object holds one counted reference to the selected control, so code that clears the selection
 * while still using the control takes its own reference first.
 */
#include "toolkit/commandbars/CustomizeDrop.h"

#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/drawing/ResourceManager.h"

#include "platform/user/Cursors.h"
#include "platform/user/Input.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMarker = 6;

// Hidden or immovable controls can't be the control a drop is measured against, though an
// immovable one still counts as the neighbour when the marker is placed.
bool Candidate(const CJQWControl* control)
{
    return control->IsVisible() && control->IsCustomizeMovable();
}

} // namespace

// Picks the candidate whose centre is nearest the point along the bar's direction, then decides by
// that centre whether the drop goes before or after it. With a control spanning x 10 to 40, the
// centre is 25, so a point at 30 gives after = TRUE.
JQW_INSERTION_POINT JQWFindInsertionPoint(CJQWCommandBar* bar, const CJQWControl* dragged, CPoint point)
{
    JQW_INSERTION_POINT result;
    const int position = bar->GetPosition();
    result.vertical = position == jqwBarLeft || position == jqwBarRight || bar->GetType() == jqwBarTypePopup;
    const bool vertical = result.vertical != FALSE;
    CJQWControls* controls = bar->GetControls();
    const int count = controls->GetCount();

    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < count; ++i) {
        const CJQWControl* control = controls->GetAt(i);
        if (!Candidate(control))
            continue;
        const CRect rect = control->GetRect();
        // With wrapped rows, a control competes only if the point lies in its row's band across
        // the bar, so a point between bands finds no control and ends in the index -1 case.
        if (bar->AreRowsWrapped()) {
            const bool inBand = vertical ? (point.x >= rect.left && point.x < rect.right)
                                         : (point.y >= rect.top && point.y < rect.bottom);
            if (!inBand)
                continue;
        } else if (control->GetWrap() && best != -1) {
            // On a horizontal bar, a point above the top of the new row belongs to the row already
            // scanned, so its best match stands. With the new row starting at y 22, a point at y
            // 10 stops here, while one at y 30 goes on to the new row.
            const bool beyond = vertical ? rect.right < point.x : point.y < rect.top;
            if (beyond)
                break;
            best = -1; // a new row: the comparison starts again from here
        }
        const int centre = vertical ? rect.CenterPoint().y : rect.CenterPoint().x;
        const int distance = std::abs((vertical ? point.y : point.x) - centre);
        // The strict comparison leaves a tie with the earlier control.
        if (best == -1 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }

    if (best == -1) {
        result.after = TRUE;
        if (!bar->IsRibbonBar()) {
            CRect client;
            if (bar->GetSafeHwnd())
                bar->GetClientRect(&client);
            // Along the left edge on any bar; a strip 6 pixels wide takes the upright figure.
            result.marker = CRect(2, 2, 2 + kMarker, client.bottom - 2);
            result.vertical = FALSE;
        }
        // A ribbon bar returns with the marker still empty, so nothing is drawn for it.
        return result;
    }
    const CJQWControl* control = controls->GetAt(best);
    const CRect rect = control->GetRect();
    const int centre = vertical ? rect.CenterPoint().y : rect.CenterPoint().x;
    result.index = best;
    result.after = (vertical ? point.y : point.x) > centre;
    // The control nearest the point is the dragged one itself: index and after are set for the
    // in-place drop, but the marker stays empty.
    if (control == dragged)
        return result;

    if (!result.after) {
        result.marker = vertical ? CRect(rect.left, rect.top, rect.right, rect.top + kMarker)
                                 : CRect(rect.left, rect.top, rect.left + kMarker, rect.bottom);
        return result;
    }
    // After the control: inside its far edge when nothing follows in the same group, else just
    // beyond it.
    const CJQWControl* next = nullptr;
    for (int i = best + 1; i < count && !next; ++i)
        if (controls->GetAt(i)->IsVisible())
            next = controls->GetAt(i);
    // A following control that starts a group or wraps to the next row doesn't adjoin this one, so
    // the marker stays within the control's own edge. For a control from x 10 to 40 the strip
    // covers 34 to 40 when inside and 40 to 46 otherwise.
    const bool inside = !next || next->GetBeginGroup() || (!vertical && next->GetWrap());
    if (vertical)
        result.marker = inside ? CRect(rect.left, rect.bottom - kMarker, rect.right, rect.bottom)
                               : CRect(rect.left, rect.bottom, rect.right, rect.bottom + kMarker);
    else
        result.marker = inside ? CRect(rect.right - kMarker, rect.top, rect.right, rect.bottom)
                               : CRect(rect.right, rect.top, rect.right + kMarker, rect.bottom);
    return result;
}

// Inserts a deep clone beside the target and never removes the original, which is left to the code
// that started the drag. When the nearest control is the dragged one, nothing is inserted and just
// its group flag may change.
CJQWControl* JQWCustomizeDrop(CJQWCommandBar* bar, CJQWControl* dragged, int& effect, CPoint drop, CPoint start)
{
    if (!dragged)
        return nullptr;
    const JQW_INSERTION_POINT at = JQWFindInsertionPoint(bar, dragged, drop);
    CJQWControls* controls = bar->GetControls();
    CJQWControl* result = nullptr;
    CJQWControl* target = at.index >= 0 ? controls->GetAt(at.index) : nullptr;
    if (target != dragged) {
        if (JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        bar->SetSelected(-1);
        // With no control to drop beside (index -1, after) it lands at the bar's start, where
        // the marker stands; a ribbon shows no marker and keeps taking it at its end.
        int index = at.index == -1 && bar->IsRibbonBar() ? controls->GetCount() : at.index + (at.after ? 1 : 0);
        CJQWControl* before = controls->GetAt(index);
        // The group start passes from the control at the insertion place to the clone, so the
        // clone joins that group as its first member instead of ending up at the tail of the group
        // before it.
        const BOOL takeGroup = before && before->GetBeginGroup();
        if (takeGroup)
            before->SetBeginGroup(FALSE);
        // An index equal to the count is passed as -1, which appends.
        result = controls->AddClone(dragged, index < controls->GetCount() ? index : -1, TRUE);
        if (result && takeGroup)
            result->SetBeginGroup(TRUE);
    } else {
        result = dragged;
        // Either axis must exceed the slop: a drop 4 pixels away changes nothing, one 5 pixels
        // away does. The far half then starts a group and the near half clears it, except that the
        // bar's first control never starts one.
        if (std::abs(drop.x - start.x) > JQW_DROP_SLOP || std::abs(drop.y - start.y) > JQW_DROP_SLOP) {
            const BOOL first = controls->GetNext(-1, +1) == dragged->GetIndex();
            dragged->SetBeginGroup(at.after && !first);
        }
        effect = JQW_DROPEFFECT_IN_PLACE;
    }
    bar->OnRecalcLayout();
    bar->Redraw();
    return result;
}

// ---- The bar as a customize drop target ---------------------------------------------------------

BOOL CJQWCommandBar::OnCustomizeDragEnter(CJQWControl* dragged, CPoint point)
{
    // Emptying the marker first makes the drag-over call see any real marker as a change and
    // redraw.
    m_rcMarker.SetRectEmpty();
    return OnCustomizeDragOver(dragged, point) != 0;
}

// Returns 0 when the bar refuses the control, otherwise a nonzero effect. The control under the
// point and the dragged control can both alter the effect before it is returned.
int CJQWCommandBar::OnCustomizeDragOver(CJQWControl* dragged, CPoint point)
{
    if (!IsCustomizable() || !GetSafeHwnd() || !IsWindowVisible())
        return 0;
    const JQW_INSERTION_POINT at = JQWFindInsertionPoint(this, dragged, point);
    int effect = 1;
    if (CJQWControl* under = m_pControls->HitTest(point)) {
        // Popups stay open when this bar has a parent bar or the control under the point has its
        // own popup open, so the drag can continue into them.
        if (!GetParentBar() && !under->IsPopupOpen() && JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        under->OnCustomizeDragOver(dragged, point, effect);
    }
    if (!dragged->CanDropOnBar(this, point, effect))
        return 0;
    // Drag-over calls repeat while the marker stays put, so the bar is redrawn only when the
    // rectangle changes.
    if (m_rcMarker != at.marker) {
        m_rcMarker = at.marker;
        m_bVerticalMarker = at.vertical;
        Redraw();
    }
    return effect == 0 ? 1 : effect;
}

void CJQWCommandBar::OnCustomizeDragLeave()
{
    if (m_rcMarker.IsRectEmpty())
        return;
    m_rcMarker.SetRectEmpty();
    Redraw();
}

void CJQWCommandBar::OnCustomizeDrop(CJQWControl* dragged, int* effect, CPoint drop, CPoint start)
{
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return;
    m_rcMarker.SetRectEmpty();
    int result = *effect;
    CJQWControl* placed = JQWCustomizeDrop(this, dragged, result, drop, start);
    *effect = result;
    // Selecting the clone here also releases the selection's reference to the dragged control. An
    // in-place drop leaves the selection alone.
    if (placed && placed != dragged)
        bars->SetCustomizeControl(placed);
    Redraw();
}

// ---- Controls picked up in customize mode --------------------------------------------------------

void CJQWControl::OnCustomizeDragOver(CJQWControl*, CPoint, int&)
{
    if (!m_pParent)
        return;
    m_pParent->OpenControlPopup(-1);
    m_pParent->SetSelected(-1);
}

void CJQWControl::OnCustomizeMouseDown(CPoint point)
{
    CJQWCommandBar* bar = m_pParent;
    CJQWCommandBars* bars = bar ? bar->GetCommandBars() : nullptr;
    if (!bars || !IsCustomizeMovable())
        return;
    // Resizing needs a control that is already selected, so the first press on an edge selects the
    // control and starts a drag instead.
    if (bars->GetCustomizeControl() == this && IsCustomizeResizeAllowed() && IsCustomizeResizeEdge(point)) {
        OnCustomizeResize(point);
        return;
    }
    // Keeps this control alive through the drag and its own removal below, both of which can drop
    // other references to it.
    InternalAddRef();
    bars->SetCustomizeControl(this);
    const int result = bars->GetDropSource()->DoDragDrop(this, FALSE);
    // Only a drag that went somewhere takes the control off; a click without moving (5) and a
    // copy (1) leave it where it is.
    if ((result == JQW_DRAG_MOVED_AWAY || result == JQW_DRAG_MOVED) && m_pControls && GetParent() == bar) {
        bar->OpenControlPopup(-1);
        bar->SetSelected(-1);
        // A drop that inserted a clone may already have moved the selection to it, and that
        // selection must survive.
        if (bars->GetCustomizeControl() == this)
            bars->SetCustomizeControl(nullptr);
        CJQWControls* controls = m_pControls;
        const BOOL first = m_nIndex == 0;
        // Hands the group start on before removal: if this control began a group, the next one
        // begins it now. If this control was first, the next becomes first and loses its flag, as
        // nothing precedes it.
        if (CJQWControl* following = controls->GetAt(m_nIndex + 1)) {
            if (first)
                following->SetBeginGroup(FALSE);
            else if (m_bBeginGroup)
                following->SetBeginGroup(TRUE);
        }
        controls->Remove(this);
        bar->OnRecalcLayout();
        bar->Redraw();
    }
    InternalRelease();
}

void CJQWControl::SetCustomizeCursor(CPoint point)
{
    CJQWCommandBars* bars = m_pParent ? m_pParent->GetCommandBars() : nullptr;
    if (!bars || !bars->IsCustomizeMode() || !IsCustomizeResizeAllowed() || !IsCustomizeResizeEdge(point))
        return;
    HCURSOR cursor = GetResourceManager()->LoadCursor(JQW_IDC_CUSTOMIZE_SIZE);
    ::SetCursor(cursor ? cursor : ::LoadCursorW(nullptr, IDC_SIZEWE));
}

// Runs its own message loop until the button is released, Escape is pressed or the capture is
// lost. The control's rectangle isn't touched meanwhile; a release applies the new width and the
// other exits discard it.
void CJQWControl::OnCustomizeResize(CPoint point)
{
    CJQWCommandBar* bar = m_pParent;
    CJQWCommandBars* bars = bar ? bar->GetCommandBars() : nullptr;
    if (!bars || !bar->GetSafeHwnd() || !IsCustomizeResizeEdge(point))
        return;
    // Clearing the selection below releases the reference it held, so this one keeps the control
    // alive until the end.
    InternalAddRef();
    const HWND window = bar->GetSafeHwnd();
    bar->Redraw();
    SetCustomizeCursor(point);
    bars->SetCustomizeControl(nullptr);
    // A press more than 2 pixels from the left edge drags the right one.
    const bool rightEdge = point.x - m_rcControl.left > 2;
    // Keeps the distance between the press and the edge so the edge doesn't jump to the mouse.
    // With the right edge at 100 and a press at 98 the offset is -2, and moving to 118 puts the
    // edge at 120.
    const int offset = point.x - (rightEdge ? m_rcControl.right : m_rcControl.left);
    const int minimum = GetCustomizeMinWidth();
    CRect rect = m_rcControl;
    // The new extent shows as an inverted frame on the screen, the desktop locked meanwhile so
    // that nothing paints over it.
    auto invertFrame = [window](CRect frame) {
        ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&frame), 2);
        HWND desktop = ::GetDesktopWindow();
        // DCX_LOCKWINDOWUPDATE permits drawing although the desktop is locked.
        HDC screen = ::GetDCEx(desktop, nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
        if (!screen)
            return;
        // Inverting the same frame twice restores the pixels, so each frame drawn must be erased
        // by exactly one more call with the same rectangle. The side strips leave out the corners,
        // which would otherwise be inverted twice and vanish.
        const int w = frame.Width(), h = frame.Height();
        ::PatBlt(screen, frame.left, frame.top, w, 2, DSTINVERT);
        ::PatBlt(screen, frame.left, frame.bottom - 2, w, 2, DSTINVERT);
        ::PatBlt(screen, frame.left, frame.top + 2, 2, h - 4, DSTINVERT);
        ::PatBlt(screen, frame.right - 2, frame.top + 2, 2, h - 4, DSTINVERT);
        ::ReleaseDC(desktop, screen);
    };
    // Pending painting has to happen before the lock; otherwise the frame would be inverted over
    // an outdated picture.
    bar->UpdateWindow();
    ::LockWindowUpdate(::GetDesktopWindow());
    invertFrame(rect);
    ::SetCapture(window);
    bool accepted = false;
    MSG msg;
    while (::GetCapture() == window && ::GetMessageW(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_LBUTTONUP) {
            accepted = true;
            break;
        }
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        if (msg.message == WM_MOUSEMOVE) {
            // Mouse coordinates are relative to the window that received the message, so those
            // from another window are converted to the bar's.
            CPoint at(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            if (msg.hwnd != window) {
                ::ClientToScreen(msg.hwnd, &at);
                ::ScreenToClient(window, &at);
            }
            CRect moved = rect;
            // The opposite edge stays fixed and the minimum width limits the moving one: with left
            // at 40 and a minimum of 20, the right edge stops at 60.
            if (rightEdge)
                moved.right = std::max(at.x - offset, rect.left + minimum);
            else
                moved.left = std::min(at.x - offset, rect.right - minimum);
            if (moved != rect) {
                invertFrame(rect);
                invertFrame(moved);
                rect = moved;
            }
            continue;
        }
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // Erases the last frame while the lock still holds, whichever way the loop ended.
    invertFrame(rect);
    if (::GetCapture() == window)
        ::ReleaseCapture();
    ::LockWindowUpdate(nullptr);
    bars->SetCustomizeControl(this);
    // Only the width is kept, even after dragging the left edge; the layout decides the position.
    if (accepted && rect.Width() != m_rcControl.Width()) {
        int width = rect.Width();
        // On a popup bar the gripper's width is taken off the frame's before it is stored: a frame
        // of 120 with a gripper of 24 sets 96.
        if (bar->IsPopupBar())
            if (CJQWPaintManager* manager = GetPaintManager())
                width -= manager->GetPopupBarGripperWidth(bar->GetPaintBar());
        SetWidth(width);
        bar->OnRecalcLayout();
    }
    bar->Redraw();
    InternalRelease();
}

// ---- The customize selection -----------------------------------------------------------------

void CJQWCommandBars::SetCustomizeControl(CJQWControl* control)
{
    // Selecting the same control again neither changes the reference count nor sends the message.
    if (control == m_pCustomizeControl)
        return;
    if (CJQWControl* old = m_pCustomizeControl) {
        // The member is cleared before the redraw and release, so code reached from them doesn't
        // find the old control still selected.
        m_pCustomizeControl = nullptr;
        old->RedrawParent(FALSE);
        old->InternalRelease();
    }
    m_pCustomizeControl = control;
    if (control) {
        control->InternalAddRef();
        control->RedrawParent(FALSE);
    }
    // The message goes to the drop source's sheet when there is one, otherwise to the site window.
    // SendMessage returns after it is handled, and the new selection is already in place by then.
    CWnd* target = m_pDropSource && m_pDropSource->GetSheet() ? m_pDropSource->GetSheet() : m_pSite;
    if (target && target->GetSafeHwnd())
        target->SendMessage(JQWM_CUSTOMIZE_SELECTION, 0, 0);
}
