// Ribbon groups: the reduction order, the vertical spread of a column, scrolling the groups area,
// and the popup of a collapsed group, on the test ribbon laid out at real widths.
#include "RibbonTest.h"

#include "platform/framework/DC.h"
#include "platform/testkit/AfterLoop.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/GalleryItems.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/ribbon/RibbonPaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// A group of a fixed width that loses `step` pixels per reduction, `steps` times per level.
class SteppedGroup : public CJQWRibbonGroup {
public:
    SteppedGroup(int width, int step, int steps, std::vector<std::pair<int, int>>* log, int name)
        : m_width(width), m_step(step), m_steps(steps), m_log(log), m_name(name)
    {
    }
    int CalcWidth(CDC*) override { return m_width; }
    BOOL Reduce(int level) override
    {
        const BOOL done = m_done[level] < m_steps;
        m_log->emplace_back(m_name, done ? level : -1 - level);
        if (done) {
            ++m_done[level];
            m_width -= m_step;
        }
        return done;
    }
    int m_width;
    int m_step;
    int m_steps;
    int m_done[4] = {};
    std::vector<std::pair<int, int>>* m_log;
    int m_name;
};

class RibbonGroupsTest : public RibbonTest {
protected:
    void SetUp() override
    {
        RibbonTest::SetUp();
        CTestRibbonGroup::s_reductions.clear();
    }
};

} // namespace

TEST_F(RibbonGroupsTest, ReductionAsksTheLastGroupFirstAndExhaustsALevelBeforeTheNext)
{
    std::vector<std::pair<int, int>> log;
    CJQWRibbonGroups groups;
    auto* first = new SteppedGroup(300, 20, 1, &log, 1);
    auto* second = new SteppedGroup(200, 20, 2, &log, 2);
    groups.Add(first);
    groups.Add(second);
    std::vector<int> widths { 300, 200 };
    // Exactly fitting: nothing is asked.
    groups.ReduceToFit(nullptr, widths, 507);
    EXPECT_TRUE(log.empty());
    // 507 in 450: group 2 twice at level 0, then its refusal, then group 1.
    groups.ReduceToFit(nullptr, widths, 450);
    EXPECT_EQ(log, (std::vector<std::pair<int, int>> { { 2, 0 }, { 2, 0 }, { 2, -1 }, { 1, 0 } }));
    EXPECT_EQ(widths, (std::vector<int> { 280, 160 }));
    // Far too little: every level-0 step is gone before level 1 is tried, each level from the
    // right; when nothing is left the groups stay too wide.
    log.clear();
    groups.ReduceToFit(nullptr, widths, 100);
    std::vector<std::pair<int, int>> done;
    for (const auto& entry : log)
        if (entry.second >= 0)
            done.push_back(entry);
    EXPECT_EQ(done, (std::vector<std::pair<int, int>> { { 2, 1 }, { 2, 1 }, { 1, 1 }, { 2, 2 }, { 2, 2 }, { 1, 2 }, { 2, 3 }, { 2, 3 }, { 1, 3 } }));
    EXPECT_EQ(log.back(), std::make_pair(1, -4)); // the last full pass found nothing
    EXPECT_EQ(widths, (std::vector<int> { 220, 40 }));
    // A hidden last group still leaves the gap after the one before it.
    EXPECT_EQ(CJQWRibbonGroups::GetTotalWidth({ 100, 50, 0 }), 100 + 7 + 50 + 7);
}

TEST_F(RibbonGroupsTest, AColumnSpreadsItsFreeHeightIntoEqualGaps)
{
    std::vector<CJQWRibbonGroup::CONTROL_POSITION> records(3);
    for (int i = 0; i < 3; ++i)
        records[std::size_t(i)].rcControl.SetRect(0, 22 * i, 40, 22 * i + 22);
    CJQWRibbonGroups::DistributeColumn(records, 0, 2, 75);
    EXPECT_EQ(records[0].rcControl.top, 2);
    EXPECT_EQ(records[1].rcControl.top, 22 + 4);
    EXPECT_EQ(records[2].rcControl.top, 44 + 6);
    // A column that fills its height stays.
    CJQWRibbonGroups::DistributeColumn(records, 0, 2, 66);
    EXPECT_EQ(records[2].rcControl.top, 50);
    // Excluded records take no room and do not move.
    std::vector<CJQWRibbonGroup::CONTROL_POSITION> mixed(2);
    mixed[0].rcControl.SetRect(0, 0, 10, 22);
    mixed[1].bExcluded = TRUE;
    mixed[1].rcControl.SetRect(0, 0, 10, 40);
    CJQWRibbonGroups::DistributeColumn(mixed, 0, 1, 52);
    EXPECT_EQ(mixed[0].rcControl.top, 10);
    EXPECT_EQ(mixed[1].rcControl.top, 0);
}

