/*
 * Runs a status bar as a list of panes laid over the native status control. The bar owns the panes
 * in m_panes, and each has a list index plus a visible index, which is the part number the control
 * knows. RecalcLayout assigns both numbers, shares out the width and sends the part edges, so it
 * has to run before rectangles or texts are asked for by part. Texts reach the control through
 * SendText, at once or later by way of the dirty flag. OnPaint either draws the panes itself
 * through a paint manager or, when there is none, leaves drawing to the control. WindowProc ties
 * this to window messages: sizing triggers layout, idle updates query the command handlers.
 */
#include "toolkit/controls/StatusBar.h"

#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/AfxMessages.h"
#include "platform/framework/DC.h"

#include <algorithm>

namespace {

// Paint-manager colour entries.

constexpr DWORD kBarBorders = 0xF00;

// A pane's update: enabled shows the text, checked pops the pane out.
class CStatusCmdUI : public CCmdUI {
public:
    // Must be set before DoUpdate runs, because the setters below call through it. UpdatePanes
    // fills it in together with m_nIndex, which selects the pane.
    CJQWStatusBar* bar = nullptr;
    void Enable(BOOL on) override
    {
        m_bEnableChanged = TRUE;
        m_bEnabled = on;
        const UINT style = bar->GetPaneStyle(int(m_nIndex));
        // Only the disabled bit changes and the other style bits are carried over. SetPaneStyle
        // returns early on an equal style, so repeated idle updates cause no repaint.
        bar->SetPaneStyle(int(m_nIndex), on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED));
    }
    void SetCheck(int check) override
    {
        m_nCheck = check;
        const UINT style = bar->GetPaneStyle(int(m_nIndex));
        bar->SetPaneStyle(int(m_nIndex), check ? (style | SBPS_POPOUT) : (style & ~SBPS_POPOUT));
    }
    void SetRadio(BOOL on) override { SetCheck(on ? 1 : 0); }
    void SetText(const WCHAR* text) override { bar->SetPaneText(int(m_nIndex), text); }
};

} // namespace

// ---- panes ----

CJQWStatusBarPane::~CJQWStatusBarPane()
{
    // The child window is destroyed in either case. The flag below decides only whether the C++
    // object goes too, so without it the caller keeps ownership of the object. The window goes
    // first, while its object still exists.
    if (m_pChild && m_pChild->GetSafeHwnd())
        m_pChild->DestroyWindow();
    if (m_bAutoDeleteChild)
        delete m_pChild;
}

// A pane font without a GDI handle counts as no font, and the bar's font is used. The result is
// null when the pane has no bar either, so callers test it before selecting.
CFont* CJQWStatusBarPane::GetFont()
{
    return m_pFont && m_pFont->GetSafeHandle() ? m_pFont : (m_pStatusBar ? m_pStatusBar->GetBarFont() : nullptr);
}

CJQWImageManagerIcon* CJQWStatusBarPane::GetIcon() const
{
    // Negative means no icon; 0 is a valid image id.
    if (m_nIconId < 0)
        return nullptr;
    CJQWImageManager* images = GetImageManager();
    return images ? images->GetImage(UINT(m_nIconId), 0) : nullptr;
}

int CJQWStatusBarPane::CalcWidth()
{
    // Left and right margins, text and icon are added, with 2 pixels between icon and text when
    // both exist. Margins of 2 and 2, a text of 40 and an icon of 16 give 4 + 40 + 16 + 2 = 62.
    int width = m_rcMargins.left + m_rcMargins.right;
    if (m_pStatusBar && m_pStatusBar->GetSafeHwnd()) {
        CClientDC dc(m_pStatusBar);
        CFont* font = GetFont();
        CFont* old = font ? dc.SelectObject(font) : nullptr;
        width += dc.GetTextExtent(m_strText).cx;
        if (old)
            dc.SelectObject(old);
    }
    if (CJQWImageManagerIcon* icon = GetIcon())
        width += icon->GetWidth() + (m_strText.IsEmpty() ? 0 : 2);
    // Stored for RecalcLayout, which reads m_cxText. Nothing moves until the caller runs a layout.
    m_cxText = width;
    return width;
}

