// The open and save dialog through its real window: injected clicks, keys and typing in its own
// modal loop, message boxes answered by the recorder.

#include "ControlTestSupport.h"
#include "PermissionPowers.h"

#include "platform/base/Unicode.h"
#include "platform/controls/CommonDialogs.h"
#include "platform/gdi/DesktopSettings.h"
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

namespace {

namespace fs = std::filesystem;

// Each test queues its steps with Idle().Then and only then calls the dialog function, because
// that call blocks in the dialog's own modal loop until the dialog closes. The queued steps
// therefore have to end by choosing a file or cancelling, or the call would not return. The
// fixture gives each test a "pictures" folder and a visible owner window, and shares them with
// Record, which fills in the caller's side.
class FileDialogTest : public testkit::DesktopTest {
protected:
    // The base SetUp comes first, since the picture folder is made inside Folder().
    void SetUp() override
    {
        DesktopTest::SetUp();
        RegisterControlClasses();
        m_dir = fs::path(Folder()) / "pictures";
        fs::create_directories(m_dir);
        m_owner = CreateWindowExW(0, WC_STATICW, u"owner", WS_POPUP | WS_VISIBLE, 50, 50, 700, 500, nullptr, nullptr,
            nullptr, nullptr);
        Pump();
    }
    // The owner goes while the desktop of the base class is still up, the reverse of the order in
    // SetUp.
    void TearDown() override
    {
        DestroyWindow(m_owner);
        DesktopTest::TearDown();
    }
    // The name may hold a subfolder, as in "sub/inner.txt", but that folder must exist already:
    // the stream creates no folders and its failure is not reported here.
    void Touch(const std::string& name) { std::ofstream(m_dir / name) << "x"; }
    std::u16string Dir() const { return Utf16(m_dir.string()); }
    // Widens byte by byte, which is right for ASCII only. The folder path and the file names given
    // to it must therefore be plain ASCII.
    static std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    // Matches the class of standard dialogs together with the title, so "Open" and "Save As" are
    // told apart. Steps look the window up again rather than keep a handle, because each dialog
    // call makes a new window.
    static HWND TheDialog(const WCHAR* title)
    {
        testkit::WindowQuery query;
        query.className = u"#32770";
        query.text = title;
        query.visibleOnly = true;
        return testkit::FindTopLevel(query);
    }
    static HWND Item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
    // Gives a point to click in a row: 40 pixels in from its left edge and halfway down, so a row
    // from 18 to 36 is hit at 27. It does not scroll, so the row must already be in view.
    static POINT ListItem(HWND list, int index)
    {
        RECT r {};
        SendMessage(list, LB_GETITEMRECT, WPARAM(index), LPARAM(&r));
        return testkit::ClientPoint(list, r.left + 40, (r.top + r.bottom) / 2);
    }
    // Reads the rows in the order shown, folders included. LB_GETTEXT is not told the buffer's
    // size, so names must stay below 512 characters; those of LongName have 92.
    static std::vector<std::u16string> ListNames(HWND list)
    {
        std::vector<std::u16string> names;
        const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR text[512] {};
            SendMessage(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
            names.push_back(text);
        }
        return names;
    }
    // The record only points at the buffer and at m_initialDir, so both must outlive the dialog
    // call. Calling Record again, or changing m_initialDir, can invalidate the folder pointer of
    // an earlier record. The size counts characters, not bytes. A filter is a list of label and
    // pattern pairs, each string ended by a null; the literal's own terminator supplies the final
    // empty string.
    OPENFILENAMEW Record(WCHAR* buffer, DWORD size, DWORD flags, const WCHAR* filter = u"All Files (*.*)\0*.*\0")
    {
        OPENFILENAMEW ofn {};
        ofn.lStructSize = sizeof(ofn);
        ofn.hwndOwner = m_owner;
        ofn.lpstrFilter = filter;
        ofn.lpstrFile = buffer;
        ofn.nMaxFile = size;
        m_initialDir = Dir();
        ofn.lpstrInitialDir = m_initialDir.c_str();
        ofn.Flags = flags;
        return ofn;
    }

