/*
 * Keeps a tab for each child of an MDI client window and sorts the tabs into groups that share the
 * client area. The client window is subclassed, and the child windows are the source of truth:
 * UpdateContents compares them with the tabs after MDI messages and at idle, while a click on a
 * tab goes back to the client as WM_MDIACTIVATE. Groups ask the client for host window, icons,
 * colours and paint manager, and share its lock flags and drag state. With grouping off, the
 * single strip sits in its own window beside the client, or a control handed to
 * SetTabWorkspaceControl stands in as the only group. Changes are made under a lock flag, so that
 * the layout can wait until they are complete.
 */
#include "toolkit/tabs/TabClientWnd.h"

#include "toolkit/tabs/ControlTabWorkspace.h"

#include "platform/framework/MdiWnd.h"
#include "platform/gdi/Icon.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "platform/user/MessageQueue.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"

#include <algorithm>

namespace {

constexpr const WCHAR* kSingleHostClass = u"JQWTabWorkspaceStrip";

// The pointer is stored after CreateWindowExW has returned, so for messages sent during creation
// this gives null and the caller has to cope with it.
CJQWTabClientWnd* ClientOfHost(HWND host)
{
    return reinterpret_cast<CJQWTabClientWnd*>(GetWindowLongPtrW(host, GWLP_USERDATA));
}

// The macros read the halves as signed numbers, which matters under mouse capture: left of the
// window a low word of 0xFFFB has to become -5, not 65531.
CPoint PointOf(LPARAM lParam)
{
    return CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
}

// A memory DC for measuring outside of painting.
class MeasureDC {
public:
    MeasureDC() : m_hdc(::CreateCompatibleDC(nullptr)) { dc.Attach(m_hdc); }
    ~MeasureDC()
    {
        // The handle is taken back from the wrapper first, so that DeleteDC below is the one place
        // that frees it.
        dc.Detach();
        ::DeleteDC(m_hdc);
    }
    // A copy would delete the same DC a second time.
    MeasureDC(const MeasureDC&) = delete;
    MeasureDC& operator=(const MeasureDC&) = delete;
    CDC dc;

private:
    HDC m_hdc;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The groups

CJQWTabClientWnd::CWorkspace::~CWorkspace()
{
    // The paint manager keeps a list of its clients, so a dying group has to leave it. The client
    // pointer is null for a control that has already been let go.
    if (m_pTabClientWnd && m_pTabClientWnd->GetPaintManager())
        m_pTabClientWnd->GetPaintManager()->RemoveClient(this);
}

// The window whose client coordinates the group's rectangles use: the strip window while grouping
// is off and that window exists, otherwise the MDI client itself. Null without a client.
HWND CJQWTabClientWnd::CWorkspace::GetHostWindow() const
{
    if (!m_pTabClientWnd)
        return nullptr;
    return m_pTabClientWnd->m_hWndSingle && !m_pTabClientWnd->IsGroupsEnabled() ? m_pTabClientWnd->m_hWndSingle
                                                                                : m_pTabClientWnd->m_hWnd;
}

void CJQWTabClientWnd::CWorkspace::Reposition()
{
    if (!m_pTabClientWnd)
        return;
    // Under a lock the request is only noted; Unlock, or the end of UpdateContents, sees the flag
    // and lays out once for all the requests.
    if (m_pTabClientWnd->IsLocked())
        m_pTabClientWnd->m_bDelayLock = TRUE;
    else
        m_pTabClientWnd->Reposition();
}

COLORREF CJQWTabClientWnd::CWorkspace::GetItemColor(const CJQWTabManagerItem* item) const
{
    if (m_pTabClientWnd) {
        const COLORREF color = m_pTabClientWnd->GetItemColor(item);
        // COLORREF(-1) stands for "no colour given" and hands the choice to the base class. Any
        // other value from the client wins.
        if (color != COLORREF(-1))
            return color;
    }
    return CJQWTabManager::GetItemColor(item);
}

CString CJQWTabClientWnd::CWorkspace::GetItemTooltip(const CJQWTabManagerItem* item) const
{
    return m_pTabClientWnd ? m_pTabClientWnd->GetItemTooltip(item) : CJQWTabManager::GetItemTooltip(item);
}

HICON CJQWTabClientWnd::CWorkspace::GetItemIcon(const CJQWTabManagerItem* item) const
{
    return m_pTabClientWnd ? m_pTabClientWnd->GetItemIcon(item) : nullptr;
}

CJQWTabPaintManager* CJQWTabClientWnd::CWorkspace::GetPaintManager() const
{
    return m_pTabClientWnd ? m_pTabClientWnd->GetPaintManager() : nullptr;
}

void CJQWTabClientWnd::CWorkspace::RedrawControl(const RECT* rect, BOOL erase)
{
    (void)erase;
    if (!m_pTabClientWnd || m_pTabClientWnd->IsLocked())
        return;
    // The group's whole strip, not only the rectangle asked for: a tab's look depends on its
    // neighbours. Other groups in the same window stay as they are.
    (void)rect;
    if (HWND host = GetHostWindow())
        ::InvalidateRect(host, &m_rcControl, FALSE);
}

BOOL CJQWTabClientWnd::CWorkspace::IsReorderEnabled() const
{
    // The flag lives in the client, so a change made through one group holds for all of them. The
    // base class setting counts only without a client.
    return m_pTabClientWnd ? m_pTabClientWnd->m_bAllowReorder : CJQWTabManager::IsReorderEnabled();
}

void CJQWTabClientWnd::CWorkspace::EnableReorder(BOOL allow)
{
    if (m_pTabClientWnd)
        m_pTabClientWnd->m_bAllowReorder = allow;
    else
        CJQWTabManager::EnableReorder(allow);
}

BOOL CJQWTabClientWnd::CWorkspace::HasStaticFrame() const
{
    // Grouped strips report no static frame, whatever the base class is set to.
    if (m_pTabClientWnd && m_pTabClientWnd->IsGroupsEnabled())
        return FALSE;
    return CJQWTabManager::HasStaticFrame();
}

// The result says whether icons are switched on, not whether one was drawn: a tab without an icon
// still gives TRUE. With draw false nothing is painted, and the same answer comes back.
BOOL CJQWTabClientWnd::CWorkspace::DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const
{
    const CJQWTabPaintManager* paint = GetPaintManager();
    if (!paint || !paint->m_bShowIcons)
        return FALSE;
    if (draw && dc && item) {
        if (HICON icon = GetItemIcon(item))
            ::DrawIconEx(dc->GetSafeHdc(), x, y, icon, size.cx, size.cy, 0, nullptr, DI_NORMAL);
    }
    return TRUE;
}

BOOL CJQWTabClientWnd::CWorkspace::CanSelectItem(CJQWTabManagerItem* item) const
{
    return m_pTabClientWnd ? m_pTabClientWnd->CanSelectItem(item) : TRUE;
}

// Activates the tab's child and then sees that the keyboard focus is in it. The tab's selection
// follows by a detour: ActivateChild sends WM_MDIACTIVATE, and the client's WindowProc answers
// that with UpdateContents, which selects the tab of the active child.
void CJQWTabClientWnd::CWorkspace::OnSelectItem(CJQWTabManagerItem* item)
{
    if (!item || !m_pTabClientWnd)
        return;
    HWND child = item->GetHandle();
    if (!child)
        return;
    m_pTabClientWnd->ActivateChild(child);
    HWND focus = ::GetFocus();
    // Focus already inside the child stays where it is, so that the control the user was working
    // in keeps it.
    if (focus == child || ::IsChild(child, focus))
        return;
    // Focus may also sit in a popup that belongs to something inside the child. Its owner is
    // looked up, or its parent if there is no owner, and focus is left alone when that leads back
    // to the child.
    HWND owner = focus ? ::GetWindow(focus, GW_OWNER) : nullptr;
    if (!owner && focus)
        owner = ::GetParent(focus);
    if (owner && (owner == child || ::IsChild(child, owner)))
        return;
    // Activation runs the child's own code, which may destroy the window, so the handle is tested
    // again before it is used.
    if (::IsWindow(child))
        ::SetFocus(child);
}

void CJQWTabClientWnd::CWorkspace::OnNavigateButtonClick(CJQWTabManagerNavigateButton* button)
{
    if (!button || button->GetID() != jqwNavigateButtonClose)
        return;
    // A button tied to a tab closes that tab; one without a tab closes the selected tab.
    CJQWTabManagerItem* item = button->GetItem() ? button->GetItem() : GetSelectedItem();
    if (!item || !m_pTabClientWnd)
        return;
    HWND child = item->GetHandle();
    ::PostMessageW(m_pTabClientWnd->m_hWnd, WM_IDLEUPDATECMDUI, 0, 0);
    // WM_CLOSE is a request: a child that refuses it keeps its tab, because tabs go only when
    // UpdateContents finds the window gone. Closing the last tab can delete this group during the
    // send, so no member is touched after it.
    if (child && ::IsWindow(child))
        ::SendMessageW(child, WM_CLOSE, 0, 0);
}

BOOL CJQWTabClientWnd::CWorkspace::IsPopupTracking() const
{
    return GetMouseManager()->IsTrackingOtherBar(nullptr);
}

// Handles a press on a tab from start to end in a message loop of its own, which runs while the
// window holds the capture. Inside the header the tab changes places with others; outside it, with
// grouping on, a drag to another group begins. The child is activated after the loop, and a drop
// is carried out last.
void CJQWTabClientWnd::CWorkspace::OnItemMouseDown(HWND window, CPoint point, CJQWTabManagerItem* item)
{
    // Held in a local because this group may be deleted before the method ends, and the member
    // with it.
    CJQWTabClientWnd* client = m_pTabClientWnd;
    if (!client) {
        CJQWTabManager::OnItemMouseDown(window, point, item);
        return;
    }
    // A lone tab in a lone group has nowhere to go, so the press only selects it.
    if (client->GetWorkspaceCount() == 1 && GetItemCount() == 1) {
        OnSelectItem(item);
        return;
    }
    // The tab looks selected at once, while its child is activated only after the button is up.
    m_pSelected = item;
    client->Lock();
    client->SetActiveWorkspace(this);
    // The flag is cleared directly instead of through Unlock, so no layout runs at this point; the
    // Reposition below does it with the selection and highlight already set.
    client->m_bLockUpdate = FALSE;
    if (GetPaintManager()->m_bHotTracking)
        m_pHighlighted = item;
    ::SetCapture(window);
    Reposition();

    // The tab rectangles at the time of the press serve as fixed slots for the whole drag. Testing
    // against the live rectangles could make tabs of different width swap back and forth under a
    // resting mouse.
    std::vector<CRect> places;
    for (CJQWTabManagerItem* each : m_arrItems)
        places.push_back(each->GetRect());

    BOOL dragging = FALSE;
    BOOL released = FALSE;
    while (::GetCapture() == window) {
        MSG msg {};
        // Zero means WM_QUIT. It is posted again, with its exit code, so that the outer message
        // loop ends too.
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        // Capture can be lost while GetMessage waits, since sent messages are handled inside that
        // call. The message already fetched is still passed on before the loop ends.
        if (::GetCapture() != window) {
            ::DispatchMessage(&msg);
            break;
        }
        if (msg.message == WM_CANCELMODE || msg.message == WM_RBUTTONDOWN)
            break;
        if (msg.message == WM_LBUTTONUP) {
            point = PointOf(msg.lParam);
            // Only a real release counts as a drop. Escape, the right button, a cancel or lost
            // capture leave this false, so no tab changes its group, though an order already
            // changed within the header stays.
            released = TRUE;
            break;
        }
        if (msg.message == WM_KEYDOWN) {
            if (msg.wParam == VK_ESCAPE)
                break;
            // Other keys are swallowed while the button is down.
            continue;
        }
        if (msg.message == WM_MOUSEMOVE) {
            point = PointOf(msg.lParam);
            // An empty header rectangle counts as being inside, so a strip without a header area
            // does not start a drag.
            if (m_rcHeaderRect.IsRectEmpty() || m_rcHeaderRect.PtInRect(point)) {
                // Coming back into the header takes the drag back: the frame goes, and a release
                // here moves nothing to another group.
                if (dragging) {
                    client->EndDrag();
                    dragging = FALSE;
                }
                ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
                // Read anew on each move, because an earlier swap may have given the tab another
                // index.
                const size_t current = size_t(item->GetIndex());
                for (size_t j = 0; j < places.size() && j < m_arrItems.size(); ++j) {
                    if (j == current || !places[j].PtInRect(point))
                        continue;
                    // The two tabs trade places and nothing between them shifts: dragging A of A B
                    // C straight onto the third slot gives C B A. Renumbering brings the stored
                    // indexes in line with the array, which the next move relies on.
                    std::swap(m_arrItems[current], m_arrItems[j]);
                    RenumberItems();
                    break;
                }
            } else if (client->IsGroupsEnabled()) {
                if (!dragging) {
                    client->BeginDrag();
                    dragging = TRUE;
                }
                client->UpdateDropTarget(point, item);
            }
            continue;
        }
        ::DispatchMessage(&msg);
    }
    if (::GetCapture() == window)
        ::ReleaseCapture();
    // Brings the highlight up to date for the last known mouse position, now that the capture is
    // gone.
    OnMouseMove(window, point);
    // Comes before the drop, so the dragged tab's child is the active one when ShowWorkspaceMenu
    // runs its command.
    OnSelectItem(item);
    if (dragging) {
        // The drag frame and the lock on desktop drawing have to go before a menu opens or windows
        // move, or their painting would be held back. The drag kind and the drop target survive
        // this call and are read below.
        client->EndDrag();
        ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
        if (released) {
            // This group may be gone after the move: nothing of it is used from here on.
            const int kind = client->m_nDragKind;
            if (kind == jqwDropMenu)
                client->ShowWorkspaceMenu(point);
            else if (kind >= jqwDropMove && kind <= jqwDropNewVertical)
                client->MoveItemToGroup(item, client->m_pDropTarget, kind);
        }
    }
    // The tab is asked for its present manager, since the drop may have put it into another group
    // than this one.
    if (CJQWTabManager* holder = item->GetTabManager())
        holder->EnsureVisible(item);
}

// ---------------------------------------------------------------------------------------------
// The strip window while grouping is off

class CJQWTabClientWnd::CSingleHost {
public:
    static void Register()
    {
        // A local static is initialised once, so repeated calls cost nothing. Each place that
        // creates a strip window calls this first.
        static const bool registered = [] {
            WNDCLASSEXW c {};
            c.cbSize = sizeof c;
            c.lpfnWndProc = &Procedure;
            c.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            c.lpszClassName = kSingleHostClass;
            return ::RegisterClassExW(&c) != 0;
        }();
        (void)registered;
    }

