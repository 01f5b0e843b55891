// The actions' property dialogs on the headless desktop, driven by injected input through their
// own modal loops: every action's dialog opens from the action, shows its properties, writes
// them back on OK and leaves them on Cancel; the checks that keep a dialog open; the previews
// of the program folder's samples; the upload dialog's account list.

#include "app/SettingsStore.h"
#include "app/VornaltApp.h"
#include "app/tests/AppTestSupport.h"
#include "app/properties/WindowedActionDialogs.h"
#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "engine/ProgramData.h"
#include "engine/actions/ActionImageFrame.h"
#include "engine/actions/ActionImageSharpen.h"
#include "platform/base/RefCounted.h"
#include "platform/base/Unicode.h"
#include "platform/controls/CommonControls.h"
#include "platform/controls/tests/PermissionPowers.h"
#include "platform/framework/Wnd.h"
#include "platform/testkit/CommonDialogs.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"
#include "postprocess/PostProcessActions.h"
#include "postprocess/flickr/FlickrAccount.h"
#include "postprocess/flickr/FlickrClient.h"
#include "postprocess/flickr/tests/FlickrFake.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Trace messages and file paths take narrow UTF-8 text, while captions, type keys and settings
// paths are UTF-16, so this is the bridge between the two.
std::string N(std::u16string_view text) { return Utf16ToUtf8(text); }

// Each test queues its steps first and then calls Run(), which stays inside the dialog's modal
// loop until a queued step closes it. The steps run within that loop, so a test must queue
// something that ends the dialog (OK, Cancel or Enter) before Run(). Lambdas may capture the
// test's locals by reference because Run() returns before those locals go out of scope. The
// settings are process-wide, so every test gets a store and a configuration folder of its own.
class PropertyDialogTest : public testkit::DesktopTest {
protected:
    // The order matters: the configuration folder is redirected before the settings are loaded, so
    // the load reads this test's folder and not the user's own settings. The dialogs are hooked up
    // last, and TearDown() unhooks them first.
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        RegisterPostProcessActions();
        // Other tests of this program put stand-ins in place of some actions.
        SetActionFactory(u"builtin__sharpen", [] { return static_cast<CAction*>(new CActionImageSharpen); });
        // The value is copied into a string because the pointer getenv() gives may no longer hold
        // the old text after setenv(). Whether the variable was set is kept apart, since an unset
        // variable and one set to nothing both leave m_oldConfig empty.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfig = old ? old : "";
        m_hadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", (fs::path(Folder()) / "config").c_str(), 1);
        // The program's store, read from this test's folder.
        GetAppSettings() = CSettingsStore();
        GetAppSettings().Load();
        InstallWindowedActionDialogs();
    }
    // Undoes SetUp() in reverse. The global store is replaced by an empty one so that accounts
    // stored by one test are not in memory for the next, and a variable that was unset before is
    // unset again instead of being left as an empty string.
    void TearDown() override
    {
        UninstallWindowedActionDialogs();
        GetAppSettings() = CSettingsStore();
        if (m_hadConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        DesktopTest::TearDown();
    }

    // Adopt() takes over the reference the new action comes with, so the action goes away with the
    // RefPtr and needs no release by the test.
    static RefPtr<CAction> Make(const char16_t* typeKey) { return RefPtr<CAction>::Adopt(CreateActionByType(typeKey)); }
    // The lookup's own result is ignored: value starts empty, so a property the call does not fill
    // reads as u"". Numbers are compared as text too, such as u"1000" for a brightness of 1000.
    static std::u16string Property(CAction& action, const char16_t* name)
    {
        std::u16string value;
        action.GetPropertyString(name, value);
        return value;
    }
    // Gives null when no such window is open, and the tests rely on that both ways: to prove that
    // a dialog stayed open after a refused OK, and that it or a picker has gone.
    static HWND Dialog(const char16_t* caption) { return testkit::FindTopLevel({ nullptr, caption }); }
    // Control numbers have a meaning within one dialog only. 1045, for instance, is a mode choice
    // in both Border and Resize but with different effects, and 1067 is the radius in Rounded Rect
    // Frame and the bottom thickness in Border.
    static HWND Item(HWND dialog, int id) { return ::GetDlgItem(dialog, id); }
    static std::string Golden(const char* name) { return std::string(VORNALT_SOURCE_DIR) + "/app/tests/goldens/" + name; }
    static std::u16string TextOf(HWND dialog, int id) { return testkit::TextOf(Item(dialog, id)); }
    static bool Enabled(HWND dialog, int id) { return ::IsWindowEnabled(Item(dialog, id)) != FALSE; }

    // The steps below queue input for the dialog titled `caption`; each runs once the dialog's
    // loop has handled everything before it.
    void On(const char16_t* caption)
    {
        m_caption = caption;
        Idle().Then([caption] { ASSERT_NE(Dialog(caption), nullptr) << testkit::DescribeTree(); });
    }
    HWND Current() const { return Dialog(m_caption); }
    // Replaces an edit box's text the way a user does: click into it, select all, type.
    void Retype(int id, const std::u16string& text)
    {
        Press(id);
        // The selection is a step of its own, after the click has been handled, since the click
        // would place the caret and drop a selection made earlier. With everything selected, the
        // first key typed replaces the old text. Empty text has no key to do that, so Delete
        // clears the box instead.
        Idle().Then([this, id, text] {
            HWND box = Item(Current(), id);
            ::SendMessageW(box, EM_SETSEL, 0, -1);
            if (text.empty())
                testkit::Key(VK_DELETE);
            else
                testkit::TypeText(text);
        });
    }
    // The control is looked up when the step runs, not when it is queued, because at queueing time
    // the dialog does not exist yet. The click goes to the control's centre as real mouse input,
    // so it moves the focus as well.
    void Press(int id)
    {
        Idle().Then([this, id] { testkit::Click(testkit::Center(Item(Current(), id))); });
    }
    // Focuses a list and presses a key in it.
    void KeyIn(int id, int key)
    {
        // WM_NEXTDLGCTL with TRUE takes a window handle and moves the focus there through the
        // dialog itself. A mouse click would be no substitute, as it could open the list or pick
        // another entry before the key arrives.
        Idle().Then([this, id, key] {
            ::SendMessageW(Current(), WM_NEXTDLGCTL, WPARAM(Item(Current(), id)), TRUE);
            testkit::Key(key);
        });
    }
    // Hands the check the dialog as found when the step runs, which is null if it has closed by
    // then. A failed ASSERT inside the check leaves that lambda alone; the steps queued after it
    // still run, so the one that closes the dialog is still reached.
    void Check(std::function<void(HWND)> check)
    {
        Idle().Then([this, check] { check(Current()); });
    }
    // Opens the dialog with no owner window and blocks until it is closed. The result is true when
    // the dialog was accepted and false when it was cancelled, and the steps queued before the
    // call are played out during it.
    static bool Run(CAction& action) { return action.EditProperties(TARGET_TYPE_IMAGE_FILE, nullptr); }

    // Goes through the program's global store, so the accounts are both in memory and on disk when
    // the dialog opens. The ASSERT ends this helper only, not the calling test.
    void StoreAccounts(const std::vector<CFlickrAccount>& accounts)
    {
        CSettingsStore& settings = GetAppSettings();
        settings.SaveFlickrAccounts(accounts);
        ASSERT_TRUE(settings.Save());
    }
    // Loads a separate store from disk instead of asking the global one, so the result shows what
    // was really written and not what is merely held in memory.
    std::vector<CFlickrAccount> StoredAccounts()
    {
        CSettingsStore settings;
        settings.Load();
        std::vector<CFlickrAccount> accounts;
        settings.LoadFlickrAccounts(accounts);
        return accounts;
    }

private:
    // Points at the caller's text and does not copy it, so the text must outlive the queued steps.
    // String literals and entries of the static tables do.
    const char16_t* m_caption = nullptr;
    std::string m_oldConfig;
    bool m_hadConfig = false;
};

// How a case alters its control: Type goes through Retype(), Click through Press(), and NextEntry
// through KeyIn() with the Down key.
enum class Change { Type, Click, NextEntry };

