// Items, fields and states as the looks draw them on the program's window: caption-and-description
// menu items, the captions of fields in menus, the classic looks' fields, icon options, the third
// check state, the menus' borders and the icons computed for the previous look.
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/ControlEdit.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DefaultTheme.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/themes/NativeXPTheme.h"
#include "toolkit/commandbars/themes/Office2003Theme.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/framework/DC.h"
#include "platform/testkit/PixelChecks.h"
#include "resources/StringTable.h"

#include "BarsSite.h"

#include <gtest/gtest.h>

#include "platform/gdi/tests/PixelTestSupport.h"

#include <algorithm>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace JQWPaintThemes;

namespace {

constexpr int kOpen = 32772; // a command of the Standard toolbar with an icon

class ItemLooksTest : public barstest::SiteTest<barstest::CommandSite> {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        LoadStringText(102);
    }
    void Build(int theme)
    {
        BuildSite(new barstest::CommandSite, CRect(20, 20, 820, 420), theme);
        ASSERT_FALSE(HasFatalFailure());
        m_bar = m_bars->AddToolBar(u"Standard", jqwBarTop);
        ASSERT_NE(m_bar, nullptr);
        ASSERT_TRUE(m_bar->LoadToolBar(151));
        Settle();
    }
    void Look(int theme)
    {
        SetGlobalPaintTheme(theme)->RefreshMetrics();
        m_bars->RefreshAllBars();
        Settle();
    }
    // A control whose state the site's command updates leave alone.
    static CJQWControl* Add(CJQWControls* to, int type, int id, const char16_t* caption)
    {
        CJQWControl* control = to->AddOfType(type, id);
        control->SetCaption(CString(caption));
        control->SetFlags(control->GetFlags() | jqwFlagNoUpdate);
        return control;
    }
    void Settle()
    {
        m_bar->OnControlsChanged();
        m_frame->RecalcLayout();
        Pump();
        m_frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Pump();
    }
    // A menu opened from a popup control put on the toolbar, its items made by `fill`.
    CJQWPopupBar* OpenMenu(const std::function<void(CJQWControls*)>& fill)
    {
        auto* view = dynamic_cast<CJQWControlPopup*>(Add(m_bar->GetControls(), JQW_CONTROL_POPUP, 0, u"&View"));
        if (!view)
            return nullptr;
        m_view = view;
        auto* menu = dynamic_cast<CJQWPopupBar*>(view->GetCommandBar());
        if (!menu)
            return nullptr;
        fill(menu->GetControls());
        Settle();
        m_bar->OpenControlPopup(view->GetIndex());
        Pump();
        return menu->GetSafeHwnd() && menu->IsWindowVisible() ? menu : nullptr;
    }
    // Closes the menu and takes its control off the toolbar.
    void CloseMenu()
    {
        GetMouseManager()->ClosePopups();
        Pump();
        if (m_view)
            m_bar->GetControls()->Remove(m_view);
        m_view = nullptr;
        Settle();
    }
    static testkit::Capture Picture(CWnd* window, const std::string& name)
    {
        const testkit::Capture capture = testkit::CaptureClient(window->GetSafeHwnd());
        testkit::SavePng(capture, testkit::TestOutputFolder() + "/" + name);
        return capture;
    }
    // Pixels of `rect` that are `color` (or, with `other`, that are not).
    static int Count(const testkit::Capture& picture, const CRect& rect, COLORREF color, bool other = false)
    {
        int n = 0;
        for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, picture.height); ++y)
            for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, picture.width); ++x)
                n += (picture.ColorAt(x, y) == color) != other;
        return n;
    }
    // Pixels within 64 of the colour in each channel: text's ink, as anti-aliased glyphs may have
    // no pixel wholly of its colour.
    static int Ink(const testkit::Capture& picture, const CRect& rect, COLORREF color)
    {
        auto near = [](int a, int b) { return std::abs(a - b) <= 64; };
        int n = 0;
        for (int y = std::max<int>(rect.top, 0); y < std::min<int>(rect.bottom, picture.height); ++y)
            for (int x = std::max<int>(rect.left, 0); x < std::min<int>(rect.right, picture.width); ++x) {
                const COLORREF c = picture.ColorAt(x, y);
                n += near(GetRValue(c), GetRValue(color)) && near(GetGValue(c), GetGValue(color))
                    && near(GetBValue(c), GetBValue(color));
            }
        return n;
    }

    CJQWToolBar* m_bar = nullptr;
    CJQWControl* m_view = nullptr;
};

} // namespace

TEST_F(ItemLooksTest, ACaptionAndDescriptionItemShowsABoldCaptionAndItsDescriptionBelow)
{
    Build(4);
    const CString description(u"Opens a stack of actions saved before, with its files and settings");
    for (int theme : { 4, 0 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        CJQWControl* item = nullptr;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            Add(items, JQW_CONTROL_BUTTON, 32775, u"&Save Stack");
            item = Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
            item->SetStyle(JQW_STYLE_CAPTION_AND_DESCRIPTION);
            item->SetDescription(description);
        });
        ASSERT_NE(menu, nullptr);
        CJQWPaintManager* look = GetGlobalPaintManager();
        CClientDC dc(menu);
        CFont* old = dc.SelectObject(look->GetBoldFont());
        const CSize bold = dc.GetTextExtent(CString(u"Open Stack"));
        dc.SelectObject(look->GetRegularFont());
        const CSize regular = dc.GetTextExtent(CString(u"Open Stack"));
        const int w = dc.GetTextExtent(description).cx;
        const int line = dc.GetTextExtent(CString(u" ")).cy;
        dc.SelectObject(old);
        const CSize column = look->GetPopupBarIconSize(menu->GetPaintBar());
        const int q = column.cx, i = look->m_popupTextIndent;

        const CRect r = item->GetRect();
        EXPECT_EQ(r.Height(), std::max<int>(column.cy, bold.cy + 2 * line + 19)) << "caption, two lines and 19";
        EXPECT_GE(r.Width(), std::max(i + w / 2 + q + 32, q + i + bold.cx + 32));

        const testkit::Capture picture = Picture(menu, "caption_and_description_look" + std::to_string(theme) + ".png");
        const COLORREF back = picture.ColorAt(r.right - 4, r.bottom - 2);
        const int captionBottom = r.top + bold.cy + 10;
        // The description's words below the caption, wrapped inside the item.
        EXPECT_GT(Count(picture, CRect(r.left + q + i, captionBottom, r.right - 10, r.bottom), back, true), 40);
        // The caption in the bold font: its ink reaches past where the regular one would end.
        int right = 0;
        for (int y = r.top; y < captionBottom - 2; ++y)
            for (int x = r.left + q + i; x < r.right - 4; ++x)
                if (picture.ColorAt(x, y) != back)
                    right = std::max(right, x);
        EXPECT_GT(right, r.left + q + i + regular.cx) << "bold caption";
        EXPECT_LE(right, r.left + q + i + bold.cx + 1);
        CloseMenu();
    }
}

