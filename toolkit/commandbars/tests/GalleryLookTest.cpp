// How galleries look: the plain and Office 2007 gallery paint managers. The button column shows
// which ways the gallery can scroll, the thumb's gripper appears only on longer thumbs, other
// scroll styles fall back to the plain bar, galleries on popup bars keep the menu colour, label
// rows read under the Office 2007 theme, and a style set without the images draws nothing. Goldens: the scroll bar in each state and style, and
// a gallery in its three looks with a hot and a checked item.
#include "toolkit/commandbars/GalleryOffice2007Theme.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/themes/Office2007Theme.h"

#include "GallerySite.h"

#include "platform/framework/DC.h"
#include "platform/framework/GdiClasses.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/drawing/images/ImageManager.h"
#include "toolkit/drawing/images/Office2007Images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// The colour key handed to DrawImage, so that pixels of this colour in a picture leave the
// background as it is. The scroll track is drawn without it.
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A memory surface to draw on and read back.
class Canvas {
public:
    Canvas(int width, int height, COLORREF background = RGB(255, 255, 255))
        : m_width(width)
        , m_height(height)
    {
        m_dc.CreateCompatibleDC(nullptr);
        // The bitmap is made compatible with the screen because a new memory DC holds a monochrome
        // bitmap, and one made to match it would have no colours.
        HDC screen = ::GetDC(nullptr);
        m_bitmap.Attach(::CreateCompatibleBitmap(screen, width, height));
        ::ReleaseDC(nullptr, screen);
        m_old = m_dc.SelectObject(&m_bitmap);
        m_dc.FillSolidRect(0, 0, width, height, background);
    }
    // Members go in reverse order, so m_bitmap is destroyed before m_dc. The old bitmap has to be
    // selected back first, as GDI does not delete a bitmap that is still selected into a DC.
    ~Canvas() { m_dc.SelectObject(m_old); }
    CDC* DC() { return &m_dc; }
    // Reads the surface row by row, with right and bottom exclusive. Positions in the capture
    // count from the rectangle's corner: for (105, 0, 120, 21) it is 15 by 21, and its pixel (0,
    // 0) is canvas pixel (105, 0).
    testkit::Capture Grab(CRect rect)
    {
        testkit::Capture capture;
        capture.width = rect.Width();
        capture.height = rect.Height();
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x) {
                const COLORREF c = m_dc.GetPixel(x, y);
                // A COLORREF keeps red in the low byte, while the capture wants red on top: RGB(1,
                // 2, 3) is 0x030201 as a COLORREF and is stored as 0x010203.
                capture.pixels.push_back(DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c));
            }
        return capture;
    }
    testkit::Capture Grab() { return Grab(CRect(0, 0, m_width, m_height)); }

private:
    int m_width, m_height;
    CDC m_dc;
    CBitmap m_bitmap;
    CBitmap* m_old = nullptr;
};

// A bar with set geometry and state.
class StateBar : public gallerytest::LoneScrollBar {
public:
    // No argument of CalcStandardGeometry names the orientation, so m_info.vertical is set before
    // the call. The arrow length passed in is the system's for that same direction.
    StateBar(CRect rect, const SCROLLINFO& range, int style, BOOL vertical = TRUE)
    {
        m_info.vertical = vertical;
        CalcStandardGeometry(rect, &m_info, range, vertical ? ::GetSystemMetrics(SM_CYVSCROLL) : ::GetSystemMetrics(SM_CXHSCROLL));
        m_scrollStyle = style;
    }
    // m_pTracking may point at m_record, a member of this class that is gone by the time the base
    // destructor runs, so the pointer is cleared here.
    ~StateBar() override { m_pTracking = nullptr; }
    BOOL IsEnabled() const override { return m_enabled; }

    // Takes a jqwScrollHit value, a different numbering from the one Press takes; the two must not
    // be mixed.
    void Hot(int part) { m_info.hotPart = part; }
    // The mouse holds `part` (0-4 as the loop numbers them).
    void Press(int part)
    {
        // In the tests below 1 is the second arrow, 2 the page before the thumb and 4 the thumb,
        // which is also the one part that counts as dragging.
        m_record.pressedPart = part;
        m_record.inside = TRUE;
        m_record.dragging = part == 4;
        m_pTracking = &m_record;
    }
    BOOL m_enabled = TRUE;

private:
    JQW_SCROLLBAR_TRACKING m_record;
};

// The minimum stays 0 from the initialiser. Range(99, 30, 20) stands for 100 lines with 30 in
// view, so the last position that can be reached is 99 - 30 + 1 = 70.
SCROLLINFO Range(int maximum, int page, int position)
{
    SCROLLINFO info {};
    info.cbSize = sizeof info;
    info.nMax = maximum;
    info.nPage = UINT(page);
    info.nPos = position;
    return info;
}

// The Office look, noting every image it asks for.
class RecordingLook : public CJQWControlGalleryOffice2007Theme {
public:
    using CJQWControlGalleryOffice2007Theme::CJQWControlGalleryOffice2007Theme;
    std::set<std::u16string> m_asked;

protected:
    // Notes the name before passing the request on, so an image counts as asked for even when the
    // set does not have it. The set holds a name once however often it is asked for, which is why
    // the counts in the test are 0 or 1.
    CJQWOffice2007Image* GetImage(const WCHAR* name) const override
    {
        const_cast<RecordingLook*>(this)->m_asked.insert(name);
        return CJQWControlGalleryOffice2007Theme::GetImage(name);
    }
};

std::string Golden(const char* name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/" + name;
}

