/*
 * Builds named categories of command controls and shows them in two lists, from which a command
 * can be dragged out. The insert functions fill the categories before the dialog is created,
 * because OnInitDialog copies the names into the left list once. Choosing a name fills the right
 * list with pointers to that category's controls, and each pointer serves as item data for
 * painting and dragging. The categories keep their controls alive, so the lists themselves own
 * nothing.
 */
#include "toolkit/controls/customize/CustomizeCommandsPage.h"

#include <algorithm>

#include "platform/framework/DC.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/Menu.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/controls/customize/CustomizeSheet.h"
#include "toolkit/drawing/DeviceContexts.h"
#include "toolkit/drawing/ResourceManager.h"
#include "toolkit/drawing/images/ImageManager.h"

namespace {

// Gives null for a null object as well as for one of another class, so a single test of the result
// is enough.
template <class T>
T* JQWDowncast(CObject* object)
{
    return object && object->IsKindOf(RUNTIME_CLASS(T)) ? static_cast<T*>(object) : nullptr;
}

CString LoadToolkitString(UINT id)
{
    CString text;
    GetResourceManager()->LoadString(text, id);
    return text;
}

// Drops a single ampersand and turns a doubled one into one: "&File" becomes "File" and "R&&D"
// becomes "R&D". Category names would otherwise show the menu's markers.
CString WithoutMnemonics(const CString& text)
{
    CString result;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] == u'&' && i + 1 < text.GetLength() && text[i + 1] != u'&')
            continue;
        if (text[i] == u'&')
            ++i;
        result += text[i];
    }
    return result;
}

} // namespace

// ---- Categories -------------------------------------------------------------------------------------

CJQWCustomizeCategories::~CJQWCustomizeCategories()
{
    // Each entry holds the reference its collection was created with, and this gives it back.
    for (JQW_CUSTOMIZE_CATEGORY& entry : m_entries)
        entry.controls->InternalRelease();
}

// The caller owns the returned reference. GetControls hands it to a category entry, and
// InsertAllCommands releases it itself.
CJQWControls* CJQWCustomizeCategories::MakeControls() const
{
    auto* controls = static_cast<CJQWControls*>(RUNTIME_CLASS(CJQWControls)->CreateObject());
    controls->SetCommandBars(m_pCommandBars);
    return controls;
}

// The pointer leads into the entry container, so it must not be kept across a call that adds a
// category.
JQW_CUSTOMIZE_CATEGORY* CJQWCustomizeCategories::Find(const CString& name)
{
    for (JQW_CUSTOMIZE_CATEGORY& entry : m_entries)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

JQW_CUSTOMIZE_CATEGORY* CJQWCustomizeCategories::GetAt(int index)
{
    return index >= 0 && index < GetCount() ? &m_entries[std::size_t(index)] : nullptr;
}

// Returns the category's collection and creates the category when the name is new. The index
// matters just for a new one, and a negative or too large index appends it. The result stays owned
// by the entry, so callers do not release it.
CJQWControls* CJQWCustomizeCategories::GetControls(const CString& name, int index)
{
    if (JQW_CUSTOMIZE_CATEGORY* entry = Find(name))
        return entry->controls;
    JQW_CUSTOMIZE_CATEGORY entry { name, MakeControls() };
    if (index < 0 || index >= GetCount())
        m_entries.push_back(entry);
    else
        m_entries.insert(m_entries.begin() + index, entry);
    return entry.controls;
}

// Adds to an existing category of the same name, so calling it twice with one menu lists its
// commands twice. With expand, the commands inside a submenu also appear one by one after the
// submenu's own control.
BOOL CJQWCustomizeCategories::AddFromMenu(const CString& name, CMenu* menu, BOOL expand, BOOL prefixCaptions)
{
    if (!menu)
        return FALSE;
    CJQWControls* controls = GetControls(name);
    const int count = menu->GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        // Separators have the id 0 and are left out. Submenus report -1 and pass this test.
        if (menu->GetMenuItemID(i) == 0)
            continue;
        CJQWControl* control = controls->AddMenuItem(menu, i);
        if (!control || !expand)
            continue;
        CJQWCommandBar* popup = control->GetCommandBar();
        if (!popup)
            continue;
        for (int k = 0; k < popup->GetControlCount(); ++k) {
            // The popup keeps its own controls and the category receives copies, so changing a
            // copy's caption leaves the popup's text alone.
            CJQWControl* clone = controls->AddClone(popup->GetControl(k));
            // Tells apart equal names from different submenus: "In" under "Zoom" becomes "Zoom |
            // In".
            if (clone && prefixCaptions)
                clone->SetCaption(control->GetCaption() + u" | " + clone->GetCaption());
        }
    }
    return TRUE;
}

