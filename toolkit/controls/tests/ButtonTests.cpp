/*
 * Tests a push button control and the styles that draw it. A test puts buttons on a white parent
 * window, brings them into a state by message, injected mouse input or a directly set field, then
 * captures the client area and checks it by pixel, by frame or against a stored picture. The
 * fixture's helpers form that path: Make creates, Shot repaints and captures, Ink and ExpectFrame
 * measure. Styles are looked up through hosts, factories and a manager per thread, which the tests
 * with counting classes follow. Tests that change the modules, the resource handle or the system
 * colours put them back before they end.
 */
#include "toolkit/controls/AuxData.h"
#include "toolkit/controls/Button.h"
#include "toolkit/controls/ButtonTheme.h"

#include "toolkit/drawing/ColorManager.h"
#include "toolkit/drawing/tests/FakeThemeModule.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/user/Resources.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/PixelChecks.h"

#include "ButtonTestResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A factory kind of the tests' own, its styles and hosts, counting what becomes of them (outside
// the unnamed namespace: the class macros define names of their own).
struct FrameworkCounts {
    int factoriesGone = 0;
    int stylesGone = 0;
};
// One set of counts per thread, so a style or factory destroyed on a worker thread raises that
// thread's counts and leaves the main thread's alone. The thread test near the end relies on this.
thread_local FrameworkCounts g_counts;

class CountedStyle : public CJQThemeManagerStyle {
public:
    ~CountedStyle() override { ++g_counts.stylesGone; }
};

// Creatable through its runtime class, because the manager's GetFactory and the host constructor
// are given RUNTIME_CLASS(CountedFactory) and never an object.
class CountedFactory : public CJQThemeManagerStyleFactory {
    DECLARE_DYNCREATE(CountedFactory)
public:
    ~CountedFactory() override { ++g_counts.factoriesGone; }
    // Stamps the style with the theme it was asked for, so a test can read back which theme
    // reached the factory: 1 after SetTheme(1), 0 on a manager left as it was. The caller takes
    // the new style over.
    CJQThemeManagerStyle* CreateStyle(int theme) override
    {
        auto* style = new CountedStyle;
        style->m_nTheme = theme;
        return style;
    }
};
IMPLEMENT_DYNCREATE(CountedFactory, CJQThemeManagerStyleFactory)

class CountedHost : public CJQThemeManagerStyleHost {
public:
    CountedHost() : CJQThemeManagerStyleHost(RUNTIME_CLASS(CountedFactory)) { }
    // Counts the notifications, which lets a test tell a host that was told of a new style from
    // one that would merely find it at its next GetStyle.
    void OnStyleChanged() override { ++changes; }
    int changes = 0;
};

