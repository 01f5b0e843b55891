/*
 * Moves values between a dialog's controls and the members of a plain record, driven by a table
 * with one entry per value. UpdateData and the fill at opening both arrive at DoDataExchange, and
 * ExchangeOne handles either direction according to the entry's kind. OnInitDialog fixes the order
 * of opening: fonts and swatch, PrepareControls, the fill, ControlsFilled, then the first focus.
 * Commands and slider moves are offered to the derived dialog through its hooks. The colour
 * bypasses the exchange and is written as soon as it is picked.
 */
#include "app/properties/PropertyDialog.h"

#include "AppPropertyResources.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/CommonDialogs.h"
#include "platform/framework/CommonDialog.h"
#include "platform/framework/DataExchange.h"
#include "resources/StringTable.h"
#include "toolkit/controls/AuxData.h"

#include <algorithm>
#include <cwctype>

namespace {

// Widens to long long so that one return type holds every numeric member unchanged: an int of -1
// stays -1 and a DWORD of 4294967295 stays positive. A text member reads as 0.
long long ReadMember(const MemberRef& member)
{
    return std::visit(
        [](auto* value) -> long long {
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(value)>, std::u16string>)
                return 0;
            else
                return static_cast<long long>(*value);
        },
        member);
}

// Narrows to the member's own type without a range check: 65537 written to a WORD becomes 1. A
// text member is left alone.
void WriteMember(const MemberRef& member, long long number)
{
    std::visit(
        [number](auto* value) {
            using T = std::remove_pointer_t<decltype(value)>;
            // Must be a compile-time test, as the visitor is also built for the string pointer,
            // where the cast to a number's type would not be meant.
            if constexpr (!std::is_same_v<T, std::u16string>)
                *value = static_cast<T>(number);
        },
        member);
}

// std::get throws if the entry points at a number, so only the text kinds may come here.
std::u16string& TextMember(const MemberRef& member) { return *std::get<std::u16string*>(member); }

// The sizes are compared first, which keeps std::equal from running past the end of b.
bool SameWithoutCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
        return std::towlower(wint_t(x)) == std::towlower(wint_t(y));
    });
}

std::u16string ListEntryText(HWND list, int index)
{
    const LRESULT length = ::SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(index), 0);
    if (length < 0)
        return {};
    // The reported length leaves out the terminator that CB_GETLBTEXT writes. For "Blue" the
    // length is 4, the buffer holds 5, and the resize cuts it back to 4.
    std::u16string text(size_t(length) + 1, u'\0');
    ::SendMessageW(list, CB_GETLBTEXT, WPARAM(index), LPARAM(text.data()));
    text.resize(size_t(length));
    return text;
}

