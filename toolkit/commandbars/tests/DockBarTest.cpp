#include "toolkit/commandbars/DockBar.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/DockContext.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ToolBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>

namespace {

// A toolbar of a fixed length (22 pixels thick) that can shrink to `least` when wrapping is hidden.
class FixedBar : public CJQWToolBar {
public:
    FixedBar(int length, char name, int least = 0) : m_length(length), m_least(least ? least : length), m_name(name) { }

    CSize CalcDynamicLayout(int length, DWORD mode, int) override
    {
        int along = m_length;
        if (mode & LM_STRETCH)
            along = length;
        else if ((mode & LM_HIDEWRAP) && length < along)
            along = std::max(m_least, length);
        if (mode & LM_COMMIT)
            m_committedLength = length;
        return (mode & LM_HORZ) ? CSize(along, 22) : CSize(22, along);
    }
    CSize CalcSize(int, DWORD) override { return CSize(m_length, 30); }

    int m_length;
    int m_least;
    char m_name;
    int m_committedLength = -1;
};

class DockBarTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        m_model.Edit().monitors = { { { 0, 0, 1280, 1024 }, { 0, 0, 1280, 1024 } } };
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW, CRect(100, 100, 500, 400)));
        m_frame->ShowWindow(SW_SHOW);
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(m_frame);
        m_bars->CreateDockBars();
    }
    void TearDown() override
    {
        m_bars->InternalRelease();
        m_frame->DestroyWindow();
        testkit::DesktopTest::TearDown();
    }
    FixedBar* Add(int length, char name, int position = jqwBarTop, int least = 0)
    {
        auto* bar = new FixedBar(length, name, least);
        EXPECT_TRUE(m_bars->AttachToolBar(bar, position));
        return bar;
    }
    // The row list as text: "|" a row break, letters the bars.
    static std::string Rows(const CJQWDockBar* dock)
    {
        std::string text;
        for (int i = 0; i < dock->GetCount(); ++i)
            text += dock->GetBarAt(i) ? static_cast<FixedBar*>(dock->GetBarAt(i))->m_name : '|';
        return text;
    }
    static CRect RectIn(CWnd* window, CWnd* parent)
    {
        CRect r;
        window->GetWindowRect(&r);
        parent->ScreenToClient(&r);
        return r;
    }
    CJQWDockBar* Top() const { return m_bars->GetDockBar(0); }

    ScopedSystemModel m_model;
    CFrameWnd* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
};

} // namespace

TEST_F(DockBarTest, RowsStayWellFormedAsBarsComeAndGo)
{
    EXPECT_EQ(Rows(Top()), "|");
    FixedBar* a = Add(100, 'A');
    EXPECT_EQ(Rows(Top()), "|A|");
    FixedBar* b = Add(100, 'B');
    FixedBar* c = Add(100, 'C');
    EXPECT_EQ(Rows(Top()), "|A|B|C|");
    m_bars->RemoveToolBar(b); // the only bar of a middle row: its row goes
    EXPECT_EQ(Rows(Top()), "|A|C|");
    m_bars->DockCommandBar(c, jqwBarLeft);
    EXPECT_EQ(Rows(Top()), "|A|");
    EXPECT_EQ(Rows(m_bars->GetDockBar(2)), "|C|");
    EXPECT_EQ(c->GetDockBar(), m_bars->GetDockBar(2));
    EXPECT_EQ(a->GetPosition(), jqwBarTop);
    EXPECT_EQ(c->GetPosition(), jqwBarLeft);
}

TEST_F(DockBarTest, ADropJoinsTheRowUnderItsCentreOrStartsOne)
{
    FixedBar* a = Add(100, 'A');
    FixedBar* b = Add(100, 'B');
    m_frame->RecalcLayout();
    EXPECT_EQ(Rows(Top()), "|A|B|");
    FixedBar* c = Add(80, 'C', jqwBarLeft);
    CRect top;
    Top()->GetWindowRect(&top);
    // Into the first row, to the right of A.
    m_bars->DockCommandBar(c, CRect(top.left + 150, top.top + 2, top.left + 230, top.top + 20), Top());
    EXPECT_EQ(Rows(Top()), "|CA|B|");
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(c, Top()), CRect(150, 0, 230, 22));
    EXPECT_EQ(RectIn(a, Top()), CRect(0, 0, 100, 22));
    // Above everything: a new first row.
    m_bars->DockCommandBar(b, CRect(top.left, top.top - 30, top.left + 100, top.top - 8), Top());
    EXPECT_EQ(Rows(Top()), "|B|CA|");
    // Below everything: a new last row.
    m_frame->RecalcLayout();
    m_bars->DockCommandBar(b, CRect(top.left, top.top + 100, top.left + 100, top.top + 122), Top());
    EXPECT_EQ(Rows(Top()), "|CA|B|");
    (void)a;
}

