/*
 * Fills the About box when it opens and runs the update check on request. OnInitDialog loads the
 * banner, enlarges it if the display needs it, and then sets the link and the version text.
 * m_banner owns one bitmap at a time, the loaded one or its stretched replacement, until the
 * destructor deletes it. The update button either reports the result in a message box or hands the
 * found update to the parent window.
 */
#include "app/windows/AboutDlg.h"

#include "app/update/UpdateCheck.h"

#include "platform/base/Unicode.h"
#include "platform/framework/DataExchange.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/gdi/Gdi.h"
#include "platform/user/ControlMessages.h"

#include "AppWindowResources.h"

#include <utility>

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
    ON_BN_CLICKED(IDC_ABOUT_CHECKUPDATES, &CAboutDlg::OnCheckForUpdates)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX, nullptr)
{
    static const void* volatile table = &AppWindowResources;
    (void)table;
}

CAboutDlg::~CAboutDlg()
{
    if (m_banner)
        ::DeleteObject(m_banner);
}

// Static, so the line can be had without opening the box. The format from the string table must
// take three strings in this order: name, version, build date. Each missing string has a fallback
// in the code.
CString CAboutDlg::VersionLine()
{
    CString format, name;
    if (!format.LoadString(183))
        format = u"%s %s (Built %s)";
    if (!name.LoadString(102))
        name = u"Vornalt";
    // The build date of this release.
    const CString built = u"02/29/2008";
    const CString version = Utf8ToUtf16(GetProgramVersionText()).c_str();
    CString line;
    line.Format(format.GetString(), name.GetString(), version.GetString(), built.GetString());
    return line;
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_banner = ::LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(159));
    // The band spans the top of the box at every DPI: drawn for 96, it is stretched to the
    // picture control's place on a desktop with more pixels to the inch (D203).
    HWND picture = ::GetDlgItem(m_hWnd, IDC_ABOUT_BANNER);
    BITMAP size {};
    RECT place {};
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 96;
    // Stretches only when the control is larger than the bitmap both ways. At 192 DPI a 400 x 60
    // bitmap in an 800 x 120 control is stretched; if the control were 800 x 60 the bitmap would
    // stay as loaded.
    if (m_banner && picture && dpi > 96 && ::GetObjectW(m_banner, sizeof size, &size) && ::GetClientRect(picture, &place)
        && place.right > size.bmWidth && place.bottom > size.bmHeight) {
        HDC from = ::CreateCompatibleDC(screen);
        HDC to = ::CreateCompatibleDC(screen);
        // Made compatible with the screen, not with the memory DC: a new memory DC holds a
        // monochrome bitmap, and the copy would lose its colours.
        HBITMAP stretched = ::CreateCompatibleBitmap(screen, place.right, place.bottom);
        if (from && to && stretched) {
            // The previous objects are selected back before the old banner is deleted, because a
            // bitmap cannot be deleted while a DC holds it.
            HGDIOBJ oldFrom = ::SelectObject(from, m_banner);
            HGDIOBJ oldTo = ::SelectObject(to, stretched);
            ::SetStretchBltMode(to, HALFTONE);
            ::StretchBlt(to, 0, 0, place.right, place.bottom, from, 0, 0, size.bmWidth, size.bmHeight, SRCCOPY);
            ::SelectObject(from, oldFrom);
            ::SelectObject(to, oldTo);
            ::DeleteObject(std::exchange(m_banner, stretched));
        } else if (stretched) {
            ::DeleteObject(stretched);
        }
        if (to)
            ::DeleteDC(to);
        if (from)
            ::DeleteDC(from);
    }
    if (screen)
        ::ReleaseDC(nullptr, screen);
    // The control only displays the bitmap; the dialog still owns it.
    if (m_banner)
        ::SendDlgItemMessageW(m_hWnd, IDC_ABOUT_BANNER, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(m_banner));
    CString address;
    if (!address.LoadString(204))
        address = kVornaltWebPage;
    m_link.SetUrl(address);
    m_strVersion = VersionLine();
    // Copies m_strVersion into its control, so it must come after the assignment above.
    UpdateData(FALSE);
    // The first tab stop is the update check: Enter at opening must mean Done, not a network call.
    GotoDlgCtrl(GetDlgItem(IDOK));
    // FALSE tells the dialog manager that the focus is already set; TRUE would move it to the
    // first tab stop.
    return FALSE;
}

void CAboutDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_ABOUT_VERSION, m_strVersion);
    DDX_Control(dx, IDC_ABOUT_LINK, m_link);
}

void CAboutDlg::OnCheckForUpdates()
{
    UpdateInfo info;
    switch (CheckForUpdate(info)) {
    case UPDATE_CURRENT:
        AfxMessageBox(211, MB_OK | MB_ICONINFORMATION);
        break;
    case UPDATE_NO_SERVER:
        AfxMessageBox(210, MB_OK | MB_ICONWARNING);
        break;
    default:
        // Any other result goes to the parent. The message is sent, not posted, because info lives
        // on this stack frame: the receiver may use the pointer only until it returns.
        if (HWND parent = ::GetParent(m_hWnd))
            ::SendMessageW(parent, WM_VORNALT_UPDATEAVAILABLE, WPARAM(&info), 0);
        break;
    }
}
