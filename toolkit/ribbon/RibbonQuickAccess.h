#pragma once
// The quick-access toolbar's buttons and popups: the drop-down at its end (the toolbar's menu with
// the default list of commands), the "more" button with the commands that did not fit, and the
// check items of the default list.

#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/ribbon/RibbonBar.h"

// Items of the toolbar's menus.
enum : int {
    JQW_ID_RIBBON_QUICKACCESS_REMOVE = 9605,
    JQW_ID_RIBBON_QUICKACCESS_ADD = 9606,
    JQW_ID_RIBBON_QUICKACCESS_CUSTOMIZE = 9607,
    JQW_ID_RIBBON_QUICKACCESS_BELOW = 9608,
    JQW_ID_RIBBON_QUICKACCESS_ABOVE = 9610,
    JQW_ID_RIBBON_QUICKACCESS_COMMANDS = 9613,
    JQW_ID_RIBBON_QUICKACCESS_TITLE = 9614,
};
// Resources: the drop-down's menu, the context menu, the reset question, the "Customize" text.
enum : UINT {
    JQW_IDR_RIBBON_QUICKACCESS_MENU = 9601,
    JQW_IDR_RIBBON_CONTEXT_MENU = 9602,
    JQW_IDS_RIBBON_QUICKACCESS_RESET = 9615,
    JQW_IDS_RIBBON_CUSTOMIZE = 9161,
};

// The most commands a stored quick-access list brings back.
constexpr int JQW_RIBBON_MAX_QUICKACCESS = 256;

// The drop-down button at the end of the toolbar.
class CJQWRibbonBarControlQuickAccessPopup : public CJQWRibbonBar::CControlQuickAccessButton {
    DECLARE_DYNCREATE(CJQWRibbonBarControlQuickAccessPopup)
public:
    CJQWRibbonBarControlQuickAccessPopup() : CControlQuickAccessButton(FALSE) { }
    CJQWControl* Clone(BOOL deep) const override;
};

// The button that opens the commands the toolbar had no room for.
class CJQWRibbonBar::CControlQuickAccessMorePopup : public CJQWRibbonBar::CControlQuickAccessButton {
public:
    CControlQuickAccessMorePopup() : CControlQuickAccessButton(TRUE) { }
};

// The popup of the "more" button: a small toolbar in the ribbon's look.
class CJQWRibbonBar::CMorePopupToolBar : public CJQWPopupToolBar {
public:
    explicit CMorePopupToolBar(CJQWRibbonBar* ribbon);
    CRect GetBorders() const override { return CRect(3, 3, 3, 3); }
    void DrawBackground(CDC* dc) override;
    // The commands keep the look and the size they have on the quick-access toolbar: toolbar
    // buttons side by side, a new row only past the popup's preferred width.
    CSize CalcSize(int length, DWORD mode) override;
    void DrawCommandBar(CDC* dc, CRect clip) override;
    CSize GetIconSize() const override;
    CSize GetButtonSize() const override;

private:
    CJQWRibbonBar* m_pRibbonBar;
};

// One command of the default list in the drop-down, checked while the toolbar holds it.
class CJQWRibbonBar::CControlQuickAccessCommand : public CJQWControlButton {
public:
    CControlQuickAccessCommand(CJQWRibbonQuickAccessControls* controls, CJQWControl* defaultControl);
    ~CControlQuickAccessCommand() override;
    void SetMatch(CJQWControl* command);
    CJQWControl* GetMatch() const { return m_pMatch; }
    CJQWControl* GetDefaultControl() const { return m_pDefaultControl; }
    // Switches the command on (a copy of the default at the toolbar's end) or off.
    void Execute() override;

private:
    CJQWRibbonQuickAccessControls* m_pQuickAccessControls;
    CJQWControl* m_pDefaultControl;
    CJQWControl* m_pMatch = nullptr;
};
