// The colour, font and folder dialogs through their real windows, driven by injected input.

#include "ControlTestSupport.h"
#include "PermissionPowers.h"

#include "platform/base/Unicode.h"
#include "platform/controls/CommonDialogs.h"
#include "platform/testkit/CommonDialogs.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;

class ChooserTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        RegisterControlClasses();
        m_owner = CreateWindowExW(0, WC_STATICW, u"owner", WS_POPUP | WS_VISIBLE, 50, 50, 700, 500, nullptr, nullptr,
            nullptr, nullptr);
        Pump();
    }
    void TearDown() override
    {
        DestroyWindow(m_owner);
        DesktopTest::TearDown();
    }
    static HWND TheDialog(const WCHAR* title)
    {
        testkit::WindowQuery query;
        query.className = u"#32770";
        query.text = title;
        query.visibleOnly = true;
        return testkit::FindTopLevel(query);
    }
    // Replaces an edit's text the way a user does: click, select all with Shift+End, type.
    static void Retype(HWND edit, const std::u16string& text)
    {
        testkit::Click(testkit::Center(edit));
        testkit::Key(VK_HOME);
        testkit::Key(VK_END, testkit::Shift);
        testkit::TypeText(text);
    }
    // Each name typed into the picker's field and Enter: the box it tells (the picker then left
    // with Escape), or none and the name chosen.
    struct FolderCase {
        std::u16string typed;
        std::u16string box; // none: the folder is chosen
    };
    void TypeIntoThePicker(const std::vector<FolderCase>& cases)
    {
        for (const FolderCase& c : cases) {
            SCOPED_TRACE(Utf16ToUtf8(c.typed.substr(0, 300)));
            testkit::MessageBoxRecorder boxes;
            boxes.AnswerNext(IDOK);
            WCHAR name[MAX_PATH] {};
            BROWSEINFOW info {};
            info.hwndOwner = m_owner;
            info.pszDisplayName = name;
            info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
            Idle().Then([&] { testkit::PickFolder(c.typed); });
            // A picker that closed on the name leaves its Escape to no later case.
            auto closed = std::make_shared<bool>(false);
            if (!c.box.empty())
                Idle().Then([closed] {
                    if (!*closed)
                        testkit::Key(VK_ESCAPE);
                });
            PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
            *closed = true;
            WCHAR path[MAX_PATH] {};
            if (list) {
                SHGetPathFromIDListW(list, path);
                ILFree(list);
            }
            EXPECT_EQ(std::u16string(path), c.box.empty() ? c.typed : u"");
            if (c.box.empty()) {
                EXPECT_TRUE(boxes.Boxes().empty()) << (boxes.Boxes().empty() ? "" : Utf16ToUtf8(boxes.Boxes()[0].text));
            } else if (boxes.Boxes().size() != 1u) {
                ADD_FAILURE() << boxes.Boxes().size() << " boxes, not one: " << Utf16ToUtf8(c.box);
            } else {
                EXPECT_EQ(boxes.Boxes()[0].text, c.box);
                // The box that tells a folder not there, with the reason in its text.
                EXPECT_EQ(boxes.Boxes()[0].caption, u"Browse For Folder");
                EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_OK | MB_ICONWARNING));
            }
        }
    }
    HWND m_owner = nullptr;
};

// ---- Colour ----------------------------------------------------------------------------------