TEST_F(ItemLooksTest, FieldCaptionsInMenusStandAfterTheIconColumn)
{
    Build(0);
    for (int theme : { 0, 1, 3, 4 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        std::vector<CJQWControl*> fields;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
            fields.push_back(Add(items, JQW_CONTROL_EDIT, 6001, u"&Zoom"));
            fields.push_back(Add(items, JQW_CONTROL_COMBO, 6002, u"S&ize"));
        });
        ASSERT_NE(menu, nullptr);
        CJQWPaintManager* look = GetGlobalPaintManager();
        const int q = look->GetPopupBarIconSize(menu->GetPaintBar()).cx;
        const int i = look->m_popupTextIndent;
        const testkit::Capture picture = Picture(menu, "menu_fields_look" + std::to_string(theme) + ".png");
        for (CJQWControl* field : fields) {
            const CRect r = field->GetRect();
            const COLORREF text = look->GetControlTextColor(field);
            EXPECT_EQ(Ink(picture, CRect(r.left, r.top, r.left + q, r.bottom), text), 0) << "nothing over the icon column";
            EXPECT_GT(Ink(picture, CRect(r.left + q + i, r.top, r.left + q + i + 20, r.bottom), text), 10)
                << "the caption after it";
        }
        CloseMenu();
    }
}

namespace {

// The native look recording the field parts it is asked to draw.
class RecordingNativeTheme : public CJQWNativeXPTheme {
public:
    void DrawEditFrame(CDC* dc, CRect rect, BOOL enabled, int selected) override
    {
        frames.push_back(rect);
        CJQWNativeXPTheme::DrawEditFrame(dc, rect, enabled, selected);
    }
    void DrawComboDropButton(CDC* dc, CRect rect, BOOL enabled, BOOL selected, BOOL droppedDown) override
    {
        buttons.push_back(rect);
        CJQWNativeXPTheme::DrawComboDropButton(dc, rect, enabled, selected, droppedDown);
    }
    void DrawEditSpinButtons(CDC* dc, CRect spin, BOOL enabled, BOOL selected, int pressed) override
    {
        spins.push_back(spin);
        CJQWNativeXPTheme::DrawEditSpinButtons(dc, spin, enabled, selected, pressed);
    }
    std::vector<CRect> frames, buttons, spins;
};

} // namespace

