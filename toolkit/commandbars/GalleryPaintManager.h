#pragma once
// How galleries are drawn: their background and label rows, the window-less scroll bar in the flat,
// system and classic styles, and the three-button column of galleries with a drop-down. Every
// paint manager owns one; a theme with a gallery look of its own replaces it.

#include "platform/framework/Geometry.h"
#include "toolkit/drawing/WinThemeWrapper.h"

class CDC;
class CJQWControlGallery;
class CJQWGalleryItem;
class CJQWPaintManager;
class CJQWScrollBase;

class CJQWControlGalleryPaintManager {
public:
    explicit CJQWControlGalleryPaintManager(CJQWPaintManager* owner);
    virtual ~CJQWControlGalleryPaintManager();
    CJQWControlGalleryPaintManager(const CJQWControlGalleryPaintManager&) = delete;
    CJQWControlGalleryPaintManager& operator=(const CJQWControlGalleryPaintManager&) = delete;

    virtual void DrawLabel(CDC* dc, CJQWGalleryItem* item, CRect rect);
    virtual void FillControl(CDC* dc, CJQWControlGallery* gallery, CRect rect);
    virtual void DrawScrollBar(CDC* dc, CJQWScrollBase* scroll);
    virtual void DrawDropDownButtons(CDC* dc, CJQWControlGallery* gallery);
    virtual void RefreshMetrics();

    CJQWPaintManager* GetOwner() const { return m_pPaintManager; }

    // A scroll arrow's glyph, a small filled triangle, centred in `rect`; nothing below 6 pixels.
    static void DrawArrowGlyph(CDC* dc, CRect rect, BOOL horizontal, BOOL first, BOOL active);

    int m_cxHScroll = 0;
    int m_cyHScroll = 0;
    int m_cyVScroll = 0;
    int m_cxVScroll = 0;
    // The button column of a gallery with a drop-down.
    int m_nScrollUpHeight = 19;
    int m_nScrollDownHeight = 19;
    int m_nScrollColumnWidth = 16;
    CJQWWinThemeWrapper m_themeScrollBar;

protected:
    // A label row: its caption in bold on the label face, a line of `separator` under it.
    void DrawLabelRow(CDC* dc, CJQWGalleryItem* item, CRect rect, COLORREF separator);

    CJQWPaintManager* m_pPaintManager;
};
