/*
 * Paints a centred picture in place of an empty list's content. The owning pane calls Erase from
 * its background erase and CustomDraw from its custom draw notification, and falls back to default
 * handling when they return FALSE. Both centre on the full client area, so the picture does not
 * shift between the two paints.
 */
#include "app/panes/EmptyListPicture.h"

#include "platform/framework/DC.h"

BOOL CEmptyListPicture::Erase(CListCtrl& list, CDC* dc)
{
    if (!Shows(list))
        return FALSE;
    CRect client;
    list.GetClientRect(&client);
    dc->FillSolidRect(&client, RGB(255, 255, 255));
    Draw(dc, client);
    return TRUE;
}

BOOL CEmptyListPicture::CustomDraw(CListCtrl& list, const NMLVCUSTOMDRAW* draw)
{
    if (draw->nmcd.dwDrawStage != CDDS_PREPAINT || !Shows(list))
        return FALSE;
    CDC* dc = CDC::FromHandle(draw->nmcd.hdc);
    CRect client;
    list.GetClientRect(&client);
    CRect below = client;
    if (CWnd* header = list.GetHeaderCtrl(); header && header->IsWindowVisible()) {
        CRect headerRect;
        header->GetWindowRect(&headerRect);
        // The header sits at the top of the client area, so its height is where the rows begin: a
        // 24-pixel header gives a top of 24.
        below.top = headerRect.Height();
    }
    dc->FillSolidRect(&below, RGB(255, 255, 255));
    Draw(dc, client);
    // The default paint is skipped, its focus cue with it: an empty list tabbed into still shows
    // that the keys are there.
    if (::GetFocus() == list.m_hWnd && !(list.SendMessage(WM_QUERYUISTATE) & UISF_HIDEFOCUS)) {
        CRect cue = below;
        cue.DeflateRect(1, 1);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->SetBkColor(RGB(255, 255, 255));
        dc->DrawFocusRect(&cue);
    }
    return TRUE;
}

void CEmptyListPicture::Draw(CDC* dc, const CRect& client)
{
    BITMAP info {};
    m_picture.GetBitmap(&info);
    CDC memory;
    memory.CreateCompatibleDC(dc);
    CBitmap* old = memory.SelectObject(&m_picture);
    dc->BitBlt(client.Width() / 2 - info.bmWidth / 2, client.Height() / 2 - info.bmHeight / 2, info.bmWidth,
        info.bmHeight, &memory, 0, 0, SRCCOPY);
    // The picture must leave the memory DC before that is deleted, as a bitmap can be selected
    // into only one DC at a time.
    memory.SelectObject(old);
}
