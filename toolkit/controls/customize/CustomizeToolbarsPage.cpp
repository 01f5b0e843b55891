/*
 * Lists the toolbars with check boxes that show and hide them, and makes, renames, deletes or
 * resets the selected one. A row finds its bar through item data holding the bar's index in the
 * command bars collection, so the list is rebuilt by RefreshToolbarsList after a bar is added or
 * removed; a rename leaves the indexes alone and patches its row in place. The name dialog only
 * checks the name and picks an id. The page makes the change itself once the dialog returns IDOK.
 */
#include "toolkit/controls/customize/CustomizeToolbarsPage.h"

#include "platform/framework/DC.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/DataExchange.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/MessageBox.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/controls/customize/CustomizeSheet.h"
#include "toolkit/drawing/ResourceManager.h"

namespace {

// Gives null both for a null object and for an object of another class, so callers need a single
// test. The static_cast is sound only because IsKindOf has run first.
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

// `except` is the bar being renamed, which may keep its own title; null compares against every
// bar.
bool TitleTaken(const CJQWCommandBars* bars, const CString& name, const CJQWCommandBar* except)
{
    for (int i = 0; i < bars->GetCount(); ++i) {
        CJQWToolBar* bar = bars->GetToolBar(i);
        if (bar != except && bar->GetTitle() == name)
            return true;
    }
    return false;
}

bool IdTaken(const CJQWCommandBars* bars, UINT id)
{
    for (int i = 0; i < bars->GetCount(); ++i)
        if (bars->GetToolBar(i)->GetBarID() == id)
            return true;
    return false;
}

} // namespace

// ---- The check list ------------------------------------------------------------------------------

void CJQWCustomizeToolbarsPageCheckListBox::DrawItem(DRAWITEMSTRUCT* item)
{
    // An empty list box sends item -1, which is negative once cast to int. An action that only
    // moves the focus draws nothing.
    if (int(item->itemID) < 0 || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)))
        return;
    CDC* dc = CDC::FromHandle(item->hDC);
    CRect rect = item->rcItem;
    // Centres the box in the row: a 13-pixel box in a 17-pixel row starts 2 pixels down.
    CRect check(rect.left + 1, rect.top + (rect.Height() - m_checkSize.cy) / 2, 0, 0);
    check.right = check.left + m_checkSize.cx;
    check.bottom = check.top + m_checkSize.cy;
    // The frame control covers only the box itself, so the strip around it is cleared first over
    // the full row height. It stays in the window colour even for a selected row: with the row at
    // 0 the box spans 1 to 14 and the highlight starts at 17.
    dc->FillSolidRect(CRect(rect.left, rect.top, check.right + 3, rect.bottom), ::GetSysColor(COLOR_WINDOW));
    UINT state = DFCS_BUTTONCHECK;
    if (GetCheck(int(item->itemID)) == 1)
        state |= DFCS_CHECKED;
    dc->DrawFrameControl(check, DFC_BUTTON, state);
    rect.left = check.right + 3;

    const BOOL enabled = IsWindowEnabled() && IsEnabled(int(item->itemID));
    const BOOL selected = (item->itemState & ODS_SELECTED) != 0;
    // These grey defaults stand for a disabled row, which therefore shows no highlight even when
    // selected.
    COLORREF text = RGB(128, 128, 128), back = ::GetSysColor(COLOR_WINDOW);
    if (enabled) {
        text = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    }
    dc->SetTextColor(text);
    dc->SetBkColor(back);
    CRect textRect = rect;
    textRect.left += 2;
    // The empty string prints nothing; ETO_OPAQUE fills the rectangle with the background colour
    // before the text goes on top.
    dc->ExtTextOut(textRect.left, textRect.top, ETO_OPAQUE, rect, CString(), nullptr);
    dc->DrawText(GetText(int(item->itemID)), textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    if (item->itemState & ODS_FOCUS)
        dc->DrawFocusRect(rect);
}

// ---- The new-toolbar dialog ------------------------------------------------------------------------

CJQWNewToolbarDlg::CJQWNewToolbarDlg(CWnd* parent, CJQWCommandBars* commandBars, CJQWCommandBar* bar)
    : CDialog(JQW_IDD_NEW_TOOLBAR, parent)
    , m_pBar(bar)
    , m_pCommandBars(commandBars)
{
}