TEST_F(ChooserTest, ColourStartsFromTheCallersValueAndReturnsTheChoice)
{
    COLORREF custom[16];
    std::fill(std::begin(custom), std::end(custom), RGB(255, 255, 255));
    CHOOSECOLORW cc {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = m_owner;
    cc.rgbResult = RGB(12, 34, 56);
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_FULLOPEN;
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Color");
        ASSERT_TRUE(dialog) << testkit::DescribeTree();
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kColorDialogRed)), u"12");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kColorDialogGreen)), u"34");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kColorDialogBlue)), u"56");
        EXPECT_EQ(testkit::ClientPixel(GetDlgItem(dialog, kColorDialogPreview), 20, 20), RGB(12, 34, 56));
        EXPECT_FALSE(IsWindowEnabled(m_owner)) << "modal to its owner";
        // A basic swatch, then a typed blue.
        testkit::Click(testkit::Center(GetDlgItem(dialog, kColorDialogFirstBasic + 8)));
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Color");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kColorDialogRed)), u"255");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kColorDialogBlue)), u"0");
        Retype(GetDlgItem(dialog, kColorDialogBlue), u"128");
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Color");
        EXPECT_EQ(testkit::ClientPixel(GetDlgItem(dialog, kColorDialogPreview), 20, 20), RGB(255, 0, 128));
        testkit::Click(testkit::Center(GetDlgItem(dialog, kColorDialogAddCustom)));
        testkit::Click(testkit::Center(GetDlgItem(dialog, IDOK)));
    });
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(255, 0, 128));
    EXPECT_EQ(custom[0], RGB(255, 0, 128));
    EXPECT_EQ(custom[1], RGB(255, 255, 255));
    EXPECT_TRUE(IsWindowEnabled(m_owner));

    // The kit's helper types the values.
    Idle().Then([&] { testkit::PickColor(RGB(7, 8, 9)); });
    ASSERT_TRUE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(7, 8, 9));

    // Cancel leaves the colour alone.
    Idle().Then([&] { testkit::Key(VK_ESCAPE); });
    cc.rgbResult = RGB(1, 2, 3);
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    EXPECT_EQ(CommDlgExtendedError(), 0u);

    cc.lStructSize = 4;
    EXPECT_FALSE(ChooseColorW(&cc));
    EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

// ---- Font ------------------------------------------------------------------------------------

int Collect(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data)
{
    reinterpret_cast<std::set<std::u16string>*>(data)->insert(font->lfFaceName);
    return 1;
}

TEST_F(ChooserTest, FontReturnsTheLogfont)
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    std::set<std::u16string> faces;
    LOGFONTW query {};
    query.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(screen, &query, Collect, LPARAM(&faces), 0);
    ReleaseDC(nullptr, screen);
    ASSERT_GE(faces.size(), 2u);
    const std::u16string face = *std::next(faces.begin());

    LOGFONTW font {};
    font.lfHeight = -((10 * dpi + 36) / 72);
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    std::copy(face.begin(), face.end(), font.lfFaceName);
    CHOOSEFONTW cf {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = m_owner;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL;
    cf.rgbColors = RGB(128, 0, 0);
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Font");
        ASSERT_TRUE(dialog);
        HWND families = GetDlgItem(dialog, kFontDialogFamily);
        WCHAR selected[64] {};
        SendMessage(families, LB_GETTEXT, SendMessage(families, LB_GETCURSEL, 0, 0), LPARAM(selected));
        EXPECT_EQ(std::u16string(selected), face);
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFontDialogSize)), u"10");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFontDialogColor)), u"Maroon");
        HWND styles = GetDlgItem(dialog, kFontDialogStyle);
        RECT boldItalic {};
        SendMessage(styles, LB_GETITEMRECT, 3, LPARAM(&boldItalic));
        testkit::Click(testkit::ClientPoint(styles, boldItalic.left + 10, (boldItalic.top + boldItalic.bottom) / 2));
        Retype(GetDlgItem(GetDlgItem(dialog, kFontDialogSize), 1001), u"14");
        testkit::Click(testkit::Center(GetDlgItem(dialog, kFontDialogUnderline)));
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Font");
        EXPECT_EQ(IsDlgButtonChecked(dialog, kFontDialogUnderline), BST_CHECKED);
        testkit::Click(testkit::Center(GetDlgItem(dialog, IDOK)));
    });
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(std::u16string(font.lfFaceName), face);
    EXPECT_EQ(font.lfWeight, FW_BOLD);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfUnderline, 1);
    EXPECT_EQ(font.lfStrikeOut, 0);
    EXPECT_EQ(font.lfHeight, -((14 * dpi + 36) / 72));
    EXPECT_EQ(font.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(cf.iPointSize, 140);
    EXPECT_EQ(cf.rgbColors, RGB(128, 0, 0));
    EXPECT_EQ(cf.nFontType & (BOLD_FONTTYPE | ITALIC_FONTTYPE), BOLD_FONTTYPE | ITALIC_FONTTYPE);
}

