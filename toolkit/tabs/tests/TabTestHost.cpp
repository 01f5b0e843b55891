/*
 * Runs a tab paint manager against a real popup window so that its layout, drawing and input
 * handling can be exercised. The constructor creates the window, enters it in a shared
 * window-to-host map and registers the host as a paint manager client. Window messages find their
 * host through that map, while layout and rendering pass the current client rectangle to the paint
 * manager. Redraw and reposition requests are recorded before they are carried out.
 */
#include "TabTestHost.h"

#include "platform/user/MessageQueue.h"

#include <map>

namespace {

std::map<HWND, TabTestHost*>& Hosts()
{
    static std::map<HWND, TabTestHost*> hosts;
    return hosts;
}

} // namespace

TabTestHost::TabTestHost(CJQWTabPaintManager* paint, CRect bounds) : m_paint(paint)
{
    // The static initializer registers the window class once per process, however many hosts are
    // built.
    static const bool registered = [] {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &TabTestHost::Procedure;
        windowClass.lpszClassName = u"TabTestHost";
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
    m_window = CreateWindowExW(0, u"TabTestHost", u"Tabs", WS_POPUP | WS_VISIBLE, bounds.left, bounds.top,
        bounds.Width(), bounds.Height(), nullptr, nullptr, nullptr, nullptr);
    // Messages sent during CreateWindowExW arrive before this entry exists, so Procedure gives
    // them default handling.
    Hosts()[m_window] = this;
    m_paint->AddClient(this);
}

TabTestHost::~TabTestHost()
{
    m_paint->RemoveClient(this);
    // Erasing first keeps messages sent by DestroyWindow from reaching a host that is being
    // destroyed.
    Hosts().erase(m_window);
    DestroyWindow(m_window);
}

void TabTestHost::RedrawControl(const RECT* rect, BOOL erase)
{
    // A null rect, which invalidates the whole client area, is logged as an empty CRect.
    redraws.emplace_back(rect ? CRect(*rect) : CRect(), erase);
    InvalidateRect(m_window, rect, erase);
}

BOOL TabTestHost::DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const
{
    if (!showIcons)
        return FALSE;
    if (draw && dc && item) {
        CRect box(x, y, x + size.cx, y + size.cy);
        dc->FillSolidRect(&box, RGB(0, 128, 0));
    }
    return TRUE;
}

void TabTestHost::Reposition()
{
    ++repositions;
    Layout();
}

CJQWTabManagerItem* TabTestHost::Add(const CString& caption)
{
    CJQWTabManagerItem* item = AddItem(-1);
    item->SetCaption(caption);
    item->SetTooltip(caption);
    // Runs after the caption is set, so the layout sees the final text.
    Layout();
    return item;
}

void TabTestHost::AddOverflowingTabs()
{
    // Six tabs at 80 each ask for 480 in total, so the bounds must be narrower than that to
    // overflow.
    m_paint->m_nFixedTabWidth = 80;
    m_paint->SetLayout(jqwTabLayoutFixed);
    for (int i = 0; i < 6; ++i)
        Add(u"T");
}

void TabTestHost::Layout()
{
    // A nested call returns at once, though Reposition has still counted it.
    if (m_inLayout)
        return;
    m_inLayout = true;
    CRect client;
    GetClientRect(m_window, &client);
    HDC hdc = ::CreateCompatibleDC(nullptr);
    CDC dc;
    dc.Attach(hdc);
    m_paint->RepositionTabManager(this, &dc, client);
    dc.Detach();
    ::DeleteDC(hdc);
    m_inLayout = false;
}

testkit::Capture TabTestHost::Render()
{
    CRect client;
    GetClientRect(m_window, &client);
    const int width = client.Width();
    const int height = client.Height();
    HDC screen = GetDC(nullptr);
    HDC hdc = ::CreateCompatibleDC(screen);
    // Uses the screen DC because a bitmap compatible with a fresh memory DC would be monochrome.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(hdc, bitmap);
    CDC dc;
    dc.Attach(hdc);
    m_paint->RepositionTabManager(this, &dc, client);
    m_paint->DrawTabStrip(this, &dc, client);
    testkit::Capture capture;
    capture.width = width;
    capture.height = height;
    capture.pixels.resize(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = dc.GetPixel(x, y);
            // COLORREF keeps red in the low byte; this swaps the order, so RGB(255, 128, 0)
            // becomes 0xFF8000.
            capture.pixels[size_t(y * width + x)] = DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c);
        }
    // Detach first, or the CDC destructor would delete the handle a second time.
    dc.Detach();
    ::SelectObject(hdc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(hdc);
    return capture;
}

POINT TabTestHost::ScreenPoint(CPoint client) const
{
    POINT point = client;
    ClientToScreen(m_window, &point);
    return point;
}

LRESULT TabTestHost::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto found = Hosts().find(window);
    TabTestHost* host = found == Hosts().end() ? nullptr : found->second;
    if (host) {
        // The macros keep the sign, so coordinates left of or above the client area stay negative.
        const CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        switch (message) {
        case WM_LBUTTONDOWN:
            host->OnLButtonDown(window, point);
            return 0;
        case WM_MOUSEMOVE:
            host->OnMouseMove(window, point);
            return 0;
        case WM_KEYDOWN:
            host->OnKeyNavigate(window, UINT(wParam));
            return 0;
        default:
            break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
