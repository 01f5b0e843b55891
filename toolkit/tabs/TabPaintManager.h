#pragma once
// How tab strips look and how their tabs are measured and placed: the settings, four fonts, the
// appearance set (geometry and shapes) and the colour set (colours). One paint manager serves any
// number of strips; every change of set or layout lays all of them out again.
//
// Every inset here is written for a strip at the top as (left, top, right, bottom): top is the
// header's outer side, bottom the page side. Other positions turn it (DeflateRectEx).

#include "toolkit/drawing/ColorManager.h"
#include "toolkit/tabs/TabManager.h"

#include <functional>
#include <vector>

// The sets stand at namespace level so that other libraries can derive their own looks from them
// (D296); the paint manager names them as its own members too.
class CJQWTabAppearanceSetPropertyPage;
class CJQWTabAppearanceSetPropertyPageSelected;
class CJQWTabAppearanceSetPropertyPageFlat;
class CJQWTabAppearanceSetPropertyPage2003;
class CJQWTabAppearanceSetStateButtons;
class CJQWTabAppearanceSetVisualStudio;
class CJQWTabAppearanceSetFlat;
class CJQWTabAppearanceSetExcel;
class CJQWTabAppearanceSetVisio;
class CJQWTabAppearanceSetVisualStudio2005;
class CJQWTabAppearanceSetPropertyPage2007;
class CJQWTabColorSetDefault;
class CJQWTabColorSetVisualStudio;
class CJQWTabColorSetOffice2003;
class CJQWTabColorSetWinXP;
class CJQWTabColorSetWhidbey;
class CJQWTabColorSetOffice2007;

class CJQWTabPaintManager : public CCmdTarget {
public:
    class CAppearanceSet;
    class CColorSet;
    using CAppearanceSetPropertyPage = CJQWTabAppearanceSetPropertyPage;
    using CAppearanceSetPropertyPageSelected = CJQWTabAppearanceSetPropertyPageSelected;
    using CAppearanceSetPropertyPageFlat = CJQWTabAppearanceSetPropertyPageFlat;
    using CAppearanceSetPropertyPage2003 = CJQWTabAppearanceSetPropertyPage2003;
    using CAppearanceSetStateButtons = CJQWTabAppearanceSetStateButtons;
    using CAppearanceSetVisualStudio = CJQWTabAppearanceSetVisualStudio;
    using CAppearanceSetFlat = CJQWTabAppearanceSetFlat;
    using CAppearanceSetExcel = CJQWTabAppearanceSetExcel;
    using CAppearanceSetVisio = CJQWTabAppearanceSetVisio;
    using CAppearanceSetVisualStudio2005 = CJQWTabAppearanceSetVisualStudio2005;
    using CAppearanceSetPropertyPage2007 = CJQWTabAppearanceSetPropertyPage2007;
    using CColorSetDefault = CJQWTabColorSetDefault;
    using CColorSetVisualStudio = CJQWTabColorSetVisualStudio;
    using CColorSetOffice2003 = CJQWTabColorSetOffice2003;
    using CColorSetWinXP = CJQWTabColorSetWinXP;
    using CColorSetWhidbey = CJQWTabColorSetWhidbey;
    using CColorSetOffice2007 = CJQWTabColorSetOffice2007;

    CJQWTabPaintManager();
    ~CJQWTabPaintManager() override;