// The scroll-arrow glyph strip is an alpha image, so the colour key does not apply to it: its
// cells must be clear around the arrows. A strip still filled with the key colour would put
// magenta squares into the pictures.
bool GlyphCellsAreClear()
{
    CJQWOffice2007Image* glyphs = GetOffice2007ImageSet()->GetImage(u"CONTROLGALLERYSCROLLARROWGLYPHS");
    if (!glyphs)
        return false;
    // Draws the strip's first 9 x 9 cell on white and samples its corner, a pixel the arrow does
    // not reach. If that pixel is no longer white, the cell brought a background of its own, and
    // the golden tests stop before they compare pictures.
    Canvas canvas(9, 9);
    glyphs->DrawImage(canvas.DC(), CRect(0, 0, 9, 9), CRect(0, 0, 9, 9), CRect(0, 0, 0, 0), kMagenta);
    return canvas.DC()->GetPixel(0, 0) == RGB(255, 255, 255);
}

// Adds to the gallery fixture a way to set up a drop-down column and to draw a gallery away from
// its window. The tests then compare such drawings with pictures composed from the same images,
// with plain colours or with goldens.
class GalleryLookTest : public gallerytest::GalleryTest {
protected:
    // The toolbar's gallery with `items` items and a drop-down popup, 120 x 60, under the Office look.
    CJQWControlGalleryOffice2007Theme* OfficeGalleryWithDropDown(int items)
    {
        // The look becomes the one the gallery paints with, and the pointer is returned so that a
        // test can read its colours or call it directly. Nothing here deletes it.
        auto* look = new CJQWControlGalleryOffice2007Theme(Manager());
        Manager()->SetGalleryPaintManager(look);
        AddItems(items);
        CJQWPopupBar* drop = CJQWPopupBar::CreatePopupBar(m_bars);
        m_gallery->SetCommandBar(drop);
        // Gives up the reference from CreatePopupBar, and only after the gallery has been handed
        // the popup; the other way round, the gallery could be given a popup that is already
        // destroyed.
        drop->InternalRelease();
        // At this size the button column is 15 pixels wide at the right edge, split from the top
        // into 21 rows for up, 19 for down and the last 20 for the drop-down part.
        Layout(120, 60);
        return look;
    }
    // Asked anew at each call, because the toolbar's manager is another object once a test has
    // switched the global theme.
    CJQWPaintManager* Manager() const { return m_toolBar->GetPaintManager(); }
    // The gallery drawn alone at the canvas origin.
    void DrawGallery(Canvas& canvas, CJQWControlGallery* gallery, CPoint at = CPoint(0, 0))
    {
        const CRect rect = gallery->GetRect();
        // Shifts the drawing so that the gallery's corner lands on `at`: a gallery at (30, 40)
        // drawn at (8, 8) needs the origin (-22, -32).
        canvas.DC()->SetViewportOrg(at.x - rect.left, at.y - rect.top);
        gallery->Draw(canvas.DC());
        // GetPixel goes through the viewport origin too, so a shift left in place would make Grab
        // read the wrong pixels.
        canvas.DC()->SetViewportOrg(0, 0);
    }
};

} // namespace

TEST_F(GalleryLookTest, TheButtonColumnShowsWhichWaysTheGalleryCanScroll)
{
    // Twenty items do not fit in 60 pixels and the gallery starts at the top, so it can scroll
    // down but not up. The assertions that follow hold that starting point fast.
    auto* look = OfficeGalleryWithDropDown(20);
    ASSERT_TRUE(m_gallery->HasDropDown());
    ASSERT_TRUE(m_gallery->CanScroll(jqwScrollHitSecondArrow));
    ASSERT_FALSE(m_gallery->CanScroll(jqwScrollHitFirstArrow));

    CJQWOffice2007Image* up = GetOffice2007ImageSet()->GetImage(u"CONTROLGALLERYUP");
    CJQWOffice2007Image* down = GetOffice2007ImageSet()->GetImage(u"CONTROLGALLERYDOWN");
    ASSERT_TRUE(up && down);
    const CRect upRect(105, 0, 120, 21), downRect(105, 21, 120, 40);
    // Composes what one button should look like. The normal fill goes down first, since it shows
    // wherever the image is clear. `state` picks one of the five rows in the image: 0 normal, 1
    // another part hot, 4 disabled.
    const auto expected = [&](CJQWOffice2007Image* image, const CRect& rect, int state) {
        Canvas canvas(120, 60);
        canvas.DC()->FillSolidRect(&rect, look->m_clrControlGalleryNormal);
        image->DrawImage(canvas.DC(), rect, image->GetSource(state, 5), CRect(0, 0, 0, 0), kMagenta);
        return canvas.Grab(rect);
    };
    // If the disabled and normal rows looked alike, the comparisons below would pass whichever one
    // was drawn.
    ASSERT_FALSE(testkit::SamePixels(expected(up, upRect, 4), expected(up, upRect, 0))) << "the states differ";

    Canvas drawn(120, 60);
    DrawGallery(drawn, m_gallery);
    EXPECT_TRUE(testkit::SamePixels(drawn.Grab(upRect), expected(up, upRect, 4))) << "up cannot scroll: disabled";
    EXPECT_TRUE(testkit::SamePixels(drawn.Grab(downRect), expected(down, downRect, 0)));

    const CRect column = m_gallery->GetScrollBarInfo().rect;
    // Five pixels above the column's bottom lies inside the drop-down part. Its becoming hot moves
    // the down button from row 0 to row 1, while the up button stays in row 4: being unable to
    // scroll outranks the hot state.
    m_gallery->OnMouseMove(CPoint(column.CenterPoint().x, column.bottom - 5));
    ASSERT_EQ(m_gallery->GetScrollBarInfo().hotPart, jqwScrollHitDropDown);
    Canvas hot(120, 60);
    DrawGallery(hot, m_gallery);
    EXPECT_TRUE(testkit::SamePixels(hot.Grab(downRect), expected(down, downRect, 1))) << "another part is hot";
    EXPECT_TRUE(testkit::SamePixels(hot.Grab(upRect), expected(up, upRect, 4)));
}