void CJQWStatusBarPane::Draw(CDC* dc, CRect rect)
{
    CJQWPaintManager* paint = m_pStatusBar ? m_pStatusBar->GetPaintManager() : nullptr;
    // A paint manager takes over the whole pane, so the code after this block is the plain
    // fallback look.
    if (paint) {
        CJQWPaintManager::JQW_STATUS_PANE_PAINT entry;
        entry.style = m_nStyle;
        entry.text = m_strText;
        entry.icon = GetIcon();
        entry.font = GetFont();
        entry.margins = m_rcMargins;
        entry.alignment = m_nAlignment;
        entry.background = m_clrBackground;
        entry.textColor = m_clrText;
        paint->DrawStatusBarPaneEntry(dc, rect, entry);
        return;
    }
    const bool enabled = !(m_nStyle & SBPS_DISABLED);
    if (m_clrBackground != CLR_NONE) {
        // A bordered pane keeps one pixel free on each side, so the fill doesn't cover its border.
        CRect fill = rect;
        if (!(m_nStyle & SBPS_NOBORDERS))
            fill.DeflateRect(1, 1);
        dc->FillSolidRect(&fill, m_clrBackground);
    }
    CFont* font = GetFont();
    CFont* old = font ? dc->SelectObject(font) : nullptr;
    rect.DeflateRect(m_rcMargins);
    CJQWImageManagerIcon* icon = GetIcon();
    const int iconWidth = icon ? icon->GetWidth() + (m_strText.IsEmpty() ? 0 : 2) : 0;
    // Alignment 1 centres and 2 moves right; other values stay left. In a width of 100 with 60
    // needed, centring adds 20 to the left edge and right alignment starts 60 before the right
    // edge. Content that is too wide keeps the left edge, so its beginning stays visible.
    if (m_nAlignment == 1 || m_nAlignment == 2) {
        const int needed = dc->GetTextExtent(m_strText).cx + iconWidth;
        if (needed <= rect.Width())
            rect.left = m_nAlignment == 2 ? rect.right - needed : rect.left + (rect.Width() - needed) / 2;
    }
    // An icon wider than the remaining room is left out, and the text then starts at the left edge
    // in its place.
    if (icon && rect.Width() >= icon->GetWidth()) {
        const int y = rect.top + (rect.Height() - icon->GetHeight()) / 2;
        icon->Draw(dc->GetSafeHdc(), rect.left, y, enabled ? const_cast<CJQWIconImageHandle&>(icon->GetNormalImage())
                                                           : icon->GetDisabledImage());
        rect.left += icon->GetWidth() + 2;
    }
    // A disabled pane shows no text, though its icon was drawn above with the disabled image.
    // DT_NOPREFIX keeps an ampersand in the text as a plain character.
    if (enabled) {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(m_clrText != CLR_NONE ? m_clrText : ::GetSysColor(COLOR_BTNTEXT));
        dc->DrawText(m_strText, m_strText.GetLength(), &rect, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | DT_NOPREFIX);
    }
    if (old)
        dc->SelectObject(old);
}

// ---- the bar ----

IMPLEMENT_DYNAMIC(CJQWStatusBar, CControlBar)

CJQWStatusBar::CJQWStatusBar()
{
    m_pToolTipContext = new CJQWToolTipContext;
    m_cxLeftBorder = 0;
    m_cxRightBorder = 0;
    m_cyTopBorder = 2;
    m_cyBottomBorder = 0;
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    // If the query fails, m_font stays without a handle. The later uses test for that and fall
    // back to the control's or the DC's own font.
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        m_font.CreateFontIndirect(&metrics.lfStatusFont);
}

CJQWStatusBar::~CJQWStatusBar()
{
    // The panes hold raw pointers back to the bar, so they go while its members still exist.
    m_panes.clear();
    if (m_pToolTipContext)
        m_pToolTipContext->InternalRelease();
}