// One row holds what is needed to open one action's dialog, alter one control and know the
// property that should follow. The expected value must differ from the action's default, which the
// test asserts, as otherwise an OK that wrote nothing would pass.
struct ActionCase {
    const char16_t* typeKey;
    const char16_t* caption;
    const char16_t* property;
    int control;
    Change change;
    // Null skips the check of the opening text. Zip All has null here as well, although its
    // control is an edit box that is typed into.
    const char16_t* shown;    // what the control shows at opening (null: not an edit box)
    // Must be set for Change::Type, as it is turned into a string for Retype(); the other kinds of
    // change do not read it.
    const char16_t* typed;    // for Change::Type
    const char16_t* expected; // the property after OK
};

// For choices, the expected value is what the control stands for and not what it shows: clicking
// 1113 in Flip stores 2. In Image Frame, Down from the opening entry gives walnut, so the order of
// that list matters to this row.
const ActionCase kActionCases[] = {
    { u"builtin__savefile", u"Properties: Save File", u"filenametemplate", 1016, Change::Type,
        u"%o_%m-%d-%y at %h-%i", u"%b_%o", u"%b_%o" },
    { u"builtin__resizeimage", u"Properties: Resize", u"width", 1042, Change::Type, u"300", u"321", u"321" },
    { u"builtin__rotateimage", u"Properties: Rotate", u"rotation", 1040, Change::Type, u"45", u"-30", u"-30" },
    { u"builtin__flip", u"Properties: Flip", u"fliptype", 1113, Change::Click, nullptr, nullptr, u"2" },
    { u"builtin__brightenimage", u"Properties: Brightness", u"brightness", 1072, Change::Type, u"300", u"-250", u"-250" },
    { u"builtin__contrastimage", u"Properties: Contrast", u"contrast", 1078, Change::Type, u"100", u"42", u"42" },
    { u"builtin__sharpen", u"Properties: Sharpness", u"sharpness", 1109, Change::Type, u"200", u"7", u"7" },
    { u"builtin__addborder", u"Properties: Border", u"thicknessbottom", 1062, Change::Type, u"1", u"4", u"4" },
    { u"builtin__cropimage", u"Properties: Crop", u"right", 1031, Change::Type, u"300", u"250", u"250" },
    { u"builtin__frame", u"Properties: Image Frame", u"frametype", 1161, Change::NextEntry, nullptr, nullptr, u"walnut" },
    { u"builtin__rrframe", u"Properties: Rounded Rect Frame", u"radius", 1067, Change::Type, u"10", u"25", u"25" },
    { u"builtin__shadow", u"Properties: Shadow", u"direction", 1061, Change::Click, nullptr, nullptr, u"2" },
    { u"builtin__watermark", u"Properties: Watermark", u"margin", 1046, Change::Type, u"50", u"12", u"12" },
    { u"builtin_zipall", u"Properties: Zip All", u"zippath", 1051, Change::Type, nullptr, u"out.zip", u"out.zip" },
    { u"builtin_imagegallery", u"Properties: Image Gallery", u"thumbsperpage", 1119, Change::Type, u"20", u"12", u"12" },
    { u"builtin_email", u"Properties: Email", u"smtp_host", 1151, Change::Type, u"", u"mail.example", u"mail.example" },
    { u"builtin_ftp", u"Properties: FTP", u"ftpport", 1053, Change::Type, u"21", u"2121", u"2121" },
    { u"builtin_flickr", u"Properties: Flickr", u"flickr_tags", 1139, Change::Type, u"", u"sea sky", u"sea sky" },
};

} // namespace


TEST_F(PropertyDialogTest, EveryActionsDialogShowsItsPropertiesWritesThemOnOkAndKeepsThemOnCancel)
{
    // The upload dialog needs an account to accept.
    CFlickrAccount account;
    account.authkey = u"72157-key";
    account.username = u"pelmar";
    StoreAccounts({ account });

    // Each action's dialog is opened twice, first to cancel and then to accept, with the same
    // change made both times. The action is made anew for each row, so nothing carries over from
    // one row to the next except the stored account.
    for (const ActionCase& c : kActionCases) {
        SCOPED_TRACE(N(c.typeKey));
        RefPtr<CAction> action = Make(c.typeKey);
        ASSERT_TRUE(action);
        if (std::u16string(c.typeKey) == u"builtin_flickr")
            action->SetPropertyString(u"flickr_authkey", account.authkey);
        // What OK requires besides the field changed.
        if (std::u16string(c.typeKey) == u"builtin_imagegallery")
            action->SetPropertyString(u"destinationdir", Utf8ToUtf16(Folder()));
        if (std::u16string(c.typeKey) == u"builtin_email") {
            action->SetPropertyString(u"from_address", u"ann@example.org");
            action->SetPropertyString(u"recipients", u"bob@example.org");
        }
        if (std::u16string(c.typeKey) == u"builtin_ftp")
            action->SetPropertyString(u"ftphost", u"127.0.0.1");
        const std::u16string before = Property(*action, c.property);
        // If the default already equalled the expected value, the check after OK would pass even
        // if nothing had been written, so such a row stops the test.
        ASSERT_NE(before, c.expected);

        // Each call only queues the steps of the change, so it has to be made once for each
        // opening of the dialog.
        auto change = [&] {
            switch (c.change) {
            case Change::Type:
                Retype(c.control, c.typed);
                break;
            case Change::Click:
                Press(c.control);
                break;
            case Change::NextEntry:
                KeyIn(c.control, VK_DOWN);
                break;
            }
        };

        // Cancel: the change is made on screen and dropped.
        On(c.caption);
        if (c.shown)
            Check([&](HWND dialog) { EXPECT_EQ(TextOf(dialog, c.control), c.shown); });
        change();
        Press(IDCANCEL);
        EXPECT_FALSE(Run(*action));
        // Run() giving false is not enough: the value must also be the one from before, which
        // shows that the edit on screen did not reach the action.
        EXPECT_EQ(Property(*action, c.property), before);

        // The dialog starts again from the action's stored values, as the cancelled change was
        // dropped, so the change is queued a second time.
        On(c.caption);
        change();
        Press(IDOK);
        EXPECT_TRUE(Run(*action));
        EXPECT_EQ(Property(*action, c.property), c.expected);
        EXPECT_EQ(Dialog(c.caption), nullptr);
    }
}

TEST_F(PropertyDialogTest, BrightnessTypedBeyondTheRangeIsClampedAndMovesTheSlider)
{
    RefPtr<CAction> action = Make(u"builtin__brightenimage");
    On(u"Properties: Brightness");
    Retype(1072, u"5000");
    // This check runs with the focus still in the number box, before any OK, so the clamp has to
    // act on the typing itself: 5000 is already shown as 1000 and the slider has followed to the
    // same value.
    Check([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, 1072), u"1000");
        EXPECT_EQ(::SendMessageW(Item(dialog, 1008), TBM_GETPOS, 0, 0), 1000);
    });
    // The automatic box disables both while checked.
    Press(1116);
    Check([](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, 1008));
        EXPECT_FALSE(Enabled(dialog, 1072));
    });
    // A second click clears the automatic box again, so that OK stores the typed level, 1000 after
    // the clamp, as one that was on offer.
    Press(1116);
    Press(IDOK);
    EXPECT_TRUE(Run(*action));
    EXPECT_EQ(Property(*action, u"brightness"), u"1000");

    // Stored as automatic, the level opens disabled.
    action->SetPropertyInt(u"autobright", 1);
    On(u"Properties: Brightness");
    Check([](HWND dialog) {
        // The cast gives both sides of the comparison the same unsigned type as the function's
        // result.
        EXPECT_EQ(::IsDlgButtonChecked(dialog, 1116), UINT(BST_CHECKED));
        EXPECT_FALSE(Enabled(dialog, 1008));
        EXPECT_FALSE(Enabled(dialog, 1072));
    });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*action));
}