// Number kinds work on a local copy: the member is read, the DDX call shows or replaces the copy,
// and the copy is written back. While filling, this normally stores the value that was already
// there.
void ExchangeOne(CDataExchange* dx, CPropertyDialog& dialog, const PropertyControl& control)
{
    const bool save = dx->m_bSaveAndValidate != FALSE;
    HWND dialogWindow = dialog.GetSafeHwnd();
    switch (control.kind) {
    case ControlKind::SignedNumber: {
        int value = int(ReadMember(control.member));
        DDX_Text(dx, control.id, value);
        WriteMember(control.member, value);
        return;
    }
    case ControlKind::UnsignedNumber: {
        // The UINT local selects the unsigned form of DDX_Text. A member of -1 would therefore be
        // shown as 4294967295.
        UINT value = UINT(ReadMember(control.member));
        DDX_Text(dx, control.id, value);
        WriteMember(control.member, value);
        return;
    }
    case ControlKind::Text: {
        CString value(TextMember(control.member));
        DDX_Text(dx, control.id, value);
        TextMember(control.member) = std::u16string(value.GetString());
        return;
    }
    case ControlKind::Check: {
        // Any non-zero member is shown as ticked and normalised: a 5 becomes 1 in the record
        // already during the fill.
        int value = ReadMember(control.member) != 0 ? 1 : 0;
        DDX_Check(dx, control.id, value);
        WriteMember(control.member, value);
        return;
    }
    case ControlKind::Slider: {
        int value = int(ReadMember(control.member));
        DDX_Slider(dx, control.id, value);
        WriteMember(control.member, value);
        return;
    }
    case ControlKind::Swatch:
        return; // the dialog keeps the colour with its swatch
    case ControlKind::Radio: {
        if (save) {
            // If no button is checked, nothing is written and the member keeps its value.
            for (const auto& [button, value] : control.radios)
                if (::IsDlgButtonChecked(dialogWindow, button) == BST_CHECKED)
                    WriteMember(control.member, value);
            return;
        }
        const long long current = ReadMember(control.member);
        // The first button stands in for a value that no button has: with values 0 and 1, a member
        // of 7 checks the button listed first. The list of buttons must not be empty.
        int chosen = control.radios.front().first;
        for (const auto& [button, value] : control.radios)
            if (value == current)
                chosen = button;
        // Sets every button of the entry, so a check left by the template cannot stay beside the
        // chosen one.
        for (const auto& radio : control.radios)
            ::CheckDlgButton(dialogWindow, radio.first, radio.first == chosen ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    case ControlKind::ListByData: {
        HWND list = ::GetDlgItem(dialogWindow, control.id);
        if (save) {
            const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
            // With nothing selected the member is left as it is, so a value the list does not know
            // survives OK when noSelectionForOtherValues is set.
            if (index >= 0)
                WriteMember(control.member, ::SendMessageW(list, CB_GETITEMDATA, WPARAM(index), 0));
            return;
        }
        const long long current = ReadMember(control.member);
        const int count = int(::SendMessageW(list, CB_GETCOUNT, 0, 0));
        // Index -1 clears the selection, 0 falls back to the first entry. Should two entries carry
        // the same data, the later one wins.
        int chosen = control.noSelectionForOtherValues ? -1 : 0;
        for (int i = 0; i < count; ++i)
            if (::SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0) == current)
                chosen = i;
        ::SendMessageW(list, CB_SETCURSEL, WPARAM(chosen), 0);
        return;
    }
    case ControlKind::ListByText: {
        HWND list = ::GetDlgItem(dialogWindow, control.id);
        if (save) {
            const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
            // Unlike the list by data, no selection stores an empty string, so a name missing from
            // the list is dropped at the next save.
            TextMember(control.member) = index >= 0 ? ListEntryText(list, int(index)) : std::u16string();
            return;
        }
        const int count = int(::SendMessageW(list, CB_GETCOUNT, 0, 0));
        int chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i)
            if (SameWithoutCase(ListEntryText(list, i), TextMember(control.member)))
                chosen = i;
        ::SendMessageW(list, CB_SETCURSEL, WPARAM(chosen), 0);
        return;
    }
    }
}

bool IsEditBox(HWND window)
{
    WCHAR name[16] = {};
    ::GetClassNameW(window, name, 16);
    return std::u16string_view(name) == u"Edit";
}

bool IsSlider(HWND window)
{
    WCHAR name[32] = {};
    ::GetClassNameW(window, name, 32);
    return std::u16string_view(name) == TRACKBAR_CLASSW;
}

bool IsRadioButton(HWND window)
{
    // The low four bits of a button's style are a type number, not separate flags, so they are
    // masked out and compared whole.
    const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE) & 0x0F;
    return style == BS_RADIOBUTTON || style == BS_AUTORADIOBUTTON;
}

} // namespace