TEST_F(ItemLooksTest, TheClassicLooksDrawToolbarFieldsWithTheirOwnFrameDropButtonAndSpinButtons)
{
    Build(0);
    auto* edit = dynamic_cast<CJQWControlEdit*>(Add(m_bar->GetControls(), JQW_CONTROL_EDIT, 6001, u"Zoom"));
    auto* combo = dynamic_cast<CJQWControlComboBox*>(Add(m_bar->GetControls(), JQW_CONTROL_COMBO, 6002, u"Size"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(combo, nullptr);
    edit->ShowSpinButtons(TRUE);
    edit->SetWidth(90);
    combo->SetWidth(90);
    Settle();
    CJQWPaintManager* look = GetGlobalPaintManager();
    const testkit::Capture picture = Picture(m_bar, "classic_toolbar_fields.png");
    // The edit field: its outer edge on the bar, a face-coloured inner frame, white inside.
    const CRect e = edit->GetRect();
    const int ex = e.left + edit->GetLabelWidth(), my = e.CenterPoint().y;
    EXPECT_EQ(picture.ColorAt(ex, my), look->GetColor(15));
    EXPECT_EQ(picture.ColorAt(ex + 1, my), look->GetColor(15));
    EXPECT_EQ(picture.ColorAt(ex + 2, my), look->GetColor(5));
    // Its spin buttons: a window-coloured frame inside the spin rectangle.
    const CRect spin = edit->GetSpinButtonsRect();
    EXPECT_EQ(picture.ColorAt(spin.left + 1, spin.top + 1), look->GetColor(5));
    EXPECT_EQ(picture.ColorAt(spin.left + 2, spin.top + 3), look->GetColor(15));
    // The combo's drop button: a face button framed in the 3D highlight, its arrow in button text.
    const CRect c = combo->GetRect();
    const CRect button(c.right - combo->GetDropButtonWidth() + 1, c.top + 2, c.right - 2, c.bottom - 2);
    EXPECT_EQ(picture.ColorAt(button.left, button.CenterPoint().y), look->GetColor(20));
    EXPECT_EQ(picture.ColorAt(button.right - 1, button.top + 1), look->GetColor(20));
    EXPECT_EQ(picture.ColorAt(button.left + 2, button.top + 2), look->GetColor(15));
    const int ink = Count(picture, button, look->GetColor(18));
    EXPECT_GT(ink, 4) << "the arrow";

    // The native look draws the same parts through its own versions of these functions.
    auto* native = new RecordingNativeTheme;
    SetGlobalPaintManager(native);
    native->RefreshMetrics();
    m_bars->RefreshAllBars();
    Settle();
    EXPECT_FALSE(native->frames.empty());
    EXPECT_NE(std::find(native->frames.begin(), native->frames.end(),
                  CRect(edit->GetRect().left + edit->GetLabelWidth(), edit->GetRect().top, edit->GetRect().right,
                      edit->GetRect().bottom)),
        native->frames.end());
    EXPECT_NE(std::find(native->spins.begin(), native->spins.end(), edit->GetSpinButtonsRect()), native->spins.end());
    ASSERT_FALSE(native->buttons.empty());
    EXPECT_EQ(native->buttons.back(),
        CRect(combo->GetRect().right - combo->GetDropButtonWidth(), combo->GetRect().top, combo->GetRect().right,
            combo->GetRect().bottom));
}

namespace {

using Pixels = std::vector<COLORREF>;

// How many of the pixels where `expected` and `other` differ show `expected`, in percent.
int Agreement(const Pixels& shown, const Pixels& expected, const Pixels& other)
{
    int differing = 0, agreeing = 0;
    for (size_t k = 0; k < shown.size(); ++k)
        if (expected[k] != other[k]) {
            ++differing;
            agreeing += shown[k] == expected[k];
        }
    return differing ? agreeing * 100 / differing : -1;
}

} // namespace

TEST_F(ItemLooksTest, TheClassicLooksFollowTheIconOptions)
{
    Build(0);
    CJQWControl* button = m_bar->GetControls()->FindControl(kOpen);
    ASSERT_NE(button, nullptr);
    button->SetFlags(button->GetFlags() | jqwFlagNoUpdate);
    CJQWImageManagerIcon* icon = button->GetImage(16);
    ASSERT_NE(icon, nullptr);
    COLORREF face = 0;
    // The 16 x 16 pixels where the look puts the icon (left + 3, centred up and down).
    auto shown = [&](const std::string& name) {
        m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = Picture(m_bar, name);
        const CRect r = button->GetRect();
        const CPoint at(r.left + 3, r.top + (r.Height() - 16) / 2);
        face = picture.ColorAt(r.left + 1, r.CenterPoint().y);
        Pixels pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.push_back(picture.ColorAt(at.x + x, at.y + y));
        return pixels;
    };
    // An image of the icon drawn alone on the bar's face.
    auto alone = [&](CJQWIconImageHandle& image) {
        CClientDC screen(nullptr);
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&screen, 16, 16);
        CBitmap* old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(CRect(0, 0, 16, 16), face);
        icon->Draw(dc.GetSafeHdc(), 0, 0, image, 16);
        Pixels pixels;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pixels.push_back(dc.GetPixel(x, y));
        dc.SelectObject(old);
        return pixels;
    };
    auto& normal = const_cast<CJQWIconImageHandle&>(icon->GetNormalImage());

    // Faded icons on: a button at rest shows the faded image.
    CJQWPaintManager* look = GetGlobalPaintManager();
    look->GetIconsInfo()->bUseFadedIcons = TRUE;
    Pixels picture = shown("classic_faded_icon.png");
    EXPECT_GE(Agreement(picture, alone(icon->GetFadedImage()), alone(normal)), 90);
    look->GetIconsInfo()->bUseFadedIcons = FALSE;
    picture = shown("classic_normal_icon.png");
    EXPECT_GE(Agreement(picture, alone(normal), alone(icon->GetFadedImage())), 90);

    button->SetEnabled(FALSE);
    if (!icon->IsAlphaIcon()) {
        // Disabled icons on: the icon's disabled image, not the embossed silhouette.
        look->GetIconsInfo()->bUseDisabledIcons = TRUE;
        picture = shown("classic_disabled_icon.png");
        look->GetIconsInfo()->bUseDisabledIcons = FALSE;
        const Pixels embossed = shown("classic_embossed_icon.png");
        EXPECT_GE(Agreement(picture, alone(icon->GetDisabledImage()), embossed), 90);
    }
    // Recoloured disabled icons: the disabled image made is tinted between the face colours.
    GetImageManager()->RefreshAll();
    look->GetIconsInfo()->bUseDisabledIcons = TRUE;
    const Pixels grey = shown("classic_disabled_icon_grey.png");
    const Pixels greyAlone = alone(icon->GetDisabledImage());
    GetImageManager()->RefreshAll();
    look->GetIconsInfo()->bOfficeStyleDisabledIcons = TRUE;
    picture = shown("classic_disabled_icon_tinted.png");
    EXPECT_GE(Agreement(picture, alone(icon->GetDisabledImage()), greyAlone), 90);
    EXPECT_NE(picture, grey);
    look->GetIconsInfo()->bOfficeStyleDisabledIcons = FALSE;
    look->GetIconsInfo()->bUseDisabledIcons = FALSE;
    GetImageManager()->RefreshAll();
    button->SetEnabled(TRUE);

    // The third check state: the checked picture as a shadow-coloured silhouette (an icon with
    // an alpha channel shows its disabled image instead).
    button->SetChecked(2);
    picture = shown("classic_mixed_icon.png");
    const Pixels checkedImage = alone(icon->GetCheckedImage());
    if (icon->IsAlphaIcon()) {
        EXPECT_GE(Agreement(picture, alone(icon->GetDisabledImage()), checkedImage), 90);
    } else {
        int ink = 0, silhouette = 0;
        for (size_t k = 0; k < picture.size(); ++k)
            if (checkedImage[k] != face) {
                ++ink;
                silhouette += picture[k] == look->GetColor(16);
            }
        EXPECT_GT(ink, 20);
        EXPECT_GE(silhouette * 100 / std::max(ink, 1), 80);
    }
    button->SetChecked(0);

    // The native look: faded icons are on by default there.
    Look(3);
    look = GetGlobalPaintManager();
    ASSERT_TRUE(look->GetIconsInfo()->bUseFadedIcons);
    picture = shown("native_faded_icon.png");
    EXPECT_GE(Agreement(picture, alone(icon->GetFadedImage()), alone(normal)), 90);
}

namespace {

// The gradient look with its colour scheme forced on.
class SchemeOffice2003Theme : public CJQWOffice2003Theme {
public:
    int GetSystemColorScheme() const override { return 1; }
};

} // namespace

TEST_F(ItemLooksTest, AMixedCheckIsDrawnAsTheThirdStateOnButtonsAndInMenus)
{
    Build(1);
    CJQWControl* button = Add(m_bar->GetControls(), JQW_CONTROL_BUTTON, 6003, u"Mixed");
    button->SetStyle(JQW_STYLE_CAPTION);
    button->SetChecked(2);
    struct Case {
        int theme;
        int fill, border;
    };
    // Look 2 with its scheme: a solid fill in the third state's colour with the pushed border.
    for (const Case& c : { Case { 1, 51, 37 }, Case { 4, 51, 37 }, Case { 2, 51, 50 } }) {
        SCOPED_TRACE(c.theme);
        if (c.theme == 2) {
            auto* scheme = new SchemeOffice2003Theme;
            SetGlobalPaintManager(scheme);
            scheme->RefreshMetrics();
            m_bars->RefreshAllBars();
            Settle();
        } else {
            Look(c.theme);
        }
        CJQWPaintManager* look = GetGlobalPaintManager();
        const testkit::Capture bar = Picture(m_bar, "mixed_button_look" + std::to_string(c.theme) + ".png");
        const CRect r = button->GetRect();
        EXPECT_EQ(bar.ColorAt(r.left + 2, r.top + 2), look->GetColor(c.fill));
        EXPECT_EQ(bar.ColorAt(r.left, r.CenterPoint().y), look->GetColor(c.border));

        CJQWControl* item = nullptr;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            item = Add(items, JQW_CONTROL_BUTTON, 6004, u"&Grid");
            item->SetChecked(2);
        });
        ASSERT_NE(menu, nullptr);
        const testkit::Capture popup = Picture(menu, "mixed_menu_look" + std::to_string(c.theme) + ".png");
        const CRect m = item->GetRect();
        const int w = look->GetPopupBarIconSize(menu->GetPaintBar()).cx;
        // The check square in the icon column: its inside and its border.
        const CPoint centre(m.left + w / 2, m.CenterPoint().y);
        EXPECT_EQ(popup.ColorAt(centre.x - 7, centre.y), look->GetColor(c.fill));
        EXPECT_EQ(popup.ColorAt(centre.x - 10, centre.y), look->GetColor(37));
        CloseMenu();
    }
}