TEST_F(GalleryLookTest, OnlyThumbsLongerThanTenPixelsGetAGripper)
{
    RecordingLook look(Manager());
    Canvas canvas(40, 200);
    // The two lengths sit on either side of the limit: 10 must give no gripper, 11 must give one.
    for (const int length : { 10, 11 }) {
        StateBar bar(CRect(0, 0, 17, 200), Range(99, 10, 0), jqwScrollStyleOffice2007Light);
        JQW_SCROLLBAR_INFO& info = bar.GetScrollBarInfo();
        // GetScrollBarInfo returns a reference, so this overwrites the thumb length worked out
        // from the range and sets it to the exact pixel.
        info.thumbEnd = info.thumbStart + length;
        // Without this, images asked for at the previous length would still be counted.
        look.m_asked.clear();
        look.DrawScrollBar(canvas.DC(), &bar);
        // The thumb's own image must be asked for at both lengths, which shows that a missing
        // gripper is not just a missing thumb.
        EXPECT_TRUE(look.m_asked.count(u"CONTROLGALLERYSCROLLTHUMBVERTICAL")) << length;
        EXPECT_EQ(look.m_asked.count(u"CONTROLGALLERYSCROLLTHUMBGRIPPERVERTICAL"), length == 11 ? 1u : 0u) << length;
    }
}

TEST_F(GalleryLookTest, OtherScrollStylesDrawThePlainBar)
{
    CJQWControlGalleryOffice2007Theme look(Manager());
    CJQWControlGalleryPaintManager plain(Manager());
    for (const int style : { jqwScrollStyleSystem, jqwScrollStyleFlat }) {
        StateBar bar(CRect(0, 0, 17, 120), Range(99, 30, 20), style);
        // A hot arrow gives the two looks a state they would paint differently, so equal pictures
        // show that the Office look really hands the whole bar over to the plain one.
        bar.Hot(jqwScrollHitFirstArrow);
        Canvas office(17, 120), expected(17, 120);
        look.DrawScrollBar(office.DC(), &bar);
        plain.DrawScrollBar(expected.DC(), &bar);
        EXPECT_TRUE(testkit::SamePixels(office.Grab(), expected.Grab())) << "style " << style;
    }
}

TEST_F(GalleryLookTest, AGalleryOnAPopupBarKeepsTheMenuColourWhenHot)
{
    CJQWControlGalleryOffice2007Theme look(Manager());
    // The test tells the two fills apart by colour alone, so it means something only while the
    // selected colour and the menu colour differ.
    ASSERT_NE(look.m_clrControlGallerySelected, Manager()->GetColor(41));
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    auto* gallery = dynamic_cast<CJQWControlGallery*>(popup->GetControls()->Add(JQW_CONTROL_GALLERY, 7002));
    ASSERT_NE(gallery, nullptr);
    gallery->SetRect(CRect(0, 0, 60, 30));
    // Both galleries are hot when filled. The one on the popup must keep colour 41, and the one on
    // the toolbar must take the look's selected colour, so it is the kind of bar that decides.
    const struct {
        CJQWControlGallery* gallery;
        COLORREF fill;
    } cases[] = { { gallery, Manager()->GetColor(41) }, { m_gallery, look.m_clrControlGallerySelected } };
    m_toolBar->SetTrackingMode(1, FALSE, TRUE);
    m_toolBar->SetSelected(m_gallery->GetIndex(), 2);
    gallery->SetSelected(1);
    for (const auto& c : cases) {
        ASSERT_NE(c.gallery->GetSelected(), 0);
        Canvas canvas(60, 30);
        look.FillControl(canvas.DC(), c.gallery, CRect(0, 0, 60, 30));
        EXPECT_TRUE(testkit::AllPixels(canvas.Grab(), CRect(0, 0, 60, 30), c.fill));
    }
    gallery->SetSelected(0);
    // The gallery sits in the popup's control list, so it must not be used after this release.
    popup->InternalRelease();
}

// A label row under the Office 2007 theme: its caption reads on the row's fill (a contrast of at
// least 4.5:1 between the fill and the caption's ink).
TEST_F(GalleryLookTest, LabelRowsReadUnderTheOffice2007Theme)
{
    // Relative luminance, from 0 for black to 1 for white. With the 0.05 added to both sides
    // further down, the highest possible contrast is 1.05 / 0.05 = 21.
    auto luminance = [](COLORREF c) {
        // Undoes the sRGB curve for one channel. Small values take the straight part: 10 / 255 is
        // 0.0392 and becomes about 0.0030, whereas 11 / 255 is already above the limit and takes
        // the power.
        auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
    };
    JQWPaintThemes::CJQWOffice2007Theme theme;
    theme.RefreshMetrics();
    CJQWGalleryItem* label = m_items->AddLabel(u"Recent pictures");
    Canvas canvas(200, 19);
    theme.GetGalleryPaintManager()->DrawLabel(canvas.DC(), label, CRect(0, 0, 200, 19));
    const testkit::Capture row = canvas.Grab();
    // Pixel (2, 2) lies left of the caption, so it shows the bare fill. The darkest pixel of the
    // row then stands for the ink, because smoothed letter edges are blends of the two. This works
    // for a caption darker than its fill; if no pixel is darker, the assertion below stops the
    // test.
    const double fill = luminance(row.ColorAt(2, 2));
    double ink = fill;
    for (int y = 0; y < 18; ++y) // above the row's bottom line
        for (int x = 0; x < 200; ++x)
            ink = std::min(ink, luminance(row.ColorAt(x, y)));
    ASSERT_LT(ink, fill) << "the caption is drawn";
    // With a fill of 0.8, for example, the ink may be at most 0.85 / 4.5 - 0.05, which is about
    // 0.139.
    EXPECT_GE((fill + 0.05) / (ink + 0.05), 4.5);
}