// ---- The commands list ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJQWCustomizeCommandsListBox, CWnd)
    ON_WM_LBUTTONDOWN()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

// The command bars' own manager comes first and the global one stands in. The result can still be
// null, so callers test it.
CJQWPaintManager* PaintManagerOf(CJQWCommandBars* bars)
{
    CJQWPaintManager* manager = bars ? bars->GetPaintManager() : nullptr;
    return manager ? manager : GetGlobalPaintManager();
}

} // namespace

// Asks the paint manager for a row's size without a DC or a control. A missing manager or a height
// of zero gives 22, so rows keep a usable height.
int CJQWCustomizeCommandsListBox::ItemHeight() const
{
    CJQWPaintManager* manager = PaintManagerOf(m_pCommandBars);
    const int height = manager ? manager->DrawListBoxControl(nullptr, nullptr, CRect(), FALSE, FALSE, m_pCommandBars).cy : 0;
    return height > 0 ? height : 22;
}

void CJQWCustomizeCommandsListBox::OnPaint()
{
    // Background and items land in one off-screen picture first, so nothing flickers.
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    // Declared after the paint DC and so destroyed before it, while that DC is still valid.
    CJQWBufferDC buffer(dc.GetSafeHdc(), client);
    ::SendMessageW(m_hWnd, WM_PRINTCLIENT, WPARAM(buffer.GetSafeHdc()), PRF_CLIENT);
    // Below the last item the list's own background shows, as the paint manager draws it.
    const int count = int(::SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0));
    // With rows ending at 66 in a client area 200 high, 66 to 200 is left to draw. When the last
    // row reaches or passes the bottom, the rectangle is empty and nothing is drawn. An empty list
    // leaves the whole area.
    CRect rest = client;
    if (count > 0) {
        RECT last {};
        if (::SendMessageW(m_hWnd, LB_GETITEMRECT, WPARAM(count - 1), LPARAM(&last)) != LB_ERR)
            rest.top = std::max<LONG>(client.top, last.bottom);
    }
    if (!rest.IsRectEmpty())
        if (CJQWPaintManager* manager = PaintManagerOf(m_pCommandBars))
            manager->DrawListBoxControl(&buffer, nullptr, rest, FALSE, TRUE, m_pCommandBars);
}

BOOL CJQWCustomizeCommandsListBox::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    if (CJQWPaintManager* manager = PaintManagerOf(m_pCommandBars))
        manager->DrawListBoxControl(dc, nullptr, client, FALSE, TRUE, m_pCommandBars);
    return TRUE;
}

// The item data is the control pointer itself, borrowed from the category. A bad index gives
// LB_ERR, which is turned into null here so that it is not used as an address.
CJQWControl* CJQWCustomizeCommandsListBox::GetItemControl(int index) const
{
    const LRESULT data = ::SendMessageW(m_hWnd, LB_GETITEMDATA, WPARAM(index), 0);
    return data == LB_ERR ? nullptr : reinterpret_cast<CJQWControl*>(data);
}

// Takes the owner-draw messages that the list box sends to its parent and the framework passes
// back, so the page needs no drawing code for this list.
BOOL CJQWCustomizeCommandsListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_DRAWITEM) {
        DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
        if (result)
            *result = TRUE;
        return TRUE;
    }
    if (message == WM_MEASUREITEM) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = UINT(ItemHeight());
        if (result)
            *result = TRUE;
        return TRUE;
    }
    return CWnd::OnChildNotify(message, wParam, lParam, result);
}