TEST_F(RibbonGroupsTest, TheTestRibbonReducesInOrderThroughFiveWidths)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    const int home[] = { ID_GROUP_CLIPBOARD, ID_GROUP_FONT, ID_GROUP_PARAGRAPH, ID_GROUP_EDITING };
    int previousTotal = 1 << 30;
    for (int width : { 900, 700, 560, 400, 250 }) {
        SCOPED_TRACE(width);
        CTestRibbonGroup::s_reductions.clear();
        m_test.Resize(width);
        // Within one layout the levels never go down, and within a level the groups go right to
        // left (a new pass starts again at the last group).
        const auto& steps = CTestRibbonGroup::s_reductions;
        std::vector<std::u16string> order;
        for (int id : home)
            order.push_back(std::u16string(m_test.Group(id)->GetCaption().GetString()));
        auto position = [&](const std::u16string& caption) {
            return int(std::find(order.begin(), order.end(), caption) - order.begin());
        };
        for (std::size_t i = 1; i < steps.size(); ++i) {
            if (steps[i].second < 0 || steps[i - 1].second < 0)
                continue; // a new layout
            EXPECT_LE(steps[i - 1].second, steps[i].second);
            if (steps[i - 1].second == steps[i].second && position(steps[i].first) > position(steps[i - 1].first)) {
                EXPECT_EQ(position(steps[i].first), int(order.size()) - 1) << "a pass starts again at the last group";
            }
        }
        int total = 0;
        for (int id : home) {
            const CRect r = m_test.Group(id)->GetRect();
            total += r.Width();
            EXPECT_LE(r.right, width + 1);
            EXPECT_GE(r.left, 0);
        }
        EXPECT_LE(total, previousTotal);
        previousTotal = total;
        std::set<std::u16string> reduced;
        for (const auto& step : steps)
            if (step.second >= 0)
                reduced.insert(step.first);
        if (width == 900) {
            EXPECT_TRUE(reduced.empty());
        }
        if (width == 250) {
            // Every group of the tab has been reduced; the right ones down to their popup buttons.
            EXPECT_EQ(reduced.size(), order.size());
            EXPECT_TRUE(m_test.Group(ID_GROUP_EDITING)->IsCollapsed());
            EXPECT_TRUE(m_test.Group(ID_GROUP_PARAGRAPH)->IsCollapsed());
        }
    }
    for (int id : home) {
        CTestRibbonGroup* group = m_test.Group(id);
        EXPECT_EQ(group->GetControlGroupPopup()->IsVisible(), group->IsCollapsed()) << id;
        for (int i = 0; i < group->GetControlCount(); ++i)
            EXPECT_EQ(group->GetControlAt(i)->IsVisible(), !group->IsCollapsed()) << id;
    }
    EXPECT_FALSE(ribbon->GetScrollButton(FALSE)->IsVisible());
}

