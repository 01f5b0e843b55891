#pragma once
// What the ribbon asks of its paint theme: the metrics of tabs, groups and the caption row, and
// the drawing of its own elements. A theme made for the ribbon implements this interface next to
// its paint manager; every other theme gets the plain look here, drawn in its own colours.

#include "platform/framework/DC.h"
#include "platform/framework/Geometry.h"

class CJQWCommandBar;
class CJQWControl;
class CJQWPaintManager;
class CJQWRibbonBar;
class CJQWRibbonGroup;
class CJQWRibbonTab;
class CJQWTabManagerItem;
class CJQWTabPaintManager;

class CJQWRibbonPaint {
public:
    CJQWRibbonPaint() = default;
    virtual ~CJQWRibbonPaint();
    CJQWRibbonPaint(const CJQWRibbonPaint&) = delete;
    CJQWRibbonPaint& operator=(const CJQWRibbonPaint&) = delete;

    // Metrics.
    virtual int GetTabHeight() const;
    virtual int GetGroupCaptionHeight() const;
    virtual int GetControlRowHeight() const;
    virtual int GetCaptionHeight() const;
    // Groups under the mouse are drawn hot.
    virtual BOOL IsHotGroups() const { return TRUE; }
    virtual CJQWTabPaintManager* GetTabPaintManager();
    // A manager for the ribbon's tab strip, made on the first request.
    virtual CJQWTabPaintManager* CreateTabPaintManager();

    // Drawing.
    virtual void FillRibbonBar(CDC* dc, CJQWRibbonBar* ribbon);
    virtual void FillGroups(CDC* dc, CJQWRibbonTab* tab, CRect rect);
    virtual void DrawGroup(CDC* dc, CJQWRibbonGroup* group);
    // Measures (draw FALSE) or draws the button of a collapsed group.
    virtual CSize DrawGroupPopupButton(CDC* dc, CJQWControl* control, BOOL draw);
    // Measures (draw FALSE) or draws a group's option button.
    virtual CSize DrawGroupOptionButton(CJQWControl* control, CDC* dc, BOOL draw);
    virtual void FillGroupPopupToolBar(CDC* dc, CJQWRibbonGroup* group, CJQWCommandBar* popup);
    virtual void FillTabPopupToolBar(CDC* dc, CJQWCommandBar* popup);
    // The popup of the quick-access toolbar's more button.
    virtual void FillMorePopupToolBar(CDC* dc, CJQWCommandBar* bar) { FillTabPopupToolBar(dc, bar); }
    virtual void DrawCaptionRow(CDC* dc, CJQWRibbonBar* ribbon);
    virtual void DrawRibbonFrameCaption(CDC* dc, CJQWRibbonBar* ribbon, BOOL active);
    virtual void DrawContextHeaders(CDC* dc, CJQWRibbonBar* ribbon);
    virtual void DrawGroupsScrollButton(CDC* dc, CJQWControl* control, BOOL left);
    virtual void DrawQuickAccessButton(CDC* dc, CJQWControl* control, BOOL more);
    // The application button in `rect` (its own rectangle, or where it shows through its menu).
    virtual void DrawSystemButton(CDC* dc, CJQWControl* control, CRect rect);
    // Draws a tab of the ribbon's strip (its face; the caption follows).
    virtual void DrawRibbonTab(CDC* dc, CJQWTabManagerItem* item);

    CJQWPaintManager* GetPaintManager() const { return m_pPaintManager; }
    void SetPaintManager(CJQWPaintManager* manager) { m_pPaintManager = manager; }

protected:
    // The paint manager's colour of a table index (the system colour without one).
    COLORREF Color(int index) const;
    // Height of the regular bar font's text.
    int FontHeight() const;
    // The size of a collapsed group's button: three rows of `rowHeight` high, wide enough for the
    // caption on its two lines in the font selected in `dc`, never under two `baseTextHeight`s.
    static CSize GroupPopupButtonSize(CDC* dc, CJQWControl* control, int baseTextHeight, int rowHeight);

    CJQWPaintManager* m_pPaintManager = nullptr;
    CJQWTabPaintManager* m_pTabPaintManager = nullptr;
};

// The ribbon drawing of a paint manager: its own when the theme implements it, else the plain
// look over that manager.
CJQWRibbonPaint* JQWGetRibbonPaint(CJQWPaintManager* manager);

// Context colour numbers of ribbon tabs.
enum : int {
    jqwRibbonContextNone = 0,
    jqwRibbonContextBlue = 1,
    jqwRibbonContextYellow = 2,
    jqwRibbonContextGreen = 3,
    jqwRibbonContextRed = 4,
    jqwRibbonContextPurple = 5,
    jqwRibbonContextCyan = 6,
    jqwRibbonContextOrange = 7,
};
// The colour the plain look gives a context number (a light face for the tab and its header).
COLORREF JQWRibbonContextColor(int context);