TEST_F(ItemLooksTest, MenusOfTheFlatLooksHaveTwoPixelBorders)
{
    Build(4);
    for (int theme : { 1, 2, 4 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        CJQWControl* first = nullptr;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            first = Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
            Add(items, JQW_CONTROL_BUTTON, 32775, u"&Save Stack");
        });
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->GetBorders(), CRect(2, 2, 2, 2));
        EXPECT_EQ(first->GetRect().TopLeft(), CPoint(2, 2));
        // The icon column starts right inside the one-pixel border: no line of menu background.
        const testkit::Capture picture = Picture(menu, "menu_border_look" + std::to_string(theme) + ".png");
        CJQWPaintManager* look = GetGlobalPaintManager();
        const int y = first->GetRect().CenterPoint().y;
        EXPECT_EQ(picture.ColorAt(0, y), look->GetColor(43));
        EXPECT_NE(picture.ColorAt(1, y), look->GetColor(41));
        CloseMenu();
    }
}

TEST_F(ItemLooksTest, AfterALookChangeDisabledIconsTakeTheNewLooksColours)
{
    Build(4);
    CJQWControl* button = m_bar->GetControls()->FindControl(kOpen);
    ASSERT_NE(button, nullptr);
    button->SetFlags(button->GetFlags() | jqwFlagNoUpdate);
    button->SetEnabled(FALSE);
    auto iconPixels = [&](const std::string& name) {
        m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = Picture(m_bar, name);
        const CRect r = button->GetRect();
        std::vector<COLORREF> pixels;
        for (int y = r.top + 2; y < r.bottom - 2; ++y)
            for (int x = r.left + 2; x < r.right - 2; ++x)
                pixels.push_back(picture.ColorAt(x, y));
        return pixels;
    };
    // The program's look tints the disabled image it makes between its face colours.
    const std::vector<COLORREF> whidbey = iconPixels("disabled_icon_look4.png");
    // The classic look, asked to show disabled images, makes a plain grey one.
    Look(0);
    GetGlobalPaintManager()->GetIconsInfo()->bUseDisabledIcons = TRUE;
    const std::vector<COLORREF> switched = iconPixels("disabled_icon_after_switch.png");
    // What the new look draws when nothing was computed before.
    GetImageManager()->RefreshAll();
    const std::vector<COLORREF> fresh = iconPixels("disabled_icon_look0.png");
    EXPECT_NE(whidbey, fresh);
    EXPECT_EQ(switched, fresh) << "nothing of the previous look's images stays";
}

TEST_F(ItemLooksTest, AMenusDefaultItemIsMeasuredInTheBoldFontItIsDrawnIn)
{
    Build(4);
    const CString caption(u"Open the stack of actions saved before");
    CJQWControl* item = nullptr;
    CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
        Add(items, JQW_CONTROL_BUTTON, 32775, u"&Save");
        item = Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open the stack of actions saved before");
        item->SetDefaultItem(TRUE);
    });
    ASSERT_NE(menu, nullptr);
    CJQWPaintManager* look = GetGlobalPaintManager();
    CClientDC dc(menu);
    CFont* old = dc.SelectObject(look->GetBoldFont());
    const int bold = dc.GetTextExtent(caption).cx;
    dc.SelectObject(old);
    const int q = look->GetPopupBarIconSize(menu->GetPaintBar()).cx;
    EXPECT_EQ(item->GetRect().Width(), q + look->m_popupTextIndent + bold + 32);
}

TEST_F(ItemLooksTest, ADisabledButtonSelectedFromTheKeyboardIsSunkenInTheClassicLook)
{
    Build(0);
    CJQWControl* button = m_bar->GetControls()->FindControl(kOpen);
    ASSERT_NE(button, nullptr);
    button->SetFlags(button->GetFlags() | jqwFlagNoUpdate);
    button->SetEnabled(FALSE);
    m_bar->SetTrackingMode(1, TRUE, FALSE);
    m_bar->SetSelected(button->GetIndex(), 2);
    ASSERT_EQ(button->GetSelected(), 2);
    m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    CJQWPaintManager* look = GetGlobalPaintManager();
    const testkit::Capture picture = Picture(m_bar, "classic_disabled_keyboard.png");
    const CRect r = button->GetRect();
    EXPECT_EQ(picture.ColorAt(r.left, r.CenterPoint().y), look->GetColor(16)) << "shadow at the top left";
    EXPECT_EQ(picture.ColorAt(r.right - 1, r.CenterPoint().y), look->GetColor(20)) << "light at the bottom right";
    m_bar->SetTrackingMode(0);
}