TEST_F(GalleryLookTest, AStyleSetWithoutTheImagesDrawsNothingOfItsOwn)
{
    // Declared before the look that is given its address, so it is destroyed after it.
    CJQWOffice2007ImageSet empty;
    empty.SetHandle(nullptr);
    CJQWControlGalleryOffice2007Theme look(Manager(), &empty);
    CJQWControlGalleryPaintManager plain(Manager());
    // The style is an Office one on purpose: the fall back to the plain bar must come from the
    // missing images and not from the style, which OtherScrollStylesDrawThePlainBar covers.
    StateBar bar(CRect(0, 0, 17, 120), Range(99, 30, 20), jqwScrollStyleOffice2007Light);
    Canvas office(17, 120), expected(17, 120);
    look.DrawScrollBar(office.DC(), &bar);
    plain.DrawScrollBar(expected.DC(), &bar);
    EXPECT_TRUE(testkit::SamePixels(office.Grab(), expected.Grab())) << "without the glyphs: the plain bar";

    // The same setup as in OfficeGalleryWithDropDown, except that the look is not installed in the
    // manager; it is called directly below.
    AddItems(20);
    CJQWPopupBar* drop = CJQWPopupBar::CreatePopupBar(m_bars);
    m_gallery->SetCommandBar(drop);
    drop->InternalRelease();
    Layout(120, 60);
    // An odd background colour, so that a fill in white or in a theme colour would show up as well
    // as an image.
    Canvas column(120, 60, RGB(1, 2, 3));
    look.DrawDropDownButtons(column.DC(), m_gallery);
    EXPECT_TRUE(testkit::AllPixels(column.Grab(), CRect(0, 0, 120, 60), RGB(1, 2, 3)));
}

TEST_F(GalleryLookTest, ScrollBarStatesGolden)
{
    ASSERT_TRUE(GlyphCellsAreClear()) << "the style set's arrow glyph strip is not clear around its arrows";
    // Columns: inactive, normal, first arrow hot, second arrow pressed, page above pressed, thumb
    // hot, thumb dragged. Rows: flat, classic, Office 2007 light and dark.
    const int styles[] = { jqwScrollStyleFlat, jqwScrollStyleSystem, jqwScrollStyleOffice2007Light,
        jqwScrollStyleOffice2007Dark };
    CJQWControlGalleryPaintManager plain(Manager());
    CJQWControlGalleryOffice2007Theme office(Manager());
    // Each bar is 17 wide and 96 long, with 10 pixels between columns and 8 between rows. The bar
    // in row 1, column 2 starts at x = 5 + 2 * 27 = 59 and y = 4 + 104 = 108, and the whole canvas
    // is 194 by 420. Changing any of these numbers, or the order of the styles, makes the golden
    // picture stale.
    constexpr int kColumns = 7, kStep = 27, kLength = 96;
    Canvas canvas(kColumns * kStep + 5, 4 * (kLength + 8) + 4, ::GetSysColor(COLOR_3DFACE));
    // The row number also picks the painter: the first two styles go to the plain manager and the
    // last two to the Office look, so the styles array must keep that order.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const CRect rect(5 + column * kStep, 4 + row * (kLength + 8), 5 + column * kStep + 17,
                4 + row * (kLength + 8) + kLength);
            // Position 35 is half of the highest one, 70, so the thumb stands in the middle with a
            // page on both sides and the pressed page in column 4 has room to show.
            StateBar bar(rect, Range(99, 30, 35), styles[row]);
            switch (column) {
            case 0:
                bar.m_enabled = FALSE;
                break;
            case 2:
                bar.Hot(jqwScrollHitFirstArrow);
                break;
            case 3:
                bar.Press(1);
                break;
            case 4:
                bar.Press(2);
                break;
            case 5:
                bar.Hot(jqwScrollHitThumb);
                break;
            case 6:
                bar.Press(4);
                break;
            default:
                break;
            }
            (row >= 2 ? static_cast<CJQWControlGalleryPaintManager&>(office) : plain).DrawScrollBar(canvas.DC(), &bar);
        }
    }
    EXPECT_TRUE(testkit::MatchesGolden(canvas.Grab(), Golden("gallery_scrollbar_states.png")));
}

TEST_F(GalleryLookTest, GalleryLooksGolden)
{
    ASSERT_TRUE(GlyphCellsAreClear()) << "the style set's arrow glyph strip is not clear around its arrows";
    // The items below name their pictures by command id, so the toolbar's icons have to be in the
    // image manager before the gallery is drawn.
    ASSERT_TRUE(m_toolBar->GetImageManager()->SetIconsFromToolBar(151));
    const int images[] = { 32772, 32775, 32776, 32806, 32778, 32780 };
    m_items->SetItemSize(CSize(76, 24));
    m_items->AddLabel(u"Recent");
    for (int i = 0; i < 6; ++i) {
        CString caption;
        caption.Format(u"Item %d", i);
        m_items->AddItem(100 + i, caption, images[i]);
    }
    m_items->AddLabel(u"Wide");
    // These two items get a size of their own in place of the 76 x 24 set for all, with a width of
    // 0 where their captions speak of a whole row.
    m_items->AddItem(200, u"A whole row", images[0])->SetSize(CSize(0, 24));
    m_items->AddItem(201, u"Another row", images[1])->SetSize(CSize(0, 24));
    // Checking goes by item id, so 102 is "Item 2".
    m_gallery->SetCheckedItem(102);
    m_gallery->ShowBorders(TRUE);
    Layout(249, 110);
    // The hot item goes by index, and the label "Recent" holds index 0; 1 + 4 steps over it to
    // "Item 4". The hot and the checked item are thus different ones, and the golden shows both
    // states.
    m_gallery->SetHotItem(1 + 4);
    const CRect rect = m_gallery->GetRect();
    // Room for three pictures side by side with 8 pixels around each. For a gallery of 249 by 110
    // the canvas is 779 by 126, and the pictures start at x = 8, 265 and 522.
    Canvas canvas(3 * (rect.Width() + 8) + 8, rect.Height() + 16, ::GetSysColor(COLOR_3DFACE));
    // Flat, classic, and the Office 2007 look.
    DrawGallery(canvas, m_gallery, CPoint(8, 8));
    m_gallery->SetScrollStyle(jqwScrollStyleSystem);
    DrawGallery(canvas, m_gallery, CPoint(16 + rect.Width(), 8));
    Manager()->SetGalleryPaintManager(new CJQWControlGalleryOffice2007Theme(Manager()));
    m_gallery->SetScrollStyle(jqwScrollStyleOffice2007Light);
    // Lays the gallery out again under the new look and scroll style before the third picture is
    // drawn.
    m_gallery->Reposition();
    DrawGallery(canvas, m_gallery, CPoint(24 + 2 * rect.Width(), 8));
    EXPECT_TRUE(testkit::MatchesGolden(canvas.Grab(), Golden("gallery_looks.png")));
}

