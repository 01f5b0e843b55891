/*
 * Declares interchangeable strategies for painting tabs: an appearance set supplies margins,
 * layout and tab shapes, while a colour set supplies the faces, borders and text colours, plus the
 * fills of items and navigate buttons. A paint manager pairs one of each and reaches them through
 * virtual calls, so either half can change alone. Derived looks override only what differs and
 * take the rest from their parent. Colours are worked out in RefreshMetrics and then kept, so a
 * change of system scheme shows only after another refresh.
 */
#pragma once
// The appearance sets and colour sets a paint manager installs by id.

#include "toolkit/drawing/WinThemeWrapper.h"
#include "toolkit/tabs/TabPaintManager.h"

CJQWTabPaintManager::CAppearanceSet* CreateTabAppearanceSet(int id);
// Ids are single bits: 2 Visual Studio, 4 Office 2003, 8 Windows XP, 16 Whidbey, 32 Office 2007. A
// new set needs an unused bit, because GetSupportedColorSets adds ids together.
CJQWTabPaintManager::CColorSet* CreateTabColorSet(int id);

// The classic property-sheet tab (id 0, and any id without a set of its own).
class CJQWTabAppearanceSetPropertyPage : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetPropertyPage() { m_rcHeaderMargin.SetRect(2, 3, 6, 0); }
    CRect GetClientMargin() override;
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    // A sum of colour ids: 13 = 1 + 4 + 8, so Office 2003 (4) and Windows XP (8) are in, Visual
    // Studio (2) is not.
    int GetSupportedColorSets() const override { return 13; }
};

// Only the tab drawing differs; margins, strip fill and the colour mask 13 come from the parent,
// so changes there reach this look too.
class CJQWTabAppearanceSetPropertyPageSelected : public CJQWTabAppearanceSetPropertyPage {
public:
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
};

class CJQWTabAppearanceSetFlat : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetFlat() { m_rcHeaderMargin.SetRect(2, 2, 4, 0); }
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    int GetSupportedColorSets() const override { return 7; }
    int GetDefaultColorSet() const override { return 2; }
};

class CJQWTabAppearanceSetPropertyPageFlat : public CJQWTabAppearanceSetFlat {
public:
    CJQWTabAppearanceSetPropertyPageFlat() { m_rcHeaderMargin.SetRect(2, 2, 4, 0); }
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    // Replaces the inherited default of 2; the inherited mask 7 = 1 + 2 + 4 still contains it, as
    // a default must.
    int GetDefaultColorSet() const override { return 1; }

    BOOL m_bFlatRectangles = TRUE;
    BOOL m_bSeparators = FALSE;
};

class CJQWTabAppearanceSetPropertyPage2003 : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetPropertyPage2003() { m_rcHeaderMargin.SetRect(2, 3, 6, 0); }
    CRect GetHeaderMargin() override;
    CRect GetTabPaintRect(CJQWTabManagerItem* item) override;
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    // 21 = 1 + 4 + 16, which adds Whidbey and leaves out Visual Studio and Windows XP.
    int GetSupportedColorSets() const override { return 21; }
    int GetDefaultColorSet() const override { return 4; }

    BOOL m_bDrawHotBorder = FALSE;
};

class CJQWTabAppearanceSetVisualStudio2005 : public CJQWTabAppearanceSetPropertyPage2003 {
public:
    // The parent constructor has already set the margin to 2, 3, 6, 0, and this one leaves it so.
    CJQWTabAppearanceSetVisualStudio2005() { m_bButtonsReverseZOrder = TRUE; }
    CRect GetHeaderMargin() override;
    CRect GetTabPaintRect(CJQWTabManagerItem* item) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
};

class CJQWTabAppearanceSetStateButtons : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetStateButtons()
    {
        m_rcHeaderMargin.SetRect(2, 2, 4, 2);
        m_nRowMargin = 0;
    }
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    int GetDefaultColorSet() const override { return 2; }
};

class CJQWTabAppearanceSetVisualStudio : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetVisualStudio() { m_rcHeaderMargin.SetRect(4, 2, 4, 0); }
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    int GetSupportedColorSets() const override { return 7; }
    int GetDefaultColorSet() const override { return 2; }
};

class CJQWTabAppearanceSetExcel : public CJQWTabAppearanceSetFlat {
public:
    // Runs after the flat set's constructor, so these values replace its 2, 2, 4, 0.
    CJQWTabAppearanceSetExcel() { m_rcHeaderMargin.SetRect(2, 3, 2, 0); }
    CRect GetHeaderMargin() override;
    CRect GetTabPaintRect(CJQWTabManagerItem* item) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
};

