// The display back-end seam and what back ends read of the window tree.

#include "platform/user/DisplayBackEnd.h"

#include "platform/base/Clock.h"
#include "platform/user/Caret.h"
#include "platform/user/PaintInternal.h"
#include "platform/user/WindowRecord.h"

#include <atomic>
#include <mutex>

using namespace user_detail;

namespace {
std::atomic<DisplayBackEnd*> g_backEnd { nullptr };
std::atomic<DesktopTextClipboard*> g_clipboard { nullptr };
std::mutex g_dropMutex;
FileDropReceiver g_dropReceiver;
}

void SetDesktopTextClipboard(DesktopTextClipboard* clipboard) { g_clipboard.store(clipboard); }

DesktopTextClipboard* GetDesktopTextClipboard() { return g_clipboard.load(); }

void SetFileDropReceiver(FileDropReceiver receiver)
{
    // The same mutex guards the copy in DeliverFileDrop, so a drop sees either the old receiver or
    // the new one, whole.
    std::lock_guard lock(g_dropMutex);
    g_dropReceiver = std::move(receiver);
}

HWND FileDropTarget(POINT screen)
{
    {
        // The lock covers just this test and is released before the walk, so the mutex is not held
        // across the window calls below.
        std::lock_guard lock(g_dropMutex);
        if (!g_dropReceiver)
            return nullptr;
    }
    for (HWND w = WindowFromPoint(screen); w; w = GetAncestor(w, GA_PARENT)) {
        if (GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
            return w;
        // Stops at the first window without WS_CHILD, so the search stays inside one top-level
        // window. A drop on a plain child of an accepting dialog returns the dialog.
        if (!(GetWindowLongW(w, GWL_STYLE) & WS_CHILD))
            break;
    }
    return nullptr;
}

void DeliverFileDrop(HWND window, POINT screen, const std::vector<std::u16string>& paths)
{
    // The receiver is copied under the lock and called after it is released. The mutex is not
    // recursive, so a receiver that called SetFileDropReceiver or FileDropTarget would otherwise
    // deadlock.
    FileDropReceiver receiver;
    {
        std::lock_guard lock(g_dropMutex);
        receiver = g_dropReceiver;
    }
    if (receiver && IsWindow(window))
        receiver(window, screen, paths);
}

void SetDisplayBackEnd(DisplayBackEnd* backEnd) { g_backEnd.store(backEnd); }

DisplayBackEnd* GetDisplayBackEnd() { return g_backEnd.load(); }

void WakeGuiThread(DWORD threadId)
{
    // A thread id without a queue is ignored.
    if (auto queue = FindThreadQueue(threadId))
        WakeQueue(*queue);
}

std::vector<TopLevelWindowState> TopLevelWindowsForDisplay()
{
    std::lock_guard lock(TreeMutex());
    std::vector<TopLevelWindowState> out;
    const auto& top = DesktopRecord()->children;
    // Children are kept topmost first, so walking them backwards gives the bottom-first order
    // callers expect.
    for (auto it = top.rbegin(); it != top.rend(); ++it) {
        auto w = TreeWindow(*it);
        if (!w)
            continue;
        TopLevelWindowState s;
        s.window = w->handle;
        s.owner = w->ownerWindow;
        s.style = w->style;
        s.exStyle = w->exStyle;
        s.rect = WindowOnScreen(*w);
        s.visible = (w->style & WS_VISIBLE) != 0;
        s.title = w->text;
        // Here owner is the message queue of the thread the window belongs to; the owner window is
        // ownerWindow, read above.
        s.threadId = w->owner ? w->owner->threadId : 0;
        s.modalLoop = w->runsModalLoop;
        if (w->windowRegion) {
            s.shaped = true;
            s.shape = w->windowRegion->Rects();
        }
        s.icon = w->bigIcon ? w->bigIcon : w->windowClass ? w->windowClass->info.hIcon : nullptr;
        s.smallIcon = w->smallIcon ? w->smallIcon : w->windowClass ? w->windowClass->info.hIconSm : nullptr;
        out.push_back(std::move(s));
    }
    return out;
}

bool ReadTopLevelPixels(HWND window, const std::function<void(const DWORD*, LONG, LONG)>& read)
{
    std::lock_guard lock(TreeMutex());
    auto w = TreeWindow(window);
    // Without pixels the callback is not called at all, so a false result means nothing was read.
    if (!w || !w->surface || w->surface->pixels.empty())
        return false;
    // The pointer is good only during the call: once the lock is released the surface may change
    // or go away, so the callback must copy what it wants to keep.
    read(w->surface->pixels.data(), w->surface->width, w->surface->height);
    return true;
}

POINT MinimumTrackSize(HWND window)
{
    const MINMAXINFO info = AskMinMaxInfo(window);
    return info.ptMinTrackSize;
}

std::vector<CaretForDisplay> CaretsForDisplay()
{
    std::vector<CaretForDisplay> out;
    // The lock is taken anew for each caret, after the list was made, so a caret's window may be
    // gone by then and is skipped.
    for (CaretOverlay& caret : VisibleCarets(GetTickCount())) {
        std::lock_guard lock(TreeMutex());
        auto w = TreeWindow(caret.window);
        if (!w)
            continue;
        auto top = TopLevelOf(w);
        if (!top)
            continue;
        platform::gdi::Region shown = VisibleRegion(*w, 0);
        // Cuts the window's visible region down to the caret. For a caret from y 20 to 36 whose
        // window is covered from y 30 down, the part from 20 to 30 remains. A fully covered caret
        // is still reported, with no rectangles.
        Intersect(shown, platform::gdi::Region(caret.screen));
        CaretForDisplay c;
        c.topLevel = top->handle;
        c.screen = caret.screen;
        c.shown = shown.Rects();
        c.xorPixels = std::move(caret.xorPixels);
        out.push_back(std::move(c));
    }
    return out;
}