namespace {

// A plain parent window for the buttons, its client filled with white.
class Parent : public CWnd {
public:
    // A popup without border or caption has a client area of exactly width by height, so a
    // button's rectangle can be used directly as coordinates in a capture of the parent.
    Parent(int width, int height)
    {
        CreateEx(0, AfxRegisterWndClass(0, nullptr, HBRUSH(::GetStockObject(WHITE_BRUSH))), u"Buttons",
                 WS_POPUP | WS_VISIBLE, 10, 10, width, height, nullptr, nullptr);
    }
    ~Parent() override
    {
        // The window may already be gone, hence the check. Tests declare their buttons after the
        // parent, so the buttons are destroyed first, while their parent window still exists.
        if (m_hWnd)
            DestroyWindow();
    }
};

// An opaque square of one colour, as a 32-bit image with alpha.
HBITMAP SolidImage(int size, COLORREF color)
{
    // The caller owns the returned bitmap and has to delete it. At 32 bits a row needs no padding,
    // so the pixels can be filled as one run of size * size values.
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    // A negative height makes the rows run from the top down.
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<DWORD*>(bits);
    // The image wants 0xAARRGGBB while a COLORREF keeps red in its lowest byte, so the channels
    // are put together one by one: RGB(200, 0, 0), which is 0x000000C8, becomes 0xFFC80000.
    for (int i = 0; i < size * size; ++i)
        pixels[i] = 0xFF000000u | (DWORD(GetRValue(color)) << 16) | (DWORD(GetGValue(color)) << 8) | GetBValue(color);
    return bitmap;
}

class ButtonTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        // A stock font, so nothing has to delete it. Make gives it to each button it creates.
        m_font = ::GetStockObject(DEFAULT_GUI_FONT);
    }
    // A button of the parent at (x, y) with the flags given (the default ones when -1).
    std::unique_ptr<CJQButton> Make(CWnd& parent, const WCHAR* text, RECT rect, DWORD style = BS_PUSHBUTTON,
                                    DWORD flags = DWORD(-1), UINT id = 100)
    {
        auto button = std::make_unique<CJQButton>();
        // An expectation and not an assertion, because gtest's ASSERT macros return without a
        // value and so cannot stand in a function that returns a button.
        EXPECT_TRUE(button->Create(text, WS_CHILD | WS_VISIBLE | style, rect, &parent, id));
        button->SendMessage(WM_SETFONT, WPARAM(m_font), FALSE);
        // Zero is a real choice here, a button with no flags and hence the raised look, so the
        // mark for "leave the defaults" has to be a different value.
        if (flags != DWORD(-1))
            button->SetThemeStyleFlags(flags, TRUE);
        return button;
    }
    // Repaints before it captures, and RDW_UPDATENOW makes the painting happen within the call.
    // That is why tests may write m_bHot or m_bChecked directly and still see the result in the
    // next shot.
    static testkit::Capture Shot(CWnd& button)
    {
        ::RedrawWindow(button.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        return testkit::CaptureClient(button.m_hWnd);
    }
    // The bounding box of the pixels unlike `background` inside `area`.
    static RECT Ink(const testkit::Capture& c, RECT area, COLORREF background)
    {
        // Starts inside out, so the first differing pixel sets all four sides. A single one at (5,
        // 7) gives { 5, 7, 6, 8 }, right and bottom being exclusive. When nothing differs the box
        // stays inside out, with left greater than right for any area that is not empty.
        RECT box { area.right, area.bottom, area.left, area.top };
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (c.ColorAt(x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    static void ExpectFrame(const testkit::Capture& c, int inset, COLORREF topLeft, COLORREF bottomRight,
                            const char* what)
    {
        // The last column and row of the ring. For an 80 x 30 capture and inset 1 they are 78 and
        // 28. The top and left runs stop one pixel short of them, so the top right and bottom left
        // corners must have the bottomRight colour.
        const int r = c.width - 1 - inset, b = c.height - 1 - inset;
        EXPECT_TRUE(testkit::AllPixels(c, { inset, inset, r, inset + 1 }, topLeft)) << what << " top";
        EXPECT_TRUE(testkit::AllPixels(c, { inset, inset, inset + 1, b }, topLeft)) << what << " left";
        EXPECT_TRUE(testkit::AllPixels(c, { inset, b, r + 1, b + 1 }, bottomRight)) << what << " bottom";
        EXPECT_TRUE(testkit::AllPixels(c, { r, inset, r + 1, b + 1 }, bottomRight)) << what << " right";
    }
    HGDIOBJ m_font = nullptr;
};

TEST_F(ButtonTest, ADefaultButtonIsFlatWithAFocusRectangleAndSharesItsThreadsClassicStyle)
{
    Parent parent(200, 100);
    auto first = Make(parent, u"One", { 10, 10, 90, 35 });
    auto second = Make(parent, u"Two", { 100, 10, 180, 35 }, BS_PUSHBUTTON, DWORD(-1), 101);
    // Pins the flags a button has when nobody sets any; Make leaves them alone here because its
    // flags argument is -1.
    EXPECT_EQ(first->GetThemeStyleFlags(), 0x11u);
    CJQThemeManagerStyle* shared =
        GetThemeManager()->GetFactory(RUNTIME_CLASS(CJQButtonThemeFactory))->GetStyle();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(GetThemeStyleOfEmbeddedHost(first.get()), shared);
    EXPECT_EQ(GetThemeStyleOfEmbeddedHost(second.get()), shared);
    // Compares the exact class. A dynamic_cast would also accept a look derived from
    // CJQButtonTheme, such as the Office XP one.
    EXPECT_EQ(typeid(*shared), typeid(CJQButtonTheme));
    EXPECT_TRUE(first->HasTheme());
    EXPECT_EQ(GetThemeStyleOfEmbeddedHost(nullptr), nullptr);

    // A private style for one button leaves the other on the shared one, and goes when asked.
    first->SetThemeStyleFlags(JQ_BS_OFFICEXP);
    // The qualified name picks the host's drawing style. CWnd has a GetStyle too, which returns
    // the window's style bits, and other tests call that one as CWnd::GetStyle.
    EXPECT_NE(dynamic_cast<CJQButtonThemeOfficeXP*>(first->CJQThemeManagerStyleHost::GetStyle()), nullptr);
    EXPECT_EQ(second->CJQThemeManagerStyleHost::GetStyle(), shared);
    // Setting null removes the private style, after which the lookup falls back to the style
    // shared by the thread.
    first->SetStyle(nullptr);
    EXPECT_EQ(first->CJQThemeManagerStyleHost::GetStyle(), shared);
}

TEST_F(ButtonTest, AFlatButtonShowsOnlyItsFaceUntilTheMouseComesAndAgainAfterItLeaves)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 20, 20, 100, 50 });
    CJQButtonTheme* theme = button->GetButtonTheme();
    ASSERT_NE(theme, nullptr);
    const COLORREF face = theme->m_crFace;
    EXPECT_EQ(face, ::GetSysColor(COLOR_BTNFACE));
    testkit::Capture idle = Shot(*button);
    // With an empty caption and no focus there is neither text nor a focus rectangle, so every
    // pixel has to be face colour.
    EXPECT_TRUE(testkit::AllPixels(idle, { 0, 0, idle.width, idle.height }, face));

    testkit::MoveTo(testkit::ClientPoint(button->m_hWnd, 30, 15));
    // The injected move has to be processed before m_bHot is read, so each mouse step in these
    // tests is followed by a Pump.
    Pump();
    EXPECT_TRUE(button->m_bHot);
    testkit::Capture hot = Shot(*button);
    // A hot flat button has a single frame one pixel wide, highlight above and shadow below,
    // unlike the two nested frames of a raised button.
    ExpectFrame(hot, 0, ::GetSysColor(COLOR_BTNHIGHLIGHT), ::GetSysColor(COLOR_BTNSHADOW), "hot");

    // Out in one jump onto the parent: the button sees no move outside, only WM_MOUSELEAVE.
    testkit::MoveTo(testkit::ClientPoint(parent.m_hWnd, 180, 90));
    Pump();
    EXPECT_FALSE(button->m_bHot);
    EXPECT_TRUE(testkit::AllPixels(Shot(*button), { 0, 0, idle.width, idle.height }, face));
}

TEST_F(ButtonTest, APressedButtonDraggedOffStillCountsAsHotWhileItHoldsTheCapture)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"Go", { 20, 20, 100, 50 });
    EXPECT_FALSE(button->IsHotOrCaptured());
    testkit::Press(testkit::ClientPoint(button->m_hWnd, 40, 15));
    Pump();
    // The parent point (180, 90) lies outside the button, which ends at (100, 50). Leaving clears
    // m_bHot, but the mouse button is still down and the capture stays, so from here on only the
    // capture can make IsHotOrCaptured answer true.
    testkit::MoveTo(testkit::ClientPoint(parent.m_hWnd, 180, 90));
    Pump();
    EXPECT_FALSE(button->m_bHot);
    ASSERT_EQ(::GetCapture(), button->m_hWnd);
    EXPECT_TRUE(button->IsHotOrCaptured());
    // Letting go outside ends the capture, and with m_bHot already clear neither condition holds
    // any longer.
    testkit::Release(testkit::ClientPoint(parent.m_hWnd, 180, 90));
    Pump();
    EXPECT_FALSE(button->IsHotOrCaptured());
    // Another window holding the capture does not count.
    ::SetCapture(parent.m_hWnd);
    EXPECT_FALSE(button->IsHotOrCaptured());
    ::ReleaseCapture();
}

