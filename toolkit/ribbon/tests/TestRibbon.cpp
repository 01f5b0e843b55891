/*
 * Builds a working ribbon inside a real frame window, so that tests can drive it with messages and
 * read back what happened. TestRibbon::Create makes the frame, bars, images and ribbon in that
 * order, fills in the tabs and lays the frame out; Destroy, or closing the window, takes it apart
 * through ReleaseHosted. For a group's layout, PrepareLayout restores the full button sizes,
 * Reduce steps them down, and CalcWidth turns the current sizes into rectangles and a width. The
 * frame appends commands, notifications and menu requests to its own vectors, while all groups
 * share one static reduction log that outlives any single ribbon.
 */
#include "TestRibbon.h"

#include "platform/framework/DC.h"
#include "platform/gdi/Gdi.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "toolkit/ribbon/RibbonSystemButton.h"

#include <algorithm>
#include <utility>

IMPLEMENT_DYNCREATE(CTestRibbonGroup, CJQWRibbonGroup)

std::vector<std::pair<std::u16string, int>> CTestRibbonGroup::s_reductions;

namespace {

// Three rows of 22 make the height of 66 that a large button fills on its own.
constexpr int kRowHeight = 22;
constexpr int kColumnRows = 3;

// The text is measured without its mnemonic marks, so "Cu&t" counts as "Cut".
CSize CaptionExtent(CDC* dc, const CString& caption)
{
    return dc->GetTextExtent(StripMnemonics(caption));
}

} // namespace

// Keeps m_large and m_sizes in step with the control list. CalcWidth looks up m_sizes by control
// index, so a control added to this group by another route would have no entry there.
CJQWControl* CTestRibbonGroup::AddButton(int id, const CString& caption, BOOL large)
{
    auto* control = static_cast<CJQWControl*>(RUNTIME_CLASS(CJQWControlButton)->CreateObject());
    control->SetID(id);
    control->SetCaption(caption);
    control->SetStyle(large ? JQW_STYLE_LARGE : JQW_STYLE_ICON_AND_CAPTION);
    m_large.push_back(large);
    m_sizes.push_back(large ? 0 : 1);
    return AddControl(control);
}

void CTestRibbonGroup::Copy(const CJQWRibbonGroup* other)
{
    CJQWRibbonGroup::Copy(other);
    // A source of another class fails the cast and leaves the vectors alone. Otherwise they have
    // to travel with the controls, because CalcWidth needs a size for each control index.
    if (const auto* group = dynamic_cast<const CTestRibbonGroup*>(other)) {
        m_large = group->m_large;
        m_sizes = group->m_sizes;
        m_bFixed = group->m_bFixed;
    }
}

void CTestRibbonGroup::PrepareLayout(CDC* dc)
{
    // Only the first group writes the marker, so one pass over the groups gives one entry, and a
    // group shown on a bar other than the ribbon adds none.
    if (m_nIndex == 0 && GetDisplayBar() == GetRibbonBar())
        s_reductions.emplace_back(u"", -1); // a layout of the ribbon's groups begins
    CJQWRibbonGroup::PrepareLayout(dc);
    // Reduce leaves its changes in m_sizes, so without this reset a group would stay small after
    // the frame had grown wide again.
    for (std::size_t i = 0; i < m_sizes.size(); ++i)
        m_sizes[i] = m_large[i] ? 0 : 1;
}

