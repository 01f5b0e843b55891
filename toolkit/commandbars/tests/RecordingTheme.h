#pragma once
// The default look, counting the popup effects it is asked to play (and playing them).
#include "toolkit/commandbars/DefaultTheme.h"

#include <vector>

class RecordingTheme : public JQWPaintThemes::CJQWDefaultTheme {
public:
    void AnimatePopup(CDC* destination, CDC* source, CRect rect, int kind) override
    {
        m_popupKinds.push_back(kind);
        JQWPaintThemes::CJQWDefaultTheme::AnimatePopup(destination, source, rect, kind);
    }
    int AnimateExpand(CJQWCommandBar* bar, CDC* destination, CDC* source, BOOL topDown) override
    {
        m_expands.push_back(topDown);
        return JQWPaintThemes::CJQWDefaultTheme::AnimateExpand(bar, destination, source, topDown);
    }
    std::vector<int> m_popupKinds;
    std::vector<BOOL> m_expands;
};