TEST_F(ButtonTest, APressedRaisedButtonInvertsBothFramesAndMovesItsTextOnePixel)
{
    Parent parent(200, 100);
    // With flags of 0 the button is raised: two nested frames are drawn even when the mouse is
    // elsewhere.
    auto button = Make(parent, u"Go", { 20, 20, 100, 50 }, BS_PUSHBUTTON, 0);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), dark = ::GetSysColor(COLOR_3DDKSHADOW);
    testkit::Capture idle = Shot(*button);
    ExpectFrame(idle, 0, light, dark, "idle outer");
    ExpectFrame(idle, 1, face, shadow, "idle inner");
    // Leaves out both frames, two pixels on each side, so that Ink finds only the text.
    const RECT inside { 2, 2, idle.width - 2, idle.height - 2 };
    const RECT text = Ink(idle, inside, face);
    // Rejects the inside-out box that Ink returns when no text was drawn; the shifts below would
    // have nothing to compare.
    ASSERT_LT(text.left, text.right);

    // Sets the pushed state without the mouse, so hovering and capture play no part in the pressed
    // picture.
    button->SendMessage(BM_SETSTATE, TRUE);
    EXPECT_TRUE(button->IsPushed());
    EXPECT_TRUE(button->CWnd::GetStyle() & WS_VISIBLE);
    testkit::Capture pressed = Shot(*button);
    ExpectFrame(pressed, 0, dark, light, "pressed outer");
    ExpectFrame(pressed, 1, shadow, face, "pressed inner");
    const RECT moved = Ink(pressed, inside, face);
    // All four sides have to move by one, which shows that the text was shifted and not clipped or
    // redrawn at another size.
    EXPECT_EQ(moved.left, text.left + 1);
    EXPECT_EQ(moved.top, text.top + 1);
    EXPECT_EQ(moved.right, text.right + 1);
    EXPECT_EQ(moved.bottom, text.bottom + 1);

    button->SendMessage(BM_SETSTATE, FALSE);
    // Compares the whole picture, so anything of the pressed look left behind would show, not just
    // the frames.
    EXPECT_TRUE(testkit::SamePixels(Shot(*button), idle));
}

TEST_F(ButtonTest, AMousePressShowsThePressedLookToo)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"Go", { 20, 20, 100, 50 }, BS_PUSHBUTTON, 0);
    // Takes the real input path where the test above sends BM_SETSTATE. One corner pixel tells the
    // looks apart, as the outer frame's top left changes from highlight to dark shadow.
    testkit::Press(testkit::ClientPoint(button->m_hWnd, 40, 15));
    Pump();
    testkit::Capture pressed = Shot(*button);
    EXPECT_EQ(pressed.ColorAt(0, 0), ::GetSysColor(COLOR_3DDKSHADOW));
    testkit::Release(testkit::ClientPoint(button->m_hWnd, 40, 15));
    Pump();
    EXPECT_EQ(Shot(*button).ColorAt(0, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(ButtonTest, ADefaultPushButtonGetsADarkFrameAroundItsRaisedFrames)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"OK", { 20, 20, 100, 50 }, BS_DEFPUSHBUTTON, JQ_BS_FOCUSRECT);
    testkit::Capture c = Shot(*button);
    const COLORREF dark = ::GetSysColor(COLOR_3DDKSHADOW);
    // The default button's own frame takes the outermost ring, and the two raised frames move
    // inwards by one pixel, from insets 0 and 1 to insets 1 and 2.
    ExpectFrame(c, 0, dark, dark, "default frame");
    ExpectFrame(c, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT), dark, "outer");
    ExpectFrame(c, 2, ::GetSysColor(COLOR_BTNFACE), ::GetSysColor(COLOR_BTNSHADOW), "inner");
}

TEST_F(ButtonTest, AnIconOnlyButtonCentresItsIconBothWays)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 20, 20, 60, 50 }, BS_PUSHBUTTON | BS_CENTER | BS_VCENTER);
    HBITMAP image = SolidImage(16, RGB(200, 0, 0));
    // A size of (0, 0) leaves the size to the image, so the icon reports 16 x 16. The second
    // handle, for the hot icon, is left empty.
    ASSERT_TRUE(button->SetIconFromHandles(CSize(0, 0), CJQWIconImageHandle(image), CJQWIconImageHandle()));
    EXPECT_EQ(button->GetIconSize(), CSize(16, 16));
    testkit::Capture c = Shot(*button);
    const RECT ink = Ink(c, { 0, 0, c.width, c.height }, ::GetSysColor(COLOR_BTNFACE));
    // The button is 40 x 30, so the icon starts at (12, 7) and covers columns 12 to 27 and rows 7
    // to 22. The pixel (20, 15) checked below lies well inside it.
    EXPECT_EQ(ink.left, (40 - 16) / 2);
    EXPECT_EQ(ink.top, (30 - 16) / 2);
    EXPECT_EQ(ink.right - ink.left, 16);
    EXPECT_EQ(ink.bottom - ink.top, 16);
    EXPECT_EQ(c.ColorAt(20, 15), RGB(200, 0, 0));

    // Without show-images the icon is neither drawn nor counted.
    button->ToggleThemeFlag();
    testkit::Capture hidden = Shot(*button);
    EXPECT_TRUE(testkit::AllPixels(hidden, { 0, 0, hidden.width, hidden.height }, ::GetSysColor(COLOR_BTNFACE)));
    // The flag is flipped, not set, so a second call brings the images back.
    button->ToggleThemeFlag();
    // The button goes before the bitmap it was given, so the handle stays valid for as long as the
    // button lives.
    button.reset();
    ::DeleteObject(image);
}