// A colour set by the caller that is none of the sixteen named ones is shown as what it is and
// comes back unchanged: the default grey of a watermark is no "Black".
TEST_F(ChooserTest, AFontColourOutsideTheNamedOnesIsKept)
{
    LOGFONTW font {};
    font.lfWeight = FW_NORMAL;
    CHOOSEFONTW cf {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = m_owner;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS | CF_EFFECTS;
    cf.rgbColors = RGB(125, 125, 125);
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Font");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFontDialogColor)), u"Custom");
        testkit::Click(testkit::Center(GetDlgItem(dialog, IDOK)));
    });
    ASSERT_TRUE(ChooseFontW(&cf));
    EXPECT_EQ(cf.rgbColors, RGB(125, 125, 125));
}

// The colour and font dialogs open over the middle of their owner, not at its corner.
TEST_F(ChooserTest, ColourAndFontDialogsOpenCentredOnTheOwner)
{
    RECT owner {};
    GetWindowRect(m_owner, &owner);
    auto centred = [&owner](const WCHAR* title) {
        HWND dialog = TheDialog(title);
        ASSERT_TRUE(dialog);
        RECT r {};
        GetWindowRect(dialog, &r);
        EXPECT_NEAR((r.left + r.right) / 2, (owner.left + owner.right) / 2, 1) << Utf16ToUtf8(title);
        EXPECT_NEAR((r.top + r.bottom) / 2, (owner.top + owner.bottom) / 2, 1) << Utf16ToUtf8(title);
        testkit::Key(VK_ESCAPE);
    };
    CHOOSECOLORW cc {};
    COLORREF custom[16] {};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = m_owner;
    cc.lpCustColors = custom;
    Idle().Then([&] { centred(u"Color"); });
    EXPECT_FALSE(ChooseColorW(&cc));
    LOGFONTW font {};
    CHOOSEFONTW cf {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = m_owner;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS;
    Idle().Then([&] { centred(u"Font"); });
    EXPECT_FALSE(ChooseFontW(&cf));
}

TEST_F(ChooserTest, AFontSizeThatIsNoNumberIsRefused)
{
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    LOGFONTW font {};
    CHOOSEFONTW cf {};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = m_owner;
    cf.lpLogFont = &font;
    cf.Flags = CF_SCREENFONTS;
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Font");
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, kFontDialogUnderline))) << "no effects asked for";
        Retype(GetDlgItem(GetDlgItem(dialog, kFontDialogSize), 1001), u"big");
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(ChooseFontW(&cf));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"Size must be a number.");
}

// ---- Folder ----------------------------------------------------------------------------------

class ScopedHome {
public:
    explicit ScopedHome(const std::string& home)
    {
        if (const char* old = std::getenv("HOME"))
            m_old = old;
        setenv("HOME", home.c_str(), 1);
    }
    ~ScopedHome()
    {
        if (m_old)
            setenv("HOME", m_old->c_str(), 1);
        else
            unsetenv("HOME");
    }

private:
    std::optional<std::string> m_old;
};

struct Browse {
    std::vector<std::u16string> changes;
    std::u16string initial;
};

int BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data)
{
    auto* browse = reinterpret_cast<Browse*>(data);
    if (message == BFFM_INITIALIZED && !browse->initial.empty())
        SendMessage(window, BFFM_SETSELECTIONW, TRUE, LPARAM(browse->initial.c_str()));
    if (message == BFFM_SELCHANGED) {
        WCHAR path[MAX_PATH] {};
        SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lParam), path);
        browse->changes.push_back(path);
    }
    return 0;
}