// Tries 1, 2, 3 and so on: with "Custom 1" and "Custom 3" in use the result is "Custom 2". The
// loaded format must contain the number, since otherwise each pass would build the same name and a
// taken one would never let the loop end.
CString CJQWNewToolbarDlg::ProposeName(const CJQWCommandBars* commandBars)
{
    const CString format = LoadToolkitString(JQW_IDS_CUSTOM_TOOLBAR_NAME);
    CString name;
    int number = 1;
    // A match starts the scan again with the next number: names may be in any order.
    for (;;) {
        name.Format(format.GetString(), number);
        if (!TitleTaken(commandBars, name, nullptr))
            return name;
        ++number;
    }
}

// The end value is exclusive, so the range 0xE800 to 0xE8FE gives room for 255 bars. An id freed
// by a deleted bar is found again, because the scan starts from the bottom each time.
UINT CJQWNewToolbarDlg::ChooseId(const CJQWCommandBars* commandBars)
{
    UINT id = JQW_FIRST_CUSTOM_TOOLBAR_ID;
    while (id < JQW_CUSTOM_TOOLBAR_ID_END && IdTaken(commandBars, id))
        ++id;
    return id < JQW_CUSTOM_TOOLBAR_ID_END ? id : 0;
}

BOOL CJQWNewToolbarDlg::OnInitDialog()
{
    if (m_pBar) {
        // The name must be set before the base call, which runs DoDataExchange and so fills the
        // edit box from m_strToolbar.
        m_strToolbar = m_pBar->GetTitle();
        CDialog::OnInitDialog();
        SetWindowText(LoadToolkitString(JQW_IDS_RENAME_TOOLBAR));
        return TRUE;
    }
    m_strToolbar = ProposeName(m_pCommandBars);
    return CDialog::OnInitDialog();
}

void CJQWNewToolbarDlg::DoDataExchange(CDataExchange* exchange)
{
    CDialog::DoDataExchange(exchange);
    DDX_Text(exchange, 100, m_strToolbar);
}

// The loaded text serves as a format only when there is an argument; otherwise it is shown as it
// stands.
int CJQWNewToolbarDlg::Message(UINT stringId, UINT type, const CString& argument)
{
    CString text = LoadToolkitString(stringId);
    if (!argument.IsEmpty()) {
        CString formatted;
        formatted.Format(text.GetString(), argument.GetString());
        text = formatted;
    }
    CString title = AfxGetApp() ? CString(AfxGetApp()->m_pszAppName) : CString();
    return ::MessageBoxW(m_hWnd, text.GetString(), title.GetString(), type);
}

// Blank and duplicate names leave the dialog open for another try. Running out of ids closes it as
// cancelled, because no other name would help. A rename needs no id and skips that step.
void CJQWNewToolbarDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_strToolbar.IsEmpty()) {
        Message(JQW_IDS_TOOLBAR_NAME_BLANK, MB_ICONERROR);
        return;
    }
    if (!m_pBar) {
        m_nNewID = ChooseId(m_pCommandBars);
        if (m_nNewID == 0) {
            Message(JQW_IDS_TOOLBAR_LIMIT, MB_ICONERROR);
            EndDialog(IDCANCEL);
            return;
        }
    }
    // When renaming, m_pBar is left out of the search, so pressing OK with the name unchanged is
    // accepted.
    if (TitleTaken(m_pCommandBars, m_strToolbar, m_pBar)) {
        Message(JQW_IDS_TOOLBAR_NAME_EXISTS, MB_ICONERROR, m_strToolbar);
        return;
    }
    EndDialog(IDOK);
}

// ---- The page --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CJQWCustomizeToolbarsPage, CPropertyPage)
    ON_CONTROL(CLBN_CHKCHANGE, 100, &CJQWCustomizeToolbarsPage::OnCheckChange)
    ON_LBN_SELCHANGE(100, &CJQWCustomizeToolbarsPage::OnSelectionChange)
    ON_BN_CLICKED(101, &CJQWCustomizeToolbarsPage::OnNew)
    ON_BN_CLICKED(102, &CJQWCustomizeToolbarsPage::OnRename)
    ON_BN_CLICKED(103, &CJQWCustomizeToolbarsPage::OnDelete)
    ON_BN_CLICKED(104, &CJQWCustomizeToolbarsPage::OnResetBar)