TEST_F(DockBarTest, RowsWrapSqueezeAndStretch)
{
    CRect client;
    m_frame->GetClientRect(&client);
    const int width = client.Width();
    // Three bars too wide for one row: the rightmost goes below; the row list keeps one row.
    FixedBar* a = Add(width / 2, 'A');
    FixedBar* b = Add(width / 2, 'B');
    FixedBar* c = Add(width / 2, 'C');
    for (FixedBar* bar : { a, b, c })
        bar->SetFlags(0, 0x20); // no hiding of controls: bars keep their length
    m_bars->RemoveToolBar(b);
    m_bars->RemoveToolBar(c);
    b = Add(width / 2, 'B');
    c = Add(width / 2, 'C');
    b->SetFlags(0, 0x20);
    c->SetFlags(0, 0x20);
    Top()->RemoveCommandBar(b);
    Top()->RemoveCommandBar(c);
    Top()->InsertRowEntry(2, b);
    Top()->InsertRowEntry(3, c);
    b->SetDockBar(Top());
    c->SetDockBar(Top());
    EXPECT_EQ(Rows(Top()), "|ABC|");
    m_frame->RecalcLayout();
    EXPECT_EQ(Rows(Top()), "|ABC|");
    EXPECT_EQ(RectIn(a, Top()).top, 0);
    EXPECT_EQ(RectIn(b, Top()).top, 0);
    EXPECT_EQ(RectIn(c, Top()), CRect(0, 22, width / 2, 44));
    EXPECT_EQ(RectIn(Top(), m_frame).Height(), 44);

    // Bars that can hide controls are squeezed instead, from the left, within the length.
    for (FixedBar* bar : { a, b, c }) {
        bar->SetFlags(0x20, 0);
        bar->m_least = 30;
    }
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(Top(), m_frame).Height(), 22);
    EXPECT_EQ(RectIn(c, Top()).right, width);
    EXPECT_EQ(a->m_committedLength, 30);
    EXPECT_EQ(c->m_committedLength, width / 2);

    // A stretched bar sits alone in its row across the whole length.
    FixedBar* s = Add(50, 'S');
    s->SetFlags(0x40, 0);
    CRect top;
    Top()->GetWindowRect(&top);
    m_bars->DockCommandBar(s, CRect(top.left + 5, top.top + 2, top.left + 55, top.top + 20), Top());
    EXPECT_EQ(Rows(Top()), "|S|ABC|");
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(s, Top()), CRect(0, 0, width, 22));
    EXPECT_EQ(Top()->CalcDockLayout(width, LM_STRETCH | LM_HORZ, nullptr).cx, 0x7FFF);
}

TEST_F(DockBarTest, ABarLongerThanItsRowIsLaidOutForTheRow)
{
    CRect client;
    m_frame->GetClientRect(&client);
    FixedBar* a = Add(client.Width() + 200, 'A');
    a->SetFlags(0, 0x20);
    m_frame->RecalcLayout();
    EXPECT_EQ(Rows(Top()), "|A|");
    EXPECT_EQ(RectIn(a, Top()).left, 0);
    EXPECT_EQ(a->m_committedLength, client.Width());
}

