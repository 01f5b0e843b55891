#pragma once
// A frame with one toolbar that holds a gallery of captioned items, for tests that drive the
// gallery with injected input. The frame records the control notifications it gets.
#include "BarsSite.h"

#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ScrollBase.h"
#include "toolkit/commandbars/ToolBar.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"

#include <vector>

namespace gallerytest {

class Site : public barstest::NotifySite {
public:
    LRESULT OnControlNotify(JQW_CONTROL_NOTIFY_RECORD* record) override
    {
        if (record->code == JQW_CN_EXECUTE)
            if (auto* gallery = dynamic_cast<CJQWControlGallery*>(record->control))
                m_executed.push_back(gallery->GetHotItem());
        return 0;
    }
    // The preview codes alone, in order.
    std::vector<UINT> PreviewCodes() const
    {
        std::vector<UINT> codes;
        for (UINT code : m_codes)
            if (code >= JQW_GN_PREVIEWSTART && code <= JQW_GN_PREVIEWCHANGE)
                codes.push_back(code);
        return codes;
    }
    std::vector<int> m_executed;
};

// A scroll bar on its own: its geometry is its info's; it has no owner bar and nothing to scroll.
class LoneScrollBar : public CJQWScrollBase {
public:
    BOOL IsEnabled() const override { return TRUE; }
    CJQWCommandBar* GetOwnerBar() const override { return nullptr; }
    CRect GetScrollBarRect() override { return m_info.rect; }
    void GetScrollInfo(SCROLLINFO*) override { }
    void DoScroll(int, int) override { }
    void RedrawScrollBar() override { }
    CJQWControlGalleryPaintManager* GetGalleryPaintManager() const override { return nullptr; }
};

class GalleryTest : public barstest::SiteTest<Site> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        BuildSite(new Site, CRect(20, 20, 420, 320), 0);
        ASSERT_FALSE(HasFatalFailure());
        m_toolBar = m_bars->AddToolBar(u"Gallery", jqwBarTop);
        ASSERT_NE(m_toolBar, nullptr);
        m_gallery = dynamic_cast<CJQWControlGallery*>(m_toolBar->GetControls()->Add(JQW_CONTROL_GALLERY, 7000));
        ASSERT_NE(m_gallery, nullptr);
        m_items = new CJQWGalleryItemCollection;
        m_items->SetItemSize(CSize(40, 20));
        m_gallery->SetItems(m_items);
        m_items->InternalRelease();
    }
    // Items 0..count-1 captioned "Item 0", ... with ids 100, 101, ...
    void AddItems(int count, int firstNumber = 0)
    {
        for (int i = 0; i < count; ++i) {
            CString caption;
            caption.Format(u"Item %d", firstNumber + i);
            m_items->AddItem(100 + firstNumber + i, caption);
        }
    }
    // The gallery `width` x `height` on the toolbar, laid out and painted.
    void Layout(int width = 0, int height = 0)
    {
        if (width)
            m_gallery->SetWidth(width);
        if (height)
            m_gallery->SetHeight(height);
        m_toolBar->OnControlsChanged();
        m_frame->RecalcLayout();
        Pump();
        m_gallery->Reposition();
        m_toolBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
    }
    // Pumps as the program's loop does: the frame pre-translates every message first.
    void PumpThroughFrame()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(int(msg.wParam));
                return;
            }
            if (m_frame->PreTranslateMessage(&msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }
    POINT Screen(CPoint client) const
    {
        return testkit::ClientPoint(m_toolBar->GetSafeHwnd(), client.x, client.y);
    }
    POINT ItemPoint(int index) const { return Screen(m_gallery->GetItemRect(index).CenterPoint()); }
    // Keyboard tracking on the toolbar with the gallery selected, as keyboard access leaves it.
    void FocusGallery()
    {
        m_toolBar->SetTrackingMode(1, FALSE, TRUE);
        m_toolBar->SetSelected(m_gallery->GetIndex(), 2);
        Pump();
    }

    CJQWToolBar* m_toolBar = nullptr;
    CJQWControlGallery* m_gallery = nullptr;
    CJQWGalleryItemCollection* m_items = nullptr;
};

} // namespace gallerytest