END_MESSAGE_MAP()

CJQWCustomizeToolbarsPage::CJQWCustomizeToolbarsPage(CJQWCustomizeSheet* sheet)
    : CPropertyPage(JQW_IDD_CUSTOMIZE_TOOLBARS)
    , m_pSheet(sheet)
{
}

BOOL CJQWCustomizeToolbarsPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The list must be attached before RefreshToolbarsList, which works by sending messages to its
    // window.
    m_checkList.SubclassDlgItem(100, this);
    if (m_pSheet->GetCommandBars()->IsLayoutRTL())
        m_checkList.ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    RefreshToolbarsList();
    return TRUE;
}

// A row of -1, which the list reports when nothing is selected, gives null. Row and bar index
// differ once a bar is left out: with bars 0, 1 and 2 and bar 1 skipped, row 1 holds index 2.
CJQWCommandBar* CJQWCustomizeToolbarsPage::BarAt(int row) const
{
    if (row < 0 || row >= m_checkList.GetCount())
        return nullptr;
    return m_pSheet->GetCommandBars()->GetToolBar(int(m_checkList.SendMessage(LB_GETITEMDATA, WPARAM(row), 0)));
}

void CJQWCustomizeToolbarsPage::RefreshToolbarsList()
{
    const int selected = int(m_checkList.SendMessage(LB_GETCURSEL, 0, 0));
    // The selection is remembered as a bar index, because row numbers may change in the rebuild.
    // After a removal, whichever listed bar now has that index is selected.
    const int selectedBar = selected >= 0 ? int(m_checkList.SendMessage(LB_GETITEMDATA, WPARAM(selected), 0)) : -1;
    const int top = int(m_checkList.SendMessage(LB_GETTOPINDEX, 0, 0));
    m_checkList.ResetContent();
    CJQWCommandBars* bars = m_pSheet->GetCommandBars();
    for (int i = 0; i < bars->GetCount(); ++i) {
        CJQWToolBar* bar = bars->GetToolBar(i);
        // A bar the user cannot close is listed only while it is visible, as its box could not be
        // used to bring it back.
        if (!bar->IsCustomizeDialogPresent() || !(bar->IsCloseable() || bar->IsVisible()))
            continue;
        const int row = m_checkList.AddString(bar->GetTitle().GetString());
        m_checkList.SetCheck(row, bar->IsVisible() ? 1 : 0);
        m_checkList.SendMessage(LB_SETITEMDATA, WPARAM(row), LPARAM(i));
        if (i == selectedBar)
            m_checkList.SendMessage(LB_SETCURSEL, WPARAM(row), 0);
    }
    m_checkList.SendMessage(LB_SETTOPINDEX, WPARAM(top), 0);
    UpdateButtons();
}

void CJQWCustomizeToolbarsPage::UpdateButtons()
{
    CJQWToolBar* bar = JQWDowncast<CJQWToolBar>(BarAt(int(m_checkList.SendMessage(LB_GETCURSEL, 0, 0))));
    // Both flags are false when no toolbar is selected, which disables Reset, Rename and Delete
    // together.
    const BOOL builtIn = bar && bar->IsBuiltIn();
    const BOOL custom = bar && !bar->IsBuiltIn();
    // New first: a button that loses its use while it has the focus (Delete, once its bar is
    // gone) leaves the keyboard with the sheet itself, Tab going on from its place (D512, D580).
    ::EnableWindow(::GetDlgItem(m_hWnd, 101), TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, 104), builtIn);
    ::EnableWindow(::GetDlgItem(m_hWnd, 102), custom);
    ::EnableWindow(::GetDlgItem(m_hWnd, 103), custom);
}

void CJQWCustomizeToolbarsPage::OnSelectionChange()
{
    UpdateButtons();
}

