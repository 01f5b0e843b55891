#pragma once
// A resizable modal box listing several message lines under a header, in a report list whose one
// column is "Message", each line with the warning image. It keeps its size and place between runs
// ("MultiMsgBox").

#include "platform/framework/Collections.h"
#include "platform/framework/ImageList.h"
#include "toolkit/controls/Resize.h"

constexpr UINT IDD_MULTIMSGBOX = 171;
constexpr UINT IDC_MULTIMSGBOX_LIST = 1053;
constexpr UINT IDC_MULTIMSGBOX_HEADER = 1054;

class CMultiMsgBox : public CJQResizeDialog {
public:
    explicit CMultiMsgBox(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    CStringArray m_lines;
    CString m_strHeader;
    CString m_strTitle;
    CImageList m_images;
};
