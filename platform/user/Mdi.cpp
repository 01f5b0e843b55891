// The MDI client and the default procedures of its frame and children. Every change of the
// active child goes through a WM_MDIACTIVATE sent to the client, so whoever watches the client
// (the program's menu bar) sees each one.

#include "platform/user/Mdi.h"

#include "platform/base/TextCase.h"
#include "platform/user/Input.h"
#include "platform/user/InputMessages.h"
#include "platform/user/Cursors.h"
#include "platform/user/Menu.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps a set of document windows inside a client window, with one of them active. The client's
// state hangs off its window data and is shared by the client, frame and child procedures, which
// find it through StateOf. Clicks, focus changes, shortcuts and menu choices become messages to
// the client, whose procedure calls Activate, Next, CreateChild or Forget. Activate sets the new
// active child before telling the windows involved, so the messages this triggers find the switch
// already made. A leaving child passes through Forget while its window still exists, so that a
// successor can take over.
struct ClientState {
    HWND active = nullptr;
    HMENU windowMenu = nullptr;
    UINT firstId = 0;
    // The frame's own title while a maximised child's title is shown in it.
    std::u16string frameTitle;
    // True while frameTitle holds the saved title; it stops the combined title from being saved as
    // the frame's own.
    bool childTitleShown = false;
};

// Null before WM_NCCREATE has stored the state and again after WM_NCDESTROY, so callers check it.
ClientState* StateOf(HWND client)
{
    return reinterpret_cast<ClientState*>(GetWindowLongPtrW(client, 0));
}

bool IsMdiClient(HWND window)
{
    // A longer class name is cut to 15 characters, which still cannot equal the nine of MDICLIENT.
    WCHAR name[16] {};
    return window && GetClassNameW(window, name, 16) > 0 && EqualsNoCase(std::u16string_view(name), MDICLIENT_CLASS);
}