// The list has already flipped the box when this runs, so its new state is what the bar gets. A
// bar that cannot be closed has its box ticked again. The refresh then reads the visibility back
// from the bars.
void CJQWCustomizeToolbarsPage::OnCheckChange()
{
    const int row = int(m_checkList.SendMessage(LB_GETCURSEL, 0, 0));
    CJQWCommandBar* bar = BarAt(row);
    if (!bar)
        return;
    if (bar->IsCloseable())
        bar->SetVisible(m_checkList.GetCheck(row) == 1);
    else
        m_checkList.SetCheck(row, 1);
    RefreshToolbarsList();
}

void CJQWCustomizeToolbarsPage::OnNew()
{
    CJQWCommandBars* bars = m_pSheet->GetCommandBars();
    CJQWNewToolbarDlg dialog(m_pSheet, bars, nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    CJQWToolBar* bar = bars->CreateCustomToolBar(dialog.m_strToolbar, dialog.m_nNewID, FALSE);
    RefreshToolbarsList();
    // The site is told by SendMessage, so its handler has finished before this method returns.
    // Nothing is sent if creation gave no bar or the site has no window.
    if (bar && bars->GetSite() && bars->GetSite()->GetSafeHwnd())
        bars->GetSite()->SendMessage(JQWM_CUSTOM_TOOLBAR_CREATED, 0, LPARAM(bar));
}

void CJQWCustomizeToolbarsPage::OnRename()
{
    const int row = int(m_checkList.SendMessage(LB_GETCURSEL, 0, 0));
    CJQWToolBar* bar = JQWDowncast<CJQWToolBar>(BarAt(row));
    if (!bar || bar->IsBuiltIn())
        return;
    CJQWNewToolbarDlg dialog(m_pSheet, m_pSheet->GetCommandBars(), bar);
    if (dialog.DoModal() != IDOK)
        return;
    bar->SetTitle(dialog.m_strToolbar);
    bar->Redraw();
    // A list box cannot change a row's text, so the row is deleted and inserted again. Its index,
    // check and selection go with the old row and are saved here to be put back.
    const LPARAM data = m_checkList.SendMessage(LB_GETITEMDATA, WPARAM(row), 0);
    const int check = m_checkList.GetCheck(row);
    m_checkList.DeleteString(row);
    m_checkList.InsertString(row, dialog.m_strToolbar.GetString());
    m_checkList.SetCheck(row, check);
    m_checkList.SendMessage(LB_SETITEMDATA, WPARAM(row), data);
    m_checkList.SendMessage(LB_SETCURSEL, WPARAM(row), 0);
    UpdateButtons();
}

void CJQWCustomizeToolbarsPage::OnDelete()
{
    CJQWToolBar* bar = JQWDowncast<CJQWToolBar>(BarAt(int(m_checkList.SendMessage(LB_GETCURSEL, 0, 0))));
    if (!bar || bar->IsBuiltIn())
        return;
    CString text;
    text.Format(LoadToolkitString(JQW_IDS_DELETE_TOOLBAR).GetString(), bar->GetTitle().GetString());
    if (m_pSheet->ShowMessage(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    CJQWCommandBars* bars = m_pSheet->GetCommandBars();
    // The site hears of the deletion before the bar is removed, while the pointer it receives
    // still names a bar in the collection.
    if (bars->GetSite() && bars->GetSite()->GetSafeHwnd())
        bars->GetSite()->SendMessage(JQWM_CUSTOM_TOOLBAR_DELETING, 0, LPARAM(bar));
    bars->RemoveToolBar(bar);
    RefreshToolbarsList();
}

void CJQWCustomizeToolbarsPage::OnResetBar()
{
    CJQWToolBar* bar = JQWDowncast<CJQWToolBar>(BarAt(int(m_checkList.SendMessage(LB_GETCURSEL, 0, 0))));
    // The opposite test to OnRename and OnDelete: only built-in bars can be reset.
    if (!bar || !bar->IsBuiltIn())
        return;
    CString text;
    text.Format(LoadToolkitString(JQW_IDS_RESET_TOOLBAR).GetString(), bar->GetTitle().GetString());
    if (m_pSheet->ShowMessage(text, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    bar->ResetControls(FALSE);
    RefreshToolbarsList();
}
