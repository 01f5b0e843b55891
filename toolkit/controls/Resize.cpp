/*
 * Moves and stretches a window's children as the window changes size, and keeps its placement in
 * the profile. InitLayout records the starting size and clears the items, so SetControlAnchors
 * must come after it. Each size change then runs ApplyLayout, which passes the growth since the
 * last layout to MoveItem; there the anchors say what share of it each edge takes. CJQResizeDialog
 * ties these steps to the dialog's messages: it starts the layout in OnInitDialog and saves the
 * placement in OnDestroy if RestorePlacement named a section.
 */
#include "toolkit/controls/Resize.h"

#include "platform/framework/WinApp.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/ControlMessages.h"
#include "platform/user/Cursors.h"

#include <cstring>
#include <cwctype>

BEGIN_MESSAGE_MAP(CJQSizeIcon, CScrollBar)
    ON_WM_SETCURSOR()
END_MESSAGE_MAP()

CJQSizeIcon::CJQSizeIcon() : m_cursor(::LoadCursorW(nullptr, IDC_SIZENWSE)) { }

BOOL CJQSizeIcon::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    // Only the client area shows the sizing cursor; other hits, or a cursor that failed to load,
    // go to the base class.
    if (hitTest == HTCLIENT && m_cursor) {
        ::SetCursor(m_cursor);
        return TRUE;
    }
    return CScrollBar::OnSetCursor(wnd, hitTest, message);
}

IMPLEMENT_DYNAMIC(CJQResizeGroupBox, CWnd)

CJQResizeItem::CJQResizeItem(CJQResize* engine, CWnd* wnd, const JQ_RESIZERECT& anchor, const JQ_RESIZERECT& position,
                             bool ownsWindow)
    : m_pEngine(engine), m_pWnd(wnd), m_rcAnchor(anchor), m_rcPosition(position), m_bOwnsWindow(ownsWindow)
{
}

// An owned CWnd is just a wrapper around a window that belongs to the owner. It must be detached
// first, because deleting an attached CWnd destroys the window.
CJQResizeItem::~CJQResizeItem()
{
    if (m_bOwnsWindow && m_pWnd) {
        m_pWnd->Detach();
        delete m_pWnd;
    }
}

