#pragma once
// The appearance sets and colour sets a paint manager installs by id.

#include "toolkit/tabs/TabPaintManager.h"

CJQWTabPaintManager::CAppearanceSet* CreateTabAppearanceSet(int id);
CJQWTabPaintManager::CColorSet* CreateTabColorSet(int id);

// The classic property-sheet tab (id 0, and any id without a set of its own).
class CJQWTabAppearanceSetPropertyPage : public CJQWTabPaintManager::CAppearanceSet {
public:
    CJQWTabAppearanceSetPropertyPage() { m_rcHeaderMargin.SetRect(2, 3, 6, 0); }
    CRect GetClientMargin() override;
    CRect FillTabStrip(CJQWTabManager* manager, CDC* dc, CRect rect) override;
    void DrawTab(CDC* dc, CJQWTabManagerItem* item) override;
    int GetSupportedColorSets() const override { return 13; }
};

class CJQWTabColorSetDefault : public CJQWTabPaintManager::CColorSet {
public:
    void RefreshMetrics() override;
};
