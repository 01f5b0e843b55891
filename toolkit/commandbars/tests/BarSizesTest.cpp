// Icon sizes and captions below icons as the options set them for every bar.
#include "toolkit/commandbars/CommandBars.h"

#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"

#include <gtest/gtest.h>

class BarSizesTest : public testkit::DesktopTest { };

// Walks the order in which a bar picks its icon size, changing one setting at a time on the same
// two bars. Each check depends on the settings left by the lines before it.
TEST_F(BarSizesTest, TheOptionsSizeTheIconsOfBarsThatSetNoneOfTheirOwn)
{
    auto* bars = new CJQWCommandBars;
    CJQWCommandBarsOptions* options = bars->GetCommandBarsOptions();
    auto* toolBar = new CJQWToolBar;
    toolBar->SetCommandBars(bars);
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(bars);

    EXPECT_EQ(toolBar->GetIconSize(), CSize(16, 16));
    // The bars exist already, so this also shows that sizes are read from the options when asked
    // for, not copied when a bar joins.
    options->szIcons = CSize(20, 20);
    options->szPopupIcons = CSize(24, 24);
    EXPECT_EQ(toolBar->GetIconSize(), CSize(20, 20));
    EXPECT_EQ(popup->GetIconSize(), CSize(24, 24));
    toolBar->SetIconSize(CSize(18, 18));
    EXPECT_EQ(toolBar->GetIconSize(), CSize(18, 18)) << "the bar's own size first";

    // Large icons: the options' large size, else the automatic one, unless the bar fixed its buttons.
    options->bLargeIcons = TRUE;
    // The test has not set szLargeIcons yet, and the answer is 32, not twice the bar's own 18.
    EXPECT_EQ(toolBar->GetIconSize(), CSize(32, 32));
    options->szLargeIcons = CSize(40, 40);
    EXPECT_EQ(toolBar->GetIconSize(), CSize(40, 40));
    EXPECT_EQ(popup->GetIconSize(), CSize(24, 24)) << "menus keep small icons";
    toolBar->SetButtonSize(CSize(26, 26));
    // The bar's own 18 is back although bLargeIcons is still TRUE, because a fixed button size
    // turns large icons off for this bar.
    EXPECT_EQ(toolBar->GetIconSize(), CSize(18, 18));
    EXPECT_EQ(toolBar->GetLargeIconSize(TRUE), CSize(18, 18)) << "fixed buttons keep the base size";
    toolBar->SetButtonSize(CSize(0, 0));
    EXPECT_EQ(toolBar->GetLargeIconSize(TRUE), CSize(40, 40));
    options->szLargeIcons = CSize(0, 0);
    // With no large size in the options, the bar's own 18 is doubled to 36.
    EXPECT_EQ(toolBar->GetLargeIconSize(FALSE), CSize(36, 36)) << "twice the base";

    // Captions below icons: 2 follows the options.
    EXPECT_FALSE(toolBar->GetShowTextBelowIcons());
    options->bShowTextBelowIcons = TRUE;
    EXPECT_TRUE(toolBar->GetShowTextBelowIcons());
    EXPECT_TRUE(toolBar->GetPaintBar().captionsBelowIcons);

    // Without a manager the options no longer reach the bar: captions go back to the side, and the
    // large size is again 2 * 18 = 36.
    toolBar->SetCommandBars(nullptr);
    EXPECT_EQ(toolBar->GetLargeIconSize(TRUE), CSize(36, 36)) << "without bars twice the bar's size";
    EXPECT_FALSE(toolBar->GetShowTextBelowIcons());
    toolBar->InternalRelease();
    popup->InternalRelease();
    bars->InternalRelease();
}

TEST_F(BarSizesTest, ButtonsAreTheBarsOwnSizeWhenEitherSideIsSetElseTheIconsPlusSix)
{
    struct Case { CSize icons; CSize buttons; CSize expected; };
    // Icons of 0 x 0 count as the automatic 16, giving 16 + 6 = 22. A button size with one side
    // set is returned unchanged, its zero side included.
    const Case cases[] = {
        {CSize(0, 0), CSize(0, 0), CSize(22, 22)},
        {CSize(24, 20), CSize(0, 0), CSize(30, 26)},
        {CSize(16, 16), CSize(40, 0), CSize(40, 0)},
        {CSize(16, 16), CSize(0, 28), CSize(0, 28)},
        {CSize(16, 16), CSize(25, 27), CSize(25, 27)},
    };
    for (const Case& c : cases) {
        auto* toolBar = new CJQWToolBar;
        toolBar->SetIconSize(c.icons);
        toolBar->SetButtonSize(c.buttons);
        EXPECT_EQ(toolBar->GetButtonSize(), c.expected) << c.icons.cx << "x" << c.icons.cy;
        toolBar->InternalRelease();
    }
}