// The level dialogs' range sentence is read whole: the label holds every line its text wraps to
// in the dialog's font, and ends above the slider.
TEST_F(PropertyDialogTest, TheLevelDialogsShowTheirRangeSentenceWhole)
{
    struct Case {
        const char16_t* typeKey;
        const char16_t* caption;
        const char16_t* sentence;
        int slider;
    };
    const Case cases[] = {
        { u"builtin__brightenimage", u"Properties: Brightness",
            u"Brightness level range is from -1000 to 1000 where zero is no change", 1008 },
        { u"builtin__contrastimage", u"Properties: Contrast",
            u"Contrast level range is from -1000 to 1000 where zero is no change", 1077 },
        { u"builtin__sharpen", u"Properties: Sharpness",
            u"Sharpness level range is from -1000 to 1000 where zero is no change", 1110 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(N(c.caption));
        RefPtr<CAction> action = Make(c.typeKey);
        On(c.caption);
        // Measures the sentence the way the label would draw it and compares that with the room
        // the label has. No picture is compared, so the test says what is wrong when a font or a
        // layout changes.
        Check([&c](HWND dialog) {
            HWND label = testkit::FindByText(c.sentence, dialog);
            ASSERT_NE(label, nullptr) << testkit::DescribeTree(dialog);
            RECT client {};
            ::GetClientRect(label, &client);
            HDC dc = ::GetDC(label);
            // A fresh device context carries a default font. Without selecting the label's own
            // font, the wrapping would be computed for other letter widths and the result would
            // say nothing about the label.
            HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(label, WM_GETFONT, 0, 0)));
            // The label's width goes in as the limit for wrapping, and the height starts at 0.
            // With DT_CALCRECT nothing is drawn; the bottom edge is moved down to fit all the
            // lines.
            RECT needed { 0, 0, client.right, 0 };
            ::DrawTextW(dc, c.sentence, -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            ::SelectObject(dc, old);
            ::ReleaseDC(label, dc);
            // Word wrapping cannot break inside a word, so a single word wider than the label
            // pushes the right edge out beyond the limit. This catches that case, which the height
            // alone would not show.
            EXPECT_LE(needed.right, client.right);
            EXPECT_LE(needed.bottom, client.bottom) << "the sentence wraps below the label's edge";
            // Both rectangles are in screen coordinates, unlike the client rectangle above, so the
            // label's bottom and the slider's top can be compared directly.
            RECT labelRect {}, sliderRect {};
            ::GetWindowRect(label, &labelRect);
            ::GetWindowRect(Item(dialog, c.slider), &sliderRect);
            EXPECT_LE(labelRect.bottom, sliderRect.top);
        });
        Press(IDCANCEL);
        EXPECT_FALSE(Run(*action));
    }
}

TEST_F(PropertyDialogTest, SaveFileRefusesAMissingFolderAndAFormatWithoutPlaceholders)
{
    // Records the message boxes and answers them in turn, so they do not wait for a click. One
    // answer is queued for each box expected: here one for the missing folder and one for the
    // format.
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    boxes.AnswerNext(IDOK);
    RefPtr<CAction> action = Make(u"builtin__savefile");
    const std::u16string templateBefore = Property(*action, u"filenametemplate");
    const std::u16string missing = Utf8ToUtf16((fs::path(Folder()) / "nothere").string());
    On(u"Properties: Save File");
    // The folder field opens disabled and takes text only after the radio 1013 has been chosen,
    // hence the click before Retype().
    Check([](HWND dialog) { EXPECT_FALSE(Enabled(dialog, 1012)); });
    Press(1013);
    Check([](HWND dialog) { EXPECT_TRUE(Enabled(dialog, 1012)); });
    Retype(1012, missing);
    Press(IDOK);
    Check([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(::GetFocus(), Item(dialog, 1012));
    });
    // A folder that exists passes; a fixed name would make every output replace the last.
    Retype(1012, Utf8ToUtf16(Folder()));
    // The text has no "%" in it. The folder typed just before is good by now, so the format is the
    // one thing left for OK to refuse.
    Retype(1016, u"picture");
    Press(IDOK);
    Check([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        // For a bad format the focus goes to the list of placeholders, 1017, and not to the text
        // box 1016 where the name was typed.
        EXPECT_EQ(::GetFocus(), Item(dialog, 1017));
    });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*action));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"The folder given does not exist");
    EXPECT_EQ(boxes.Boxes()[1].text, u"You must enter at least one format specifier for the filename format");
    EXPECT_EQ(Property(*action, u"filenametemplate"), templateBefore);
    EXPECT_EQ(Property(*action, u"destfolder"), u"");
}

// An Other folder inside one that cannot be searched (a user's `chmod -R 644` on Pictures/trip/day2)
// may be there: the folder picker says why it cannot reach it, and so does the box when it is
// typed, not the words for a folder that is not there (before: "The folder given does not exist").
// A folder not there is told so as before, also beside it.
TEST_F(PropertyDialogTest, SaveFileTellsWhyAFolderThatCannotBeLookedAtCannotBeReached)
{
    const fs::path trip = fs::path(Folder()) / "Pictures" / "trip";
    const fs::path day2 = trip / "day2";
    fs::create_directories(day2 / "out");
    // 0644 on a folder leaves its owner reading without searching: the names in it can be listed,
    // but looking at "out" itself fails with "Permission denied".
    fs::permissions(day2, fs::perms(0644));
    // Gives the folder its search permission back on every way out of the test, including the skip
    // and a failed ASSERT, so that the test's folder can be cleared away afterwards.
    struct Searchable {
        fs::path folder;
        ~Searchable() { fs::permissions(folder, fs::perms(0755)); }
    } restore { day2 };
    // Root is not held back by permission bits, so the powers are laid down for the rest of the
    // test. It is declared after the restorer and thus destroyed before it, which means the powers
    // are back by the time the folder's permissions are restored.
    permission_powers::WithoutPermissionPowers asTheUser;
    if (!asTheUser.Problem().empty())
        GTEST_SKIP() << "root keeps its power over permissions here (" << asTheUser.Problem() << ")";
    const std::u16string out = Utf8ToUtf16((day2 / "out").string());
    // Three boxes are expected, in this order: one from the picker, one from OK with the folder
    // that cannot be reached, and one from OK with the folder that is not there.
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    boxes.AnswerNext(IDOK);
    boxes.AnswerNext(IDOK);
    RefPtr<CAction> action = Make(u"builtin__savefile");
    On(u"Properties: Save File");
    Press(1013);
    Press(1019);
    Idle().Then([&] { testkit::PickFolder(out); });
    // The picker runs its own modal loop within the dialog's, and the queued steps go on there. It
    // must still be open after the refusal, and Escape closes it so that the steps that follow
    // reach the dialog again.
    Idle().Then([] {
        if (Dialog(u"Browse For Folder"))
            testkit::Key(VK_ESCAPE);
        else
            ADD_FAILURE() << "the picker took a folder it cannot reach";
    });
    Check([&](HWND dialog) {
        // With the picker escaped, the field is as empty as before: a refused choice leaves no
        // trace in it.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(TextOf(dialog, 1012), u"");
    });
    Retype(1012, out);
    Press(IDOK);
    Check([](HWND dialog) {
        ASSERT_NE(dialog, nullptr) << "the dialog took a folder it cannot reach";
        EXPECT_EQ(::GetFocus(), Item(dialog, 1012));
    });
    Retype(1012, Utf8ToUtf16((trip / "gone").string()));
    Press(IDOK);
    Check([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(::GetFocus(), Item(dialog, 1012));
    });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*action));
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    // The picker's box and the dialog's box give the same sentence, the path followed by the
    // system's reason. They differ in the caption, which is the picker's own for the first.
    EXPECT_EQ(boxes.Boxes()[0].text, out + u": Permission denied");
    EXPECT_EQ(boxes.Boxes()[0].caption, u"Browse For Folder");
    EXPECT_EQ(boxes.Boxes()[1].text, out + u": Permission denied");
    EXPECT_EQ(boxes.Boxes()[2].text, u"The folder given does not exist");
    // The same box, with the reason in its text.
    EXPECT_EQ(boxes.Boxes()[1].caption, boxes.Boxes()[2].caption);
    EXPECT_EQ(boxes.Boxes()[1].type, boxes.Boxes()[2].type);
    EXPECT_EQ(boxes.Boxes()[1].owner, boxes.Boxes()[2].owner);
    EXPECT_EQ(Property(*action, u"destfolder"), u"");
}

