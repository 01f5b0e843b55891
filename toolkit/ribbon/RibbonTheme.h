#pragma once
// The ribbon's own look: the Office 2007 look with the ribbon's metrics and fonts, its tab strip,
// and the ribbon's elements and the bars' controls drawn from the style set's pictures.

#include "toolkit/commandbars/themes/Office2007Theme.h"
#include "toolkit/ribbon/RibbonPaint.h"

// The ribbon's sizes for a menu font height.
struct JQW_RIBBON_METRICS {
    int fontHeight = 0;   // the corrected menu font height (h)
    int cellHeight = 0;   // the ribbon font's cell height
    int baseTextHeight = 0;
    int rowHeight = 0;
    int tabHeight = 0;
    int groupCaptionHeight = 0;
    int splitArrowWidth = 0;
};

class CJQWTabManagerItem;

// Makes the ribbon's look theme number 6 of the paint-theme factory (done at start-up in every
// program that links the ribbon bar).
void JQWRegisterRibbonTheme();

class CJQWRibbonTheme : public JQWPaintThemes::CJQWOffice2007Theme, public CJQWRibbonPaint {
public:
    CJQWRibbonTheme();
    ~CJQWRibbonTheme() override;

    // From the menu font's height and the font height setting (0 follows the system).
    static JQW_RIBBON_METRICS CalcMetrics(int menuFontHeight, int fontHeightSetting);
    // "BLUE" for 1 ... "ORANGE" for 7, empty for other numbers.
    static CString GetContextColorName(int color);
    // Gives a popup window a region without its four corner pixels.
    static void SetPopupRegion(HWND window);
    // State rows of a split button's command and arrow parts from the hot (S), pressed (P),
    // enabled (E), checked (C) and popped-up (U) values; -1 draws nothing. Joined controls have an
    // idle row at the top: every row moves down by one and "nothing" becomes that row.
    static int GetSplitCommandRow(int hot, int pressed, int enabled, int checked, int poppedUp, BOOL joined = FALSE);
    static int GetSplitArrowRow(int hot, int pressed, int enabled, int checked, int poppedUp, BOOL joined = FALSE);
    // Row of a toolbar button's background (-1: none), and the picture for its height.
    static int GetToolBarButtonRow(const JQW_PAINT_STATE& state, BOOL hotByKeyboard);
    static const WCHAR* GetToolBarButtonImage(int height);
    // The application button's picture for its rectangle.
    static const WCHAR* GetSystemButtonImage(CSize size, BOOL largeExists);

    // Paint manager.
    void RefreshMetrics() override;
    void RefreshFonts() override;
    void DrawRectangle(HDC dc, const CRect& rect, const JQW_PAINT_STATE& state) const override;
    void DrawSplitButtonFrame(CDC* dc, CJQWControl* control, CRect rect) override;
    void FillCommandBar(CDC* dc, CJQWCommandBar* bar) override;
    COLORREF GetControlTextColor(CJQWControl* control) override;
    COLORREF GetControlEditBackColor(CJQWControl* control) const override;
    CRect AdjustExcludeRect(CRect rect, int, bool, bool, const CJQWCommandBar* = nullptr) const override { return rect; }
    CSize DrawCheckMark(CDC* dc, CRect rect, BOOL draw, bool selected, int pressed, int checked, bool enabled) override;
    CSize DrawRadioMark(CDC* dc, CRect rect, BOOL draw, bool selected, int pressed, int checked, bool enabled) override;
    void FillStatusBar(CDC* dc, CWnd* statusBar) override;
    void DrawStatusBarPaneBorder(CDC*, CRect, BOOL) override { }
    void DrawStatusBarGripper(CDC* dc, CRect rect) override;
    int GetRectangleTextColor(bool selected, bool enabled, int barType, int position) const override;
    void DrawPopupBarGripper(CDC* dc, CRect rect, bool rarelyUsed) override;
    void FillPopupLabelBackground(CDC* dc, CRect rect) override;
    void DrawPopupSplitDropDown(CDC* dc, CJQWControl* control) override;
    void DrawPopupSubmenuArrow(CDC* dc, CJQWControl* control) override;
    using CJQWOffice2007Theme::DrawDropDownGlyph;
    void DrawDropDownGlyph(HDC dc, CPoint point, bool left, COLORREF color, const JQW_PAINT_STATE& state) const override;
    CSize DrawControlComboBox(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw) override;
    CSize DrawControlEdit(CDC* dc, CJQWControl* control, const JQW_PAINT_FIELD& field, BOOL draw) override;
    CSize DrawCommandBarSeparator(CDC* dc, CJQWCommandBar* bar, CJQWControl* control, BOOL draw) override;
    CSize DrawSpecialControl(CDC* dc, int kind, CJQWControl* control, CJQWCommandBar* bar, BOOL draw, CSize size,
        BOOL hiddenControls = FALSE) override;
    void SetCommandBarRegion(CJQWCommandBar* bar) override;
    void DrawKeyboardTip(CDC* dc, CJQWCommandBarKeyboardTip* tip, BOOL skip) override;
    // Rows of an edit's spin buttons from its hot value (3 up part, 4 down part) and pressed value.
    static int GetSpinUpRow(BOOL enabled, int hot, int pressed);
    static int GetSpinDownRow(BOOL enabled, int hot, int pressed);

