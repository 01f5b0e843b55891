#pragma once
// The ribbon's caption row over its frame: the frame binding that lets the ribbon draw the frame's
// caption (and the Office 2007 look draw the rest of the frame), and the caption buttons the ribbon
// puts into its caption row. There is no glass: the frame is never a composition frame.

#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/themes/Office2007Theme.h"

class CJQWRibbonBar;
class CJQWPaintManager;

// Hit codes of the caption row (those of WM_NCHITTEST).
enum : int {
    jqwRibbonHitNone = 0,
    jqwRibbonHitCaption = 2,   // HTCAPTION
    jqwRibbonHitTop = 12,      // HTTOP, one of the sizing borders 10-17
};

// The companion that lets the ribbon draw its frame's caption. The program creates it for its
// frame and hands it to the ribbon, which deletes it.
class CJQWRibbonFrameBinding : public JQWPaintThemes::CJQWOffice2007FrameBinding {
public:
    CJQWRibbonFrameBinding(CJQWRibbonBar* ribbon, CWnd* frame);
    ~CJQWRibbonFrameBinding() override = default;
    CJQWRibbonFrameBinding(const CJQWRibbonFrameBinding&) = delete;
    CJQWRibbonFrameBinding& operator=(const CJQWRibbonFrameBinding&) = delete;

    // The frame's style or extended style; 0 without a window.
    DWORD GetWindowStyle(BOOL extended) const;
    // The command bars' paint manager, else the fallback.
    CJQWPaintManager* GetPaintManager() const;
    BOOL IsMdiChildMaximized() const;
    // Posts the frame's recalculation (JQWM_RIBBON_RECALC).
    virtual void PostRecalcFrameLayout();
    void UpdateFrameRegion(int width, int height, BOOL forced);
    void UpdateFrameRegionFromWindow();
    // TRUE and the height when the frame's status bar (id 0xE801) is visible and themed.
    BOOL QueryStatusBarHeight(int* height) const;
    virtual void RefreshFrame();

    // What the Office 2007 look reads.
    CWnd* GetSite() const override;
    int GetCaptionHeight() const override;
    int GetFrameBorder() const override { return m_nBorder; }
    BOOL IsActive() const override { return m_bActive; }
    int GetStatusBarHeight() const override;
    BOOL IsStandardCaption() const override;
    CJQWControls* GetCaptionButtons() const override;

    int GetBorderWidth() const { return m_nBorder; }
    HWND GetFrame() const { return m_hwndFrame; }
    CJQWRibbonBar* GetRibbonBar() const { return m_pRibbonBar; }
    void SetActive(BOOL active) { m_bActive = active; }
    BOOL IsRecalcPosted() const { return m_bRecalcPosted; }

private:
    void ReadBorder();

    CJQWRibbonBar* m_pRibbonBar;
    HWND m_hwndFrame;
    CJQWPaintManager* m_pFallbackPaintManager = nullptr;
    BOOL m_bActive = TRUE;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
    BOOL m_bRecalcPosted = FALSE;
    int m_nBorder = 0;
    BOOL m_bInUpdate = FALSE;
};
