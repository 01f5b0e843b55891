/*
 * Checks that the shared control data copies fonts, colours, metrics and cursors from the system
 * correctly, and that theme hosts share or replace styles as expected. The data tests edit a
 * scoped system model first and construct the data afterwards, because the values are read at
 * construction; fonts can be read again with RefreshFonts. Results are compared as whole font
 * descriptions or cursor pixels, so an unexpected difference in another field shows up too. The
 * theme test uses small counting classes to observe how often styles are made and which hosts are
 * told of a change.
 */
#include "toolkit/controls/AuxData.h"
#include "toolkit/controls/ThemeManager.h"

#include "platform/framework/ResourceHandle.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Cursors.h"
#include "platform/gdi/Icon.h"
#include "toolkit/controls/persist/RegistryManager.h"
#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Returns the full description behind a font handle. It starts zeroed, so a failed GetObjectW
// gives an empty face and zero fields, not leftover memory.
LOGFONTW Describe(const CFont& font)
{
    LOGFONTW description {};
    ::GetObjectW(font.GetSafeHandle(), sizeof description, &description);
    return description;
}

std::u16string Face(const CFont& font) { return Describe(font).lfFaceName; }

// Call this before making the data under test, which reads the menu font when it is constructed.
void SetMenuFace(ScopedSystemModel& model, const char16_t* face)
{
    LOGFONTW& menu = model.Edit().menuFont;
    // The copy below writes no terminator, so the array is cleared first. Without this, Arial
    // written over Verdana would read as Arialna. Copying at most LF_FACESIZE - 1 characters keeps
    // the last zero.
    std::fill(std::begin(menu.lfFaceName), std::end(menu.lfFaceName), u'\0');
    std::u16string(face).copy(menu.lfFaceName, LF_FACESIZE - 1);
}

TEST(AuxData, VerticalFontsFollowTheMenuFaceWhateverFontsAreInstalled)
{
    // The layer's font table always lists the face names the toolkit asks for, so the choice is
    // the same on every machine.
    struct Case {
        const char16_t* menuFace;
        const char16_t* verticalFace;
    };
    // A Tahoma menu font keeps its face for vertical text, while Verdana is replaced by Arial. The
    // model is made anew in each round, so one case cannot affect the next.
    for (const Case& c : { Case { u"Tahoma", u"Tahoma" }, Case { u"Verdana", u"Arial" } }) {
        ScopedSystemModel model;
        SetMenuFace(model, c.menuFace);
        CJQAuxData data;
        EXPECT_EQ(Face(data.font), c.menuFace);
        EXPECT_EQ(Face(data.fontVert), c.verticalFace);
        EXPECT_EQ(Face(data.fontVertBold), c.verticalFace);
        // Both angles are in tenths of a degree: the text line runs at 270 degrees and the
        // characters are described at 90.
        EXPECT_EQ(Describe(data.fontVert).lfEscapement, 2700);
        EXPECT_EQ(Describe(data.fontVert).lfOrientation, 900);
    }
}