// The client's MDI children, top of the z-order first.
std::vector<HWND> Children(HWND client, HWND leaving = nullptr)
{
    std::vector<HWND> out;
    for (HWND c = GetWindow(client, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (c != leaving && (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_MDICHILD))
            out.push_back(c);
    return out;
}

// Ids stay consecutive from the first id (in creation order), so a child can be found by id.
void Renumber(HWND client, ClientState& st, HWND leaving)
{
    std::vector<HWND> children = Children(client, leaving);
    // Sorting by the old id keeps creation order, which the z-order of Children would lose. With
    // first id 100 and the child 101 leaving, 102 becomes 101.
    std::sort(children.begin(), children.end(),
        [](HWND a, HWND b) { return GetWindowLongPtrW(a, GWLP_ID) < GetWindowLongPtrW(b, GWLP_ID); });
    UINT id = st.firstId;
    for (HWND c : children)
        SetWindowLongPtrW(c, GWLP_ID, LONG_PTR(id++));
}

// Where a maximised child goes: its frame and caption just outside the client's area.
RECT MaximizedChildRect(HWND child)
{
    RECT area {};
    GetClientRect(GetParent(child), &area);
    // The rectangle grows outwards: with a 4 pixel frame and a 20 pixel caption, an 800 by 600
    // area becomes -4, -24 to 804, 604.
    AdjustWindowRectEx(&area, DWORD(GetWindowLongW(child, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(child, GWL_EXSTYLE)));
    return area;
}

std::u16string TextOf(HWND window)
{
    // One extra place takes the terminator; the second resize cuts the text to what was really
    // copied.
    std::u16string text(size_t(std::max(GetWindowTextLengthW(window), 0)) + 1, u'\0');
    text.resize(size_t(std::max(GetWindowTextW(window, text.data(), int(text.size())), 0)));
    return text;
}

// A maximised active child shows its title in the frame's: "Frame - [Child]".
void UpdateFrameTitle(HWND client, ClientState& st)
{
    HWND frame = GetParent(client);
    if (!frame)
        return;
    const bool show = st.active && IsWindow(st.active) && IsZoomed(st.active);
    if (show) {
        // Saved on the first pass only. Later passes would read the combined title and nest it, as
        // in Editor - [a.txt] - [b.txt].
        if (!st.childTitleShown)
            st.frameTitle = TextOf(frame);
        st.childTitleShown = true;
        const std::u16string title = st.frameTitle + u" - [" + TextOf(st.active) + u"]";
        // Setting the title only when it differs spares the frame needless WM_SETTEXT messages.
        if (TextOf(frame) != title)
            SetWindowTextW(frame, title.c_str());
    } else if (st.childTitleShown) {
        st.childTitleShown = false;
        SetWindowTextW(frame, st.frameTitle.c_str());
    }
}

bool FrameActive(HWND client)
{
    HWND top = GetAncestor(client, GA_ROOT);
    return top && GetActiveWindow() == top;
}

void Activate(HWND client, ClientState& st, HWND child)
{
    // Windows that are not MDI children of this client are ignored. Null passes and means that no
    // child is active.
    if (child && (GetParent(child) != client || !(GetWindowLongW(child, GWL_EXSTYLE) & WS_EX_MDICHILD)))
        return;
    HWND old = st.active;
    // The active child is just raised, without activation messages.
    if (child == old) {
        if (child)
            SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        return;
    }
    // Read before any message goes out, as handlers may change or destroy the old child.
    const bool maximized = old && IsWindow(old) && IsZoomed(old);
    // Set first, so that a nested request for the same child, such as the one SetFocus causes
    // below, ends in ActivateFromChild.
    st.active = child;
    if (old && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, FALSE, 0);
        SendMessage(old, WM_MDIACTIVATE, WPARAM(old), LPARAM(child));
    }
    if (!child)
        return;
    // The maximised state moves to the new child; the old one is restored behind it.
    if (maximized && !IsZoomed(child))
        ShowWindow(child, SW_SHOWMAXIMIZED);
    if (maximized && old && IsWindow(old))
        ShowWindow(old, SW_RESTORE);
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessage(child, WM_NCACTIVATE, FrameActive(client), 0);
    SendMessage(child, WM_MDIACTIVATE, WPARAM(old), LPARAM(child));
    HWND focus = GetFocus();
    // The messages above may have activated another child, hence the new check. Focus stays put if
    // it is already inside the child or if the frame is not active.
    if (st.active == child && FrameActive(client) && focus != child && !IsChild(child, focus))
        SetFocus(child);
    UpdateFrameTitle(client, st);
}

// A child leaves (destroyed, by WM_MDIDESTROY or directly): the next one becomes active.
void Forget(HWND client, ClientState& st, HWND child)
{
    if (st.active == child) {
        HWND next = nullptr;
        // Children come top first, so the successor is the highest visible one.
        for (HWND c : Children(client, child))
            if (IsWindowVisible(c)) {
                next = c;
                break;
            }
        if (next) {
            // Sent rather than calling Activate directly, so that whoever watches the client sees
            // this change too.
            SendMessage(client, WM_MDIACTIVATE, WPARAM(next), 0);
        } else {
            st.active = nullptr;
            SendMessage(child, WM_MDIACTIVATE, WPARAM(child), 0);
        }
        // Covers the case where the activation did not take effect; the state must not keep a
        // handle to a leaving window.
        if (st.active == child)
            st.active = nullptr;
        UpdateFrameTitle(client, st);
    }
    // Runs for inactive children too. WM_MDIDESTROY leads here twice, once directly and once from
    // the child's WM_DESTROY, and the second pass finds the child no longer active.
    Renumber(client, st, child);
}

HWND CreateChild(HWND client, ClientState& st, const MDICREATESTRUCTW* mcs)
{
    if (!mcs)
        return nullptr;
    const std::vector<HWND> existing = Children(client);
    // A new child also starts maximised if the active one is, so the maximised state carries over.
    const bool maximize = (mcs->style & WS_MAXIMIZE) || (st.active && IsZoomed(st.active));
    // The show states are stripped here and applied by ShowWindow below. WS_POPUP has to go
    // because it conflicts with WS_CHILD.
    const DWORD style = (mcs->style & ~DWORD(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE | WS_POPUP)) | WS_CHILD | WS_CLIPSIBLINGS
        | WS_CAPTION | WS_SYSMENU;
    RECT area {};
    GetClientRect(client, &area);
    // Default places cascade down from the corner.
    const int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    // The cascade restarts after eight children. With a step of 27 the third child lands at 54, 54
    // and the ninth at 0, 0.
    const int slot = int(existing.size() % 8);
    int x = mcs->x, y = mcs->y, cx = mcs->cx, cy = mcs->cy;
    // A default x decides for both coordinates, and y is then ignored. The width does the same for
    // the height.
    if (x == CW_USEDEFAULT) {
        x = slot * step;
        y = slot * step;
    }
    if (cx == CW_USEDEFAULT) {
        cx = std::max<int>(1, int(area.right) * 3 / 4);
        cy = std::max<int>(1, int(area.bottom) * 3 / 4);
    }
    // Renumber keeps the ids without gaps, so the count gives the next free one: first id 100 with
    // two children gives 102.
    const UINT id = st.firstId + UINT(existing.size());
    HWND child = CreateWindowExW(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, client,
        reinterpret_cast<HMENU>(UINT_PTR(id)), mcs->hOwner, const_cast<MDICREATESTRUCTW*>(mcs));
    if (!child)
        return nullptr;
    // A hidden child waits to be shown and activated by its creator.
    if (!(mcs->style & WS_VISIBLE))
        return child;
    if (maximize)
        ShowWindow(child, SW_SHOWMAXIMIZED);
    ShowWindow(child, SW_SHOW);
    // Showing runs the child's own handlers, which may have destroyed it.
    if (IsWindow(child))
        SendMessage(client, WM_MDIACTIVATE, WPARAM(child), 0);
    return IsWindow(child) ? child : nullptr;
}

void Next(HWND client, ClientState& st, HWND from, bool previous)
{
    std::vector<HWND> order;
    // Hidden and disabled children are passed over.
    for (HWND c : Children(client))
        if (IsWindowVisible(c) && IsWindowEnabled(c))
            order.push_back(c);
    if (!from)
        from = st.active;
    if (order.size() < 2 || !from)
        return;
    HWND target = nullptr;
    if (previous) {
        // Undoes a forward step. From A, B, C going forwards leaves B, C, A, so the bottom window
        // is the one last left.
        target = order.back();
    } else {
        auto it = std::find(order.begin(), order.end(), from);
        // Wraps to the top after the last child, or if the starting child is not among the
        // candidates.
        target = (it == order.end() || it + 1 == order.end()) ? order.front() : *(it + 1);
    }
    if (target == from)
        return;
    SendMessage(client, WM_MDIACTIVATE, WPARAM(target), 0);
    // Going forwards, the one left goes to the bottom, so repeating walks through them all.
    if (!previous && IsWindow(from))
        SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT MdiClientProc(HWND client, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read before the switch, so it is still null during WM_NCCREATE and that message goes to the
    // default procedure.
    ClientState* st = StateOf(client);
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* state = new ClientState;
        // Without creation parameters the ids start at 0 and there is no window menu.
        if (auto* ccs = static_cast<const CLIENTCREATESTRUCT*>(cs->lpCreateParams)) {
            state->windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
            state->firstId = ccs->idFirstChild;
        }
        SetWindowLongPtrW(client, 0, LONG_PTR(state));
        break;
    }
    case WM_NCDESTROY:
        // The local pointer is stale from here on. The second switch has no case for this message
        // and must not get one that reads the state.
        delete st;
        SetWindowLongPtrW(client, 0, 0);
        break;
    default:
        break;
    }
    if (!st)
        return DefWindowProcW(client, message, wParam, lParam);
    switch (message) {
    case WM_MDICREATE:
        return LRESULT(CreateChild(client, *st, reinterpret_cast<const MDICREATESTRUCTW*>(lParam)));
    case WM_MDIDESTROY: {
        HWND child = reinterpret_cast<HWND>(wParam);
        if (!child || GetParent(child) != client)
            return 0;
        // Forget comes first so the successor is activated while the old child can still pass on
        // its maximised state. The last Renumber runs once the window is gone.
        Forget(client, *st, child);
        DestroyWindow(child);
        Renumber(client, *st, nullptr);
        return 0;
    }
    case WM_MDIACTIVATE:
        Activate(client, *st, reinterpret_cast<HWND>(wParam));
        return 0;
    case WM_MDIGETACTIVE:
        if (lParam)
            *reinterpret_cast<BOOL*>(lParam) = st->active && IsZoomed(st->active);
        return LRESULT(st->active);
    case WM_MDINEXT:
        Next(client, *st, reinterpret_cast<HWND>(wParam), lParam != 0);
        return 0;
    case WM_MDIMAXIMIZE:
        if (HWND child = reinterpret_cast<HWND>(wParam); child && GetParent(child) == client)
            ShowWindow(child, SW_SHOWMAXIMIZED);
        return 0;
    case WM_MDIRESTORE:
        if (HWND child = reinterpret_cast<HWND>(wParam); child && GetParent(child) == client)
            ShowWindow(child, SW_RESTORE);
        return 0;
    case WM_MDISETMENU: {
        HWND frame = GetParent(client);
        HMENU old = frame ? GetMenu(frame) : nullptr;
        if (wParam && frame)
            SetMenu(frame, reinterpret_cast<HMENU>(wParam));
        if (lParam)
            st->windowMenu = reinterpret_cast<HMENU>(lParam);
        return LRESULT(old);
    }
    case WM_MDIREFRESHMENU: {
        HWND frame = GetParent(client);
        return LRESULT(frame ? GetMenu(frame) : nullptr);
    }
    case WM_SIZE:
        // Maximised children depend on the client's size and are fitted again when it changes.
        for (HWND c : Children(client))
            if (IsZoomed(c)) {
                const RECT r = MaximizedChildRect(c);
                SetWindowPos(c, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        break;
    case WM_SETFOCUS:
        // The client passes the focus on and keeps it only when there is no active child.
        if (st->active && IsWindow(st->active))
            SetFocus(st->active);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(client, message, wParam, lParam);
}

bool IsPress(UINT message)
{
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        return true;
    default:
        return false;
    }
}

// The child's client asks it to become active, unless it already is.
void ActivateFromChild(HWND child)
{
    HWND client = GetParent(child);
    if (!IsMdiClient(client))
        return;
    // The comparison ends the loop: activation sets the focus, and the child's WM_SETFOCUS leads
    // back here.
    if (ClientState* st = StateOf(client); st && st->active != child)
        SendMessage(client, WM_MDIACTIVATE, WPARAM(child), 0);
}

} // namespace

void EnsureMdiClientClass(LPCWSTR className)
{
    // An atom is not a pointer to text, so it must be ruled out before the comparison.
    if (!className || IS_INTRESOURCE(className) || !EqualsNoCase(std::u16string_view(className), MDICLIENT_CLASS))
        return;
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSEXW c {};
        c.cbSize = sizeof c;
        c.lpfnWndProc = MdiClientProc;
        // Room for the ClientState pointer that StateOf reads at offset 0.
        c.cbWndExtra = sizeof(LONG_PTR);
        c.hbrBackground = reinterpret_cast<HBRUSH>(LONG_PTR(COLOR_APPWORKSPACE + 1));
        c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        c.lpszClassName = MDICLIENT_CLASS;
        RegisterClassExW(&c);
    });
}

