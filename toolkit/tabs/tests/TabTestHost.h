#pragma once
// A tab strip in a plain window of its own: the host a test drives with injected input.

#include "toolkit/tabs/TabPaintManager.h"

#include "platform/testkit/PixelChecks.h"
#include "platform/user/Window.h"

#include <vector>

class TabTestHost : public CJQWTabManager {
public:
    explicit TabTestHost(CJQWTabPaintManager* paint, CRect bounds = CRect(0, 0, 300, 200));
    ~TabTestHost() override;

    CJQWTabPaintManager* GetPaintManager() const override { return m_paint; }
    void RedrawControl(const RECT* rect, BOOL erase) override;
    BOOL DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const override;
    void Reposition() override;
    void OnNavigateButtonCommand(int id) override { commands.push_back(id); }
    BOOL IsPopupTracking() const override { return popupTracking; }

    CJQWTabManagerItem* Add(const CString& caption);
    // Six fixed tabs of 80 pixels, more than a strip 200 pixels long holds: the arrows show.
    void AddOverflowingTabs();
    // Lays the strip out in the window's client area.
    void Layout();
    // The strip laid out and drawn into a bitmap of the window's client size.
    testkit::Capture Render();
    HWND Window() const { return m_window; }
    // The item's centre in screen coordinates.
    POINT ScreenPoint(CPoint client) const;

    BOOL showIcons = FALSE;
    std::vector<int> commands;
    int repositions = 0;
    BOOL popupTracking = FALSE;
    // Every rectangle the strip asked to redraw, and whether with erase.
    std::vector<std::pair<CRect, BOOL>> redraws;

private:
    static LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CJQWTabPaintManager* m_paint;
    HWND m_window = nullptr;
    bool m_inLayout = false;
};
