/*
 * Collects and checks the settings for zipping, a gallery, e-mail, FTP and photo upload. The
 * constructors give the base dialog a table tying control ids to members of the caller's record,
 * and UpdateData(TRUE) pulls the controls into that record. OnOK does this too, stops at the first
 * value that fails its test with the dialog still open, and reaches EndDialog(IDOK) once the tests
 * pass. Browse buttons and the theme list also run the exchange, so the record can change before
 * OK. The upload dialog also keeps a list of accounts outside its table.
 */
#include "app/properties/PostProcessActionDialogs.h"

#include "app/SettingsStore.h"
#include "app/VornaltApp.h"
#include "engine/ProgramData.h"
#include "platform/base/Path.h"
#include "platform/framework/CommonDialog.h"
#include "postprocess/flickr/FlickrAuthDlg.h"
#include "resources/StringTable.h"

namespace {
// What OK refuses, each naming its field.
constexpr UINT IDS_MAIL_NO_HOST = 3201;
constexpr UINT IDS_MAIL_NO_FROM = 3202;
constexpr UINT IDS_MAIL_NO_RECIPIENTS = 3203;
constexpr UINT IDS_MAIL_BAD_PORT = 3204;
constexpr UINT IDS_GALLERY_NO_FOLDER = 3205;
constexpr UINT IDS_GALLERY_NO_THUMBNAILS = 3206;
constexpr UINT IDS_ZIP_NO_PASSWORD = 3207;
constexpr UINT IDS_FTP_NO_HOST = 3208;
constexpr UINT IDS_FTP_BAD_PORT = 3209;

// Commas and semicolons count as blank, so a recipients box holding just "; ," is refused like an
// empty one. An empty string is blank too, since the search finds nothing in it.
bool IsBlank(const std::u16string& text) { return text.find_first_not_of(u" \t;,") == std::u16string::npos; }
}

// ---- Zip all

namespace {
constexpr int IDC_ZIP_PATH = 1051;
constexpr int IDC_ZIP_PROTECT = 1050;
constexpr int IDC_ZIP_PASSWORD = 1049;
constexpr int IDC_BROWSE = 1048;
}

CPropZipAllDlg::CPropZipAllDlg(ZipAllDialogValues& values)
    : CPropertyDialog(139,
        { TextBox(IDC_ZIP_PATH, values.zipPath), CheckBox(IDC_ZIP_PROTECT, values.passwordProtect),
            TextBox(IDC_ZIP_PASSWORD, values.password) })
    , m_values(values)
{
}

// Runs after the fill and again at a click on the check box, so the password box is open exactly
// while protection is ticked.
void CPropZipAllDlg::ApplyEnabling() { EnableControls({ IDC_ZIP_PASSWORD }, IsChecked(IDC_ZIP_PROTECT)); }

bool CPropZipAllDlg::OnControlCommand(int id, int)
{
    if (id == IDC_ZIP_PROTECT) {
        ApplyEnabling();
        return true;
    }
    if (id != IDC_BROWSE)
        return false;
    // The typed path goes into the record first, so the picker starts from what the box shows now
    // and not from the value at opening.
    if (!UpdateData(TRUE))
        return true;
    const std::u16string extension = LoadStringText(242);
    const std::u16string filter = LoadStringText(181);
    // The archive is yet to be written: the save form, which asks before one is replaced (D387).
    CFileDialog picker(FALSE, extension.c_str(), m_values.zipPath.c_str(),
        OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING, filter.c_str(), this);
    if (picker.DoModal() == IDOK) {
        // Record and box are both set: OK reads the box back into the record, so a path put in the
        // record alone would be lost there.
        m_values.zipPath = std::u16string(picker.GetPathName().GetString());
        SetControlText(IDC_ZIP_PATH, m_values.zipPath);
        FocusDefaultButton();
    }
    return true;
}

void CPropZipAllDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_values.zipPath.empty()) {
        ShowMessage(182, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // An archive marked protected must never be written open.
    if (m_values.passwordProtect && m_values.password.empty()) {
        RefuseAt(IDC_ZIP_PASSWORD, IDS_ZIP_NO_PASSWORD);
        return;
    }
    EndDialog(IDOK);
}

// ---- Gallery

namespace {
constexpr int IDC_GALLERY_THEMES = 1117;
constexpr int IDC_PREVIEW_PLACE = 1162;
constexpr UINT IDC_PREVIEW = 102;
}

CPropGalleryDlg::CPropGalleryDlg(GalleryDialogValues& values)
    : CPropertyDialog(165,
        { ListEntryByText(IDC_GALLERY_THEMES, values.theme), TextBox(1120, values.destinationDir),
            TextBox(1121, values.title), TextBox(1122, values.description), SignedBox(1119, values.thumbsPerPage) })
    , m_values(values)
{
}

// The themes must be listed before the fill, because the table entry finds the theme by comparing
// its name with the entries present.
void CPropGalleryDlg::PrepareControls()
{
    std::vector<std::u16string> themes;
    ListGalleryThemes(themes);
    for (const std::u16string& theme : themes)
        AddListEntry(IDC_GALLERY_THEMES, theme, 0);
    m_preview.CreateOver(this, IDC_PREVIEW_PLACE, IDC_PREVIEW);
}

// Reads the whole table to learn the theme, so an unreadable thumbnail count stops the preview as
// well. With no theme selected, or no sample.jpg in its folder, the preview keeps what it had.
void CPropGalleryDlg::ShowSample()
{
    if (!UpdateData(TRUE) || m_values.theme.empty())
        return;
    const std::u16string sample = GetGalleryThemesFolder() + m_values.theme + u"/sample.jpg";
    if (PathFileExists(sample.c_str()))
        m_preview.SetImagePath(sample);
}

bool CPropGalleryDlg::OnControlCommand(int id, int code)
{
    if (id == IDC_GALLERY_THEMES) {
        if (code == CBN_SELCHANGE)
            ShowSample();
        return true;
    }
    if (id != IDC_BROWSE)
        return false;
    if (!UpdateData(TRUE))
        return true;
    const std::u16string folder = BrowseForFolder(171, m_values.destinationDir);
    if (!folder.empty()) {
        m_values.destinationDir = folder;
        SetControlText(1120, folder);
        FocusDefaultButton();
    }
    return true;
}

void CPropGalleryDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (IsBlank(m_values.destinationDir)) {
        RefuseAt(1120, IDS_GALLERY_NO_FOLDER);
        return;
    }
    // The box is signed, so 0 or -3 gets through the exchange and is refused here, with the
    // message that names this field.
    if (m_values.thumbsPerPage < 1) {
        RefuseAt(1119, IDS_GALLERY_NO_THUMBNAILS);
        return;
    }
    EndDialog(IDOK);
}

// ---- E-mail

namespace {
constexpr int IDC_MAIL_AUTH = 1147;
}

CPropEmailDlg::CPropEmailDlg(EmailDialogValues& values)
    : CPropertyDialog(172,
        { TextBox(1156, values.fromAddress), TextBox(1157, values.recipients), TextBox(1151, values.smtpHost),
            SignedBox(1150, values.smtpPort), CheckBox(IDC_MAIL_AUTH, values.auth), TextBox(1148, values.smtpUser),
            TextBox(1149, values.smtpPassword), TextBox(1159, values.subject), TextBox(1160, values.message) },
        { 1155, 1154, 1158 })
    , m_values(values)
{
}

// Sender, recipients and host are tested for presence only; the form of an address is not checked.
void CPropEmailDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (IsBlank(m_values.fromAddress)) {
        RefuseAt(1156, IDS_MAIL_NO_FROM);
        return;
    }
    if (IsBlank(m_values.recipients)) {
        RefuseAt(1157, IDS_MAIL_NO_RECIPIENTS);
        return;
    }
    if (IsBlank(m_values.smtpHost)) {
        RefuseAt(1151, IDS_MAIL_NO_HOST);
        return;
    }
    // Port 0 and port 65536 are both refused; 1 and 65535 are the outermost values that pass.
    if (m_values.smtpPort < 1 || m_values.smtpPort > 65535) {
        RefuseAt(1150, IDS_MAIL_BAD_PORT);
        return;
    }
    EndDialog(IDOK);
}

// Disabling does not clear a box: the user name and password are still exchanged, so they stay in
// the record while authentication is off.
void CPropEmailDlg::ApplyEnabling() { EnableControls({ 1148, 1149, 1152, 1153 }, IsChecked(IDC_MAIL_AUTH)); }

bool CPropEmailDlg::OnControlCommand(int id, int)
{
    if (id != IDC_MAIL_AUTH)
        return false;
    ApplyEnabling();
    return true;
}

// ---- FTP

CPropFtpDlg::CPropFtpDlg(FtpDialogValues& values)
    : CPropertyDialog(140,
        { TextBox(1052, values.host), UnsignedBox(1053, values.port), CheckBox(1054, values.passive),
            TextBox(1045, values.username), TextBox(1046, values.password), TextBox(1044, values.destinationDir) })
    , m_values(values)
{
}

void CPropFtpDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (IsBlank(m_values.host)) {
        RefuseAt(1052, IDS_FTP_NO_HOST);
        return;
    }
    // The box is read as unsigned but kept in an int. A number past the int range, if the exchange
    // takes it, turns negative and fails the first test.
    if (m_values.port < 1 || m_values.port > 65535) {
        RefuseAt(1053, IDS_FTP_BAD_PORT);
        return;
    }
    EndDialog(IDOK);
}