TEST_F(DockBarTest, RandomMovesKeepEveryRowListWellFormed)
{
    std::mt19937 random(7);
    std::vector<FixedBar*> bars;
    for (char name = 'A'; name < 'H'; ++name)
        bars.push_back(Add(40 + int(random() % 120), name, int(random() % 4)));
    for (int step = 0; step < 300; ++step) {
        FixedBar* bar = bars[random() % bars.size()];
        const int dockIndex = int(random() % 4);
        CJQWDockBar* dock = m_bars->GetDockBar(dockIndex);
        switch (random() % 3) {
        case 0: {
            CRect r;
            dock->GetWindowRect(&r);
            const CPoint at(r.left + int(random() % 400) - 50, r.top + int(random() % 120) - 30);
            m_bars->DockCommandBar(bar, CRect(at, CSize(bar->m_length, 22)), dock);
            break;
        }
        case 1: m_bars->DockCommandBar(bar, dockIndex); break;
        default: m_bars->FloatCommandBar(bar); break;
        }
        if (random() % 4 == 0)
            m_frame->RecalcLayout();
        std::map<FixedBar*, int> seen;
        for (int d = 0; d < 4; ++d) {
            CJQWDockBar* each = m_bars->GetDockBar(d);
            ASSERT_TRUE(each->IsRowListWellFormed()) << step << " " << Rows(each);
            for (int i = 0; i < each->GetCount(); ++i)
                if (auto* b = static_cast<FixedBar*>(each->GetBarAt(i))) {
                    ++seen[b];
                    EXPECT_EQ(b->GetDockBar(), each) << step;
                }
        }
        for (FixedBar* b : bars)
            EXPECT_EQ(seen[b], b->IsFloating() ? 0 : 1) << step << " " << b->m_name;
    }
}