// The dialogs whose Browse... opens the folder picker, and where the folder goes.
struct FolderBrowse {
    const char16_t* typeKey;
    const char16_t* caption;
    int otherFolder; // the radio that offers the field, or 0
    int browse;
    int field;
    const char16_t* property;
};
const FolderBrowse kFolderBrowses[] = {
    { u"builtin__savefile", u"Properties: Save File", 1013, 1019, 1012, u"destfolder" },
    { u"builtin_imagegallery", u"Properties: Image Gallery", 0, 1048, 1120, u"destinationdir" },
};

// A file or a loop of links chosen in the picker of any dialog is told by what is so, in the
// picker's box, and the picker stays for another choice; the dialog keeps the folder it held
// (before, a file was "does not exist" and a loop of links went into the field).
TEST_F(PropertyDialogTest, EveryFolderBrowseTellsWhatIsNoFolderWhy)
{
    const fs::path places = fs::path(Folder()) / "places";
    fs::create_directories(places / "kept");
    std::ofstream(places / "picture.jpg") << "not a folder";
    // The two links name each other: "loop" leads to "loop-back", which leads back to "loop". The
    // targets are relative, so they are resolved in the folder that holds the links. Neither end
    // exists as a file, yet following them fails with "Too many levels of symbolic links" and not
    // with "No such file".
    fs::create_symlink("loop-back", places / "loop");
    fs::create_symlink("loop", places / "loop-back");
    const auto wide = [&](const char* name) { return Utf8ToUtf16((places / name).string()); };
    const std::u16string kept = wide("kept");
    struct Case {
        std::u16string chosen;
        std::u16string told;
    };
    const Case cases[] = {
        { wide("picture.jpg"), wide("picture.jpg") + u": Not a directory" },
        { wide("loop"), wide("loop") + u": Too many levels of symbolic links" },
    };
    for (const FolderBrowse& b : kFolderBrowses) {
        SCOPED_TRACE(N(b.caption));
        // A recorder for each dialog, so the boxes counted below are those of this dialog alone.
        testkit::MessageBoxRecorder boxes;
        RefPtr<CAction> action = Make(b.typeKey);
        // The field starts with a good folder. That way the test can see that a refused choice did
        // not overwrite it, and the OK at the end has something valid to accept.
        action->SetPropertyString(b.property, kept);
        On(b.caption);
        if (b.otherFolder)
            Press(b.otherFolder);
        for (const Case& c : cases) {
            boxes.AnswerNext(IDOK);
            Press(b.browse);
            // These steps run in Run(), after the inner loop has ended. The capture by reference
            // holds because c refers to an element of the cases array, which is still alive then;
            // with c as a copy made for each turn, the reference would dangle.
            Idle().Then([&] { testkit::PickFolder(c.chosen); });
            Idle().Then([&] {
                if (Dialog(u"Browse For Folder"))
                    testkit::Key(VK_ESCAPE);
                else
                    ADD_FAILURE() << "the picker took " << N(c.chosen);
            });
            Check([&](HWND dialog) {
                ASSERT_NE(dialog, nullptr);
                EXPECT_EQ(TextOf(dialog, b.field), kept);
            });
        }
        Press(IDOK);
        EXPECT_TRUE(Run(*action));
        EXPECT_EQ(Property(*action, b.property), kept);
        // One box for each refused choice and none from the OK at the end, since the folder kept
        // is a real one.
        ASSERT_EQ(boxes.Boxes().size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) {
            EXPECT_EQ(boxes.Boxes()[i].text, cases[i].told);
            EXPECT_EQ(boxes.Boxes()[i].caption, u"Browse For Folder");
        }
    }
}

// A folder chosen in the picker whose path is longer than MAX_PATH characters goes into the field
// and is taken on OK, as it is when typed there (before, the picker closed and the field kept the
// folder it held, where the run would have saved).
TEST_F(PropertyDialogTest, AFolderChosenInThePickerIsTakenWhateverTheLengthOfItsPath)
{
    const fs::path kept = fs::path(Folder()) / "kept";
    fs::path deep = fs::path(Folder());
    // Three nested folders of 100 letters each make the path longer than 260 characters while each
    // single name stays within the 255 bytes that common file systems allow.
    for (const char step : { 'a', 'b', 'c' })
        deep /= std::string(100, step);
    fs::create_directories(deep);
    fs::create_directories(kept);
    const std::u16string chosen = Utf8ToUtf16(deep.string());
    // Checks the premise: if the path came out short, the test would pass without trying what it
    // is about.
    ASSERT_GT(chosen.size(), 260u);
    for (const FolderBrowse& b : kFolderBrowses) {
        SCOPED_TRACE(N(b.caption));
        testkit::MessageBoxRecorder boxes;
        RefPtr<CAction> action = Make(b.typeKey);
        action->SetPropertyString(b.property, Utf8ToUtf16(kept.string()));
        On(b.caption);
        if (b.otherFolder)
            Press(b.otherFolder);
        Press(b.browse);
        Idle().Then([&] { testkit::PickFolder(chosen); });
        // The picker has to be gone, meaning that it took the choice, and the field must hold the
        // path to its last character, not a shortened one.
        Check([&](HWND dialog) {
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(Dialog(u"Browse For Folder"), nullptr);
            EXPECT_EQ(TextOf(dialog, b.field), chosen);
        });
        Press(IDOK);
        EXPECT_TRUE(Run(*action));
        EXPECT_EQ(Property(*action, b.property), chosen);
        // The message part is evaluated only when the check fails, which is when there is at least
        // one box, so front() is not called on an empty list.
        EXPECT_TRUE(boxes.Boxes().empty()) << Utf16ToUtf8(boxes.Boxes().front().text);
    }
}

// What stands where the Other folder was named and is no folder (a file, a loop of links) is there:
// the box says what is so, as for one that cannot be reached (before, it was taken without a
// word). A link that leads nowhere is a folder not there; a link to a folder is taken.
TEST_F(PropertyDialogTest, SaveFileRefusesAnOtherFolderThatIsNoFolderWithWhy)
{
    const fs::path places = fs::path(Folder()) / "places";
    fs::create_directories(places / "out");
    std::ofstream(places / "picture.jpg") << "not a folder";
    fs::create_symlink("loop-back", places / "loop");
    fs::create_symlink("loop", places / "loop-back");
    fs::create_symlink("gone", places / "dangling");
    // The one good choice in this set: a link whose target is a real folder.
    fs::create_symlink("out", places / "to-out");
    const auto wide = [&](const char* name) { return Utf8ToUtf16((places / name).string()); };
    struct Case {
        std::u16string folder;
        std::u16string told;
    };
    // The slash at the end of the second path asks for a folder of that name, so it is refused as
    // well, and the box shows the path with its slash, as typed. "dangling" is a link that exists,
    // but it is told like "gone" because what it leads to is not there.
    const Case cases[] = {
        { wide("picture.jpg"), wide("picture.jpg") + u": Not a directory" },
        { wide("picture.jpg") + u"/", wide("picture.jpg") + u"/: Not a directory" },
        { wide("loop"), wide("loop") + u": Too many levels of symbolic links" },
        { wide("dangling"), u"The folder given does not exist" },
        { wide("gone"), u"The folder given does not exist" },
    };
    testkit::MessageBoxRecorder boxes;
    RefPtr<CAction> action = Make(u"builtin__savefile");
    On(u"Properties: Save File");
    Press(1013);
    // All the refusals happen in one opening of the dialog, each value typed over the last. This
    // also shows that the dialog can be used normally after a refusal.
    for (const Case& c : cases) {
        boxes.AnswerNext(IDOK);
        Retype(1012, c.folder);
        Press(IDOK);
        Check([&](HWND dialog) {
            ASSERT_NE(dialog, nullptr) << "the dialog took " << Utf16ToUtf8(c.folder);
            EXPECT_EQ(::GetFocus(), Item(dialog, 1012));
        });
    }
    Retype(1012, wide("to-out"));
    Press(IDOK);
    EXPECT_TRUE(Run(*action));
    // The path is stored as typed, through the link; it is not replaced by the folder the link
    // leads to.
    EXPECT_EQ(Property(*action, u"destfolder"), wide("to-out"));
    ASSERT_EQ(boxes.Boxes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(Utf16ToUtf8(cases[i].folder));
        EXPECT_EQ(boxes.Boxes()[i].text, cases[i].told);
        // The same box, with the reason in its text.
        EXPECT_EQ(boxes.Boxes()[i].caption, boxes.Boxes()[0].caption);
        EXPECT_EQ(boxes.Boxes()[i].type, boxes.Boxes()[0].type);
    }
}