// Under its scheme the gradient look shows a disabled button selected from the keyboard as hot,
// framed in the pushed border; hovered by the mouse it shows nothing.
TEST_F(ItemLooksTest, ADisabledButtonSelectedFromTheKeyboardIsHotInTheGradientLook)
{
    Build(2);
    auto* scheme = new SchemeOffice2003Theme;
    SetGlobalPaintManager(scheme);
    scheme->RefreshMetrics();
    m_bars->RefreshAllBars();
    Settle();
    CJQWControl* button = m_bar->GetControls()->FindControl(kOpen);
    ASSERT_NE(button, nullptr);
    button->SetFlags(button->GetFlags() | jqwFlagNoUpdate);
    button->SetEnabled(FALSE);
    for (int selection : { 1, 2 }) {
        SCOPED_TRACE(selection);
        if (selection == 2)
            m_bar->SetTrackingMode(1, TRUE, FALSE);
        m_bar->SetSelected(-1);
        m_bar->SetSelected(button->GetIndex(), selection == 2 ? 2 : 0);
        ASSERT_EQ(button->GetSelected(), selection);
        m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture
            = Picture(m_bar, "gradient_disabled_selection" + std::to_string(selection) + ".png");
        const CRect r = button->GetRect();
        const bool framed = picture.ColorAt(r.left, r.CenterPoint().y) == scheme->GetColor(50)
            && picture.ColorAt(r.right - 1, r.CenterPoint().y) == scheme->GetColor(50);
        EXPECT_EQ(framed, selection == 2);
    }
    m_bar->SetTrackingMode(0);
}

TEST_F(ItemLooksTest, TheGradientLooksGripperAnswersItsSizeOnlyWhenMeasured)
{
    Build(2);
    CJQWPaintManager* look = GetGlobalPaintManager();
    ASSERT_TRUE(m_bar->HasGripper());
    CClientDC dc(m_bar);
    EXPECT_EQ(look->DrawCommandBarGripper(&dc, m_bar, FALSE), CSize(6, 0));
    EXPECT_EQ(look->DrawCommandBarGripper(&dc, m_bar, TRUE), CSize(0, 0));
}

// Under the blue scheme the band of a docked toolbar runs (221, 236, 254) to (129, 169, 226) with
// the factor 0.75: its middle row is 0.75 of the first colour and 0.25 of the second.
TEST_F(ItemLooksTest, TheGradientLooksBandMeetsItsFactorsColourInItsMiddleRow)
{
    Build(2);
    auto* scheme = new SchemeOffice2003Theme;
    SetGlobalPaintManager(scheme);
    scheme->RefreshMetrics();
    m_bars->RefreshAllBars();
    Settle();
    const testkit::Capture picture = Picture(m_bar, "gradient_band_blue_scheme.png");
    CJQWControl* first = m_bar->GetControl(0);
    ASSERT_NE(first, nullptr);
    CRect client;
    m_bar->GetClientRect(&client);
    const int bottom = std::min<int>(first->GetRowRect().bottom + 1, client.bottom - 1);
    const int middle = bottom - (bottom - 1) / 2;
    // An idle button leaves the band showing at its left edge.
    const int x = first->GetRect().left + 1;
    EXPECT_EQ(picture.ColorAt(x, 1), RGB(221, 236, 254));
    EXPECT_EQ(picture.ColorAt(x, middle), RGB(198, 219, 247));
}

TEST_F(ItemLooksTest, AnOpenSplitItemInAClassicMenuShowsItsArrowPartPressed)
{
    Build(0);
    CJQWControlPopup* split = nullptr;
    CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
        Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
        split = dynamic_cast<CJQWControlPopup*>(Add(items, JQW_CONTROL_SPLIT_BUTTON_POPUP, 32775, u"&Save Stack"));
        ASSERT_NE(split, nullptr);
        if (auto* submenu = dynamic_cast<CJQWPopupBar*>(split->GetCommandBar()))
            Add(submenu->GetControls(), JQW_CONTROL_BUTTON, 32776, u"Save &All");
    });
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(split, nullptr);
    menu->SetSelected(split->GetIndex());
    menu->OpenControlPopup(split->GetIndex());
    Pump();
    ASSERT_TRUE(split->IsPopupOpen());
    ASSERT_TRUE(split->GetSelected());
    menu->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    CJQWPaintManager* look = GetGlobalPaintManager();
    const testkit::Capture picture = Picture(menu, "classic_open_split_item.png");
    const CRect r = split->GetRect();
    const int m = r.CenterPoint().y;
    EXPECT_EQ(picture.ColorAt(r.right - 20, m), look->GetColor(16)) << "the arrow part sunken";
    EXPECT_EQ(picture.ColorAt(r.right - 10, r.bottom - 1), look->GetColor(20));
    EXPECT_NE(picture.ColorAt(r.right - 16, r.top + 2), look->GetColor(13)) << "no highlight over it";
    EXPECT_EQ(picture.ColorAt(r.right - 24, r.top + 2), look->GetColor(13)) << "the rest of the row lit";
}

// A classic menu's item whose submenu is open shows its picture as the item under the mouse does
// (here the hot picture over its shadow), as the flat looks draw it; at rest the plain picture.
TEST_F(ItemLooksTest, AClassicMenuItemWhoseSubmenuIsOpenShowsItsPictureAsUnderTheMouse)
{
    Build(0);
    CJQWPaintManager* look = GetGlobalPaintManager();
    look->GetIconsInfo()->bIconsWithShadow = TRUE;
    CJQWControlPopup* recent = nullptr;
    CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
        Add(items, JQW_CONTROL_BUTTON, 32775, u"&Save Stack");
        recent = dynamic_cast<CJQWControlPopup*>(Add(items, JQW_CONTROL_POPUP, kOpen, u"Open &Recent"));
        ASSERT_NE(recent, nullptr);
        if (auto* submenu = dynamic_cast<CJQWPopupBar*>(recent->GetCommandBar()))
            Add(submenu->GetControls(), JQW_CONTROL_BUTTON, 32776, u"&1 holiday.stack");
    });
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(recent, nullptr);
    ASSERT_NE(recent->GetImage(16), nullptr) << "the item has the Open Stack picture";
    // The item's icon column: a square as high as the item at its reading start.
    auto icon = [&](const std::string& name) {
        menu->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = Picture(menu, name);
        const CRect r = recent->GetRect();
        Pixels pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.left + r.Height(); ++x)
                pixels.push_back(picture.ColorAt(x, y));
        return pixels;
    };
    menu->SetSelected(-1);
    const Pixels atRest = icon("classic_submenu_item_at_rest.png");
    menu->SetSelected(recent->GetIndex());
    Pump();
    ASSERT_FALSE(recent->IsPopupOpen());
    const Pixels underMouse = icon("classic_submenu_item_under_mouse.png");
    ASSERT_NE(underMouse, atRest) << "the hot picture with its shadow differs from the plain one";
    menu->OpenControlPopup(recent->GetIndex());
    Pump();
    ASSERT_TRUE(recent->IsPopupOpen());
    ASSERT_NE(recent->GetSelected(), 0);
    EXPECT_EQ(icon("classic_submenu_item_open.png"), underMouse);
    CloseMenu();
    look->GetIconsInfo()->bIconsWithShadow = FALSE;
}

