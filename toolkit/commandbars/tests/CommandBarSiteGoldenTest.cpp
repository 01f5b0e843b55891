// The program's bars on a site built in start-up order (a frame, the theme, the menu bar from menu
// 135, the Standard toolbar from toolbar 151, the shortcuts of table 135), drawn by the default
// theme, with the Stack menu open.
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"

#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/user/Accelerators.h"
#include "platform/user/Resources.h"
#include "resources/StringTable.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "ProgramBars.h"

#include <gtest/gtest.h>

namespace {

// The text the shortcut manager gives an accelerator (the manager itself is not built yet).
CString ShortcutText(const ACCEL& accel)
{
    // Modifiers come in the fixed order Ctrl, Shift, Alt. FCONTROL with VK_UP gives "Ctrl+Up", and
    // with 'O' gives "Ctrl+O", since a letter's virtual-key code is its capital letter.
    CString text;
    if (accel.fVirt & FCONTROL)
        text += u"Ctrl+";
    if (accel.fVirt & FSHIFT)
        text += u"Shift+";
    if (accel.fVirt & FALT)
        text += u"Alt+";
    if (accel.key == VK_UP)
        text += u"Up";
    else if (accel.key == VK_DOWN)
        text += u"Down";
    else
        text += char16_t(accel.key);
    return text;
}

// Matches accelerators to controls by command id and descends into each control's popup, so one
// call on the menu bar reaches the items of all its menus.
void SetShortcutTexts(CJQWCommandBar* bar, const std::vector<ACCEL>& table)
{
    for (int i = 0; i < bar->GetControlCount(); ++i) {
        CJQWControl* control = bar->GetControl(i);
        for (const ACCEL& accel : table)
            if (accel.cmd == control->GetID())
                control->SetShortcutTextAuto(ShortcutText(accel));
        if (CJQWCommandBar* popup = control->GetCommandBar())
            SetShortcutTexts(popup, table);
    }
}

class CommandBarSiteGoldenTest : public barstest::ProgramBarsTest {
protected:
    void DrawSite(int theme, const std::string& prefix);
    void CheckIconColumn(CJQWPopupBar* popup);
};

} // namespace

// One run for both looks: build the bars, give the menu items their shortcut texts, lay out,
// compare the bars, then open the Stack menu and compare that. The bars are compared first because
// the open menu would change the picture.
void CommandBarSiteGoldenTest::DrawSite(int theme, const std::string& prefix)
{
    CreateBars(CRect(20, 20, 520, 320), theme);
    // A failed ASSERT in a helper leaves only that helper, so the test must stop itself before it
    // uses the missing bars.
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(m_toolBar->GetControlCount(), 13);

    HACCEL accelerators = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(135));
    ASSERT_NE(accelerators, nullptr);
    // Called with no buffer, the function returns the number of entries, which sizes the vector
    // for the real copy.
    std::vector<ACCEL> table(size_t(CopyAcceleratorTableW(accelerators, nullptr, 0)));
    CopyAcceleratorTableW(accelerators, table.data(), int(table.size()));
    DestroyAcceleratorTable(accelerators);
    // Must come before the menu opens, so that the popup is measured and drawn with its shortcut
    // texts.
    SetShortcutTexts(m_menuBar, table);

    LayOutBars(0);

    EXPECT_TRUE(WindowCornerMatches(500, 80, prefix + "_bars.png"));

    CJQWPopupBar* popup = OpenStackMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->GetControl(1)->GetEnabled()) << "Save Stack, through the site's update handler";
    ASSERT_NE(popup->GetControls()->FindControl(32806), nullptr);
    EXPECT_EQ(popup->GetControls()->FindControl(32806)->GetChecked(), 1);
    // Paints the popup now, so the comparison does not catch it half drawn.
    UpdateWindow(popup->GetSafeHwnd());
    Pump();

    EXPECT_TRUE(WindowCornerMatches(260, 250, prefix + "_menu.png"));
    if (theme == 4)
        CheckIconColumn(popup);
}

void CommandBarSiteGoldenTest::CheckIconColumn(CJQWPopupBar* popup)
{
    // Icons stay inside the icon column, and captions start the theme's indent after it.
    CJQWPaintManager* manager = popup->GetPaintManager();
    const testkit::Capture shot = testkit::CaptureClient(popup->GetSafeHwnd());
    // The first x after the icon column; the 8 pixels from here on are the gap before the
    // captions.
    const int columnEnd = popup->GetBorders().left - 1 + manager->GetPopupBarGripperWidth(popup->GetPaintBar());
    EXPECT_EQ(manager->m_popupTextIndent, 8);
    int icons = 0;
    for (int i = 1; i < popup->GetControlCount(); ++i) {
        CJQWControl* control = popup->GetControl(i);
        // Items without a 16-pixel picture have nothing that could run out of the column.
        if (!control->IsVisible() || !control->GetImage(16))
            continue;
        ++icons;
        const CRect r = control->GetRect();
        // Samples the gap itself one pixel inside the item, then requires the whole strip to have
        // that colour. The item's first and last rows are left out: an item from 0 to 22 is
        // checked on rows 1 to 20.
        const COLORREF background = shot.ColorAt(columnEnd + 1, r.top + 1);
        for (int y = r.top + 1; y < r.bottom - 1; ++y)
            for (int x = columnEnd; x < columnEnd + 8; ++x)
                ASSERT_EQ(shot.ColorAt(x, y), background) << "item " << i << " at " << x << "," << y;
    }
    // Keeps the check from passing empty if the loop skipped nearly every item.
    EXPECT_GT(icons, 3);
}

TEST_F(CommandBarSiteGoldenTest, BarsAndTheOpenStackMenu)
{
    DrawSite(0, "command_bar_site");
}

// The look the main window selects.
TEST_F(CommandBarSiteGoldenTest, BarsAndTheOpenStackMenuInTheWhidbeyLook)
{
    DrawSite(4, "command_bar_site_whidbey");
}
