// Rarely used commands of a menu: folded behind the expand button at the menu's foot until the
// user expands the menu, which then grows through the expand effect. Once one menu was expanded
// the next ones of the same tracking open expanded.
#include "toolkit/commandbars/PopupBar.h"

#include "platform/framework/DC.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolTipContext.h"

// The foldout button a menu adds to itself when it has folded commands. It holds no state of its
// own: the paint manager draws and measures it as special control 1, and executing it by click or
// by the hover timer calls back into the parent popup's ExpandAll. jqwFlagSkipFocus matters beyond
// focus, because ExpandOnKey relies on it to leave the button out when it looks for a next item.
class CJQWPopupBar::CControlExpandButton : public CJQWControlButton {
public:
    CControlExpandButton()
    {
        m_dwFlags = jqwFlagSkipFocus | jqwFlagNoUpdate | jqwFlagNoMovable | jqwFlagShowPopupBarTip;
    }
    void Draw(CDC* dc) override
    {
        if (CJQWPaintManager* manager = m_pParent ? m_pParent->GetPaintManager() : nullptr)
            manager->DrawSpecialControl(dc, 1, this, m_pParent, TRUE, CSize());
    }
    void Execute() override
    {
        if (auto* popup = dynamic_cast<CJQWPopupBar*>(m_pParent))
            popup->ExpandAll();
    }
    BOOL IsCustomizeMovable() const override { return FALSE; }
};

// Works in two passes because whether anything folds depends on the whole menu. The first pass
// marks the controls and counts the shown ones that are not rare; the second hides the rare ones.
// Clearing jqwHideExpand first makes a repeated call start from the unfolded state.
void CJQWPopupBar::UpdateRarelyUsed()
{
    CJQWCommandBars* bars = GetCommandBars();
    const BOOL full = !bars || bars->GetCommandBarsOptions()->bAlwaysShowFullMenus;
    m_bHasRarelyUsed = FALSE;
    int others = 0;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        // Controls that belong to another bar keep their flags untouched.
        if (control->GetParent() != this)
            continue;
        control->SetHideFlags(control->GetHideFlags() & ~DWORD(jqwHideExpand));
        if (control->GetID() == JQW_ID_POPUP_EXPAND) {
            control->SetRarelyUsed(FALSE);
            continue;
        }
        const BOOL shown = control->IsVisible(jqwHideScroll | jqwHideExpand);
        // bars may be null here, but full is then TRUE and the test stops before using it.
        control->SetRarelyUsed(!full && bars->IsControlHidden(control) && shown);
        if (!control->IsRarelyUsed() && shown)
            ++others;
    }
    if (full) {
        m_bExpanded = TRUE;
        return;
    }
    // A menu of nothing but rarely used commands shows them all.
    if (others == 0 || m_bExpanded)
        return;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        if (control->GetParent() == this && control->IsRarelyUsed()) {
            control->SetHideFlags(control->GetHideFlags() | jqwHideExpand);
            m_bHasRarelyUsed = TRUE;
        }
    }
}

// Returns the height the caller must add to its bottom border, or 0 when no button is needed. The
// button is created on first need and from then on hidden or shown again, so repeated layouts do
// not add a second one.
int CJQWPopupBar::PrepareExpandButton(CDC* dc)
{
    CJQWControl* button = m_pControls->FindControl(JQW_CONTROL_BUTTON, JQW_ID_POPUP_EXPAND, FALSE, FALSE);
    if (!m_bHasRarelyUsed) {
        if (button)
            button->SetHideFlags(button->GetHideFlags() | jqwHideGeneric);
        return 0;
    }
    if (!button) {
        button = m_pControls->Add(new CControlExpandButton, JQW_ID_POPUP_EXPAND, CString(), -1, TRUE);
        if (!button)
            return 0;
    }
    // Clears jqwHideGeneric too, which an earlier layout without folded commands may have set.
    button->SetHideFlags(0);
    CJQWPaintManager* manager = GetPaintManager();
    return manager ? manager->DrawSpecialControl(dc, 1, button, this, FALSE, CSize()).cy : 0;
}

// The bottom border passed in must already include the button's height, as LayoutScrolled
// arranges. With a window 300 high, a border of 4 and a button of 16, borders.bottom is 20, so the
// button runs from 280 to 296 and the border stays free below it.
void CJQWPopupBar::PlaceExpandButton(CSize size, const CRect& borders, int height)
{
    if (height <= 0)
        return;
    if (CJQWControl* button = m_pControls->FindControl(JQW_CONTROL_BUTTON, JQW_ID_POPUP_EXPAND, FALSE, FALSE)) {
        const int top = size.cy - borders.bottom;
        button->SetRect(CRect(borders.left, top, size.cx - borders.right, top + height));
    }
}

