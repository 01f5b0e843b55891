/*
 * Answers Win32-style questions about colours, metrics, parameters, monitors and versions from one
 * in-memory SystemModelData. Live() builds that object from DefaultSystemModel() on first use, and
 * the query functions read it on each call, so an edit shows in the next answer. Screen sizes and
 * monitor handles are worked out from the monitor list, whose first entry is the primary and has
 * to exist. SetDesktopDpi and ScopedSystemModel write to the same object without a lock, so they
 * must not run while another thread reads. The DPI, the minimised-window flag and the brush cache
 * live beside the model with their own synchronisation.
 */
#include "platform/gdi/SystemModel.h"

#include "platform/gdi/DesktopSettings.h"

#include "platform/base/LastError.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// A negative height asks for that character height rather than a cell height, as usual for
// LOGFONTW. The fields not set here stay zero.
LOGFONTW SystemFont(LONG height, LONG weight, const char16_t* face)
{
    LOGFONTW lf {};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    // Stops one short of LF_FACESIZE, so a longer name is cut and the zeroed last element still
    // ends the string.
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = face[i];
    return lf;
}

// The one mutable access point to the model. The object is allocated once and never deleted, so it
// can still be read by code that runs during static destruction. The reference stays valid for the
// whole process because later changes assign into the same object.
SystemModelData& Live()
{
    static SystemModelData* model = new SystemModelData(DefaultSystemModel());
    return *model;
}

// Monitor handles are 1-based indices into the model's list.
HMONITOR MonitorHandle(size_t index) { return reinterpret_cast<HMONITOR>(index + 1); }