TEST_F(ItemLooksTest, TheArrowOfAToolbarPopupWhoseMenuIsOpenTakesTheOpenTextColour)
{
    Build(1);
    // The highlighted text in a colour of the program's own, so that it tells from the toolbar's.
    GetGlobalPaintManager()->m_themeColors[45].SetCustomValue(RGB(200, 0, 0));
    CJQWControl* item = nullptr;
    CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) { item = Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open"); });
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(m_view->IsPopupOpen());
    CJQWPaintManager* look = GetGlobalPaintManager();
    const COLORREF open = look->GetColor(46), hot = look->GetColor(45);
    ASSERT_NE(open, hot);
    const testkit::Capture picture = Picture(m_bar, "flat_open_popup_arrow.png");
    // The arrow stands in the right part of the control, after the caption.
    const CRect r = m_view->GetRect();
    const CRect arrow(r.right - 9, r.top, r.right, r.bottom);
    EXPECT_GT(Count(picture, arrow, open), 3);
    EXPECT_EQ(Count(picture, arrow, hot), 0);
    CloseMenu();
}

TEST_F(ItemLooksTest, TheClassicLookDrawsARoundRadioMarkOnToolbars)
{
    Build(0);
    CJQWControl* radio = Add(m_bar->GetControls(), JQW_CONTROL_RADIO, 6005, u"Fit");
    radio->SetChecked(1);
    Settle();
    CJQWPaintManager* look = GetGlobalPaintManager();
    const testkit::Capture picture = Picture(m_bar, "classic_radio_mark.png");
    const CRect r = radio->GetRect();
    const CRect mark(r.left + 3, r.top + (r.Height() - 13) / 2, r.left + 16, r.top + (r.Height() - 13) / 2 + 13);
    const COLORREF face = look->GetColor(15);
    // Round: the corners of its square show the bar; its middle holds the dot.
    for (const CPoint corner : { mark.TopLeft(), CPoint(mark.right - 1, mark.top), CPoint(mark.left, mark.bottom - 1),
             CPoint(mark.right - 1, mark.bottom - 1) })
        EXPECT_EQ(picture.ColorAt(corner.x, corner.y), face) << corner.x << "," << corner.y;
    EXPECT_NE(picture.ColorAt(mark.left + 6, mark.top + 6), face) << "the dot";
    EXPECT_NE(picture.ColorAt(mark.left + 6, mark.top), face) << "the ring";
}

TEST_F(ItemLooksTest, AFlatToolbarInTheClassicLookHasNoRaisedEdge)
{
    Build(0);
    CJQWPaintManager* look = GetGlobalPaintManager();
    CRect client;
    m_bar->GetClientRect(&client);
    const int y = client.Height() / 2;
    testkit::Capture picture = Picture(m_bar, "classic_toolbar_raised.png");
    EXPECT_EQ(picture.ColorAt(0, y), look->GetColor(20)) << "raised by default";
    look->m_flatToolBar = true;
    m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    picture = Picture(m_bar, "classic_toolbar_flat.png");
    EXPECT_EQ(picture.ColorAt(0, y), look->GetColor(15));
    EXPECT_EQ(picture.ColorAt(client.right - 1, y), look->GetColor(15));
    look->m_flatToolBar = false;
}