    static LRESULT Procedure(HWND host, UINT message, WPARAM wParam, LPARAM lParam)
    {
        CJQWTabClientWnd* client = ClientOfHost(host);
        // With grouping off the first group is the only one. Before the client pointer is set, or
        // without a group, all messages fall through to the default procedure.
        CWorkspace* group = client && client->GetWorkspaceCount() > 0 ? client->GetWorkspace(0) : nullptr;
        if (group) {
            switch (message) {
            case WM_PAINT: {
                PAINTSTRUCT ps {};
                HDC hdc = ::BeginPaint(host, &ps);
                CDC dc;
                dc.Attach(hdc);
                CRect rect;
                ::GetClientRect(host, &rect);
                client->GetPaintManager()->DrawTabStrip(group, &dc, rect);
                // The DC belongs to BeginPaint, so the wrapper lets go of it before EndPaint gives
                // it back.
                dc.Detach();
                ::EndPaint(host, &ps);
                return 0;
            }
            case WM_ERASEBKGND:
                // Reports the background as erased and leaves all drawing to WM_PAINT, which
                // avoids flicker.
                return 1;
            case WM_MOUSEMOVE:
                group->OnMouseMove(host, PointOf(lParam));
                return 0;
            case WM_MOUSELEAVE:
                // The point lies outside the window, so no tab is hit and the highlight goes.
                group->OnMouseMove(host, CPoint(-1, -1));
                return 0;
            case WM_LBUTTONDOWN:
                group->OnLButtonDown(host, PointOf(lParam));
                return 0;
            case WM_SIZE:
                // PlaceSingleHost sizes this window from outside; the tabs are then laid out again
                // to the new size.
                client->Reposition();
                return 0;
            default:
                break;
            }
        }
        return ::DefWindowProcW(host, message, wParam, lParam);
    }
};

// ---------------------------------------------------------------------------------------------
// The client window

CJQWTabClientWnd::CJQWTabClientWnd()
{
    // Owned by the client. It has to outlive the groups, whose destructors call it.
    m_pPaintManager = new CJQWTabPaintManager;
    m_pPaintManager->m_bHotTracking = TRUE;
    // Shared system cursors, which need no clean-up.
    m_hCursorDrag = ::LoadCursorW(nullptr, IDC_ARROW);
    m_hCursorNoDrop = ::LoadCursorW(nullptr, IDC_NO);
}

CJQWTabClientWnd::~CJQWTabClientWnd()
{
    Detach();
    if (m_pTabWorkspace) {
        // The control is not owned here. It is unlinked and the list emptied, so that the loop
        // below does not delete it and its own destructor later finds no client.
        m_pTabWorkspace->m_pTabClientWnd = nullptr;
        m_pPaintManager->RemoveClient(m_pTabWorkspace);
        m_arrWorkspace.clear();
        m_pTabWorkspace = nullptr;
    }
    for (CWorkspace* group : m_arrWorkspace)
        delete group;
    m_arrWorkspace.clear();
    // Comes after the groups, because each group's destructor takes itself off this manager's
    // list.
    delete m_pPaintManager;
}

// Takes over the frame's MDI client window. A second call without Detach in between is refused,
// and so is a frame that has no MDI client yet.
BOOL CJQWTabClientWnd::Attach(CMDIFrameWnd* frame, BOOL enableGroups)
{
    if (m_hWnd || !frame || !frame->m_hWndMDIClient)
        return FALSE;
    if (!SubclassWindow(frame->m_hWndMDIClient))
        return FALSE;
    m_pFrame = frame;
    m_bEnableGroups = enableGroups;
    // The strips must not paint over the children in their pages.
    ::SetWindowLongW(m_hWnd, GWL_STYLE, ::GetWindowLongW(m_hWnd, GWL_STYLE) | WS_CLIPCHILDREN);
    // Groups outlive Detach, so a later Attach finds them and needs no new one.
    if (m_arrWorkspace.empty())
        CreateWorkspace(0);
    if (!m_bEnableGroups && !m_pTabWorkspace) {
        CSingleHost::Register();
        // The strip is a child of the frame and thus a sibling of the MDI client. It starts with
        // no size; the frame layout at the end of this method leads to PlaceSingleHost, which
        // gives it its room.
        m_hWndSingle = ::CreateWindowExW(0, kSingleHostClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
            0, frame->m_hWnd, nullptr, nullptr, nullptr);
        ::SetWindowLongPtrW(m_hWndSingle, GWLP_USERDATA, LONG_PTR(this));
    }
    // The tabs have to exist before the layout that follows can measure them.
    UpdateContents();
    RefreshAfterLayout(TRUE);
    return TRUE;
}

void CJQWTabClientWnd::Detach()
{
    if (!m_hWnd)
        return;
    if (m_hWndSingle) {
        ::DestroyWindow(m_hWndSingle);
        m_hWndSingle = nullptr;
    }
    // Only the tabs go. The groups stay in the list for the next Attach or for the destructor.
    for (CWorkspace* group : m_arrWorkspace)
        group->DeleteAllItems();
    UnsubclassWindow();
    CMDIFrameWnd* frame = m_pFrame;
    // Cleared before the frame lays out, so that calls arriving meanwhile find no frame and
    // RefreshAfterLayout returns at once. With the subclass gone the MDI client gets back the room
    // the strip had taken.
    m_pFrame = nullptr;
    if (frame && frame->m_hWnd)
        frame->RecalcLayout();
}

void CJQWTabClientWnd::EnableGroups(BOOL enable)
{
    if (m_bEnableGroups == enable)
        return;
    m_bEnableGroups = enable;
    if (!m_hWnd)
        return;
    Lock();
    // Everything into the first group, in order.
    while (m_arrWorkspace.size() > 1) {
        CWorkspace* last = m_arrWorkspace.back();
        while (last->GetItemCount() > 0)
            MoveItemToGroup(last->GetItem(0), m_arrWorkspace.front(), jqwDropMove);
        RemoveWorkspace(last);
    }
    // The strip window exists only while grouping is off and no control holds the tabs, so it is
    // created or destroyed with the mode.
    if (!enable && !m_hWndSingle && !m_pTabWorkspace) {
        CSingleHost::Register();
        m_hWndSingle = ::CreateWindowExW(0, kSingleHostClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0,
            0, m_pFrame->m_hWnd, nullptr, nullptr, nullptr);
        ::SetWindowLongPtrW(m_hWndSingle, GWLP_USERDATA, LONG_PTR(this));
    } else if (enable && m_hWndSingle) {
        ::DestroyWindow(m_hWndSingle);
        m_hWndSingle = nullptr;
    }
    Unlock();
    UpdateContents();
    // The frame has to lay out again, because the strip window takes room from the MDI client in
    // one mode and none in the other.
    RefreshAfterLayout(TRUE);
}

// Creates an empty group that belongs to the client. The list, the paint manager and the back
// pointer are all set here, and RemoveWorkspace undoes them together.
CJQWTabClientWnd::CWorkspace* CJQWTabClientWnd::CreateWorkspace(int index)
{
    auto* group = new CWorkspace;
    group->m_pTabClientWnd = this;
    group->SetCloseButtonMode(jqwNavigateButtonHidden);
    if (CJQWTabManagerNavigateButton* close = group->FindNavigateButton(jqwNavigateButtonClose))
        close->SetDisplayMode(jqwNavigateButtonAlways);
    m_pPaintManager->AddClient(group);
    // An index out of range goes to the nearest end: 5 with two groups present becomes 2, which
    // appends.
    index = std::clamp(index, 0, int(m_arrWorkspace.size()));
    m_arrWorkspace.insert(m_arrWorkspace.begin() + index, group);
    // The first group becomes the active one and later ones start inactive, so at most one strip
    // shows as active.
    if (!m_pActiveWorkspace)
        m_pActiveWorkspace = group;
    else
        group->SetActive(FALSE);
    return group;
}

// Deletes the group and takes it out of the list, so a caller walking the groups has to walk a
// copy, as UpdateContents does. The workspace control is refused, since the client does not own
// it.
void CJQWTabClientWnd::RemoveWorkspace(CWorkspace* workspace)
{
    if (workspace == m_pTabWorkspace)
        return;
    auto found = std::find(m_arrWorkspace.begin(), m_arrWorkspace.end(), workspace);
    if (found == m_arrWorkspace.end())
        return;
    m_arrWorkspace.erase(found);
    // Neither the active group nor the drop target may point at the deleted object. The first
    // group left becomes active, and a lost target means no target.
    if (m_pActiveWorkspace == workspace)
        m_pActiveWorkspace = m_arrWorkspace.empty() ? nullptr : m_arrWorkspace.front();
    if (m_pDropTarget == workspace)
        m_pDropTarget = nullptr;
    // The space it had goes to its neighbours in proportion.
    delete workspace;
}

// Returns the children in z-order, topmost first. The style test leaves out other windows that
// live in an MDI client, such as the titles of minimised children.
std::vector<HWND> CJQWTabClientWnd::MdiChildren() const
{
    std::vector<HWND> children;
    if (!m_hWnd)
        return children;
    for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
        if (::GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_MDICHILD)
            children.push_back(c);
    return children;
}

// Compares the tab's manager with the groups in the list, so the result is a group of this client
// or null, without a cast.
CJQWTabClientWnd::CWorkspace* CJQWTabClientWnd::WorkspaceOf(const CJQWTabManagerItem* item) const
{
    if (!item)
        return nullptr;
    for (CWorkspace* group : m_arrWorkspace)
        if (item->GetTabManager() == group)
            return group;
    return nullptr;
}

void CJQWTabClientWnd::AddTab(HWND child, CWorkspace* into)
{
    CJQWTabManagerItem* item = into->AddItem(-1);
    item->SetHandle(child);
    // The buffer holds 255 characters and the terminator; longer titles are cut. UpdateContents
    // reads with the same limit, otherwise a long title would look changed on each pass.
    WCHAR title[256] {};
    ::GetWindowTextW(child, title, 256);
    item->SetCaption(CString(title));
}

// Brings the tabs in line with the children: drops tabs without a window, adds the new ones,
// renews captions, removes empty groups and selects the active child. It may be called at any
// time, also inside a lock held by the caller.
void CJQWTabClientWnd::UpdateContents()
{
    if (!m_hWnd || m_arrWorkspace.empty())
        return;
    // Only a change lays out and repaints: this runs at every idle moment.
    const BOOL wasLocked = m_bLockUpdate;
    // The caller's pending request is set aside and the flag cleared, so that after the work the
    // flag tells what this pass alone has changed.
    const BOOL wasPending = m_bDelayLock;
    m_bDelayLock = FALSE;
    BOOL changed = FALSE;
    Lock();
    std::vector<HWND> children = MdiChildren();
    // Creation order, which the ids keep.
    std::sort(children.begin(), children.end(),
        [](HWND a, HWND b) { return ::GetWindowLongPtrW(a, GWLP_ID) < ::GetWindowLongPtrW(b, GWLP_ID); });
    // Tabs are deleted from the last to the first, so that a deletion does not shift the indexes
    // still to be visited.
    for (CWorkspace* group : std::vector<CWorkspace*>(m_arrWorkspace))
        for (int i = group->GetItemCount() - 1; i >= 0; --i) {
            HWND window = group->GetItem(i)->GetHandle();
            if (std::find(children.begin(), children.end(), window) == children.end())
                group->DeleteItem(i);
        }
    // New children open in the active group, or in the first one if none is active.
    CWorkspace* into = m_pActiveWorkspace ? m_pActiveWorkspace : m_arrWorkspace.front();
    for (HWND child : children) {
        CJQWTabManagerItem* item = FindItemByWindow(child);
        if (!item) {
            AddTab(child, into);
            continue;
        }
        WCHAR title[256] {};
        ::GetWindowTextW(child, title, 256);
        if (item->GetRawCaption() != CString(title)) {
            item->SetCaption(CString(title));
            changed = TRUE;
        }
    }
    // Empty groups go, unless it is the last one.
    for (CWorkspace* group : std::vector<CWorkspace*>(m_arrWorkspace))
        if (group->GetItemCount() == 0 && m_arrWorkspace.size() > 1)
            RemoveWorkspace(group);
    // The MDI client decides which child is active; the group and tab selection follow it and not
    // the other way round.
    HWND active = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, WM_MDIGETACTIVE, 0, 0));
    if (CJQWTabManagerItem* item = FindItemByWindow(active)) {
        CWorkspace* group = WorkspaceOf(item);
        SetActiveWorkspace(group);
        group->SetSelectedItem(item);
    }
    // Besides captions, whatever asked for a layout during this pass counts as a change: such
    // requests set the flag while the lock is on.
    changed = changed || m_bDelayLock;
    // Inside a caller's lock no layout may run. The request is handed on instead: with nothing
    // pending before and one caption changed now, the flag ends up TRUE and the caller's unlock
    // lays out.
    if (wasLocked) {
        m_bDelayLock = wasPending || changed;
        return;
    }
    m_bLockUpdate = FALSE;
    m_bDelayLock = FALSE;
    if (changed || wasPending) {
        Reposition();
        RefreshAfterLayout(FALSE);
    }
}