CJQWPaintManager* CJQWStatusBar::GetPaintManager() const
{
    // Null tells the callers to leave the look to the native control. Otherwise the manager of the
    // attached command bars comes before the global one.
    if (!m_bUsePaintManager)
        return nullptr;
    return m_pCommandBars ? m_pCommandBars->GetPaintManager() : GetGlobalPaintManager();
}

BOOL CJQWStatusBar::PreCreateWindow(CREATESTRUCTW& cs)
{
    // A bottom bar with only its top border draws none: the panes make the edge.
    if ((m_dwStyle & 0xFF00) == (CBRS_BOTTOM | CBRS_BORDER_TOP))
        m_dwStyle &= ~DWORD(0xF80);
    return CControlBar::PreCreateWindow(cs);
}

void CJQWStatusBar::OnBarStyleChange(DWORD oldStyle, DWORD newStyle)
{
    // XOR leaves the bits that differ, so other style changes cost nothing. SWP_FRAMECHANGED makes
    // Windows send WM_NCCALCSIZE, where the insets are worked out again.
    if (((oldStyle ^ newStyle) & kBarBorders) && m_hWnd)
        SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

INT_PTR CJQWStatusBar::OnToolHitTest(CPoint point, TOOLINFO* toolInfo) const
{
    CRect rect;
    CJQWStatusBarPane* pane = HitTest(point, &rect);
    // -1 means no tool here. A pane with id 0 and a tip returns 0, which still counts as a hit.
    if (!pane || pane->m_strToolTip.IsEmpty())
        return -1;
    if (toolInfo)
        CJQWToolTipContext::FillToolInfo(toolInfo, m_hWnd, rect, pane->m_nID, pane->m_strToolTip);
    return INT_PTR(pane->m_nID);
}

BOOL CJQWStatusBar::Create(CWnd* parent, DWORD style, UINT id)
{
    return CreateEx(parent, 0, style, id);
}

BOOL CJQWStatusBar::CreateEx(CWnd* parent, DWORD controlStyle, DWORD style, UINT id)
{
    // The style argument carries bar bits and window bits together. The bar bits are kept in
    // m_dwStyle, and the window style is built separately below. The CCS flags stop the common
    // control from placing and sizing itself, which is left to the frame's bar layout.
    m_dwStyle = style & 0x40FFFF;
    DWORD windowStyle = (style & 0xFFBF004E) | CCS_NOMOVEY | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | controlStyle;
    if (parent && (parent->GetStyle() & WS_THICKFRAME))
        windowStyle |= SBARS_SIZEGRIP;
    if (!CWnd::CreateEx(0, STATUSCLASSNAMEW, nullptr, windowStyle, CRect(), parent, id))
        return FALSE;
    if (m_font.GetSafeHandle())
        SendMessage(WM_SETFONT, WPARAM(HFONT(m_font.GetSafeHandle())));
    // This passes through WindowProc, which also records the 20 in m_nMinHeight, the lower limit
    // used by CalcFixedLayout.
    SendMessage(SB_SETMINHEIGHT, 20);
    return TRUE;
}

BOOL CJQWStatusBar::SetIndicators(const UINT* ids, int count)
{
    m_panes.clear();
    BOOL result = TRUE;
    for (int i = 0; i < count; ++i) {
        auto pane = std::make_unique<CJQWStatusBarPane>();
        pane->m_pStatusBar = this;
        pane->m_nID = ids[i];
        // Marks the text for the RecalcLayout call at the end, which sends dirty texts once the
        // visible indexes are known.
        pane->m_bDirty = TRUE;
        if (ids[i] != 0) {
            if (!pane->m_strText.LoadString(ids[i])) {
                // A missing string ends the loop and drops this pane, but the earlier ones stay
                // and are still laid out. With four ids of which the third has no string, the bar
                // ends up with two panes and the result is FALSE.
                result = FALSE;
                break;
            }
            pane->CalcWidth();
        } else {
            // Id 0 has no string to measure, so it starts at a quarter of the screen width, 480 on
            // a 1920 pixel screen. In first place it also stretches and has no border.
            pane->m_cxText = ::GetSystemMetrics(SM_CXSCREEN) / 4;
            if (i == 0)
                pane->m_nStyle |= SBPS_STRETCH | SBPS_NOBORDERS;
        }
        m_panes.push_back(std::move(pane));
    }
    RecalcLayout(TRUE, TRUE);
    return result;
}

void CJQWStatusBar::RemoveAll()
{
    m_panes.clear();
    RecalcLayout(TRUE, FALSE);
}

// The first match wins when ids repeat. The window text messages look up id 0 this way to find the
// pane that holds the message text.
int CJQWStatusBar::CommandToIndex(UINT id) const
{
    for (size_t i = 0; i < m_panes.size(); ++i)
        if (m_panes[i]->m_nID == id)
            return int(i);
    return -1;
}

CJQWStatusBarPane* CJQWStatusBar::GetPane(int index) const
{
    // Out-of-range indexes give null, so a -1 from CommandToIndex can be passed in directly.
    return index >= 0 && index < int(m_panes.size()) ? m_panes[size_t(index)].get() : nullptr;
}

int CJQWStatusBar::GetVisiblePaneCount() const
{
    return int(std::count_if(m_panes.begin(), m_panes.end(), [](const auto& pane) { return pane->m_bVisible; }));
}

UINT CJQWStatusBar::GetPaneStyle(int index) const
{
    CJQWStatusBarPane* pane = GetPane(index);
    return pane ? pane->m_nStyle : 0;
}

void CJQWStatusBar::SendText(CJQWStatusBarPane* pane)
{
    pane->m_bDirty = FALSE;
    if (!m_hWnd || pane->m_nVisibleIndex < 0)
        return;
    // Disabling sends an empty text but leaves m_strText alone, so enabling the pane brings the
    // text back.
    const WCHAR* text = (pane->m_nStyle & SBPS_DISABLED) ? u"" : pane->m_strText.GetString();
    // The control numbers visible parts only, so the visible index is used. The low 16 style bits
    // share the same parameter: part 2 with style bit 0x0200 sends 0x0202. Higher style bits are
    // for this class and are masked off.
    SendMessage(SB_SETTEXT, WPARAM(pane->m_nVisibleIndex | (pane->m_nStyle & 0xFFFF)), LPARAM(text));
    Invalidate(FALSE);
}

BOOL CJQWStatusBar::SetPaneText(int index, const WCHAR* text, BOOL update)
{
    CJQWStatusBarPane* pane = GetPane(index);
    if (!pane)
        return FALSE;
    const CString value(text ? text : u"");
    // An equal text is skipped unless a send is still pending.
    if (!pane->m_bDirty && pane->m_strText == value)
        return TRUE;
    pane->m_strText = value;
    // A hidden pane has stored the text but has no part to show it in. FALSE here therefore
    // doesn't mean that the text was lost.
    if (!pane->m_bVisible)
        return FALSE;
    if (update)
        SendText(pane);
    else
        pane->m_bDirty = TRUE;
    return TRUE;
}

void CJQWStatusBar::SetPaneStyle(int index, UINT style)
{
    CJQWStatusBarPane* pane = GetPane(index);
    if (!pane || pane->m_nStyle == style)
        return;
    const bool stretchChanged = ((pane->m_nStyle ^ style) & SBPS_STRETCH) != 0;
    // The new style has to be in place before the layout, which reads the stretch bit from the
    // pane.
    pane->m_nStyle = style;
    if (stretchChanged)
        RecalcLayout(TRUE, FALSE);
    pane->m_bDirty = TRUE;
    SendText(pane);
}

void CJQWStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width)
{
    CJQWStatusBarPane* pane = GetPane(index);
    if (!pane)
        return;
    // Both comparisons need the old values, so they come before the assignments. The width
    // replaces whatever CalcWidth stored and is the content width, without the 6 pixels the layout
    // adds.
    const bool relayout = ((pane->m_nStyle ^ style) & SBPS_STRETCH) || pane->m_cxText != width;
    const bool styleChanged = pane->m_nStyle != style;
    pane->m_nID = id;
    pane->m_nStyle = style;
    pane->m_cxText = width;
    if (relayout)
        RecalcLayout(TRUE, FALSE);
    else if (styleChanged)
        SendText(pane);
}