TEST_F(ItemLooksTest, AMenuFloatingAsABarKeepsItsIconColumnInTheFlatLook)
{
    Build(1);
    CJQWToolBar* floating = m_bars->AddToolBar(u"Stack menu", jqwBarFloating);
    ASSERT_NE(floating, nullptr);
    floating->SetType(jqwBarTypePopup);
    floating->ShowGripper(TRUE);
    Add(floating->GetControls(), JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
    Add(floating->GetControls(), JQW_CONTROL_BUTTON, 32775, u"&Save Stack");
    floating->SetWindowPos(nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    floating->OnRecalcLayout();
    Pump();
    floating->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    CJQWPaintManager* look = GetGlobalPaintManager();
    const testkit::Capture picture = Picture(floating, "flat_floating_menu.png");
    const CRect item = floating->GetControl(1)->GetRect();
    const int column = look->GetPopupBarGripperWidth(floating->GetPaintBar());
    ASSERT_GT(column, 4);
    // Beside the items, under the caption: the icon column's colour, not the menu's background.
    EXPECT_EQ(picture.ColorAt(floating->GetBorders().left + column / 2, item.bottom - 2), look->GetColor(30));
    EXPECT_EQ(picture.ColorAt(item.right - 4, item.bottom - 2), look->GetColor(41));
}

// The flat look's split buttons: on a toolbar under the mouse, the command part and the arrow
// part each framed in entry 32 (the arrow part over the last eleven pixels and the shared edge);
// in a menu, the arrow part set off by a line twenty pixels from the right, entry 16 at rest and
// entry 32 when the item is selected, with the submenu arrow in the item's text colour.
TEST_F(ItemLooksTest, SplitButtonsOfTheFlatLookShowTheirTwoParts)
{
    Build(1);
    CJQWPaintManager* look = GetGlobalPaintManager();
    CJQWControl* split = Add(m_bar->GetControls(), JQW_CONTROL_SPLIT_BUTTON_POPUP, 32775, u"&Save Stack");
    Settle();
    m_bar->SetSelected(split->GetIndex());
    ASSERT_TRUE(split->GetSelected());
    m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    Pump();
    testkit::Capture picture = Picture(m_bar, "flat_split_button_hot.png");
    const CRect r = split->GetRect();
    const int y = r.CenterPoint().y;
    for (int x : { int(r.left), int(r.right) - 12, int(r.right) - 1 })
        EXPECT_EQ(picture.ColorAt(x, y), look->GetColor(32)) << x;
    EXPECT_EQ(picture.ColorAt(r.left + 1, r.top + 1), look->GetColor(31));
    EXPECT_EQ(picture.ColorAt(r.right - 2, r.top + 1), look->GetColor(31));
    m_bar->SetSelected(-1);
    Settle();

    CJQWPopupBar* menu = OpenMenu([](CJQWControls* items) {
        Add(items, JQW_CONTROL_SPLIT_BUTTON_POPUP, 32775, u"&Save Stack");
        Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
    });
    ASSERT_NE(menu, nullptr);
    CJQWControl* item = menu->GetControl(0);
    for (bool selected : { false, true }) {
        SCOPED_TRACE(selected);
        menu->SetSelected(selected ? 0 : -1);
        menu->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        picture = Picture(menu, selected ? "flat_split_item_selected.png" : "flat_split_item.png");
        const CRect i = item->GetRect();
        const int m = i.CenterPoint().y;
        EXPECT_EQ(picture.ColorAt(i.right - 20, i.top + 1), look->GetColor(selected ? 32 : 16));
        EXPECT_EQ(picture.ColorAt(i.right - 20, i.bottom - 2), look->GetColor(selected ? 32 : 16));
        EXPECT_EQ(picture.ColorAt(i.right - 10, m), look->GetControlTextColor(item));
        EXPECT_EQ(picture.ColorAt(i.right - 11, m - 3), look->GetControlTextColor(item));
    }
    CloseMenu();
}

// A split item whose command half is off (enabled value 4 in a menu; 3 for a large toolbar
// button) reads as disabled in the flat looks and the Office 2007 one: in a menu its caption, its
// submenu arrow and the line before its arrow part take the disabled menu text (entry 35), on a
// toolbar the large button's caption the disabled bar text (entry 60).
TEST_F(ItemLooksTest, ASplitItemWhoseCommandHalfIsOffIsDrawnDisabledInTheFlatLooks)
{
    Build(1);
    CJQWControl* large = Add(m_bar->GetControls(), JQW_CONTROL_SPLIT_BUTTON_POPUP, 32775, u"Save");
    large->SetStyle(JQW_STYLE_LARGE);
    large->SetEnabled(3);
    for (int theme : { 1, 2, 4, 5 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        CJQWPaintManager* look = GetGlobalPaintManager();
        // The disabled bar text in a red of the program's own, so that its smoothed edges tell too.
        look->m_themeColors[60].SetCustomValue(RGB(220, 0, 0));
        m_bar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        testkit::Capture picture = Picture(m_bar, "flat_large_split_off_" + std::to_string(theme) + ".png");
        const CRect l = large->GetRect();
        int red = 0;
        for (int y = l.top; y < l.bottom; ++y)
            for (int x = l.left; x < l.right; ++x) {
                const COLORREF c = picture.ColorAt(x, y);
                red += GetRValue(c) > GetGValue(c) + 80 && GetRValue(c) > GetBValue(c) + 80;
            }
        EXPECT_GT(red, 10) << "the large button's caption";

        CJQWControl* split = nullptr;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            split = Add(items, JQW_CONTROL_SPLIT_BUTTON_POPUP, 32776, u"Save &All");
            split->SetEnabled(4);
            Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
        });
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(split, nullptr);
        menu->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        picture = Picture(menu, "flat_split_item_off_" + std::to_string(theme) + ".png");
        const COLORREF off = look->GetColor(35);
        ASSERT_NE(off, look->GetColor(44));
        ASSERT_NE(off, look->GetColor(16));
        const CRect r = split->GetRect();
        const int m = r.CenterPoint().y;
        const CRect caption(r.left + look->GetPopupBarGripperWidth(menu->GetPaintBar()), r.top, r.right - 20, r.bottom);
        EXPECT_GT(Count(picture, caption, off), 5) << "the caption";
        EXPECT_EQ(Count(picture, caption, look->GetColor(44)), 0) << "no enabled text";
        EXPECT_EQ(picture.ColorAt(r.right - 10, m), off) << "the submenu arrow";
        EXPECT_EQ(picture.ColorAt(r.right - 11, m - 3), off);
        EXPECT_EQ(picture.ColorAt(r.right - 20, r.top + 1), off) << "the split line";
        EXPECT_EQ(picture.ColorAt(r.right - 20, r.bottom - 2), off);
        CloseMenu();
    }
}

// The paint manager's DrawControl sends edit and combo boxes to their own operations: on a toolbar
// a field measures its own width (by at least a button's height) and is drawn as its white box;
// in a menu it measures the icon column and its width.
TEST_F(ItemLooksTest, DrawControlMeasuresAndDrawsFieldsByTheirOwnOperations)
{
    Build(4);
    CJQWControl* edit = Add(m_bar->GetControls(), JQW_CONTROL_EDIT, 6001, u"Size");
    CJQWControl* combo = Add(m_bar->GetControls(), JQW_CONTROL_COMBO, 6002, u"Zoom");
    edit->SetWidth(120);
    combo->SetWidth(140);
    Settle();
    CJQWPaintManager* look = GetGlobalPaintManager();
    CRect client;
    m_bar->GetClientRect(&client);
    constexpr COLORREF kBack = RGB(1, 2, 3);
    for (CJQWControl* field : { edit, combo }) {
        SCOPED_TRACE(field->GetType());
        gdi_test::Surface surface(client.Width(), client.Height(), kBack);
        CDC dc;
        dc.Attach(surface.dc());
        CFont* old = dc.SelectObject(look->GetRegularFont());
        const CSize size = look->DrawControl(&dc, field, FALSE);
        EXPECT_EQ(size.cx, field == edit ? 120 : 140);
        EXPECT_GE(size.cy, 20);
        EXPECT_EQ(size, field->GetSize(&dc));
        EXPECT_EQ(look->DrawControl(&dc, field, TRUE), CSize(0, 0));
        dc.SelectObject(old);
        dc.Detach();
        const CRect r = field->GetRect();
        EXPECT_EQ(surface.At(r.right - 30, r.CenterPoint().y), look->GetColor(5)) << "inside the field";
    }

    CJQWControl* inMenu = nullptr;
    CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
        Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
        inMenu = Add(items, JQW_CONTROL_EDIT, 6003, u"&Width");
        inMenu->SetWidth(120);
    });
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(inMenu, nullptr);
    CClientDC dc(menu);
    CFont* old = dc.SelectObject(look->GetRegularFont());
    const CSize size = look->DrawControl(&dc, inMenu, FALSE);
    EXPECT_EQ(size.cx, look->GetPopupBarGripperWidth(menu->GetPaintBar()) + 120);
    EXPECT_EQ(size, inMenu->GetSize(&dc));
    dc.SelectObject(old);
    CloseMenu();
}