    fs::path m_dir;
    std::u16string m_initialDir;
    HWND m_owner = nullptr;
};

// The number is padded to three digits so that sorting by text equals sorting by number, which the
// row indexes in the tests rely on. That holds up to 999. Each name is 85 characters of text, 3
// digits and ".png", 92 in all.
std::string LongName(int n)
{
    char number[8];
    std::snprintf(number, sizeof(number), "%03d", n);
    return "photograph_of_the_northern_coast_in_late_autumn_light_with_heavy_clouds_over_the_sea_" + std::string(number)
        + ".png";
}

// Makes the same choice three times: with a buffer that is too short, with one that is long
// enough, and through RunFileDialog, which hands back the paths separately from the buffer.
TEST_F(FileDialogTest, ThreeOfThreeHundredFilesWithoutABufferLimit)
{
    for (int i = 0; i < 300; ++i)
        Touch(LongName(i));
    fs::create_directories(m_dir / "album");

    // Picks folder "album" (shown first), then three files with the mouse: a click and two
    // Ctrl+clicks, then Open.
    auto pickThree = [this] {
        // Must be queued afresh before each dialog call, as a step runs once. The clicks and the
        // checks are separate steps, so the dialog's loop can handle the injected input before its
        // effect is read.
        Idle().Then([&] {
            HWND dialog = TheDialog(u"Open");
            ASSERT_TRUE(dialog) << testkit::DescribeTree();
            HWND list = Item(dialog, kFileDialogList);
            const auto names = ListNames(list);
            // 300 files and the folder "album". With the folder in row 0, file n is in row n + 1,
            // so rows 1, 3 and 5 below are files 0, 2 and 4.
            ASSERT_EQ(names.size(), 301u);
            EXPECT_EQ(names[0], u"album") << "folders come first";
            testkit::Click(ListItem(list, 1));
            // With Ctrl held, a click adds to the selection instead of replacing it. The key has
            // to be released again, or it would colour the input that follows.
            testkit::KeyDown(VK_CONTROL);
            testkit::Click(ListItem(list, 3));
            testkit::Click(ListItem(list, 5));
            testkit::KeyUp(VK_CONTROL);
        });
        Idle().Then([&] {
            HWND dialog = TheDialog(u"Open");
            EXPECT_EQ(SendMessage(Item(dialog, kFileDialogList), LB_GETSELCOUNT, 0, 0), 3);
            // Several names stand in the edit each in quotes with a space between, so a name
            // containing spaces could still be told from two names.
            EXPECT_EQ(testkit::TextOf(Item(dialog, kFileDialogNameEdit)),
                u"\"" + Utf16(LongName(0)) + u"\" \"" + Utf16(LongName(2)) + u"\" \"" + Utf16(LongName(4)) + u"\"");
            testkit::Click(testkit::Center(Item(dialog, IDOK)));
        });
    };

    // A caller's buffer of 260 characters is too short: the size needed is reported.
    WCHAR small[260] {};
    OPENFILENAMEW ofn = Record(small, 260, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING);
    pickThree();
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    // The folder and its null, three names of 92 characters each with a null, and the closing
    // null. The names alone take 279 characters, so 260 is too few however short the folder path
    // is.
    const size_t needed = Dir().size() + 1 + 3 * (LongName(0).size() + 1) + 1;
    // On this error the first two bytes of the caller's buffer hold the required size in place of
    // a path.
    EXPECT_EQ(*reinterpret_cast<WORD*>(small), needed);

    // A long enough buffer gets the folder, the names and a double terminator.
    std::vector<WCHAR> big(4096);
    ofn = Record(big.data(), DWORD(big.size()), OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER);
    pickThree();
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    const WCHAR* at = big.data();
    std::vector<std::u16string> parts;
    // Walks the null-separated strings and stops at the empty one that the double terminator
    // forms. The added 1 steps over each string's own null.
    while (*at) {
        parts.emplace_back(at);
        at += parts.back().size() + 1;
    }
    EXPECT_EQ(parts, (std::vector<std::u16string> { Dir(), Utf16(LongName(0)), Utf16(LongName(2)), Utf16(LongName(4)) }));
    // The offset counts characters to the first name, just past the folder and its null.
    EXPECT_EQ(ofn.nFileOffset, Dir().size() + 1);

    // The layer's own entry has no limit at all.
    ofn = Record(small, 260, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER);
    platform::controls::FileDialogResult result;
    pickThree();
    // The call still fails, because the caller's buffer is again only 260 characters long, yet the
    // result carries all three choices. Here each entry is a full path, not a bare name after a
    // shared folder.
    EXPECT_FALSE(platform::controls::RunFileDialog(&ofn, false, &result));
    ASSERT_EQ(result.paths.size(), 3u);
    EXPECT_EQ(result.paths[2], Dir() + u"/" + Utf16(LongName(4)));
    // No queued step may be left over, or it would run in a later dialog. The modal loop must also
    // have enabled the owner again.
    EXPECT_EQ(Idle().Pending(), 0u);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
}

TEST_F(FileDialogTest, CtrlAInTheListChoosesEveryFileHoweverLongTheirNames)
{
    // Far more names than fit in 4 KB or in an edit's default 30,000 characters.
    for (int i = 0; i < 1000; ++i)
        Touch(LongName(i));
    fs::create_directories(m_dir / "album");
    WCHAR small[260] {};
    OPENFILENAMEW ofn = Record(small, 260, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER);
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        ASSERT_TRUE(dialog);
        HWND list = Item(dialog, kFileDialogList);
        // The click gives the list the focus, so that Ctrl+A goes to the list and not to the name
        // edit. It lands on row 1, the first file, below the folder.
        testkit::Click(ListItem(list, 1));
        testkit::Key('A', testkit::Ctrl);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        HWND list = Item(dialog, kFileDialogList);
        EXPECT_EQ(SendMessage(list, LB_GETSELCOUNT, 0, 0), 1000) << "every file, not the folder";
        // Row 0 is the folder "album", which must stay unselected: of 1001 rows, 1000 are chosen.
        EXPECT_EQ(SendMessage(list, LB_GETSEL, 0, 0), 0);
        testkit::Click(testkit::Center(Item(dialog, IDOK)));
    });
    platform::controls::FileDialogResult result;
    // The return value is not checked, since 1000 names cannot fit the 260 character buffer. What
    // counts is the list of paths, complete and in order from first to last.
    platform::controls::RunFileDialog(&ofn, false, &result);
    ASSERT_EQ(result.paths.size(), 1000u);
    EXPECT_EQ(result.paths.front(), Dir() + u"/" + Utf16(LongName(0)));
    EXPECT_EQ(result.paths.back(), Dir() + u"/" + Utf16(LongName(999)));

    // Without multiple selection Ctrl+A chooses nothing more than the one file.
    Idle().Then([&] {
        HWND list = Item(TheDialog(u"Open"), kFileDialogList);
        // Row 2 is file 1, because the folder takes row 0. The next step expects exactly that name
        // in the edit after Ctrl+A.
        testkit::Click(ListItem(list, 2));
        testkit::Key('A', testkit::Ctrl);
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::TextOf(Item(TheDialog(u"Open"), kFileDialogNameEdit)), Utf16(LongName(1)));
        testkit::Key(VK_ESCAPE);
    });
    ofn = Record(small, 260, OFN_FILEMUSTEXIST | OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

TEST_F(FileDialogTest, SavingOverAFileAsksFirst)
{
    Touch("stack.stack");
    testkit::MessageBoxRecorder boxes;
    // The answers are used in order: the first overwrite question gets No, the second Yes.
    boxes.AnswerNext(IDNO);
    boxes.AnswerNext(IDYES);
    WCHAR buffer[260] {};
    OPENFILENAMEW ofn = Record(buffer, 260, OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING,
        u"Vornalt Files (*.stack)\0*.stack\0All Files (*.*)\0*.*\0");
    // The typed "stack" has no extension, so this turns it into "stack.stack", the file that
    // exists. Without it there would be nothing to overwrite and no question.
    ofn.lpstrDefExt = u"stack";
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Save As");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(testkit::TextOf(Item(dialog, IDOK)), u"&Save");
        // The name edit has the focus from the start, which is why the typing below needs no click
        // first.
        EXPECT_EQ(GetFocus(), Item(dialog, kFileDialogNameEdit));
        testkit::TypeText(u"stack");
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        // "No": the dialog stays, the name still there.
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(TheDialog(u"Save As"));
        // Enter alone saves again under the name still in the edit, which brings up the second
        // question, answered with Yes.
        testkit::Key(VK_RETURN);
    });
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"stack.stack already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes.Boxes()[0].caption, u"Save As");
    EXPECT_EQ(boxes.Boxes()[0].result, IDNO);
    EXPECT_EQ(boxes.Boxes()[1].result, IDYES);
    EXPECT_EQ(std::u16string(buffer), Dir() + u"/stack.stack") << "the default extension was added";
    // The offset points past the dot: after the folder come one slash, the five letters of "stack"
    // and the dot, 7 in all.
    EXPECT_EQ(ofn.nFileExtension, Dir().size() + 7);

    // A new name is saved without a question.
    Idle().Then([&] {
        ASSERT_TRUE(testkit::FileDialogOnScreen());
        testkit::PickFile(u"other.stack");
    });
    ofn = Record(buffer, 260, OFN_OVERWRITEPROMPT | OFN_EXPLORER);
    ASSERT_TRUE(GetSaveFileNameW(&ofn));
    // Still the two boxes from the first save, so the new name raised none.
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(std::u16string(buffer), Dir() + u"/other.stack");
}