// Each call makes at most one step and answers whether it did. A level can therefore be asked for
// repeatedly until it answers FALSE; an unknown level answers FALSE at once.
BOOL CTestRibbonGroup::Reduce(int level)
{
    BOOL done = FALSE;
    // A collapsed group has nothing left to give, and answering here also keeps a second level 3
    // out of the log.
    if (m_bCollapsed || m_bFixed)
        return FALSE;
    if (level == 0) {
        // Works from the right, one button per call: Editing starts as 0,0,1, becomes 0,1,1, then
        // 1,1,1, and the third call finds no large button.
        for (int i = int(m_sizes.size()) - 1; i >= 0 && !done; --i)
            if (m_sizes[std::size_t(i)] == 0) {
                m_sizes[std::size_t(i)] = 1;
                done = TRUE;
            }
    } else if (level == 1) {
        // The last column of captioned small buttons loses its captions.
        int last = -1;
        // Icon-only and large buttons at the end are passed over, so repeated calls move leftwards
        // through the group.
        for (int i = int(m_sizes.size()) - 1; i >= 0; --i)
            if (m_sizes[std::size_t(i)] == 1) {
                last = i;
                break;
            }
        if (last >= 0) {
            int run = 0;
            // The run is counted back from the last captioned button and stops at three or at
            // another size. Font's nine small buttons lose their captions in three calls (indices
            // 8 to 6, 5 to 3, 2 to 0). Sizes 1,1,1,1 become 1,2,2,2, and CalcWidth then starts a
            // new column where the size changes.
            for (int i = last; i >= 0 && m_sizes[std::size_t(i)] == 1 && run < kColumnRows; --i, ++run)
                m_sizes[std::size_t(i)] = 2;
            done = TRUE;
        }
    } else if (level == 3) {
        // m_sizes stays as it is; from now on CalcWidth looks at the flag before any size.
        m_bCollapsed = TRUE;
        done = TRUE;
    }
    if (done)
        s_reductions.emplace_back(std::u16string(m_strCaption.GetString()), level);
    return done;
}

// Fills columns from left to right. x is the left edge of the open column and moves only when that
// column ends, so the buttons stacked in it share one edge.
int CTestRibbonGroup::CalcWidth(CDC* dc)
{
    if (m_bCollapsed) {
        // The group's popup button stands in for the controls, so their records are taken out of
        // the layout and the width is the popup's, or 42 if there is none.
        for (auto& record : m_arrPositions)
            record.bExcluded = TRUE;
        return m_pControlGroupPopup ? m_pControlGroupPopup->GetSize(dc).cx : 42;
    }
    int x = 0;
    int row = 0;
    int columnWidth = 0;
    // The column is as wide as its widest button: widths 60, 75 and 50 move x by 75.
    auto endColumn = [&] {
        x += columnWidth;
        columnWidth = 0;
        row = 0;
    };
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControlAt(i);
        CONTROL_POSITION& record = m_arrPositions[std::size_t(i)];
        // Undoes the exclusion that an earlier collapsed pass may have left on the record.
        record.bExcluded = FALSE;
        const int size = m_sizes[std::size_t(i)];
        // The style follows the size on every pass, so that a button is shown in the form its
        // rectangle was computed for.
        control->SetStyle(size == 0 ? JQW_STYLE_LARGE : size == 1 ? JQW_STYLE_ICON_AND_CAPTION : JQW_STYLE_ICON);
        if (size == 0) {
            // A large button cannot share a column, so a partly filled one is closed first. With
            // row at 0 the previous column has already ended.
            if (row > 0)
                endColumn();
            CString first, second;
            SplitCaptionInTwo(StripMnemonics(control->GetCaption()), first, second);
            // The caption is split over two lines and the wider need wins, with 42 as the minimum.
            // Text widths of 30 and 40 give max(42, 40, 58) = 58; widths of 20 and 10 give 42.
            const int width = std::max<int>({ 42, dc->GetTextExtent(first).cx + 10, dc->GetTextExtent(second).cx + 18 });
            record.rcControl.SetRect(x, 0, x + width, kColumnRows * kRowHeight);
            columnWidth = width;
            endColumn();
            continue;
        }
        // A column ends when it holds three buttons or when captioned and icon-only buttons meet.
        // A row above 0 means the previous control was a small one in this column, so index i - 1
        // exists.
        if (row == kColumnRows || (row > 0 && size != m_sizes[std::size_t(i - 1)]))
            endColumn();
        // A caption 40 wide gives a button 70 wide; without its caption the same button takes 23.
        const int width = size == 1 ? 16 + 14 + CaptionExtent(dc, control->GetCaption()).cx : 23;
        record.rcControl.SetRect(x, row * kRowHeight, x + width, (row + 1) * kRowHeight);
        columnWidth = std::max(columnWidth, width);
        ++row;
    }
    // A group that ends in small buttons still has a column open here, and its width would
    // otherwise be missing from the total.
    if (row > 0)
        endColumn();
    // A group is at least as wide as its caption.
    return std::max(x, CaptionExtent(dc, m_strCaption).cx + 8);
}