// ---- Photo-sharing upload

namespace {
constexpr int IDC_ACCOUNTS = 1134;
constexpr int IDC_ADD_ACCOUNT = 1135;
constexpr int IDC_DELETE_ACCOUNT = 1136;
constexpr int IDC_CONTENT_TYPE = 1140;
}

CPropFlickrDlg::CPropFlickrDlg(FlickrDialogValues& values)
    : CPropertyDialog(168,
        { TextBox(1139, values.tags), CheckBox(1141, values.viewPublic), CheckBox(1042, values.viewFriends),
            CheckBox(1043, values.viewFamily), ListEntryByData(IDC_CONTENT_TYPE, &values.contentType, true),
            CheckBox(1044, values.globalSearch) },
        { 1144, 1145, 1142, 1143 })
    , m_values(values)
{
}

// Accounts enter the list box in vector order. The other methods use a list index directly as an
// index into m_accounts, so the list box must not sort.
void CPropFlickrDlg::PrepareControls()
{
    GetAppSettings().LoadFlickrAccounts(m_accounts);
    for (const CFlickrAccount& account : m_accounts)
        ::SendDlgItemMessageW(m_hWnd, IDC_ACCOUNTS, LB_ADDSTRING, 0, LPARAM(account.username.c_str()));
    // Code 2, for example, shows string 168 and carries 2 as its item data, which is what the
    // exchange stores in contentType.
    for (UINT code = 1; code <= 3; ++code)
        AddListEntry(IDC_CONTENT_TYPE, LoadStringText(166 + code), code);
}

// The account list is not in the table, so its selection is made here, by key. If no account has
// the record's key, nothing is selected and OK refuses until one is picked.
void CPropFlickrDlg::ControlsFilled()
{
    for (size_t i = 0; i < m_accounts.size(); ++i)
        if (m_accounts[i].authkey == m_values.authKey)
            ::SendDlgItemMessageW(m_hWnd, IDC_ACCOUNTS, LB_SETCURSEL, WPARAM(i), 0);
}

// Gives -1 when nothing is selected, since LB_GETCURSEL then returns a negative value, or when the
// index lies outside m_accounts.
int CPropFlickrDlg::SelectedAccount() const
{
    const LRESULT index = ::SendDlgItemMessageW(m_hWnd, IDC_ACCOUNTS, LB_GETCURSEL, 0, 0);
    return index >= 0 && size_t(index) < m_accounts.size() ? int(index) : -1;
}

bool CPropFlickrDlg::OnControlCommand(int id, int)
{
    if (id == IDC_ADD_ACCOUNT)
        AddAccount();
    else if (id == IDC_DELETE_ACCOUNT)
        DeleteAccount();
    else
        return false;
    return true;
}

void CPropFlickrDlg::AddAccount()
{
    CFlickrAuthDlg signIn;
    if (signIn.DoModal(m_hWnd) != IDOK)
        return;
    // Added at the end of both the vector and the list box, which keeps their indexes equal.
    m_accounts.push_back(signIn.m_account);
    ::SendDlgItemMessageW(m_hWnd, IDC_ACCOUNTS, LB_ADDSTRING, 0, LPARAM(signIn.m_account.username.c_str()));
}

// Removes the same index from the list box and the vector; dropping it from one alone would make
// later selections name the wrong account.
void CPropFlickrDlg::DeleteAccount()
{
    const int index = SelectedAccount();
    if (index < 0)
        return;
    ::SendDlgItemMessageW(m_hWnd, IDC_ACCOUNTS, LB_DELETESTRING, WPARAM(index), 0);
    m_accounts.erase(m_accounts.begin() + index);
}

void CPropFlickrDlg::OnOK()
{
    // Taken before the exchange and still valid at the end, as nothing in between adds or deletes
    // an account.
    const int index = SelectedAccount();
    if (index < 0) {
        ShowMessage(170, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (!UpdateData(TRUE))
        return;
    // The program's one store: a second one would be overwritten by it when the program ends.
    // Written now, so a later crash does not lose a sign-in.
    CSettingsStore& settings = GetAppSettings();
    settings.SaveFlickrAccounts(m_accounts);
    // Said now, where the account was added; it is still used until the program ends.
    if (!settings.Save()) {
        // A failed save is reported but does not hold the dialog open: the chosen account still
        // goes into the record.
        if (const std::u16string text = settings.TakeSaveFailureText(); !text.empty())
            AfxMessageBox(CString(text.c_str()), MB_OK | MB_ICONWARNING);
    }
    // The record names the account by key, not by position, so the choice survives additions and
    // deletions in the list.
    m_values.authKey = m_accounts[size_t(index)].authkey;
    EndDialog(IDOK);
}
