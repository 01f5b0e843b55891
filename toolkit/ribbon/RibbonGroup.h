#pragma once
// Ribbon groups: the labelled blocks of a tab's controls. A tab's collection lays its groups out
// side by side, reducing them step by step (level 0 first, from the rightmost group) until they
// fit, and scrolls the area when even that is not enough. A collapsed group shows a single popup
// button that opens a copy of the group in a popup.
//
// How a group measures its controls and what each reduction does is the group class's business;
// the ribbon relies only on the operations below.

#include "platform/framework/CmdTarget.h"
#include "platform/framework/Geometry.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PopupBar.h"

#include <vector>

class CJQWCommandBar;
class CJQWRibbonBar;
class CJQWRibbonGroups;
class CJQWRibbonTab;
class CJQWRibbonScrollableBar;

// Gaps and margins of the groups area.
constexpr int JQW_RIBBON_GROUP_GAP = 7;
constexpr int JQW_RIBBON_SCROLL_STEP = 40;
constexpr UINT_PTR JQW_TIMER_GROUPS_SCROLL = 17821;

class CJQWRibbonGroup : public CCmdTarget {
    DECLARE_DYNAMIC(CJQWRibbonGroup)
public:
    // Where one control of the group goes, relative to the group until placed.
    struct CONTROL_POSITION {
        CRect rcControl;
        CRect rcRow;
        BOOL bExcluded = FALSE;
    };

    CJQWRibbonGroup();
    ~CJQWRibbonGroup() override;

    virtual void SetRect(CRect rect) { m_rcGroup = rect; }
    // Takes the other group's caption, id, options and clones of its controls into this group's
    // display bar.
    virtual void Copy(const CJQWRibbonGroup* other);
    // The theme's group frame and caption, then the group's visible controls (or its popup button).
    virtual void Draw(CDC* dc, CRect clip);
    // The popup button is made and joins the display bar's controls.
    virtual void OnAdded();
    // The group's controls leave the display bar.
    virtual void OnRemoved();
    virtual void PrepareLayout(CDC* /*dc*/) { m_bCollapsed = FALSE; }
    // Puts the controls at their records (hiding them when collapsed) and places the popup button.
    virtual void FinishLayout();
    virtual int CalcWidth(CDC* /*dc*/) { return 0; }
    virtual BOOL Reduce(int /*level*/) { return FALSE; }

    CJQWRibbonTab* GetTab() const;
    CJQWRibbonGroups* GetGroups() const { return m_pGroups; }
    BOOL IsHighlighted() const;
    BOOL IsOptionButtonVisible() const { return m_bShowOptionButton && !m_bCollapsed; }
    BOOL IsVisible() const;
    void SetVisible(BOOL visible) { m_bVisible = visible; }
    // The group's own flag, whatever tab is selected.
    BOOL IsVisibleFlag() const { return m_bVisible; }
    void RemoveControl(CJQWControl* control);
    void RemoveControlAt(int index);
    // Takes the caller's reference: the control joins the group and the display bar's controls.
    CJQWControl* AddControl(CJQWControl* control);
    int GetControlCount() const { return int(m_arrControls.size()); }
    CJQWControl* GetControlAt(int index) const;
    std::vector<CONTROL_POSITION>& GetControlPositions() { return m_arrPositions; }

    int GetIndex() const { return m_nIndex; }
    CRect GetRect() const { return m_rcGroup; }
    CJQWCommandBar* GetDisplayBar() const { return m_pDisplayBar; }
    CJQWRibbonBar* GetRibbonBar() const { return m_pRibbonBar; }
    int GetID() const { return m_nId; }
    void SetID(int id) { m_nId = id; }
    CString GetCaption() const { return m_strCaption; }
    void SetCaption(const CString& caption) { m_strCaption = caption; }
    int GetIconId() const { return m_nIconId; }
    void SetIconId(int id) { m_nIconId = id; }
    BOOL IsCollapsed() const { return m_bCollapsed; }
    void SetCollapsed(BOOL collapsed) { m_bCollapsed = collapsed; }
    class CJQWRibbonGroupControlPopup* GetControlGroupPopup() const { return m_pControlGroupPopup; }
    CJQWControl* GetControlGroupOption() const { return m_pControlGroupOption; }
    // The small button at the right of the caption (D240): made when first shown, it carries the
    // group's id as its command.
    void ShowOptionButton(BOOL show);
    void SetAlignColumns(BOOL align, BOOL noDistribution = FALSE)
    {
        m_bAlignColumns = align;
        m_bNoDistribution = noDistribution;
    }
    BOOL IsAlignColumns() const { return m_bAlignColumns; }
    BOOL IsNoDistribution() const { return m_bNoDistribution; }

protected:
    friend class CJQWRibbonGroups;
    friend class CJQWRibbonTab;
    friend class CJQWRibbonGroupPopupToolBar;
    void CreateOptionButton();
    void PlaceOptionButton();