TEST_F(PropertyDialogTest, SaveFileKeepsTheNameAddsPlaceholdersAtTheCaretAndTakesTheQualityRange)
{
    RefPtr<CAction> action = Make(u"builtin__savefile");
    On(u"Properties: Save File");
    // Positions count from 0: "pic " takes 0 to 3, so 4 is the place just before "%o". The caret
    // is set by message there, and entry 7 of the list is the one that inserts "%y".
    Retype(1016, u"pic %o");
    // "%y" goes in at the caret, between the word and "%o", with one space after it.
    Check([](HWND dialog) {
        ::SendMessageW(Item(dialog, 1016), EM_SETSEL, 4, 4);
        ::SendMessageW(Item(dialog, 1017), CB_SETCURSEL, 7, 0);
    });
    Press(1018);
    Check([](HWND dialog) {
        // "pic " plus "%y " plus "%o". The caret moved from 4 past the three characters put in, to
        // 7, so a further placeholder would follow this one and not land in front of it.
        EXPECT_EQ(TextOf(dialog, 1016), u"pic %y %o");
        DWORD start = 0;
        DWORD end = 0;
        ::SendMessageW(Item(dialog, 1016), EM_GETSEL, WPARAM(&start), LPARAM(&end));
        EXPECT_EQ(start, 7u);
    });
    // PNG (the third type after the original): the slider runs 0..9 and its labels say so.
    KeyIn(1023, VK_DOWN);
    // One step for each press, so that the list has handled one key before the next arrives. Three
    // presses in all go from the first entry to the one with index 3.
    KeyIn(1023, VK_DOWN);
    KeyIn(1023, VK_DOWN);
    Check([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, 1023), u"PNG (png)");
        EXPECT_EQ(::SendMessageW(Item(dialog, 1096), TBM_GETRANGEMAX, 0, 0), 9);
        EXPECT_EQ(TextOf(dialog, 1098), u"Default Compression");
        EXPECT_TRUE(Enabled(dialog, 1098));
    });
    // Choosing to keep the name replaces the template by "%o" alone and locks the box, so the text
    // built up above is dropped and does not reach the action.
    Press(1014);
    Check([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, 1016), u"%o");
        EXPECT_FALSE(Enabled(dialog, 1016));
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*action));
    EXPECT_EQ(Property(*action, u"filenametemplate"), u"%o");
    // The type is stored as its place in the list, counted from 0 for the original type, so the
    // three presses of Down give 3.
    EXPECT_EQ(Property(*action, u"destfiletype"), u"3");
}

TEST_F(PropertyDialogTest, FrameAndThemePreviewsShowTheProgramFoldersSamples)
{
    RefPtr<CAction> frame = Make(u"builtin__frame");
    // Filled by a step in the dialog and read by a later one, to compare the two previews. It
    // lives outside the lambdas for that reason.
    testkit::Capture matte;
    On(u"Properties: Image Frame");
    Check([&](HWND dialog) {
        HWND preview = Item(dialog, 102);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(testkit::TextOf(preview), u"Preview");
        RECT client {};
        ::GetClientRect(preview, &client);
        // A pixel in the middle that is not white shows that a sample was found and painted, and
        // not just an empty preview. The picture itself is not compared here.
        EXPECT_NE(testkit::ClientPixel(preview, client.right / 2, client.bottom / 2), RGB(255, 255, 255));
        matte = testkit::CaptureClient(preview);
    });
    // Another type shows another sample.
    KeyIn(1161, VK_UP);
    Check([&](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, 1161), u"gold");
        // The list's text alone could change while the old sample stays on screen, so the pixels
        // are compared as well.
        EXPECT_FALSE(testkit::SamePixels(matte, testkit::CaptureClient(Item(dialog, 102))));
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*frame));
    EXPECT_EQ(Property(*frame, u"frametype"), u"gold");

    RefPtr<CAction> gallery = Make(u"builtin_imagegallery");
    On(u"Properties: Image Gallery");
    Check([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, 1117), u"default");
        // Compares the whole window with a stored picture, so a change to the layout, the font or
        // the default values of this dialog shows here and needs a new picture.
        EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(dialog), Golden("property_gallery.png")));
    });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*gallery));
}

// Opens each dialog with an action's default values and compares it with its stored picture.
// Cancel ends each one, as the picture is all that is wanted.
TEST_F(PropertyDialogTest, DialogsLookRight)
{
    struct Look {
        const char16_t* typeKey;
        const char16_t* caption;
        const char* golden;
    };
    const Look looks[] = {
        { u"builtin__resizeimage", u"Properties: Resize", "property_resize.png" },
        { u"builtin__savefile", u"Properties: Save File", "property_savefile.png" },
        { u"builtin__watermark", u"Properties: Watermark", "property_watermark.png" },
        { u"builtin_email", u"Properties: Email", "property_email.png" },
        { u"builtin__addborder", u"Properties: Border", "property_border.png" },
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.golden);
        RefPtr<CAction> action = Make(look.typeKey);
        On(look.caption);
        Check([&](HWND dialog) {
            EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(dialog), Golden(look.golden)));
        });
        Press(IDCANCEL);
        EXPECT_FALSE(Run(*action));
    }
}