TEST_F(ButtonTest, OfficeXPColoursComeFromTheColourTableAndItsTextStaysPut)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"Go", { 20, 20, 100, 50 }, BS_PUSHBUTTON, JQ_BS_OFFICEXP);
    auto* theme = dynamic_cast<CJQButtonThemeOfficeXP*>(button->GetButtonTheme());
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->m_nTheme, 1);
    CJQWColorManager* colors = GetColorManager();
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    testkit::Capture idle = Shot(*button);
    EXPECT_EQ(idle.ColorAt(0, 0), face); // no frame when not framed
    // Skips the outermost ring, where the border appears once the button is hot or pressed, so the
    // text is measured over the same area in both states.
    const RECT text = Ink(idle, { 1, 1, idle.width - 1, idle.height - 1 }, face);

    // Setting the field is enough for the hot look here, because Shot repaints from the current
    // state and no mouse has to be moved.
    button->m_bHot = TRUE;
    testkit::Capture hot = Shot(*button);
    ExpectFrame(hot, 0, colors->GetColor(32), colors->GetColor(32), "hot border");
    // The pixel (3, 3) is inside the border and away from the centred text, so it shows the plain
    // background of each state.
    EXPECT_EQ(hot.ColorAt(3, 3), colors->GetColor(31));
    button->m_bHot = FALSE;

    button->SendMessage(BM_SETSTATE, TRUE);
    testkit::Capture pressed = Shot(*button);
    ExpectFrame(pressed, 0, colors->GetColor(32), colors->GetColor(32), "pressed border");
    EXPECT_EQ(pressed.ColorAt(3, 3), colors->GetColor(33));
    // The pressed background replaces the face colour, so the text has to be looked for against
    // colour 33. Against the face colour the whole area would count as ink.
    const RECT still = Ink(pressed, { 1, 1, pressed.width - 1, pressed.height - 1 }, colors->GetColor(33));
    EXPECT_EQ(still.left, text.left);
    EXPECT_EQ(still.top, text.top);
    button->SendMessage(BM_SETSTATE, FALSE);

    button->m_bChecked = TRUE;
    EXPECT_EQ(Shot(*button).ColorAt(3, 3), colors->GetColor(36));
    button->m_bChecked = FALSE;

    // Flat colours: the border and both backgrounds.
    button->SetFlatColors(RGB(1, 2, 3), RGB(10, 20, 30), RGB(40, 50, 60));
    button->m_bHot = TRUE;
    testkit::Capture custom = Shot(*button);
    ExpectFrame(custom, 0, RGB(1, 2, 3), RGB(1, 2, 3), "custom border");
    EXPECT_EQ(custom.ColorAt(3, 3), RGB(10, 20, 30));
}

TEST_F(ButtonTest, FlatColoursChangeNothingOutsideTheOfficeXPLook)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"Go", { 20, 20, 100, 50 }, BS_PUSHBUTTON, JQ_BS_FLAT);
    CJQButtonTheme* theme = button->GetButtonTheme();
    // Read before the setter runs, so the comparison is with what the style held and not with a
    // system colour it might not be using.
    const COLORREF light = theme->m_crLight, shadow = theme->m_crShadow;
    button->SetFlatColors(RGB(1, 2, 3), RGB(10, 20, 30), RGB(40, 50, 60));
    EXPECT_EQ(COLORREF(theme->m_crLight), light);
    EXPECT_EQ(COLORREF(theme->m_crShadow), shadow);
    // The colour setters reach the style; without one the shared face colour answers.
    button->SetFaceColor(RGB(9, 9, 9));
    EXPECT_EQ(button->GetFaceColor(), RGB(9, 9, 9));
}

TEST_F(ButtonTest, Office2003TakesTheSchemesColoursAndTheSilverBorderAsWritten)
{
    struct Case {
        const char16_t* color;
        int scheme;
        COLORREF face, shadow, border;
    };
    const Case cases[] = {
        { u"NormalColor", 1, RGB(169, 199, 240), RGB(127, 157, 185), RGB(0, 0, 128) },
        { u"HomeStead", 2, RGB(197, 212, 159), RGB(164, 185, 127), RGB(63, 93, 56) },
        { u"Metallic", 3, RGB(192, 192, 211), RGB(165, 172, 178), RGB(75, 75, 11) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheme);
        FakeThemeModule fake;
        fake.active = true;
        fake.colorName = c.color;
        // The fake theme has to be in place before RefreshMetrics, since the scheme and the
        // colours checked below follow from the colour name it reports.
        fake.Install();
        // The two variants differ in their face: the plain one keeps the system's button face,
        // while the framed one takes the scheme's own.
        CJQButtonThemeOffice2003 plain(FALSE), framed(TRUE);
        plain.RefreshMetrics();
        framed.RefreshMetrics();
        // Stops at a wrong scheme, as every colour after it would then be compared with the values
        // of another one.
        ASSERT_EQ(GetColorManager()->GetCurrentSystemTheme(), c.scheme);
        EXPECT_EQ(COLORREF(plain.m_crFace), ::GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(COLORREF(framed.m_crFace), c.face);
        EXPECT_EQ(COLORREF(plain.m_crShadow), c.shadow);
        EXPECT_EQ(COLORREF(plain.m_crLight), c.border);
        EXPECT_EQ(COLORREF(plain.m_crHotBack), RGB(255, 238, 194));
        EXPECT_EQ(COLORREF(plain.m_crPressedBack), RGB(254, 128, 62));
        EXPECT_EQ(COLORREF(plain.m_crCheckedBack), RGB(255, 192, 111));
        EXPECT_EQ(COLORREF(plain.m_crText), RGB(0, 0, 0));
        EXPECT_FALSE(plain.m_bOffsetWhenPressed);
    }
    // The modules are reset first and the colour manager refreshed second, so that it reads the
    // scheme without the last fake and later tests do not inherit the Metallic colours.
    platform::modules::Reset();
    RefreshColorManager();
}

TEST_F(ButtonTest, Office2003DrawsItsHotGradientTopToBottomInsideTheBorder)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 20, 20, 100, 60 });
    auto* style = new CJQButtonThemeOffice2003(FALSE);
    // Fixes the look's theme directly, so the gradient does not depend on the scheme of the
    // desktop. The button takes the style over; the test never deletes it.
    style->m_nTheme = 2;
    button->SetStyle(style);
    button->m_bHot = TRUE;
    testkit::Capture c = Shot(*button);
    ExpectFrame(c, 0, style->m_crLight, style->m_crLight, "border");
    // From (255, 242, 200) at the top to (255, 212, 151) at the bottom; the border hides the ends.
    auto near = [](COLORREF a, COLORREF b) {
        // Red is 255 at both ends, so only green and blue are compared. The tolerance covers the
        // rows hidden by the border: over 40 rows green falls by 30 and blue by 49, roughly one
        // step a row.
        return std::abs(int(GetGValue(a)) - int(GetGValue(b))) <= 2 && std::abs(int(GetBValue(a)) - int(GetBValue(b))) <= 3;
    };
    EXPECT_TRUE(near(c.ColorAt(10, 1), RGB(255, 242, 200)));
    EXPECT_TRUE(near(c.ColorAt(10, c.height - 2), RGB(255, 212, 151)));
    // Begins at row 2 so that the row above it is already inside the border. Equal neighbours are
    // allowed, as 30 steps of green do not suffice for a change in each row.
    for (int y = 2; y < c.height - 1; ++y)
        EXPECT_LE(GetGValue(c.ColorAt(10, y)), GetGValue(c.ColorAt(10, y - 1))) << y;
    EXPECT_EQ(c.ColorAt(5, 1), c.ColorAt(60, 1)); // one colour per row
}

