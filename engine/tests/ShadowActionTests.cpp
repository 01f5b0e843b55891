// The shadow action: canvas size, where the picture lands, and where the blur may spill.

#include "ImageActionTestSupport.h"

#include "engine/actions/ActionImageShadow.h"

#include "engine/ActionStack.h"

using namespace enginetest;

namespace {

class ShadowActionTest : public ScratchTest { };

const COLORREF kWhite = RGB(255, 255, 255);
// A strong green cannot be mistaken for white or for a grey shadow, so picture and blur are told
// apart by colour alone.
const COLORREF kPicture = RGB(0, 160, 0);

// Uses EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
// that returns one. A failed run is recorded and the target still handed back.
RefPtr<CImageFileTarget> shadowed(int direction, int thickness, int width = 640, int height = 480)
{
    auto action = Adopt(new CActionImageShadow);
    action->SetPropertyInt(u"direction", direction);
    action->SetPropertyInt(u"thickness", thickness);
    auto target = TargetWith(MakeBitmap(width, height, kPicture));
    EXPECT_EQ(action->Process(target.get()), RESULT_SUCCESS);
    return target;
}

// Every canvas pixel outside the picture that is not exactly white lies inside `area`.
void expectSpillWithin(const ImageBitmap& out, int thickness, int width, int height, RECT area)
{
    // Sets an upper bound only: a pixel inside the area may have any colour, white included.
    // Callers check separately that the shadow is really there.
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            bool picture = x >= thickness && x < thickness + width && y >= thickness && y < thickness + height;
            if (picture) {
                // The picture must be intact even where the blur area reaches under it.
                ASSERT_EQ(PixelAt(out, x, y), kPicture) << x << "," << y;
                continue;
            }
            // Right and bottom are exclusive, so an all-zero RECT allows no spill at all.
            bool allowed = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
            if (!allowed) {
                ASSERT_EQ(PixelAt(out, x, y), kWhite) << x << "," << y;
            }
        }
    }
}

