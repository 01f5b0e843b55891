/*
 * Tells the user about a newer version and records when the next automatic check may run. The text
 * members must be filled before the dialog opens: OnInitDialog tidies the change text, and
 * DoDataExchange then moves them to the controls. Both answers read the check box back, store the
 * date through StoreNextCheck and end with IDYES or IDNO.
 */
#include "app/update/UpdateAvailableDlg.h"

#include "app/SettingsStore.h"

#include "platform/framework/DataExchange.h"
#include "toolkit/controls/AuxData.h"

#include "AppWindowResources.h"

CUpdateAvailableDlg::CUpdateAvailableDlg(CSettingsStore& settings, double now, CWnd* parent)
    : CDialog(IDD_UPDATEAVAILABLE, parent), m_settings(settings), m_now(now)
{
    static const void* volatile table = &AppWindowResources;
    (void)table;
}

BOOL CUpdateAvailableDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The headline and the two captions in the shared bold face at 10 points.
    LOGFONTW bold {};
    if (GetGlobalAuxData().fontBold.GetSafeHandle())
        GetGlobalAuxData().fontBold.GetLogFont(&bold);
    else
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof bold, &bold);
    // CreatePointFontIndirect reads the height in tenths of a point.
    bold.lfHeight = 100;
    if (m_labelFont.CreatePointFontIndirect(&bold))
        for (UINT id : { IDC_UPDATE_HEADLINE, IDC_UPDATE_NEWLABEL, IDC_UPDATE_CURRENTLABEL })
            ::SendDlgItemMessageW(m_hWnd, int(id), WM_SETFONT, WPARAM(m_labelFont.GetSafeHandle()), TRUE);
    m_strChanges.Trim();
    // The server's text is shown as it stands, never interpreted; an edit control wants CR LF.
    CString shown;
    for (int i = 0; i < m_strChanges.GetLength(); ++i) {
        const char16_t c = m_strChanges[i];
        // A line feed that already follows a CR is copied as it is, so existing pairs are not
        // doubled.
        if (c == u'\n' && (i == 0 || m_strChanges[i - 1] != u'\r'))
            shown += u"\r\n";
        else
            shown += c;
    }
    m_strChanges = shown;
    UpdateData(FALSE);
    return TRUE;
}

void CUpdateAvailableDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_UPDATE_NEWVERSION, m_strNewVersion);
    DDX_Text(dx, IDC_UPDATE_CURRENTVERSION, m_strCurrentVersion);
    DDX_Text(dx, IDC_UPDATE_CHANGES, m_strChanges);
    DDX_Check(dx, IDC_UPDATE_NOWEEKLYCHECK, m_bNoWeeklyCheck);
}

void CUpdateAvailableDlg::StoreNextCheck()
{
    // Counted in days: at 45000 a ticked box stores 45007, an unticked one 45000, which
    // UpdateCheckDue already takes as due.
    m_settings.SetNextUpdateCheck(m_bNoWeeklyCheck ? m_now + 7.0 : m_now);
}

void CUpdateAvailableDlg::OnOK()
{
    UpdateData(TRUE);
    StoreNextCheck();
    EndDialog(IDYES);
}

void CUpdateAvailableDlg::OnCancel()
{
    UpdateData(TRUE);
    StoreNextCheck();
    EndDialog(IDNO);
}