// Right and bottom are exclusive, so with monitors side by side the point x = 1280 belongs to the
// one that starts at 1280, not the one that ends there.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Area shared by two rectangles in square pixels, 0 when they are apart or only touch. For { 0, 0,
// 1280, 1024 } and { 1200, 1000, 1400, 1100 } it is 80 * 24 = 1920.
long long Overlap(const RECT& a, const RECT& b)
{
    const long long w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const long long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides have to be tested: two negative extents would multiply to a positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance from a point to the nearest pixel of the rectangle, 0 inside it. The squares
// keep the order of the distances, which is all the comparison in MonitorFromPoint needs.
long long DistanceSquared(const RECT& r, POINT p)
{
    // The + 1 follows from the exclusive right edge: with right = 1280 the last column is 1279, so
    // x = 1280 is one pixel away and x = 1283 is four.
    const long long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    const long long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

// The bounding box of all monitors. It starts from the first monitor rather than from zeros, so
// the origin is not forced into the box; left and top go negative when a monitor lies left of or
// above the primary.
RECT VirtualScreen(const SystemModelData& m)
{
    RECT box = m.monitors.front().monitor;
    for (const SystemMonitor& mon : m.monitors) {
        box.left = std::min(box.left, mon.monitor.left);
        box.top = std::min(box.top, mon.monitor.top);
        box.right = std::max(box.right, mon.monitor.right);
        box.bottom = std::max(box.bottom, mon.monitor.bottom);
    }
    return box;
}

} // namespace

// Fills all 31 entries, so the result does not depend on what the array held before. Entry 25 has
// no COLOR_ name and is set by number.
void DefaultSystemColors(COLORREF (&c)[kSystemColorCount])
{
    c[COLOR_SCROLLBAR] = RGB(212, 208, 200);
    c[COLOR_BACKGROUND] = RGB(0, 78, 152);
    c[COLOR_ACTIVECAPTION] = RGB(0, 84, 227);
    c[COLOR_INACTIVECAPTION] = RGB(122, 150, 223);
    c[COLOR_MENU] = RGB(255, 255, 255);
    c[COLOR_WINDOW] = RGB(255, 255, 255);
    c[COLOR_WINDOWFRAME] = RGB(0, 0, 0);
    c[COLOR_MENUTEXT] = RGB(0, 0, 0);
    c[COLOR_WINDOWTEXT] = RGB(0, 0, 0);
    c[COLOR_CAPTIONTEXT] = RGB(255, 255, 255);
    c[COLOR_ACTIVEBORDER] = RGB(212, 208, 200);
    c[COLOR_INACTIVEBORDER] = RGB(212, 208, 200);
    c[COLOR_APPWORKSPACE] = RGB(128, 128, 128);
    c[COLOR_HIGHLIGHT] = RGB(49, 106, 197);
    c[COLOR_HIGHLIGHTTEXT] = RGB(255, 255, 255);
    c[COLOR_BTNFACE] = RGB(236, 233, 216);
    c[COLOR_BTNSHADOW] = RGB(172, 168, 153);
    c[COLOR_GRAYTEXT] = RGB(172, 168, 153);
    c[COLOR_BTNTEXT] = RGB(0, 0, 0);
    c[COLOR_INACTIVECAPTIONTEXT] = RGB(216, 228, 248);
    c[COLOR_BTNHIGHLIGHT] = RGB(255, 255, 255);
    c[COLOR_3DDKSHADOW] = RGB(113, 111, 100);
    c[COLOR_3DLIGHT] = RGB(241, 239, 226);
    c[COLOR_INFOTEXT] = RGB(0, 0, 0);
    c[COLOR_INFOBK] = RGB(255, 255, 225);
    c[25] = RGB(181, 181, 181);
    c[COLOR_HOTLIGHT] = RGB(0, 0, 128);
    c[COLOR_GRADIENTACTIVECAPTION] = RGB(61, 149, 255);
    c[COLOR_GRADIENTINACTIVECAPTION] = RGB(157, 185, 235);
    c[COLOR_MENUHILIGHT] = RGB(49, 106, 197);
    c[COLOR_MENUBAR] = RGB(236, 233, 216);
}

// Writes the same full set of entries as DefaultSystemColors, so switching leaves no colour of the
// previous table behind. One face colour is shared by scroll bars, menus, borders and buttons.
void ClassicSystemColors(COLORREF (&c)[kSystemColorCount])
{
    const COLORREF face = RGB(212, 208, 200);
    c[COLOR_SCROLLBAR] = face;
    c[COLOR_BACKGROUND] = RGB(58, 110, 165);
    c[COLOR_ACTIVECAPTION] = RGB(10, 36, 106);
    c[COLOR_INACTIVECAPTION] = RGB(128, 128, 128);
    c[COLOR_MENU] = face;
    c[COLOR_WINDOW] = RGB(255, 255, 255);
    c[COLOR_WINDOWFRAME] = RGB(0, 0, 0);
    c[COLOR_MENUTEXT] = RGB(0, 0, 0);
    c[COLOR_WINDOWTEXT] = RGB(0, 0, 0);
    c[COLOR_CAPTIONTEXT] = RGB(255, 255, 255);
    c[COLOR_ACTIVEBORDER] = face;
    c[COLOR_INACTIVEBORDER] = face;
    c[COLOR_APPWORKSPACE] = RGB(128, 128, 128);
    c[COLOR_HIGHLIGHT] = RGB(10, 36, 106);
    c[COLOR_HIGHLIGHTTEXT] = RGB(255, 255, 255);
    c[COLOR_BTNFACE] = face;
    c[COLOR_BTNSHADOW] = RGB(128, 128, 128);
    c[COLOR_GRAYTEXT] = RGB(128, 128, 128);
    c[COLOR_BTNTEXT] = RGB(0, 0, 0);
    c[COLOR_INACTIVECAPTIONTEXT] = face;
    c[COLOR_BTNHIGHLIGHT] = RGB(255, 255, 255);
    c[COLOR_3DDKSHADOW] = RGB(64, 64, 64);
    c[COLOR_3DLIGHT] = face;
    c[COLOR_INFOTEXT] = RGB(0, 0, 0);
    c[COLOR_INFOBK] = RGB(255, 255, 225);
    c[25] = RGB(181, 181, 181);
    c[COLOR_HOTLIGHT] = RGB(0, 0, 128);
    c[COLOR_GRADIENTACTIVECAPTION] = RGB(166, 202, 240);
    c[COLOR_GRADIENTINACTIVECAPTION] = RGB(192, 192, 192);
    c[COLOR_MENUHILIGHT] = RGB(10, 36, 106);
    c[COLOR_MENUBAR] = face;
}

// Builds a fresh model with 96-DPI values and does not touch the live one. SetDesktopDpi takes
// these numbers as its scaling base, so a size changed here changes at every DPI.
SystemModelData DefaultSystemModel()
{
    SystemModelData m;
    DefaultSystemColors(m.colors);
    // The work area ends 30 pixels above the bottom of the screen (1024 - 994).
    m.monitors.push_back({ { 0, 0, 1280, 1024 }, { 0, 0, 1280, 994 } });
    const std::pair<int, int> metrics[] = { { SM_CXVSCROLL, 17 }, { SM_CYHSCROLL, 17 }, { SM_CYCAPTION, 19 },
        { SM_CXBORDER, 1 }, { SM_CYBORDER, 1 }, { SM_CXFIXEDFRAME, 3 }, { SM_CYFIXEDFRAME, 3 },
        { SM_CYVTHUMB, 17 }, { SM_CXHTHUMB, 17 }, { SM_CXICON, 32 }, { SM_CYICON, 32 },
        { SM_CXCURSOR, 32 }, { SM_CYCURSOR, 32 }, { SM_CYMENU, 19 }, { SM_MOUSEPRESENT, 1 },
        { SM_CYVSCROLL, 17 }, { SM_CXHSCROLL, 17 }, { SM_CXMIN, 112 }, { SM_CYMIN, 27 }, { SM_CXSIZE, 18 },
        { SM_CYSIZE, 18 }, { SM_CXFRAME, 4 }, { SM_CYFRAME, 4 }, { SM_CXMINTRACK, 112 },
        { SM_CYMINTRACK, 27 }, { SM_CXDOUBLECLK, 4 }, { SM_CYDOUBLECLK, 4 }, { SM_CXICONSPACING, 75 },
        { SM_CYICONSPACING, 75 }, { SM_CMOUSEBUTTONS, 3 }, { SM_CXEDGE, 2 }, { SM_CYEDGE, 2 },
        { SM_CXSMICON, 16 }, { SM_CYSMICON, 16 }, { SM_CYSMCAPTION, 15 }, { SM_CXSMSIZE, 12 },
        { SM_CYSMSIZE, 15 }, { SM_CXMENUSIZE, 18 }, { SM_CYMENUSIZE, 18 }, { SM_CXDRAG, 4 }, { SM_CYDRAG, 4 },
        { SM_CXMENUCHECK, 13 }, { SM_CYMENUCHECK, 13 }, { SM_MOUSEWHEELPRESENT, 1 },
        { SM_SAMEDISPLAYFORMAT, 1 }, { SM_CXFOCUSBORDER, 1 }, { SM_CYFOCUSBORDER, 1 } };
    // Metrics not listed keep the zero from the member initialiser, for example SM_SWAPBUTTON. The
    // screen, work-area and virtual-screen sizes are left out because GetSystemMetrics computes
    // them from the monitors.
    for (const auto& [index, value] : metrics)
        m.metrics[index] = value;
    m.captionFont = SystemFont(-11, FW_BOLD, u"Tahoma");
    m.smallCaptionFont = SystemFont(-11, FW_NORMAL, u"Tahoma");
    m.menuFont = SystemFont(-11, FW_NORMAL, u"Tahoma");
    m.statusFont = SystemFont(-11, FW_NORMAL, u"Tahoma");
    m.messageFont = SystemFont(-11, FW_NORMAL, u"Tahoma");
    m.iconTitleFont = SystemFont(-11, FW_NORMAL, u"Tahoma");
    return m;
}

const SystemModelData& CurrentSystemModel() { return Live(); }

namespace {
// Both values are held outside SystemModelData, so a ScopedSystemModel neither saves nor restores
// them.
std::atomic<int> g_dpi { 96 };
std::atomic<bool> g_minimizedHidden { true };
}

int DesktopDpi() { return g_dpi.load(); }

// Rescales the six font heights and the text-bearing metrics of the live model. It overwrites
// edits made to those values but keeps font faces, weights, colours and monitors.
void SetDesktopDpi(int dpi)
{
    // Values outside 48 to 480 are pulled to the nearest limit, so DesktopDpi() reports the
    // clamped number and not the requested one.
    dpi = std::clamp(dpi, 48, 480);
    const int old = g_dpi.exchange(dpi);
    // An unchanged DPI leaves the model alone, including any edits made to it since the last call.
    if (old == dpi)
        return;
    // From the 96-DPI values each time, so setting it twice never drifts.
    const SystemModelData base = DefaultSystemModel();
    SystemModelData& m = Live();
    // Scales by dpi / 96, rounding to nearest with halves away from zero. Negative values are
    // negated first because integer division truncates towards zero. At 144 DPI a height of -11
    // gives -((1584 + 48) / 96) = -17, and a scroll bar of 17 gives (2448 + 48) / 96 = 26.
    auto at = [&](LONG value) { return LONG(value >= 0 ? (value * dpi + 48) / 96 : -((-value * dpi + 48) / 96)); };
    for (LOGFONTW SystemModelData::*font : { &SystemModelData::captionFont, &SystemModelData::smallCaptionFont,
             &SystemModelData::menuFont, &SystemModelData::statusFont, &SystemModelData::messageFont,
             &SystemModelData::iconTitleFont })
        (m.*font).lfHeight = at((base.*font).lfHeight);
    // What holds a line of text grows with it; borders, icons and cursors keep their pixels.
    for (int index : { SM_CXVSCROLL, SM_CYHSCROLL, SM_CYCAPTION, SM_CYVTHUMB, SM_CXHTHUMB, SM_CYMENU, SM_CYVSCROLL,
             SM_CXHSCROLL, SM_CXMIN, SM_CYMIN, SM_CXSIZE, SM_CYSIZE, SM_CXMINTRACK, SM_CYMINTRACK, SM_CYSMCAPTION,
             SM_CXSMSIZE, SM_CYSMSIZE, SM_CXMENUSIZE, SM_CYMENUSIZE, SM_CXMENUCHECK, SM_CYMENUCHECK })
        m.metrics[index] = int(at(base.metrics[index]));
}

bool MinimizedWindowsHidden() { return g_minimizedHidden.load(); }

void SetMinimizedWindowsHidden(bool hidden) { g_minimizedHidden.store(hidden); }

// Takes a full copy of the model as it is now, not the defaults, so scopes can nest provided the
// inner one ends first.
ScopedSystemModel::ScopedSystemModel()
    : m_saved(Live())
{
}

// Puts back the whole copy, which also drops changes that others made to the model during the
// scope.
ScopedSystemModel::~ScopedSystemModel() { Live() = m_saved; }

// Returns the live object itself; a change takes effect at once, with no commit step.
SystemModelData& ScopedSystemModel::Edit() { return Live(); }

void ScopedSystemModel::UseClassicColors() { ClassicSystemColors(Live().colors); }

// An index out of range gives 0, which cannot be told apart from a black entry.
DWORD GetSysColor(int index)
{
    if (index < 0 || index >= kSystemColorCount)
        return 0;
    return Live().colors[index];
}

// Keeps one brush per colour index, made on first request, and hands the same handle to every
// caller. An index out of range gives nullptr.
HBRUSH GetSysColorBrush(int index)
{
    if (index < 0 || index >= kSystemColorCount)
        return nullptr;
    static std::mutex lock;
    static HBRUSH brushes[kSystemColorCount] {};
    // Held through creation and the colour update, so two threads asking for the same index cannot
    // both create a brush.
    std::lock_guard guard(lock);
    if (!brushes[index]) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(index));
        // A failed creation is not cached, so the next call for this index tries again.
        if (!brush)
            return nullptr;
        brush->stock = true;
        brushes[index] = brush;
    }
    // The brush follows the table, as the platform's do after a colour change.
    brushes[index]->data.color = GetSysColor(index);
    return brushes[index];
}