TEST_F(FileDialogTest, AFilterSwitchAndTypedPaths)
{
    Touch("a.png");
    Touch("b.PNG");
    Touch("notes.txt");
    Touch("c.jpg");
    fs::create_directories(m_dir / "sub");
    Touch("sub/inner.txt");
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);
    WCHAR buffer[260] {};
    OPENFILENAMEW ofn = Record(buffer, 260, OFN_FILEMUSTEXIST | OFN_EXPLORER,
        u"Image Files\0*.jpg;*.bmp;*.png;*.gif\0Text\0*.txt\0All Files (*.*)\0*.*\0");
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        ASSERT_TRUE(dialog);
        // The pattern *.png also takes "b.PNG", so matching ignores case. The folder "sub" is
        // listed though it fits no pattern, since filters apply to files only.
        EXPECT_EQ(ListNames(Item(dialog, kFileDialogList)), (std::vector<std::u16string> { u"sub", u"a.png", u"b.PNG", u"c.jpg" }));
        // The type combo from the keyboard: Tab to it is long, a click and a choice is direct.
        HWND types = Item(dialog, kFileDialogTypeCombo);
        testkit::Click(testkit::Center(types));
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        HWND types = Item(dialog, kFileDialogTypeCombo);
        EXPECT_TRUE(SendMessage(types, CB_GETDROPPEDSTATE, 0, 0));
        // Down moves from the first filter to "Text" and Enter accepts it. That Enter must only
        // close the dropped list; the next step still needs the dialog open.
        testkit::Key(VK_DOWN);
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        EXPECT_EQ(ListNames(Item(dialog, kFileDialogList)), (std::vector<std::u16string> { u"sub", u"notes.txt" }));
        // A missing name is refused with a message; a typed folder path opens the folder.
        testkit::Click(testkit::Center(Item(dialog, kFileDialogNameEdit)));
        testkit::TypeText(u"missing.txt");
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"missing.txt\nFile not found.\nCheck the file name and try again.");
        HWND dialog = TheDialog(u"Open");
        SetFocus(Item(dialog, kFileDialogNameEdit));
        // The refused name is still in the edit. Selecting all of it makes the typed path replace
        // it instead of being added to it.
        SendMessage(Item(dialog, kFileDialogNameEdit), EM_SETSEL, 0, -1);
        testkit::TypeText(Dir() + u"/sub/");
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        EXPECT_EQ(ListNames(Item(dialog, kFileDialogList)), (std::vector<std::u16string> { u"inner.txt" }));
        // Opening a folder by its path clears the edit, so the path is not left behind as a file
        // name.
        EXPECT_EQ(testkit::TextOf(Item(dialog, kFileDialogNameEdit)), u"");
        // A double click chooses the file.
        testkit::DoubleClick(ListItem(Item(dialog, kFileDialogList), 0));
    });
    ASSERT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_EQ(std::u16string(buffer), Dir() + u"/sub/inner.txt");
    // Filter indexes count from 1, so the second pair, "Text", is 2. The index reports the user's
    // switch back to the caller.
    EXPECT_EQ(ofn.nFilterIndex, 2u);

    // Cancel: FALSE and no error.
    Idle().Then([&] { testkit::Key(VK_ESCAPE); });
    ofn = Record(buffer, 260, OFN_EXPLORER);
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
    // A zero here tells a cancelled dialog from a failed one, as both return FALSE.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
}