LRESULT DefFrameProcW(HWND frame, HWND client, UINT message, WPARAM wParam, LPARAM lParam)
{
    ClientState* st = client && IsMdiClient(client) ? StateOf(client) : nullptr;
    if (st) {
        switch (message) {
        case WM_SIZE:
            // Minimising reports an empty area, which would shrink the client to nothing.
            if (wParam != SIZE_MINIMIZED)
                MoveWindow(client, 0, 0, LOWORD(DWORD(lParam)), HIWORD(DWORD(lParam)), TRUE);
            return 0;
        case WM_SETFOCUS:
            SetFocus(st->active && IsWindow(st->active) ? st->active : client);
            return 0;
        case WM_NCACTIVATE:
            // The child's caption follows the frame's; the break lets the default procedure draw
            // the frame's own.
            if (st->active && IsWindow(st->active))
                SendMessage(st->active, WM_NCACTIVATE, wParam, 0);
            break;
        case WM_COMMAND: {
            // A window-menu entry: the child with that id.
            const UINT id = LOWORD(DWORD(wParam));
            // A zero lParam marks a menu or accelerator command, not a control's notification. Ids
            // without a matching child go on to the default procedure.
            if (id >= st->firstId && lParam == 0)
                for (HWND c : Children(client))
                    if (UINT(GetWindowLongPtrW(c, GWLP_ID)) == id) {
                        SendMessage(client, WM_MDIACTIVATE, WPARAM(c), 0);
                        return 0;
                    }
            break;
        }
        case WM_SYSCOMMAND:
            // The system uses the low four bits of this parameter itself, so they are masked off.
            if ((wParam & 0xFFF0) == SC_NEXTWINDOW || (wParam & 0xFFF0) == SC_PREVWINDOW) {
                SendMessage(client, WM_MDINEXT, 0, (wParam & 0xFFF0) == SC_PREVWINDOW);
                return 0;
            }
            break;
        default:
            break;
        }
    }
    return DefWindowProcW(frame, message, wParam, lParam);
}