// Values that depend on the monitors are computed here, and writing them into the metrics table
// has no effect. Everything else comes from the table, with 0 for an index outside it.
int GetSystemMetrics(int index)
{
    const SystemModelData& m = Live();
    const RECT& primary = m.monitors.front().monitor;
    const RECT& work = m.monitors.front().work;
    const RECT virt = VirtualScreen(m);
    switch (index) {
    case SM_CXSCREEN:
        return primary.right - primary.left;
    case SM_CYSCREEN:
        return primary.bottom - primary.top;
    case SM_CXFULLSCREEN:
        return work.right - work.left;
    case SM_CYFULLSCREEN:
        // The client height of a maximised window: the work area less a caption, 994 - 19 = 975
        // with the defaults.
        return work.bottom - work.top - m.metrics[SM_CYCAPTION];
    case SM_CXMAXIMIZED:
        // A maximised window hangs its sizing frame over both edges of the work area, so 1280
        // becomes 1280 + 2 * 4 = 1288.
        return work.right - work.left + 2 * m.metrics[SM_CXFRAME];
    case SM_CYMAXIMIZED:
        return work.bottom - work.top + 2 * m.metrics[SM_CYFRAME];
    case SM_CXMAXTRACK:
        // The largest size by dragging spans all monitors, hence the virtual screen and not the
        // primary one.
        return virt.right - virt.left + 2 * m.metrics[SM_CXFRAME];
    case SM_CYMAXTRACK:
        return virt.bottom - virt.top + 2 * m.metrics[SM_CYFRAME];
    case SM_XVIRTUALSCREEN:
        return virt.left;
    case SM_YVIRTUALSCREEN:
        return virt.top;
    case SM_CXVIRTUALSCREEN:
        return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN:
        return virt.bottom - virt.top;
    case SM_CMONITORS:
        return int(m.monitors.size());
    case SM_REMOTESESSION:
        return 0;
    default:
        return index >= 0 && index < kSystemMetricCount ? m.metrics[index] : 0;
    }
}