BOOL CJQWStatusBar::HasGripper() const
{
    CWnd* parent = GetParent();
    // A maximized parent can't be resized by its corner, so it gets no gripper and the panes may
    // use that room.
    return (GetStyle() & SBARS_SIZEGRIP) && parent && !parent->IsZoomed();
}

void CJQWStatusBar::CalcInsideRect(CRect& rect, BOOL horizontal) const
{
    CControlBar::CalcInsideRect(rect, horizontal);
    if (m_hWnd && HasGripper()) {
        int borders[3] {};
        ::SendMessageW(m_hWnd, SB_GETBORDERS, 0, LPARAM(borders));
        rect.right -= 2 * ::GetSystemMetrics(SM_CXBORDER) + borders[0] + ::GetSystemMetrics(SM_CXVSCROLL);
    }
}

void CJQWStatusBar::RecalcLayout(BOOL layout, BOOL refreshTexts)
{
    if (!m_hWnd)
        return;
    if (layout) {
        CRect rect;
        GetWindowRect(&rect);
        // Moving the window rectangle to the origin leaves plain width and height for
        // CalcInsideRect to shrink.
        rect.OffsetRect(-rect.left, -rect.top);
        CalcInsideRect(rect, TRUE);
        int borders[3] {};
        SendMessage(SB_GETBORDERS, 0, LPARAM(borders));
        const int gap = borders[2];
        // The loop takes off one gap per visible pane, but n panes have just n - 1 gaps between
        // them, so one is added in advance.
        int free = rect.Width() + gap;
        int stretchCount = 0;
        int visible = 0;
        for (size_t i = 0; i < m_panes.size(); ++i) {
            CJQWStatusBarPane* pane = m_panes[i].get();
            pane->m_nIndex = int(i);
            // Hidden panes get -1 and visible ones are numbered without holes. With the second of
            // three panes hidden the result is 0, -1, 1.
            pane->m_nVisibleIndex = pane->m_bVisible ? visible++ : -1;
            if (!pane->m_bVisible)
                continue;
            if (pane->m_nStyle & SBPS_STRETCH)
                ++stretchCount;
            free -= pane->m_cxText + gap + 6;
        }
        std::vector<int> edges;
        // SB_SETPARTS wants right edges, not widths. With 500 inside, a gap of 2, no left border
        // and panes of 100 (stretching), 50 and 50, free is 502 - 108 - 58 - 58 = 278. The edges
        // become 384, 442 and 500.
        int right = borders[0];
        for (auto& pane : m_panes) {
            if (!pane->m_bVisible)
                continue;
            right += pane->m_cxText + 6;
            if ((pane->m_nStyle & SBPS_STRETCH) && free > 0) {
                // Dividing by the stretching panes still to come hands out the rounding rest too:
                // 10 pixels over three panes give 3, 3 and 4. When free isn't positive, panes keep
                // their own widths and may run past the right end.
                const int share = free / stretchCount;
                right += share;
                free -= share;
            }
            if (pane->m_nStyle & SBPS_STRETCH)
                --stretchCount;
            edges.push_back(right);
            right += gap;
        }
        DefWindowProc(SB_SETPARTS, WPARAM(edges.size()), LPARAM(edges.data()));
        // Children are placed in a second pass because GetItemRect asks the control, which knows
        // the new parts only after SB_SETPARTS.
        for (auto& pane : m_panes) {
            if (!pane->m_bVisible || !pane->m_pChild || !pane->m_pChild->GetSafeHwnd())
                continue;
            CRect item;
            GetItemRect(pane->m_nIndex, &item);
            if (!(pane->m_nStyle & SBPS_NOBORDERS))
                item.DeflateRect(::GetSystemMetrics(SM_CXEDGE), ::GetSystemMetrics(SM_CXEDGE));
            pane->m_pChild->MoveWindow(&item, TRUE);
        }
    }
    // Texts come after the numbering, since SendText addresses a pane by its visible index.
    if (refreshTexts)
        for (auto& pane : m_panes)
            if (pane->m_bVisible && pane->m_bDirty)
                SendText(pane.get());
}