TEST_F(GalleryLookTest, ThePlainLookPaintsInTheThemesColoursAndMarksAGalleryThatOthersFollowInAPopup)
{
    CJQWPaintManager* manager = Manager();
    // The separator is told from the fill by these two colours, so they have to differ.
    ASSERT_NE(manager->GetColor(39), manager->GetColor(41));
    CJQWControlGalleryPaintManager* look = manager->GetGalleryPaintManager();
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    auto* gallery = dynamic_cast<CJQWControlGallery*>(popup->GetControls()->Add(JQW_CONTROL_GALLERY, 7002));
    ASSERT_NE(gallery, nullptr);
    // Showing and hiding this button is what switches the gallery between having something below
    // it in the popup and being the last visible control.
    CJQWControl* after = popup->GetControls()->Add(JQW_CONTROL_BUTTON, 7003);
    gallery->ShowScrollBar(FALSE);
    gallery->SetRect(CRect(0, 0, 60, 30));
    // Followed by a visible control: a 2-px bottom margin and a line in colour 39 two pixels above the bottom.
    const struct {
        BOOL followed;
        int itemsBottom;
    } cases[] = { { TRUE, 28 }, { FALSE, 30 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.followed);
        after->SetVisible(c.followed);
        EXPECT_EQ(gallery->IsSeparatedInPopup(), c.followed);
        EXPECT_EQ(gallery->GetItemsRect().bottom, c.itemsBottom);
        Canvas canvas(60, 30);
        look->FillControl(canvas.DC(), gallery, CRect(0, 0, 60, 30));
        // Of the 30 rows, row 28 carries the line when a control follows; otherwise it has the
        // fill colour like the rows around it. The items end at 28 in the first case, just above
        // the line, and at 30 in the second.
        EXPECT_TRUE(testkit::AllPixels(canvas.Grab(), CRect(0, 28, 60, 29), manager->GetColor(c.followed ? 39 : 41)));
        EXPECT_TRUE(testkit::AllPixels(canvas.Grab(), CRect(0, 0, 60, 28), manager->GetColor(41)));
        EXPECT_TRUE(testkit::AllPixels(canvas.Grab(), CRect(0, 29, 60, 30), manager->GetColor(41)));
    }
    // With borders: a 1-px frame in colour 52, and never the popup's line.
    gallery->ShowBorders(TRUE);
    // The button is shown again so that the borders alone account for the missing separator.
    after->SetVisible(TRUE);
    EXPECT_FALSE(gallery->IsSeparatedInPopup());
    Canvas framed(60, 30);
    look->FillControl(framed.DC(), gallery, CRect(0, 0, 60, 30));
    EXPECT_TRUE(testkit::AllPixels(framed.Grab(), CRect(0, 0, 60, 1), manager->GetColor(52)));
    EXPECT_TRUE(testkit::AllPixels(framed.Grab(), CRect(0, 29, 60, 30), manager->GetColor(52)));
    EXPECT_TRUE(testkit::AllPixels(framed.Grab(), CRect(0, 0, 1, 30), manager->GetColor(52)));
    EXPECT_TRUE(testkit::AllPixels(framed.Grab(), CRect(1, 1, 59, 29), manager->GetColor(41)));
    popup->InternalRelease();

    // A label row: colour 56 with a line in 52 along its bottom, the caption in 44 from 10 px in.
    CJQWGalleryItem* label = m_items->AddLabel(u"Recent pictures");
    Canvas row(200, 19);
    look->DrawLabel(row.DC(), label, CRect(0, 0, 200, 19));
    const testkit::Capture picture = row.Grab();
    EXPECT_TRUE(testkit::AllPixels(picture, CRect(0, 18, 200, 19), manager->GetColor(52)));
    EXPECT_TRUE(testkit::AllPixels(picture, CRect(0, 0, 10, 18), manager->GetColor(56)));
    // Counts pixels in the exact caption colour. Smoothed edges are blends and do not count, and a
    // floor of 20 leaves room for differences in how the font is drawn.
    int ink = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 10; x < 200; ++x)
            ink += picture.ColorAt(x, y) == manager->GetColor(44);
    EXPECT_GT(ink, 20);
}