// ---- Frame --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTestRibbonFrame, CFrameWnd)
    ON_WM_DESTROY()
    ON_WM_ERASEBKGND()
    ON_WM_NCCALCSIZE()
    ON_WM_NCPAINT()
    ON_WM_NCACTIVATE()
    ON_COMMAND_RANGE(ID_TEST_SAVE, ID_TEST_LAST, &CTestRibbonFrame::OnCommandRange)
    ON_UPDATE_COMMAND_UI_RANGE(ID_TEST_SAVE, ID_TEST_LAST, &CTestRibbonFrame::OnUpdateCommandRange)
    ON_COMMAND_RANGE(ID_GROUP_CLIPBOARD, ID_GROUP_ADJUST, &CTestRibbonFrame::OnCommandRange)
    ON_UPDATE_COMMAND_UI_RANGE(ID_GROUP_CLIPBOARD, ID_GROUP_ADJUST, &CTestRibbonFrame::OnUpdateCommandRange)
    ON_MESSAGE(JQWM_CONTROL_NOTIFY, &CTestRibbonFrame::OnControlNotify)
    ON_MESSAGE(JQWM_RIBBON_RECALC, &CTestRibbonFrame::OnRibbonRecalc)
    ON_MESSAGE(0x313, &CTestRibbonFrame::OnSystemMenu)
    ON_MESSAGE(JQWM_TOOLBARS_CONTEXT_MENU, &CTestRibbonFrame::OnToolbarsContextMenu)
    ON_COMMAND(9607, &CTestRibbonFrame::OnCustomizeQuickAccess)
    ON_COMMAND_RANGE(0xE110, 0xE11F, &CTestRibbonFrame::OnRecentFile)
    ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

void CTestRibbonFrame::OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params)
{
    // Until a binding exists, or while it reports a standard caption, the system's own non-client
    // area is kept.
    if (!m_binding || m_binding->IsStandardCaption()) {
        Default();
        return;
    }
    const int border = m_binding->GetFrameBorder();
    // rgrc[0] arrives as the window rectangle and leaves as the client rectangle. The top is not
    // touched: with a border of 8, a window from 0 to 800 gets a client area from 8 to 792 that
    // still starts at the window's top. When calcValid is FALSE the message carries a single RECT
    // at the same address, so one path serves both cases.
    RECT& r = params->rgrc[0];
    r.left += border;
    r.right -= border;
    r.bottom -= border;
    (void)calcValid;
}

void CTestRibbonFrame::OnNcPaint()
{
    // The cast yields null for any other kind of theme, and the borders are then left to the
    // default painting.
    auto* theme = m_bars ? dynamic_cast<JQWPaintThemes::CJQWOffice2007Theme*>(m_bars->GetPaintManager()) : nullptr;
    if (!m_binding || !theme) {
        Default();
        return;
    }
    // A window DC reaches the borders, which lie outside the client area and could not be drawn
    // through a client DC.
    HDC dc = ::GetWindowDC(m_hWnd);
    theme->DrawFrame(CDC::FromHandle(dc), m_binding);
    ::ReleaseDC(m_hWnd, dc);
}

