/*
 * Fills the message list once, while the dialog opens. The caller therefore sets m_lines,
 * m_strHeader and m_strTitle before showing the box; later changes to them do not reach the
 * controls. The column and the image list are in place before the lines are added, and the column
 * is fitted to its text after them.
 */
#include "app/windows/MultiMsgBox.h"

#include "platform/framework/ResourceHandle.h"
#include "platform/framework/StdControls.h"
#include "platform/controls/ListView.h"
#include "platform/gdi/Gdi.h"

#include "AppWindowResources.h"

namespace {

// Counted from zero: in a strip of 16-pixel images, number 2 covers x from 32 to 47.
constexpr int kWarningImage = 2;
constexpr int kImageSize = 16;

} // namespace

CMultiMsgBox::CMultiMsgBox(CWnd* parent) : CJQResizeDialog(IDD_MULTIMSGBOX, parent)
{
    // Names the dialog's table, so that every program using this box links it.
    static const void* volatile table = &AppWindowResources;
    (void)table;
}

BOOL CMultiMsgBox::OnInitDialog()
{
    CJQResizeDialog::OnInitDialog();
    if (HICON icon = static_cast<HICON>(::LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(128), IMAGE_ICON, 16,
                                                    16, 0)))
        SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icon));
    HWND list = ::GetDlgItem(m_hWnd, IDC_MULTIMSGBOX_LIST);
    CString heading;
    if (!heading.LoadString(105))
        heading = u"Message";
    LVCOLUMNW column {};
    column.mask = LVCF_FMT | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    // The structure wants a writable pointer, but inserting only reads the text.
    column.pszText = const_cast<WCHAR*>(heading.GetString());
    ::SendMessage(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
    // The list shares the images: the box's image list destroys them.
    m_images.Create(170, kImageSize, 0, RGB(0, 255, 0));
    ::SendMessage(list, LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(m_images.GetSafeHandle()));
    for (int i = 0; i < m_lines.GetSize(); ++i) {
        LVITEMW item {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        // Each line is inserted at its own index, which keeps the order of m_lines.
        item.iItem = i;
        item.pszText = const_cast<WCHAR*>(m_lines[i].GetString());
        item.iImage = kWarningImage;
        ::SendMessage(list, LVM_INSERTITEMW, 0, LPARAM(&item));
    }
    ::SendMessage(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    SetWindowText(m_strTitle.GetString());
    // The anchors are set before RestorePlacement, so they already apply when it changes the box's
    // size.
    SetControlAnchors(IDC_MULTIMSGBOX_HEADER, nullptr, MakeResizeRect(0, 0, 1, 0));
    SetControlAnchors(IDC_MULTIMSGBOX_LIST, nullptr, MakeResizeRect(0, 0, 1, 1));
    SetControlAnchors(IDOK, nullptr, MakeResizeRect(1, 1, 1, 1));
    RestorePlacement(u"MultiMsgBox");
    SetDlgItemText(IDC_MULTIMSGBOX_HEADER, m_strHeader.GetString());
    return TRUE;
}
