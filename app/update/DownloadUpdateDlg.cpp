#include "app/update/DownloadUpdateDlg.h"

#include "platform/base/Unicode.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/WinApp.h"

#include <algorithm>

#include "AppWindowResources.h"

BEGIN_MESSAGE_MAP(CDownloadUpdateDlg, CDialog)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CDownloadUpdateDlg::CDownloadUpdateDlg(const UpdateInfo* info, CWnd* parent)
    : CDialog(IDD_DOWNLOADUPDATE, parent), m_info(info)
{
    static const void* volatile table = &AppWindowResources;
    (void)table;
}

BOOL CDownloadUpdateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_info) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_TITLE, u"Preparing to download...");
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
    SetTimer(1, 500);
    return TRUE;
}

void CDownloadUpdateDlg::OnTimer(UINT_PTR id)
{
    if (id != 1)
        return;
    KillTimer(1);
    CString title;
    if (!title.LoadString(163))
        title = u"Downloading %s";
    CString text;
    std::u16string name = u"VornaltSetup";
    for (const char* key : { "major", "minor", "bugfix", "build" }) {
        auto it = m_info->find(key);
        name += (name.size() == 12 ? u"_" : u".") + Utf8ToUtf16(it == m_info->end() ? std::string() : it->second);
    }
    text.Format(title.GetString(), name.c_str());
    ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_TITLE, text.GetString());
    // The transfer state and the kilobytes so far, shown as the body arrives; the window stays
    // alive between blocks.
    class Shown : public DownloadObserver {
    public:
        explicit Shown(HWND dialog) : m_dialog(dialog) { }
        void OnState(const std::string& text) override
        {
            ::SetDlgItemTextW(m_dialog, IDC_DOWNLOAD_STATE, Utf8ToUtf16(text).c_str());
            Pump();
        }
        void OnBytes(std::uint64_t done, std::uint64_t total) override
        {
            const int doneKb = int(std::min<std::uint64_t>(done / 1024, 0x7FFFFFFF));
            const int totalKb = int(std::min<std::uint64_t>(total / 1024, 0x7FFFFFFF));
            HWND bar = ::GetDlgItem(m_dialog, IDC_DOWNLOAD_PROGRESS);
            ::SendMessageW(bar, PBM_SETRANGE32, 0, totalKb);
            ::SendMessageW(bar, PBM_SETPOS, WPARAM(doneKb), 0);
            CString text;
            text.Format(u"(%d KB of %d KB)", doneKb, totalKb);
            ::SetDlgItemTextW(m_dialog, IDC_DOWNLOAD_STATE, text.GetString());
            Pump();
        }

    private:
        // A quit met here is posted again for the loop that owns it.
        static void Pump()
        {
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(int(msg.wParam));
                    return;
                }
                if (!AfxGetThread() || !AfxGetThread()->PreTranslateMessage(&msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageW(&msg);
                }
            }
        }
        HWND m_dialog;
    } shown(m_hWnd);
    std::string path;
    const int status = DownloadUpdate(*m_info, path, &shown);
    if (status == 200) {
        m_downloadedPath = path;
        ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_TITLE, (u"Saved to " + Utf8ToUtf16(path)).c_str());
        ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_STATE, u"Done");
    } else {
        ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_STATE, u"(Failed)");
    }
    // Done is usable on every path, also when nothing could be fetched.
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
}