BOOL CTestRibbonFrame::OnNcActivate(BOOL active)
{
    // The binding learns the new state before the default handling runs. The default's answer is
    // passed on because FALSE would refuse a deactivation.
    if (m_binding)
        m_binding->SetActive(active);
    return BOOL(Default());
}

BOOL CTestRibbonFrame::PreTranslateMessage(MSG* msg)
{
    // m_bars is null before Create has made the bars and again after ReleaseHosted; messages then
    // go straight to the base class. A message the bars take never reaches it.
    return (m_bars && m_bars->PreTranslateFrameMessage(msg)) || CFrameWnd::PreTranslateMessage(msg);
}

LRESULT CTestRibbonFrame::OnControlNotify(WPARAM, LPARAM lParam)
{
    auto* record = reinterpret_cast<JQW_CONTROL_NOTIFY_RECORD*>(lParam);
    const int code = int(record->code);
    if (code >= 0x1010 && code <= 0x1013) // a gallery's preview
        m_previewCodes.push_back(code);
    // Only these two codes are treated as carrying the larger tab record, so the cast has to stay
    // behind this test.
    if (code == JQW_RIBBON_TCN_SELCHANGING || code == JQW_RIBBON_TCN_SELCHANGE) {
        m_tabNotifications.push_back(code);
        auto* tab = static_cast<JQW_RIBBON_TAB_NOTIFY*>(record)->pTab;
        // Only the notification sent before the change can be refused, and it is logged even then.
        // The default m_vetoTab of -1 is meant to match no tab.
        if (code == JQW_RIBBON_TCN_SELCHANGING && tab && tab->GetIndex() == m_vetoTab)
            return 1;
    }
    return 0;
}

BOOL CTestRibbonFrame::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    // TRUE tells Windows that the background has been drawn.
    return TRUE;
}

// ---- Content ------------------------------------------------------------------------------------

CJQWImageManager* CreateTestImages()
{
    // The caller gets the new manager together with the reference it must release; Destroy does so
    // for the one made in Create.
    auto* images = new CJQWImageManager;
    std::vector<UINT> ids;
    // Runs over the plain number range, so the unused ids between the blocks get pictures too: 500
    // to 571 makes 72 cells, a strip 1152 wide for side 16.
    for (int id = ID_TEST_SAVE; id < ID_TEST_LAST; ++id)
        ids.push_back(UINT(id));
    for (int side : { 16, 32 }) {
        HDC screen = ::GetDC(nullptr);
        HDC dc = ::CreateCompatibleDC(screen);
        // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a
        // bitmap compatible with it would have no colours.
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, side * int(ids.size()), side);
        ::ReleaseDC(nullptr, screen);
        HGDIOBJ old = ::SelectObject(dc, bitmap);
        CDC wrap;
        wrap.Attach(dc);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const int x = int(i) * side;
            // The colour depends only on the index, so pictures are the same in each run. Index 10
            // (Paste) gives 60 + 50, 90 + 110 and 120 + 110, that is RGB(110, 200, 230).
            const COLORREF fill = RGB(60 + int(i * 37) % 160, 90 + int(i * 53) % 140, 120 + int(i * 71) % 120);
            // Nested fills leave a one-pixel magenta rim, a one-pixel dark border, the id's colour
            // and a white bar; at side 16 the bar is 8 by 2, starting at (4, 4).
            wrap.FillSolidRect(x, 0, side, side, RGB(255, 0, 255));
            wrap.FillSolidRect(x + 1, 1, side - 2, side - 2, RGB(40, 40, 60));
            wrap.FillSolidRect(x + 2, 2, side - 4, side - 4, fill);
            wrap.FillSolidRect(x + side / 4, side / 4, side / 2, side / 8, RGB(255, 255, 255));
        }
        // Takes the DC back from the wrapper, since it is deleted by hand below.
        wrap.Detach();
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
        // The bitmap has been deselected by now, which matters because GDI lets a bitmap be
        // selected into only one DC at a time.
        images->SetIconsFromBitmap(bitmap, ids.data(), int(ids.size()), CSize(side, side), jqwImageNormal, FALSE);
        ::DeleteObject(bitmap);
    }
    return images;
}

