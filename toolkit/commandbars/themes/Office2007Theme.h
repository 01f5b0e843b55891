#pragma once
// The Office 2007 look: colours from the style set, status bars, the workspace and a frame's own
// caption, borders and caption buttons drawn from its pictures, and frames with rounded corners.

#include "toolkit/commandbars/themes/Office2003Theme.h"
#include "toolkit/drawing/images/Office2007Images.h"

class CJQWControls;
class CWnd;

namespace JQWPaintThemes {

// What the theme reads from a frame whose non-client area it draws; the ribbon's frame binding
// answers it for its frame.
class CJQWOffice2007FrameBinding {
public:
    virtual ~CJQWOffice2007FrameBinding() = default;
    virtual CWnd* GetSite() const = 0;
    virtual int GetCaptionHeight() const = 0;
    // Width of the frame's sizing border.
    virtual int GetFrameBorder() const = 0;
    virtual BOOL IsActive() const = 0;
    // Height of the status bar the lower border matches; 0 without one.
    virtual int GetStatusBarHeight() const = 0;
    // FALSE while a ribbon draws the caption itself.
    virtual BOOL IsStandardCaption() const = 0;
    // Minimize, maximize or restore and close, as controls with their ids and states; may be null.
    virtual CJQWControls* GetCaptionButtons() const = 0;
};

// A frame that shows a document title before its own (the document-title-first frame style).
class CJQWOffice2007TitledFrame {
public:
    virtual ~CJQWOffice2007TitledFrame() = default;
    virtual BOOL HasActiveDocument() const = 0;
    // The frame's own title, the part after the document's.
    virtual CString GetFrameTitle() const = 0;
};

// The frame style that puts the document's title first.
constexpr DWORD JQW_FWS_PREFIXTITLE = 0x4000;

class CJQWOffice2007Theme : public CJQWOffice2003Theme {
public:
    CJQWOffice2007Theme();
    ~CJQWOffice2007Theme() override;

    int GetBaseTheme() const override { return 5; }
    void RefreshMetrics() override;
    COLORREF GetControlTextColor(CJQWControl* control) override;
    // The menu-bar text colour for a resting, enabled control on the menu bar; else the Office look's.
    using CJQWOffice2003Theme::GetRectangleTextColor;
    COLORREF GetRectangleTextColor(const JQW_PAINT_STATE& state) const;
    void FillStatusBar(CDC* dc, CWnd* statusBar) override;
    void DrawStatusBarPaneBorder(CDC* dc, CRect rect, BOOL gripperPane) override;
    void DrawStatusBarGripper(CDC* dc, CRect rect) override;
    void FillWorkspace(CDC* dc, CRect workspace, CRect exclude) override;

    // Draws the frame's borders and, for a standard caption, the caption with its icon, buttons
    // and title; `dc` is in window coordinates.
    virtual void DrawFrame(CDC* dc, CJQWOffice2007FrameBinding* binding);
    // Rounded top corners, and rounded bottom ones above a status bar; null while maximized.
    virtual HRGN CalcFrameRegion(CJQWOffice2007FrameBinding* binding, int width, int height) const;
    virtual void DrawFrameCaptionButton(CDC* dc, CRect rect, int id, BOOL hot, BOOL pressed, BOOL enabledAndActive);
    virtual void DrawFrameCaptionText(CDC* dc, CRect rect, CWnd* window, BOOL active);

    CJQWOffice2007ImageSet* GetImageSet() const { return m_images; }
    CJQWOffice2007Image* GetImage(const WCHAR* name) const { return m_images ? m_images->GetImage(name) : nullptr; }
    static HICON GetFrameIcon(CWnd* window);
    static HICON GetFrameLargeIcon(CWnd* window);
    // Glyph size of a caption button of this width: 13, 17 or 23.
    static int GetCaptionGlyphSize(int width);
    // The glyph's row: 3 inactive or disabled, 2 hot and pressed, 1 either, 0 at rest.
    static int GetCaptionGlyphState(BOOL hot, BOOL pressed, BOOL enabledAndActive);

    // Set by the ribbon theme: the frame's lower border then matches its status bar.
    BOOL m_bFrameStatusBar = FALSE;
    CJQWPaintManagerFont m_fontFrameCaption;
    int m_nCaptionHeight = 0;
    int m_nFrameCaptionHeight = 0;
    // Outermost first.
    COLORREF m_clrFrameBorderActive[4] = { COLORREF(-1), COLORREF(-1), COLORREF(-1), COLORREF(-1) };
    COLORREF m_clrFrameBorderInactive[4] = { COLORREF(-1), COLORREF(-1), COLORREF(-1), COLORREF(-1) };
    COLORREF m_clrFrameCaptionTextActive = COLORREF(-1);
    COLORREF m_clrFrameCaptionTextInActive = COLORREF(-1);
    COLORREF m_clrFrameCaptionTextActiveTitle = COLORREF(-1);
    COLORREF m_clrMenuBarText = COLORREF(-1);
    COLORREF m_clrStatusBarShadow = COLORREF(-1);
    CJQWPaintManagerColorGradient m_grcStatusBarTop;
    CJQWPaintManagerColorGradient m_grcStatusBarBottom;
    COLORREF m_clrWorkspaceClientTop = COLORREF(-1);
    COLORREF m_clrWorkspaceClientMiddle = COLORREF(-1);
    COLORREF m_clrWorkspaceClientBottom = COLORREF(-1);

private:
    CJQWOffice2007ImageSet* m_images = nullptr;
};

} // namespace JQWPaintThemes