// The entries made by these shorthands hold the member's address, not a copy, so the record must
// outlive the dialog.
PropertyControl SignedBox(int id, int& member) { return { ControlKind::SignedNumber, id, &member, {} }; }
PropertyControl UnsignedBox(int id, int& member) { return { ControlKind::UnsignedNumber, id, &member, {} }; }
PropertyControl TextBox(int id, std::u16string& member) { return { ControlKind::Text, id, &member, {} }; }
PropertyControl CheckBox(int id, int& member) { return { ControlKind::Check, id, &member, {} }; }
PropertyControl SliderPosition(int id, int& member) { return { ControlKind::Slider, id, &member, {} }; }
PropertyControl ColorSwatch(DWORD& member) { return { ControlKind::Swatch, IDC_COLOR_SWATCH, &member, {} }; }

// Needs at least one button, since the first one supplies the entry's id and the fallback choice.
PropertyControl RadioChoice(MemberRef member, std::initializer_list<std::pair<int, int>> buttons)
{
    return { ControlKind::Radio, buttons.begin()->first, member, buttons };
}

PropertyControl ListEntryByData(int id, MemberRef member, bool noSelectionForOtherValues)
{
    return { ControlKind::ListByData, id, member, {}, noSelectionForOtherValues };
}

PropertyControl ListEntryByText(int id, std::u16string& member) { return { ControlKind::ListByText, id, &member, {} }; }

CPropertyDialog::CPropertyDialog(UINT templateId, std::vector<PropertyControl> controls, std::vector<int> boldHeadings)
    : CDialog(templateId)
    , m_controls(std::move(controls))
    , m_boldHeadings(std::move(boldHeadings))
{
    // Keeps the dialog templates in programs that link the library statically.
    static const void* volatile table = &AppPropertyResources;
    (void)table;
}

BOOL CPropertyDialog::OnInitDialog()
{
    HFONT bold = static_cast<HFONT>(GetGlobalAuxData().fontBold.GetSafeHandle());
    for (int heading : m_boldHeadings)
        ::SendMessageW(::GetDlgItem(m_hWnd, heading), WM_SETFONT, WPARAM(bold), FALSE);
    // Dialogs may finish their table after construction; it is read here.
    for (const PropertyControl& control : m_controls)
        if (control.kind == ControlKind::Swatch)
            m_swatchColor = std::get<DWORD*>(control.member);
    // Without a swatch entry the pointer stays null, and OnCommand then treats the colour button's
    // id like any other control.
    if (m_swatchColor) {
        m_swatch.SubclassDlgItem(IDC_COLOR_SWATCH, this);
        m_swatch.m_crColor = *m_swatchColor;
    }
    // List entries and slider ranges have to exist before the fill, which selects among the
    // entries present and sets positions within the range.
    PrepareControls();
    CDialog::OnInitDialog(); // fills the controls
    ControlsFilled();
    // The first stop may be a radio group: the focus goes to its checked button, since focusing
    // another one would choose it.
    HWND first = ::GetNextDlgTabItem(m_hWnd, nullptr, FALSE);
    if (!first)
        return TRUE;
    HWND focus = first;
    if (IsRadioButton(first) && ::SendMessageW(first, BM_GETCHECK, 0, 0) != BST_CHECKED) {
        // The group runs up to the next control that starts one.
        for (HWND item = ::GetWindow(first, GW_HWNDNEXT); item && !(::GetWindowLongPtrW(item, GWL_STYLE) & WS_GROUP);
             item = ::GetWindow(item, GW_HWNDNEXT))
            if (IsRadioButton(item) && ::SendMessageW(item, BM_GETCHECK, 0, 0) == BST_CHECKED) {
                focus = item;
                break;
            }
    }
    // A dialog that starts with a choice of modes or a slider is typed into at once: the first
    // box open for typing takes the focus, so "20" typed as the dialog opens lands in a value,
    // not on a radio button or a slider that shows no cue.
    if (IsRadioButton(first) || IsSlider(first))
        for (HWND item = first; item; item = ::GetNextDlgTabItem(m_hWnd, item, FALSE)) {
            // Visibility is read from the style bit because IsWindowVisible would say no for each
            // control while the dialog itself is hidden.
            if (IsEditBox(item) && ::IsWindowEnabled(item) && (::GetWindowLongPtrW(item, GWL_STYLE) & WS_VISIBLE)) {
                focus = item;
                break;
            }
            // GetNextDlgTabItem wraps round at the end, so coming back to the first stop must end
            // the search; otherwise a dialog with no open box would loop for ever.
            if (::GetNextDlgTabItem(m_hWnd, item, FALSE) == first)
                break;
        }
    // The dialog is still hidden; the focus is given when it is first activated. It goes the
    // dialog manager's way, which selects an edit's text, so typing replaces the value.
    m_initialFocus = focus;
    ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, WPARAM(focus), TRUE);
    // FALSE tells the system that the focus is already chosen; TRUE would let it move to the
    // default control.
    return FALSE;
}