// The result is an empty rectangle for a missing or hidden pane, or when there is no window. It
// relies on the visible index from the last layout.
void CJQWStatusBar::GetItemRect(int index, RECT* rect) const
{
    *rect = RECT {};
    CJQWStatusBarPane* pane = GetPane(index);
    if (!pane || !m_hWnd || pane->m_nVisibleIndex < 0)
        return;
    if (!::SendMessageW(m_hWnd, SB_GETRECT, WPARAM(pane->m_nVisibleIndex), LPARAM(rect))) {
        *rect = RECT {};
        return;
    }
    // The last visible part gets its right edge from here, not from the control. A stretching pane
    // reaches the client edge less the grip's room; a fixed one spans its width plus three edges,
    // so 50 with an edge of 2 gives 56.
    if (pane->m_nVisibleIndex == GetVisiblePaneCount() - 1) {
        if (pane->m_nStyle & SBPS_STRETCH) {
            CRect client;
            GetClientRect(&client);
            rect->right = client.right;
            if (GetStyle() & SBARS_SIZEGRIP)
                rect->right -= ::GetSystemMetrics(SM_CXSMICON) + ::GetSystemMetrics(SM_CXEDGE);
        } else {
            rect->right = rect->left + pane->m_cxText + 3 * ::GetSystemMetrics(SM_CXEDGE);
        }
    }
}