TEST_F(ButtonTest, PrintClientDrawsOnlyWithTheClientFlag)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 0, 0, 30, 20 }, BS_PUSHBUTTON, JQ_BS_SEMIFLAT);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    // Made compatible with the screen and not with dc: a new memory context holds a monochrome
    // bitmap, and one made to match it could not carry the colours.
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 30, 20);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // The bitmap is filled with black first, so a pixel that the button fails to paint cannot pass
    // for one of the expected colours.
    RECT all { 0, 0, 30, 20 };
    ::FillRect(dc, &all, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(button->SendMessage(WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT), 1);
    EXPECT_EQ(::GetPixel(dc, 0, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(::GetPixel(dc, 29, 19), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(::GetPixel(dc, 10, 10), ::GetSysColor(COLOR_BTNFACE));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

// A focused button printed into a caller's device context draws its focus rectangle and hands the
// context back with the caller's text colour and background mode.
TEST_F(ButtonTest, AFocusedButtonPrintedIntoACallersContextLeavesItsColoursAlone)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"Go", { 0, 0, 80, 25 });
    ASSERT_TRUE(button->GetThemeStyleFlags() & JQ_BS_FOCUSRECT);
    // Focus rectangles stay hidden while the window's UI state says so, and a new window starts
    // that way. Without this message the button would have focus but draw no rectangle.
    button->SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL));
    button->SetFocus();
    ASSERT_EQ(::GetFocus(), button->m_hWnd);
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 80, 25);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    // An unusual text colour and the opaque mode, so that a context left with other settings by
    // the drawing would be noticed.
    const COLORREF callers = RGB(12, 34, 56);
    ::SetTextColor(dc, callers);
    ::SetBkMode(dc, OPAQUE);
    EXPECT_EQ(button->SendMessage(WM_PRINTCLIENT, WPARAM(dc), PRF_CLIENT), 1);
    EXPECT_EQ(::GetTextColor(dc), callers);
    EXPECT_EQ(::GetBkMode(dc), OPAQUE);
    // The focus rectangle is there: dotted, two pixels in on a flat button, over the face.
    int dots = 0;
    // Row 2 is looked at from column 2 to 77, which makes 76 pixels. A dotted line colours about
    // half of them, so more than 20 is met with room to spare and does not depend on where the
    // dots begin.
    for (int x = 2; x < 78; ++x)
        dots += ::GetPixel(dc, x, 2) != ::GetSysColor(COLOR_BTNFACE);
    EXPECT_GT(dots, 20);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

TEST_F(ButtonTest, TheButtonAsksForDialogKeysLikeADefaultButtonOnlyWhenOwnerDrawnAndFocused)
{
    Parent parent(200, 100);
    auto drawn = Make(parent, u"A", { 0, 0, 30, 20 }, BS_OWNERDRAW);
    auto plain = Make(parent, u"B", { 40, 0, 70, 20 }, BS_PUSHBUTTON, DWORD(-1), 101);
    EXPECT_TRUE(drawn->m_bOwnerDrawn);
    // Without focus the owner-drawn button claims no default role. Once focused it adds
    // DLGC_DEFPUSHBUTTON, as the next request shows.
    EXPECT_EQ(drawn->SendMessage(WM_GETDLGCODE), DLGC_BUTTON);
    drawn->SetFocus();
    EXPECT_EQ(drawn->SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
    EXPECT_EQ(plain->SendMessage(WM_GETDLGCODE), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
}

TEST_F(ButtonTest, IconsFromResourcesAndAMissingHotIconKeepsThePresentOne)
{
    HMODULE module = platform::modules::Register(u"toolkit_button_test_module", {});
    std::string message;
    ASSERT_TRUE(platform::resources::RegisterModuleTable(module, ButtonTestResources, &message)) << message;
    // The module's resource table has to be registered before this, because the icon and bitmap
    // ids below are looked up in the module set here.
    AfxSetResourceHandle(module);
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 20, 20, 60, 50 }, BS_PUSHBUTTON | BS_CENTER | BS_VCENTER);
    ASSERT_TRUE(button->SetIconFromResourceIds(CSize(16, 16), IDI_GREEN, IDI_ORANGE));
    // Kept to compare by address later: a load that fails has to leave this very object in place,
    // not an equal copy.
    CJQWImageManagerIcon* icon = button->GetIcon();
    EXPECT_EQ(Shot(*button).ColorAt(20, 15), RGB(0, 160, 0));
    button->m_bHot = TRUE;
    EXPECT_EQ(Shot(*button).ColorAt(20, 15), RGB(250, 140, 0));
    button->m_bHot = FALSE;

    // The first id exists and only the hot one is missing, yet the whole call fails. Normal and
    // hot icons are replaced together or not at all.
    EXPECT_FALSE(button->SetIconFromResourceIds(CSize(16, 16), IDI_ORANGE, 4711));
    EXPECT_FALSE(button->SetIconFromResourceIds(CSize(16, 16), 4711));
    EXPECT_EQ(button->GetIcon(), icon);
    EXPECT_EQ(Shot(*button).ColorAt(20, 15), RGB(0, 160, 0));
    EXPECT_TRUE(button->SetIconFromResourceNames(CSize(16, 16), MAKEINTRESOURCEW(IDI_ORANGE)));
    EXPECT_EQ(Shot(*button).ColorAt(20, 15), RGB(250, 140, 0));

    // A bitmap without alpha: its top-left colour turns transparent.
    EXPECT_TRUE(button->SetBitmapFromResource(CSize(16, 16), IDB_KEYED));
    testkit::Capture keyed = Shot(*button);
    EXPECT_EQ(keyed.ColorAt(20, 15), RGB(0, 0, 200));
    // The 16 x 16 image starts at (12, 7) in the 40 x 30 button, so this is the image's pixel (1,
    // 1).
    EXPECT_EQ(keyed.ColorAt(13, 8), ::GetSysColor(COLOR_BTNFACE)); // a key-coloured corner of the image
    EXPECT_FALSE(button->SetBitmapFromResource(CSize(16, 16), 4711));
    // A bitmap with alpha is drawn through it, as is a picture held only as a "PNG" resource.
    for (const UINT id : { UINT(IDB_ALPHA), UINT(IDB_PNG_ONLY) }) {
        // Puts the blue picture back before each load. Otherwise the second round would find the
        // green pixel left by the first and pass even if its own load changed nothing.
        EXPECT_TRUE(button->SetBitmapFromResource(CSize(16, 16), IDB_KEYED));
        EXPECT_TRUE(button->SetBitmapFromResource(CSize(16, 16), id)) << id;
        testkit::Capture alpha = Shot(*button);
        EXPECT_EQ(alpha.ColorAt(20, 15), RGB(0, 120, 0)) << id;
        EXPECT_EQ(alpha.ColorAt(13, 8), ::GetSysColor(COLOR_BTNFACE)) << id;
    }
    AfxSetResourceHandle(nullptr); // the program's own again, whatever its handle is by then
}