void CPropertyDialog::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    Exchange(dx, *this, m_controls);
}

// Entries run in table order, which is therefore also the order in which unreadable numbers are
// reported.
void CPropertyDialog::Exchange(CDataExchange* dx, CPropertyDialog& dialog, const std::vector<PropertyControl>& controls)
{
    for (const PropertyControl& control : controls)
        ExchangeOne(dx, dialog, control);
}

BOOL CPropertyDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(DWORD(wParam));
    const int code = HIWORD(DWORD(wParam));
    // A non-zero lParam means the command came from a control and not from a menu or an
    // accelerator.
    if (lParam != 0 && id == IDC_CHOOSE_COLOR && code == BN_CLICKED && m_swatchColor) {
        CColorDialog picker(*m_swatchColor, CC_RGBINIT, this);
        if (picker.DoModal() == IDOK) {
            *m_swatchColor = picker.GetColor();
            // The picked colour is already in the record at this point; the swatch keeps its own
            // copy, which must follow before the repaint.
            m_swatch.m_crColor = *m_swatchColor;
            m_swatch.Invalidate();
        }
        return TRUE;
    }
    // OK and Cancel never reach the hook, so a dialog's own handler cannot swallow them.
    if (lParam != 0 && id != IDOK && id != IDCANCEL && OnControlCommand(id, code))
        return TRUE;
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CPropertyDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE && LOWORD(DWORD(wParam)) != WA_INACTIVE && m_initialFocus) {
        HWND focus = m_initialFocus;
        // Cleared before the message is sent, so the first focus is given once and later
        // activations keep whatever control the user was in.
        m_initialFocus = nullptr;
        if (::IsWindow(focus)) {
            ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, WPARAM(focus), TRUE);
            // Returns without the base class, whose handling of activation could put the focus
            // elsewhere.
            return 0;
        }
    }
    // A zero lParam would mean the window's own scroll bar. The base class runs first, and its
    // result is returned whatever the hook does.
    if ((message == WM_HSCROLL || message == WM_VSCROLL) && lParam != 0) {
        LRESULT result = CDialog::WindowProc(message, wParam, lParam);
        OnSliderMoved(::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)));
        return result;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}

void CPropertyDialog::EnableControls(std::initializer_list<int> ids, bool enable)
{
    for (int id : ids)
        ::EnableWindow(::GetDlgItem(m_hWnd, id), enable ? TRUE : FALSE);
}

std::u16string CPropertyDialog::ControlText(int id) const
{
    HWND control = ::GetDlgItem(m_hWnd, id);
    // The length leaves out the terminator, hence the extra unit in the buffer and the cut
    // afterwards. An empty box gives an empty string.
    const int length = ::GetWindowTextLengthW(control);
    std::u16string text(size_t(length) + 1, u'\0');
    ::GetWindowTextW(control, text.data(), length + 1);
    text.resize(size_t(length));
    return text;
}

void CPropertyDialog::SetControlText(int id, const std::u16string& text)
{
    ::SetWindowTextW(::GetDlgItem(m_hWnd, id), text.c_str());
}