// The lock is a flag and not a counter, so one call ends it however often Lock was called. Code
// that may run inside another lock has to save the flag and restore it, as MoveItemToGroup does.
void CJQWTabClientWnd::Unlock()
{
    m_bLockUpdate = FALSE;
    if (m_bDelayLock) {
        // Cleared before the layout, so that a request made during it is not lost.
        m_bDelayLock = FALSE;
        Reposition();
    }
}

void CJQWTabClientWnd::SetActiveWorkspace(CWorkspace* workspace)
{
    if (m_pActiveWorkspace == workspace)
        return;
    // The old group is switched off before the new one is switched on, so two strips are not
    // active together. A null workspace leaves none active.
    if (m_pActiveWorkspace)
        m_pActiveWorkspace->SetActive(FALSE);
    m_pActiveWorkspace = workspace;
    if (workspace)
        workspace->SetActive(TRUE);
}

void CJQWTabClientWnd::ActivateChild(HWND child)
{
    // The message goes to the subclassed client window, so WindowProc sees it and UpdateContents
    // runs before this call returns.
    if (!m_pFrame || !child || !::IsWindow(child))
        return;
    ::SendMessageW(m_pFrame->m_hWndMDIClient, WM_MDIACTIVATE, WPARAM(child), 0);
}

CJQWTabManagerItem* CJQWTabClientWnd::FindItemByWindow(HWND window) const
{
    // A tab whose handle is not set yet holds null too and would otherwise match.
    if (!window)
        return nullptr;
    for (CWorkspace* group : m_arrWorkspace)
        for (int i = 0; i < group->GetItemCount(); ++i)
            if (group->GetItem(i)->GetHandle() == window)
                return group->GetItem(i);
    return nullptr;
}