TEST_F(ButtonTest, AColourChangeOfTheSystemReachesTheStyle)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 20, 20, 60, 50 }, BS_PUSHBUTTON, JQ_BS_FLAT);
    EXPECT_EQ(Shot(*button).ColorAt(5, 5), ::GetSysColor(COLOR_BTNFACE));
    {
        // The changed system colours last only for this block; the message sent after it makes the
        // button read the restored ones.
        ScopedSystemModel model;
        model.UseClassicColors();
        // If the classic face had the same colour as the desktop's, the check below would pass
        // without any refresh.
        ASSERT_NE(::GetSysColor(COLOR_BTNFACE), RGB(236, 233, 216));
        button->SendMessage(WM_SYSCOLORCHANGE);
        EXPECT_EQ(Shot(*button).ColorAt(5, 5), ::GetSysColor(COLOR_BTNFACE));
    }
    // The colour table is the process's: back to the desktop's colours for the tests after.
    button->SendMessage(WM_SYSCOLORCHANGE);
    EXPECT_EQ(Shot(*button).ColorAt(5, 5), RGB(236, 233, 216));
}

TEST_F(ButtonTest, TextLayoutByAlignmentAndByTheUsersPositions)
{
    Parent parent(300, 100);
    auto button = Make(parent, u"&Save && Exit", { 10, 10, 210, 40 }, BS_PUSHBUTTON | BS_LEFT);
    // TRUE gives the text as shown, with the mnemonic mark removed and the doubled ampersand made
    // single. FALSE gives it as it was set.
    EXPECT_EQ(button->GetButtonText(TRUE), u"Save & Exit");
    EXPECT_EQ(button->GetButtonText(FALSE), u"&Save && Exit");
    CJQButtonTheme* theme = button->GetButtonTheme();
    const CRect client(0, 0, 200, 30);
    const CSize text(50, 13);
    // Vertically (30 - 13) / 2 is 8.5, cut down to 8. Horizontally the text starts at 12, a margin
    // of 4 plus 8 more for left alignment.
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()), CPoint(4 + 8, 8));
    // BS_CENTER is BS_LEFT and BS_RIGHT together, so removing it clears whichever alignment was
    // set before the new one is added.
    button->ModifyStyle(BS_CENTER, BS_RIGHT);
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()), CPoint(200 - 4 - 50, 8));
    button->ModifyStyle(BS_CENTER, 0);
    // With no alignment bit the text is centred between the margins: 4 + (200 - 4 - 50 - 4) / 2 is
    // 75.
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()), CPoint(4 + (200 - 4 - 50 - 4) / 2, 8));
    // With a 16 x 16 icon beside the text.
    HBITMAP image = SolidImage(16, RGB(1, 2, 3));
    button->SetIconFromHandles(CSize(0, 0), CJQWIconImageHandle(image), CJQWIconImageHandle(), FALSE);
    // The icon's 16 pixels join the left margin of 4, so the centring starts from 20 and gives 20
    // + 126 / 2, which is 83.
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()), CPoint(20 + (200 - 4 - 50 - 20) / 2, 8));
    button->ModifyStyle(BS_CENTER, BS_LEFT);
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()), CPoint(4 + 8 + 16, 8));
    // Image above the text: the text moves down by half the icon and half the gap.
    button->SetThemeStyleFlags(JQ_BS_IMAGEABOVETEXT | JQ_BS_FOCUSRECT, FALSE);
    // Half the icon is 8 and half the gap 4, which moves the text from 8 to 20.
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()).y, 8 + 8 + 4);
    // Positions given by the user replace the computed ones, whatever the alignment and the icon.
    // The first point is the image's, the second the text's.
    button->SetImageTextLayout(CPoint(3, 4), CPoint(30, 9), FALSE);
    EXPECT_EQ(theme->CalcTextPos(client, text, button.get()), CPoint(30, 9));
    EXPECT_EQ(theme->CalcImagePos(nullptr, client, button.get()), CPoint(3, 4));
    button.reset();
    ::DeleteObject(image);
}

TEST_F(ButtonTest, ATransparentControlGetsTheParentsPixelsUnderIt)
{
    Parent parent(200, 100);
    auto button = Make(parent, u"", { 20, 20, 60, 50 });
    // Lets the windows paint, so the parent has a finished picture to copy.
    Pump();
    CJQThemeManagerStyle* style = button->CJQThemeManagerStyleHost::GetStyle();
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 40, 30);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    RECT all { 0, 0, 40, 30 };
    ::FillRect(dc, &all, HBRUSH(::GetStockObject(BLACK_BRUSH)));
    EXPECT_FALSE(style->DrawTransparentBackground(CDC::FromHandle(dc), button.get())); // not transparent
    button->ModifyStyleEx(0, WS_EX_TRANSPARENT);
    EXPECT_TRUE(style->DrawTransparentBackground(CDC::FromHandle(dc), button.get()));
    // What the parent shows there, the control's own last picture included.
    EXPECT_EQ(::GetPixel(dc, 0, 0), testkit::ClientPixel(parent.m_hWnd, 20, 20));
    EXPECT_EQ(::GetPixel(dc, 39, 29), testkit::ClientPixel(parent.m_hWnd, 59, 49));
    // The context was filled with black, so this shows that something really was copied.
    EXPECT_NE(::GetPixel(dc, 39, 29), RGB(0, 0, 0));
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    // Has no window behind it and therefore no parent to take a picture of, which has to be
    // reported as a failure.
    CWnd orphan;
    EXPECT_FALSE(style->TakeParentSnapshot(&orphan));
}