CJQWStatusBarPane* CJQWStatusBar::HitTest(POINT point, RECT* rect) const
{
    // Points in the gaps between panes or in the gripper's room can match no pane, and the result
    // is then null.
    for (const auto& pane : m_panes) {
        if (!pane->m_bVisible)
            continue;
        CRect item;
        GetItemRect(pane->m_nIndex, &item);
        if (item.PtInRect(point)) {
            if (rect)
                *rect = item;
            return pane.get();
        }
    }
    return nullptr;
}

CSize CJQWStatusBar::CalcFixedLayout(BOOL, BOOL horizontal)
{
    int height = 0;
    if (m_hWnd) {
        CClientDC dc(this);
        CFont* old = m_font.GetSafeHandle() ? dc.SelectObject(&m_font) : nullptr;
        TEXTMETRICW metrics {};
        dc.GetTextMetrics(&metrics);
        if (old)
            dc.SelectObject(old);
        int borders[3] {};
        SendMessage(SB_GETBORDERS, 0, LPARAM(borders));
        CRect inside;
        CalcInsideRect(inside, horizontal);
        // The inside rectangle starts empty, so insets make its height negative and subtracting it
        // adds them. Text height 15, leading 3, border 1, control border 2 and an inset of 2 give
        // 12 + 6 + 2 - 1 = 19, which a minimum of 20 then raises to 20.
        height = metrics.tmHeight - metrics.tmInternalLeading + 2 * (::GetSystemMetrics(SM_CYBORDER) + borders[1])
            - inside.Height() - 1;
    }
    // The width asks for as much as the frame can give. Before the window exists the height is
    // just the minimum.
    return CSize(32767, std::max(height, m_nMinHeight));
}

void CJQWStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    UpdatePanes(target, disableIfNoHandler);
}

void CJQWStatusBar::UpdatePanes(CCmdTarget* target, BOOL disableIfNoHandler)
{
    CStatusCmdUI state;
    state.bar = this;
    state.m_nIndexMax = UINT(m_panes.size());
    // One state object serves the panes in turn, so id and index are set anew each round. The
    // bar's own handlers are asked first, the target only if they don't answer.
    for (size_t i = 0; i < m_panes.size(); ++i) {
        state.m_nID = m_panes[i]->m_nID;
        state.m_nIndex = UINT(i);
        // A pane without an update handler keeps its state: a status pane is no command.
        if (!state.DoUpdate(this, FALSE) && target)
            state.DoUpdate(target, FALSE);
    }
    // Controls living inside the bar are updated separately, and here the caller's disable flag
    // does apply.
    if (target)
        UpdateDialogControls(target, disableIfNoHandler);
}