    int m_nIndex = -1;
    CJQWRibbonGroups* m_pGroups = nullptr;
    CRect m_rcGroup;
    CJQWCommandBar* m_pDisplayBar = nullptr;
    CJQWRibbonBar* m_pRibbonBar = nullptr;
    int m_nId = 0;
    CJQWControl* m_pControlGroupOption = nullptr;
    class CJQWRibbonGroupControlPopup* m_pControlGroupPopup = nullptr;
    BOOL m_bCollapsed = FALSE;
    BOOL m_bShowOptionButton = FALSE;
    BOOL m_bVisible = TRUE;
    std::vector<CJQWControl*> m_arrControls;
    std::vector<CONTROL_POSITION> m_arrPositions;
    BOOL m_bAlignColumns = FALSE;
    BOOL m_bNoDistribution = FALSE;
    CString m_strCaption;
    int m_nIconId = 0;
};

class CJQWRibbonGroups : public CCmdTarget {
    DECLARE_DYNAMIC(CJQWRibbonGroups)
public:
    CJQWRibbonGroups() = default;
    ~CJQWRibbonGroups() override;

    // Takes the caller's reference.
    CJQWRibbonGroup* InsertAt(int index, CJQWRibbonGroup* group);
    CJQWRibbonGroup* Add(CJQWRibbonGroup* group) { return InsertAt(GetCount(), group); }
    void RemoveAll();
    void Copy(const CJQWRibbonGroups* other);
    CJQWRibbonGroup* HitTest(CPoint point) const;
    // The sum of the widths with the gap after each non-zero one that is not the last entry.
    static int GetTotalWidth(const std::vector<int>& widths);
    void ReduceToFit(CDC* dc, std::vector<int>& widths, int available);
    // Lays the groups out in the display bar's groups rectangle with these margins.
    void Layout(CDC* dc, CRect groupsRect, CRect margins);
    // One group at (x, y) with width w: its records moved in, its columns spread, its rectangle.
    static void PlaceGroup(CJQWRibbonGroup* group, int x, int y, int width, int groupsHeight, int captionHeight);
    // The column rule: free height split into equal gaps above, between and below the records.
    static void DistributeColumn(std::vector<CJQWRibbonGroup::CONTROL_POSITION>& records, int first, int last, int height);

    int GetCount() const { return int(m_arrGroups.size()); }
    CJQWRibbonGroup* GetAt(int index) const;
    CJQWRibbonTab* GetTab() const { return m_pTab; }
    void SetTab(CJQWRibbonTab* tab) { m_pTab = tab; }
    int GetScrollOffset() const { return m_nScrollOffset; }

private:
    void Renumber();
    std::vector<CJQWRibbonGroup*> m_arrGroups;
    CJQWRibbonTab* m_pTab = nullptr;
    int m_nScrollOffset = 0;
};

// The state of a groups area that scrolls sideways, shared by the ribbon bar and the popup of a
// minimized ribbon's tab.
class CJQWRibbonScrollableBar {
public:
    class CControlGroupsScroll : public CJQWControlButton {
    public:
        CControlGroupsScroll(CJQWRibbonScrollableBar* owner, int direction);
        void Draw(CDC* dc) override;
        // Scrolls once, then again while the button is held (4/5 of the double-click time, then
        // every tenth of it).
        void OnClick(BOOL keyboard, CPoint point) override;
        int GetDirection() const { return m_nDirection; }

    private:
        CJQWRibbonScrollableBar* m_pOwner;
        int m_nDirection; // 0 scrolls right, 1 scrolls left
    };

