/*
 * Makes the rebar control usable as a frame's control bar. AddBar puts existing windows into
 * bands, CalcFixedLayout reports the room the control needs, and a height change notified by the
 * control makes the frame lay out its bars again.
 */
#include "platform/framework/ReBar.h"

IMPLEMENT_DYNAMIC(CReBar, CControlBar)

BEGIN_MESSAGE_MAP(CReBar, CControlBar)
    ON_NOTIFY_REFLECT(RBN_HEIGHTCHANGE, &CReBar::OnHeightChange)
END_MESSAGE_MAP()

CReBar::~CReBar()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CReBar::Create(CWnd* parent, DWORD controlStyle, DWORD style, UINT id)
{
    // The CBRS_ bits belong to the class library; they are kept here and removed from the window
    // style, where the same bits mean other things.
    m_dwStyle = style & CBRS_ALL;
    // The frame places the bar; the control only lays out its bands.
    const DWORD windowStyle = (style & ~CBRS_ALL) | controlStyle | CCS_NOPARENTALIGN | CCS_NODIVIDER | CCS_NORESIZE;
    RegisterControlClasses();
    return CWnd::CreateEx(0, REBARCLASSNAMEW, nullptr, windowStyle, CRect(), parent, id);
}

BOOL CReBar::AddBar(CWnd* bar, LPCWSTR text, DWORD style)
{
    if (!m_hWnd || !bar || !bar->GetSafeHwnd())
        return FALSE;
    CRect rect;
    bar->GetWindowRect(&rect);
    REBARBANDINFOW info {};
    info.cbSize = sizeof info;
    info.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_SIZE;
    info.fStyle = style;
    info.hwndChild = bar->GetSafeHwnd();
    // The bar's present size becomes both its minimum and its starting width, so it must be sized
    // beforehand: a 200 by 26 toolbar gets a band at least 200 wide and 26 high.
    info.cxMinChild = UINT(rect.Width());
    info.cyMinChild = UINT(rect.Height());
    info.cx = UINT(rect.Width());
    if (text) {
        info.fMask |= RBBIM_TEXT;
        info.lpText = const_cast<LPWSTR>(text);
    }
    return ::SendMessage(m_hWnd, RB_INSERTBANDW, WPARAM(-1), LPARAM(&info)) != 0;
}

int CReBar::GetBandCount() const
{
    return m_hWnd ? int(::SendMessage(m_hWnd, RB_GETBANDCOUNT, 0, 0)) : 0;
}

CSize CReBar::CalcFixedLayout(BOOL stretch, BOOL horizontal)
{
    const int height = m_hWnd ? int(::SendMessage(m_hWnd, RB_GETBARHEIGHT, 0, 0)) : 0;
    CRect rect;
    if (m_hWnd)
        GetWindowRect(&rect);
    // 32767 asks for all the width the frame has.
    return CSize((stretch && horizontal) ? 32767 : rect.Width(), height);
}

void CReBar::OnHeightChange(NMHDR*, LRESULT* result)
{
    // The panes below move with the bar's new height.
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
    if (result)
        *result = 0;
}