// Controls 20 and 30 wide land at x 0 and 20 and give a width of 50. The caption sets no minimum
// here, and a group without controls has width 0.
int CRowRibbonGroup::CalcWidth(CDC* dc)
{
    int x = 0;
    for (int i = 0; i < GetControlCount(); ++i) {
        const CSize size = GetControlAt(i)->GetSize(dc);
        CONTROL_POSITION& record = GetControlPositions()[std::size_t(i)];
        record.rcControl.SetRect(x, 0, x + size.cx, size.cy);
        record.bExcluded = FALSE;
        x += size.cx;
    }
    return x;
}

void BuildTestRibbonContent(CJQWRibbonBar* ribbon)
{
    // The group joins its tab before it has any buttons; the pointer returned is used only to fill
    // it.
    auto group = [](CJQWRibbonTab* tab, int id, const WCHAR* caption) {
        auto* g = new CTestRibbonGroup;
        g->SetID(id);
        g->SetCaption(CString(caption));
        tab->AddGroup(g);
        g->SetAlignColumns(TRUE);
        return g;
    };
    CJQWRibbonTab* home = ribbon->AddTab(u"&Home");
    CTestRibbonGroup* clipboard = group(home, ID_GROUP_CLIPBOARD, u"Clipboard");
    // Paste has a column to itself and the three small buttons share the next, so the unreduced
    // group has two columns.
    clipboard->AddButton(ID_TEST_PASTE, u"&Paste", TRUE);
    clipboard->AddButton(ID_TEST_CUT, u"Cu&t", FALSE);
    clipboard->AddButton(ID_TEST_COPY, u"&Copy", FALSE);
    clipboard->AddButton(ID_TEST_FORMAT_PAINTER, u"Format Painter", FALSE);
    CTestRibbonGroup* font = group(home, ID_GROUP_FONT, u"Font");
    font->AddButton(ID_TEST_BOLD, u"&Bold", FALSE);
    font->AddButton(ID_TEST_ITALIC, u"&Italic", FALSE);
    font->AddButton(ID_TEST_UNDERLINE, u"&Underline", FALSE);
    font->AddButton(ID_TEST_GROW, u"&Grow Font", FALSE);
    font->AddButton(ID_TEST_SHRINK, u"Shrin&k Font", FALSE);
    font->AddButton(ID_TEST_CLEAR, u"Clear &All", FALSE);
    font->AddButton(ID_TEST_STRIKE, u"&Strikethrough", FALSE);
    font->AddButton(ID_TEST_SUBSCRIPT, u"Subscri&pt", FALSE);
    font->AddButton(ID_TEST_SUPERSCRIPT, u"Superscrip&t", FALSE);
    CTestRibbonGroup* paragraph = group(home, ID_GROUP_PARAGRAPH, u"Paragraph");
    paragraph->AddButton(ID_TEST_LEFT, u"Align &Left", FALSE);
    paragraph->AddButton(ID_TEST_CENTRE, u"C&entre", FALSE);
    paragraph->AddButton(ID_TEST_RIGHT, u"Align &Right", FALSE);
    paragraph->AddButton(ID_TEST_JUSTIFY, u"&Justify", FALSE);
    paragraph->AddButton(ID_TEST_BULLETS, u"Bullet&s", FALSE);
    paragraph->AddButton(ID_TEST_NUMBERS, u"&Numbering", FALSE);
    paragraph->AddButton(ID_TEST_INDENT, u"&Indent", FALSE);
    paragraph->AddButton(ID_TEST_OUTDENT, u"&Outdent", FALSE);
    paragraph->AddButton(ID_TEST_SPACING, u"Line Spa&cing", FALSE);
    CTestRibbonGroup* editing = group(home, ID_GROUP_EDITING, u"Editing");
    editing->AddButton(ID_TEST_FIND, u"&Find", TRUE);
    editing->AddButton(ID_TEST_REPLACE, u"&Replace Text", TRUE);
    editing->AddButton(ID_TEST_SELECT, u"Se&lect", FALSE);

    CJQWRibbonTab* insert = ribbon->AddTab(u"&Insert");
    CTestRibbonGroup* pictures = group(insert, ID_GROUP_PICTURES, u"Pictures");
    pictures->AddButton(ID_TEST_PICTURE, u"&Picture", TRUE);
    pictures->AddButton(ID_TEST_CLIPART, u"&Clip Art", TRUE);
    pictures->AddButton(ID_TEST_SHAPES, u"&Shapes", FALSE);
    CTestRibbonGroup* text = group(insert, ID_GROUP_TEXT, u"Text");
    text->AddButton(ID_TEST_TEXTBOX, u"&Text Box", TRUE);
    text->AddButton(ID_TEST_HEADER, u"&Header", FALSE);
    text->AddButton(ID_TEST_FOOTER, u"&Footer", FALSE);

    CJQWRibbonTab* view = ribbon->AddTab(u"&View");
    CTestRibbonGroup* zoom = group(view, ID_GROUP_ZOOM, u"Zoom");
    zoom->AddButton(ID_TEST_ZOOM, u"&Zoom", TRUE);
    zoom->AddButton(ID_TEST_ACTUAL, u"&100%", FALSE);
    zoom->AddButton(ID_TEST_FIT, u"&Fit Page", FALSE);
    CTestRibbonGroup* windows = group(view, ID_GROUP_WINDOWS, u"Windows");
    // Reduce now answers FALSE at every level, so the six large buttons keep their full width
    // however narrow the frame gets.
    windows->m_bFixed = TRUE;
    int window = 1;
    // Relies on the six window ids being consecutive; the captions run from "Window 1" to "Window
    // 6" in step with them.
    for (int id = ID_TEST_WINDOW1; id <= ID_TEST_WINDOW6; ++id) {
        CString caption;
        caption.Format(u"Window %i", window++);
        windows->AddButton(id, caption, TRUE);
    }

    CJQWRibbonTab* format = ribbon->AddTab(u"F&ormat");
    format->SetContext(jqwRibbonContextOrange, u"Picture Tools");
    CTestRibbonGroup* adjust = group(format, ID_GROUP_ADJUST, u"Adjust");
    adjust->AddButton(ID_TEST_BRIGHTNESS, u"&Brightness", FALSE);
    adjust->AddButton(ID_TEST_CONTRAST, u"&Contrast", FALSE);
    adjust->AddButton(ID_TEST_RECOLOR, u"&Recolour", FALSE);

    ribbon->UpdateGroupControlsVisibility(ribbon->GetSelectedTab());
}