    virtual ~CJQWRibbonScrollableBar();
    virtual void OnGroupsScroll(BOOL left) = 0;
    virtual CRect GetGroupsRect() const = 0;

    void InitScrollableBar(CJQWCommandBar* owner);
    void ShowScrollButtons(BOOL left, BOOL right);
    // Scrolls so that a control rectangle of `groups` lies inside the area.
    void EnsureControlVisible(CJQWRibbonGroups* groups, CRect controlRect);
    int GetGroupsScrollPos() const { return m_nGroupsScrollPos; }
    void SetGroupsScrollPos(int offset) { m_nGroupsScrollPos = offset; }
    CControlGroupsScroll* GetScrollButton(BOOL left) const { return left ? m_pControlScrollGroupsLeft : m_pControlScrollGroupsRight; }
    CJQWCommandBar* GetScrollableOwner() const { return m_pParent; }

protected:
    // The new requested offset from the applied one, one step in a direction.
    void ScrollStep(CJQWRibbonGroups* groups, BOOL left);

    int m_nGroupsScrollPos = 0;
    CJQWCommandBar* m_pParent = nullptr;
    CControlGroupsScroll* m_pControlScrollGroupsLeft = nullptr;
    CControlGroupsScroll* m_pControlScrollGroupsRight = nullptr;
    CRect m_rcGroups;
};

CJQWRibbonScrollableBar* GetRibbonScrollableBar(CJQWCommandBar* bar);

// The button of a collapsed group; it opens the group's copy in a popup.
class CJQWRibbonGroupControlPopup : public CJQWControlPopup {
    DECLARE_DYNCREATE(CJQWRibbonGroupControlPopup)
public:
    CJQWRibbonGroupControlPopup();
    explicit CJQWRibbonGroupControlPopup(CJQWRibbonGroup* group);

    BOOL IsVisible(DWORD mask = 0) const override;
    CSize GetSize(CDC* dc) override;
    void Draw(CDC* dc) override;
    void Copy(const CJQWControl* other, BOOL deep) override;
    BOOL SetPopupOpen(BOOL open) override;
    void OnLButtonUp(CPoint) override { }
    void CollectPopupBars(DWORD&, CJQWCommandBarList&, const JQW_COMMANDBARS_EXCHANGE_PARAMS&) override { }
    CJQWControl* Clone(BOOL deep) const override;
    // The group it opens: its own group, or for a copy (on the quick-access toolbar) the ribbon's
    // group with the copy's id.
    CJQWRibbonGroup* GetGroup() const;
    // The group is going away.
    void ForgetGroup() { m_pGroup = nullptr; }

private:
    CJQWRibbonGroup* m_pGroup = nullptr;
};

// A group's option button, drawn by the theme's group option button.
class CJQWRibbonGroupControlOption : public CJQWControlButton {
    DECLARE_DYNCREATE(CJQWRibbonGroupControlOption)
public:
    CJQWRibbonGroupControlOption();
    BOOL IsVisible(DWORD mask = 0) const override;
    CSize GetSize(CDC* dc) override;
    void Draw(CDC* dc) override;
    CJQWControl* Clone(BOOL deep) const override;
};

// The popup that shows a copy of a collapsed group.
class CJQWRibbonGroupPopupToolBar : public CJQWPopupToolBar {
    DECLARE_DYNCREATE(CJQWRibbonGroupPopupToolBar)
public:
    CJQWRibbonGroupPopupToolBar() = default;
    explicit CJQWRibbonGroupPopupToolBar(CJQWRibbonGroup* group);
    ~CJQWRibbonGroupPopupToolBar() override;

    CSize CalcSize(int length, DWORD mode) override;
    void DrawCommandBar(CDC* dc, CRect clip) override;
    CSize GetIconSize() const override;
    CSize GetButtonSize() const override;
    CRect GetBorders() const override { return m_rcBorders; }
    CJQWRibbonGroup* GetGroup() const { return m_pGroup; }

private:
    CJQWRibbonBar* m_pRibbonBar = nullptr;
    CJQWRibbonGroup* m_pGroup = nullptr;
};

// Key tips of the controls in a tab's groups (level 2), for the bar that shows them.
void JQWCreateGroupKeyboardTips(CJQWCommandBar* bar, CJQWRibbonTab* tab, CRect groupsRect);