    virtual void DrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect);
    virtual void CalcPageRect(CJQWTabManager* manager, CRect& rect);
    virtual void RepositionTabManager(CJQWTabManager* manager, CDC* dc, CRect rect);
    virtual void DrawNavigateButtonGlyph(CDC* dc, CJQWTabManagerNavigateButton* button, CRect rect);
    virtual int DrawItemContent(CDC* dc, CJQWTabManagerItem* item, CRect rect, BOOL draw);
    virtual void RefreshMetrics();
    virtual void RepositionClients();
    virtual void DrawFocusRect(CDC* dc, CJQWTabManagerItem* item, CRect rect);

    CAppearanceSet* SetAppearance(int id);
    CAppearanceSet* SetAppearanceSet(CAppearanceSet* set);
    CColorSet* SetColor(int id);
    CColorSet* SetColorSet(CColorSet* set);
    void SetFontIndirect(const LOGFONTW* font, BOOL useStandardFont = FALSE);
    void SetLayout(int layout);
    void SetPosition(int position);
    int GetLayout() const { return m_layout; }
    int GetTabPosition() const { return m_position; }
    int GetAppearance() const { return m_appearanceId; }
    int GetColor() const { return m_colorId; }
    CAppearanceSet* GetAppearanceSet() const { return m_pAppearanceSet; }
    CColorSet* GetColorSet() const { return m_pColorSet; }
    int ClampLength(int length, int minimum, int maximum) const;
    static int GetTextLength(CDC* dc, const CString& text, UINT format);
    static void DrawTextMiddleEllipsis(CDC* dc, const CString& text, CRect rect, UINT format);
    CRect GetHeaderRectWithButtons(CJQWTabManager* manager, CRect rect);
    void EnsureVisible(CJQWTabManager* manager, CJQWTabManagerItem* item);
    BOOL IsLunaColorsDisabled() const;
    CFont* GetBoldFont(BOOL vertical) { return vertical ? &m_fntVerticalBold : &m_fntBold; }
    CFont* GetFont(BOOL vertical) { return vertical ? &m_fntVerticalNormal : &m_fntNormal; }

    // Strips join the list when they attach to the paint manager and leave it when they go.
    void AddClient(CJQWTabManagerAtom* atom);
    void RemoveClient(CJQWTabManagerAtom* atom);
    // The token the next added tab gets.
    COLORREF NextColorToken() { return JQW_TAB_COLOR_TOKEN + (m_nItemColor++ % 8); }

    // Deflates `rect` by an inset written for the top position, turned to `position`.
    static void DeflateRectEx(CRect& rect, const CRect& inset, int position);
    // True when the strip at `position` runs along x.
    static BOOL IsHorizontalPosition(int position) { return position == jqwTabPositionTop || position == jqwTabPositionBottom; }
    // Draws through `draw` as if the strip stood at the top: the background under `rect` is turned
    // into that form first and the result turned back (left: transposed, bottom: flipped, right:
    // transposed the other way, which is a quarter turn clockwise). FALSE without bitmaps.
    static BOOL DrawTurned(CDC* dc, const CRect& rect, int position, const std::function<void(CDC*, const CRect&)>& draw);
    // Whether the item's caption runs vertically in this strip.
    BOOL IsVerticalCaption(const CJQWTabManager* manager) const;

    BOOL m_bHotTracking = FALSE;
    BOOL m_bShowIcons = TRUE;
    BOOL m_bBoldSelected = FALSE;
    BOOL m_bBoldNormal = FALSE;
    BOOL m_bDisableLunaColors = FALSE;
    BOOL m_bOneNoteColors = FALSE; // tabs and page in each tab's own colour
    int m_clientFrame = 0;         // 0 frame, 1 single line, 2 none
    BOOL m_bStaticFrame = FALSE;
    CRect m_rcClientMargin;
    CRect m_rcControlMargin;
    CRect m_rcButtonMargin;
    CRect m_rcButtonTextPadding { 6, 0, 6, 0 };
    BOOL m_bInvertGradient = FALSE;
    BOOL m_bFillBackground = TRUE;
    CSize m_szIcon { 16, 16 };
    BOOL m_bDrawTextPathEllipsis = FALSE; // middle ellipsis
    BOOL m_bDrawTextEndEllipsis = TRUE;
    BOOL m_bDrawTextNoPrefix = TRUE;
    UINT m_nDrawTextFormat = DT_VCENTER;
    BOOL m_bDrawTextHidePrefix = FALSE; // strip mnemonics
    BOOL m_bMultiRowFixedSelection = FALSE; // keep row order
    BOOL m_bMultiRowJustified = TRUE;
    BOOL m_bDrawFocusRect = TRUE;
    int m_nFixedTabExtraLength = 0;
    BOOL m_bSelectOnButtonDown = TRUE;
    BOOL m_bClearTypeTextQuality = FALSE;
    BOOL m_bRotateImageOnVerticalDraw = FALSE;
    BOOL m_bClipHeader = TRUE;
    CSize m_szNavigateButton { 14, 15 };
    int m_nMinTabWidth = 0;
    int m_nMaxTabWidth = 0;
    int m_nFixedTabWidth = 70;
    int m_toolBehaviour = jqwTabToolTipWhenTruncated;

protected:
    void DrawRow(CJQWTabManager* manager, CDC* dc, int row, CRect clip);
    // The balanced wrap; fills the rows record and returns the number of rows.
    int ComputeRows(CJQWTabManager* manager, CDC* dc, int available);
    void LayoutMultiRow(CJQWTabManager* manager, CDC* dc, CRect rect);

public:
    // The default layout and drawing the appearance sets forward to.
    void DefaultLayoutTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect);
    void DefaultDrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect);
    void DefaultCalcPageRect(CJQWTabManager* manager, CRect& rect);
    static void ShrinkToFit(std::vector<int>& lengths, int available);

private:
    CAppearanceSet* m_pAppearanceSet = nullptr;
    CColorSet* m_pColorSet = nullptr;
    std::vector<CJQWTabManagerAtom*> m_managers;
    int m_appearanceId = 0;
    int m_colorId = 1;
    int m_position = jqwTabPositionTop;
    int m_layout = jqwTabLayoutNatural;
    CFont m_fntNormal;
    CFont m_fntBold;
    CFont m_fntVerticalNormal;
    CFont m_fntVerticalBold;
    BOOL m_bUseStandardFont = TRUE;
    unsigned m_nItemColor = 0;
};