void CJQWCustomizeCommandsListBox::DrawItem(DRAWITEMSTRUCT* item)
{
    // An empty list box with the focus sends a draw request with the item -1, which has no control
    // behind it.
    if (int(item->itemID) < 0)
        return;
    CJQWPaintManager* manager = PaintManagerOf(m_pCommandBars);
    if (!manager)
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    manager->DrawListBoxControl(dc, reinterpret_cast<CJQWControl*>(item->itemData), CRect(item->rcItem),
        (item->itemState & ODS_SELECTED) != 0, TRUE, m_pCommandBars);
}

// Replaces the list box's own mouse handling for a press on an item, because that handling would
// track the button itself and leave no room for a drag. Selection, focus and notification are
// therefore done here by hand.
void CJQWCustomizeCommandsListBox::OnLButtonDown(UINT flags, CPoint point)
{
    if (m_pCommandBars)
        m_pCommandBars->SetCustomizeControl(nullptr);
    // The low word is the nearest item and the high word is nonzero when the point is outside.
    const LRESULT hit = ::SendMessageW(m_hWnd, LB_ITEMFROMPOINT, 0, MAKELPARAM(point.x, point.y));
    const int index = int(LOWORD(hit));
    // The tests run from left to right, so the selection changes just after the hit is known to be
    // good. With an empty list any index fails against the count of zero. Presses that fail go to
    // the list box as usual.
    if (HIWORD(hit) != 0 || !m_pCommandBars || index >= int(::SendMessageW(m_hWnd, LB_GETCOUNT, 0, 0))
        || ::SendMessageW(m_hWnd, LB_SETCURSEL, WPARAM(index), 0) == LB_ERR) {
        Default();
        return;
    }
    (void)flags;
    SetFocus();
    // LB_SETCURSEL does not notify the parent, so the message is sent from here. It is posted, and
    // the handler runs when a message loop next takes it, which can be the one in WaitForDrag.
    CWnd* notify = m_pNotify ? m_pNotify : GetParent();
    if (notify)
        notify->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), LBN_SELCHANGE), LPARAM(m_hWnd));
    CJQWControl* control = GetItemControl(index);
    if (!control || !WaitForDrag(point))
        return;
    // An empty "New Menu" is dragged as a deep copy, so every drop gets a popup bar of its own.
    CJQWCommandBar* popup = control->GetCommandBar();
    const BOOL clone = control->GetType() == JQW_CONTROL_POPUP && popup && popup->GetControlCount() == 0;
    CJQWControl* dragged = clone ? control->Clone(TRUE) : control;
    m_pCommandBars->GetDropSource()->DoDragDrop(dragged, TRUE);
    // Gives back the copy's creation reference once the drag has returned. A control taken
    // straight from the list belongs to its category and must not be released.
    if (clone)
        dragged->InternalRelease();
}

BOOL CJQWCustomizeCommandsListBox::WaitForDrag(CPoint start)
{
    // A click only selects (and focuses); the command goes with the pointer once it leaves the
    // drag rectangle with the button held.
    const HWND self = m_hWnd;
    CRect still(start, start);
    // With drag metrics of 4 and a press at x = 50 the rectangle runs from 46 to 54. The right
    // edge does not belong to it, so x = 53 is still a click and x = 54 starts a drag. The minimum
    // of 1 keeps the rectangle from being empty.
    still.InflateRect(std::max(1, ::GetSystemMetrics(SM_CXDRAG)), std::max(1, ::GetSystemMetrics(SM_CYDRAG)));
    ::SetCapture(self);
    BOOL drag = FALSE;
    // Ends by itself when another window takes the capture.
    while (::GetCapture() == self) {
        MSG msg {};
        // Looks without removing, so that the move which starts the drag can be left in the queue.
        // With nothing waiting, the thread sleeps until a message comes.
        if (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            ::WaitMessage();
            continue;
        }
        // The move that leaves the rectangle stays queued: the drag's own loop starts with it.
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == self && (msg.wParam & MK_LBUTTON)
            && !still.PtInRect(CPoint(short(LOWORD(DWORD(msg.lParam))), short(HIWORD(DWORD(msg.lParam)))))) {
            drag = TRUE;
            break;
        }
        // WM_QUIT is posted again with its exit code, because this inner loop has taken it from
        // the loop outside that must end.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        // Moves inside the rectangle are swallowed. A move without the left button means its
        // release went unseen, so the wait is over.
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == self) {
            if (!(msg.wParam & MK_LBUTTON))
                break;
            continue;
        }
        // Button release, right press and Escape end the wait as a plain click. They are not
        // dispatched; other messages, such as paints, still are.
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONDOWN
            || (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE))
            break;
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    // A dispatched message may have destroyed the list, or the capture may have moved on; just a
    // capture still held here is released.
    if (::IsWindow(self) && ::GetCapture() == self)
        ::ReleaseCapture();
    return drag && ::IsWindow(self);
}