class CJQWTabAppearanceSetVisio : public CJQWTabPaintManager::CAppearanceSet {
public:
    CRect GetHeaderRect(CRect rect, CJQWTabManager* manager) override;
    CRect GetClientRect(CRect rect, CJQWTabManager* manager) override;
    void LayoutTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void CalcPageRect(CJQWTabManager* manager, CRect& rect) override;
    void DrawTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    int GetSupportedColorSets() const override { return 5; }
};

// Drawn with the Office 2007 style set's images; without that set only the tabs' contents.
class CJQWTabAppearanceSetPropertyPage2007 : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetPropertyPage2007() { m_rcHeaderMargin.SetRect(4, 1, 0, 0); }
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    // Mask and default are the same single bit, so Office 2007 is the one colour set this look
    // lists.
    int GetSupportedColorSets() const override { return 32; }
    int GetDefaultColorSet() const override { return 32; }
};

class CJQWTabColorSetDefault : public CJQWTabPaintManager::CColorSet {
public:
    // Rewrites the standard colours only: a value given through SetCustomValue stays in force
    // across refreshes.
    void RefreshMetrics() override;
};

// A default set by class, though it refreshes from the base values without the default additions.
class CJQWTabColorSetVisualStudio : public CJQWTabColorSetDefault {
public:
    // The result depends on the installed appearance: the header is shadow-coloured under some
    // looks and the plain 3-D face under others, and only the Visual Studio look gets light
    // captions.
    void RefreshMetrics() override;
    void DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect) override;
};

class CJQWTabColorSetOffice2003 : public CJQWTabColorSetDefault {
public:
    // With a scheme in force and Luna colours enabled, the scheme's column applies. Otherwise the
    // header runs from the 3-D face to a blend with the window colour, and hot and pressed faces
    // use the toolkit's entries. The selected face tells the two fallbacks apart: the hot entry
    // without a scheme, the 3-D face when Luna is merely disabled.
    void RefreshMetrics() override;
    COLORREF FillItem(CDC* dc, CRect rect, CJQWTabManagerItem* item) override;
    void DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect) override;

    CJQWPaintManagerColor m_clrNavigateButtonBorder; // the window frame colour
    // TRUE while scheme colours are in use, which includes the fixed blue ones Office 2007 falls
    // back to with no visual style active.
    BOOL m_bLunaTheme = FALSE;

protected:
    // The scheme colours of the Office 2003 look, by scheme (1 blue, 2 olive, 3 silver).
    void ApplyScheme(int scheme);
    void RefreshOffice2003();
};

class CJQWTabColorSetWhidbey : public CJQWTabColorSetOffice2003 {
public:
    void RefreshMetrics() override;
    // Under the Luna colours tabs are filled solid where the parent shades them, and a held tab
    // keeps its normal face although m_clrPressedFace is set.
    COLORREF FillItem(CDC* dc, CRect rect, CJQWTabManagerItem* item) override;

    // With Luna colours disabled, TRUE under the blue and silver schemes and FALSE when no scheme
    // is in force.
    BOOL m_bGradientButton = FALSE;
};

class CJQWTabColorSetOffice2007 : public CJQWTabColorSetOffice2003 {
public:
    // Reads the style set's state at the time of the call: colours taken while it is missing stay
    // blue after its handle returns, until the next refresh.
    void RefreshMetrics() override;
    void DrawNavigateButtonFace(CDC* dc, CJQWTabManagerNavigateButton* button, CRect& rect) override;
};

// Without an active "TAB" visual style (always, on this system's desktops) it draws as the
// default set; its visual-style drawing is not built (D297).
class CJQWTabColorSetWinXP : public CJQWTabColorSetDefault {
public:
    // With the style active, the 3-D frame colours become JQW_COLOR_UNSET and hot captions keep
    // the normal text colour.
    void RefreshMetrics() override;
    // Answers from the flag, not from the system, so it agrees with the colours of the last
    // refresh even if the theme has changed since.
    BOOL IsAppThemed() const override { return m_bTabThemed; }

    CJQWWinThemeWrapper m_themeTab;
    CJQWWinThemeWrapper m_themeToolbar;

private:
    BOOL m_bTabThemed = FALSE;
};