namespace {
// The icon cell of a menu item, the first `w` columns of its rectangle, row by row.
std::vector<COLORREF> IconCell(const testkit::Capture& picture, const CJQWControl* item, int w)
{
    const CRect r = item->GetRect();
    std::vector<COLORREF> pixels;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.left + w; ++x)
            pixels.push_back(picture.ColorAt(x, y));
    return pixels;
}
} // namespace

// In a classic menu a split item whose command half is off (enabled value 4) shows its icon as a
// disabled item does, beside its grey caption.
TEST_F(ItemLooksTest, AClassicMenusSplitItemWhoseCommandHalfIsOffShowsItsIconDisabled)
{
    Build(0);
    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        CJQWControl *on = nullptr, *off = nullptr, *split = nullptr;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            on = Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
            off = Add(items, JQW_CONTROL_BUTTON, kOpen, u"Open &Again");
            off->SetEnabled(FALSE);
            split = Add(items, JQW_CONTROL_SPLIT_BUTTON_POPUP, kOpen, u"Open &From");
            split->SetEnabled(4);
            if (auto* submenu = dynamic_cast<CJQWPopupBar*>(static_cast<CJQWControlPopup*>(split)->GetCommandBar()))
                Add(submenu->GetControls(), JQW_CONTROL_BUTTON, 32776, u"Open &Recent");
        });
        ASSERT_NE(menu, nullptr);
        menu->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = Picture(menu, "classic_split_item_off_" + std::to_string(theme) + ".png");
        const int w = GetGlobalPaintManager()->GetPopupBarIconSize(menu->GetPaintBar()).cx;
        EXPECT_EQ(IconCell(picture, split, w), IconCell(picture, off, w));
        EXPECT_NE(IconCell(picture, split, w), IconCell(picture, on, w));
        CloseMenu();
    }
}

// The classic look draws a menu item's icon never pressed: held down, the item keeps its icon
// where it shows under the mouse, not a pixel right and down. A menu floating as a bar shows it,
// where a press holds the item until the button comes up.
TEST_F(ItemLooksTest, AClassicMenuItemHeldDownKeepsItsIconInPlace)
{
    Build(0);
    CJQWToolBar* floating = m_bars->AddToolBar(u"Stack menu", jqwBarFloating);
    ASSERT_NE(floating, nullptr);
    floating->SetType(jqwBarTypePopup);
    CJQWControl* open = Add(floating->GetControls(), JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
    CJQWControl* save = Add(floating->GetControls(), JQW_CONTROL_BUTTON, 32775, u"&Save Stack");
    floating->SetWindowPos(nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const int theme : { 0, 3 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        floating->OnRecalcLayout();
        Pump();
        const CRect r = open->GetRect();
        const POINT at = testkit::ClientPoint(floating->GetSafeHwnd(), r.CenterPoint().x, r.CenterPoint().y);
        // Over the other item first: the pointer comes onto this one from there.
        const CRect other = save->GetRect();
        testkit::MoveTo(testkit::ClientPoint(floating->GetSafeHwnd(), other.CenterPoint().x, other.CenterPoint().y));
        Pump();
        testkit::MoveTo(at);
        Pump();
        ASSERT_TRUE(open->GetSelected());
        ASSERT_EQ(open->GetPressed(), 0);
        floating->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const std::string look = std::to_string(theme);
        const int w = GetGlobalPaintManager()->GetPopupBarIconSize(floating->GetPaintBar()).cx;
        const Pixels hot = IconCell(Picture(floating, "classic_floating_menu_hot_" + look + ".png"), open, w);

        testkit::Press(at);
        Pixels held;
        const POINT away = testkit::ClientPoint(m_frame->GetSafeHwnd(), 300, 250);
        Idle().Then([&] {
            EXPECT_EQ(open->GetPressed(), 1);
            EXPECT_TRUE(open->GetSelected());
            floating->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
            held = IconCell(Picture(floating, "classic_floating_menu_held_" + look + ".png"), open, w);
            testkit::MoveTo(away);
        });
        Idle().Then([&] { testkit::Release(away); });
        Pump();
        ASSERT_FALSE(held.empty());
        EXPECT_EQ(held, hot);
    }
}

// The flat looks: a split item whose command half is off (enabled value 4), selected with its
// submenu open, draws its submenu arrow in its disabled text colour, as its split line, and not
// in the colour of an open split item's arrow (entry 47).
TEST_F(ItemLooksTest, AnOpenSplitItemWhoseCommandHalfIsOffDrawsItsArrowDisabledInTheFlatLooks)
{
    Build(1);
    for (const int theme : { 1, 4 }) {
        SCOPED_TRACE(theme);
        Look(theme);
        CJQWPaintManager* look = GetGlobalPaintManager();
        const COLORREF open = RGB(0, 170, 0);
        look->m_themeColors[47].SetCustomValue(open);
        CJQWControlPopup* split = nullptr;
        CJQWPopupBar* menu = OpenMenu([&](CJQWControls* items) {
            Add(items, JQW_CONTROL_BUTTON, kOpen, u"&Open Stack");
            split = dynamic_cast<CJQWControlPopup*>(Add(items, JQW_CONTROL_SPLIT_BUTTON_POPUP, 32775, u"Save &All"));
            ASSERT_NE(split, nullptr);
            split->SetEnabled(4);
            if (auto* submenu = dynamic_cast<CJQWPopupBar*>(split->GetCommandBar()))
                Add(submenu->GetControls(), JQW_CONTROL_BUTTON, 32776, u"Save &Copy");
        });
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(split, nullptr);
        menu->SetSelected(split->GetIndex());
        menu->OpenControlPopup(split->GetIndex());
        Pump();
        ASSERT_TRUE(split->IsPopupOpen());
        ASSERT_TRUE(split->GetSelected());
        menu->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        Pump();
        const testkit::Capture picture = Picture(menu, "flat_open_split_item_off_" + std::to_string(theme) + ".png");
        const CRect r = split->GetRect();
        const int m = r.CenterPoint().y;
        const COLORREF line = picture.ColorAt(r.right - 20, r.top + 1);
        EXPECT_NE(line, open);
        EXPECT_EQ(picture.ColorAt(r.right - 10, m), line) << "the arrow";
        EXPECT_EQ(picture.ColorAt(r.right - 11, m - 3), line);
        EXPECT_EQ(Count(picture, CRect(r.right - 12, r.top, r.right - 7, r.bottom), open), 0);
        CloseMenu();
    }
}