// Only a name that is not there is "not found": no such name, a link that leads nowhere, a step
// that is no folder. In a folder whose names can be read but that cannot be searched (a user's
// `chmod -R 644`) every look fails: a name picked there goes to the caller, whose use of it names
// the reason, and a save there asks before it may replace a file.
TEST_F(FileDialogTest, OnlyANameThatIsNotThereIsNotFound)
{
    fs::create_directories(m_dir / "day2" / "sub");
    Touch("day2/b.jpg");
    Touch("notes.txt");
    fs::create_symlink(m_dir / "gone.jpg", m_dir / "link.jpg");
    // Read permission without search permission: the names in the folder can be listed, but
    // nothing inside can be looked at. This has to come after the files in it are made, since
    // creating them needs the search bit.
    fs::permissions(m_dir / "day2", fs::perms(0644));
    // Puts the permissions back on every way out, including the skip and a failed assertion, so
    // that the folder can be entered and emptied again. It is declared before asTheUser and
    // therefore destroyed after it.
    struct Searchable {
        fs::path folder;
        ~Searchable() { fs::permissions(folder, fs::perms(0755)); }
    } restore { m_dir / "day2" };
    // Root is not held back by permission bits, so with its powers the looks would succeed and the
    // test would prove nothing. If they cannot be dropped, the test is skipped.
    permission_powers::WithoutPermissionPowers asTheUser;
    if (!asTheUser.Problem().empty())
        GTEST_SKIP() << "root keeps its power over permissions here (" << asTheUser.Problem() << ")";
    auto firstBox = [](const testkit::MessageBoxRecorder& boxes) {
        return boxes.Boxes().empty() ? std::string() : Utf16ToUtf8(boxes.Boxes()[0].text);
    };

    // The folder's names are listed; the picture picked there is the caller's.
    auto boxes = std::make_unique<testkit::MessageBoxRecorder>();
    boxes->AnswerNext(IDOK);
    WCHAR buffer[260] {};
    OPENFILENAMEW ofn = Record(buffer, 260, OFN_FILEMUSTEXIST | OFN_EXPLORER);
    Idle().Then([&] { testkit::PickFile(Dir() + u"/day2"); });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        ASSERT_TRUE(dialog);
        // "sub" comes before "b.jpg", against the alphabet, so it is still recognised as a folder
        // although a look at it fails. The picture is therefore row 1.
        ASSERT_EQ(ListNames(Item(dialog, kFileDialogList)), (std::vector<std::u16string> { u"sub", u"b.jpg" }));
        testkit::DoubleClick(ListItem(Item(dialog, kFileDialogList), 1));
    });
    EXPECT_TRUE(GetOpenFileNameW(&ofn));
    EXPECT_TRUE(boxes->Boxes().empty()) << firstBox(*boxes);
    EXPECT_EQ(std::u16string(buffer), Dir() + u"/day2/b.jpg");

    // One row is one dialog run. The typed name is relative to the "pictures" folder, and an empty
    // chosen path means the dialog must refuse the name and then be cancelled.
    struct Case {
        const char* name;
        bool save;
        std::u16string typed;
        std::u16string box;    // none: no box
        std::u16string chosen; // none: the dialog stays
    };
    const std::u16string notFound = u"\nFile not found.\nCheck the file name and try again.";
    const std::u16string noPath = u"\nPath does not exist.\nCheck the path and try again.";
    const Case cases[] = {
        { "a name in a folder inside one that cannot be searched", false, u"day2/sub/c.jpg", u"", Dir() + u"/day2/sub/c.jpg" },
        { "a name not there", false, u"missing.jpg", u"missing.jpg" + notFound, u"" },
        { "a link that leads nowhere", false, u"link.jpg", u"link.jpg" + notFound, u"" },
        { "a folder not there", false, u"nowhere/x.jpg", u"x.jpg" + noPath, u"" },
        { "a step that is no folder", false, u"notes.txt/x.jpg", u"x.jpg" + noPath, u"" },
        { "a save of a name whose look fails", true, u"day2/new.stack", u"", Dir() + u"/day2/new.stack" },
        { "a save of a name not there", true, u"fresh.stack", u"", Dir() + u"/fresh.stack" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.reset(); // recorders nest: the one before goes first
        boxes = std::make_unique<testkit::MessageBoxRecorder>();
        boxes->AnswerNext(c.save ? IDYES : IDOK);
        // The buffer is also the dialog's input, where a name from the run before would be
        // offered. Clearing it also lets the last check of a refused case expect an empty string.
        std::fill(std::begin(buffer), std::end(buffer), 0);
        ofn = Record(buffer, 260, c.save ? OFN_OVERWRITEPROMPT | OFN_EXPLORER : OFN_FILEMUSTEXIST | OFN_EXPLORER);
        Idle().Then([&] { testkit::PickFile(c.typed); });
        // The extra step is queued only when the dialog is expected to stay. After a successful
        // choice it would find no dialog and be left for the next run.
        if (c.chosen.empty())
            Idle().Then([&] {
                EXPECT_TRUE(TheDialog(u"Open")) << "the dialog stays";
                testkit::Key(VK_ESCAPE);
            });
        const BOOL chosen = c.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
        EXPECT_EQ(chosen, c.chosen.empty() ? FALSE : TRUE);
        if (c.box.empty()) {
            EXPECT_TRUE(boxes->Boxes().empty()) << firstBox(*boxes);
        } else {
            ASSERT_EQ(boxes->Boxes().size(), 1u);
            EXPECT_EQ(boxes->Boxes()[0].text, c.box);
        }
        EXPECT_EQ(std::u16string(buffer), c.chosen);
    }
}