TEST_F(ChooserTest, FolderReturnsAPathAndNullOnCancel)
{
    const fs::path home = fs::path(Folder()) / "home";
    fs::create_directories(home / "Pictures" / "2026");
    fs::create_directories(home / "Pictures" / "older");
    fs::create_directories(home / "Documents");
    ScopedHome scoped(home.string());
    const std::string homeUtf8 = home.string();
    const std::u16string homeText(homeUtf8.begin(), homeUtf8.end());

    Browse browse;
    browse.initial = homeText + u"/Pictures";
    WCHAR name[MAX_PATH] {};
    BROWSEINFOW info {};
    info.hwndOwner = m_owner;
    info.pszDisplayName = name;
    info.lpszTitle = u"Choose the output folder";
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
    info.lpfn = BrowseCallback;
    info.lParam = LPARAM(&browse);
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Browse For Folder");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFolderDialogTitle)), u"Choose the output folder");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFolderDialogEdit)), u"Pictures") << "selected by the callback";
        // Right opens the folder, Down goes to its first sub-folder, Enter chooses it.
        testkit::Key(VK_RIGHT);
        testkit::Key(VK_DOWN);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Browse For Folder");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFolderDialogEdit)), u"2026");
        testkit::Key(VK_RETURN);
    });
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    ASSERT_TRUE(list);
    WCHAR path[MAX_PATH] {};
    ASSERT_TRUE(SHGetPathFromIDListW(list, path));
    CoTaskMemFree(list);
    EXPECT_EQ(std::u16string(path), homeText + u"/Pictures/2026");
    EXPECT_EQ(std::u16string(name), u"2026");
    ASSERT_FALSE(browse.changes.empty());
    EXPECT_EQ(browse.changes.back(), homeText + u"/Pictures/2026");

    // A typed path is taken when it names a folder; a typed name that names none is refused.
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    browse.initial.clear();
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Browse For Folder");
        Retype(GetDlgItem(dialog, kFolderDialogEdit), u"Nowhere");
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Browse For Folder");
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kFolderDialogEdit));
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        EXPECT_EQ(boxes.Boxes().size(), 1u);
        HWND dialog = TheDialog(u"Browse For Folder");
        // After a box answered by the recorder (which posts the button's mouse messages), the
        // first injected click into the edit did not leave the focus there; Retype clicks
        // again.
        testkit::Click(testkit::Center(GetDlgItem(dialog, kFolderDialogEdit)));
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Browse For Folder");
        Retype(GetDlgItem(dialog, kFolderDialogEdit), homeText + u"/Documents");
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Browse For Folder");
        EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFolderDialogEdit)), homeText + u"/Documents");
        testkit::Click(testkit::Center(GetDlgItem(dialog, IDOK)));
    });
    list = SHBrowseForFolderW(&info);
    ASSERT_TRUE(list);
    SHGetPathFromIDListW(list, path);
    ILFree(list);
    EXPECT_EQ(std::u16string(path), homeText + u"/Documents");

    // The kit's helper types a path.
    Idle().Then([&] { testkit::PickFolder(homeText + u"/Pictures/older"); });
    list = SHBrowseForFolderW(&info);
    ASSERT_TRUE(list);
    SHGetPathFromIDListW(list, path);
    ILFree(list);
    EXPECT_EQ(std::u16string(path), homeText + u"/Pictures/older");

    // Cancel gives null.
    Idle().Then([&] { testkit::Click(testkit::Center(GetDlgItem(TheDialog(u"Browse For Folder"), IDCANCEL))); });
    EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
}