int CJQWTabClientWnd::IndexOfWorkspace(const CWorkspace* workspace) const
{
    auto found = std::find(m_arrWorkspace.begin(), m_arrWorkspace.end(), workspace);
    return found == m_arrWorkspace.end() ? -1 : int(found - m_arrWorkspace.begin());
}

// Takes the sizes on screen as the new weights, measured along the split direction. It needs
// rectangles from an earlier layout, and it lets a split be worked out in pixels.
void CJQWTabClientWnd::RecalcGroupSizes()
{
    for (CWorkspace* group : m_arrWorkspace)
        group->m_dSize = m_bHorizSplitting ? group->m_rcControl.Height() : group->m_rcControl.Width();
}

// Lets the paint manager cut the page out of the rectangle and takes the lost edge as the
// thickness. With tabs on top, a rectangle from 0 and a page from 24 give 24. A page larger than
// the rectangle gives 0.
int CJQWTabClientWnd::SingleStripThickness(CRect rect) const
{
    if (m_arrWorkspace.empty())
        return 0;
    CWorkspace* group = m_arrWorkspace.front();
    CRect page = rect;
    m_pPaintManager->CalcPageRect(group, page);
    switch (m_pPaintManager->GetTabPosition()) {
    case jqwTabPositionBottom: return std::max(0, int(rect.bottom - page.bottom));
    case jqwTabPositionLeft: return std::max(0, int(page.left - rect.left));
    case jqwTabPositionRight: return std::max(0, int(rect.right - page.right));
    default: return std::max(0, int(page.top - rect.top));
    }
}

