#pragma once
// The application button in the ribbon's top-left corner and its menu: the program's commands on
// the left, pages that open beside them, a list of recent files under a caption on the right and a
// row of buttons along the bottom edge. The menu overlaps the button, which shows through on top.

#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/ribbon/RibbonBar.h"

#include <vector>

// The first command id of the recent-file entries.
constexpr int JQW_ID_RIBBON_FIRST_RECENT_FILE = 0xE110;
// Closes the frame (SC_CLOSE with the low bits a double click on the system menu gives).
constexpr UINT JQW_SC_CLOSE_BY_DOUBLE_CLICK = 0xF063;

class CJQWRibbonControlSystemButton : public CJQWControlPopup {
    DECLARE_DYNCREATE(CJQWRibbonControlSystemButton)
public:
    CJQWRibbonControlSystemButton();
    void Draw(CDC* dc) override;
    // The menu leaves the lower part of the button uncovered only where it must.
    void AdjustExcludeRect(CRect& rect, BOOL vertical) override;
    BOOL OnLButtonDblClk(CPoint point) override;
    CJQWControl* Clone(BOOL deep) const override;
};

class CJQWRibbonSystemPopupBar : public CJQWPopupBar {
    DECLARE_DYNCREATE(CJQWRibbonSystemPopupBar)
    DECLARE_MESSAGE_MAP()
public:
    CJQWRibbonSystemPopupBar();
    CRect GetBorders() const override { return m_rcSystemBorders; }
    // The size without the bottom buttons, which are then set right-aligned along the bottom.
    CSize CalcSize(int length, DWORD mode) override;
    void DrawBackground(CDC* dc) override;
    CJQWCommandBar* Clone(BOOL recursive) const override;
    // The application button that opened the menu, when one did.
    CJQWRibbonControlSystemButton* GetSystemButton() const;

protected:
    LRESULT OnNcHitTest(CPoint point);

private:
    CRect m_rcSystemBorders { 6, 18, 6, 29 };
};

class CJQWRibbonSystemPopupBarPage : public CJQWPopupBar {
    DECLARE_DYNCREATE(CJQWRibbonSystemPopupBarPage)
public:
    // At least as tall as the application menu's item area it opens from.
    CSize CalcSize(int length, DWORD mode) override;
    void AdjustExcludeRect(CRect& rect, BOOL sideways) override;
    CJQWCommandBar* Clone(BOOL recursive) const override;
    // The application menu the page was opened from, when it was.
    CJQWRibbonSystemPopupBar* GetSystemMenu() const;
};

class CJQWRibbonControlSystemPopupBarButton : public CJQWControlButton {
    DECLARE_DYNCREATE(CJQWRibbonControlSystemPopupBarButton)
public:
    CSize GetSize(CDC* dc) override;
    void Draw(CDC* dc) override;
    CSize GetButtonSize() const override { return CSize(22, 22); }
    CSize GetIconSize() const override { return CSize(16, 16); }
    CJQWControl* Clone(BOOL deep) const override;
};

class CJQWRibbonControlSystemPopupBarListItem : public CJQWControlButton {
    DECLARE_DYNCREATE(CJQWRibbonControlSystemPopupBarListItem)
public:
    CJQWRibbonControlSystemPopupBarListItem();
    CSize GetSize(CDC*) override { return CSize(m_nWidth, m_nHeight); }
    void Draw(CDC* dc) override;
    CJQWControl* Clone(BOOL deep) const override;
};

class CJQWRibbonControlSystemPopupBarListCaption : public CJQWControl {
    DECLARE_DYNCREATE(CJQWRibbonControlSystemPopupBarListCaption)
public:
    CJQWRibbonControlSystemPopupBarListCaption();
    CSize GetSize(CDC*) override { return CSize(m_nWidth, m_nHeight); }
    void Draw(CDC* dc) override;
    CJQWControl* Clone(BOOL deep) const override;
};

// The recent files, as numbered entries after the caption, rebuilt at each layout of the menu.
class CJQWRibbonControlSystemRecentFileList : public CJQWRibbonControlSystemPopupBarListCaption {
    DECLARE_DYNCREATE(CJQWRibbonControlSystemRecentFileList)
public:
    void PrepareLayout(int mode) override;
    BOOL CanDropOnBar(CJQWCommandBar* bar, CPoint point, int& effect) override;
    CJQWControl* Clone(BOOL deep) const override;
    // The application's recent files (full paths, most recent first); null when it keeps none.
    virtual const std::vector<CString>* GetRecentFileList() const;
    // Where the list comes from: the program sets it once (null: no list).
    static void SetRecentFileSource(const std::vector<CString>* (*source)());
};