// A folder typed inside one that cannot be searched (a user's `chmod -R 644`) cannot be looked at:
// it may be there, and the picker says why it cannot reach it. Only a folder that is not there is
// "does not exist".
TEST_F(ChooserTest, AFolderInsideOneThatCannotBeSearchedIsNotTakenForMissing)
{
    const fs::path home = fs::path(Folder()) / "home";
    fs::create_directories(home / "trip" / "day2" / "sub");
    fs::permissions(home / "trip" / "day2", fs::perms(0644));
    struct Searchable {
        fs::path folder;
        ~Searchable() { fs::permissions(folder, fs::perms(0755)); }
    } restore { home / "trip" / "day2" };
    ScopedHome scoped(home.string());
    permission_powers::WithoutPermissionPowers asTheUser;
    if (!asTheUser.Problem().empty())
        GTEST_SKIP() << "root keeps its power over permissions here (" << asTheUser.Problem() << ")";
    const std::u16string h = Utf8ToUtf16(home.string());
    const std::vector<FolderCase> cases = {
        { h + u"/trip/day2/sub", h + u"/trip/day2/sub: Permission denied" },
        { h + u"/trip/nowhere", h + u"/trip/nowhere\nThe folder does not exist." },
    };
    TypeIntoThePicker(cases);
}

// What stands where a folder was typed and is no folder is there: the picker says what is so, as
// Save File's properties do, in the box that tells a folder not there (before, a file was "does not
// exist" and a loop of links was taken). A name with a file on its way, a link that leads nowhere and
// a name not there are "does not exist"; a link to a folder is taken. The field is read whole: a
// path longer than the system's is told so, not cut to another name.
TEST_F(ChooserTest, ATypedNameThatIsNoFolderIsToldWhy)
{
    const fs::path home = fs::path(Folder()) / "home";
    fs::create_directories(home / "Pictures");
    std::ofstream(home / "notes.txt") << "x";
    fs::create_symlink("loop-back", home / "loop");
    fs::create_symlink("loop", home / "loop-back");
    fs::create_symlink("gone", home / "dangling");
    fs::create_symlink("Pictures", home / "to-pictures");
    ScopedHome scoped(home.string());
    const std::u16string h = Utf8ToUtf16(home.string());
    std::u16string tooLong = h;
    while (tooLong.size() <= 4200)
        tooLong += u"/" + std::u16string(200, u'd');
    const std::vector<FolderCase> cases = {
        { h + u"/notes.txt", h + u"/notes.txt: Not a directory" },
        { h + u"/notes.txt/", h + u"/notes.txt/: Not a directory" },
        // Typed in the home folder the picker opens at.
        { u"notes.txt", u"notes.txt: Not a directory" },
        { h + u"/loop", h + u"/loop: Too many levels of symbolic links" },
        { h + u"/loop/inside", h + u"/loop/inside: Too many levels of symbolic links" },
        { tooLong, tooLong + u": File name too long" },
        { h + u"/notes.txt/inside", h + u"/notes.txt/inside\nThe folder does not exist." },
        { h + u"/dangling", h + u"/dangling\nThe folder does not exist." },
        { h + u"/nowhere", h + u"/nowhere\nThe folder does not exist." },
        { h + u"/to-pictures", u"" },
    };
    TypeIntoThePicker(cases);
}

} // namespace

namespace {

std::u16string ListText(HWND list, int index)
{
    WCHAR text[1024] {};
    if (SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0) >= LRESULT(std::size(text)))
        return {};
    SendMessage(list, LB_GETTEXT, WPARAM(index), LPARAM(text));
    return text;
}

std::u16string PathText(const fs::path& path)
{
    return Utf8ToUtf16(path.string());
}

} // namespace

