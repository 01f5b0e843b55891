// The ribbon bar itself: when it shows, its height, the quick-access overflow, the tab row, the
// hide-flag bits it uses, minimizing and its saved state.
#include "RibbonTest.h"

#include "platform/framework/Archive.h"
#include "platform/framework/File.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/KeyboardTips.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/controls/persist/PropExchangeIniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <vector>

namespace {

// Fixture for the tests below. Each test creates a frame of a chosen size through m_test, changes
// the live ribbon or the frame, and lets m_test.Pump() or m_test.Resize() carry the change through
// before it reads rectangles, hide flags or selection. Expected sizes are built from the bar's own
// row heights instead of fixed pixels, so they follow the fonts and metrics in use.
class RibbonBarTest : public RibbonTest {
protected:
    // Asked from the bar on each call, because the row's height can change during a test; it is 0
    // once the caption row is switched off.
    int CaptionHeight() const { return Ribbon()->GetCaptionRowHeight(); }
};

// A control of the tab row with a size of its own.
class FixedControl : public CJQWControlButton {
public:
    // The size stays a public member so a test can change it later. Writing it tells the bar
    // nothing: a new layout has to be provoked afterwards.
    explicit FixedControl(CSize size) : m_size(size) { }
    CSize GetSize(CDC*) override { return m_size; }
    CSize m_size;
};

// Returns the whole file as text. A file that can't be opened gives an empty string and no error,
// so a check that some text is absent would also pass for a missing file.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// The limit is 250 pixels, and it applies to the width given to the layout as well as to the
// frame's height. Below it the layout keeps the width but returns height 0, and the bar counts as
// not shown.
TEST_F(RibbonBarTest, ShownFromTheMinimumSizeOnAndTheFrameToldOncePerChange)
{
    m_test.Create(CRect(0, 0, 600, 400), TRUE);
    CJQWRibbonBar* ribbon = Ribbon();
    ASSERT_TRUE(ribbon->IsShown());
    // Creating the frame has already caused layouts, so the count starts again from zero here.
    m_test.frame->m_recalcs = 0;
    EXPECT_EQ(ribbon->CalcDynamicLayout(249, LM_HORZ), CSize(249, 0));
    EXPECT_FALSE(ribbon->IsShown());
    // Asking again at the same width is no change of state. If each hidden layout told the frame,
    // the count after the pump would be 2 instead of 1.
    EXPECT_EQ(ribbon->CalcDynamicLayout(249, LM_HORZ), CSize(249, 0));
    // The count is read only after the messages have been pumped, since the frame need not have
    // been told by the time the layout call returns.
    m_test.Pump();
    EXPECT_EQ(m_test.frame->m_recalcs, 1);
    const CSize shown = ribbon->CalcDynamicLayout(250, LM_HORZ);
    EXPECT_EQ(shown.cx, 250);
    EXPECT_GT(shown.cy, 0);
    m_test.Pump();
    EXPECT_EQ(m_test.frame->m_recalcs, 2);

    // The frame's own height counts as well.
    m_test.Resize(600, 249);
    // 600 is wide enough on its own, so only the frame height of 249 can bring the height down to
    // 0.
    EXPECT_EQ(ribbon->CalcDynamicLayout(600, LM_HORZ).cy, 0);
    m_test.Resize(600, 250);
    EXPECT_GT(ribbon->CalcDynamicLayout(600, LM_HORZ).cy, 0);
}

// Open, the bar is tab strip, groups and caption row together. Minimized, the groups' height gives
// way to a 2 pixel edge, or to the quick-access height plus 1 when that toolbar is below.
TEST_F(RibbonBarTest, HeightsOfTheStates)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    const int tabs = ribbon->GetTabStripHeight();
    const int groups = ribbon->GetGroupsHeight();
    EXPECT_EQ(ribbon->CalcDynamicLayout(700, LM_HORZ).cy, tabs + groups + CaptionHeight());
    ribbon->SetMinimized(TRUE);
    // Minimizing clears the selection, so code that runs while the bar is minimized has to cope
    // with a null selected tab.
    EXPECT_EQ(ribbon->GetSelectedTab(), nullptr);
    EXPECT_EQ(ribbon->CalcDynamicLayout(700, LM_HORZ).cy, tabs + CaptionHeight() + 2);
    ribbon->SetQuickAccessBelow(TRUE);
    EXPECT_EQ(ribbon->CalcDynamicLayout(700, LM_HORZ).cy,
        tabs + CaptionHeight() + ribbon->GetQuickAccessHeight() + 1);
    // The position alone decides, also while the toolbar is not shown.
    ribbon->ShowQuickAccess(FALSE);
    EXPECT_EQ(ribbon->CalcDynamicLayout(700, LM_HORZ).cy, tabs + CaptionHeight() + ribbon->GetQuickAccessHeight() + 1);
}