class CJQWTabPaintManager::CAppearanceSet {
public:
    CAppearanceSet() = default;
    virtual ~CAppearanceSet() = default;
    CAppearanceSet(const CAppearanceSet&) = delete;
    CAppearanceSet& operator=(const CAppearanceSet&) = delete;

    virtual void RefreshMetrics();
    virtual CRect GetHeaderRect(CRect rect, CJQWTabManager* manager);
    virtual CRect GetClientRect(CRect rect, CJQWTabManager* manager);
    virtual CRect GetHeaderMargin() { return m_rcHeaderMargin; }
    virtual CRect GetClientMargin();
    virtual int GetItemLength(CDC* dc, CJQWTabManagerItem* item);
    virtual int GetRowHeight(CJQWTabManager* manager);
    virtual CRect GetTabPaintRect(CJQWTabManagerItem* item);
    virtual void DrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect);
    virtual CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect);
    virtual void LayoutTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect);
    virtual void CalcPageRect(CJQWTabManager* manager, CRect& rect);
    virtual void DrawTab(CDC* dc, CJQWTabManagerItem* item) { (void)dc, (void)item; }
    // One part (0-3) of the frame around a strip drawn from outside the strip's own painting
    // (D241): with the static frame the frame itself (0), the top moved up (1), its right (2) and
    // bottom (3) lines; without it the rectangle grown by 2 (1) or filled with the header colour
    // (2, 3).
    virtual void DrawFramePart(CDC* dc, CRect& rect, int part);
    virtual int GetSupportedColorSets() const { return 31; }
    virtual int GetDefaultColorSet() const { return 1; }

    CJQWTabPaintManager* GetPaintManager() const { return m_pPaintManager; }
    int GetTextHeight() const { return m_nButtonHeight; }
    int GetRowSpacing() const { return m_nRowMargin; }
    BOOL DrawsTowardsSelected() const { return m_bButtonsReverseZOrder; }

    CRect m_rcHeaderMargin;
    int m_nRowMargin = -2;
    int m_nButtonHeight = 18;
    CJQWTabPaintManager* m_pPaintManager = nullptr;
    BOOL m_bButtonsReverseZOrder = FALSE;
};

class CJQWTabPaintManager::CColorSet {
public:
    CColorSet() = default;
    virtual ~CColorSet() = default;
    CColorSet(const CColorSet&) = delete;
    CColorSet& operator=(const CColorSet&) = delete;

    virtual void RefreshMetrics();
    virtual void SetTextColor(CDC* dc, CJQWTabManagerItem* item);
    virtual void FillHeader(CDC* dc, CRect rect, CJQWTabManager* manager);
    virtual void FillClient(CDC* dc, CRect rect, CJQWTabManager* manager);
    virtual void FillStateButton(CDC* dc, CRect rect, CJQWTabManagerItem* item);
    virtual COLORREF FillItem(CDC* dc, CRect rect, CJQWTabManagerItem* item);
    virtual void ExcludeCorners(CDC* dc, CRect rect, CJQWTabManager* manager) { (void)dc, (void)rect, (void)manager; }
    virtual void DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect);
    virtual COLORREF GetItemColor(CJQWTabManagerItem* item);
    virtual BOOL IsAppThemed() const { return FALSE; }

    CJQWTabPaintManager* GetPaintManager() const { return m_pPaintManager; }

    CJQWPaintManagerColorGradient m_clrHeaderFace;
    CJQWPaintManagerColorGradient m_clrAutoHideFace; // the second header gradient
    CJQWPaintManagerColor m_clrFrameBorder;
    CJQWPaintManagerColor m_clrControlFace;
    CJQWPaintManagerColor m_clrPaneFace;
    CJQWPaintManagerColor m_clrHighlight;
    CJQWPaintManagerColor m_clrSelectedFace;
    CJQWPaintManagerColor m_clrHighlightFace;
    CJQWPaintManagerColor m_clrPressedFace;
    CJQWPaintManagerColor m_clrNormalFace;
    CJQWPaintManagerColor m_clrNormalText;
    CJQWPaintManagerColor m_clrInActiveText;
    CJQWPaintManagerColor m_clrSelectedText;
    CJQWPaintManagerColor m_clrHighlightText;
    CJQWPaintManagerColor m_clrDisabledText;
    CJQWPaintManagerColorGradient m_clrButtonSelected;
    CJQWPaintManagerColorGradient m_clrButtonBorderHot;
    CJQWPaintManagerColor m_clrFrameHighlight;
    CJQWPaintManagerColor m_clrFrameShadow;
    CJQWPaintManagerColor m_clrFrameDarkShadow;
    CJQWPaintManagerColor m_clrTabBorder;
    CJQWPaintManagerColor m_clrTabSelectedBorder;
    CJQWPaintManagerColor m_clrTabInnerRight;
    CJQWPaintManagerColor m_clrTabInnerTop;
    CJQWPaintManagerColor m_csExcelSelected[6];
    CJQWPaintManagerColor m_csExcelNormal[6];
    CJQWTabPaintManager* m_pPaintManager = nullptr;
};