// ---- The page ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJQWCustomizeCommandsPage, CPropertyPage)
    ON_LBN_SELCHANGE(100, &CJQWCustomizeCommandsPage::OnCategoryChange)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CJQWCustomizeCommandsPage::CJQWCustomizeCommandsPage(CJQWCustomizeSheet* sheet)
    : CPropertyPage(JQW_IDD_CUSTOMIZE_COMMANDS)
    , m_pSheet(sheet)
    , m_categories(sheet->GetCommandBars())
{
}

CJQWCustomizeCommandsPage::~CJQWCustomizeCommandsPage() = default;

// Makes one category per top-level submenu and skips entries without text or without a submenu.
// Submenus with equal names end up in one category. FALSE for a menu that cannot be loaded leaves
// the categories unchanged.
BOOL CJQWCustomizeCommandsPage::InsertCategoriesFromMenu(UINT menuId, BOOL expand)
{
    CMenu menu;
    if (!GetResourceManager()->LoadMenu(&menu, menuId))
        return FALSE;
    BOOL all = TRUE;
    const int count = menu.GetMenuItemCount();
    for (int i = 0; i < count; ++i) {
        CString text;
        menu.GetMenuString(UINT(i), text, MF_BYPOSITION);
        CMenu* submenu = menu.GetSubMenu(i);
        if (text.IsEmpty() || !submenu)
            continue;
        text = WithoutMnemonics(text);
        // Cuts off shortcut text after a tab: "File" followed by a tab and "Alt+F" gives "File". A
        // tab in first place is left alone, since cutting there would leave an empty name.
        const int tab = text.Find(u'\t');
        if (tab > 0)
            text = text.Left(tab);
        if (!m_categories.AddFromMenu(text, submenu, expand, FALSE))
            all = FALSE;
    }
    return all;
}

// Copies what the categories hold at the time of the call, so it belongs after the other inserts;
// commands added later are not included. A command found in two categories is listed twice.
void CJQWCustomizeCommandsPage::InsertAllCommands(UINT nameId, int index)
{
    // The copies are gathered in a temporary collection first. If the named category already
    // exists, its own list would otherwise grow while the loop reads it.
    CJQWControls* all = m_categories.MakeControls();
    for (int i = 0; i < m_categories.GetCount(); ++i) {
        CJQWControls* controls = m_categories.GetAt(i)->controls;
        for (int k = 0; k < controls->GetCount(); ++k)
            all->AddClone(controls->GetAt(k));
    }
    CJQWControls* made = m_categories.GetControls(LoadToolkitString(nameId), index);
    for (int k = 0; k < all->GetCount(); ++k)
        made->AddClone(all->GetAt(k));
    all->InternalRelease();
}

// Puts all entries of the menu's top level into one category, where InsertCategoriesFromMenu would
// make a category of each submenu.
BOOL CJQWCustomizeCommandsPage::InsertBuiltInMenus(UINT menuId, UINT nameId, int index)
{
    CMenu menu;
    if (!GetResourceManager()->LoadMenu(&menu, menuId))
        return FALSE;
    CJQWControls* controls = m_categories.GetControls(LoadToolkitString(nameId), index);
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        controls->AddMenuItem(&menu, i);
    return TRUE;
}