TEST_F(RibbonGroupsTest, ACollapsedGroupOpensInAPopupByClickAndByKeyTip)
{
    m_test.Create(CRect(0, 0, 250, 400));
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    CJQWRibbonBar* ribbon = Ribbon();
    CTestRibbonGroup* font = m_test.Group(ID_GROUP_EDITING);
    ASSERT_TRUE(font->IsCollapsed());
    CJQWRibbonGroupControlPopup* button = font->GetControlGroupPopup();
    testkit::AfterLoop after;
    testkit::Click(m_test.At(button->GetRect().CenterPoint()));
    m_test.Pump();
    auto* popup = dynamic_cast<CJQWRibbonGroupPopupToolBar*>(button->GetCommandBar());
    ASSERT_NE(popup, nullptr);
    ASSERT_TRUE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    // The popup shows an uncollapsed copy of the group with copies of its controls.
    CJQWRibbonGroup* copy = popup->GetGroup();
    EXPECT_FALSE(copy->IsCollapsed());
    EXPECT_EQ(copy->GetControlCount(), font->GetControlCount());
    CJQWControl* bold = popup->GetControls()->FindControl(ID_TEST_FIND);
    ASSERT_NE(bold, nullptr);
    EXPECT_NE(bold, m_test.Control(ID_TEST_FIND));
    EXPECT_TRUE(bold->IsVisible());
    // A large button keeps its large icon in the popup.
    ASSERT_EQ(bold->GetStyle(), JQW_STYLE_LARGE);
    EXPECT_EQ(popup->GetPaintManager()->GetControlIconSize(popup->GetPaintBar(), bold->GetPaintControl()), CSize(32, 32));
    CRect window;
    popup->GetWindowRect(&window);
    EXPECT_EQ(window.Height(), ribbon->GetGroupsHeight() - 7);
    // Borders 2, 2, 3 and the caption height + 1 around the copy placed at the origin: as wide as
    // the copy's width with its 5 px.
    const int caption = JQWGetRibbonPaint(ribbon->GetPaintManager())->GetGroupCaptionHeight();
    EXPECT_EQ(popup->GetBorders(), CRect(2, 2, 3, caption + 1));
    EXPECT_EQ(copy->GetRect().TopLeft(), CPoint(0, 0));
    EXPECT_EQ(window.Width(), copy->GetRect().Width());
    // A command of the popup runs.
    testkit::Click(testkit::ClientPoint(popup->GetSafeHwnd(), bold->GetRect().CenterPoint().x, bold->GetRect().CenterPoint().y));
    m_test.Pump();
    EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ ID_TEST_FIND }));
    EXPECT_FALSE(popup->GetSafeHwnd() && popup->IsWindowVisible());
    after.Check();

    // Alt shows the tabs' tips, H the Home tab's group tips, P the Paragraph group's popup.
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    testkit::TapAlt();
    m_test.Pump();
    ASSERT_TRUE(ribbon->IsTrackingMode());
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 1);
    testkit::Key('H');
    m_test.Pump();
    ASSERT_EQ(m_test.bars->GetKeyboardTipLevel(ribbon), 2);
    CTestRibbonGroup* paragraph = m_test.Group(ID_GROUP_PARAGRAPH);
    CString keys;
    for (CJQWCommandBarKeyboardTip* tip : m_test.bars->KeyboardTips())
        if (tip->m_pOwner == paragraph->GetControlGroupPopup())
            keys = tip->m_strTip;
    ASSERT_FALSE(keys.IsEmpty());
    EXPECT_EQ(keys[0], u'P'); // from the group's caption (Paste shares the letter)
    for (int i = 0; i < keys.GetLength(); ++i)
        testkit::Key(int(keys[i]));
    m_test.Pump();
    auto* second = dynamic_cast<CJQWRibbonGroupPopupToolBar*>(paragraph->GetControlGroupPopup()->GetCommandBar());
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->GetSafeHwnd() && second->IsWindowVisible());
    EXPECT_EQ(second->GetGroup()->GetCaption(), CString(u"Paragraph"));
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    testkit::Key(VK_ESCAPE);
    m_test.Pump();
    GetMouseManager()->ClosePopups();
    m_test.Pump();
}

TEST_F(RibbonGroupsTest, AGroupsOptionButtonStandsInItsCaptionAndSendsTheGroupsCommand)
{
    // The plain look and the ribbon's own theme.
    for (const int theme : { 2, 6 }) {
        SCOPED_TRACE(theme);
        SetGlobalPaintTheme(theme)->RefreshMetrics();
        m_test.Create(CRect(0, 0, 900, 300));
        CJQWRibbonBar* ribbon = Ribbon();
        CTestRibbonGroup* font = m_test.Group(ID_GROUP_FONT);
        const testkit::Capture without = testkit::CaptureWindow(ribbon->GetSafeHwnd());
        font->ShowOptionButton(TRUE);
        ribbon->OnRecalcLayout();
        m_test.Pump();
        CJQWControl* option = font->GetControlGroupOption();
        ASSERT_NE(option, nullptr);
        ASSERT_TRUE(option->IsVisible());
        // 15 by 14, in the caption band, in the part the caption gives up for it.
        const CRect r = font->GetRect(), at = option->GetRect();
        const int caption = JQWGetRibbonPaint(ribbon->GetPaintManager())->GetGroupCaptionHeight();
        EXPECT_EQ(at.Size(), CSize(15, 14));
        EXPECT_GE(at.top, r.bottom - caption);
        EXPECT_LE(at.bottom, r.bottom);
        EXPECT_GE(at.left, r.right - caption - 1);
        EXPECT_LE(at.right, r.right);
        // The button is drawn there, and only there.
        const testkit::Capture with = testkit::CaptureWindow(ribbon->GetSafeHwnd());
        testkit::SavePng(with, testkit::TestOutputFolder() + "/ribbon_option_button_" + std::to_string(theme) + ".png");
        int inside = 0;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x)
                inside += with.At(x, y) != without.At(x, y);
        EXPECT_GT(inside, 10);
        testkit::Click(m_test.At(at.CenterPoint()));
        m_test.Pump();
        EXPECT_EQ(m_test.frame->m_commands, std::vector<int>({ ID_GROUP_FONT }));
        // Collapsed, or on a tab not shown, the group has no option button.
        ribbon->SelectTab(1);
        m_test.Pump();
        EXPECT_FALSE(option->IsVisible());
        ribbon->SelectTab(0);
        m_test.Resize(250);
        ASSERT_TRUE(font->IsCollapsed());
        EXPECT_FALSE(option->IsVisible());
        m_test.Destroy();
    }
}