TEST_F(DockBarTest, DraggingDocksWithinTwentyPixelsAndFloatsBeyond)
{
    FixedBar* a = Add(120, 'A');
    m_frame->RecalcLayout();
    Pump();
    CRect top;
    Top()->GetWindowRect(&top);
    const POINT grip = testkit::ClientPoint(a->GetSafeHwnd(), 2, 10);

    // 19 pixels above the top dock bar: still a dock zone.
    testkit::Press(grip);
    testkit::MoveTo({ grip.x + 30, top.top - 19 }, 3);
    testkit::Release({ grip.x + 30, top.top - 19 });
    Pump();
    EXPECT_FALSE(a->IsFloating());
    EXPECT_EQ(a->GetDockBar(), Top());
    EXPECT_EQ(::GetCapture(), nullptr);

    // 21 pixels: out of every zone, so it floats under the pointer.
    const POINT grip2 = testkit::ClientPoint(a->GetSafeHwnd(), 2, 10);
    testkit::Press(grip2);
    testkit::MoveTo({ grip2.x + 30, top.top - 21 }, 3);
    testkit::Release({ grip2.x + 30, top.top - 21 });
    Pump();
    EXPECT_TRUE(a->IsFloating());
    EXPECT_EQ(a->GetDockBar(), nullptr);
    EXPECT_EQ(Rows(Top()), "|");
    CRect floating;
    a->GetWindowRect(&floating);
    EXPECT_TRUE(floating.PtInRect(CPoint(grip2.x + 30, top.top - 21)));
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(DockBarTest, EscapeEndsADragWhereItIsAndFloatingBarsKeepTenPixelsOnScreen)
{
    FixedBar* a = Add(120, 'A', jqwBarFloating);
    a->SetWindowPos(nullptr, 600, 600, 120, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    const POINT grip = testkit::WindowPoint(a->GetSafeHwnd(), 5, 5);
    testkit::Press(grip);
    testkit::MoveTo({ grip.x + 40, grip.y + 20 }, 2);
    testkit::KeyDown(VK_ESCAPE);
    testkit::MoveTo({ grip.x + 200, grip.y + 200 }, 2); // after Esc: no longer dragged
    testkit::Release({ grip.x + 200, grip.y + 200 });
    testkit::KeyUp(VK_ESCAPE);
    Pump();
    CRect r;
    a->GetWindowRect(&r);
    EXPECT_EQ(r.TopLeft(), CPoint(640, 620));
    EXPECT_TRUE(a->IsFloating());

    // Dragged far off to the right and below: ten pixels stay on the work area.
    const POINT grip2 = testkit::WindowPoint(a->GetSafeHwnd(), 5, 5);
    testkit::Press(grip2);
    testkit::MoveTo({ 1275, 1020 }, 4);
    testkit::Release({ 1275, 1020 });
    Pump();
    a->GetWindowRect(&r);
    EXPECT_EQ(r.left, 1280 - 10);
    EXPECT_EQ(r.top, 1024 - 10);
}

TEST_F(DockBarTest, UserToolbarsComeAndGoWithoutARebar)
{
    EXPECT_EQ(m_bars->GetRebar(), nullptr);
    CJQWToolBar* docked = m_bars->CreateCustomToolBar(u"Custom 1", 0xE800, FALSE);
    CJQWToolBar* floating = m_bars->CreateCustomToolBar(u"Custom 2", 0xE801, TRUE);
    ASSERT_NE(docked, nullptr);
    ASSERT_NE(floating, nullptr);
    EXPECT_FALSE(docked->IsBuiltIn());
    EXPECT_FALSE(docked->IsTearOff());
    EXPECT_TRUE(floating->IsTearOff());
    EXPECT_TRUE(floating->IsFloating());
    EXPECT_EQ(docked->GetDockBar(), Top());
    EXPECT_EQ(m_bars->FindToolBar(0xE801), floating);
    m_bars->RemoveToolBar(docked);
    m_bars->RemoveToolBar(floating);
    EXPECT_EQ(m_bars->GetCount(), 0);
    EXPECT_EQ(Rows(Top()), "|");
}

TEST_F(DockBarTest, EachSideIsAWindowOfItsOwnClassNameAndStyle)
{
    struct Case {
        DWORD style;
        int position;
        BOOL horizontal;
        const WCHAR* name;
    } cases[] = {
        { CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, 0, TRUE, u"jqwBarTop" },
        { CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP, 1, TRUE, u"jqwBarBottom" },
        { CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT, 2, FALSE, u"jqwBarLeft" },
        { CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT, 3, FALSE, u"jqwBarRight" },
        // The first matching side wins: a bottom border reads as the top side.
        { CBRS_ALIGN_BOTTOM | CBRS_BORDER_BOTTOM, 0, TRUE, u"jqwBarTop" },
        { CBRS_ALIGN_RIGHT | CBRS_BORDER_TOP, 1, FALSE, u"jqwBarBottom" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CJQWDockBar dock(m_bars);
        const DWORD style = c.style | CBRS_GRIPPER | WS_CHILD | WS_VISIBLE;
        ASSERT_TRUE(dock.Create(m_frame, style, 0xE900));
        EXPECT_EQ(dock.GetBarStyle(), style & 0x40FFFF);
        EXPECT_EQ(dock.GetPosition(), c.position);
        EXPECT_EQ(dock.IsHorizontal(), c.horizontal);
        WCHAR text[32] = {};
        ::GetWindowTextW(dock.GetSafeHwnd(), text, 32);
        EXPECT_EQ(CString(text), CString(c.name));
        ::GetClassNameW(dock.GetSafeHwnd(), text, 32);
        EXPECT_EQ(CString(text), CString(u"JQWDockBar"));
        EXPECT_TRUE(dock.GetStyle() & WS_CLIPSIBLINGS);
        EXPECT_EQ(dock.GetCount(), 1);
        // Outside the row list there is no bar (D275).
        EXPECT_EQ(dock.GetBarAt(-1), nullptr);
        EXPECT_EQ(dock.GetBarAt(1), nullptr);
    }
}

// A dropped bar keeps the place it was dropped on; a bar already in the row makes way for it.
TEST_F(DockBarTest, ADroppedBarKeepsItsPlaceAndItsNeighbourMakesWay)
{
    FixedBar* a = Add(100, 'A');
    m_frame->RecalcLayout();
    CRect top;
    Top()->GetWindowRect(&top);
    m_bars->DockCommandBar(a, CRect(top.left + 100, top.top + 2, top.left + 200, top.top + 20), Top());
    EXPECT_EQ(a->GetDockContext()->m_rectMRUDockPos, CRect(100, 2, 200, 20)) << "kept in dock-bar coordinates";
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(a, Top()), CRect(100, 0, 200, 22));
    // Dropped again on its own window: nothing changes.
    CRect window;
    a->GetWindowRect(&window);
    m_bars->DockCommandBar(a, window, Top());
    EXPECT_EQ(a->GetDockContext()->m_rectMRUDockPos, CRect(100, 2, 200, 20));

    FixedBar* c = Add(80, 'C', jqwBarLeft);
    m_bars->DockCommandBar(c, CRect(top.left + 120, top.top + 2, top.left + 200, top.top + 20), Top());
    EXPECT_EQ(Rows(Top()), "|CA|");
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(c, Top()), CRect(120, 0, 200, 22));
    EXPECT_EQ(RectIn(a, Top()), CRect(20, 0, 120, 22));

    // Docked without a place: nothing moves within its own dock bar; elsewhere it takes a last row
    // of its own and forgets the remembered place.
    m_bars->DockCommandBar(c, jqwBarTop);
    EXPECT_EQ(Rows(Top()), "|CA|");
    Add(50, 'B', jqwBarLeft);
    m_bars->DockCommandBar(c, jqwBarLeft);
    EXPECT_EQ(Rows(Top()), "|A|");
    EXPECT_EQ(Rows(m_bars->GetDockBar(2)), "|B|C|");
    EXPECT_TRUE(c->GetDockContext()->m_rectMRUDockPos.IsRectEmpty());
}

TEST_F(DockBarTest, VerticalRowsAreColumnsLaidOutDownwards)
{
    CJQWDockBar* left = m_bars->GetDockBar(2);
    FixedBar* a = Add(100, 'A', jqwBarLeft);
    FixedBar* b = Add(60, 'B', jqwBarLeft);
    m_frame->RecalcLayout();
    EXPECT_EQ(Rows(left), "|A|B|");
    EXPECT_EQ(RectIn(a, left), CRect(0, 0, 22, 100));
    EXPECT_EQ(RectIn(b, left), CRect(22, 0, 44, 60));
    EXPECT_EQ(RectIn(left, m_frame).Width(), 44);
    // Dropped into A's column below it: one column, B where it was dropped.
    CRect r;
    left->GetWindowRect(&r);
    m_bars->DockCommandBar(b, CRect(r.left + 2, r.top + 150, r.left + 20, r.top + 210), left);
    EXPECT_EQ(Rows(left), "|BA|");
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(a, left), CRect(0, 0, 22, 100));
    EXPECT_EQ(RectIn(b, left), CRect(0, 150, 22, 210));
    EXPECT_EQ(RectIn(left, m_frame).Width(), 22);
    EXPECT_EQ(a->GetDockContext()->m_uMRUDockPosition, int(jqwBarLeft));
}

