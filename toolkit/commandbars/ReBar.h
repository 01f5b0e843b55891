#pragma once
// The toolkit's rebar: a site that places one (child id 0xE804) gets every toolbar the user
// creates as a band of it, sized to its one-row layout, no longer dockable and without its
// gripper (the band draws one). A band carries its toolbar's bar id.

#include "platform/framework/ReBar.h"

class CJQWToolBar;

class CJQWReBar : public CReBar {
    DECLARE_DYNCREATE(CJQWReBar)
public:
    CJQWReBar() = default;

    BOOL AddToolBar(CJQWToolBar* bar, DWORD bandStyle);
    // The toolbar whose window is the child of band `index`; null when none.
    CJQWToolBar* GetToolBar(int index) const;
    // The band holding `bar`, searched from the last; -1 when it has none.
    int FindToolBarBand(const CJQWToolBar* bar) const;
    // -1 when `bar` has no band, else RB_DELETEBAND's answer.
    int RemoveToolBarBand(const CJQWToolBar* bar);
};