TEST_F(ShadowActionTest, DefaultsSurroundThePictureTenPixelsOut)
{
    auto target = shadowed(3, 10);
    const ImageBitmap& out = *target->GetBitmap();
    ASSERT_EQ(out.width, 660);
    ASSERT_EQ(out.height, 500);
    EXPECT_EQ(out.bitsPerPixel, 24);
    // The area is the whole canvas here, so this call checks only the picture's own pixels.
    expectSpillWithin(out, 10, 640, 480, RECT { 0, 0, 660, 500 });
    // Dark on every side.
    for (auto [x, y] : { std::pair { 5, 250 }, { 654, 250 }, { 330, 5 }, { 330, 494 } })
        EXPECT_LT(GetRValue(PixelAt(out, x, y)), 230) << x << "," << y;
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ShadowActionTest, EachDirectionBlursOnlyItsArea)
{
    // On the 660 by 500 canvas the picture covers columns 10 to 649 and rows 10 to 489. Direction
    // 1 darkens the left and top margins, 2 the right and bottom, 3 all four. The other values, -7
    // included, are not refused: they give the same canvas with a plain white margin.
    const struct {
        int direction;
        RECT spill;
        std::vector<std::pair<int, int>> dark;
    } cases[] = {
        { 1, RECT { 0, 0, 645, 485 }, { { 5, 250 }, { 330, 5 } } },
        { 2, RECT { 15, 15, 660, 500 }, { { 654, 250 }, { 330, 494 } } },
        { 3, RECT { 0, 0, 660, 500 }, { { 5, 250 }, { 654, 250 } } },
        { 0, RECT { 0, 0, 0, 0 }, {} },
        { 4, RECT { 0, 0, 0, 0 }, {} },
        { -7, RECT { 0, 0, 0, 0 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        auto target = shadowed(c.direction, 10);
        const ImageBitmap& out = *target->GetBitmap();
        ASSERT_EQ(out.width, 660);
        expectSpillWithin(out, 10, 640, 480, c.spill);
        // The sample points lie within the ten-pixel margins, halfway along a side, away from the
        // corners where the blur is weaker.
        for (auto [x, y] : c.dark)
            EXPECT_LT(GetRValue(PixelAt(out, x, y)), 230) << x << "," << y;
    }
}

// Every direction the action draws, the plain margin of 0 and 4 included, is a value a stack file may hold.
TEST_F(ShadowActionTest, EveryDirectionItDrawsLoadsFromAStackFile)
{
    for (const char* direction : { "0", "1", "2", "3", "4" }) {
        SCOPED_TRACE(direction);
        fs::path file = Root() / "shadow.stack";
        WriteText(file, std::string("<stack><action type=\"builtin__shadow\"><direction>") + direction
                + "</direction><thickness>10</thickness></action></stack>");
        auto stack = Adopt(new CActionStack);
        // Success alone does not prove that the value was accepted, since a load can succeed and
        // still report problems. The property and the log are therefore both checked below.
        ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
        ASSERT_EQ(stack->GetActionCount(), 1);
        int loaded = -1;
        EXPECT_TRUE(stack->GetAction(0)->GetPropertyInt(u"direction", loaded));
        EXPECT_EQ(loaded, std::atoi(direction));
        EXPECT_EQ(LogLines(), std::vector<std::string> {});
    }
}

TEST_F(ShadowActionTest, ThicknessZeroKeepsTheSizeAndThePicture)
{
    // With no margin the picture covers the whole canvas, so the blur lies entirely beneath it and
    // the empty area passed below never comes into play.
    auto target = shadowed(2, 0, 50, 40);
    const ImageBitmap& out = *target->GetBitmap();
    ASSERT_EQ(out.width, 50);
    ASSERT_EQ(out.height, 40);
    expectSpillWithin(out, 0, 50, 40, RECT { 0, 0, 0, 0 });
}

TEST_F(ShadowActionTest, ThePictureKeepsItsPixelsAndDepth)
{
    // A 32-bit source must give a 32-bit canvas, and the gradient shows any shift from the
    // expected offset of 7 in both directions.
    auto picture = Gradient(64, 48, 32);
    auto action = Adopt(new CActionImageShadow);
    action->SetPropertyInt(u"thickness", 7);
    action->SetPropertyInt(u"bgcolor", int(RGB(1, 2, 3)));
    auto target = TargetWith(CopyOf(*picture));
    ASSERT_EQ(action->Process(target.get()), RESULT_SUCCESS);
    const ImageBitmap& out = *target->GetBitmap();
    // 64 + 2 * 7 = 78.
    ASSERT_EQ(out.width, 78);
    EXPECT_EQ(out.bitsPerPixel, 32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(PixelAt(out, x + 7, y + 7), PixelAt(*picture, x, y));
}

TEST_F(ShadowActionTest, FailedStepsAreLoggedAndKeepThePicture)
{
    // The first case has a 4 by 4 canvas, and direction 1 stops the blur 5 pixels short of the far
    // edges, at -1, which leaves no area. In the last, 40 + 2 * 2,000,000,000 is beyond the range
    // of an int.
    const struct {
        const char* label;
        int direction, thickness, width, height;
        const char* line;
    } cases[] = {
        { "blur area empty", 1, 0, 4, 4, "ERROR: Shadow: Failed to set bitmap region: -11" },
        { "negative thickness", 3, -2, 40, 30, "ERROR: Shadow: Failed to create new bitmap: the thickness -2 is negative" },
        { "canvas too large", 3, 2000000000, 40, 30, "ERROR: Shadow: Failed to create new bitmap: -9" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The log keeps growing over the cases, so only the lines added after this count belong to
        // the current one.
        std::size_t before = LogLines().size();
        auto action = Adopt(new CActionImageShadow);
        action->SetPropertyInt(u"direction", c.direction);
        action->SetPropertyInt(u"thickness", c.thickness);
        auto target = TargetWith(Gradient(c.width, c.height));
        // Copied before Process runs, as the target's bitmap is what the action would change.
        auto original = CopyOf(*target->GetBitmap());
        EXPECT_EQ(action->Process(target.get()), RESULT_IMAGE_OPERATION_FAILED);
        EXPECT_TRUE(SamePixels(*target->GetBitmap(), *original));
        std::vector<std::string> lines = LogLines();
        EXPECT_EQ(std::vector<std::string>(lines.begin() + std::ptrdiff_t(before), lines.end()),
                  std::vector<std::string> { c.line });
    }
}

// The area stops thickness + 5 short of the canvas edge on the sides without a shadow, so it ends
// 5 pixels inside the picture. With thickness 10, direction 1 ends at 660 - 15 = 645 and 500 - 15
// = 485; with thickness 0, direction 2 starts at 5. Direction 0 gives the picture's own rectangle,
// 10 to 650 and 10 to 490, so nothing shows around it.
TEST(ShadowBlurArea, FollowsTheDirection)
{
    const struct {
        int direction, thickness;
        RECT expected;
    } cases[] = {
        { 1, 10, { 0, 0, 645, 485 } }, { 2, 10, { 15, 15, 660, 500 } }, { 3, 10, { 0, 0, 660, 500 } },
        { 0, 10, { 10, 10, 650, 490 } }, { 2, 0, { 5, 5, 660, 500 } }, { 1, 0, { 0, 0, 655, 495 } },
    };
    for (const auto& c : cases) {
        // The canvas size is passed in and stays 660 by 500 in all the cases, so the thickness
        // moves only the insets.
        RECT r = ShadowBlurRectangle(c.direction, c.thickness, 660, 500);
        EXPECT_EQ(r.left, c.expected.left) << c.direction;
        EXPECT_EQ(r.top, c.expected.top) << c.direction;
        EXPECT_EQ(r.right, c.expected.right) << c.direction;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.direction;
    }
}

}