TEST_F(RibbonGroupsTest, ScrollingClampsToTheOverflowAndHidesTheButtonAtTheEnd)
{
    m_test.Create(CRect(0, 0, 300, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SelectTab(2); // View: the Windows group cannot be reduced
    m_test.Pump();
    CJQWRibbonScrollableBar::CControlGroupsScroll* right = ribbon->GetScrollButton(FALSE);
    CJQWRibbonScrollableBar::CControlGroupsScroll* left = ribbon->GetScrollButton(TRUE);
    ASSERT_TRUE(right->IsVisible());
    EXPECT_FALSE(left->IsVisible());
    const CRect groups = ribbon->GetGroupsRect();
    EXPECT_EQ(right->GetRect(), CRect(groups.right - 12, groups.top, groups.right + 1, groups.bottom));
    CJQWRibbonGroups* collection = ribbon->GetSelectedTab()->GetGroups();
    int clicks = 0;
    while (right->IsVisible() && clicks < 50) {
        testkit::AfterLoop after;
        testkit::Click(m_test.At(right->GetRect().CenterPoint()));
        m_test.Pump();
        after.Check();
        ++clicks;
        EXPECT_LE(collection->GetScrollOffset(), clicks * JQW_RIBBON_SCROLL_STEP);
        EXPECT_TRUE(left->IsVisible());
    }
    ASSERT_FALSE(right->IsVisible());
    // At the end the last group's right edge meets the available width exactly.
    const CJQWRibbonGroup* last = collection->GetAt(collection->GetCount() - 1);
    EXPECT_EQ(last->GetRect().right - 5, groups.Width() - 6);
    // One more step to the right asks for more than there is: the layout clamps it.
    const int end = collection->GetScrollOffset();
    ribbon->OnGroupsScroll(FALSE);
    EXPECT_EQ(collection->GetScrollOffset(), end);
    EXPECT_EQ(ribbon->GetGroupsScrollPos(), end + JQW_RIBBON_SCROLL_STEP);

    // A control left of 12 px, selected by keyboard while the left button shows, brings the area
    // back so that it starts 12 px from the left edge.
    CJQWControl* target = nullptr;
    for (int id = ID_TEST_ZOOM; id <= ID_TEST_WINDOW6; ++id) {
        CJQWControl* control = m_test.Control(id);
        if (control && control->GetRibbonGroup() && control->GetRect().left < 12
            && collection->GetScrollOffset() + control->GetRect().left - 12 > 0)
            target = control;
    }
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(left->IsVisible());
    ribbon->OnControlHot(target);
    EXPECT_EQ(target->GetRect().left, 12);
    // Changing tabs starts unscrolled.
    ribbon->SelectTab(0);
    EXPECT_EQ(ribbon->GetGroupsScrollPos(), 0);
}

TEST_F(RibbonGroupsTest, TheGroupUnderAFreeMouseIsHotAndTipsOpenBelowTheGroups)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    m_test.Pump();
    CJQWRibbonGroup* font = m_test.Group(ID_GROUP_FONT);
    CJQWRibbonGroup* clipboard = m_test.Group(ID_GROUP_CLIPBOARD);
    testkit::MoveTo(m_test.At(font->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetHighlightedGroup(), font);
    EXPECT_TRUE(font->IsHighlighted());
    testkit::MoveTo(m_test.At(clipboard->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetHighlightedGroup(), clipboard);
    // Leaving the bar drops it.
    testkit::MoveTo(testkit::ClientPoint(m_test.frame->GetSafeHwnd(), 400, 350));
    m_test.Pump();
    Clock().Advance(100);
    m_test.Pump();
    EXPECT_EQ(ribbon->GetHighlightedGroup(), nullptr);
    // While the ribbon tracks the keyboard no group is hot.
    ribbon->SetTrackingMode(1, FALSE, TRUE);
    testkit::MoveTo(m_test.At(font->GetRect().CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(ribbon->GetHighlightedGroup(), nullptr);
    ribbon->StopTracking();

    // The tip of a control in a group is placed by the groups area, not by the cursor.
    CJQWControl* bold = m_test.Control(ID_TEST_BOLD);
    bold->SetTooltip(u"Bold");
    TOOLINFO info {};
    info.cbSize = sizeof info;
    ASSERT_NE(ribbon->OnToolHitTest(bold->GetRect().CenterPoint(), &info), -1);
    delete[] info.lpszText; // the tooltip's to free
    EXPECT_EQ(CRect(info.rect), ribbon->GetGroupsRect());
    // A tab without a tip of its own offers its caption.
    EXPECT_EQ(ribbon->GetControlTab()->GetItemTooltip(ribbon->GetTab(1)), CString(u"&Insert"));
    ribbon->GetTab(1)->SetTooltip(u"Pictures and text");
    EXPECT_EQ(ribbon->GetControlTab()->GetItemTooltip(ribbon->GetTab(1)), CString(u"Pictures and text"));
}

TEST_F(RibbonGroupsTest, AGroupControlsKeyTipStandsByItsKindAndItsRow)
{
    m_test.Create(CRect(0, 0, 900, 400));
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    CJQWRibbonBar* ribbon = Ribbon();
    CTestRibbonGroup* font = m_test.Group(ID_GROUP_FONT);
    font->ShowOptionButton(TRUE);
    ribbon->OnRecalcLayout();
    m_test.Pump();
    const int caption = JQWGetRibbonPaint(ribbon->GetPaintManager())->GetGroupCaptionHeight();
    const CRect g = m_test.Group(ID_GROUP_CLIPBOARD)->GetRect();
    const CRect option = font->GetControlGroupOption()->GetRect();
    auto centre = [&](int id) { return m_test.Control(id)->GetRect().CenterPoint(); };
    auto left = [&](int id) { return m_test.Control(id)->GetRect().left; };
    const struct {
        CJQWControl* control;
        CPoint at;
        DWORD align;
        const char* what;
    } cases[] = {
        { m_test.Control(ID_TEST_PASTE), CPoint(centre(ID_TEST_PASTE).x, g.bottom - caption), 5, "a large button" },
        { m_test.Control(ID_TEST_CUT), CPoint(left(ID_TEST_CUT) + 11, g.top + 2), 4, "top row" },
        { m_test.Control(ID_TEST_COPY),
            CPoint(left(ID_TEST_COPY) + 11, CRect(g.left, g.top, g.right, g.bottom - caption + 2).CenterPoint().y), 4,
            "middle row" },
        { m_test.Control(ID_TEST_FORMAT_PAINTER), CPoint(left(ID_TEST_FORMAT_PAINTER) + 11, g.bottom - caption), 4,
            "bottom row" },
        { font->GetControlGroupOption(), CPoint(option.CenterPoint().x, ribbon->GetGroupsRect().bottom - 6), 1,
            "in the caption strip" },
    };
    m_test.bars->ShowKeyboardTips(ribbon, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.control, nullptr);
        const CJQWCommandBarKeyboardTip* found = nullptr;
        for (CJQWCommandBarKeyboardTip* tip : m_test.bars->KeyboardTips())
            if (tip->m_pOwner == c.control)
                found = tip;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->m_pt, c.at);
        EXPECT_EQ(found->m_nAlign, c.align);
    }
    m_test.bars->HideKeyboardTips();

    // A gallery: at its right edge on the caption's top, centred both ways.
    CJQWRibbonTab* styles = ribbon->AddTab(u"&Styles");
    auto* row = new CRowRibbonGroup;
    row->SetID(800);
    row->SetCaption(u"Quick Styles");
    styles->AddGroup(row);
    auto* gallery = new CJQWControlGallery;
    gallery->SetID(ID_TEST_SHAPES);
    gallery->SetCaption(u"&Quick Styles");
    gallery->SetWidth(200);
    gallery->SetHeight(60);
    row->AddControl(gallery);
    ribbon->SelectTab(styles->GetIndex());
    m_test.Pump();
    ASSERT_TRUE(gallery->IsVisible());
    m_test.bars->ShowKeyboardTips(ribbon, 2);
    const CJQWCommandBarKeyboardTip* found = nullptr;
    for (CJQWCommandBarKeyboardTip* tip : m_test.bars->KeyboardTips())
        if (tip->m_pOwner == gallery)
            found = tip;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_pt, CPoint(gallery->GetRect().right, row->GetRect().bottom - caption));
    EXPECT_EQ(found->m_nAlign, DWORD(5));
    m_test.bars->HideKeyboardTips();
}

TEST_F(RibbonGroupsTest, AControlPastTheRightEdgeSelectedByKeyboardAsksToEndTwelvePixelsBeforeIt)
{
    m_test.Create(CRect(0, 0, 300, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SelectTab(2); // View: the Windows group cannot be reduced
    m_test.Pump();
    ASSERT_TRUE(ribbon->GetScrollButton(FALSE)->IsVisible());
    const CRect groups = ribbon->GetGroupsRect();
    CJQWControl* target = nullptr;
    for (int id = ID_TEST_WINDOW1; id <= ID_TEST_WINDOW6 && !target; ++id)
        if (CJQWControl* control = m_test.Control(id); control && control->GetRect().right > groups.right)
            target = control;
    ASSERT_NE(target, nullptr);
    const int right = target->GetRect().right;
    const int applied = ribbon->GetSelectedTab()->GetGroups()->GetScrollOffset();
    ribbon->OnControlHot(target);
    // Asked for so much that the control ends 12 px before the edge; a layout gives at most the
    // overflow.
    EXPECT_EQ(ribbon->GetGroupsScrollPos(), applied + right - groups.Width() + 12);
    const int moved = ribbon->GetSelectedTab()->GetGroups()->GetScrollOffset() - applied;
    EXPECT_GT(moved, 0);
    EXPECT_EQ(target->GetRect().right, right - moved);
    EXPECT_TRUE(ribbon->GetScrollButton(TRUE)->IsVisible());
}

TEST_F(RibbonGroupsTest, AGalleryInAGroupPreviewsTheItemUnderThePointerAfterTheHoverDelay)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ::SetActiveWindow(m_test.frame->GetSafeHwnd());
    CJQWRibbonTab* styles = ribbon->AddTab(u"&Styles");
    auto* row = new CRowRibbonGroup;
    row->SetID(800);
    row->SetCaption(u"Quick Styles");
    styles->AddGroup(row);
    auto* items = new CJQWGalleryItemCollection;
    items->SetItemSize(CSize(40, 20));
    for (int i = 0; i < 8; ++i)
        items->AddItem(900 + i, u"Style");
    auto* gallery = new CJQWControlGallery;
    gallery->SetID(ID_TEST_SHAPES);
    gallery->SetItems(items);
    items->InternalRelease();
    gallery->SetWidth(200);
    gallery->SetHeight(60);
    row->AddControl(gallery);
    ribbon->SelectTab(styles->GetIndex());
    m_test.Pump();
    ASSERT_TRUE(gallery->IsVisible());
    testkit::MoveTo(m_test.At(gallery->GetItemRect(2).CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(gallery->GetHotItem(), 2);
    EXPECT_TRUE(m_test.frame->m_previewCodes.empty());
    Clock().Advance(200);
    m_test.Pump();
    EXPECT_EQ(m_test.frame->m_previewCodes, (std::vector<int> { 0x1010, 0x1013 }));
    testkit::MoveTo(m_test.At(gallery->GetItemRect(3).CenterPoint()));
    m_test.Pump();
    EXPECT_EQ(m_test.frame->m_previewCodes, (std::vector<int> { 0x1010, 0x1013, 0x1013 }));
    testkit::MoveTo(m_test.At(CPoint(450, 380)));
    m_test.Pump();
    Clock().Advance(100);
    m_test.Pump();
    ASSERT_FALSE(m_test.frame->m_previewCodes.empty());
    EXPECT_EQ(m_test.frame->m_previewCodes.back(), 0x1011) << "leaving ends the preview";
    EXPECT_FALSE(gallery->IsPreviewActive());
}