TEST_F(FileDialogTest, UpGoesToTheParentFolder)
{
    fs::create_directories(m_dir / "deeper");
    WCHAR buffer[260] {};
    OPENFILENAMEW ofn = Record(buffer, 260, OFN_EXPLORER);
    // Record pointed at the "pictures" folder. Assigning a longer string may move its storage, so
    // the pointer has to be taken again on the next line.
    m_initialDir = Dir() + u"/deeper";
    ofn.lpstrInitialDir = m_initialDir.c_str();
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        EXPECT_TRUE(ListNames(Item(dialog, kFileDialogList)).empty());
        testkit::Click(testkit::Center(Item(dialog, kFileDialogUpButton)));
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        EXPECT_EQ(ListNames(Item(dialog, kFileDialogList)), std::vector<std::u16string> { u"deeper" });
        std::u16string shown = testkit::TextOf(Item(dialog, kFileDialogFolderCombo));
        // The combo indents a folder by its depth with leading spaces; they are cut off so that
        // only the name is compared.
        shown.erase(0, shown.find_first_not_of(u' '));
        EXPECT_EQ(shown, u"pictures") << "the folder's name, indented by its depth";
        // Enter on a folder in the list opens it.
        testkit::Click(ListItem(Item(dialog, kFileDialogList), 0));
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        EXPECT_TRUE(ListNames(Item(dialog, kFileDialogList)).empty());
        EXPECT_EQ(testkit::TextOf(Item(dialog, kFileDialogFolderCombo)), u"deeper");
        testkit::Click(testkit::Center(Item(dialog, IDCANCEL)));
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

// Each row holds a line of the list's text at every DPI, so names never overlap.
TEST_F(FileDialogTest, RowsHoldALineOfTextAtEveryDpi)
{
    for (const char* name : { "beach.png", "harbour.jpg" })
        Touch(name);
    for (const int dpi : { 96, 144, 192 }) {
        SCOPED_TRACE(dpi);
        // Set before the dialog opens, so that it is laid out for this DPI from the start.
        SetDesktopDpi(dpi);
        WCHAR buffer[260] {};
        OPENFILENAMEW ofn = Record(buffer, 260, OFN_EXPLORER);
        Idle().Then([&] {
            HWND dialog = TheDialog(u"Open");
            ASSERT_TRUE(dialog);
            HWND list = Item(dialog, kFileDialogList);
            HDC dc = GetDC(list);
            // GetTextMetricsW measures the font selected in the device context, and a fresh one
            // does not hold the list's font. The old font is selected again before the context is
            // released.
            HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessage(list, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics {};
            GetTextMetricsW(dc, &metrics);
            SelectObject(dc, old);
            ReleaseDC(list, dc);
            RECT row {};
            SendMessage(list, LB_GETITEMRECT, 0, LPARAM(&row));
            // The row needs the font's full height and 2 pixels more. At 96 DPI the exact height
            // of 18 is checked as well.
            EXPECT_GE(row.bottom - row.top, metrics.tmHeight + 2) << "a row is lower than its text";
            if (dpi == 96) {
                EXPECT_EQ(row.bottom - row.top, 18);
            }
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_FALSE(GetOpenFileNameW(&ofn));
        SetDesktopDpi(96);
    }
}

// Without a folder from the caller the dialog opens where the user started the program, or in
// the user's home when that is only the program's own folder; once a file was chosen, in that
// file's folder.
TEST_F(FileDialogTest, ItStartsAtHomeOrWhereStartedThenWhereTheLastFileWasChosen)
{
    const char* home = std::getenv("HOME");
    ASSERT_TRUE(home);
    const fs::path programFolder = fs::read_symlink("/proc/self/exe").parent_path();
    // If both were the same folder, the first case could not show that the dialog left the
    // program's folder for the user's home.
    ASSERT_NE(programFolder, fs::path(home));
    // The working folder comes back however the test ends.
    struct Restore {
        fs::path before = fs::current_path();
        ~Restore() { fs::current_path(before); }
    } restore;
    fs::create_directories(m_dir / "started");
    Touch("kept.png");
    auto shownFolder = [](HWND dialog) {
        std::u16string shown = testkit::TextOf(Item(dialog, kFileDialogFolderCombo));
        return shown.erase(0, shown.find_first_not_of(u' '));
    };
    struct Case {
        fs::path working;
        std::string shown; // the folder's name in "Look in"
        bool choose;       // a file is chosen (else Cancel)
    };
    // The order matters. The second case chooses "kept.png" from "pictures", and the third starts
    // in the program's folder again, yet must open in "pictures" and not at home.
    const Case cases[] = {
        { programFolder, fs::path(home).filename().string(), false },
        { m_dir / "started", "started", true },
        { programFolder, "pictures", false }, // the folder of the file chosen before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.working.string());
        fs::current_path(c.working);
        WCHAR buffer[260] {};
        OPENFILENAMEW ofn = Record(buffer, 260, OFN_EXPLORER);
        // Takes away the folder that Record filled in; with it the dialog would not have to find a
        // starting folder itself.
        ofn.lpstrInitialDir = nullptr;
        const std::u16string expected = Utf16(c.shown);
        Idle().Then([&] {
            HWND dialog = TheDialog(u"Open");
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(shownFolder(dialog), expected);
            if (!c.choose) {
                testkit::Key(VK_ESCAPE);
                return;
            }
            // A full path is typed, so the chosen file's folder, "pictures", differs from the
            // folder on show, "started". The third case can then tell which of the two was
            // remembered.
            testkit::TypeText(Dir() + u"/kept.png");
            testkit::Key(VK_RETURN);
        });
        EXPECT_EQ(GetOpenFileNameW(&ofn) != FALSE, c.choose);
    }
}

TEST_F(FileDialogTest, Golden)
{
    fs::create_directories(m_dir / "album");
    fs::create_directories(m_dir / "holidays");
    for (const char* name : { "beach.png", "harbour.jpg", "lighthouse.png", "notes.txt" })
        Touch(name);
    WCHAR buffer[260] = u"harbour.jpg";
    OPENFILENAMEW ofn = Record(buffer, 260, OFN_EXPLORER, u"Image Files\0*.jpg;*.png\0All Files (*.*)\0*.*\0");
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        ASSERT_TRUE(dialog);
        // The first filter hides "notes.txt". After the folders "album" and "holidays" and the
        // file "beach.png", row 3 is "harbour.jpg", the name already in the buffer. The picture is
        // taken in the next step, once the click has been handled.
        testkit::Click(ListItem(Item(dialog, kFileDialogList), 3));
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        // The folder's own path varies with the machine: the combo shows only its name.
        EXPECT_TRUE(testkit::MatchesGolden(testkit::CaptureWindow(dialog),
            std::string(VORNALT_TEST_DATA_DIR) + "/file_dialog.png", testkit::Tolerance { 48, 60 }));
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

} // namespace

namespace {

// Drags the corner out and then far back in, comparing each layout with the first. The first
// rectangles are kept outside the steps because the later steps need them.
TEST_F(FileDialogTest, ASizableDialogGivesTheListTheNewRoom)
{
    Touch("a.png");
    WCHAR buffer[260] {};
    OPENFILENAMEW ofn = Record(buffer, 260, OFN_EXPLORER | OFN_ENABLESIZING);
    RECT listBefore {}, okBefore {}, windowBefore {};
    // Converts a child's screen rectangle to the dialog's client coordinates. Two points are
    // mapped, the two corners of the RECT, so positions compare correctly even if the window
    // itself has moved.
    auto inDialog = [](HWND dialog, HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(GetWindowLongW(dialog, GWL_STYLE) & WS_THICKFRAME);
        listBefore = inDialog(dialog, Item(dialog, kFileDialogList));
        okBefore = inDialog(dialog, Item(dialog, IDOK));
        // The right and bottom edges of a window rectangle lie just outside it, so the corner is
        // taken 2 pixels in, where the sizing frame can be caught.
        GetWindowRect(dialog, &windowBefore);
        // The user drags the bottom-right corner of the frame.
        const POINT corner { windowBefore.right - 2, windowBefore.bottom - 2 };
        testkit::Drag(corner, POINT { corner.x + 100, corner.y + 60 }, 4);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        RECT window;
        GetWindowRect(dialog, &window);
        EXPECT_EQ(window.right - window.left, windowBefore.right - windowBefore.left + 100);
        const RECT list = inDialog(dialog, Item(dialog, kFileDialogList));
        // The list takes up the whole growth, 100 across and 60 down, while the Open button keeps
        // its distance from the corner and moves by the same amounts.
        EXPECT_EQ(list.right - list.left, listBefore.right - listBefore.left + 100);
        EXPECT_EQ(list.bottom - list.top, listBefore.bottom - listBefore.top + 60);
        const RECT ok = inDialog(dialog, Item(dialog, IDOK));
        EXPECT_EQ(ok.left, okBefore.left + 100);
        EXPECT_EQ(ok.top, okBefore.top + 60);
        // Not smaller than it started.
        const POINT corner { window.right - 2, window.bottom - 2 };
        // The window has grown by only 100 and 60, so pulling back 300 each way would leave it
        // smaller than at first. It must stop at its starting size.
        testkit::Drag(corner, POINT { corner.x - 300, corner.y - 300 }, 4);
    });
    Idle().Then([&] {
        HWND dialog = TheDialog(u"Open");
        RECT window;
        GetWindowRect(dialog, &window);
        EXPECT_EQ(window.right - window.left, windowBefore.right - windowBefore.left);
        EXPECT_EQ(window.bottom - window.top, windowBefore.bottom - windowBefore.top);
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_FALSE(GetOpenFileNameW(&ofn));
}

} // namespace