// One picture per look: a row of buttons in the states a user meets.
TEST_F(ButtonTest, GoldenButtonStatesUnderEachLook)
{
    struct Look {
        const char* name;
        DWORD flags;
        int theme; // -1: by the flags
    };
    const Look looks[] = {
        { "classic_raised", JQ_BS_FOCUSRECT, -1 },
        { "classic_flat", JQ_BS_FLAT | JQ_BS_FOCUSRECT, -1 },
        { "classic_semiflat_checker", JQ_BS_SEMIFLAT | JQ_BS_CHECKERPRESSED | JQ_BS_FOCUSRECT, -1 },
        { "office_xp", JQ_BS_OFFICEXP | JQ_BS_FOCUSRECT, -1 },
        { "office_2003", JQ_BS_FOCUSRECT, 2 },
    };
    // The order matters, since the states are given by index further down: 1 is made hot, 2
    // pushed, 3 checked, 4 disabled, 5 created as the default button and 6 focused.
    const WCHAR* labels[] = { u"&Normal", u"Hot", u"Pressed", u"Checked", u"Disabled", u"Default", u"Focus" };
    // One bitmap serves all buttons of all looks, so it is deleted only after the loop, when the
    // last of them is gone.
    HBITMAP image = SolidImage(12, RGB(30, 120, 200));
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        // Each button is 72 wide with a gap of 4. The seventh starts at 4 + 6 * 76 = 460 and ends
        // at 532, which leaves a gap of 4 in a width of 536.
        Parent parent(7 * 76 + 4, 34);
        std::vector<std::unique_ptr<CJQButton>> buttons;
        for (int i = 0; i < 7; ++i) {
            const DWORD style = i == 5 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            auto b = Make(parent, labels[i], { 4 + i * 76, 4, 4 + i * 76 + 72, 30 }, style, look.flags, 100 + i);
            // The Office 2003 look is not chosen by a flag here but by giving each button a style
            // of its own, which it then holds.
            if (look.theme >= 0) {
                auto* style2003 = new CJQButtonThemeOffice2003(TRUE);
                style2003->m_nTheme = look.theme;
                b->SetStyle(style2003);
            }
            b->SetIconFromHandles(CSize(0, 0), CJQWIconImageHandle(image), CJQWIconImageHandle(), FALSE);
            buttons.push_back(std::move(b));
        }
        buttons[1]->m_bHot = TRUE;
        buttons[2]->SendMessage(BM_SETSTATE, TRUE);
        buttons[3]->m_bChecked = TRUE;
        buttons[4]->EnableWindow(FALSE);
        ::SendMessage(parent.m_hWnd, WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
        // Done last and after the cues are switched on for the parent's windows, so that the focus
        // rectangle is part of the picture.
        buttons[6]->SetFocus();
        ::RedrawWindow(parent.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        // One capture of the parent takes in the whole row, and each look is compared with its own
        // file, for instance button_office_xp.png.
        const testkit::Capture shot = testkit::CaptureClient(parent.m_hWnd);
        EXPECT_TRUE(testkit::MatchesGolden(shot, std::string(VORNALT_TEST_DATA_DIR "/../goldens/button_") + look.name +
                                                     ".png"));
    }
    ::DeleteObject(image);
}

// Each thread has its own manager, shared factories and styles, gone when the thread ends; a
// factory's new style reaches every host that uses it.
TEST_F(ButtonTest, ThemeManagersFactoriesAndStylesBelongToTheirThread)
{
    CJQThemeManager* mine = GetThemeManager();
    EXPECT_EQ(mine, GetThemeManager());
    CJQThemeManagerStyleFactory* shared = mine->GetFactory(RUNTIME_CLASS(CountedFactory));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(mine->GetFactory(RUNTIME_CLASS(CountedFactory)), shared);

    CJQThemeManager* theirs = nullptr;
    CJQThemeManagerStyleFactory* theirFactory = nullptr;
    CJQThemeManagerStyle* theirStyle = nullptr;
    FrameworkCounts afterTheirs;
    std::thread([&] {
        // Made before the thread's manager, so gone after it: it sees what the manager took along.
        struct Report {
            FrameworkCounts* into;
            ~Report() { *into = g_counts; }
        };
        // Objects local to a thread are destroyed in the reverse order of their construction.
        // Reaching this line before the first GetThemeManager call is what makes the report run
        // last; moved below it, it would copy the counts too early.
        thread_local Report report { &afterTheirs };
        (void)report;
        theirs = GetThemeManager();
        // Set before the host asks for its style, so that the factory is told theme 1 when it
        // creates it.
        theirs->SetTheme(1);
        CountedHost host;
        theirFactory = host.GetFactory();
        theirStyle = host.GetStyle();
        // Inside the lambda a failed assertion leaves only the thread's function; the checks after
        // the join still run.
        ASSERT_NE(theirStyle, nullptr);
        EXPECT_EQ(theirStyle->m_nTheme, 1);
        EXPECT_EQ(theirStyle->m_pFactory, theirFactory);
        EXPECT_EQ(g_counts.factoriesGone, 0);
    }).join();
    // The other thread's manager and factory are gone by now, so their pointers may be compared
    // but no longer followed.
    EXPECT_NE(theirs, mine);
    EXPECT_NE(theirFactory, shared);
    EXPECT_EQ(afterTheirs.factoriesGone, 1);
    EXPECT_EQ(afterTheirs.stylesGone, 1);
    EXPECT_EQ(g_counts.factoriesGone, 0); // this thread's factory lives on

    CountedHost first, second;
    CJQThemeManagerStyle* old = first.GetStyle();
    EXPECT_EQ(old->m_nTheme, 0);
    EXPECT_EQ(second.GetStyle(), old);
    // Without a style of its own, taking none away changes nothing and tells no one.
    first.SetStyle(nullptr);
    EXPECT_EQ(first.changes, 0);
    auto* next = new CountedStyle;
    // Counted just before the swap, so the difference of one is the old shared style, which the
    // factory deletes when it takes the new one. The pointer named old must not be used
    // afterwards.
    const int goneBefore = g_counts.stylesGone;
    shared->SetStyle(next);
    EXPECT_EQ(g_counts.stylesGone, goneBefore + 1);
    EXPECT_EQ(next->m_pFactory, shared);
    EXPECT_EQ(first.changes, 1);
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(second.GetStyle(), next);
    // A host's own style leaves the other host on the shared one, and tells only its own host.
    first.SetStyle(new CountedStyle);
    EXPECT_EQ(first.changes, 2);
    EXPECT_EQ(second.changes, 1);
    EXPECT_NE(first.GetStyle(), next);
    // A host given its own style also stops using the shared factory. That is why the next style
    // set on the shared one passes it by.
    EXPECT_NE(first.GetFactory(), shared);
    shared->SetStyle(new CountedStyle);
    EXPECT_EQ(first.changes, 2);
    EXPECT_EQ(second.changes, 2);
}

// The style draws with the states the button is in, as the owner-draw record carries them.
TEST_F(ButtonTest, TheStyleDrawsWithTheButtonsStates)
{
    // Notes what it is asked to draw and then draws as usual, so the button's painting is not
    // disturbed by being watched.
    struct Recording : CJQButtonTheme {
        void DrawButton(DRAWITEMSTRUCT* item, CJQButton* button) override
        {
            // Copies the record, because the pointer is good only during the call and the test
            // reads the values after it.
            last = *item;
            ++draws;
            CJQButtonTheme::DrawButton(item, button);
        }
        DRAWITEMSTRUCT last {};
        int draws = 0;
    };
    Parent parent(200, 100);
    auto button = Make(parent, u"&Go", { 10, 10, 90, 35 }, BS_PUSHBUTTON, DWORD(-1), 123);
    auto* style = new Recording;
    button->SetStyle(style);
    auto drawn = [&] {
        const int before = style->draws;
        Shot(*button);
        // More than one drawing per shot is allowed, but none is not: itemState would then be left
        // over from an earlier step.
        EXPECT_GT(style->draws, before);
        return style->last.itemState;
    };
    // Only these states are compared; other bits in the record do not affect the result.
    const UINT kept = ODS_FOCUS | ODS_SELECTED | ODS_DISABLED | ODS_NOACCEL | ODS_NOFOCUSRECT;
    // A new window hides its keyboard cues until the keyboard is used.
    EXPECT_EQ(drawn() & kept, UINT(ODS_NOACCEL | ODS_NOFOCUSRECT));
    EXPECT_EQ(style->last.CtlType, UINT(ODT_BUTTON));
    EXPECT_EQ(style->last.CtlID, 123u);
    EXPECT_EQ(CRect(style->last.rcItem), CRect(0, 0, 80, 25));

    struct Step {
        const char* what;
        std::function<void()> act;
        UINT states;
    };
    // The steps build on each other and must stay in this order. "released" still expects the
    // focus set two steps before, and "disabled" expects nothing else because "unfocused" came
    // first.
    const Step steps[] = {
        { "cues shown",
          [&] { button->SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL)); }, 0 },
        { "focused", [&] { button->SetFocus(); }, ODS_FOCUS },
        { "pushed", [&] { button->SendMessage(BM_SETSTATE, TRUE); }, ODS_FOCUS | ODS_SELECTED },
        { "released", [&] { button->SendMessage(BM_SETSTATE, FALSE); }, ODS_FOCUS },
        { "cues hidden",
          [&] { button->SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL)); },
          ODS_FOCUS | ODS_NOFOCUSRECT | ODS_NOACCEL },
        { "cues shown again",
          [&] { button->SendMessage(WM_UPDATEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS | UISF_HIDEACCEL)); },
          ODS_FOCUS },
        { "unfocused", [&] { ::SetFocus(parent.m_hWnd); }, 0 },
        { "disabled", [&] { button->EnableWindow(FALSE); }, ODS_DISABLED },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(drawn() & kept, step.states) << step.what;
        // The pushed state never hides the button, even for a moment that outlasts the message.
        EXPECT_TRUE(button->CWnd::GetStyle() & WS_VISIBLE) << step.what;
    }
    EXPECT_EQ(button->GetButtonText(TRUE), CString(u"Go"));
    EXPECT_EQ(button->GetButtonText(FALSE), CString(u"&Go"));
    // Changes the caption of a living button, which shows that GetButtonText reads the window's
    // present text. The doubled ampersand stays as one, and the single one before the P
    // disappears.
    button->SetWindowText(u"Salt && &Pepper");
    EXPECT_EQ(button->GetButtonText(TRUE), CString(u"Salt & Pepper"));
}

// A button whose factory kind makes no style has no theme: colour setters change nothing and its
// face colour is the shared one.
TEST_F(ButtonTest, AButtonWithoutAStyleHasNoThemeAndTheSharedFaceColour)
{
    Parent parent(200, 100);
    // Lives on the stack after the parent and so is destroyed before it.
    CJQButton button(RUNTIME_CLASS(CJQThemeManagerStyleFactory));
    ASSERT_TRUE(button.Create(u"Bare", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 35), &parent, 100));
    EXPECT_FALSE(button.HasTheme());
    // These setters have no style to write to and must get by without one, which is why the face
    // colour is checked after both calls.
    button.SetFaceColor(RGB(1, 2, 3));
    button.SetColors(RGB(1, 2, 3), RGB(4, 5, 6), RGB(7, 8, 9), RGB(10, 11, 12));
    EXPECT_EQ(button.GetFaceColor(), GetGlobalAuxData().clrBtnFace);
    EXPECT_FALSE(button.HasTheme());
    Shot(button); // draws nothing, and does not fail
}

} // namespace
