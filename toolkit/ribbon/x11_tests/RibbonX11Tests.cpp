// The test ribbon in its frame on a private X server, under the ribbon look, driven by the
// server's own pointer and keyboard (XTest): key tips, a tab and a command by their letters, a
// narrow frame's collapsed group opened by a click, a gallery in a group, and the frame closed by
// its caption button. What the server shows is compared with the headless render.

// Our headers first: the X headers define names such as None as macros.
#include "TestRibbon.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/GalleryItems.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/ribbon/RibbonTheme.h"

#include "platform/user/x11/xvfb_tests/XvfbFixture.h"

namespace xvfb_test {
namespace {

class RibbonX11Test : public XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        m_theme = new CJQWRibbonTheme;
        SetGlobalPaintManager(m_theme);
        m_theme->RefreshMetrics();
    }
    void TearDown() override
    {
        m_test.Destroy();
        SetGlobalPaintTheme(0);
        XvfbTest::TearDown();
    }
    void Loop()
    {
        for (int i = 0; i < 6; ++i) {
            XSync(m_driver, False);
            platform::x11::X11SyncForTesting();
            m_test.Pump();
        }
    }
    POINT OnScreen(CPoint point) const
    {
        POINT p = point;
        ClientToScreen(m_test.ribbon->GetSafeHwnd(), &p);
        return p;
    }
    void ClickAt(CPoint ribbonPoint)
    {
        const POINT p = OnScreen(ribbonPoint);
        Click(p.x, p.y);
        Loop();
    }
    void TapKey(KeySym symbol)
    {
        Tap(XKeysymToKeycode(m_driver, symbol));
        Loop();
    }
    CJQWCommandBarKeyboardTip* TipOf(CCmdTarget* owner) const
    {
        for (CJQWCommandBarKeyboardTip* tip : m_test.bars->KeyboardTips())
            if (tip->m_pOwner == owner)
                return tip;
        return nullptr;
    }
    // Pixels of a client rectangle of the ribbon that differ from `plain`.
    int Inked(const Image& shot, const RECT& window, const CRect& client, DWORD plain) const
    {
        int count = 0;
        for (int y = client.top; y < client.bottom; ++y)
            for (int x = client.left; x < client.right; ++x) {
                const POINT p = OnScreen(CPoint(x, y));
                count += shot.At(p.x - window.left, p.y - window.top) != plain ? 1 : 0;
            }
        return count;
    }

    // The server's pixels of the frame against the headless render of the same place: the server
    // shows the surfaces' bytes, so no pixel may differ.
    int DifferingFromHeadless(HWND window, const std::string& name)
    {
        RECT r;
        GetWindowRect(window, &r);
        const Image shown = Capture(DefaultRootWindow(m_driver), int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top));
        const Image headless = Headless(r);
        WritePng(name + "_x11.png", shown);
        WritePng(name + "_headless.png", headless);
        return DifferingPixels(shown, headless, 0);
    }

    CJQWRibbonTheme* m_theme = nullptr;
    TestRibbon m_test;
};