// Runs while the MDI client is about to be moved, and splits the place meant for it between the
// strip and the client.
void CJQWTabClientWnd::PlaceSingleHost(WINDOWPOS* pos)
{
    // With either flag set, part of the position or size in the structure is not valid, so there
    // is nothing to divide.
    if (!m_hWndSingle || (pos->flags & SWP_NOSIZE) || (pos->flags & SWP_NOMOVE))
        return;
    CRect whole(pos->x, pos->y, pos->x + pos->cx, pos->y + pos->cy);
    // A strip of header thickness on the tab side, the client in the rest.
    const int thickness = std::min(SingleStripThickness(CRect(0, 0, whole.Width(), whole.Height())),
        m_pPaintManager->IsHorizontalPosition(m_pPaintManager->GetTabPosition()) ? whole.Height() : whole.Width());
    CRect strip = whole;
    CRect rest = whole;
    switch (m_pPaintManager->GetTabPosition()) {
    case jqwTabPositionBottom:
        // The strip and the client share this edge, so they neither overlap nor leave a gap.
        strip.top = rest.bottom = whole.bottom - thickness;
        break;
    case jqwTabPositionLeft:
        strip.right = rest.left = whole.left + thickness;
        break;
    case jqwTabPositionRight:
        strip.left = rest.right = whole.right - thickness;
        break;
    default:
        strip.bottom = rest.top = whole.top + thickness;
        break;
    }
    ::SetWindowPos(m_hWndSingle, nullptr, strip.left, strip.top, strip.Width(), strip.Height(),
        SWP_NOZORDER | SWP_NOACTIVATE);
    // Written back into the caller's structure, so Windows places the client in what is left: 800
    // by 600 at 0,0 with a strip of 24 on top becomes y 24 and height 576.
    pos->x = rest.left;
    pos->y = rest.top;
    pos->cx = rest.Width();
    pos->cy = rest.Height();
}

void CJQWTabClientWnd::Reposition()
{
    if (m_bLockUpdate) {
        m_bDelayLock = TRUE;
        return;
    }
    LayoutGroups();
}