LRESULT DefMDIChildProcW(HWND child, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND client = GetParent(child);
    if (!IsMdiClient(client))
        return DefWindowProcW(child, message, wParam, lParam);
    switch (message) {
    case WM_SETCURSOR:
        // Every press inside the child, on any window in it, asks for the cursor first.
        if (IsPress(HIWORD(DWORD(lParam))))
            ActivateFromChild(child);
        break;
    case WM_MOUSEACTIVATE:
    case WM_CHILDACTIVATE:
        ActivateFromChild(child);
        break;
    case WM_SETFOCUS:
        ActivateFromChild(child);
        break;
    case WM_CLOSE:
        // Closing goes through the client so that a successor is chosen before the window is
        // destroyed.
        SendMessage(client, WM_MDIDESTROY, WPARAM(child), 0);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
            SendMessage(client, WM_MDINEXT, WPARAM(child), (wParam & 0xFFF0) == SC_PREVWINDOW);
            return 0;
        case SC_KEYMENU:
            // The menu bar belongs to the frame, so menu keys pressed in a child are passed up to
            // it.
            if (HWND frame = GetParent(client))
                return SendMessage(frame, WM_SYSCOMMAND, wParam, lParam);
            return 0;
        default:
            break;
        }
        break;
    case WM_WINDOWPOSCHANGING: {
        // Maximised, the child always covers the client, its caption out of sight.
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        // Pure moves in the z-order are left alone. When the size changes, SWP_NOMOVE is cleared
        // as well, or the corner set here would be ignored.
        if (IsZoomed(child) && !(pos->flags & SWP_NOSIZE)) {
            const RECT r = MaximizedChildRect(child);
            pos->x = r.left;
            pos->y = r.top;
            pos->cx = r.right - r.left;
            pos->cy = r.bottom - r.top;
            pos->flags &= ~UINT(SWP_NOMOVE);
        }
        break;
    }
    case WM_DESTROY:
        // Catches children destroyed directly, without WM_MDIDESTROY.
        if (ClientState* st = StateOf(client))
            Forget(client, *st, child);
        break;
    case WM_SIZE:
    case WM_SETTEXT: {
        // The default procedure goes first, so the frame title is built from the new text and
        // state.
        const LRESULT r = DefWindowProcW(child, message, wParam, lParam);
        if (ClientState* st = StateOf(client); st && st->active == child)
            UpdateFrameTitle(client, *st);
        return r;
    }
    default:
        break;
    }
    return DefWindowProcW(child, message, wParam, lParam);
}

BOOL TranslateMDISysAccel(HWND client, MSG* msg)
{
    if (!msg || !IsMdiClient(client) || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    // A negative key state means held down: Ctrl must be down and Alt up.
    if (GetKeyState(VK_CONTROL) >= 0 || GetKeyState(VK_MENU) < 0)
        return FALSE;
    ClientState* st = StateOf(client);
    if (!st || !st->active)
        return FALSE;
    if (msg->wParam == WPARAM(VK_F6)) {
        // Goes to the child, whose default procedure asks the client for the switch. Ctrl+F4 takes
        // the same way, ending in WM_CLOSE.
        SendMessage(st->active, WM_SYSCOMMAND, GetKeyState(VK_SHIFT) < 0 ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
        return TRUE;
    }
    if (msg->wParam == WPARAM(VK_F4)) {
        SendMessage(st->active, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    return FALSE;
}