void CJQWStatusBar::DrawPane(CDC* dc, CJQWStatusBarPane* pane, CRect rect)
{
    pane->Draw(dc, rect);
}

void CJQWStatusBar::DrawSizeGripper(CDC* dc, CRect client)
{
    if (CJQWPaintManager* paint = GetPaintManager()) {
        paint->DrawStatusBarGripper(dc, client);
        return;
    }
    // Without a paint manager: three rows of diagonal ridges, a highlight line over two shadow lines.
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT), shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const int size = std::min<int>(::GetSystemMetrics(SM_CXVSCROLL), client.Height());
    const int right = client.right - 1, bottom = client.bottom - 1;
    for (int ridge = 0; ridge < 3; ++ridge) {
        // Ridges start 3, 7 and 11 pixels from the corner and need 2 more for the shadows. At a
        // size of 12 the third would need 13 and is left out.
        const int offset = 3 + ridge * 4;
        if (offset + 2 > size)
            break;
        for (int i = 0; i <= offset + 2 && i < size; ++i) {
            auto put = [&](int d, COLORREF color) {
                // Each step goes one pixel right and one up, starting on the bottom row. The test
                // below ends the line at the right edge.
                const int x = right - (offset + d) + i, y = bottom - i;
                if (x <= right && i <= offset + d)
                    dc->SetPixel(x, y, color);
            };
            put(0, highlight);
            put(1, shadow);
            put(2, shadow);
        }
    }
}

void CJQWStatusBar::OnPaint()
{
    // Pending texts go out before painting begins. SendText invalidates the bar, and beginning the
    // paint afterwards validates it again, so no second paint follows.
    RecalcLayout(FALSE, TRUE);
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager) {
        Default();
        return;
    }
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    // The bitmap must match the paint DC, because a fresh memory DC is monochrome. At least one
    // pixel each way lets creation work for an empty client area.
    bitmap.CreateCompatibleBitmap(&paint, std::max<int>(client.Width(), 1), std::max<int>(client.Height(), 1));
    CBitmap* old = memory.SelectObject(&bitmap);
    manager->FillStatusBar(&memory, this);
    const int lastVisible = GetVisiblePaneCount() - 1;
    for (auto& pane : m_panes) {
        if (!pane->m_bVisible)
            continue;
        CRect item;
        GetItemRect(pane->m_nIndex, &item);
        if (!(pane->m_nStyle & SBPS_NOBORDERS))
            manager->DrawStatusBarPaneBorder(&memory, item, pane->m_nVisibleIndex == lastVisible);
        DrawPane(&memory, pane.get(), item);
    }
    CWnd* parent = GetParent();
    if (parent && (parent->GetStyle() & WS_THICKFRAME) && HasGripper())
        DrawSizeGripper(&memory, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap is destroyed before the memory DC, and GDI can't delete a bitmap that is still
    // selected.
    memory.SelectObject(old);
}