TEST_F(GalleryLookTest, TheScrollStyleFollowsTheThemeUnlessTheGallerySetsOne)
{
    // The theme is global and outlasts this test, so its code is kept here and put back at the
    // end.
    const int before = GetGlobalPaintManager()->m_themeCode;
    const struct {
        int theme, style;
    } cases[] = { { 0, jqwScrollStyleFlat }, { 1, jqwScrollStyleSystem }, { 2, jqwScrollStyleSystem },
        { 3, jqwScrollStyleSystem }, { 4, jqwScrollStyleSystem }, { 5, jqwScrollStyleOffice2007Light } };
    for (const auto& c : cases) {
        SetGlobalPaintTheme(c.theme)->RefreshMetrics();
        // The gallery can follow the theme only if its toolbar uses the global manager and not one
        // of its own.
        ASSERT_EQ(Manager(), GetGlobalPaintManager());
        EXPECT_EQ(m_gallery->GetScrollStyle(), c.style) << "theme " << c.theme;
        // A style set on the gallery must win over the theme's. Under theme 0 both are flat, so it
        // is themes 1 to 5 that really tell them apart.
        m_gallery->SetScrollStyle(jqwScrollStyleFlat);
        EXPECT_EQ(m_gallery->GetScrollStyle(), jqwScrollStyleFlat) << "theme " << c.theme;
        // Hands the choice back to the theme; without it the next case would still see the flat
        // style set here.
        m_gallery->SetScrollStyle(jqwScrollStyleDefault);
    }
    SetGlobalPaintTheme(before)->RefreshMetrics();
}