// Each part opens a dialog, looks at what is offered, switches the mode and looks again. Where OK
// is pressed, the stored property shows that the mode itself is kept and not just displayed.
TEST_F(PropertyDialogTest, EnablingRulesFollowTheChecksAndRadios)
{
    RefPtr<CAction> email = Make(u"builtin_email");
    On(u"Properties: Email");
    Check([](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, 1148));
        EXPECT_FALSE(Enabled(dialog, 1149));
    });
    Press(1147);
    Check([](HWND dialog) {
        EXPECT_TRUE(Enabled(dialog, 1148));
        EXPECT_TRUE(Enabled(dialog, 1153));
    });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*email));

    RefPtr<CAction> border = Make(u"builtin__addborder");
    // A top side that differs from the others makes the dialog open in the mode with one thickness
    // for each side: the single thickness 1062 is disabled and 1064 shows the 2.
    border->SetPropertyInt(u"thicknesstop", 2);
    On(u"Properties: Border");
    Check([](HWND dialog) {
        EXPECT_EQ(::IsDlgButtonChecked(dialog, 1045), UINT(BST_CHECKED));
        EXPECT_FALSE(Enabled(dialog, 1062));
        EXPECT_EQ(TextOf(dialog, 1064), u"2");
    });
    Retype(1067, u"8");
    Press(IDOK);
    EXPECT_TRUE(Run(*border));
    EXPECT_EQ(Property(*border, u"thicknessbottom"), u"8");
    // Only the bottom was typed, so the top has to keep the 2 it came with when all the sides are
    // written back.
    EXPECT_EQ(Property(*border, u"thicknesstop"), u"2");

    RefPtr<CAction> crop = Make(u"builtin__cropimage");
    On(u"Properties: Crop");
    Check([](HWND dialog) { EXPECT_FALSE(Enabled(dialog, 1037)); });
    Press(1025);
    // In this mode the size is typed and the edges follow: with 0 as the start, a width of 200 and
    // a height of 100 put the edges at 200 and 100. The properties hold edges and not sizes, which
    // is why right and bottom are checked after OK.
    Retype(1027, u"200");
    Retype(1028, u"100");
    Check([](HWND dialog) {
        EXPECT_EQ(TextOf(dialog, 1029), u"0");
        EXPECT_EQ(TextOf(dialog, 1031), u"200");
        EXPECT_EQ(TextOf(dialog, 1032), u"100");
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*crop));
    EXPECT_EQ(Property(*crop, u"right"), u"200");
    EXPECT_EQ(Property(*crop, u"bottom"), u"100");

    RefPtr<CAction> mark = Make(u"builtin__watermark");
    // Position 4 stands for "Bottom Left", one of the places without a margin, so the margin box
    // 1046 is off. The click on 1085 below goes back to the mode with a margin, which is stored as
    // position 1.
    mark->SetPropertyInt(u"position", 4);
    On(u"Properties: Watermark");
    Check([](HWND dialog) {
        EXPECT_EQ(::IsDlgButtonChecked(dialog, 1086), UINT(BST_CHECKED));
        EXPECT_EQ(TextOf(dialog, 1089), u"Bottom Left");
        EXPECT_FALSE(Enabled(dialog, 1046));
    });
    Press(1085);
    Check([](HWND dialog) {
        EXPECT_TRUE(Enabled(dialog, 1046));
        EXPECT_FALSE(Enabled(dialog, 1089));
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*mark));
    EXPECT_EQ(Property(*mark, u"position"), u"1");

    RefPtr<CAction> resize = Make(u"builtin__resizeimage");
    On(u"Properties: Resize");
    Check([](HWND dialog) {
        EXPECT_TRUE(Enabled(dialog, 1042));
        EXPECT_FALSE(Enabled(dialog, 1043));
    });
    Press(1045);
    Check([](HWND dialog) {
        EXPECT_FALSE(Enabled(dialog, 1042));
        // Just one side can be typed while the ratio is kept. The click on 1045 makes the height
        // that side and turns the width off, and OK stores the choice as aspectedge.
        EXPECT_TRUE(Enabled(dialog, 1043));
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*resize));
    EXPECT_EQ(Property(*resize, u"aspectedge"), u"height");
}

// A dialog that starts with a choice of modes takes typing at once: "20" typed as the Border
// dialog opens becomes the thickness its mode shows.
TEST_F(PropertyDialogTest, TypingAsTheBorderDialogOpensSetsTheThickness)
{
    struct Case {
        int top; // the other sides 1
        const char16_t* property;
    };
    // With all sides at 1, the dialog opens with a single thickness, and the typing ends up in the
    // bottom side too. With the top at 2, it opens with a box for each side, and the top one takes
    // the typing.
    for (const Case c : { Case { 1, u"thicknessbottom" }, Case { 2, u"thicknesstop" } }) {
        SCOPED_TRACE(c.top);
        RefPtr<CAction> border = Make(u"builtin__addborder");
        border->SetPropertyInt(u"thicknesstop", c.top);
        On(u"Properties: Border");
        Check([](HWND) {
            HWND focus = ::GetFocus();
            ASSERT_NE(focus, nullptr);
            // There is no click before the typing, so the focus must be in an edit box as soon as
            // the dialog opens. That the result is exactly 20 also shows that the old number was
            // selected and replaced, as otherwise its digit would still be there.
            EXPECT_EQ(testkit::ClassOf(focus), u"Edit") << ::GetDlgCtrlID(focus);
            testkit::TypeText(u"20");
            testkit::Key(VK_RETURN);
        });
        EXPECT_TRUE(Run(*border));
        EXPECT_EQ(Property(*border, c.property), u"20");
    }
}

// The level dialogs take typing at once too: "250" typed as each opens lands in its number box,
// not on the slider before it, and Enter keeps it. Stored as automatic, the level is not
// offered, and typing changes nothing.
TEST_F(PropertyDialogTest, TypingAsALevelDialogOpensSetsTheLevel)
{
    struct Case {
        const char16_t* typeKey;
        const char16_t* caption;
        const char16_t* property;
        int numberBox;
        const char16_t* automatic; // the property that overrides the level, if any
    };
    const Case cases[] = {
        { u"builtin__brightenimage", u"Properties: Brightness", u"brightness", 1072, u"autobright" },
        { u"builtin__contrastimage", u"Properties: Contrast", u"contrast", 1078, u"autocontrast" },
        { u"builtin__sharpen", u"Properties: Sharpness", u"sharpness", 1109, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(N(c.caption));
        RefPtr<CAction> action = Make(c.typeKey);
        // A value different from the one typed, so that 250 afterwards can come from nothing but
        // the typing. It must have replaced the 40, not been added to it.
        action->SetPropertyInt(c.property, 40);
        On(c.caption);
        Check([&c](HWND dialog) {
            EXPECT_EQ(::GetFocus(), Item(dialog, c.numberBox)) << ::GetDlgCtrlID(::GetFocus());
            testkit::TypeText(u"250");
            testkit::Key(VK_RETURN);
        });
        EXPECT_TRUE(Run(*action));
        EXPECT_EQ(Property(*action, c.property), u"250");
        if (!c.automatic)
            continue;
        // The action still holds the 250 from the first opening. With the automatic setting on,
        // the 7 has no box to go to, and Enter accepts the dialog with the level untouched.
        action->SetPropertyInt(c.automatic, 1);
        On(c.caption);
        Check([](HWND) {
            testkit::TypeText(u"7");
            testkit::Key(VK_RETURN);
        });
        EXPECT_TRUE(Run(*action));
        EXPECT_EQ(Property(*action, c.property), u"250");
    }
}

TEST_F(PropertyDialogTest, RefusedValuesKeepTheDialogOpen)
{
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    boxes.AnswerNext(IDOK);
    RefPtr<CAction> ftp = Make(u"builtin_ftp");
    On(u"Properties: FTP");
    Retype(1053, u"-5");
    Press(IDOK);
    // Names the dialog again after OK: the check it queues fails if OK has closed the window.
    On(u"Properties: FTP");
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*ftp));
    EXPECT_EQ(Property(*ftp, u"ftpport"), u"21");

    RefPtr<CAction> zip = Make(u"builtin_zipall");
    On(u"Properties: Zip All");
    Retype(1051, u"");
    Press(IDOK);
    On(u"Properties: Zip All");
    Check([](HWND dialog) { EXPECT_FALSE(Enabled(dialog, 1049)); });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*zip));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    // A negative port gets this message, while port 0 and 99999, in the test of the delivery
    // dialogs, are told the range from 1 to 65535.
    EXPECT_EQ(boxes.Boxes()[0].text, u"Please enter a positive integer.");
    EXPECT_EQ(boxes.Boxes()[1].text, u"You must enter a zip file and path.");
}