// ---- The whole ----------------------------------------------------------------------------------

void TestRibbon::Create(const CRect& rect, BOOL binding, DWORD style)
{
    GetMouseManager();
    frame = new CTestRibbonFrame;
    // Creating the window already sends messages, so the frame's handlers run while m_owner,
    // m_bars and m_binding are still null and have to test them.
    frame->Create(nullptr, u"Ribbon Test", style, rect);
    frame->m_owner = this;
    bars = new CJQWCommandBars;
    frame->m_bars = bars;
    bars->SetSite(frame);
    images = CreateTestImages();
    ribbon = static_cast<CJQWRibbonBar*>(RUNTIME_CLASS(CJQWRibbonBar)->CreateObject());
    ribbon->SetCommandBars(bars);
    ribbon->SetSite(frame);
    images->InternalAddRef(); // the bar releases its image manager
    ribbon->SetImageManager(images);
    ribbon->EnableAnimation(FALSE);
    ribbon->CreateToolBarWindow(frame, FALSE);
    ribbon->LoadMenuBar(0);
    if (binding) {
        // The frame's bar layout puts it at its top, as a docked ribbon.
        ribbon->SetBarPosition(jqwBarTop);
        // Frame and ribbon work with the same binding object; the frame's non-client handlers
        // consult it from here on.
        frame->m_binding = new CJQWRibbonFrameBinding(ribbon, frame);
        ribbon->SetFrameBinding(frame->m_binding);
    }
    BuildTestRibbonContent(ribbon);
    for (auto [id, caption] : { std::pair { ID_TEST_SAVE, u"&Save" }, std::pair { ID_TEST_UNDO, u"&Undo" }, std::pair { ID_TEST_REDO, u"&Redo" } }) {
        CJQWControl* control = static_cast<CJQWControl*>(RUNTIME_CLASS(CJQWControlButton)->CreateObject());
        control->SetID(id);
        control->SetCaption(CString(caption));
        control->SetStyle(JQW_STYLE_ICON);
        // The list keeps the control that AddQuickAccessControl returns, not the one passed in.
        quickAccess.push_back(ribbon->AddQuickAccessControl(control));
    }
    // Layout comes after all content is in place, the frame refresh follows it, and Pump then
    // handles the messages both have posted before a test goes on.
    frame->RecalcLayout();
    if (frame->m_binding)
        frame->m_binding->RefreshFrame();
    Pump();
}