TEST_F(DockBarTest, ABarThatFillsItsGapReachesTheNextBar)
{
    FixedBar* a = Add(100, 'A');
    a->SetFlags(0x100000, 0);
    m_frame->RecalcLayout();
    FixedBar* b = Add(60, 'B', jqwBarLeft);
    CRect top;
    Top()->GetWindowRect(&top);
    m_bars->DockCommandBar(b, CRect(top.left + 200, top.top + 2, top.left + 260, top.top + 20), Top());
    m_frame->RecalcLayout();
    EXPECT_EQ(Rows(Top()), "|BA|");
    EXPECT_EQ(RectIn(a, Top()), CRect(0, 0, 200, 22));
    EXPECT_EQ(a->m_committedLength, 200);
    EXPECT_EQ(RectIn(b, Top()), CRect(200, 0, 260, 22));
}

// Bars that may hide wrapped controls are squeezed, except in the customize sheet's mode, where
// every control stays and the row wraps instead; an Alt+drag still squeezes.
TEST_F(DockBarTest, TheCustomizeSheetWrapsRowsThatWouldOtherwiseBeSqueezed)
{
    CRect client;
    m_frame->GetClientRect(&client);
    const int width = client.Width();
    FixedBar* a = Add(width / 2, 'A', jqwBarTop, 30);
    FixedBar* b = Add(width / 2, 'B', jqwBarTop, 30);
    FixedBar* c = Add(width / 2, 'C', jqwBarTop, 30);
    for (FixedBar* bar : { b, c }) {
        Top()->RemoveCommandBar(bar);
        Top()->InsertRowEntry(2, bar);
        bar->SetDockBar(Top());
    }
    for (FixedBar* bar : { a, b, c })
        bar->SetFlags(0x20, 0);
    ASSERT_EQ(Rows(Top()).size(), 5u);
    struct Case {
        BOOL customize, altDrag;
        int height;
    } cases[] = { { FALSE, FALSE, 22 }, { TRUE, FALSE, 44 }, { TRUE, TRUE, 22 } };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.customize << k.altDrag);
        if (k.altDrag)
            m_bars->SetQuickCustomizeMode(TRUE);
        else
            m_bars->SetCustomizeMode(k.customize);
        m_frame->RecalcLayout();
        EXPECT_EQ(RectIn(Top(), m_frame).Height(), k.height);
        m_bars->SetQuickCustomizeMode(FALSE);
        m_bars->SetCustomizeMode(FALSE);
    }
}

TEST_F(DockBarTest, AHiddenDockBarTakesNoRoomFromTheFrame)
{
    Add(100, 'A');
    Add(80, 'L', jqwBarLeft);
    CJQWDockBar* left = m_bars->GetDockBar(2);
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(Top(), m_frame).TopLeft(), CPoint(0, 0));
    EXPECT_EQ(RectIn(left, m_frame).top, 22) << "the top side took the top of the frame";
    Top()->ShowWindow(SW_HIDE);
    m_frame->RecalcLayout();
    EXPECT_EQ(RectIn(left, m_frame).top, 0);
}

