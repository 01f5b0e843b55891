#pragma once
// The gallery look of the Office 2007 theme: scroll bar, button column and labels drawn from the
// style set's images, the background in its toolbar colours. The Office 2007 theme installs it in
// place of the plain gallery look.

#include "toolkit/commandbars/GalleryPaintManager.h"

class CJQWOffice2007Image;
class CJQWOffice2007ImageSet;

class CJQWControlGalleryOffice2007Theme : public CJQWControlGalleryPaintManager {
public:
    // `images` is the style set the owning theme draws from (the process-wide one when null).
    CJQWControlGalleryOffice2007Theme(CJQWPaintManager* owner, CJQWOffice2007ImageSet* images = nullptr);

    void DrawLabel(CDC* dc, CJQWGalleryItem* item, CRect rect) override;
    void FillControl(CDC* dc, CJQWControlGallery* gallery, CRect rect) override;
    void DrawScrollBar(CDC* dc, CJQWScrollBase* scroll) override;
    void DrawDropDownButtons(CDC* dc, CJQWControlGallery* gallery) override;
    void RefreshMetrics() override;

    COLORREF m_clrControlGallerySelected = 0;
    COLORREF m_clrControlGalleryNormal = 0;
    COLORREF m_clrControlGalleryBorder = 0;

    // Width of the button column at the gallery's right edge.
    static constexpr int ColumnWidth = 15;

protected:
    // An image of the style set by name; null when the set lacks it.
    virtual CJQWOffice2007Image* GetImage(const WCHAR* name) const;

private:
    CJQWOffice2007ImageSet* m_pImages;
};