// Hiding goes strictly by position: after the first command that doesn't fit, every later one is
// hidden too, even if it were narrow enough. The more button then takes the menu button's place.
TEST_F(RibbonBarTest, QuickAccessCommandsThatDoNotFitAreHiddenFromTheFirstOne)
{
    m_test.Create(CRect(0, 0, 400, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    for (int i = 0; i < 17; ++i) {
        auto* control = static_cast<CJQWControl*>(RUNTIME_CLASS(CJQWControlButton)->CreateObject());
        // The IDs repeat every three buttons, so the test tells the commands apart by pointer and
        // index, not by ID.
        control->SetID(ID_TEST_SAVE + (i % 3));
        control->SetStyle(JQW_STYLE_ICON);
        m_test.quickAccess.push_back(ribbon->AddQuickAccessControl(control));
    }
    struct Case {
        BOOL below;
        int limit;
    };
    // The right limit depends on the position. In the caption row three caption heights stay free
    // at the right end; below the ribbon it is 15 pixels, which gives 400 - 15 = 385.
    for (const Case& c : { Case { FALSE, 400 - 3 * CaptionHeight() }, Case { TRUE, 400 - 15 } }) {
        SCOPED_TRACE(c.below);
        ribbon->SetQuickAccessBelow(c.below);
        m_test.Pump();
        // The caption height is taken again after the bar has been moved and laid out, so the
        // limit fits the layout that is being checked.
        const int limit = c.below ? c.limit : 400 - 3 * CaptionHeight();
        int firstHidden = -1;
        for (int i = 0; i < int(m_test.quickAccess.size()); ++i) {
            CJQWControl* control = m_test.quickAccess[std::size_t(i)];
            if (control->IsVisible()) {
                EXPECT_EQ(firstHidden, -1) << "a command after a hidden one is shown: " << i;
                EXPECT_LE(control->GetRect().right, limit);
            } else {
                // Lack of room has a hide bit of its own, so it can be set and cleared without
                // touching other reasons for hiding the same control.
                EXPECT_EQ(control->GetHideFlags() & jqwHideRibbonWrap, DWORD(jqwHideRibbonWrap));
                if (firstHidden == -1)
                    firstHidden = i;
            }
        }
        ASSERT_NE(firstHidden, -1);
        // The first hidden one would have passed the limit.
        const CJQWControl* lastShown = m_test.quickAccess[std::size_t(firstHidden - 1)];
        // This takes the first hidden button to be as wide as the last shown one: starting at that
        // one's right edge, it would have ended beyond the limit.
        EXPECT_GT(lastShown->GetRect().right + lastShown->GetRect().Width(), limit);
        EXPECT_TRUE(ribbon->GetQuickAccessMoreButton()->IsVisible());
        EXPECT_FALSE(ribbon->GetQuickAccessMenuButton()->IsVisible());
    }
    // With room again the more button goes and the menu button comes back.
    ribbon->SetQuickAccessBelow(FALSE);
    // The resize runs the layout that clears the wrap bits; moving the toolbar back to the caption
    // row would not by itself give it enough room.
    m_test.Resize(1000);
    for (CJQWControl* control : m_test.quickAccess)
        EXPECT_TRUE(control->IsVisible());
    EXPECT_FALSE(ribbon->GetQuickAccessMoreButton()->IsVisible());
    // The more button is switched off through the generic bit, not the wrap bit that marks
    // commands lacking room.
    EXPECT_EQ(ribbon->GetQuickAccessMoreButton()->GetHideFlags() & jqwHideGeneric, DWORD(jqwHideGeneric));
    EXPECT_TRUE(ribbon->GetQuickAccessMenuButton()->IsVisible());
}

// The tab control gets what is left between the left-aligned and right-aligned controls of its
// row. Six pixels are still a valid strip; with five its rectangle becomes empty.
TEST_F(RibbonBarTest, TheTabStripIsEmptyWhenLessThanSixPixelsRemain)
{
    m_test.Create(CRect(0, 0, 400, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    auto* left = new FixedControl(CSize(200, 20));
    left->SetID(9000);
    auto* right = new FixedControl(CSize(192, 20));
    right->SetID(9001);
    right->SetFlags(jqwFlagRightAlign);
    // Set on purpose so that the layout has something to clear; otherwise the separator check
    // below would hold without any work by the bar.
    right->SetBeginGroup(TRUE);
    ribbon->GetControls()->InsertControl(left);
    ribbon->GetControls()->InsertControl(right);
    m_test.Resize(400);
    // x after the left control is 2 + 200; the right one starts at 400 - 192 = 208: 6 pixels.
    EXPECT_EQ(ribbon->GetTabControlRect(), CRect(202, ribbon->GetTabControlRect().top, 208, ribbon->GetTabControlRect().bottom));
    EXPECT_EQ(right->GetRect().left, 208);
    EXPECT_FALSE(right->GetBeginGroup()); // right-aligned controls never show a separator
    EXPECT_TRUE(right->GetWrap());
    // One pixel more moves the right control to 400 - 193 = 207, which leaves 207 - 202 = 5 pixels
    // for the tabs.
    right->m_size.cx = 193;
    // The frame is already 400 wide, so it goes by way of 401 to make the next resize a real
    // change that lays the row out with the new control size.
    m_test.Resize(401);
    m_test.Resize(400);
    EXPECT_TRUE(ribbon->GetTabControlRect().IsRectEmpty());

    // Hidden tabs: the tab-row controls get bit 0x04 and the tab control bit 0x01.
    ribbon->SetTabsVisible(FALSE);
    m_test.Resize(401);
    EXPECT_EQ(left->GetHideFlags() & jqwHideRibbonTabsHidden, DWORD(jqwHideRibbonTabsHidden));
    EXPECT_EQ(ribbon->GetControlTab()->GetHideFlags() & jqwHideGeneric, DWORD(jqwHideGeneric));
    EXPECT_FALSE(left->IsVisible());
    ribbon->SetTabsVisible(TRUE);
    m_test.Resize(400);
    // The whole value is compared here, not one bit: showing the tabs again must leave no other
    // reason for hiding behind.
    EXPECT_EQ(left->GetHideFlags(), DWORD(0));
}

// Controls of all tabs live in the bar at once; a hide bit separates those of the selected tab
// from the rest. Paste stands on the first tab and the picture command on the second, so each
// change of selection must swap the bit between them.
TEST_F(RibbonBarTest, GroupControlsOfOtherTabsCarryTheTabBitAndScrollButtonsTheirOwn)
{
    m_test.Create(CRect(0, 0, 900, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    CJQWControl* paste = m_test.Control(ID_TEST_PASTE);
    CJQWControl* picture = m_test.Control(ID_TEST_PICTURE);
    ASSERT_NE(paste, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(paste->GetHideFlags() & jqwHideRibbonTab, DWORD(0));
    EXPECT_EQ(picture->GetHideFlags() & jqwHideRibbonTab, DWORD(jqwHideRibbonTab));
    ribbon->SelectTab(1);
    EXPECT_EQ(paste->GetHideFlags() & jqwHideRibbonTab, DWORD(jqwHideRibbonTab));
    EXPECT_EQ(picture->GetHideFlags() & jqwHideRibbonTab, DWORD(0));
    // Minimized, every group control carries it.
    ribbon->SetMinimized(TRUE);
    EXPECT_EQ(picture->GetHideFlags() & jqwHideRibbonTab, DWORD(jqwHideRibbonTab));
    EXPECT_EQ(paste->GetHideFlags() & jqwHideRibbonTab, DWORD(jqwHideRibbonTab));
    ribbon->SetMinimized(FALSE);
    // Restoring selects the first visible tab again.
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    EXPECT_EQ(paste->GetHideFlags() & jqwHideRibbonTab, DWORD(0));
    // Scroll buttons not needed carry 0x08 and nothing else of the ribbon's.
    EXPECT_EQ(ribbon->GetScrollButton(TRUE)->GetHideFlags(), DWORD(jqwHideRibbonScroll));
    EXPECT_EQ(ribbon->GetScrollButton(FALSE)->GetHideFlags(), DWORD(jqwHideRibbonScroll));
}

TEST_F(RibbonBarTest, DoubleClickOnTheSelectedTabMinimizesAndRestores)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    // Read once and used for every double click: the tab keeps its place when the groups below it
    // go away.
    const CRect home = ribbon->GetTab(0)->GetRect();
    testkit::DoubleClick(m_test.At(home.CenterPoint()));
    m_test.Pump();
    EXPECT_TRUE(ribbon->IsMinimized());
    EXPECT_EQ(ribbon->GetSelectedTab(), nullptr);
    EXPECT_FALSE(ribbon->IsGroupsShown());
    testkit::DoubleClick(m_test.At(home.CenterPoint()));
    m_test.Pump();
    EXPECT_FALSE(ribbon->IsMinimized());
    EXPECT_EQ(ribbon->GetSelectedTab(), ribbon->GetTab(0));
    EXPECT_TRUE(ribbon->IsGroupsShown());
    // A single click on a tab of the minimized ribbon opens a popup with its groups. The double
    // click that restores the bar must therefore leave no popup being tracked and no mouse capture
    // behind.
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
    EXPECT_EQ(::GetCapture(), nullptr);

    // Not while minimizing is not allowed.
    ribbon->AllowMinimize(FALSE);
    testkit::DoubleClick(m_test.At(home.CenterPoint()));
    m_test.Pump();
    EXPECT_FALSE(ribbon->IsMinimized());
}

// The minimized state takes part in saving and loading from schema 19 on; 18 is the last one that
// leaves it out. In an INI file a value equal to its default is omitted, while an archive writes
// it regardless.
TEST_F(RibbonBarTest, MinimizedIsExchangedOnlyAboveSchema18)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    const std::string path = Folder() + "/ribbon.ini";
    // Saves the bar under the given schema and returns the text of the file.
    auto store = [&](UINT schema) {
        {
            // The temporary stream empties the file and closes at the end of this statement, so
            // nothing from an earlier save can be found in the result and the exchange meets no
            // open handle.
            std::ofstream(path) << "";
            CJQWPropExchangeIniFile exchange(FALSE, nullptr, u"Ribbon");
            exchange.AssignFile(CString(path.c_str()));
            exchange.SetSchema(schema);
            ribbon->DoPropExchange(&exchange);
        }
        return ReadFile(path);
    };
    ribbon->SetMinimized(FALSE);
    EXPECT_EQ(store(23).find("Minimized"), std::string::npos); // equal to its default: omitted
    ribbon->SetMinimized(TRUE);
    EXPECT_NE(store(23).find("Minimized=1"), std::string::npos);
    // The bar is still minimized here, so only the schema can be the reason for the missing entry.
    EXPECT_EQ(store(18).find("Minimized"), std::string::npos);

    // Schema 18 does not read it either: the bar keeps its own value.
    std::ofstream(path) << "[Ribbon]\nMinimized=0\nShowQuickAccessBelow=1\n";
    {
        CJQWPropExchangeIniFile exchange(TRUE, nullptr, u"Ribbon");
        exchange.AssignFile(CString(path.c_str()));
        exchange.SetSchema(18);
        ribbon->DoPropExchange(&exchange);
    }
    // The file says 0 and the bar had 1, so a kept TRUE shows that the entry was not read.
    EXPECT_TRUE(ribbon->IsMinimized());
    // This proves that the file was read at all: the quick-access position is not bound to the
    // schema limit that holds back the minimized state.
    EXPECT_TRUE(ribbon->IsQuickAccessBelow());
    {
        CJQWPropExchangeIniFile exchange(TRUE, nullptr, u"Ribbon");
        exchange.AssignFile(CString(path.c_str()));
        exchange.SetSchema(19);
        ribbon->DoPropExchange(&exchange);
    }
    EXPECT_FALSE(ribbon->IsMinimized());

    // An archive holds it even when it equals the default.
    CMemFile memory;
    {
        // The archive buffers its data, so it has to end with this block before the file is
        // rewound; otherwise the load below could miss the last bytes.
        CArchive archive(&memory, CArchive::store);
        CJQWPropExchangeArchive exchange(archive);
        exchange.SetSchema(23);
        ribbon->SetMinimized(FALSE);
        ribbon->DoPropExchange(&exchange);
    }
    memory.SeekToBegin();
    auto* other = static_cast<CJQWRibbonBar*>(RUNTIME_CLASS(CJQWRibbonBar)->CreateObject());
    {
        CArchive archive(&memory, CArchive::load);
        CJQWPropExchangeArchive exchange(archive);
        exchange.SetSchema(23);
        // Starts from the opposite value; with FALSE already in place, a load that did nothing
        // would pass as well.
        other->SetMinimized(TRUE);
        // The stored FALSE is there to overwrite what the bar had.
        other->DoPropExchange(&exchange);
    }
    EXPECT_FALSE(other->IsMinimized());
    // This bar was made by the test and never handed to the frame, so the test has to let go of it
    // itself.
    other->InternalRelease();
}

// The copy must not share quick-access commands with its source: each one is a new control with
// the same ID, parented to the copy. Both settings are changed from their starting values first,
// so the copy can't match by default.
TEST_F(RibbonBarTest, ACopyTakesThePositionTheMinimizedStateAndClonesOfTheQuickAccessCommands)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    ribbon->SetQuickAccessBelow(TRUE);
    ribbon->SetMinimized(TRUE);
    auto* copy = static_cast<CJQWRibbonBar*>(ribbon->Clone(FALSE));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->IsQuickAccessBelow());
    EXPECT_TRUE(copy->IsMinimized());
    EXPECT_EQ(copy->GetSelectedTab(), nullptr);
    ASSERT_EQ(copy->GetQuickAccessControls()->GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        CJQWControl* clone = copy->GetQuickAccessControls()->GetAt(i);
        EXPECT_NE(clone, m_test.quickAccess[std::size_t(i)]);
        EXPECT_EQ(clone->GetID(), m_test.quickAccess[std::size_t(i)]->GetID());
        // Each command stands in the copy's own controls as well, before its toolbar buttons.
        EXPECT_EQ(clone->GetParent(), copy);
        EXPECT_TRUE(copy->IsQuickAccessControl(clone));
        // The commands come first in the shared control list and the toolbar's own buttons after
        // them, so the index shows the order.
        EXPECT_LT(clone->GetIndex(), copy->GetQuickAccessMenuButton()->GetIndex());
    }
    // Merging a loaded bar into the live one does the same.
    copy->SetQuickAccessBelow(FALSE);
    ribbon->MergeSavedControls(copy, TRUE);
    EXPECT_FALSE(ribbon->IsQuickAccessBelow());
    EXPECT_EQ(ribbon->GetQuickAccessControls()->GetCount(), 3);
    EXPECT_EQ(ribbon->GetQuickAccessControls()->GetAt(0)->GetID(), ID_TEST_SAVE);
    EXPECT_EQ(ribbon->GetQuickAccessControls()->GetAt(0)->GetParent(), ribbon);
    // The merge brings in the commands of the loaded bar, so the pointers kept from before it are
    // dropped and not used again.
    m_test.quickAccess.clear();
    // The copy has to be alive for this call, so the reference is given back only afterwards.
    copy->OnRemoved();
    copy->InternalRelease();
}

// The bar works out the button's rectangle from its rows and doesn't use the 30 by 30 the control
// asks for. The width is the quick-access height plus the tab strip height minus 3, and the height
// is one less than that.
TEST_F(RibbonBarTest, TheSystemButtonSpansTheCaptionAndTabRows)
{
    m_test.Create(CRect(0, 0, 700, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    auto* button = new FixedControl(CSize(30, 30));
    button->SetID(9010);
    button->SetCaption(u"&File");
    ribbon->SetSystemButton(button);
    m_test.Resize(701);
    const int extent = ribbon->GetQuickAccessHeight() + ribbon->GetTabStripHeight() - 3;
    EXPECT_EQ(button->GetRect().left, 0);
    EXPECT_EQ(button->GetRect().Width(), extent);
    EXPECT_EQ(button->GetRect().Height(), extent - 1);
    EXPECT_TRUE(button->GetWrap());
    // The tab strip starts after it.
    EXPECT_EQ(ribbon->GetTabControlRect().left, button->GetRect().right);
    // Its key tip is centred on it.
    m_test.bars->GetCommandBarsOptions()->bKeyTipsEnabled = TRUE;
    m_test.bars->ShowKeyboardTips(ribbon, 1);
    bool found = false;
    // The loop searches by owner because the ribbon's other controls can have tips too; the flag
    // makes the test fail if the button has none. Its letter F comes from the & in the caption.
    for (CJQWCommandBarKeyboardTip* tip : m_test.bars->KeyboardTips())
        if (tip->m_pOwner == button) {
            found = true;
            EXPECT_EQ(tip->m_nAlign, DWORD(5));
            EXPECT_EQ(tip->m_pt, button->GetRect().CenterPoint());
            EXPECT_EQ(tip->m_strTip, CString(u"F"));
        }
    EXPECT_TRUE(found);
    m_test.bars->HideKeyboardTips();
    // Without caption row and tab strip it is hidden.
    ribbon->SetCaptionRowWithoutFrameBinding(FALSE);
    ribbon->SetTabsVisible(FALSE);
    m_test.Resize(700);
    // Hidden with the same bit as quick-access commands that lack room, not with the one for
    // hidden tabs.
    EXPECT_EQ(button->GetHideFlags() & jqwHideRibbonWrap, DWORD(jqwHideRibbonWrap));
    EXPECT_EQ(ribbon->GetCaptionRowHeight(), 0);
    EXPECT_TRUE(ribbon->GetCaptionRect().IsRectEmpty());
}

// Whatever way the bar is emptied, the tab control, the two quick-access buttons, the scroll
// buttons and each group's popup control must stay in its list. Everything else goes, and the
// ribbon must drop its own pointers to it, or the next layout or paint would use controls that are
// no longer there.
TEST_F(RibbonBarTest, AFullRemovalKeepsWhatTheRibbonOwnsAndLetsGoOfTheRest)
{
    // The ways a program empties the bar: a menu loaded in place of its controls, a menu bar
    // loaded from a resource, and a plain removal of all controls.
    const std::function<void(CJQWRibbonBar*)> removals[] = {
        [](CJQWRibbonBar* ribbon) {
            // The menu is destroyed right after loading, so the bar has to take what it needs from
            // it during the call.
            CMenu menu;
            menu.CreateMenu();
            menu.AppendMenu(MF_STRING, ID_TEST_NEW, u"&New");
            EXPECT_TRUE(ribbon->LoadMenu(&menu, TRUE));
            menu.DestroyMenu();
        },
        [](CJQWRibbonBar* ribbon) { EXPECT_TRUE(ribbon->LoadMenuBar(9602)); },
        [](CJQWRibbonBar* ribbon) { ribbon->GetControls()->RemoveAll(); },
    };
    for (std::size_t i = 0; i < std::size(removals); ++i) {
        SCOPED_TRACE(i);
        m_test.Create(CRect(0, 0, 900, 400));
        CJQWRibbonBar* ribbon = Ribbon();
        // Gives the ribbon an application button, so that the null check further down tests a
        // pointer that was really cleared.
        AddTestSystemMenu(ribbon);
        m_test.Resize(900);
        removals[i](ribbon);

        CJQWControls* controls = ribbon->GetControls();
        // True only if the control is in the list and its parent is still the list's own parent; a
        // kept control that had lost its parent would count as missing.
        auto holds = [controls](const CJQWControl* control) {
            for (int k = 0; k < controls->GetCount(); ++k)
                if (controls->GetAt(k) == control)
                    return control->GetParent() == controls->GetParent();
            return false;
        };
        const CJQWControl* builtIn[] = { ribbon->GetControlTab(), ribbon->GetQuickAccessMenuButton(), ribbon->GetQuickAccessMoreButton(),
            ribbon->GetScrollButton(TRUE), ribbon->GetScrollButton(FALSE) };
        for (const CJQWControl* kept : builtIn)
            EXPECT_TRUE(holds(kept));
        for (int t = 0; t < ribbon->GetTabCount(); ++t)
            for (int g = 0; g < ribbon->GetTab(t)->GetGroups()->GetCount(); ++g) {
                // Tabs and groups themselves outlive the removal; only the controls inside the
                // groups are gone.
                CJQWRibbonGroup* group = ribbon->GetTab(t)->GetGroups()->GetAt(g);
                EXPECT_TRUE(holds(group->GetControlGroupPopup())) << group->GetID();
                // The group's own controls left it with the bar.
                EXPECT_EQ(group->GetControlCount(), 0) << group->GetID();
            }
        // The application button and the quick-access commands went: nothing points at them.
        EXPECT_EQ(ribbon->GetSystemButton(), nullptr);
        EXPECT_EQ(ribbon->GetQuickAccessControls()->GetCount(), 0);

        // The next layouts, down to collapsed groups, and the drawing still work.
        for (int width : { 250, 600, 900 }) {
            m_test.Resize(width);
            // RDW_UPDATENOW paints before the call returns, so trouble with a left-over control
            // shows up at the width that caused it.
            ribbon->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        }
        EXPECT_TRUE(ribbon->GetControlTab()->GetRect().Width() > 0);
        // Each way of removal needs a fresh bar, so the frame goes before the next round creates
        // another.
        m_test.Destroy();
    }
}

// Each kind of bar is captured, told to draw with a null device context, and captured again: the
// call must return normally and leave the window's pixels as they were.
TEST_F(RibbonBarTest, DrawingWithoutADeviceContextDrawsNothing)
{
    m_test.Create(CRect(0, 0, 250, 400));
    CJQWRibbonBar* ribbon = Ribbon();
    // A collapsed group's popup, then the tab popup of the minimized ribbon, then the more popup.
    CTestRibbonGroup* editing = m_test.Group(ID_GROUP_EDITING);
    ASSERT_TRUE(editing->IsCollapsed());
    testkit::Click(m_test.At(editing->GetControlGroupPopup()->GetRect().CenterPoint()));
    m_test.Pump();
    // The cast gives null if the click opened nothing or a popup of another type, and the next
    // line then stops the test before anything is drawn.
    auto* group = dynamic_cast<CJQWRibbonGroupPopupToolBar*>(editing->GetControlGroupPopup()->GetCommandBar());
    ASSERT_TRUE(group && group->GetSafeHwnd());
    std::vector<CJQWCommandBar*> bars { ribbon, group };
    // This popup is created directly instead of through a click, so the test also has to destroy
    // its window and release it at the end.
    CJQWCommandBar* more = ribbon->CreateMorePopup();
    ASSERT_TRUE(more->CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 120, 60), nullptr, 0));
    bars.push_back(more);
    for (CJQWCommandBar* bar : bars) {
        const testkit::Capture before = testkit::CaptureClient(bar->GetSafeHwnd());
        CRect client;
        bar->GetClientRect(&client);
        bar->DrawCommandBar(nullptr, client);
        EXPECT_TRUE(testkit::SamePixels(testkit::CaptureClient(bar->GetSafeHwnd()), before));
    }
    more->DestroyWindow();
    more->InternalRelease();
    m_test.Pump();

    // The tab popup exists only for a minimized ribbon, so it can't be tested together with the
    // collapsed group's popup above.
    ribbon->SetMinimized(TRUE);
    m_test.Pump();
    testkit::Click(m_test.At(ribbon->GetTab(1)->GetRect().CenterPoint()));
    m_test.Pump();
    auto* tab = dynamic_cast<CJQWRibbonTabPopupToolBar*>(ribbon->GetControlTab()->GetCommandBar());
    ASSERT_TRUE(tab && tab->GetSafeHwnd());
    const testkit::Capture before = testkit::CaptureClient(tab->GetSafeHwnd());
    CRect client;
    tab->GetClientRect(&client);
    tab->DrawCommandBar(nullptr, client);
    EXPECT_TRUE(testkit::SamePixels(testkit::CaptureClient(tab->GetSafeHwnd()), before));
}