// Handles queries only; an action not listed fails with ERROR_INVALID_PARAMETER. The last argument
// is ignored. The caller must pass a buffer of the type that belongs to the action, since data is
// cast without a check.
BOOL SystemParametersInfoW(UINT action, UINT param, void* data, UINT)
{
    const SystemModelData& m = Live();
    if (!data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Writes a full BOOL, so the caller's variable must be a BOOL and not a one-byte bool.
    auto putBool = [&](BOOL value) {
        *static_cast<BOOL*>(data) = value;
        return TRUE;
    };
    switch (action) {
    case SPI_GETWORKAREA:
        *static_cast<RECT*>(data) = m.monitors.front().work;
        return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
        auto* ncm = static_cast<NONCLIENTMETRICSW*>(data);
        // The size is taken from the record, not from param, so the caller has to set cbSize
        // first. The length without iPaddedBorderWidth is accepted too.
        const UINT size = ncm->cbSize;
        if (size != sizeof(NONCLIENTMETRICSW) && size != NONCLIENTMETRICSW_V1_SIZE) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Built in a local record and then copied for the caller's size only, so a shorter record
        // is not written past its end. The zero initialiser supplies iPaddedBorderWidth.
        NONCLIENTMETRICSW out {};
        out.cbSize = size;
        out.iBorderWidth = 1;
        out.iScrollWidth = m.metrics[SM_CXVSCROLL];
        out.iScrollHeight = m.metrics[SM_CYHSCROLL];
        out.iCaptionWidth = m.metrics[SM_CXSIZE];
        out.iCaptionHeight = m.metrics[SM_CYSIZE];
        out.lfCaptionFont = m.captionFont;
        out.iSmCaptionWidth = m.metrics[SM_CXSMSIZE];
        out.iSmCaptionHeight = m.metrics[SM_CYSMSIZE];
        out.lfSmCaptionFont = m.smallCaptionFont;
        out.iMenuWidth = m.metrics[SM_CXMENUSIZE];
        out.iMenuHeight = m.metrics[SM_CYMENUSIZE];
        out.lfMenuFont = m.menuFont;
        out.lfStatusFont = m.statusFont;
        out.lfMessageFont = m.messageFont;
        std::memcpy(ncm, &out, size);
        return TRUE;
    }
    case SPI_GETICONTITLELOGFONT:
        // A param of 0 counts as no size given and is accepted; any other value must cover a whole
        // LOGFONTW.
        if (param != 0 && param < sizeof(LOGFONTW)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *static_cast<LOGFONTW*>(data) = m.iconTitleFont;
        return TRUE;
    case SPI_GETFONTSMOOTHING:
        return putBool(m.fontSmoothing);
    case SPI_GETWHEELSCROLLLINES:
        *static_cast<UINT*>(data) = m.wheelScrollLines;
        return TRUE;
    case SPI_GETMENUANIMATION:
        return putBool(m.menuAnimation);
    case SPI_GETKEYBOARDCUES:
        return putBool(m.keyboardCues);
    case SPI_GETMENUFADE:
        return putBool(m.menuFade);
    case SPI_GETTOOLTIPANIMATION:
        return putBool(m.tooltipAnimation);
    case SPI_GETTOOLTIPFADE:
        return putBool(m.tooltipFade);
    case SPI_GETFLATMENU:
        return putBool(m.flatMenu);
    case SPI_GETDROPSHADOW:
        return putBool(m.dropShadow);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
}

// Both times are in milliseconds.
UINT GetDoubleClickTime() { return Live().doubleClickTime; }
UINT GetCaretBlinkTime() { return Live().caretBlinkTime; }

// A monitor that contains the point wins whatever the flags say; they matter only for a point off
// all monitors.
HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    const auto& monitors = Live().monitors;
    for (size_t i = 0; i < monitors.size(); ++i)
        if (Contains(monitors[i].monitor, point))
            return MonitorHandle(i);
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return MonitorHandle(0);
    // The comparison is strict, so of two equally near monitors the earlier in the list is chosen.
    if (flags == MONITOR_DEFAULTTONEAREST) {
        size_t best = 0;
        for (size_t i = 1; i < monitors.size(); ++i)
            if (DistanceSquared(monitors[i].monitor, point) < DistanceSquared(monitors[best].monitor, point))
                best = i;
        return MonitorHandle(best);
    }
    return nullptr;
}

// Picks the monitor that shares the largest area with the rectangle, the earlier one on a tie. A
// null rectangle gives nullptr even when the flags ask for a default.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags)
{
    if (!rect)
        return nullptr;
    const auto& monitors = Live().monitors;
    size_t best = 0;
    long long bestArea = 0;
    for (size_t i = 0; i < monitors.size(); ++i) {
        const long long area = Overlap(monitors[i].monitor, *rect);
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (bestArea > 0)
        return MonitorHandle(best);
    // Without any overlap, which includes an empty rectangle, the centre point and the flags
    // decide. The sums are 64-bit because two large LONG coordinates could overflow when added.
    const POINT centre { LONG((static_cast<long long>(rect->left) + rect->right) / 2),
        LONG((static_cast<long long>(rect->top) + rect->bottom) / 2) };
    return MonitorFromPoint(centre, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info)
{
    const auto& monitors = Live().monitors;
    // The handle is a number, not an address: 1 is the first monitor, and 0 or a value above the
    // list size is rejected.
    const size_t index = reinterpret_cast<size_t>(monitor);
    if (!info || index == 0 || index > monitors.size()
        || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = monitors[index - 1].monitor;
    info->rcWork = monitors[index - 1].work;
    info->dwFlags = index == 1 ? MONITORINFOF_PRIMARY : 0;
    // The longer record begins with the same fields in the same order, so the assignments above
    // hold for both and only the device name is added.
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        auto* ex = reinterpret_cast<MONITORINFOEXW*>(info);
        const std::u16string name = u"\\\\.\\DISPLAY" + std::u16string(1, char16_t(u'0' + index));
        // Clearing the array first also ends the string, since the copy below writes no
        // terminator. The first monitor is named \\.\DISPLAY1.
        std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), 0);
        std::copy(name.begin(), name.end(), ex->szDevice);
    }
    return TRUE;
}

// Calls back once per monitor that overlaps clip, or for all without a clip. The callback gets the
// full monitor rectangle, not the clipped part, and a null device context.
BOOL EnumDisplayMonitors(HDC, const RECT* clip, MONITORENUMPROC callback, LPARAM data)
{
    if (!callback)
        return FALSE;
    // Works on a copy of the list, so a callback that leads to a change of the monitors does not
    // disturb the loop.
    const auto monitors = Live().monitors;
    for (size_t i = 0; i < monitors.size(); ++i) {
        RECT r = monitors[i].monitor;
        if (clip && Overlap(r, *clip) == 0)
            continue;
        if (!callback(MonitorHandle(i), nullptr, &r, data))
            break;
    }
    return TRUE;
}

// The size field must be set beforehand. A larger one is accepted, and only the fields of
// OSVERSIONINFOW are filled.
BOOL GetVersionExW(OSVERSIONINFOW* info)
{
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const SystemModelData& m = Live();
    info->dwMajorVersion = m.versionMajor;
    info->dwMinorVersion = m.versionMinor;
    info->dwBuildNumber = m.versionBuild;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    static const char16_t pack[] = u"Service Pack 1";
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), 0);
    // The range of the array includes its terminator.
    std::copy(std::begin(pack), std::end(pack), info->szCSDVersion);
    return TRUE;
}

DWORD GetVersion()
{
    const SystemModelData& m = Live();
    return (m.versionBuild << 16) | (m.versionMinor << 8) | m.versionMajor;
}

// Reports failure through the returned HRESULT and does not set the last error.
LONG ComCtlDllGetVersion(DLLVERSIONINFO* info)
{
    constexpr LONG kInvalidArg = LONG(0x80070057);
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO))
        return kInvalidArg;
    const SystemModelData& m = Live();
    info->dwMajorVersion = m.commonControlsMajor;
    info->dwMinorVersion = m.commonControlsMinor;
    // Fixed here, so editing versionBuild in the model does not change this answer.
    info->dwBuildNumber = 7601;
    info->dwPlatformID = 2;
    return 0;
}