void CJQWPopupBar::ExpandAll()
{
    if (m_bExpanded || !m_bHasRarelyUsed)
        return;
    if (CJQWCommandBars* bars = GetCommandBars(); bars && bars->GetToolTipContext())
        bars->GetToolTipContext()->CancelToolTips();
    m_bExpanding = TRUE;
    // Has to be set before the layout below, since UpdateRarelyUsed folds the rare commands again
    // while it is FALSE.
    m_bExpanded = TRUE;
    OpenControlPopup(-1);
    // SetSelected also stops the pending expand timer once the expand button is no longer
    // selected.
    SetSelected(-1);
    OnRecalcLayout();
    m_bExpanding = FALSE;
    GetMouseManager()->SetMenusExpanded(TRUE);
}

void CJQWPopupBar::ExpandOnKey(UINT key)
{
    if (!m_bHasRarelyUsed || key != VK_DOWN)
        return;
    if (::GetKeyState(VK_CONTROL) < 0) {
        ExpandAll();
        return;
    }
    // Without a selection, plain Down has an ordinary first item to go to, so nothing expands.
    if (m_nSelected < 0)
        return;
    // Down from the last item would wrap to the top: the folded commands come first.
    for (int i = m_nSelected + 1; i < GetControlCount(); ++i) {
        // Any later visible control that takes focus is a normal target for Down. With item 4
        // selected and only the expand button at 5, the loop finds none and the menu expands.
        const CJQWControl* control = GetControl(i);
        if (control->IsVisible() && !(control->GetFlags() & jqwFlagSkipFocus))
            return;
    }
    ExpandAll();
}

// Builds the effect from two pictures: the screen behind the grown menu and the finished menu
// drawn off screen. The window is shown at its final size without a redraw, filled with the first
// picture, and then the paint manager leads over to the second. Kinds other than 2 to 4 just move
// and show the window.
void CJQWPopupBar::PlayExpandAnimation(const CRect& rect, const CRect& old)
{
    const int kind = GetAnimationKind();
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager || kind < 2 || kind > 4) {
        ::SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, rect.Width(), rect.Height(), SWP_NOACTIVATE | SWP_SHOWWINDOW);
        return;
    }
    // What the screen shows where the grown menu will be is where the effect starts from.
    HDC screen = ::GetDC(nullptr);
    HDC saved = ::CreateCompatibleDC(screen);
    HBITMAP picture = ::CreateCompatibleBitmap(screen, rect.Width(), rect.Height());
    HGDIOBJ oldPicture = ::SelectObject(saved, picture);
    ::ShowWindow(m_hWnd, SW_HIDE);
    // The site repaints at once what the hidden menu covered, so that the copy taken next does not
    // hold the menu's old picture.
    if (CWnd* site = GetSite(); site && ::IsWindow(site->GetSafeHwnd()))
        site->UpdateWindow();
    ::BitBlt(saved, 0, 0, rect.Width(), rect.Height(), screen, rect.left, rect.top, SRCCOPY);
    ::ReleaseDC(nullptr, screen);
    ::SetWindowPos(m_hWnd, HWND_TOP, rect.left, rect.top, rect.Width(), rect.Height(),
        SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOREDRAW);
    manager->SetCommandBarRegion(this);
    {
        CClientDC dc(this);
        ::BitBlt(dc.GetSafeHdc(), 0, 0, rect.Width(), rect.Height(), saved, 0, 0, SRCCOPY);
        CRect client;
        GetClientRect(&client);
        CDC buffer;
        CBitmap bitmap;
        if (buffer.CreateCompatibleDC(&dc) && bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height())) {
            CBitmap* oldBitmap = buffer.SelectObject(&bitmap);
            DrawCommandBar(&buffer, client);
            // The last argument tells the direction of growth. If the bottom moves from 400 to 520
            // it is TRUE; if the bottom stays and the top moves up, it is FALSE.
            manager->AnimateExpand(this, &dc, &buffer, old.bottom < rect.bottom);
            dc.BitBlt(0, 0, client.Width(), client.Height(), &buffer, 0, 0, SRCCOPY);
            // A bitmap still selected into a device context cannot be deleted, so the old one goes
            // back before the destructors run.
            buffer.SelectObject(oldBitmap);
        }
    }
    ::SelectObject(saved, oldPicture);
    ::DeleteObject(picture);
    ::DeleteDC(saved);
}