void CJQWCustomizeCommandsPage::InsertNewMenu(UINT nameId, int index)
{
    const CString name = LoadToolkitString(nameId);
    CJQWControls* controls = m_categories.GetControls(name, index);
    CJQWControl* popup = controls->Add(JQW_CONTROL_POPUP, 0);
    if (!popup)
        return;
    popup->SetCaption(name);
    if (auto* control = JQWDowncast<CJQWControlPopup>(popup)) {
        // The new bar has no controls, which is how the list's OnLButtonDown recognises a new menu
        // and drags a copy of it.
        CJQWPopupBar* bar = CJQWPopupBar::CreatePopupBar(m_pSheet->GetCommandBars());
        control->SetCommandBar(bar);
        // Gives up the creation reference after the control has received the bar; releasing it
        // earlier could destroy the bar before it is handed over.
        bar->InternalRelease();
    }
}

BOOL CJQWCustomizeCommandsPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_commandsList.SubclassDlgItem(101, this);
    m_commandsList.SetCommandBars(m_pSheet->GetCommandBars());
    // The list box asked for its row height when the dialog created it, before it was subclassed,
    // so OnChildNotify could not answer. The height is set here instead.
    m_commandsList.SendMessage(LB_SETITEMHEIGHT, 0, m_commandsList.ItemHeight());
    HWND categories = ::GetDlgItem(m_hWnd, 100);
    for (int i = 0; i < m_categories.GetCount(); ++i) {
        // A sorting list box may put the name in another row than i, so the category's index is
        // stored as item data with the row that was returned.
        const int row = int(::SendMessageW(categories, LB_ADDSTRING, 0, LPARAM(m_categories.GetAt(i)->name.GetString())));
        ::SendMessageW(categories, LB_SETITEMDATA, WPARAM(row), LPARAM(i));
    }
    ::SendMessageW(categories, LB_SETCURSEL, 0, 0);
    if (m_pSheet->GetCommandBars()->IsLayoutRTL()) {
        m_commandsList.ModifyStyleEx(0, WS_EX_LAYOUTRTL);
        ::SetWindowLongPtrW(categories, GWL_EXSTYLE,
            ::GetWindowLongPtrW(categories, GWL_EXSTYLE) | WS_EX_RIGHT | WS_EX_RTLREADING | WS_EX_LEFTSCROLLBAR);
    }
    // Paired with the removal in OnDestroy, which runs while the window handle is still valid, so
    // the manager keeps no handle of a closed page.
    GetMouseManager()->AddTrustedWindow(m_hWnd);
    // Selecting a row by message sends no LBN_SELCHANGE, so the commands of the first category are
    // loaded by a direct call.
    OnCategoryChange();
    return TRUE;
}

void CJQWCustomizeCommandsPage::OnDestroy()
{
    GetMouseManager()->RemoveTrustedWindow(m_hWnd);
    CPropertyPage::OnDestroy();
}

void CJQWCustomizeCommandsPage::OnCategoryChange()
{
    HWND categories = ::GetDlgItem(m_hWnd, 100);
    // Empties the list before looking at the selection, so with no category chosen it stays empty.
    // Just the pointers go; the controls remain with their category.
    m_commandsList.SendMessage(LB_RESETCONTENT, 0, 0);
    const int row = int(::SendMessageW(categories, LB_GETCURSEL, 0, 0));
    if (row < 0)
        return;
    JQW_CUSTOMIZE_CATEGORY* entry = m_categories.GetAt(int(::SendMessageW(categories, LB_GETITEMDATA, WPARAM(row), 0)));
    if (!entry)
        return;
    // What is added is the control's address in place of a string. GetItemControl and DrawItem
    // read it back as item data, which relies on an owner-drawn list box that stores no strings.
    for (int i = 0; i < entry->controls->GetCount(); ++i)
        m_commandsList.SendMessage(LB_ADDSTRING, 0, LPARAM(entry->controls->GetAt(i)));
}
