/*
 * Runs the file, colour and font dialogs from records prepared by their constructors. DoModal
 * looks up the owner window only when the dialog opens, then maps the outcome to IDOK or IDCANCEL.
 * The file dialog copies the chosen paths into m_paths, from which its name getters and the
 * position walk are answered; the colour and font dialogs leave their answers in the record and
 * the LOGFONTW they pass.
 */
#include "platform/framework/CommonDialog.h"

#include "platform/framework/WinApp.h"

#include <algorithm>

// A parent counts only if it has a window. With neither that nor a main window the result is null
// and the dialog has no owner.
HWND CCommonDialog::OwnerWindow() const
{
    if (m_pParentWnd && m_pParentWnd->m_hWnd)
        return m_pParentWnd->m_hWnd;
    CWnd* main = AfxGetMainWnd();
    return main ? main->m_hWnd : nullptr;
}

// ---- File ------------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags,
    LPCWSTR filter, CWnd* parent)
    : CCommonDialog(parent)
    , m_bOpenFileDialog(openFileDialog)
    , m_fileBuffer(MAX_PATH, 0)
{
    if (filter) {
        // "a|b|c|d||": the pairs, each part NUL-ended, then a final NUL; what follows "||" is no
        // part of the list.
        std::u16string text = filter;
        // "a|b||x" is cut after the first bar of the "||", leaving "a|b|", which becomes a NUL b
        // NUL; the last push adds the closing NUL. "a|b" lacks the final bar, so it gets one NUL
        // more and ends up the same.
        const size_t end = text.find(u"||");
        if (end != std::u16string::npos)
            text.resize(end + 1);
        for (char16_t& c : text)
            if (c == u'|')
                c = 0;
        if (text.empty() || text.back() != 0)
            text.push_back(0);
        text.push_back(0);
        m_filter = text;
    }
    if (defaultExtension)
        m_defaultExtension = defaultExtension;
    if (fileName) {
        const std::u16string name = fileName;
        // At most MAX_PATH - 1 characters are copied, so the zero-filled buffer keeps its final
        // NUL.
        std::copy_n(name.begin(), std::min<size_t>(name.size(), MAX_PATH - 1), m_fileBuffer.begin());
    }
    m_ofn.lStructSize = sizeof(m_ofn);
    // The record points into this object's own strings and buffer, so these must not be reassigned
    // or resized while it is in use.
    m_ofn.lpstrFilter = m_filter.empty() ? nullptr : m_filter.c_str();
    m_ofn.nFilterIndex = 1;
    m_ofn.lpstrFile = m_fileBuffer.data();
    m_ofn.nMaxFile = DWORD(m_fileBuffer.size());
    m_ofn.lpstrDefExt = m_defaultExtension.empty() ? nullptr : m_defaultExtension.c_str();
    // The record wants the extension without its dot: ".txt" is passed as "txt" by pointing one
    // character further on.
    if (!m_defaultExtension.empty() && m_defaultExtension[0] == u'.')
        m_ofn.lpstrDefExt = m_defaultExtension.c_str() + 1;
    m_ofn.Flags = flags | OFN_EXPLORER;
}

INT_PTR CFileDialog::DoModal()
{
    m_ofn.hwndOwner = OwnerWindow();
    // Cleared first so that a cancelled second run doesn't show the paths of the earlier one.
    m_paths.clear();
    platform::controls::FileDialogResult result;
    platform::controls::RunFileDialog(&m_ofn, !m_bOpenFileDialog, &result);
    if (result.paths.empty())
        return IDCANCEL;
    // The caller's buffer may have been too short for the names: the whole result is kept here.
    m_paths = result.paths;
    m_ofn.nFilterIndex = result.filterIndex;
    return IDOK;
}

CString CFileDialog::GetPathName() const { return m_paths.empty() ? CString() : CString(m_paths[0].c_str()); }

CString CFileDialog::GetFileName() const
{
    const CString path = GetPathName();
    // With no slash ReverseFind gives -1, so Mid starts at 0 and keeps the whole name.
    return path.Mid(path.ReverseFind(u'/') + 1);
}

CString CFileDialog::GetFileExt() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(u'.');
    // The last dot decides: "a.tar.gz" gives "gz" here and "a.tar" as the title.
    return dot < 0 ? CString() : name.Mid(dot + 1);
}

CString CFileDialog::GetFileTitle() const
{
    const CString name = GetFileName();
    const int dot = name.ReverseFind(u'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileDialog::GetFolderPath() const
{
    const CString path = GetPathName();
    const int slash = path.ReverseFind(u'/');
    // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    // The root keeps its slash: "/a.txt" has its slash at 0 and gives "/". A path with no slash,
    // or no path at all, gives "/" too.
    return slash <= 0 ? CString(u"/") : path.Left(slash);
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
}

POSITION CFileDialog::GetStartPosition() const
{
    // A position is the path's index plus one, so that the first path doesn't look like the null
    // that ends the walk.
    return m_paths.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t(1));
}

CString CFileDialog::GetNextPathName(POSITION& position) const
{
    const size_t index = size_t(reinterpret_cast<uintptr_t>(position)) - 1;
    if (!position || index >= m_paths.size()) {
        position = nullptr;
        return CString();
    }
    // With three paths the positions run 1, 2, 3; reading at 3 takes index 2 and sets null, so the
    // caller's loop stops after the last path.
    position = index + 1 < m_paths.size() ? reinterpret_cast<POSITION>(uintptr_t(index + 2)) : nullptr;
    return CString(m_paths[index].c_str());
}

// ---- Colour ----------------------------------------------------------------------------------

COLORREF* CColorDialog::GetSavedCustomColors()
{
    // CHOOSECOLORW expects room for sixteen colours. The dialog edits this array in place, so
    // changes last until the process ends.
    static COLORREF colors[16] = { RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
        RGB(255, 255, 255), RGB(255, 255, 255) };
    return colors;
}

CColorDialog::CColorDialog(COLORREF initial, DWORD flags, CWnd* parent)
    : CCommonDialog(parent)
{
    m_cc.lStructSize = sizeof(m_cc);
    m_cc.rgbResult = initial;
    m_cc.lpCustColors = GetSavedCustomColors();
    // CC_RGBINIT makes the dialog start from rgbResult. An initial colour of 0 does not add it,
    // though the caller's flags may.
    m_cc.Flags = flags | (initial != 0 ? CC_RGBINIT : 0);
}

INT_PTR CColorDialog::DoModal()
{
    m_cc.hwndOwner = OwnerWindow();
    return ChooseColorW(&m_cc) ? IDOK : IDCANCEL;
}

// ---- Font ------------------------------------------------------------------------------------

CFontDialog::CFontDialog(const LOGFONTW* initial, DWORD flags, HDC printer, CWnd* parent)
    : CCommonDialog(parent)
{
    m_cf.lStructSize = sizeof(m_cf);
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = flags;
    m_cf.hDC = printer;
    if (initial) {
        m_lf = *initial;
        // Without this flag the dialog would ignore the font just copied into m_lf.
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
}

INT_PTR CFontDialog::DoModal()
{
    m_cf.hwndOwner = OwnerWindow();
    // The getters read m_lf, so the record is pointed at it again in case the public m_cf was
    // changed since construction.
    m_cf.lpLogFont = &m_lf;
    return ChooseFontW(&m_cf) ? IDOK : IDCANCEL;
}