// Opened at a path that is no plain walk down the tree ("./", "../", "//", a closing "/", a
// hidden folder, a ".." after a link), the picker selects the folder the path names: every row
// on the screen shows the folder its list holds, "File System" is still there to be reached, and
// Enter returns the folder as a plain path.
TEST_F(ChooserTest, FolderOpensAtAnyPathThatNamesAFolderWithItsListInStepWithItsRows)
{
    const fs::path home = fs::path(Folder()) / "home";
    const fs::path elsewhere = fs::path(Folder()) / "elsewhere";
    fs::create_directories(home / "Albums" / "2024");
    fs::create_directories(home / "Albums" / "2025");
    fs::create_directories(home / "Albums" / ".drafts" / "deep");
    fs::create_directories(home / ".config" / "app");
    fs::create_directories(home / "Zebra");
    fs::create_directories(elsewhere / "x" / "y");
    fs::create_directory_symlink(elsewhere / "x", home / "link");
    ScopedHome scoped(home.string());
    const std::u16string h = PathText(home);
    const std::u16string year = PathText(home / "Albums" / "2024");

    struct Case {
        const char* name;
        std::u16string given;
        std::u16string chosen;
    };
    const Case cases[] = {
        { "a ./ step", h + u"/Albums/./2024", year },
        { "a ../ step", h + u"/Albums/2025/../2024", year },
        { "../ back to a folder higher up", h + u"/Albums/2024/../..", h },
        { "doubled slashes", h + u"//Albums///2024", year },
        { "a closing slash", h + u"/Albums/2024/", year },
        { "a hidden folder below a shown one", h + u"/Albums/.drafts/deep", PathText(home / "Albums" / ".drafts" / "deep") },
        { "a hidden folder in home", h + u"/.config/app/", PathText(home / ".config" / "app") },
        { "../ after a link leads where the link's folder is", h + u"/link/../x/y", PathText(fs::canonical(elsewhere / "x" / "y")) },
        { "the root", u"//", u"/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browse browse;
        browse.initial = c.given;
        BROWSEINFOW info {};
        info.hwndOwner = m_owner;
        info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
        info.lpfn = BrowseCallback;
        info.lParam = LPARAM(&browse);
        const std::u16string name = c.chosen == u"/" ? u"File System" : c.chosen.substr(c.chosen.rfind(u'/') + 1);
        Idle().Then([&] {
            HWND dialog = TheDialog(u"Browse For Folder");
            ASSERT_TRUE(dialog);
            HWND list = GetDlgItem(dialog, kFolderDialogTree);
            const int selected = int(SendMessage(list, LB_GETCURSEL, 0, 0));
            EXPECT_EQ(ListText(list, selected), name);
            EXPECT_EQ(testkit::TextOf(GetDlgItem(dialog, kFolderDialogEdit)), name);
            const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
            bool fileSystem = false;
            for (int i = 0; i < count; ++i)
                fileSystem = fileSystem || ListText(list, i) == u"File System";
            EXPECT_TRUE(fileSystem) << "File System is not in the list";
            // Each row on the screen draws the folder the list holds there, the selected one lit.
            HFONT font = reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0));
            RECT client {};
            GetClientRect(list, &client);
            bool selectedShown = false;
            for (int i = int(SendMessage(list, LB_GETTOPINDEX, 0, 0)); i < count; ++i) {
                RECT row {};
                SendMessage(list, LB_GETITEMRECT, WPARAM(i), LPARAM(&row));
                if (row.bottom > client.bottom)
                    break;
                MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&row), 2);
                const testkit::Capture shot = testkit::CaptureScreenRect(row);
                const bool lit = i == selected;
                selectedShown = selectedShown || lit;
                EXPECT_TRUE(testkit::ShowsText(shot, ListText(list, i), font,
                    GetSysColor(lit ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT), GetSysColor(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW)))
                    << "row " << i << " does not show " << Utf16ToUtf8(ListText(list, i));
            }
            EXPECT_TRUE(selectedShown) << "the selected folder is not on the screen";
            testkit::SavePng(testkit::CaptureWindow(dialog),
                testkit::TestOutputFolder() + "/folder_picker_path_" + std::to_string(&c - cases) + ".png");
            testkit::Key(VK_RETURN);
        });
        PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
        ASSERT_TRUE(list);
        WCHAR path[MAX_PATH] {};
        EXPECT_TRUE(SHGetPathFromIDListW(list, path));
        ILFree(list);
        EXPECT_EQ(std::u16string(path), c.chosen);
    }
}
