// Edit and combo boxes on a toolbar of a right-to-left frame keep their window, its focus and the
// typing through every layout, as in a left-to-right one; a box is made again only when its bar
// turns the other way.
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/ToolkitEdit.h"

#include "FieldSite.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The Standard toolbar in a frame laid out from the right (or, for the comparison, the left).
class MirroredFieldsTest : public barstest::SiteTest<fieldtest::Site>, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
        BuildSite(new fieldtest::Site, CRect(20, 20, 820, 320), 4);
        ASSERT_FALSE(HasFatalFailure());
        if (GetParam())
            m_frame->ModifyStyleEx(0, WS_EX_LAYOUTRTL);
        m_toolBar = m_bars->AddToolBar(u"Standard", jqwBarTop);
        ASSERT_NE(m_toolBar, nullptr);
        ASSERT_TRUE(m_toolBar->LoadToolBar(151));
        ASSERT_EQ((m_toolBar->GetExStyle() & WS_EX_LAYOUTRTL) != 0, GetParam());
    }
    void Layout()
    {
        m_toolBar->OnControlsChanged();
        m_frame->RecalcLayout();
        Pump();
    }
    // Clicks into the box's window, where it stands on the screen.
    static void ClickInto(CWnd* field)
    {
        CRect rect;
        field->GetWindowRect(&rect);
        testkit::Click(rect.CenterPoint());
        Pump();
    }
    // The frame made wider by 100 pixels: its bars are laid out again.
    void Widen()
    {
        CRect rect;
        m_frame->GetWindowRect(&rect);
        m_frame->SetWindowPos(nullptr, 0, 0, rect.Width() + 100, rect.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        m_toolBar->OnControlsChanged();
        m_frame->RecalcLayout();
        Pump();
    }

    CJQWToolBar* m_toolBar = nullptr;
};

std::string Direction(const testing::TestParamInfo<bool>& info)
{
    return info.param ? "RightToLeft" : "LeftToRight";
}

} // namespace

TEST_P(MirroredFieldsTest, AnEditBoxKeepsTheTypingAndTheFocusWhenTheFrameIsLaidOutAgain)
{
    auto* edit = dynamic_cast<CJQWControlEdit*>(m_toolBar->GetControls()->Add(JQW_CONTROL_EDIT, 5000));
    ASSERT_NE(edit, nullptr);
    Layout();
    ASSERT_TRUE(edit->HasEditWindow());
    const HWND window = edit->GetEditCtrl()->GetSafeHwnd();
    EXPECT_EQ((edit->GetEditCtrl()->GetExStyle() & WS_EX_LAYOUTRTL) != 0, GetParam()) << "it takes its bar's direction";
    ClickInto(edit->GetEditCtrl());
    ASSERT_TRUE(edit->IsFocused());
    testkit::TypeText(u"ab");
    Pump();
    ASSERT_EQ(edit->GetEditText(), CString(u"ab"));

    Widen();
    EXPECT_EQ(edit->GetEditCtrl()->GetSafeHwnd(), window) << "the same window";
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(::GetFocus(), window);
    testkit::TypeText(u"c");
    Pump();
    EXPECT_EQ(edit->GetEditText(), CString(u"abc"));
    EXPECT_EQ(edit->GetEditCtrl()->GetText(), CString(u"abc"));
    testkit::Key(VK_ESCAPE);
    Pump();
}

TEST_P(MirroredFieldsTest, AnEditableComboBoxKeepsTheTypingAndTheFocusWhenTheFrameIsLaidOutAgain)
{
    auto* combo = dynamic_cast<CJQWControlComboBox*>(m_toolBar->GetControls()->Add(JQW_CONTROL_COMBO, 6000));
    ASSERT_NE(combo, nullptr);
    combo->AddString(u"Red");
    combo->AddString(u"Green");
    combo->SetDropDown(TRUE);
    Layout();
    ASSERT_NE(combo->GetEditCtrl(), nullptr);
    ASSERT_TRUE(combo->GetEditCtrl()->GetSafeHwnd());
    const HWND window = combo->GetEditCtrl()->GetSafeHwnd();
    ClickInto(combo->GetEditCtrl());
    ASSERT_TRUE(combo->IsFocused());
    testkit::TypeText(u"xy");
    Pump();
    ASSERT_EQ(combo->GetEditText(), CString(u"xy"));

    Widen();
    EXPECT_EQ(combo->GetEditCtrl()->GetSafeHwnd(), window) << "the same window";
    EXPECT_TRUE(combo->IsFocused());
    EXPECT_EQ(::GetFocus(), window);
    testkit::TypeText(u"z");
    Pump();
    EXPECT_EQ(combo->GetEditText(), CString(u"xyz"));
    testkit::Key(VK_ESCAPE);
    Pump();
}

// A bar turned the other way gets fields that read its new way: the windows are made again in
// its direction, with the text they held.
TEST_P(MirroredFieldsTest, TheFieldsAreMadeAgainWhenTheirBarTurnsTheOtherWay)
{
    auto* edit = dynamic_cast<CJQWControlEdit*>(m_toolBar->GetControls()->Add(JQW_CONTROL_EDIT, 5000));
    auto* combo = dynamic_cast<CJQWControlComboBox*>(m_toolBar->GetControls()->Add(JQW_CONTROL_COMBO, 6000));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(combo, nullptr);
    combo->SetDropDown(TRUE);
    Layout();
    ASSERT_TRUE(edit->HasEditWindow());
    ASSERT_TRUE(combo->GetEditCtrl()->GetSafeHwnd());
    edit->SetEditText(u"12");
    combo->SetEditText(u"Blue");

    for (const bool mirrored : { !GetParam(), GetParam() }) {
        SCOPED_TRACE(mirrored ? "turned right to left" : "turned left to right");
        if (mirrored)
            m_toolBar->ModifyStyleEx(0, WS_EX_LAYOUTRTL);
        else
            m_toolBar->ModifyStyleEx(WS_EX_LAYOUTRTL, 0);
        Layout();
        for (CJQWEdit* field : { static_cast<CJQWEdit*>(edit->GetEditCtrl()), static_cast<CJQWEdit*>(combo->GetEditCtrl()) }) {
            ASSERT_TRUE(field->GetSafeHwnd());
            EXPECT_EQ((field->GetExStyle() & WS_EX_LAYOUTRTL) != 0, mirrored);
            EXPECT_EQ(::GetParent(field->GetSafeHwnd()), m_toolBar->GetSafeHwnd());
            EXPECT_TRUE(field->IsWindowVisible());
        }
        EXPECT_EQ(edit->GetEditText(), CString(u"12"));
        EXPECT_EQ(combo->GetEditText(), CString(u"Blue"));
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, MirroredFieldsTest, testing::Values(false, true), Direction);