int CPropertyDialog::AddListEntry(int id, const std::u16string& text, LPARAM data)
{
    HWND list = ::GetDlgItem(m_hWnd, id);
    // In a sorted list this is the entry's place at the moment of adding; a later entry may shift
    // it, while its item data moves along with it.
    const int index = int(::SendMessageW(list, CB_ADDSTRING, 0, LPARAM(text.c_str())));
    ::SendMessageW(list, CB_SETITEMDATA, WPARAM(index), data);
    return index;
}

void CPropertyDialog::ShowMessage(UINT stringId, UINT type)
{
    AfxMessageBox(LoadStringText(stringId).c_str(), type);
}

void CPropertyDialog::FocusDefaultButton()
{
    // The focus left on a push button makes it the default one; the dialog's own default
    // takes it back with the focus.
    const LRESULT defId = ::SendMessageW(m_hWnd, DM_GETDEFID, 0, 0);
    // The high word tells whether the dialog has a default button and the low word is its id;
    // without one, OK is used. A missing or disabled button leaves the focus where it is.
    const int id = HIWORD(DWORD(defId)) == DC_HASDEFID ? LOWORD(DWORD(defId)) : IDOK;
    if (HWND button = ::GetDlgItem(m_hWnd, id); button && ::IsWindowEnabled(button))
        ::SendMessageW(m_hWnd, WM_NEXTDLGCTL, WPARAM(button), TRUE);
}

void CPropertyDialog::RefuseAt(int controlId, UINT stringId)
{
    // The message comes first: its box takes the focus, so a focus set earlier would not be the
    // last word.
    ShowMessage(stringId, MB_OK | MB_ICONEXCLAMATION);
    if (HWND field = ::GetDlgItem(m_hWnd, controlId)) {
        ::SetFocus(field);
        ::SendMessageW(field, EM_SETSEL, 0, -1);
    }
}

std::u16string CPropertyDialog::BrowseForFolder(UINT titleStringId, const std::u16string& start)
{
    // The folder the field names already is where the user goes on from (D420).
    const size_t first = start.find_first_not_of(u" \t");
    // Trims blanks and tabs from both ends. With two leading blanks and a seven-character path,
    // first is 2 and the last kept index is 8, so 8 + 1 - 2 = 7 characters remain.
    const std::u16string folder
        = first == std::u16string::npos ? std::u16string() : start.substr(first, start.find_last_not_of(u" \t") + 1 - first);
    const std::u16string title = LoadStringText(titleStringId);
    // The picker writes the chosen folder's display name here and expects room for MAX_PATH
    // characters; the result is taken from the item list instead.
    WCHAR name[MAX_PATH] = {};
    BROWSEINFOW info {};
    info.hwndOwner = m_hWnd;
    info.pszDisplayName = name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    // A callback cannot capture, so the start path travels through lParam. TRUE marks it as a path
    // string and not an item list, and folder must live until the picker returns.
    info.lpfn = [](HWND picker, UINT message, LPARAM, LPARAM data) {
        if (message == BFFM_INITIALIZED && data)
            ::SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, data);
        return 0;
    };
    info.lParam = folder.empty() ? 0 : LPARAM(folder.c_str());
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    // Null means the picker was cancelled; callers see the empty string and leave their field
    // unchanged.
    if (!chosen)
        return {};
    // The path whole: a folder deeper than MAX_PATH characters is taken as the same one typed is.
    WCHAR* path = nullptr;
    std::u16string result;
    // An item with no file system path fails here and also gives an empty result. The path and the
    // item list belong to this function and are both released below.
    if (SUCCEEDED(::SHGetNameFromIDList(chosen, SIGDN_FILESYSPATH, &path)))
        result = path;
    ::CoTaskMemFree(path);
    ::ILFree(chosen);
    return result;
}