// Lets the controls inside a group box show through when the layout moves them. Windows that are
// not plain group boxes are left as they are.
void CJQResizeItem::MakeGroupBoxTransparent()
{
    if (m_pEngine->GetFlags() & jqResizeOpaqueGroupBoxes)
        return;
    HWND hwnd = AfxSafeHwnd(m_pWnd);
    if (!::IsWindow(hwnd))
        return;
    WCHAR name[9] {};
    ::GetClassNameW(hwnd, name, 9);
    static const char16_t button[] = u"button";
    // Seven characters take in the terminator, so a longer class name that merely begins with
    // "button" does not match. Case is ignored.
    for (int i = 0; i < 7; ++i) {
        if (std::towlower(wint_t(name[i])) != wint_t(button[i]))
            return;
    }
    // The low three bits must equal BS_GROUPBOX, and bit 0x10000 must be clear.
    if ((DWORD(::GetWindowLongPtrW(hwnd, GWL_STYLE)) & 0x10007) != BS_GROUPBOX)
        return;
    if (m_pWnd->IsKindOf(RUNTIME_CLASS(CJQResizeGroupBox)))
        return;
    ::SetWindowLongPtrW(hwnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    ::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                   SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // A transparent box does not redraw what lies behind it, so RepaintItems invalidates it after
    // each layout.
    m_bRepaint = true;
}

CJQResize::CJQResize(CWnd* owner, DWORD flags) : m_dwFlags(flags), m_pOwner(owner) { }

CJQResize::~CJQResize()
{
    RemoveAllItems();
    if (::IsWindow(m_sizeIcon.m_hWnd))
        m_sizeIcon.DestroyWindow();
}

void CJQResize::RemoveAllItems()
{
    for (CJQResizeItem* item : m_items)
        delete item;
    m_items.clear();
}

// Starts the layout afresh from the present window size. A second call drops all the anchors, and
// they have to be set again.
void CJQResize::InitLayout()
{
    if (!m_pOwner)
        return;
    RemoveAllItems();
    m_pOwner->GetWindowRect(&m_rcWindow);
    m_rcInitWindow = m_rcWindow;
    // The size at this moment becomes the smallest the user can drag to, unless the flag prevents
    // it.
    if (!(m_dwFlags & jqResizeNoMinTrackSize)) {
        m_szMin.cx = m_rcWindow.right - m_rcWindow.left;
        m_szMin.cy = m_rcWindow.bottom - m_rcWindow.top;
    }
    if (!(m_dwFlags & jqResizeNoChildClipping))
        m_pOwner->ModifyStyle(0, WS_CLIPCHILDREN);
    if (m_dwFlags & jqResizeNoGrip)
        return;
    // The grip is created once and kept over later calls. It sits in the lower right corner of the
    // client area, one pixel inside.
    if (!::IsWindow(m_sizeIcon.m_hWnd)) {
        RECT client;
        m_pOwner->GetClientRect(&client);
        client.right -= 1;
        client.bottom -= 1;
        client.left = client.right - ::GetSystemMetrics(SM_CXVSCROLL);
        client.top = client.bottom - ::GetSystemMetrics(SM_CYHSCROLL);
        m_sizeIcon.Create(u"ScrollBar", u"", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, client, m_pOwner, JQ_IDC_SIZEICON);
    }
    ::SetWindowPos(m_sizeIcon.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED);
    // All four edges take the full growth, so the grip follows the corner without changing size.
    SetControlAnchors(JQ_IDC_SIZEICON, nullptr, MakeResizeRect(1, 1, 1, 1));
}

// The id is looked up among the items first, and a repeated call adds to the anchors: (0, 0, 1, 0)
// followed by (0, 0, 0, 1) gives (0, 0, 1, 1), a control that grows both ways.
BOOL CJQResize::SetControlAnchors(UINT id, HWND hwnd, const JQ_RESIZERECT& anchor)
{
    for (CJQResizeItem* item : m_items) {
        HWND child = AfxSafeHwnd(item->m_pWnd);
        if (::IsWindow(child) && UINT(::GetDlgCtrlID(child)) == id) {
            item->m_rcAnchor.left += anchor.left;
            item->m_rcAnchor.top += anchor.top;
            item->m_rcAnchor.right += anchor.right;
            item->m_rcAnchor.bottom += anchor.bottom;
            return TRUE;
        }
    }
    if (!hwnd && m_pOwner)
        hwnd = ::GetDlgItem(m_pOwner->m_hWnd, int(id));
    // An item for a window that does not exist would only be skipped by every layout.
    if (!::IsWindow(hwnd) || !m_pOwner)
        return FALSE;
    // A temporary CWnd from the framework would be deleted at idle time, so a window without a
    // permanent object gets a wrapper that the item owns.
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    bool owns = false;
    if (!wnd) {
        wnd = new CWnd;
        wnd->Attach(hwnd);
        owns = true;
    }
    RECT r;
    ::GetWindowRect(hwnd, &r);
    m_pOwner->ScreenToClient(&r);
    auto* item = new CJQResizeItem(this, wnd, anchor,
                                   { float(r.left), float(r.top), float(r.right), float(r.bottom) }, owns);
    item->MakeGroupBoxTransparent();
    m_items.push_back(item);
    return TRUE;
}

void CJQResize::RepaintItems()
{
    for (CJQResizeItem* item : m_items) {
        if (item->m_bRepaint && ::IsWindow(AfxSafeHwnd(item->m_pWnd)))
            item->m_pWnd->Invalidate(TRUE);
    }
}

void CJQResize::ApplyLayout()
{
    // Size messages that arrive before any anchors are set end here.
    if (m_items.empty() || !m_pOwner)
        return;
    RECT r;
    m_pOwner->GetWindowRect(&r);
    AdjustLayoutRect(r);
    // The growth is measured from the last layout, so the items' stored positions and m_rcWindow
    // have to advance together.
    const int dx = (r.right - r.left) - (m_rcWindow.right - m_rcWindow.left);
    const int dy = (r.bottom - r.top) - (m_rcWindow.bottom - m_rcWindow.top);
    // The moves are collected and carried out in one step, which saves repainting between them.
    // MoveItem takes the handle by reference, because DeferWindowPos can return another one, or
    // null on failure.
    HDWP defer = ::BeginDeferWindowPos(int(m_items.size()));
    for (CJQResizeItem* item : m_items)
        MoveItem(defer, item, float(dx), float(dy));
    if (defer)
        ::EndDeferWindowPos(defer);
    RepaintItems();
    m_rcWindow = r;
}

BOOL CJQResize::MoveItem(HDWP& defer, CJQResizeItem* item, float dx, float dy)
{
    HWND hwnd = AfxSafeHwnd(item->m_pWnd);
    if (!::IsWindow(hwnd))
        return TRUE;
    // The first move ignores the growth passed in and measures from InitLayout's size; later moves
    // use the arguments.
    if (!item->m_bMovedOnce) {
        // A child registered after the owner changed size catches up with the whole change.
        RECT now;
        m_pOwner->GetWindowRect(&now);
        dx = float((now.right - now.left) - (m_rcInitWindow.right - m_rcInitWindow.left));
        dy = float((now.bottom - now.top) - (m_rcInitWindow.bottom - m_rcInitWindow.top));
        item->m_bMovedOnce = true;
    }
    const JQ_RESIZERECT& a = item->m_rcAnchor;
    const JQ_RESIZERECT& p = item->m_rcPosition;
    // Positions are kept as fractions so that rounding does not add up. With an anchor of 0.5, a
    // right edge at 100 and two steps of 15, the edge goes to 107.5, drawn at 107, and then to
    // exactly 115.
    const JQ_RESIZERECT next { p.left + a.left * dx, p.top + a.top * dy, p.right + a.right * dx,
                               p.bottom + a.bottom * dy };
    if (std::memcmp(&next, &p, sizeof next) == 0)
        return TRUE;
    const int x = int(next.left);
    const int y = int(next.top);
    const int width = int(next.right - next.left);
    const int height = int(next.bottom - next.top);
    RECT present;
    ::GetWindowRect(hwnd, &present);
    m_pOwner->ScreenToClient(&present);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    // A change in the fraction alone leaves the whole pixels equal, and the flags then spare the
    // window a needless move or resize.
    if (x == present.left && y == present.top)
        flags |= SWP_NOMOVE;
    if (int(next.right) - x == present.right - present.left && int(next.bottom) - y == present.bottom - present.top)
        flags |= SWP_NOSIZE;
    else
        flags |= SWP_NOCOPYBITS;
    if (!defer)
        return FALSE;
    defer = ::DeferWindowPos(defer, hwnd, nullptr, x, y, width, height, flags);
    if (!defer)
        return FALSE;
    // Stored only once the move has been accepted, so a failed one leaves the old position on
    // record.
    item->m_rcPosition = next;
    return TRUE;
}

// Shifts all the items by the same distance without stretching them. The distance is lent to
// MoveItem as an anchor with a growth of 1, so (0, 20) lowers every edge by 20; the real anchors
// are put back afterwards.
void CJQResize::OffsetItems(int dx, int dy)
{
    HDWP defer = ::BeginDeferWindowPos(int(m_items.size()));
    for (CJQResizeItem* item : m_items) {
        const JQ_RESIZERECT saved = item->m_rcAnchor;
        item->m_rcAnchor = MakeResizeRect(float(dx), float(dy), float(dx), float(dy));
        // Set beforehand, or MoveItem would replace the growth of 1 with the owner's whole change
        // in size.
        item->m_bMovedOnce = true;
        MoveItem(defer, item, 1, 1);
        item->m_rcAnchor = saved;
    }
    if (defer)
        ::EndDeferWindowPos(defer);
    RepaintItems();
}

// The section is remembered even if nothing could be loaded, so that a first run still saves its
// placement on closing.
BOOL CJQResize::RestorePlacement(LPCWSTR section)
{
    m_section = section;
    return LoadPlacement(section);
}

BOOL CJQResize::LoadPlacement(LPCWSTR section)
{
    CWinApp* app = AfxGetApp();
    if (!app || !m_pOwner)
        return FALSE;
    BYTE* data = nullptr;
    UINT bytes = 0;
    BOOL result = FALSE;
    // Data of any other size is ignored, and the window stays where it is.
    if (app->GetProfileBinary(section, u"WindowPlacement", &data, &bytes) && data && bytes == sizeof(WINDOWPLACEMENT)) {
        WINDOWPLACEMENT placement;
        std::memcpy(&placement, data, sizeof placement);
        placement.length = sizeof placement;
        result = ::SetWindowPlacement(m_pOwner->m_hWnd, &placement);
    }
    // The buffer belongs to the caller in every case, also when its size was wrong; deleting null
    // is harmless.
    delete[] data;
    return result;
}

BOOL CJQResize::SavePlacement(LPCWSTR section)
{
    CWinApp* app = AfxGetApp();
    if (!app || !m_pOwner)
        return FALSE;
    WINDOWPLACEMENT placement {};
    placement.length = sizeof placement;
    // The placement includes the normal rectangle, so a window closed while maximized still
    // remembers its restored size.
    if (!::GetWindowPlacement(m_pOwner->m_hWnd, &placement))
        return FALSE;
    return app->WriteProfileBinary(section, u"WindowPlacement", reinterpret_cast<const BYTE*>(&placement),
                                   sizeof placement);
}

void CJQResize::GetMinMaxInfo(MINMAXINFO* info) const
{
    // An all-zero rectangle means that InitLayout has not run. Windows sends this message already
    // during creation, and the system's limits then stand.
    if (m_rcWindow.left == 0 && m_rcWindow.top == 0 && m_rcWindow.right == 0 && m_rcWindow.bottom == 0)
        return;
    // The upper limit is the width at the last layout; the lower one comes from m_szMin, and 0
    // there means no limit.
    if (m_dwFlags & jqResizeFixedWidth) {
        info->ptMaxSize.x = m_rcWindow.right - m_rcWindow.left;
        info->ptMaxTrackSize.x = info->ptMaxSize.x;
    }
    if (m_dwFlags & jqResizeFixedHeight) {
        info->ptMaxSize.y = m_rcWindow.bottom - m_rcWindow.top;
        info->ptMaxTrackSize.y = info->ptMaxSize.y;
    }
    if (m_szMin.cx)
        info->ptMinTrackSize.x = m_szMin.cx;
    if (m_szMin.cy)
        info->ptMinTrackSize.y = m_szMin.cy;
    // Applied last, so an explicit maximum overrides the fixed size above.
    if (m_szMax.cx)
        info->ptMaxTrackSize.x = m_szMax.cx;
    if (m_szMax.cy)
        info->ptMaxTrackSize.y = m_szMax.cy;
}

IMPLEMENT_DYNCREATE(CJQResizeDialog, CDialog)

BEGIN_MESSAGE_MAP(CJQResizeDialog, CDialog)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CJQResizeDialog::CJQResizeDialog() : CJQResize(this, 0) { }

CJQResizeDialog::CJQResizeDialog(UINT templateId, CWnd* parent, DWORD flags)
    : CDialog(templateId, parent), CJQResize(this, flags)
{
}

// The window has to go while this class is still whole: OnDestroy needs the section and the owner,
// which the base destructor would already have taken away.
CJQResizeDialog::~CJQResizeDialog()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
}

// A derived dialog calls this before it sets its anchors, since InitLayout clears the items.
BOOL CJQResizeDialog::OnInitDialog()
{
    // A dialog without a sizing border gets no grip; the flag must be set before InitLayout reads
    // it.
    if (!(GetStyle() & WS_THICKFRAME))
        SetFlags(jqResizeNoGrip);
    CDialog::OnInitDialog();
    InitLayout();
    EnableToolTips(TRUE);
    return TRUE;
}

void CJQResizeDialog::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    ApplyLayout();
}

void CJQResizeDialog::OnGetMinMaxInfo(MINMAXINFO* info)
{
    // The base class goes first, so that the layout's limits have the last word.
    CDialog::OnGetMinMaxInfo(info);
    GetMinMaxInfo(info);
}

void CJQResizeDialog::OnDestroy()
{
    // Saved before the base class runs, while the window can still report its placement.
    if (!m_section.IsEmpty())
        SavePlacement(m_section.GetString());
    CDialog::OnDestroy();
}