void CJQWTabClientWnd::LayoutGroups()
{
    // Moving and restoring children sends messages that can lead back here, and the flag stops
    // such a nested run. A workspace control does its own layout.
    if (!m_hWnd || m_bInLayout || m_arrWorkspace.empty() || m_pTabWorkspace)
        return;
    m_bInLayout = TRUE;
    MeasureDC measure;
    if (!m_bEnableGroups) {
        if (m_hWndSingle) {
            CRect rect;
            ::GetClientRect(m_hWndSingle, &rect);
            // The strip window needs only its tabs placed; with grouping off the MDI client
            // arranges the children itself.
            m_pPaintManager->RepositionTabManager(m_arrWorkspace.front(), &measure.dc, rect);
            ::InvalidateRect(m_hWndSingle, nullptr, FALSE);
        }
        m_bInLayout = FALSE;
        return;
    }
    CRect area;
    ::GetClientRect(m_hWnd, &area);
    const int count = int(m_arrWorkspace.size());
    const int length = m_bHorizSplitting ? area.Height() : area.Width();
    // The gaps between the groups come off first: there is one fewer than there are groups, and
    // none for a single group.
    const int available = std::max(0, length - m_nSplitterSize * (count - 1));
    double total = 0;
    // Sizes are weights, and each counts as at least 1. A new group without a size gets a share,
    // and the total cannot be zero in the division below.
    for (CWorkspace* group : m_arrWorkspace)
        total += std::max(group->m_dSize, 1.0);
    int start = m_bHorizSplitting ? area.top : area.left;
    int used = 0;
    for (int i = 0; i < count; ++i) {
        CWorkspace* group = m_arrWorkspace[size_t(i)];
        // The last group takes the rest, so that rounding leaves no stray pixels. With 992 to
        // share among three equal weights the first two get 330 and the last 332.
        const int share = i == count - 1 ? available - used
                                         : int(available * std::max(group->m_dSize, 1.0) / total);
        used += share;
        CRect rect = area;
        if (m_bHorizSplitting) {
            rect.top = start;
            rect.bottom = start + share;
        } else {
            rect.left = start;
            rect.right = start + share;
        }
        start += share + m_nSplitterSize;
        m_pPaintManager->RepositionTabManager(group, &measure.dc, rect);
        // Each child fills its group's page; the selected one lies on top.
        for (int t = 0; t < group->GetItemCount(); ++t) {
            HWND child = group->GetItem(t)->GetHandle();
            if (!child || !::IsWindow(child))
                continue;
            // A maximised or minimised child would keep that state and not fill the page, so it is
            // restored before it is placed.
            if (::IsZoomed(child) || ::IsIconic(child))
                ::ShowWindow(child, SW_RESTORE);
            const CRect page = group->m_rcClient;
            ::SetWindowPos(child, nullptr, page.left, page.top, page.Width(), page.Height(),
                SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // All children of a group share one page rectangle, so the order decides which is seen.
        // Raising the selected one does not activate it, because several groups each have one.
        if (CJQWTabManagerItem* selected = group->GetSelectedItem())
            if (HWND child = selected->GetHandle(); child && ::IsWindow(child))
                ::SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    m_bInLayout = FALSE;
}

void CJQWTabClientWnd::PaintGroups(CDC* dc)
{
    CRect area;
    ::GetClientRect(m_hWnd, &area);
    // The whole area is filled first, so the gaps between the groups show the face colour. The
    // strips are then drawn over it.
    dc->FillSolidRect(&area, ::GetSysColor(COLOR_3DFACE));
    for (CWorkspace* group : m_arrWorkspace)
        m_pPaintManager->DrawTabStrip(group, dc, group->m_rcControl);
}

void CJQWTabClientWnd::ForwardMouse(UINT message, CPoint point)
{
    // A copy of the list is walked, since a press can end in a drop that adds or deletes groups.
    for (CWorkspace* group : std::vector<CWorkspace*>(m_arrWorkspace)) {
        if (message == WM_LBUTTONDOWN) {
            if (group->m_rcControl.PtInRect(point)) {
                group->OnLButtonDown(m_hWnd, point);
                // A press belongs to the one group under it. Returning at once also matters
                // because that group may no longer exist.
                return;
            }
            continue;
        }
        // Moves go to all groups, so that the one the mouse has left drops its highlight.
        group->OnMouseMove(m_hWnd, point);
    }
}

LRESULT CJQWTabClientWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MDICREATE:
    case WM_MDIDESTROY:
    case WM_MDIACTIVATE: {
        // The default handling comes first, so that UpdateContents sees the children as they are
        // after the change.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        UpdateContents();
        return result;
    }
    case WM_PARENTNOTIFY:
        // A child going away directly: its tab goes once it is gone.
        if (LOWORD(DWORD(wParam)) == WM_DESTROY)
            ::PostMessageW(m_hWnd, WM_IDLEUPDATECMDUI, 0, 0);
        break;
    case WM_IDLEUPDATECMDUI:
        UpdateContents();
        break;
    case JQWM_REFRESH_TAB_CLIENT:
        // The bars refresh after a colour, font or option change: the strips follow them.
        if (m_pPaintManager)
            m_pPaintManager->RefreshMetrics();
        RefreshAfterLayout(FALSE);
        return 1;
    case WM_COMMAND:
        // A zero lParam marks a command from a menu or an accelerator and not from a control.
        // Commands that are unknown or not available go on to the default handling.
        if (lParam == 0 && ExecuteCommand(LOWORD(DWORD(wParam))))
            return 0;
        break;
    case WM_WINDOWPOSCHANGING:
        // The structure is changed before the default handling sees it, so the client window moves
        // to its reduced place in one step.
        if (!m_bEnableGroups && !m_pTabWorkspace)
            PlaceSingleHost(reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    default:
        break;
    }
    // With grouping on, the client window draws the strips and takes the mouse itself. Otherwise
    // these messages go to the MDI client's own handling.
    if (m_bEnableGroups && !m_pTabWorkspace) {
        switch (message) {
        case WM_SIZE:
            // The groups place the children; a maximised child has no meaning here.
            Reposition();
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps {};
            HDC hdc = ::BeginPaint(m_hWnd, &ps);
            CDC dc;
            dc.Attach(hdc);
            PaintGroups(&dc);
            dc.Detach();
            ::EndPaint(m_hWnd, &ps);
            return 0;
        }
        case WM_MOUSEMOVE:
            ForwardMouse(message, PointOf(lParam));
            return 0;
        case WM_MOUSELEAVE:
            ForwardMouse(WM_MOUSEMOVE, CPoint(-1, -1));
            return 0;
        case WM_LBUTTONDOWN:
            ForwardMouse(message, PointOf(lParam));
            return 0;
        default:
            break;
        }
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Dragging a tab between groups

void CJQWTabClientWnd::UpdateDropTarget(CPoint point, CJQWTabManagerItem* item)
{
    // Finds out what a release at this point would do, and shows it by cursor and frame. The point
    // is in client coordinates. The tests go from a header (move there) to the bottom edge and
    // then the right edge (new group); elsewhere inside the client a release opens the menu.
    m_pDropTarget = nullptr;
    m_nDragKind = jqwDropNone;
    CRect outline;
    CRect area;
    ::GetClientRect(m_hWnd, &area);
    if (!area.PtInRect(point)) {
        ::SetCursor(m_hCursorNoDrop);
    } else {
        m_nDragKind = jqwDropMenu;
        ::SetCursor(m_hCursorDrag);
        const int count = GetWorkspaceCount();
        for (CWorkspace* group : m_arrWorkspace) {
            // The only tab of a group cannot split that same group, as an empty group would be
            // left behind.
            const BOOL canSplit = !(item && item->GetTabManager() == group && group->GetItemCount() == 1);
            const CRect control = group->m_rcControl;
            if (group->m_rcHeaderRect.PtInRect(point)) {
                m_pDropTarget = group;
                m_nDragKind = jqwDropMove;
                outline = group->m_rcClient;
                break;
            }
            const int aboveBottom = control.bottom - point.y;
            // A band of 29 pixels along the bottom asks for a new group below. With the bottom at
            // 600, y 590 is 10 away and counts, while y 560 is 40 away and does not. Once there
            // are several groups, only the existing split direction is offered.
            if ((count == 1 || m_bHorizSplitting) && canSplit && aboveBottom >= 1 && aboveBottom <= 29) {
                m_pDropTarget = group;
                m_nDragKind = jqwDropNewHorizontal;
                outline = CRect(control.left, control.CenterPoint().y, control.right, control.bottom);
                break;
            }
            const int leftOfRight = control.right - point.x;
            if ((count == 1 || !m_bHorizSplitting) && canSplit && leftOfRight >= 1 && leftOfRight <= 29) {
                m_pDropTarget = group;
                m_nDragKind = jqwDropNewVertical;
                outline = CRect(control.CenterPoint().x, control.top, control.right, control.bottom);
                break;
            }
        }
    }
    // The frame is redrawn only when it changes. Over the menu area or outside the client the
    // outline is empty, which takes the old frame away.
    if (outline != m_rcLastDrag) {
        m_rcLastDrag = outline;
        DrawDragRect(FALSE);
    }
}

// Prepares the screen for the drag frame. Each call has to be matched by EndDrag, or drawing on
// the whole desktop stays locked.
void CJQWTabClientWnd::BeginDrag()
{
    MSG msg {};
    // Paint messages still waiting are handled now, because once the lock is on the windows could
    // not show their contents.
    while (::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
        if (!::GetMessageW(&msg, nullptr, WM_PAINT, WM_PAINT))
            break;
        ::DispatchMessageW(&msg);
    }
    m_rcLastDrag.SetRectEmpty();
    m_rcDrawnDrag.SetRectEmpty();
    m_szLastDrag = m_szDrawnDrag = CSize(0, 0);
    // With other windows unable to paint, what lies under the frame stays as it was, so inverting
    // it a second time restores the picture.
    m_bDesktopLocked = ::LockWindowUpdate(::GetDesktopWindow());
    // The extra flag lets this DC draw in spite of the lock, and it is asked for only when the
    // lock was obtained.
    m_hDesktopDC = ::GetDCEx(::GetDesktopWindow(), nullptr,
        DCX_WINDOW | DCX_CACHE | (m_bDesktopLocked ? DCX_LOCKWINDOWUPDATE : 0));
}

void CJQWTabClientWnd::DrawDragRect(BOOL erase)
{
    // The wanted outline is kept in client coordinates and the drawn one in screen coordinates,
    // because the DC covers the desktop.
    CRect screen = m_rcLastDrag;
    if (!screen.IsRectEmpty() && m_hWnd)
        ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
    // A size of zero means no frame: the old one is removed and no new one drawn. Otherwise the
    // frame is as thick as a sizing border.
    const CSize size = erase || screen.IsRectEmpty()
        ? CSize(0, 0)
        : CSize(::GetSystemMetrics(SM_CXFRAME), ::GetSystemMetrics(SM_CYFRAME));
    if (m_hDesktopDC) {
        CDC dc;
        dc.Attach(m_hDesktopDC);
        CBrush* brush = CDC::GetHalftoneBrush();
        const CRect shown = size.cx || size.cy ? screen : CRect();
        // The previous rectangle goes along with the new one, so a single call removes the old
        // frame and draws the next. For the first frame there is none, hence null.
        dc.DrawDragRect(&shown, size, m_rcDrawnDrag.IsRectEmpty() ? nullptr : &m_rcDrawnDrag, m_szDrawnDrag, brush,
            brush);
        dc.Detach();
    }
    m_rcDrawnDrag = size.cx || size.cy ? screen : CRect();
    m_szDrawnDrag = size;
    m_szLastDrag = size;
}

void CJQWTabClientWnd::EndDrag()
{
    // The frame has to be erased while the lock still holds and the DC is still there; afterwards
    // the screen beneath may have changed.
    DrawDragRect(TRUE);
    if (m_bDesktopLocked)
        ::LockWindowUpdate(nullptr);
    m_bDesktopLocked = FALSE;
    if (m_hDesktopDC)
        ::ReleaseDC(::GetDesktopWindow(), m_hDesktopDC);
    m_hDesktopDC = nullptr;
}

// Moves a tab into an existing group, or into a new one split off from the target. The old group,
// and the tab's child with its place in the MDI client, may be rearranged on the way, so callers
// must not rely on the old group afterwards.
void CJQWTabClientWnd::MoveItemToGroup(CJQWTabManagerItem* item, CWorkspace* target, int kind)
{
    CWorkspace* old = WorkspaceOf(item);
    // The target is looked up in the list and not merely tested for null, so a group that has been
    // removed meanwhile is refused.
    if (!old || !target || IndexOfWorkspace(target) < 0)
        return;
    const BOOL wasLocked = m_bLockUpdate;
    Lock();
    auto takeOut = [&] {
        const COLORREF color = item->GetRawColor();
        // Removing the tab drops the old group's hold on it; the extra reference keeps it alive
        // until the new group takes it. The colour is carried across by hand and set again after
        // the tab is added.
        item->InternalAddRef();
        item->Remove();
        return color;
    };
    if (kind == jqwDropMove) {
        if (target != old) {
            const COLORREF color = takeOut();
            target->AddItem(-1, item);
            item->SetRawColor(color);
        }
        target->SetSelectedItem(item);
    } else if (kind == jqwDropNewHorizontal || kind == jqwDropNewVertical) {
        // The sizes become pixels before the split, since the splitter width is taken off them
        // below.
        RecalcGroupSizes();
        const COLORREF color = takeOut();
        // The new group goes directly after the target, that is below it or to its right.
        CWorkspace* group = CreateWorkspace(IndexOfWorkspace(target) + 1);
        group->AddItem(-1, item);
        item->SetRawColor(color);
        group->SetSelectedItem(item);
        const double whole = target->m_dSize;
        // The target's length is halved after the splitter is taken off: 600 with a splitter of 4
        // gives 298 for each, and together with the gap the old 600, so other groups keep their
        // share.
        group->m_dSize = (whole - m_nSplitterSize) * 0.5;
        target->m_dSize = whole - group->m_dSize - m_nSplitterSize;
        // Set last, because RecalcGroupSizes reads the old direction. When a lone group changes
        // direction the measured length is of the other axis, but the two equal weights still give
        // two halves.
        m_bHorizSplitting = kind == jqwDropNewHorizontal;
    }
    if (old->GetItemCount() > 1) {
        // The walk goes through the children from the top, so the old group selects the tab whose
        // child was uppermost.
        for (HWND c = ::GetWindow(m_hWnd, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            CJQWTabManagerItem* tab = FindItemByWindow(c);
            if (tab && tab->GetTabManager() == old) {
                old->SetSelectedItem(tab);
                break;
            }
        }
    }
    // A group left without tabs goes; its space returns to the others.
    if (old->GetItemCount() == 0 && m_arrWorkspace.size() > 1)
        RemoveWorkspace(old);
    if (CWorkspace* holder = WorkspaceOf(item))
        SetActiveWorkspace(holder);
    // The caller's lock state is put back. Without a lock the layout runs now; inside one it is
    // only marked as due.
    m_bLockUpdate = wasLocked;
    if (!wasLocked) {
        m_bDelayLock = FALSE;
        LayoutGroups();
    } else {
        m_bDelayLock = TRUE;
    }
}

// Tells whether a group command is available for the tab of the active child. Without grouping or
// an active child that has a tab, nothing is. The tab is handed out even when the answer is then
// FALSE, so the return value has to be checked first.
BOOL CJQWTabClientWnd::GetCommandState(UINT command, CJQWTabManagerItem** item)
{
    if (!m_bEnableGroups || !m_hWnd)
        return FALSE;
    HWND active = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, WM_MDIGETACTIVE, 0, 0));
    CJQWTabManagerItem* tab = active ? FindItemByWindow(active) : nullptr;
    if (!tab)
        return FALSE;
    if (item)
        *item = tab;
    const CWorkspace* group = WorkspaceOf(tab);
    const int index = IndexOfWorkspace(group);
    const int count = GetWorkspaceCount();
    switch (command) {
    case JQW_ID_WORKSPACE_MOVEPREVIOUS:
        // The first group has no previous one and the last no next one: of three groups, index 2
        // allows only the move back.
        return index != 0;
    case JQW_ID_WORKSPACE_MOVENEXT:
        return index != count - 1;
    case JQW_ID_WORKSPACE_NEWHORIZONTAL:
        // A split needs a second tab to stay behind, and with several groups it has to follow the
        // direction already in use.
        return (count == 1 || m_bHorizSplitting) && group->GetItemCount() > 1;
    case JQW_ID_WORKSPACE_NEWVERTICAL:
        if (count > 1 && m_bHorizSplitting)
            return FALSE;
        return group->GetItemCount() > 1;
    default:
        return TRUE;
    }
}

BOOL CJQWTabClientWnd::ExecuteCommand(UINT command)
{
    // Relies on the command ids forming one unbroken range with these two as its ends; ids outside
    // it are left to others.
    if (command < JQW_ID_WORKSPACE_MOVEPREVIOUS || command > JQW_ID_WORKSPACE_NEWVERTICAL)
        return FALSE;
    CJQWTabManagerItem* tab = nullptr;
    // Asking for the state first also keeps the indexes below in range: a move back from the first
    // group, or forward from the last, is turned down here.
    if (!GetCommandState(command, &tab) || !tab)
        return FALSE;
    CWorkspace* group = WorkspaceOf(tab);
    const int index = IndexOfWorkspace(group);
    switch (command) {
    case JQW_ID_WORKSPACE_MOVEPREVIOUS:
        MoveItemToGroup(tab, GetWorkspace(index - 1), jqwDropMove);
        break;
    case JQW_ID_WORKSPACE_MOVENEXT:
        MoveItemToGroup(tab, GetWorkspace(index + 1), jqwDropMove);
        break;
    case JQW_ID_WORKSPACE_NEWHORIZONTAL:
        MoveItemToGroup(tab, group, jqwDropNewHorizontal);
        break;
    default:
        MoveItemToGroup(tab, group, jqwDropNewVertical);
        break;
    }
    return TRUE;
}

// Opens the menu for a tab dropped away from headers and edges. The point is in client
// coordinates.
void CJQWTabClientWnd::ShowWorkspaceMenu(CPoint point)
{
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(GetCommandBars());
    if (!popup)
        return;
    auto* actions = new CJQWControlWorkspaceActions;
    actions->m_pTabClientWnd = this;
    popup->GetControls()->Add(actions, actions->GetID());
    CJQWControl* cancel = popup->GetControls()->Add(JQW_CONTROL_BUTTON, int(JQW_ID_WORKSPACE_CANCEL));
    if (cancel) {
        cancel->SetBeginGroup(TRUE);
        cancel->SetFlags(jqwFlagNoUpdate);
    }
    CPoint screen = point;
    ::ClientToScreen(m_hWnd, &screen);
    // The chosen id comes back as the result and is carried out below, when the menu is finished
    // and its reference released.
    const int command = CJQWCommandBars::TrackPopupBar(popup, TPM_RETURNCMD, screen.x, screen.y, m_pFrame, nullptr,
        m_pFrame);
    popup->InternalRelease();
    // Works on the active child, which is the dragged tab because OnItemMouseDown selected it
    // before opening the menu. An id outside the group commands does nothing.
    ExecuteCommand(UINT(command));
}

CJQWCommandBars* CJQWTabClientWnd::GetCommandBars() const
{
    return m_pCommandBars;
}

void CJQWTabClientWnd::RefreshAfterLayout(BOOL recalcFrame)
{
    // The flag marks a refresh in progress, not one completed. The frame layout below can lead
    // back here, and without the test the two would call each other again.
    if (!m_pFrame || m_bRefreshed)
        return;
    m_bRefreshed = TRUE;
    Reposition();
    if (!m_arrWorkspace.empty()) {
        // The tabs may have moved under a resting mouse, so the highlight is worked out again from
        // the real cursor position, in the coordinates of the window that shows the group.
        POINT cursor {};
        ::GetCursorPos(&cursor);
        if (m_bEnableGroups) {
            ::ScreenToClient(m_hWnd, &cursor);
            for (CWorkspace* group : m_arrWorkspace)
                group->OnMouseMove(m_hWnd, cursor);
        } else if (!m_pTabWorkspace) {
            CWorkspace* group = m_arrWorkspace.front();
            if (HWND host = group->GetHostWindow()) {
                ::ScreenToClient(host, &cursor);
                group->OnMouseMove(host, cursor);
            }
        }
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    if (recalcFrame) {
        // Shrinks the client to nothing first, so the frame layout below gives it a real change of
        // size; that brings WM_SIZE and with it a new layout of the groups.
        if (m_bEnableGroups)
            ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE);
        if (CJQWCommandBars* bars = GetCommandBars())
            bars->RecalcFrameLayout(FALSE);
        else
            m_pFrame->RecalcLayout();
    }
    m_bRefreshed = FALSE;
}

// Hands the tabs over to a control, or with null takes them back into a group of the client's own.
// Replacing one control by another passes through both halves. The control remains the property of
// its caller.
void CJQWTabClientWnd::SetTabWorkspaceControl(CJQWControlTabWorkspace* control)
{
    if (control == m_pTabWorkspace)
        return;
    CJQWControlTabWorkspace* old = m_pTabWorkspace;
    // Cleared first, so that whatever runs while the old control is emptied no longer treats it as
    // the holder of the tabs.
    m_pTabWorkspace = nullptr;
    if (old) {
        // The control leaves: the client forgets it and shows its own group again.
        m_arrWorkspace.clear();
        m_pActiveWorkspace = nullptr;
        m_pDropTarget = nullptr;
        // Its tabs are not moved over. The UpdateContents call at the end builds new ones from the
        // child windows, or the new control gets them.
        old->DeleteAllItems();
        m_pPaintManager->RemoveClient(old);
        old->m_pTabClientWnd = nullptr;
    }
    if (control) {
        // The control becomes the only group and takes every tab, in order.
        Lock();
        control->m_pTabClientWnd = this;
        m_pPaintManager->AddClient(control);
        for (CWorkspace* group : m_arrWorkspace) {
            // The first tab is taken each time, because removing it moves the next one up. The
            // extra reference keeps it alive between the two groups.
            while (group->GetItemCount() > 0) {
                CJQWTabManagerItem* item = group->GetItem(0);
                const COLORREF color = item->GetRawColor();
                item->InternalAddRef();
                item->Remove();
                control->AddItem(-1, item);
                item->SetRawColor(color);
            }
            delete group;
        }
        m_arrWorkspace.assign(1, control);
        m_pActiveWorkspace = control;
        if (m_hWndSingle) {
            ::DestroyWindow(m_hWndSingle);
            m_hWndSingle = nullptr;
        }
        m_pTabWorkspace = control;
        // Both flags are cleared directly and not through Unlock, as the client's own layout does
        // nothing while a control holds the tabs. The control is asked for its layout instead.
        m_bLockUpdate = FALSE;
        m_bDelayLock = FALSE;
        control->RequestRelayout();
    } else if (m_hWnd) {
        // Without a control the client needs a group again before UpdateContents can add tabs, and
        // with grouping off also the strip window.
        CreateWorkspace(0);
        if (!m_bEnableGroups && m_pFrame) {
            CSingleHost::Register();
            m_hWndSingle = ::CreateWindowExW(0, kSingleHostClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0,
                0, 0, 0, m_pFrame->m_hWnd, nullptr, nullptr, nullptr);
            ::SetWindowLongPtrW(m_hWndSingle, GWLP_USERDATA, LONG_PTR(this));
        }
    }
    if (m_hWnd && m_pFrame) {
        UpdateContents();
        RefreshAfterLayout(TRUE);
    }
}

// ---------------------------------------------------------------------------------------------
// What the groups show of the children

HICON CJQWTabClientWnd::GetItemIcon(const CJQWTabManagerItem* item) const
{
    HWND child = item ? item->GetHandle() : nullptr;
    if (!child || !::IsWindow(child))
        return nullptr;
    // The child's own small icon comes first, then that of its window class, and null if it has
    // neither. The handle still belongs to the child or its class, so callers must not destroy it.
    HICON icon = reinterpret_cast<HICON>(::SendMessageW(child, WM_GETICON, ICON_SMALL, 0));
    if (!icon)
        icon = reinterpret_cast<HICON>(::GetClassLongPtrW(child, GCLP_HICONSM));
    return icon;
}

COLORREF CJQWTabClientWnd::GetItemColor(const CJQWTabManagerItem* item) const
{
    (void)item;
    // The value for "no colour", on which the group falls back to the base class.
    return COLORREF(-1);
}

CString CJQWTabClientWnd::GetItemTooltip(const CJQWTabManagerItem* item) const
{
    if (!item)
        return CString();
    // An explicit tooltip wins; otherwise the caption is shown, which helps where the strip has
    // room for only part of it.
    if (!item->GetRawTooltip().IsEmpty())
        return item->GetRawTooltip();
    return item->GetRawCaption();
}

BOOL CJQWTabClientWnd::CanSelectItem(const CJQWTabManagerItem* item) const
{
    HWND child = item ? item->GetHandle() : nullptr;
    // A disabled child, for instance one blocked by a dialog, cannot be chosen by its tab, nor can
    // a tab whose window is gone.
    return child && ::IsWindow(child) && ::IsWindowEnabled(child);
}