// The delivery dialogs refuse at OK what could never work, name the field and put the focus on
// it; the action keeps its values.
TEST_F(PropertyDialogTest, DeliveryDialogsRefuseWhatCannotWorkAndNameTheField)
{
    // Each case starts from values that would pass and spoils one, so that a single box can be
    // expected and it has to name that very field.
    struct Case {
        const char* name;
        const char16_t* typeKey;
        const char16_t* caption;
        std::vector<std::pair<int, std::u16string>> typed; // after the good values below
        bool protect;                                      // tick "Password protect" first
        int field;
        std::u16string message;
    };
    const std::u16string folder = Utf8ToUtf16(Folder());
    const std::vector<std::pair<int, std::u16string>> mail { { 1156, u"ann@example.org" }, { 1157, u"bob@example.org" },
        { 1151, u"127.0.0.1" }, { 1150, u"25" } };
    auto with = [](std::vector<std::pair<int, std::u16string>> base, int id, const std::u16string& text) {
        base.emplace_back(id, text);
        return base;
    };
    // The recipients " ; " are not empty text but hold a separator and blanks, which count as no
    // address at all. For the zip file the path is good, so the missing password is the reason for
    // the refusal.
    const Case cases[] = {
        { "no server", u"builtin_email", u"Properties: Email", with(mail, 1151, u""), false, 1151,
            u"Please enter the SMTP Host: the e-mail cannot be sent without a server." },
        { "no sender", u"builtin_email", u"Properties: Email", with(mail, 1156, u""), false, 1156,
            u"Please enter the From Address." },
        { "no recipient", u"builtin_email", u"Properties: Email", with(mail, 1157, u" ; "), false, 1157,
            u"Please enter at least one address under Recipients." },
        { "port 99999", u"builtin_email", u"Properties: Email", with(mail, 1150, u"99999"), false, 1150,
            u"The SMTP Port must be a number from 1 to 65535." },
        { "gallery without a folder", u"builtin_imagegallery", u"Properties: Image Gallery", { { 1120, u"" } }, false,
            1120, u"Please choose the gallery's Destination Folder." },
        { "no thumbnails a page", u"builtin_imagegallery", u"Properties: Image Gallery",
            { { 1120, folder }, { 1119, u"0" } }, false, 1119, u"Thumbnails per page must be 1 or more." },
        { "FTP without a server", u"builtin_ftp", u"Properties: FTP", { { 1052, u"" } }, false, 1052,
            u"Please enter the FTP Host: the files cannot be sent without a server." },
        { "FTP port 99999", u"builtin_ftp", u"Properties: FTP", { { 1052, u"127.0.0.1" }, { 1053, u"99999" } }, false,
            1053, u"The FTP Port must be a number from 1 to 65535." },
        { "FTP port 0", u"builtin_ftp", u"Properties: FTP", { { 1052, u"127.0.0.1" }, { 1053, u"0" } }, false, 1053,
            u"The FTP Port must be a number from 1 to 65535." },
        { "protected zip without a password", u"builtin_zipall", u"Properties: Zip All",
            { { 1051, folder + u"/out.zip" } }, true, 1049,
            u"Password protect is ticked: please enter the password, or clear the box." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        RefPtr<CAction> action = Make(c.typeKey);
        std::vector<std::u16string> names, before;
        // Every value is taken before the dialog opens, not just the one for the field at fault,
        // so a refused OK that wrote some of the fields would show as well.
        action->EnumerateProperties(names, before);
        On(c.caption);
        if (c.protect)
            Press(1050);
        for (const auto& [id, text] : c.typed)
            Retype(id, text);
        Press(IDOK);
        On(c.caption);
        const int field = c.field;
        // The refused dialog must still be there, with the caret where the user has to correct
        // something, before Cancel ends it.
        Check([field](HWND dialog) {
            ASSERT_NE(dialog, nullptr) << "OK closed the dialog";
            EXPECT_EQ(::GetFocus(), Item(dialog, field));
        });
        Press(IDCANCEL);
        EXPECT_FALSE(Run(*action));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        std::vector<std::u16string> after;
        names.clear();
        action->EnumerateProperties(names, after);
        EXPECT_EQ(after, before);
    }
    // The same dialogs take good values.
    RefPtr<CAction> email = Make(u"builtin_email");
    On(u"Properties: Email");
    for (const auto& [id, text] : mail)
        Retype(id, text);
    Press(IDOK);
    EXPECT_TRUE(Run(*email));
    EXPECT_EQ(Property(*email, u"smtp_host"), u"127.0.0.1");
    RefPtr<CAction> zip = Make(u"builtin_zipall");
    On(u"Properties: Zip All");
    Retype(1051, folder + u"/out.zip");
    // The password box is disabled until this one is ticked, so it is ticked before the password
    // is typed.
    Press(1050);
    Retype(1049, u"s3cret");
    Press(IDOK);
    EXPECT_TRUE(Run(*zip));
    EXPECT_EQ(Property(*zip, u"kPropPassword"), u"s3cret");
}

// Resize refuses at OK a side it sizes by that is less than a pixel (a run would fail every
// picture with it), names the field and keeps the action as it was; the side that follows the
// other's ratio is not looked at.
TEST_F(PropertyDialogTest, ResizeRefusesASideOfNoPixels)
{
    struct Case {
        const char* name;
        bool keepRatio;  // "Maintain aspect ratio" stays ticked
        bool byHeight;   // and the height is the side given
        // The last case types a good width of 640 first, so the height of 0 is the one thing to
        // refuse. With the ratio not kept, both sides count.
        std::vector<std::pair<int, std::u16string>> typed;
        int field;
        std::u16string message;
    };
    const std::u16string width = u"The Width must be a number of pixels, 1 or more.";
    const std::u16string height = u"The Height must be a number of pixels, 1 or more.";
    const Case cases[] = {
        { "width 0", true, false, { { 1042, u"0" } }, 1042, width },
        { "width -5", true, false, { { 1042, u"-5" } }, 1042, width },
        { "height 0 by height", true, true, { { 1043, u"0" } }, 1043, height },
        { "height 0, no ratio kept", false, false, { { 1042, u"640" }, { 1043, u"0" } }, 1043, height },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::MessageBoxRecorder boxes;
        boxes.AnswerNext(IDOK);
        RefPtr<CAction> resize = Make(u"builtin__resizeimage");
        // Taken before the dialog opens and compared again at the end, over all the properties:
        // the modes chosen by the clicks must not stay behind either once OK was refused and
        // Cancel pressed.
        std::vector<std::u16string> names, before;
        resize->EnumerateProperties(names, before);
        On(u"Properties: Resize");
        if (!c.keepRatio)
            Press(1041);
        if (c.byHeight)
            Press(1045);
        for (const auto& [id, text] : c.typed)
            Retype(id, text);
        Press(IDOK);
        On(u"Properties: Resize");
        const int field = c.field;
        Check([field](HWND dialog) {
            ASSERT_NE(dialog, nullptr) << "OK closed the dialog";
            EXPECT_EQ(::GetFocus(), Item(dialog, field));
        });
        Press(IDCANCEL);
        EXPECT_FALSE(Run(*resize));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, c.message);
        std::vector<std::u16string> after;
        names.clear();
        resize->EnumerateProperties(names, after);
        EXPECT_EQ(after, before);
    }
    // A size of pixels is taken; by height, the width that follows is not looked at.
    RefPtr<CAction> resize = Make(u"builtin__resizeimage");
    // A width of 0 would be refused if it were the side given. After the switch to the height it
    // follows from the ratio, so OK takes it.
    resize->SetPropertyInt(u"width", 0);
    On(u"Properties: Resize");
    Press(1045);
    Retype(1043, u"480");
    Press(IDOK);
    EXPECT_TRUE(Run(*resize));
    EXPECT_EQ(Property(*resize, u"height"), u"480");
    EXPECT_EQ(Property(*resize, u"aspectedge"), u"height");
}

// Zip All's Browse chooses where an archive is to be written: a save dialog ("Save As", a
// "Save" button). The chosen path shows, and Enter then is OK, not Browse again.
TEST_F(PropertyDialogTest, ZipAllBrowsesWithASaveDialogAndEnterThenAccepts)
{
    const std::u16string archive = Utf8ToUtf16(Folder()) + u"/holiday.zip";
    RefPtr<CAction> zip = Make(u"builtin_zipall");
    On(u"Properties: Zip All");
    Press(1048);
    // The file dialog runs its own loop inside the dialog's and the queued steps go on there, so
    // this one can inspect it and pick the file.
    Idle().Then([&] {
        HWND picker = testkit::FileDialogOnScreen();
        ASSERT_NE(picker, nullptr) << testkit::DescribeTree();
        EXPECT_EQ(testkit::TextOf(picker), u"Save As");
        EXPECT_EQ(testkit::TextOf(::GetDlgItem(picker, IDOK)), u"&Save");
        testkit::PickFile(archive);
    });
    Check([&](HWND dialog) {
        ASSERT_EQ(testkit::FileDialogOnScreen(), nullptr);
        EXPECT_EQ(TextOf(dialog, 1051), archive);
        // Enter presses the button that has the focus, if one has. With the focus left on Browse
        // it would open the file dialog again, and no queued step would close that one, so in that
        // case the test reports the failure and clicks OK to let Run() return.
        const bool onBrowse = ::GetFocus() == Item(dialog, 1048);
        EXPECT_FALSE(onBrowse) << "Enter would open the file dialog again";
        if (onBrowse)
            testkit::Click(testkit::Center(Item(dialog, IDOK)));
        else
            testkit::Key(VK_RETURN);
    });
    EXPECT_TRUE(Run(*zip));
    EXPECT_EQ(Property(*zip, u"zippath"), archive);
}