TEST(AuxData, TheBoldAndUnderlinedFontsDifferFromTheNormalOneInOneFieldEach)
{
    CJQAuxData data;
    const LOGFONTW normal = Describe(data.font);
    LOGFONTW bold = Describe(data.fontBold);
    EXPECT_EQ(bold.lfWeight, FW_BOLD);
    // Once the weight has been checked, it is set back to the normal font's and the whole
    // structures are compared. Any other field that differed would then fail the comparison. The
    // underline below is handled the same way.
    bold.lfWeight = normal.lfWeight;
    EXPECT_EQ(std::memcmp(&bold, &normal, sizeof normal), 0);
    LOGFONTW underlined = Describe(data.fontULine);
    EXPECT_TRUE(underlined.lfUnderline);
    underlined.lfUnderline = normal.lfUnderline;
    EXPECT_EQ(std::memcmp(&underlined, &normal, sizeof normal), 0);
    EXPECT_EQ(Face(data.fontMarlett), u"Marlett");
    EXPECT_EQ(Describe(data.fontMarlett).lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(Describe(data.fontMarlett).lfHeight, Describe(data.fontIconTitle).lfHeight);
}

TEST(AuxData, AGivenFaceReplacesTheMenuStatusAndSmallCaptionFacesWhenInstalled)
{
    CJQAuxData data;
    // The first argument is the face for horizontal text, the second the one for vertical text.
    ASSERT_TRUE(data.RefreshFonts(u"Verdana", u"Courier"));
    EXPECT_EQ(Face(data.font), u"Verdana");
    EXPECT_EQ(Face(data.fontStatus), u"Verdana");
    EXPECT_EQ(Face(data.fontSmCaption), u"Verdana");
    EXPECT_EQ(Face(data.fontVert), u"Courier");
    // A face that is not installed is ignored, and the refresh starts again from the system's menu
    // font: the result is Tahoma, not the Verdana left by the previous call.
    ASSERT_TRUE(data.RefreshFonts(u"No Such Face Anywhere", nullptr));
    EXPECT_EQ(Face(data.font), u"Tahoma");
}

TEST(AuxData, ColoursMetricsAndCursorsAreRead)
{
    CJQAuxData data;
    EXPECT_EQ(data.clrBtnFace, ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(data.clr3DDkShadow, ::GetSysColor(COLOR_3DDKSHADOW));
    EXPECT_EQ(data.clrInactiveCaptText, ::GetSysColor(COLOR_INACTIVECAPTIONTEXT));
    EXPECT_EQ(data.cxSize, 18);
    EXPECT_EQ(data.cyMenuItem, ::GetSystemMetrics(SM_CYMENU));
    // The major version sits in the high word, so 6 << 16 is 0x60000, version 6.0.
    EXPECT_EQ(data.iComCtlVersion, 6 << 16);
    EXPECT_EQ(data.hcurHand, ::LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(data.hcurMove, ::LoadCursorW(nullptr, IDC_SIZEALL));
    for (HCURSOR cursor : { data.hcurDragCopy, data.hcurDragMove, data.hcurDragNone, data.hcurVSplitBar,
                            data.hcurHSplitBar })
        EXPECT_NE(cursor, nullptr);
    // The member points at the registry manager's own string and is no copy, so a name set later
    // is seen through it as well.
    EXPECT_EQ(data.pstrIniFileName, &CJQRegistryManager::IniFileName());
    EXPECT_EQ(&GetGlobalAuxData(), &GetGlobalAuxData());
}

TEST(AuxData, ACursorThatCannotBeLoadedLeavesOnlyItsOwnMemberEmpty)
{
    // A resource module without the toolkit's cursors: the system cursors after them still come.
    HMODULE empty = platform::modules::Register(u"aux_data_empty_module", {});
    // The handle must be switched before the data is constructed, since the cursors are loaded
    // then.
    AfxSetResourceHandle(empty);
    CJQAuxData data;
    AfxSetResourceHandle(nullptr); // the program's own again, whatever its handle is by then
    // The drag and splitter cursors come from the resource module and stay null here. The hand and
    // move cursors come from the system, so an earlier failure must not end the loading.
    EXPECT_EQ(data.hcurDragNone, nullptr);
    EXPECT_EQ(data.hcurVSplitBar, nullptr);
    EXPECT_EQ(data.hcurHand, ::LoadCursorW(nullptr, IDC_HAND));
    EXPECT_EQ(data.hcurMove, ::LoadCursorW(nullptr, IDC_SIZEALL));
}

TEST(AuxData, EveryColourAndMetricIsTheSystemsAsItIsWhenTheDataIsMade)
{
    // Pairs a data member with its system colour index, so that the same table can both set the
    // model and check the result.
    struct Colour {
        COLORREF CJQAuxData::*member;
        int index;
    };
    static const Colour colours[] = {
        { &CJQAuxData::clrBtnFace, COLOR_BTNFACE },
        { &CJQAuxData::clrBtnShadow, COLOR_BTNSHADOW },
        { &CJQAuxData::clr3DDkShadow, COLOR_3DDKSHADOW },
        { &CJQAuxData::clrBtnHilite, COLOR_BTNHIGHLIGHT },
        { &CJQAuxData::clr3DLight, COLOR_3DLIGHT },
        { &CJQAuxData::clrBtnText, COLOR_BTNTEXT },
        { &CJQAuxData::clrGrayText, COLOR_GRAYTEXT },
        { &CJQAuxData::clrHighlight, COLOR_HIGHLIGHT },
        { &CJQAuxData::clrHighlightText, COLOR_HIGHLIGHTTEXT },
        { &CJQAuxData::clrMenu, COLOR_MENU },
        { &CJQAuxData::clrMenuText, COLOR_MENUTEXT },
        { &CJQAuxData::clrWindow, COLOR_WINDOW },
        { &CJQAuxData::clrWindowFrame, COLOR_WINDOWFRAME },
        { &CJQAuxData::clrWindowText, COLOR_WINDOWTEXT },
        { &CJQAuxData::clrActiveCaption, COLOR_ACTIVECAPTION },
        { &CJQAuxData::clrInActiveCaption, COLOR_INACTIVECAPTION },
        { &CJQAuxData::clrGradActiveCapt, COLOR_GRADIENTACTIVECAPTION },
        { &CJQAuxData::clrGradInActiveCapt, COLOR_GRADIENTINACTIVECAPTION },
        { &CJQAuxData::clrActiveCaptText, COLOR_CAPTIONTEXT },
        { &CJQAuxData::clrInactiveCaptText, COLOR_INACTIVECAPTIONTEXT },
    };
    // The values are all different, so two members filled from each other's index would be
    // noticed.
    struct Metric {
        int CJQAuxData::*member;
        int index;
        int value;
    };
    static const Metric metrics[] = {
        { &CJQAuxData::cxSmIcon, SM_CXSMICON, 13 }, { &CJQAuxData::cySmIcon, SM_CYSMICON, 15 },
        { &CJQAuxData::cxHThumb, SM_CXHTHUMB, 19 }, { &CJQAuxData::cyVThumb, SM_CYVTHUMB, 21 },
        { &CJQAuxData::cyMenuItem, SM_CYMENU, 23 },
    };
    {
        // A desktop whose every colour differs, changed after the colour manager last looked.
        ScopedSystemModel model;
        // Red is 10 plus the index, so no two entries get the same colour. COLOR_BTNFACE, index
        // 15, becomes RGB(25, 185, 105). At the table's highest index, 28, blue is 196, so each
        // channel still fits in a byte.
        for (const Colour& c : colours)
            model.Edit().colors[c.index] = RGB(10 + c.index, 200 - c.index, 7 * c.index);
        for (const Metric& m : metrics)
            model.Edit().metrics[m.index] = m.value;
        // Made only after all edits: the constructor has to make the colour manager read the
        // system again, or the old colours would appear here.
        CJQAuxData data;
        // Through the colour manager, which makes the 3D light from the face, after it looked again.
        for (const Colour& c : colours) {
            EXPECT_EQ(data.*c.member, GetColorManager()->GetColor(c.index)) << "colour " << c.index;
            // The 3D light is computed, so it does not equal the model's entry and is held only
            // against the colour manager.
            if (c.index != COLOR_3DLIGHT) {
                EXPECT_EQ(data.*c.member, RGB(10 + c.index, 200 - c.index, 7 * c.index)) << "colour " << c.index;
            }
        }
        // Element i of the toolkit colours is colour index 30 + i, so the twenty elements cover 30
        // to 49.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(data.clrToolkit[i], GetColorManager()->GetColor(30 + i)) << "colour " << 30 + i;
        for (const Metric& m : metrics)
            EXPECT_EQ(data.*m.member, m.value) << "metric " << m.index;
        EXPECT_EQ(data.cxSize, 18);
        EXPECT_EQ(data.cySize, 18);
    }
    // This has to come after the scope above. The model's edits end with the scope, but the colour
    // manager would go on giving the colours it read inside it.
    RefreshColorManager(); // the desktop's own colours again for the tests after this one
}

// What a cursor shows: its hot spot and its pixels.
std::vector<DWORD> Picture(HCURSOR cursor)
{
    ICONINFO info {};
    if (!cursor || !::GetIconInfo(cursor, &info))
        return {};
    std::vector<DWORD> picture { info.xHotspot, info.yHotspot };
    // GetIconInfo creates both bitmaps for the caller, so each one is deleted at the end of its
    // round.
    for (HBITMAP bitmap : { info.hbmMask, info.hbmColor }) {
        // A monochrome cursor has no colour bitmap; its mask bitmap holds both of its parts.
        if (!bitmap)
            continue;
        BITMAP shape {};
        ::GetObjectW(bitmap, sizeof shape, &shape);
        BITMAPINFO format {};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = shape.bmWidth;
        // A negative height asks for rows from the top down.
        format.bmiHeader.biHeight = -shape.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        // An offset is kept instead of a pointer because the resize may move the storage. With a
        // 32 by 32 mask the pixels start at 2 and the vector grows to 1026 elements, where the
        // colour pixels then begin.
        const size_t at = picture.size();
        picture.resize(at + size_t(shape.bmWidth) * size_t(shape.bmHeight));
        HDC dc = ::CreateCompatibleDC(nullptr);
        ::GetDIBits(dc, bitmap, 0, UINT(shape.bmHeight), picture.data() + at, &format, DIB_RGB_COLORS);
        ::DeleteDC(dc);
        ::DeleteObject(bitmap);
    }
    return picture;
}

TEST(AuxData, EachCursorMemberHoldsItsOwnCursor)
{
    CJQAuxData data;
    struct Case {
        HCURSOR CJQAuxData::*member;
        UINT toolkitId;
    };
    for (const Case& c : { Case { &CJQAuxData::hcurDragCopy, 9308 }, Case { &CJQAuxData::hcurDragMove, 9309 },
                           Case { &CJQAuxData::hcurDragNone, 9311 }, Case { &CJQAuxData::hcurVSplitBar, 9970 },
                           Case { &CJQAuxData::hcurHSplitBar, 9971 } }) {
        // The expected picture is loaded by the toolkit's resource number, independently of the
        // member being checked.
        const std::vector<DWORD> expected = Picture(GetResourceManager()->LoadCursor(c.toolkitId));
        // Without this check, a cursor missing on both sides would compare as equal, empty against
        // empty.
        ASSERT_FALSE(expected.empty()) << c.toolkitId;
        EXPECT_EQ(Picture(data.*c.member), expected) << c.toolkitId;
    }
    EXPECT_EQ(Picture(data.hcurHand), Picture(::LoadCursorW(nullptr, IDC_HAND)));
    EXPECT_EQ(Picture(data.hcurMove), Picture(::LoadCursorW(nullptr, IDC_SIZEALL)));
    // If these pictures were alike, the comparisons above could not tell swapped members apart.
    EXPECT_NE(Picture(data.hcurDragCopy), Picture(data.hcurDragMove));
    EXPECT_NE(Picture(data.hcurVSplitBar), Picture(data.hcurHSplitBar));
}

TEST(AuxData, TheIconTitleStatusSmallCaptionAndSymbolFontsComeFromTheSystemsFonts)
{
    ScopedSystemModel model;
    // Overwrites a whole model font. Each of the three gets its own face, height and weight, so a
    // font taken from the wrong source fails, and italic is set to show whether the remaining
    // fields are carried over.
    auto describe = [](LOGFONTW& font, const char16_t* face, LONG height, LONG weight) {
        font = LOGFONTW {};
        std::u16string(face).copy(font.lfFaceName, LF_FACESIZE - 1);
        font.lfHeight = height;
        font.lfWeight = weight;
        font.lfItalic = TRUE;
        font.lfCharSet = DEFAULT_CHARSET;
    };
    describe(model.Edit().iconTitleFont, u"Verdana", -15, FW_NORMAL);
    describe(model.Edit().statusFont, u"Courier", -11, FW_LIGHT);
    describe(model.Edit().smallCaptionFont, u"Arial", -9, FW_SEMIBOLD);
    CJQAuxData data;
    const LOGFONTW iconTitle = Describe(data.fontIconTitle);
    EXPECT_EQ(std::memcmp(&iconTitle, &CurrentSystemModel().iconTitleFont, sizeof iconTitle), 0);
    // The bold title font may differ from the normal one in weight alone, so the weight is evened
    // out before the full comparison.
    LOGFONTW iconTitleBold = Describe(data.fontIconTitleBold);
    EXPECT_EQ(iconTitleBold.lfWeight, FW_BOLD);
    iconTitleBold.lfWeight = iconTitle.lfWeight;
    EXPECT_EQ(std::memcmp(&iconTitleBold, &iconTitle, sizeof iconTitle), 0);
    const LOGFONTW status = Describe(data.fontStatus);
    EXPECT_EQ(std::memcmp(&status, &CurrentSystemModel().statusFont, sizeof status), 0);
    const LOGFONTW smallCaption = Describe(data.fontSmCaption);
    EXPECT_EQ(std::memcmp(&smallCaption, &CurrentSystemModel().smallCaptionFont, sizeof smallCaption), 0);
    // The symbol font: the face, the icon title's height and the default character set, nothing else.
    LOGFONTW symbol {};
    // This is the icon title height set above. The italic flag and the weight stay zero here, so
    // the comparison fails if the symbol font takes over more of the title font than its height.
    symbol.lfHeight = -15;
    symbol.lfCharSet = DEFAULT_CHARSET;
    std::u16string(u"Marlett").copy(symbol.lfFaceName, LF_FACESIZE - 1);
    const LOGFONTW made = Describe(data.fontMarlett);
    EXPECT_EQ(std::memcmp(&made, &symbol, sizeof symbol), 0);
}

TEST(AuxData, TahomaIsPreferredOnlyWhenAskedWithoutAFaceAndForAWesternMenuFont)
{
    // One call of RefreshFonts with its outcome; the menu face is Verdana in every row. In the
    // second row the preference turns the normal face into Tahoma, yet vertical text still gets
    // Arial because the system's own face is not Tahoma. Naming a face switches the preference off
    // even if that face is not installed. A vertical face that is not installed falls back to the
    // face of the normal font, whereas a null one leads to Arial.
    struct Case {
        bool preferTahoma;
        const char16_t* face;
        BYTE menuCharSet;
        const char16_t* verticalFace;
        const char16_t* expectedFace;
        const char16_t* expectedVertical;
    } cases[] = {
        { false, nullptr, ANSI_CHARSET, nullptr, u"Verdana", u"Arial" },
        { true, nullptr, ANSI_CHARSET, nullptr, u"Tahoma", u"Arial" }, // the system's face decides
        { true, nullptr, DEFAULT_CHARSET, nullptr, u"Tahoma", u"Arial" },
        { true, nullptr, SYMBOL_CHARSET, nullptr, u"Tahoma", u"Arial" },
        { true, nullptr, 238, nullptr, u"Verdana", u"Arial" }, // central European
        { true, u"No Such Face Anywhere", ANSI_CHARSET, nullptr, u"Verdana", u"Arial" },
        { false, nullptr, ANSI_CHARSET, u"No Such Face Anywhere", u"Verdana", u"Verdana" },
        { true, nullptr, ANSI_CHARSET, u"No Such Face Anywhere", u"Tahoma", u"Tahoma" },
    };
    for (const Case& c : cases) {
        ScopedSystemModel model;
        SetMenuFace(model, u"Verdana");
        model.Edit().menuFont.lfCharSet = c.menuCharSet;
        // The preference is off when the data is made, so the first fonts keep Verdana. Setting
        // the flag changes nothing by itself; the fonts follow at the next RefreshFonts.
        CJQAuxData data;
        EXPECT_FALSE(data.bUseTahoma);
        EXPECT_EQ(Face(data.font), u"Verdana") << "made without the preference";
        data.bUseTahoma = c.preferTahoma;
        // Names the row in a failure message, since all rows run through the same checks.
        const std::string what = std::to_string(int(c.preferTahoma)) + " charset " + std::to_string(c.menuCharSet);
        ASSERT_TRUE(data.RefreshFonts(c.face, c.verticalFace)) << what;
        for (const CFont* f : { &data.font, &data.fontBold, &data.fontULine })
            EXPECT_EQ(Face(*f), c.expectedFace) << what;
        for (const CFont* f : { &data.fontVert, &data.fontVertBold })
            EXPECT_EQ(Face(*f), c.expectedVertical) << what;
        EXPECT_EQ(Describe(data.fontVertBold).lfWeight, FW_BOLD) << what;
        // Only a face given and installed replaces these.
        EXPECT_EQ(Face(data.fontStatus), std::u16string(CurrentSystemModel().statusFont.lfFaceName)) << what;
        EXPECT_EQ(Face(data.fontSmCaption), std::u16string(CurrentSystemModel().smallCaptionFont.lfFaceName)) << what;
    }
}

// Counts constructions across all instances, including styles that a test makes itself, so a test
// has to reset the counter before relying on it.
class CountingStyle : public CJQThemeManagerStyle {
public:
    static inline int made = 0;
    static inline int refreshed = 0;
    CountingStyle() { ++made; }
    void RefreshMetrics() override { ++refreshed; }
};

// The dynamic creation macros let the theme manager make this factory from its runtime class,
// which is all that a host hands over.
class CountingFactory : public CJQThemeManagerStyleFactory {
    DECLARE_DYNCREATE(CountingFactory)
public:
    CJQThemeManagerStyle* CreateStyle(int theme) override
    {
        auto* style = new CountingStyle;
        // Only the theme number is filled in here. The link back to the factory is set outside
        // this method, and the test below checks that it is there.
        style->m_nTheme = theme;
        return style;
    }
};
IMPLEMENT_DYNCREATE(CountingFactory, CJQThemeManagerStyleFactory)

class CountingHost : public CJQThemeManagerStyleHost {
public:
    CountingHost() : CJQThemeManagerStyleHost(RUNTIME_CLASS(CountingFactory)) { }
    // Counts notifications per host, which shows exactly who was told about a new style.
    void OnStyleChanged() override { ++changes; }
    int changes = 0;
};

TEST(ThemeManager, HostsShareTheirThreadsFactoryAndItsStyleIsMadeOnce)
{
    // The counter is static and would otherwise include styles made before this test.
    CountingStyle::made = 0;
    CountingHost first, second;
    ASSERT_NE(first.GetFactory(), nullptr);
    EXPECT_EQ(first.GetFactory(), second.GetFactory());
    CJQThemeManagerStyle* style = first.GetStyle();
    EXPECT_EQ(second.GetStyle(), style);
    // Both hosts have asked for their style by now, and the factory still made just one.
    EXPECT_EQ(CountingStyle::made, 1);
    EXPECT_EQ(style->m_pFactory, first.GetFactory());

    // A style of its own for one host; the shared factory tells its hosts about a new style.
    auto* own = new CountingStyle;
    first.SetStyle(own);
    EXPECT_EQ(first.GetStyle(), own);
    EXPECT_EQ(second.GetStyle(), style);
    // Setting a host's own style notifies that host; the second host's count, checked below, shows
    // that it was not told.
    EXPECT_EQ(first.changes, 1);
    second.GetFactory()->SetStyle(new CountingStyle);
    EXPECT_EQ(second.changes, 1);
    // The first host has a style of its own, so a new style in the factory does not concern it and
    // its count stays at 1.
    EXPECT_EQ(first.changes, 1);
    // Null drops the host's own style and returns it to the factory's current one.
    first.SetStyle(nullptr);
    EXPECT_EQ(first.GetStyle(), second.GetStyle());

    // Another thread has its own manager and factory.
    CJQThemeManagerStyleFactory* here = first.GetFactory();
    CJQThemeManagerStyleFactory* there = nullptr;
    // The join guarantees that the pointer is written before it is compared. Only its address is
    // used, as the thread it belongs to has already ended.
    std::thread([&] { there = GetThemeManager()->GetFactory(RUNTIME_CLASS(CountingFactory)); }).join();
    EXPECT_NE(there, here);
}

} // namespace