// The Office 2007 scroll bar, part by part against its pictures drawn alone: the track's row 0 over
// the bar, the arrow buttons (only while a part is hot or pressed: 3 pressed, 2 hot, 1 another
// part) in the bar narrowed by a pixel across, the 9 x 9 glyph cell of each arrow (normal, hot,
// disabled) centred in its button, a pressed page in the track's row 1 widened by a pixel, and the
// thumb (2 pressed, 1 hot) with its 8 x 8 gripper 3 left of and 4 above its centre.
TEST_F(GalleryLookTest, TheOfficeScrollBarDrawsEachPartInTheRowOfItsState)
{
    CJQWControlGalleryOffice2007Theme look(Manager());
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    // Names are put together from part, direction and tone, so a mistyped piece gives a null
    // image; the message then prints the full name that was looked up.
    auto image = [set](const std::u16string& name) {
        CJQWOffice2007Image* found = set->GetImage(name.c_str());
        EXPECT_NE(found, nullptr) << std::string(name.begin(), name.end());
        return found;
    };
    // 0 is itself the number of a part, so "nothing pressed" needs a value outside 0 to 4.
    enum { kRest = -1 };
    struct Case {
        const char* what;
        int style;
        BOOL vertical, enabled;
        int hot, pressed; // a jqwScrollHit part, and the loop's number of the pressed part (or kRest)
        int firstArrow, secondArrow; // arrow rows (-1 none)
        int firstCell, secondCell; // glyph cells
        int thumb; // thumb row (-1 no thumb)
        bool pageBefore; // the page before the thumb pressed
    };
    const int none = jqwScrollHitNone;
    // The glyph cells come in blocks of four per arrow: 0 and 4 start those of a vertical bar, 8
    // and 12 those of a horizontal one. Within a block +0 is normal, +1 hot or pressed and +3
    // disabled, so a hot second arrow on a horizontal bar is 12 + 1 = 13. In the "disabled" case
    // the first arrow is hot as well, yet no arrow button or thumb may appear.
    const Case cases[] = {
        { "at rest", jqwScrollStyleOffice2007Light, TRUE, TRUE, none, kRest, -1, -1, 0, 4, 0, false },
        { "first arrow hot", jqwScrollStyleOffice2007Light, TRUE, TRUE, jqwScrollHitFirstArrow, kRest, 2, 1, 1, 4, 0, false },
        { "second arrow pressed", jqwScrollStyleOffice2007Light, TRUE, TRUE, none, 1, 1, 3, 0, 5, 0, false },
        { "thumb hot", jqwScrollStyleOffice2007Light, TRUE, TRUE, jqwScrollHitThumb, kRest, 1, 1, 0, 4, 1, false },
        { "thumb dragged", jqwScrollStyleOffice2007Dark, TRUE, TRUE, none, 4, 1, 1, 0, 4, 2, false },
        { "page pressed", jqwScrollStyleOffice2007Light, TRUE, TRUE, none, 2, 1, 1, 0, 4, 0, true },
        { "disabled", jqwScrollStyleOffice2007Light, TRUE, FALSE, jqwScrollHitFirstArrow, kRest, -1, -1, 3, 7, -1, false },
        { "horizontal, second arrow hot", jqwScrollStyleOffice2007Dark, FALSE, TRUE, jqwScrollHitSecondArrow, kRest, 1, 2, 8, 13, 0,
            false },
        { "horizontal, disabled", jqwScrollStyleOffice2007Light, FALSE, FALSE, none, kRest, -1, -1, 11, 15, -1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CRect rect = c.vertical ? CRect(0, 0, 17, 120) : CRect(0, 0, 120, 17);
        StateBar bar(rect, Range(99, 30, 20), c.style, c.vertical);
        bar.m_enabled = c.enabled;
        bar.Hot(c.hot);
        if (c.pressed != kRest)
            bar.Press(c.pressed);
        const JQW_SCROLLBAR_INFO& info = bar.GetScrollBarInfo();
        const std::u16string tone = c.style == jqwScrollStyleOffice2007Light ? u"LIGHT" : u"DARK";
        const std::u16string way = c.vertical ? u"VERTICAL" : u"HORIZONTAL";
        // Turns a stretch along the bar into a rectangle over its full thickness, so the rest of
        // the test need not care about the direction.
        auto along = [&](int from, int to) {
            return c.vertical ? CRect(info.crossStart, from, info.crossEnd, to) : CRect(from, info.crossStart, to, info.crossEnd);
        };
        const CRect margins = c.vertical ? CRect(1, 0, 1, 0) : CRect(0, 1, 0, 1);
        // Widens the rectangle across the bar by `by` pixels on both sides, or narrows it when
        // `by` is negative. For a thickness of 0 to 17, -1 gives 1 to 16 and +1 gives -1 to 18,
        // where the canvas edge cuts off the surplus.
        auto across = [&](CRect r, int by) {
            if (c.vertical)
                r.DeflateRect(-by, 0);
            else
                r.DeflateRect(0, -by);
            return r;
        };
        const CRect first = across(along(info.start, info.firstArrowEnd), -1);
        const CRect second = across(along(info.secondArrowStart, info.end), -1);
        const CRect thumb = along(info.thumbStart, info.thumbEnd);
        const CRect page = along(info.firstArrowEnd, info.thumbStart);
        ASSERT_GT(thumb.Height() * thumb.Width(), 0);
        // The expected picture draws a gripper with every thumb, which is right only for thumbs
        // longer than 10 pixels.
        ASSERT_GT(info.thumbEnd - info.thumbStart, 10);

        Canvas drawn(rect.Width(), rect.Height()), expected(rect.Width(), rect.Height());
        look.DrawScrollBar(drawn.DC(), &bar);
        CDC* dc = expected.DC();
        CJQWOffice2007Image* track = image(u"CONTROLGALLERYSCROLL" + way + tone);
        ASSERT_NE(track, nullptr);
        // The order of drawing matters from here on: the track covers the whole bar, and the
        // buttons, glyphs, pressed page and thumb are laid over it.
        track->DrawImage(dc, rect, track->GetSource(0, 2), margins);
        if (c.firstArrow >= 0) {
            CJQWOffice2007Image* arrows = image(u"CONTROLGALLERYSCROLLARROWS" + way + tone);
            arrows->DrawImage(dc, first, arrows->GetSource(c.firstArrow, 4), CRect(3, 3, 3, 3), kMagenta);
            arrows->DrawImage(dc, second, arrows->GetSource(c.secondArrow, 4), CRect(3, 3, 3, 3), kMagenta);
        }
        CJQWOffice2007Image* glyphs = image(u"CONTROLGALLERYSCROLLARROWGLYPHS");
        // The glyph is centred with whole-number division: in a button 15 wide and 17 high it
        // starts 3 pixels in and 4 down. The strip runs downwards, so cell 5 is taken from y = 45
        // to 54.
        for (const auto& [button, cell] : { std::pair { first, c.firstCell }, std::pair { second, c.secondCell } }) {
            const CPoint at(button.left + (button.Width() - 9) / 2, button.top + (button.Height() - 9) / 2);
            glyphs->DrawImage(dc, CRect(at, CSize(9, 9)), CRect(0, 9 * cell, 9, 9 * cell + 9), CRect(0, 0, 0, 0), kMagenta);
        }
        if (c.pageBefore)
            track->DrawImage(dc, across(page, 1), track->GetSource(1, 2), margins);
        if (c.thumb >= 0) {
            CJQWOffice2007Image* face = image(u"CONTROLGALLERYSCROLLTHUMB" + way);
            face->DrawImage(dc, thumb, face->GetSource(c.thumb, 3), CRect(5, 5, 5, 5), kMagenta);
            CJQWOffice2007Image* gripper = image(u"CONTROLGALLERYSCROLLTHUMBGRIPPER" + way);
            const CPoint centre = thumb.CenterPoint();
            gripper->DrawImage(dc, CRect(centre.x - 3, centre.y - 4, centre.x + 5, centre.y + 4), gripper->GetSource(c.thumb, 3),
                CRect(0, 0, 0, 0), kMagenta);
        }
        const testkit::Capture got = drawn.Grab(), want = expected.Grab();
        int differences = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
                differences += got.At(x, y) != want.At(x, y);
        EXPECT_EQ(differences, 0);
    }
}

// The Office 2007 gallery's fill, frame and popup separator, and its label rows.
TEST_F(GalleryLookTest, TheOfficeGalleryFillsFramesAndLabelsInTheStylesColours)
{
    CJQWControlGalleryOffice2007Theme look(Manager());
    // The three colours are the style's, from its "Toolbar" section.
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    EXPECT_EQ(look.m_clrControlGalleryNormal, set->GetImageColor(u"Toolbar", u"ControlGalleryNormal"));
    EXPECT_EQ(look.m_clrControlGallerySelected, set->GetImageColor(u"Toolbar", u"ControlGallerySelected"));
    EXPECT_EQ(look.m_clrControlGalleryBorder, set->GetImageColor(u"Toolbar", u"ControlGalleryBorder"));
    const COLORREF normal = look.m_clrControlGalleryNormal, border = look.m_clrControlGalleryBorder;
    // Frame, normal fill and hot fill are told apart by colour alone below, so equal colours would
    // make those checks empty.
    ASSERT_NE(normal, look.m_clrControlGallerySelected);
    ASSERT_NE(normal, border);
    const CRect rect(0, 0, 60, 30);
    // Uses a fresh canvas for each fill, so nothing left from an earlier call can pass for the
    // result.
    auto fill = [&](CJQWControlGallery* gallery) {
        Canvas canvas(60, 30);
        look.FillControl(canvas.DC(), gallery, rect);
        return canvas.Grab();
    };
    // Framed in the border colour.
    m_gallery->ShowBorders(TRUE);
    testkit::Capture framed = fill(m_gallery);
    EXPECT_TRUE(testkit::AllPixels(framed, CRect(1, 1, 59, 29), normal));
    // One corner and a point on each of the four edges stand for the frame; the check above covers
    // everything inside it.
    for (const CPoint p : { CPoint(0, 0), CPoint(30, 0), CPoint(59, 15), CPoint(30, 29), CPoint(0, 15) })
        EXPECT_EQ(framed.ColorAt(p.x, p.y), border) << p.x << "," << p.y;
    // The next check expects the normal colour over the whole rectangle, which a frame would
    // spoil.
    m_gallery->ShowBorders(FALSE);
    // Hot but disabled: the normal fill.
    m_toolBar->SetTrackingMode(1, FALSE, TRUE);
    m_toolBar->SetSelected(m_gallery->GetIndex(), 2);
    ASSERT_NE(m_gallery->GetSelected(), 0);
    // The gallery is disabled after it has been made hot, so both states hold at once and the
    // disabled one must decide the fill.
    m_gallery->SetEnabled(FALSE);
    EXPECT_TRUE(testkit::AllPixels(fill(m_gallery), rect, normal)) << "hot and disabled";
    m_gallery->SetEnabled(TRUE);
    m_toolBar->SetTrackingMode(0, FALSE, FALSE);

    // On a popup with more below it: the menu colour and a grey line two pixels above the bottom.
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(m_bars);
    auto* gallery = dynamic_cast<CJQWControlGallery*>(popup->GetControls()->Add(JQW_CONTROL_GALLERY, 7002));
    ASSERT_NE(gallery, nullptr);
    // A visible control after the gallery is what makes it separated.
    popup->GetControls()->Add(JQW_CONTROL_BUTTON, 7003);
    ASSERT_TRUE(gallery->IsSeparatedInPopup());
    const testkit::Capture separated = fill(gallery);
    const COLORREF menu = Manager()->GetColor(41);
    EXPECT_TRUE(testkit::AllPixels(separated, CRect(0, 0, 60, 28), menu));
    // Here the line is expected in a fixed grey, where the plain look takes colour 39 from the
    // theme.
    EXPECT_TRUE(testkit::AllPixels(separated, CRect(0, 28, 60, 29), RGB(197, 197, 197)));
    EXPECT_TRUE(testkit::AllPixels(separated, CRect(0, 29, 60, 30), menu));
    popup->InternalRelease();

    // A label row: entry 56, a grey line along its bottom, the caption in entry 44 between 10-pixel
    // insets.
    CJQWGalleryItem* label = m_items->AddLabel(u"Recent pictures with a long caption that cannot fit");
    Canvas canvas(200, 19);
    look.DrawLabel(canvas.DC(), label, CRect(0, 0, 200, 19));
    const testkit::Capture row = canvas.Grab();
    const COLORREF face = Manager()->GetColor(56), ink = Manager()->GetColor(44);
    ASSERT_NE(face, ink);
    EXPECT_TRUE(testkit::AllPixels(row, CRect(0, 18, 200, 19), RGB(197, 197, 197)));
    EXPECT_TRUE(testkit::AllPixels(row, CRect(0, 0, 10, 18), face));
    EXPECT_TRUE(testkit::AllPixels(row, CRect(190, 0, 200, 18), face));
    // One pixel in the exact ink colour is enough, since smoothing may blend most of the letters'
    // pixels with the fill.
    bool inked = false;
    for (int y = 0; y < 18; ++y)
        for (int x = 10; x < 190; ++x)
            inked = inked || row.ColorAt(x, y) == ink;
    EXPECT_TRUE(inked) << "the caption in entry 44";
}

// The drop-down column of a gallery scrolled to the middle: the part under the mouse in row 2,
// the other parts in row 1; a disabled gallery shows row 4 in all three.
TEST_F(GalleryLookTest, TheButtonColumnShowsTheHotPartAndADisabledGallery)
{
    auto* look = OfficeGalleryWithDropDown(40);
    // Away from both ends the gallery can scroll either way, so neither arrow is in the disabled
    // row and the rows depend on the mouse alone.
    m_gallery->SetScrollPos(20);
    ASSERT_TRUE(m_gallery->CanScroll(jqwScrollHitFirstArrow));
    ASSERT_TRUE(m_gallery->CanScroll(jqwScrollHitSecondArrow));
    const CRect g = m_gallery->GetRect();
    // The three parts are measured from the gallery's own rectangle: 21 rows, then 19, then what
    // is left, which is 20 for a height of 60.
    const CRect up(g.right - 15, g.top, g.right, g.top + 21), down(up.left, up.bottom, g.right, up.bottom + 19),
        more(up.left, down.bottom, g.right, g.bottom);
    const struct {
        const WCHAR* name;
        CRect rect;
    } parts[] = { { u"CONTROLGALLERYUP", up }, { u"CONTROLGALLERYDOWN", down }, { u"CONTROLGALLERYPOPUP", more } };
    const struct {
        const char* what;
        CPoint mouse;
        BOOL enabled;
        int rows[3];
    } cases[] = {
        { "down hot", down.CenterPoint(), TRUE, { 1, 2, 1 } },
        { "drop-down hot", more.CenterPoint(), TRUE, { 1, 1, 2 } },
        { "up hot", up.CenterPoint(), TRUE, { 2, 1, 1 } },
        { "disabled", more.CenterPoint(), FALSE, { 4, 4, 4 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_gallery->OnMouseMove(c.mouse);
        // Set after the mouse move, so in the last case the pointer arrives while the gallery is
        // still enabled from the case before. The drop-down part is under the mouse, and row 4
        // must still win.
        m_gallery->SetEnabled(c.enabled);
        // DrawDropDownButtons is called without moving the origin, so it paints at the gallery's
        // place on the toolbar and the canvases must reach to its right and bottom edges.
        Canvas drawn(g.right, g.bottom), expected(g.right, g.bottom);
        look->DrawDropDownButtons(drawn.DC(), m_gallery);
        for (int i = 0; i < 3; ++i) {
            CJQWOffice2007Image* image = GetOffice2007ImageSet()->GetImage(parts[i].name);
            ASSERT_NE(image, nullptr);
            image->DrawImage(expected.DC(), parts[i].rect, image->GetSource(c.rows[i], 5), CRect(0, 0, 0, 0), kMagenta);
        }
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(testkit::SamePixels(drawn.Grab(parts[i].rect), expected.Grab(parts[i].rect))) << "part " << i;
    }
    m_gallery->SetEnabled(TRUE);
}