TEST_F(RibbonX11Test, KeyTipsCommandsCollapsedGroupsAndTheCloseButtonOnTheServer)
{
    m_test.Create(CRect(60, 40, 820, 400), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    const HWND frame = m_test.frame->GetSafeHwnd();
    CJQWRibbonBar* ribbon = m_test.ribbon;
    SetActiveWindow(frame);
    Settle();
    Loop();

    // The frame is on the server with the ribbon's caption row: title and caption buttons drawn.
    const Image start = Capture(XOf(frame));
    WritePng("ribbon_frame_start.png", start);
    RECT window;
    GetWindowRect(frame, &window);
    EXPECT_EQ(DifferingFromHeadless(frame, "ribbon_frame_start"), 0);
    const CRect title = ribbon->GetTitleRect();
    const DWORD face = start.At(OnScreen(CPoint(title.left + 2, title.top + 2)).x - window.left,
        OnScreen(CPoint(title.left + 2, title.top + 2)).y - window.top);
    EXPECT_GT(Inked(start, window, title, face), 20) << "the title";
    CJQWControl* close = m_test.Control(SC_CLOSE);
    ASSERT_TRUE(close && close->IsVisible());

    // Alt shows the key tips; I opens the Insert tab and the clip-art tip runs its command.
    TapKey(XK_Alt_L);
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 1);
    Settle();
    Loop();
    // From the root: the tips are windows of their own above the frame.
    const Image tips = Capture(DefaultRootWindow(m_driver), window.left, window.top, window.right - window.left,
        window.bottom - window.top);
    WritePng("ribbon_frame_keytips.png", tips);
    EXPECT_GT(DifferingPixels(start, tips, 8), 50) << "the tips are on the server";
    TapKey(XK_i);
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(1));
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 2);
    CJQWCommandBarKeyboardTip* clipArt = TipOf(m_test.Control(ID_TEST_CLIPART));
    ASSERT_NE(clipArt, nullptr);
    // The tips go away as their letters are typed: keep the letters.
    const CString keys = clipArt->m_strTip;
    for (int i = 0; i < keys.GetLength(); ++i)
        TapKey(KeySym(XK_a + (keys[i] >= u'a' ? keys[i] - u'a' : keys[i] - u'A')));
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ ID_TEST_CLIPART }));
    EXPECT_FALSE(ribbon->IsTrackingMode());

    // A narrow frame collapses groups; a click opens a collapsed group's popup.
    ribbon->SelectTab(0);
    m_test.Resize(260);
    Settle();
    Loop();
    // The server's configure arrives after the first layout: lay out at the size it gave.
    m_test.frame->RecalcLayout();
    Loop();
    WritePng("ribbon_frame_narrow.png", Capture(XOf(frame)));
    EXPECT_EQ(DifferingFromHeadless(frame, "ribbon_frame_narrow"), 0);
    CRect client;
    ribbon->GetClientRect(&client);
    CTestRibbonGroup* collapsed = nullptr;
    for (int id : { ID_GROUP_EDITING, ID_GROUP_PARAGRAPH, ID_GROUP_FONT })
        if (!collapsed && m_test.Group(id)->IsCollapsed())
            collapsed = m_test.Group(id);
    ASSERT_NE(collapsed, nullptr) << "no group collapsed at a width of " << client.Width();
    CJQWRibbonGroupControlPopup* button = collapsed->GetControlGroupPopup();
    ClickAt(button->GetRect().CenterPoint());
    auto* popup = dynamic_cast<CJQWRibbonGroupPopupToolBar*>(button->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    WritePng("ribbon_frame_group_popup.png", Capture(DefaultRootWindow(m_driver), 0, 0, 400, 420));
    TapKey(XK_Escape);
    GetMouseManager()->ClosePopups();
    Loop();

    // A drag on the caption row moves the frame.
    RECT before;
    GetWindowRect(frame, &before);
    const POINT grab = OnScreen(CPoint(ribbon->GetTitleRect().CenterPoint().x, 12));
    ASSERT_EQ(ribbon->HitTestCaption(CPoint(ribbon->GetTitleRect().CenterPoint().x, 12)), jqwRibbonHitCaption);
    // The whole drag goes to the server first: the move loop runs inside the dispatch of the press.
    MoveTo(grab.x, grab.y);
    Button(1, true);
    for (int step = 1; step <= 4; ++step)
        MoveTo(grab.x + 40 * step / 4, grab.y + 30 * step / 4);
    Button(1, false);
    Loop();
    RECT after;
    GetWindowRect(frame, &after);
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 30);
    EXPECT_EQ(after.right - after.left, before.right - before.left);

    // The caption's close button closes the frame.
    ClickAt(m_test.Control(SC_CLOSE)->GetRect().CenterPoint());
    EXPECT_FALSE(IsWindow(frame));
    if (!IsWindow(frame)) {
        // The frame is gone with its window; the bars are still the fixture's to release.
        m_test.frame = nullptr;
    }
}

TEST_F(RibbonX11Test, AGalleryInAGroupShowsAsHeadlessFollowsThePointerAndRunsItsCommand)
{
    m_test.Create(CRect(60, 40, 820, 400), TRUE, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    CJQWRibbonBar* ribbon = m_test.ribbon;
    CJQWRibbonTab* styles = ribbon->AddTab(u"&Styles");
    auto* group = new CRowRibbonGroup;
    group->SetID(800);
    group->SetCaption(u"Quick Styles");
    styles->AddGroup(group);
    auto* items = new CJQWGalleryItemCollection;
    items->SetItemSize(CSize(56, 22));
    for (int i = 0; i < 12; ++i) {
        CString caption;
        caption.Format(u"Style %d", i + 1);
        items->AddItem(900 + i, caption);
    }
    auto* gallery = new CJQWControlGallery;
    gallery->SetID(ID_TEST_SHAPES);
    gallery->SetItems(items);
    items->InternalRelease();
    gallery->SetWidth(250);
    gallery->SetHeight(66);
    group->AddControl(gallery);
    ribbon->SelectTab(styles->GetIndex());
    const HWND frame = m_test.frame->GetSafeHwnd();
    SetActiveWindow(frame);
    m_test.frame->RecalcLayout();
    Settle();
    Loop();
    ASSERT_TRUE(gallery->IsVisible());
    ASSERT_GT(gallery->GetRect().Width(), 0);
    EXPECT_EQ(DifferingFromHeadless(frame, "ribbon_gallery"), 0);

    // The pointer over an item makes it hot; the server shows that too.
    const auto& records = gallery->GetItemPositions();
    ASSERT_GT(records.size(), 5u);
    const POINT over = OnScreen(records[5].rcItem.CenterPoint());
    MoveTo(over.x, over.y);
    Loop();
    EXPECT_EQ(gallery->GetHotItem(), 5);
    EXPECT_EQ(DifferingFromHeadless(frame, "ribbon_gallery_hot"), 0);

    // A click runs the gallery's command with that item.
    Click(over.x, over.y);
    Loop();
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ ID_TEST_SHAPES }));
}

} // namespace
} // namespace xvfb_test