void CTestRibbonFrame::OnDestroy()
{
    // Clearing m_owner first makes this block run once at most. When the teardown starts in
    // TestRibbon::Destroy, m_owner is already null and the block is skipped.
    if (TestRibbon* owner = std::exchange(m_owner, nullptr)) {
        owner->ReleaseHosted();
        // Set only after ReleaseHosted, which still needs the frame to clear its pointers. A later
        // Destroy then sees that the window is gone.
        owner->frame = nullptr;
    }
    CFrameWnd::OnDestroy();
}

// Each pointer is tested and then cleared, so a second call does nothing. The ribbon goes before
// the bars it was attached to.
void TestRibbon::ReleaseHosted()
{
    // The frame can still receive non-client messages during the teardown; without a binding they
    // take the default path.
    if (frame)
        frame->m_binding = nullptr;
    if (ribbon) {
        ribbon->OnRemoved();
        // The window is destroyed while the reference is still held, since the release may end the
        // object.
        ribbon->DestroyWindow();
        ribbon->InternalRelease();
        ribbon = nullptr;
    }
    if (bars) {
        if (frame)
            frame->m_bars = nullptr;
        bars->InternalRelease();
        bars = nullptr;
    }
}

void TestRibbon::Destroy()
{
    // Popups are closed while the ribbon and bars they came from still exist.
    GetMouseManager()->ClosePopups();
    ReleaseHosted();
    if (frame) {
        // Cut first, so that OnDestroy does not call back into this object during DestroyWindow.
        frame->m_owner = nullptr;
        frame->DestroyWindow();
        frame = nullptr;
    }
    // Released here and not in ReleaseHosted, so the pictures outlast a window closed by the user
    // until Destroy is called.
    if (images) {
        images->InternalRelease();
        images = nullptr;
    }
    Pump();
}

