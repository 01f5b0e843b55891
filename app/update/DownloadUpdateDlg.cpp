/*
 * Runs the installer download from inside a dialog and then shows where the file was saved.
 * OnInitDialog only starts a timer; its first tick, in OnTimer, calls DownloadUpdate on the
 * dialog's own thread and stays there until the transfer ends. A local observer writes the
 * progress into the controls and pumps messages, so the window keeps painting meanwhile. On status
 * 200 the path is kept in m_downloadedPath and ShowSavedPath enlarges the box to display it.
 */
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
    // The volatile pointer keeps the reference to AppWindowResources from being optimized away, so
    // the object that defines it gets linked.
    static const void* volatile table = &AppWindowResources;
    (void)table;
}

BOOL CDownloadUpdateDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Without update data the dialog ends before the timer is set, which lets OnTimer dereference
    // m_info unchecked. The data stays the caller's and must outlive the dialog.
    if (!m_info) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_TITLE, u"Preparing to download...");
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
    // The download holds up this thread, so half a second is left for the dialog to appear and
    // paint first.
    SetTimer(1, 500);
    return TRUE;
}

void CDownloadUpdateDlg::OnTimer(UINT_PTR id)
{
    if (id != 1)
        return;
    // Stopped before the download, because Pump dispatches timer messages too: a running timer
    // would enter OnTimer again and start a second download inside the first.
    KillTimer(1);
    CString title;
    if (!title.LoadString(163))
        title = u"Downloading %s";
    CString text;
    std::u16string name = u"VornaltSetup";
    for (const char* key : { "major", "minor", "bugfix", "build" }) {
        auto it = m_info->find(key);
        // The bare name has 12 characters, so only the first part gets an underscore: 2, 1, 0 and
        // 5 give VornaltSetup_2.1.0.5. A missing key leaves its part empty here, while
        // DownloadUpdate refuses such data.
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
            // Divided before it is capped, so the value fits the int that %d takes; 1536 bytes
            // show as 1 KB.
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
                // Returning at once matters: the reposted quit would be peeked again and the loop
                // would never end.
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
    // Returns once the transfer is over; 200 means the whole file is in place, and any other
    // status leaves path empty.
    const int status = DownloadUpdate(*m_info, path, &shown);
    if (status == 200) {
        m_downloadedPath = path;
        ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_TITLE, u"Saved to:");
        ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_STATE, u"Done");
        ShowSavedPath(Utf8ToUtf16(path));
    } else {
        ::SetDlgItemTextW(m_hWnd, IDC_DOWNLOAD_STATE, u"(Failed)");
    }
    // Done is usable on every path, also when nothing could be fetched.
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), TRUE);
}

void CDownloadUpdateDlg::ShowSavedPath(const std::u16string& path)
{
    // The path is all the user needs once the installer is saved: a read-only field under the
    // title holds it whole, wrapped over as many lines as it takes (scrolled beyond a few), and
    // the box grows by its height.
    RECT title {};
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_DOWNLOAD_TITLE), &title);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&title), 2);
    RECT bar {};
    ::GetWindowRect(::GetDlgItem(m_hWnd, IDC_DOWNLOAD_PROGRESS), &bar);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&bar), 2);
    const int left = title.left;
    const int width = bar.right - bar.left;
    const int top = title.bottom + 2;
    HWND field = ::GetDlgItem(m_hWnd, IDC_DOWNLOAD_PATH);
    if (!field)
        field = ::CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_READONLY,
            left, top, width, 10, m_hWnd, reinterpret_cast<HMENU>(UINT_PTR(IDC_DOWNLOAD_PATH)), nullptr, nullptr);
    if (!field)
        return;
    ::SendMessageW(field, WM_SETFONT, ::SendMessageW(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    ::SetWindowTextW(field, path.c_str());
    int lineHeight = 13;
    if (HDC dc = ::GetDC(field)) {
        // A fresh device context holds the system font, so the field's own is selected for
        // measuring and the old one put back before release.
        HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(field, WM_GETFONT, 0, 0)));
        TEXTMETRICW metrics {};
        if (::GetTextMetricsW(dc, &metrics))
            lineHeight = metrics.tmHeight;
        ::SelectObject(dc, old);
        ::ReleaseDC(field, dc);
    }
    constexpr int kMostLines = 6;
    // Counts wrapped lines, so text, font and width must be set by now. With 16 pixel lines, two
    // lines make the field 32 high and move the controls below by 34, the 2 being the gap under
    // the title.
    int lines = std::max(1, int(::SendMessageW(field, EM_GETLINECOUNT, 0, 0)));
    if (lines > kMostLines) {
        // The scroll bar takes width, so the lines are counted again beside it.
        ::SetWindowLongPtrW(field, GWL_STYLE, ::GetWindowLongPtrW(field, GWL_STYLE) | WS_VSCROLL);
        ::SetWindowPos(field, nullptr, 0, 0, width, lineHeight * kMostLines, SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        lines = kMostLines;
    }
    const int height = lineHeight * lines;
    ::SetWindowPos(field, nullptr, left, top, width, height, SWP_NOZORDER | SWP_FRAMECHANGED);
    // Everything below the title moves down by the field's height.
    const int grow = height + 2;
    for (const int id : { int(IDC_DOWNLOAD_PROGRESS), int(IDCANCEL), int(IDOK) }) {
        HWND child = ::GetDlgItem(m_hWnd, id);
        if (!child)
            continue;
        RECT r {};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        ::SetWindowPos(child, nullptr, r.left, r.top + grow, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    RECT window {};
    ::GetWindowRect(m_hWnd, &window);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + grow,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
}