    // Ribbon metrics.
    int GetTabHeight() const override { return m_nTabHeight; }
    int GetGroupCaptionHeight() const override { return m_nGroupCaptionHeight; }
    int GetControlRowHeight() const override { return m_nRowHeight; }
    int GetCaptionHeight() const override { return m_nCaptionHeight; }
    BOOL IsHotGroups() const override { return m_bHotGroups; }
    CJQWTabPaintManager* CreateTabPaintManager() override;

    // Ribbon drawing.
    void FillRibbonBar(CDC* dc, CJQWRibbonBar* ribbon) override;
    void FillGroups(CDC* dc, CJQWRibbonTab* tab, CRect rect) override;
    void DrawGroup(CDC* dc, CJQWRibbonGroup* group) override;
    CSize DrawGroupPopupButton(CDC* dc, CJQWControl* control, BOOL draw) override;
    void FillGroupPopupToolBar(CDC* dc, CJQWRibbonGroup* group, CJQWCommandBar* popup) override;
    void FillTabPopupToolBar(CDC* dc, CJQWCommandBar* popup) override;
    void FillMorePopupToolBar(CDC* dc, CJQWCommandBar* bar) override;
    void DrawCaptionRow(CDC* dc, CJQWRibbonBar* ribbon) override;
    void DrawRibbonFrameCaption(CDC* dc, CJQWRibbonBar* ribbon, BOOL active) override;
    void DrawContextHeaders(CDC* dc, CJQWRibbonBar* ribbon) override;
    void DrawGroupsScrollButton(CDC* dc, CJQWControl* control, BOOL left) override;
    void DrawQuickAccessButton(CDC* dc, CJQWControl* control, BOOL more) override;
    void DrawRibbonTab(CDC* dc, CJQWTabManagerItem* item) override;
    CSize DrawGroupOptionButton(CJQWControl* control, CDC* dc, BOOL draw) override;
    void DrawSystemButton(CDC* dc, CJQWControl* control, CRect rect) override;
    // The caption without the glow of visual styles, which this system does not have.
    void DrawGlowCaptionText(CDC* dc, CRect rect, const CString& text, CWnd* frame, BOOL active);

    BOOL m_bHotGroups = TRUE;
    CJQWPaintManagerFont m_fontRibbon;
    int m_nFontHeight = 0;
    COLORREF m_clrRibbonFace = COLORREF(-1);
    COLORREF m_clrRibbonText = COLORREF(-1);
    COLORREF m_clrGroupCaptionText = COLORREF(-1);
    COLORREF m_clrEditFieldBack = COLORREF(-1);
    COLORREF m_clrMinimizedEdgeHighlight = COLORREF(-1);
    COLORREF m_clrMinimizedEdgeShadow = COLORREF(-1);
    COLORREF m_clrTabNormalText = COLORREF(-1);
    COLORREF m_clrTabSelectedText = COLORREF(-1);

private:
    // Draws row `state` of `count` of a picture; FALSE when the picture is missing.
    BOOL DrawPicture(CDC* dc, const WCHAR* name, const CRect& rect, int state, int count, CRect margins,
        BOOL keyed = FALSE) const;
    int m_nTabHeight = 23;
    int m_nRowHeight = 22;
    int m_nGroupCaptionHeight = 17;
};