void TestRibbon::Resize(int width, int height)
{
    CRect window;
    frame->GetWindowRect(&window);
    // The sizes are those of the whole window, not the client area. A negative height keeps the
    // current one: Resize(400) turns 800 by 600 into 400 by 600.
    frame->SetWindowPos(nullptr, 0, 0, width, height < 0 ? window.Height() : height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    frame->RecalcLayout();
    Pump();
}

void TestRibbon::Pump()
{
    MSG msg;
    // Ends when the queue is empty. The limit of 10000 stops a window that keeps producing
    // messages, such as endless repaints, from hanging the test.
    for (int guard = 0; guard < 10000 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++guard)
        if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
}

POINT TestRibbon::At(int x, int y) const
{
    return testkit::ClientPoint(ribbon->GetSafeHwnd(), x, y);
}

// ---- The application menu -----------------------------------------------------------------------

std::vector<CString>& TestRecentFiles()
{
    // One list for the whole process: entries stay from one test ribbon to the next until a test
    // clears them.
    static std::vector<CString> files;
    return files;
}

// Needs a ribbon that already has its command bars, since the menu and the page take theirs from
// it. Create does not call this; a test that wants the menu does.
CJQWRibbonControlSystemButton* AddTestSystemMenu(CJQWRibbonBar* ribbon)
{
    // The source is set for the class, not for this ribbon, and hands out a pointer to the static
    // list, which stays valid after the ribbon has gone.
    CJQWRibbonControlSystemRecentFileList::SetRecentFileSource([]() -> const std::vector<CString>* { return &TestRecentFiles(); });
    auto* button = static_cast<CJQWRibbonControlSystemButton*>(RUNTIME_CLASS(CJQWRibbonControlSystemButton)->CreateObject());
    button->SetCaption(u"&File");
    button->SetIconId(ID_TEST_NEW);
    auto* menu = static_cast<CJQWRibbonSystemPopupBar*>(RUNTIME_CLASS(CJQWRibbonSystemPopupBar)->CreateObject());
    menu->SetCommandBars(ribbon->GetCommandBars());
    CJQWControls* items = menu->GetControls();
    for (auto [id, caption] : { std::pair { ID_TEST_NEW, u"&New" }, std::pair { ID_TEST_OPEN, u"&Open..." } }) {
        CJQWControl* item = items->Add(JQW_CONTROL_BUTTON, id);
        item->SetCaption(CString(caption));
    }
    // "Save As" opens a page beside the commands.
    CJQWControl* saveAs = items->Add(JQW_CONTROL_SPLIT_BUTTON_POPUP, ID_TEST_SAVEAS);
    saveAs->SetCaption(u"Save &As");
    auto* page = static_cast<CJQWRibbonSystemPopupBarPage*>(RUNTIME_CLASS(CJQWRibbonSystemPopupBarPage)->CreateObject());
    page->SetCommandBars(ribbon->GetCommandBars());
    page->GetControls()->Add(JQW_CONTROL_BUTTON, ID_TEST_SAVEAS_PICTURE)->SetCaption(u"Save as &Picture");
    static_cast<CJQWControlPopup*>(saveAs)->SetCommandBar(page);
    // The creating reference is given back only after the popup has been handed the page; the menu
    // is treated the same way below.
    page->InternalRelease();
    for (auto [id, caption] : { std::pair { ID_TEST_PRINT, u"&Print" }, std::pair { ID_TEST_CLOSE, u"&Close" } }) {
        CJQWControl* item = items->Add(JQW_CONTROL_BUTTON, id);
        item->SetCaption(CString(caption));
    }
    // The last item at this point is Close, so this has to come before the recent files and the
    // bottom buttons are added.
    items->GetAt(items->GetCount() - 1)->SetBeginGroup(TRUE);
    auto* recent = new CJQWRibbonControlSystemRecentFileList;
    items->Add(recent, JQW_ID_FILE_MRU);
    recent->SetCaption(u"Recent Documents");
    for (auto [id, caption] : { std::pair { ID_TEST_OPTIONS, u"Vornalt &Options" }, std::pair { ID_TEST_EXIT, u"E&xit Vornalt" } }) {
        auto* bottom = new CJQWRibbonControlSystemPopupBarButton;
        items->Add(bottom, id);
        bottom->SetCaption(CString(caption));
        bottom->SetStyle(JQW_STYLE_ICON_AND_CAPTION);
    }
    button->SetCommandBar(menu);
    menu->InternalRelease();
    ribbon->SetSystemButton(button);
    return button;
}