// A ribbon standing in for the menu bar keeps the top dock bar's first row to itself, and clicks on
// the top dock bar pass through to what lies under it.
TEST_F(DockBarTest, ARibbonKeepsTheFirstRowAndLetsClicksThrough)
{
    struct Ribbon : FixedBar {
        using FixedBar::FixedBar;
        BOOL IsRibbonBar() const override { return TRUE; }
    };
    auto* ribbon = new Ribbon(200, 'R');
    ribbon->SetBarID(1);
    ribbon->SetType(jqwBarTypeRibbon);
    ASSERT_TRUE(m_bars->AttachToolBar(ribbon, jqwBarTop));
    ASSERT_EQ(m_bars->GetMenuBar(), ribbon);
    FixedBar* a = Add(100, 'A');
    m_frame->RecalcLayout();
    EXPECT_EQ(Rows(Top()), "|R|A|");
    const CPoint inside = testkit::ClientPoint(Top()->GetSafeHwnd(), 2, 2);
    EXPECT_EQ(Top()->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), LRESULT(HTTRANSPARENT));
    // A bar dropped on the first row starts a row after it instead.
    CRect top;
    Top()->GetWindowRect(&top);
    m_bars->DockCommandBar(a, CRect(top.left + 250, top.top + 2, top.left + 350, top.top + 20), Top());
    EXPECT_EQ(Rows(Top()), "|R|A|");
    EXPECT_EQ(Top()->GetBarAt(1), ribbon);
    // Without the ribbon the top dock bar takes its clicks again.
    m_bars->RemoveToolBar(ribbon);
    m_frame->RecalcLayout();
    EXPECT_NE(Top()->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), LRESULT(HTTRANSPARENT));
}

// Printed with its children, a dock bar gives the picture the screen shows: its own fill with each
// docked bar drawn at its place.
TEST_F(DockBarTest, PrintingADockBarWithItsChildrenGivesWhatTheScreenShows)
{
    FixedBar* a = Add(100, 'A');
    a->GetControls()->Add(JQW_CONTROL_BUTTON, 32772)->SetCaption(CString(u"Run"));
    FixedBar* b = Add(80, 'B');
    (void)b;
    m_frame->RecalcLayout();
    Pump();
    const testkit::Capture screen = testkit::CaptureClient(Top()->GetSafeHwnd());
    ASSERT_GT(screen.height, 0);
    // Beside the bars the paint manager's fill shows (the base look: the 3-D face colour).
    EXPECT_EQ(screen.ColorAt(screen.width - 2, 2), m_bars->GetPaintManager()->GetColor(COLOR_3DFACE));
    HDC desktop = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(desktop);
    HBITMAP bitmap = ::CreateCompatibleBitmap(desktop, screen.width, screen.height);
    ::ReleaseDC(nullptr, desktop);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    Top()->SendMessage(WM_PRINT, WPARAM(memory), PRF_CLIENT | PRF_CHILDREN);
    size_t differ = 0;
    for (int y = 0; y < screen.height; ++y)
        for (int x = 0; x < screen.width; ++x)
            differ += ::GetPixel(memory, x, y) != screen.ColorAt(x, y);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    EXPECT_EQ(differ, 0u);
}

// On a right-to-left dock bar a drop is remembered in its mirrored coordinates, left before right.
TEST_F(DockBarTest, ARightToLeftDockBarRemembersADropInItsMirroredCoordinates)
{
    Top()->ModifyStyleEx(0, WS_EX_LAYOUTRTL);
    FixedBar* a = Add(100, 'A', jqwBarLeft);
    m_frame->RecalcLayout();
    CRect top;
    Top()->GetWindowRect(&top);
    ASSERT_GT(top.Width(), 300);
    // 40 to 140 pixels in from the dock bar's right edge, which is where its client x starts.
    m_bars->DockCommandBar(a, CRect(top.right - 140, top.top + 2, top.right - 40, top.top + 20), Top());
    EXPECT_EQ(a->GetDockContext()->m_rectMRUDockPos, CRect(40, 2, 140, 20));
    m_frame->RecalcLayout();
    CRect placed;
    a->GetWindowRect(&placed);
    EXPECT_EQ(placed, CRect(top.right - 140, top.top, top.right - 40, top.top + 22));
}