TEST_F(PropertyDialogTest, UploadDialogSavesItsAccountListOnlyOnOk)
{
    CFlickrAccount first;
    first.authkey = u"key-1";
    // The "&", "<" and ">" are there to show that such characters come through saving and loading
    // unchanged.
    first.username = u"first & <one>";
    first.fullname = u"A & <B>";
    CFlickrAccount second;
    second.authkey = u"key-2";
    second.username = u"second";
    StoreAccounts({ first, second });

    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    RefPtr<CAction> upload = Make(u"builtin_flickr");
    upload->SetPropertyString(u"flickr_authkey", u"key-2");
    // Deleting the chosen account and cancelling keeps both.
    On(u"Properties: Flickr");
    Check([](HWND dialog) {
        // The action holds the key of the second account, so the list has to open with row 1
        // chosen, counting from 0.
        EXPECT_EQ(::SendMessageW(Item(dialog, 1134), LB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(::SendMessageW(Item(dialog, 1134), LB_GETCOUNT, 0, 0), 2);
    });
    Press(1136);
    Check([](HWND dialog) { EXPECT_EQ(::SendMessageW(Item(dialog, 1134), LB_GETCOUNT, 0, 0), 1); });
    Press(IDCANCEL);
    EXPECT_FALSE(Run(*upload));
    // The account had gone from the list on screen, but the file still has both: deleting changes
    // the dialog's own list until OK.
    ASSERT_EQ(StoredAccounts().size(), 2u);

    // Deleting it and pressing OK without another choice is refused; choosing the first is taken.
    On(u"Properties: Flickr");
    Press(1136);
    Press(IDOK);
    // With the chosen account deleted, no row is selected, so OK was refused and the dialog is
    // still open. The row's place is asked of the list, in its own coordinates, and a click five
    // pixels in from its left edge chooses it.
    Check([](HWND dialog) {
        ASSERT_NE(dialog, nullptr);
        HWND list = Item(dialog, 1134);
        RECT item {};
        ::SendMessageW(list, LB_GETITEMRECT, 0, LPARAM(&item));
        testkit::Click(testkit::ClientPoint(list, item.left + 5, (item.top + item.bottom) / 2));
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*upload));
    // The one box is the refusal, so deleting an account does not ask for confirmation.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"You must first choose a Flickr account to which the images will be uploaded");
    EXPECT_EQ(Property(*upload, u"flickr_authkey"), u"key-1");
    const std::vector<CFlickrAccount> stored = StoredAccounts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].username, u"first & <one>");
    EXPECT_EQ(stored[0].fullname, u"A & <B>");
}

// OK writes the account list at once; where the file with the keys in it could be read by other
// users (a file system without modes), it is not written, and the box says why.
TEST_F(PropertyDialogTest, UploadDialogSaysWhyTheAccountsWereNotSaved)
{
    // Outside the child the test does no more than start it and return. The steps below need a
    // file system without modes, which is there only when InChildWithoutModes() says so.
    if (!apptest::InChildWithoutModes()) {
        apptest::RunInChildWithoutModes(fs::path(Folder()));
        return;
    }
    CFlickrAccount account;
    account.authkey = u"key-1";
    account.username = u"ann";
    // Stored first where the file system shows new files to their owner alone.
    const mode_t umaskBefore = ::umask(077);
    StoreAccounts({ account });
    ::umask(022);
    const fs::path file(N(GetAppSettings().GetPath()));
    const std::string before = apptest::ScratchFolderTest::ReadFile(file);

    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    RefPtr<CAction> upload = Make(u"builtin_flickr");
    upload->SetPropertyString(u"flickr_authkey", u"key-1");
    On(u"Properties: Flickr");
    Press(IDOK);
    // The dialog still closes as accepted although the account list could not be written: the box
    // informs and does not refuse.
    EXPECT_TRUE(Run(*upload));
    ::umask(umaskBefore);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"The settings could not be saved to " + GetAppSettings().GetPath()
            + u":\nthe file system there cannot keep a file from other users, and the settings hold the key of a "
              u"photo-sharing account");
    // The earlier file must be whole: a save that is turned down may not empty it or leave it half
    // written.
    EXPECT_EQ(apptest::ScratchFolderTest::ReadFile(file), before);
}

TEST_F(PropertyDialogTest, AddAccountSignsInAndTheAccountIsStoredWithItsNamesWhole)
{
    using namespace flickrtest;
    ASSERT_GT(FakePort(), 0);
    ResetFake();
    ScriptFake({ { "fullname", "Pel & <Mar>" } });
    // Sends the client to the fake service on this machine, so the sign-in needs no network. It is
    // set before the dialog opens and taken away after Run(), so that later tests do not inherit
    // it.
    setenv(kFlickrEndpointVariable, ("127.0.0.1:" + std::to_string(FakePort())).c_str(), 1);
    // Stands in for the browser: instead of showing the page where a user grants access, it
    // fetches the address and reports success when the answer is 200.
    SetAuthorizationPageOpener([](const std::u16string& address) { return FetchAddress(N(address)) == 200; });

    RefPtr<CAction> upload = Make(u"builtin_flickr");
    On(u"Properties: Flickr");
    Press(1135);
    // The sign-in window is titled "Dialog" and needs OK twice. Each click is a step of its own
    // that looks the window up again, since the second can come only after the first has been
    // handled.
    Idle().Then([] { testkit::Click(testkit::Center(::GetDlgItem(Dialog(u"Dialog"), IDOK))); });
    Idle().Then([] { testkit::Click(testkit::Center(::GetDlgItem(Dialog(u"Dialog"), IDOK))); });
    Check([](HWND dialog) {
        ASSERT_EQ(Dialog(u"Dialog"), nullptr);
        HWND list = Item(dialog, 1134);
        ASSERT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
        RECT item {};
        ::SendMessageW(list, LB_GETITEMRECT, 0, LPARAM(&item));
        // The new account is listed but is chosen with a click here, as OK needs a chosen account.
        testkit::Click(testkit::ClientPoint(list, item.left + 5, (item.top + item.bottom) / 2));
    });
    Press(IDOK);
    EXPECT_TRUE(Run(*upload));
    SetAuthorizationPageOpener(nullptr);
    unsetenv(kFlickrEndpointVariable);

    const std::vector<CFlickrAccount> stored = StoredAccounts();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].username, u"pelmar");
    EXPECT_EQ(stored[0].fullname, u"Pel & <Mar>");
    EXPECT_EQ(stored[0].nsid, u"12037949754@N01");
    EXPECT_FALSE(stored[0].authkey.empty());
    // The link between the two stores: the action keeps the key alone, and it must be that of the
    // account just saved, or the account could not be found again from it.
    EXPECT_EQ(Property(*upload, u"flickr_authkey"), stored[0].authkey);
}

TEST_F(PropertyDialogTest, ChooseColorPaintsTheSwatchAndWritesTheColour)
{
    RefPtr<CAction> rotate = Make(u"builtin__rotateimage");
    On(u"Properties: Rotate");
    Press(1038);
    Idle().Then([] { testkit::PickColor(RGB(10, 20, 30)); });
    // Looks at a pixel a little inside the swatch, clear of its edge, while the dialog is still
    // open, so the colour has to be painted as soon as it is picked and not on OK.
    Check([](HWND dialog) { EXPECT_EQ(testkit::ClientPixel(Item(dialog, 1037), 5, 5), RGB(10, 20, 30)); });
    Press(IDOK);
    EXPECT_TRUE(Run(*rotate));
    // The colour is stored as a decimal number with red in the lowest byte: 10 + 20 * 256 + 30 *
    // 65536 = 1971210.
    EXPECT_EQ(Property(*rotate, u"bgcolor"), Utf8ToUtf16(std::to_string(RGB(10, 20, 30))));
}