LRESULT CJQWStatusBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_pToolTipContext && m_hWnd)
        m_pToolTipContext->RelayToolTipMessage(this, message, wParam, lParam);
    switch (message) {
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_ERASEBKGND:
        // OnPaint covers the client area from its bitmap, so erasing first would only flicker.
        if (GetPaintManager())
            return TRUE;
        break;
    case WM_NCCALCSIZE: {
        // The client area loses the bar's insets (two pixels less at the top).
        // The control bar's own insets: the gripper's room stays inside the client area.
        auto* rect = reinterpret_cast<RECT*>(lParam);
        CRect inside;
        inside.SetRectEmpty();
        CControlBar::CalcInsideRect(inside, TRUE);
        // Insets applied to an empty rectangle leave right and bottom zero or negative, so adding
        // them moves those edges inward. A top inset of 2 comes out as 0.
        rect->left += inside.left;
        rect->top += std::max(0, inside.top - 2);
        rect->right += inside.right;
        rect->bottom += inside.bottom;
        return 0;
    }
    case WM_WINDOWPOSCHANGING: {
        // The bar's own borders play no part in where the window goes.
        const DWORD style = m_dwStyle;
        m_dwStyle &= ~kBarBorders;
        const LRESULT result = CControlBar::WindowProc(message, wParam, lParam);
        m_dwStyle = style;
        return result;
    }
    case WM_WINDOWPOSCHANGED: {
        const LRESULT result = CControlBar::WindowProc(message, wParam, lParam);
        const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
        CJQWPaintManager* manager = GetPaintManager();
        // The flags are compared by size, not tested for one bit. SWP_SHOWWINDOW is 0x40 and
        // SWP_HIDEWINDOW 0x80, so both showing and hiding make the frame recalculate its border.
        if (manager && manager->GetBaseTheme() == 6 && position && position->flags >= SWP_SHOWWINDOW)
            if (CWnd* frame = GetParentFrame())
                frame->SetWindowPos(nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        return result;
    }
    case JQWM_STATUSBAR_THEMED: {
        // The native look draws the status bar with the system's visual style.
        CJQWPaintManager* manager = GetPaintManager();
        return manager && manager->GetBaseTheme() == 3 ? 1 : 0;
    }
    case WM_IDLEUPDATECMDUI: {
        // A delayed show or hide takes effect here, and show wins if both are set. The flags are
        // cleared first because SetWindowPos sends messages back into this procedure.
        if (m_nStateFlags & (delayHide | delayShow)) {
            const BOOL show = (m_nStateFlags & delayShow) != 0;
            m_nStateFlags &= ~UINT(delayHide | delayShow);
            SetWindowPos(nullptr, 0, 0, 0, 0, (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOSIZE | SWP_NOMOVE
                    | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // Tested after the delayed change, so a bar that has just appeared is updated in the same
        // pass and a hidden one costs nothing.
        if (!(GetStyle() & WS_VISIBLE))
            return 0;
        CWnd* target = GetOwner() ? GetOwner() : GetParent();
        UpdatePanes(target, BOOL(wParam));
        return 0;
    }
    case SB_SETMINHEIGHT: {
        const LRESULT result = CControlBar::WindowProc(message, wParam, lParam);
        m_nMinHeight = int(wParam);
        return result;
    }
    case WM_SIZE: {
        const LRESULT result = CControlBar::WindowProc(message, wParam, lParam);
        // The layout follows the base call, once the control has taken in its new size. Texts
        // don't depend on the size and aren't sent again.
        RecalcLayout(TRUE, FALSE);
        Invalidate(FALSE);
        return result;
    }
    case WM_NCHITTEST: {
        const LRESULT hit = CControlBar::WindowProc(message, wParam, lParam);
        // The corner result is kept so that dragging the grip resizes the frame. Everything else
        // counts as client area, so the mouse arrives there as client messages.
        return hit == HTBOTTOMRIGHT ? hit : HTCLIENT;
    }
    case WM_SETTEXT: {
        // The window text stands for the first pane with id 0. Without such a pane, or when it is
        // hidden, the result is -1.
        const int index = CommandToIndex(0);
        if (index < 0)
            return -1;
        return SetPaneText(index, reinterpret_cast<const WCHAR*>(lParam)) ? 0 : -1;
    }
    case WM_GETTEXT: {
        CJQWStatusBarPane* pane = GetPane(CommandToIndex(0));
        if (!pane || wParam == 0)
            return 0;
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        // One place is kept for the terminator: a text of 10 in a buffer of 8 copies 7 characters.
        // The test above keeps a zero size from making this count negative.
        const int count = std::min<int>(pane->m_strText.GetLength(), int(wParam) - 1);
        std::copy_n(pane->m_strText.GetString(), count, buffer);
        buffer[count] = 0;
        return count + 1;
    }
    case WM_GETTEXTLENGTH: {
        CJQWStatusBarPane* pane = GetPane(CommandToIndex(0));
        return pane ? pane->m_strText.GetLength() : 0;
    }
    default:
        break;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}
