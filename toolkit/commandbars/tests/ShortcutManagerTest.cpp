/*
 * Checks how accelerator entries become text, which of several shortcuts is shown for a command,
 * and how tables are loaded, replaced, reset, saved and translated. The text tests need only a
 * manager without bars. The others use a fixture that registers a module with test resources and
 * makes it the resource source, so LoadAcceleratorResource can find table 135. A manager keeps a
 * current table and a separate default copy: saved shortcuts replace the first, a reset restores
 * it from the second, and saved ones are not read until a default exists.
 */
#include "toolkit/commandbars/ShortcutManager.h"

#include "KeyboardTestResources.h"
#include "platform/base/Modules.h"
#include "platform/controls/CommonControls.h"
#include "platform/base/ResourceTable.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/framework/WinApp.h"
#include "platform/testkit/Desktop.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/controls/persist/PropExchangeIniFile.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <vector>

#include "platform/base/Unicode.h"
#include "platform/base/Profile.h"

namespace {

// The first CopyAcceleratorTableW call, without a buffer, returns the number of entries and the
// second copies them. A null table gives an empty list, so a manager without a table can be
// inspected the same way.
std::vector<ACCEL> Entries(HACCEL table)
{
    std::vector<ACCEL> entries(std::size_t(table ? CopyAcceleratorTableW(table, nullptr, 0) : 0));
    if (!entries.empty())
        CopyAcceleratorTableW(table, entries.data(), int(entries.size()));
    return entries;
}

// Compares field by field because ACCEL has a padding byte after fVirt whose value means nothing.
// The tests call it inside EXPECT_TRUE: a comparison made within gtest's own templates would not
// find an operator in this unnamed namespace.
bool operator==(const ACCEL& a, const ACCEL& b) { return a.fVirt == b.fVirt && a.key == b.key && a.cmd == b.cmd; }

class ShortcutManagerTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first and the resource handle last, once the module has its table.
        // TearDown goes the opposite way, clearing the handle before the module it refers to is
        // removed.
        testkit::DesktopTest::SetUp();
        m_module = platform::modules::Register(u"shortcut_test_module", {});
        ASSERT_TRUE(platform::resources::RegisterModuleTable(m_module, KeyboardTestResources));
        AfxSetResourceHandle(m_module);
    }
    void TearDown() override
    {
        AfxSetResourceHandle(nullptr);
        platform::resources::ForgetModule(m_module);
        platform::modules::Remove(u"shortcut_test_module");
        testkit::DesktopTest::TearDown();
    }
    HMODULE m_module = nullptr;
};

} // namespace

TEST(ShortcutText, EntriesFormatAsTheirModifiersAndKeyNames)
{
    struct Case {
        BYTE virt;
        WORD key;
        const char16_t* text;
        int priority;
    };
    // The first column combines FVIRTKEY (1), FSHIFT (4), FCONTROL (8) and FALT (0x10), so 0x15 is
    // a virtual key with Shift and Alt. Text lists modifiers as Ctrl, Shift, Alt whatever their
    // bit order. In these rows the priority is 4 without a modifier, 3 with Ctrl alone or
    // combined, 2 for Shift+Alt and 1 for Shift alone; the higher one wins when a command has
    // several shortcuts.
    const Case cases[] = {
        { 0x09, 0x43, u"Ctrl+C", 3 },
        { 0x0D, 0x74, u"Ctrl+Shift+F5", 3 },
        { 0x01, 0x03, u"Ctrl+Break", 4 }, // the name carries the modifier
        { 0x09, 0x03, u"Ctrl+Break", 3 },
        { 0x00, u'+', u"+", 4 },          // a character entry is the character itself
        { 0x00, 0x1B, u"", 4 },           // except Esc and Tab
        { 0x00, 0x09, u"", 4 },
        { 0x19, 0x2E, u"Ctrl+Alt+Del", 3 },
        { 0x15, 0x70, u"Shift+Alt+F1", 2 },
        { 0x05, 0x66, u"Shift+Num 6", 1 },
        { 0x08, 0x00, u"Ctrl", 3 },       // no key: the trailing "+" goes
    };
    CJQWShortcutManager manager(nullptr);
    for (const Case& c : cases) {
        const ACCEL accel { c.virt, c.key, 1 };
        int priority = 0;
        EXPECT_EQ(manager.FormatAccel(&accel, &priority), CString(c.text)) << int(c.virt) << " " << c.key;
        EXPECT_EQ(priority, c.priority) << int(c.virt) << " " << c.key;
    }
}

TEST(ShortcutText, KeyNamesComeFromTheTableThenTheLayout)
{
    CJQWShortcutManager manager(nullptr);
    EXPECT_EQ(manager.FormatKeyName(0x2E), CString(u"Del"));
    EXPECT_EQ(manager.FormatKeyName(0x7B), CString(u"F12"));
    EXPECT_EQ(manager.FormatKeyName(0x69), CString(u"Num 9"));
    // A key the table lacks takes the layout's name with only its first letter upper-case.
    WCHAR raw[50] {};
    // GetKeyNameTextW expects a scan code in bits 16 to 23, hence the mapping and the shift.
    // Asking the layout here, rather than writing a name down, keeps the test independent of the
    // keyboard installed.
    ASSERT_GT(GetKeyNameTextW(LONG(MapVirtualKeyW(0xBA, MAPVK_VK_TO_VSC) << 16) | 1, raw, 50), 0);
    const CString name = manager.FormatKeyName(0xBA);
    ASSERT_FALSE(name.IsEmpty());
    // Only letter case may differ between the two names, so both are lowered before comparing. The
    // copy is needed because MakeLower changes the string it is called on.
    EXPECT_EQ(CString(raw).MakeLower(), CString(name).MakeLower());
    // Finds the first letter, which must be upper-case, and checks that no later one is. A name
    // made only of punctuation has no letter and passes without entering the branch.
    for (int i = 0; i < name.GetLength(); ++i)
        if (std::iswalpha(wint_t(name[i]))) {
            EXPECT_TRUE(std::iswupper(wint_t(name[i])));
            for (int j = i + 1; j < name.GetLength(); ++j)
                EXPECT_FALSE(std::iswupper(wint_t(name[j]))) << Utf16ToUtf8(name.GetString());
            break;
        }
    // Layout names first: Delete's name comes from the layout.
    manager.m_bUseLayoutNamesFirst = TRUE;
    // With the layout asked first the table becomes the fallback: Delete no longer has the table's
    // short name, while Ctrl+Break still comes from the table.
    EXPECT_NE(manager.FormatKeyName(0x2E), CString(u"Del"));
    EXPECT_EQ(manager.FormatKeyName(0x03), CString(u"Ctrl+Break")); // no layout name for it
}

TEST(ShortcutText, EveryKeyOfTheTableHasItsName)
{
    CJQWShortcutManager manager(nullptr);
    struct Name {
        UINT key;
        const char16_t* name;
    };
    // Keys whose names follow no pattern are listed one by one. Digits, number pad, letters and
    // function keys have consecutive codes and are covered by the loops below.
    const Name names[] = {
        { 0x01, u"Left Button" },
        { 0x02, u"Right Button" },
        { 0x03, u"Ctrl+Break" },
        { 0x04, u"Middle Button" },
        { 0x08, u"Backspace" },
        { 0x09, u"Tab" },
        { 0x0C, u"Clear" },
        { 0x0D, u"Enter" },
        { 0x10, u"Shift" },
        { 0x11, u"Ctrl" },
        { 0x12, u"Alt" },
        { 0x13, u"Pause" },
        { 0x14, u"Caps Lock" },
        { 0x1B, u"Esc" },
        { 0x20, u"Space" },
        { 0x21, u"Page Up" },
        { 0x22, u"Page Down" },
        { 0x23, u"End" },
        { 0x24, u"Home" },
        { 0x25, u"Left Arrow" },
        { 0x26, u"Up Arrow" },
        { 0x27, u"Right Arrow" },
        { 0x28, u"Down Arrow" },
        { 0x29, u"Select" },
        { 0x2A, u"Print" },
        { 0x2B, u"Execute" },
        { 0x2C, u"Snapshot" },
        { 0x2D, u"Ins" },
        { 0x2E, u"Del" },
        { 0x2F, u"Help" },
        { 0x5B, u"Left Windows" },
        { 0x5C, u"Right Windows" },
        { 0x5D, u"Application" },
        { 0x6A, u"Num *" },
        { 0x6B, u"Num +" },
        { 0x6C, u"Separator" },
        { 0x6D, u"Num -" },
        { 0x6E, u"Num ." },
        { 0x6F, u"Num /" },
        { 0x90, u"Num Lock" },
        { 0x91, u"Scrl Lock" },
        { 0xF6, u"Attn" },
        { 0xF7, u"Crsel" },
        { 0xF8, u"Exsel" },
        { 0xF9, u"Ereof" },
        { 0xFA, u"Play" },
        { 0xFB, u"Zoom" },
        { 0xFC, u"No Name" },
        { 0xFD, u"Pa1" },
        { 0xFE, u"Oem Clear" },
    };
    for (const Name& n : names)
        EXPECT_EQ(manager.FormatKeyName(n.key), CString(n.name)) << std::hex << n.key;
    // Virtual-key codes of digits and letters equal their character codes, so 0x30 + i pairs with
    // '0' + i and 0x41 + i with 'A' + i. The number pad starts at 0x60 and its names have a prefix
    // to keep them apart from the top row.
    for (UINT i = 0; i < 10; ++i) {
        EXPECT_EQ(manager.FormatKeyName(0x30 + i), CString(std::u16string(1, char16_t(u'0' + i)).c_str()));
        EXPECT_EQ(manager.FormatKeyName(0x60 + i), CString((u"Num " + std::u16string(1, char16_t(u'0' + i))).c_str()));
    }
    for (UINT i = 0; i < 26; ++i)
        EXPECT_EQ(manager.FormatKeyName(0x41 + i), CString(std::u16string(1, char16_t(u'A' + i)).c_str()));
    const char16_t* functionKeys[] = { u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9", u"F10", u"F11", u"F12" };
    for (UINT i = 0; i < 12; ++i)
        EXPECT_EQ(manager.FormatKeyName(0x70 + i), CString(functionKeys[i]));
}

TEST(ShortcutText, OnlyABareEscapeKeyIsRefusedUnlessAllowed)
{
    CJQWShortcutManager manager(nullptr);
    // Three entries with the same key value 0x1B. The refusal needs the virtual-key flag and no
    // modifier, so adding Shift, or storing the value as a character, is enough to pass.
    const ACCEL bare { FVIRTKEY, 0x1B, 1 }, shifted { FVIRTKEY | FSHIFT, 0x1B, 1 }, character { 0, 0x1B, 1 };
    EXPECT_FALSE(manager.IsKeyAllowed(&bare, 1));
    EXPECT_TRUE(manager.IsKeyAllowed(&shifted, 1));
    EXPECT_TRUE(manager.IsKeyAllowed(&character, 1));
    manager.m_bAllowEscapeShortcut = TRUE;
    EXPECT_TRUE(manager.IsKeyAllowed(&bare, 1));
}

TEST(ShortcutText, KeysMatchTheirOwnCharacterWithoutTheLayouts)
{
    EXPECT_TRUE(CJQWShortcutManager::KeyMatchesChar(u'a', 0x41));
    EXPECT_TRUE(CJQWShortcutManager::KeyMatchesChar(u'A', 0x41));
    EXPECT_FALSE(CJQWShortcutManager::KeyMatchesChar(u'b', 0x41));
    // 0x70 is both the virtual key F1 and the character code of 'p'. Comparing the numbers
    // directly would match them, so a key may match by value only where it types that character.
    EXPECT_FALSE(CJQWShortcutManager::KeyMatchesChar(u'p', 0x70)); // F1 types nothing
}

TEST_F(ShortcutManagerTest, TheShownShortcutPrefersTableOrderAndFewerModifiers)
{
    CJQWCommandBars bars;
    CJQWShortcutManager& manager = *bars.GetShortcutManager();
    CString text = u"untouched";
    // With no table the call fails before it touches the caller's string. This differs from a
    // table that lacks the command, which also returns FALSE but empties the string, as the 999
    // row below shows.
    EXPECT_FALSE(manager.GetShortcutText(100, text)); // no table anywhere
    EXPECT_EQ(text, CString(u"untouched"));

    manager.LoadAcceleratorResource(135);
    ASSERT_NE(manager.GetCurrentTable(), nullptr);
    // The copies must be distinct handles: replacing or destroying the current table would
    // otherwise take away the one that a reset needs.
    ASSERT_NE(manager.GetDefaultTable(), manager.GetCurrentTable()); // two copies
    struct Case {
        UINT command;
        const char16_t* given;
        const char16_t* shown;
        BOOL result;
    };
    // The string is both input and output. If it already holds one of the command's shortcuts,
    // that one is kept; otherwise the highest priority wins and the earlier entry breaks a tie.
    // Ctrl+C and Ctrl+Ins both rank 3, so order decides, while F5 ranks 4 against 3 for Ctrl+F5.
    for (const Case& c : {
             Case { 100, u"", u"Ctrl+C", TRUE },          // Ctrl+C before Ctrl+Ins
             Case { 100, u"Ctrl+Ins", u"Ctrl+Ins", TRUE }, // the caller's own text is one of them
             Case { 100, u"ctrl+ins", u"Ctrl+C", TRUE },   // compared case-sensitively
             Case { 101, u"", u"F5", TRUE },               // F5 over Ctrl+F5
             Case { 102, u"", u"Ctrl+Shift+N", TRUE },
             Case { 999, u"Stale", u"", FALSE },
         }) {
        CString shown(c.given);
        EXPECT_EQ(manager.GetShortcutText(c.command, shown), c.result) << c.command;
        EXPECT_EQ(shown, CString(c.shown)) << c.command;
    }
}

TEST_F(ShortcutManagerTest, WithoutTablesTheSiteFramesOwnAcceleratorsAreShown)
{
    // Created with new and not deleted here, since a CFrameWnd deletes itself once its window is
    // destroyed.
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, u"Site"));
    const ACCEL own[] = { { FVIRTKEY | FALT, 0x47, 7 } };
    // The manager has loaded nothing, so the text can come only from this table, reached through
    // the site set on the bars.
    frame->m_hAccelTable = CreateAcceleratorTableW(own, 1);
    {
        // The site outlives its bars.
        CJQWCommandBars bars;
        bars.SetSite(frame);
        CString text;
        EXPECT_TRUE(bars.GetShortcutManager()->GetShortcutText(7, text));
        EXPECT_EQ(text, CString(u"Alt+G"));
    }
    frame->DestroyWindow();
}

TEST_F(ShortcutManagerTest, SavedShortcutsReplaceTheTableAndResetBringsTheResourceBack)
{
    // The profile functions work through the application object, which must exist with its
    // registry key set before a value is written.
    CWinApp app(u"Shortcuts");
    app.SetRegistryKey(u"Vornalt Tests");
    CJQWShortcutManager manager(nullptr);
    // Nothing is read while there is no default table.
    const ACCEL saved[2] = { { FVIRTKEY | FCONTROL, 0x51, 5 }, { FVIRTKEY, 0x72, 6 } };
    // An entry is 6 bytes (flags, padding, key, command), so the two take 12. The extra byte below
    // makes 13, and 13 / 6 still gives two entries.
    std::vector<BYTE> value(reinterpret_cast<const BYTE*>(saved), reinterpret_cast<const BYTE*>(saved) + 12);
    value.push_back(0xEE); // 13 bytes: the remainder is ignored
    ASSERT_TRUE(app.WriteProfileBinary(u"CommandBars", u"Accelerators", value.data(), UINT(value.size())));
    manager.LoadShortcuts(u"CommandBars");
    EXPECT_EQ(manager.GetCurrentTable(), nullptr);

    manager.LoadAcceleratorResource(135);
    manager.LoadShortcuts(u"CommandBars");
    const std::vector<ACCEL> loaded = Entries(manager.GetCurrentTable());
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_TRUE(loaded[0] == saved[0] && loaded[1] == saved[1]);
    // Loading changes the current table only; the default keeps the resource's five entries, which
    // ResetAccelerators brings back further down.
    EXPECT_EQ(Entries(manager.GetDefaultTable()).size(), 5u);

    // One byte short of an entry: flags, padding, the two bytes of the key and half of the
    // command. Since no whole entry can be read, the two loaded shortcuts stay in place.
    const BYTE five[5] = { FVIRTKEY, 0, 0x41, 0, 9 };
    ASSERT_TRUE(app.WriteProfileBinary(u"Damaged", u"Accelerators", five, 5));
    manager.LoadShortcuts(u"Damaged"); // not one whole entry: refused
    EXPECT_EQ(Entries(manager.GetCurrentTable()).size(), 2u);
    manager.LoadShortcuts(u"Nowhere"); // a missing value leaves the table alone
    EXPECT_EQ(Entries(manager.GetCurrentTable()).size(), 2u);
    manager.ResetAccelerators();
    EXPECT_EQ(Entries(manager.GetCurrentTable()).size(), 5u);

    // A failed resource load is not like a failed LoadShortcuts: it does not keep the earlier
    // tables, so callers have to expect null handles afterwards.
    manager.LoadAcceleratorResource(4242); // missing: both tables go
    EXPECT_EQ(manager.GetCurrentTable(), nullptr);
    EXPECT_EQ(manager.GetDefaultTable(), nullptr);
}

TEST_F(ShortcutManagerTest, TranslationStopsWhileDisabled)
{
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, u"Site"));
    CJQWShortcutManager manager(nullptr);
    manager.LoadAcceleratorResource(135);
    // A key-down of 0x74, F5, which table 135 assigns. The same message is offered twice, so the
    // counter set in between is the sole reason for the different result.
    MSG msg { frame->GetSafeHwnd(), WM_KEYDOWN, 0x74, 0, 0, {} };
    EXPECT_TRUE(manager.TranslateAccelerator(frame->GetSafeHwnd(), &msg));
    manager.m_nDisableShortcuts = 1;
    EXPECT_FALSE(manager.TranslateAccelerator(frame->GetSafeHwnd(), &msg));
    frame->DestroyWindow();
}

TEST_F(ShortcutManagerTest, TheTableRoundTripsThroughAnArchiveAndAnIniFile)
{
    CJQWShortcutManager source(nullptr);
    // Chosen to exercise each field: virtual keys with different modifiers, a plain character
    // entry with no flags, and the command 0xFFFE, which would come back changed if it were
    // treated as a signed 16-bit number.
    const ACCEL entries[3] = { { FVIRTKEY | FCONTROL, 0x43, 100 }, { 0, u'+', 0xFFFE }, { FVIRTKEY | FALT, 0x2E, 7 } };
    source.SetCurrentTable(entries, 3);

    CMemFile file;
    {
        // The block ends before the file is rewound because closing the archive, which its
        // destructor does, writes out what is still buffered.
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        source.DoPropExchange(&save);
    }
    file.SeekToBegin();
    {
        CArchive archive(&file, CArchive::load);
        CJQWPropExchangeArchive load(archive);
        CJQWShortcutManager target(nullptr);
        // DoPropExchange serves both directions; the archive's mode decides whether it writes the
        // table or fills it. The target starts without a table, so what it holds afterwards came
        // from the file.
        target.DoPropExchange(&load);
        const std::vector<ACCEL> got = Entries(target.GetCurrentTable());
        ASSERT_EQ(got.size(), 3u);
        EXPECT_TRUE(got[0] == entries[0] && got[1] == entries[1] && got[2] == entries[2]);
    }

    const CString ini((Folder() + "/shortcuts.ini").c_str());
    {
        // The first argument is FALSE for saving and TRUE for loading, and the last names the
        // section. Both objects must use the same name for the entries to be found again.
        CJQWPropExchangeIniFile save(FALSE, nullptr, u"Shortcuts");
        save.AssignFile(ini);
        source.DoPropExchange(&save);
    }
    auto entry = [&](const WCHAR* section, const WCHAR* key) {
        WCHAR buffer[32] {};
        GetPrivateProfileStringW(section, key, u"", buffer, 32, ini);
        return CString(buffer);
    };
    EXPECT_EQ(entry(u"Shortcuts", u"Count"), CString(u"3"));
    // Entries are numbered from 0 in subsections, so Accel2 is the third one, and its key 0x2E is
    // written in decimal as 46.
    EXPECT_EQ(entry(u"Shortcuts\\Accel2", u"key"), CString(u"46"));
    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Shortcuts");
    load.AssignFile(ini);
    CJQWShortcutManager target(nullptr);
    target.DoPropExchange(&load);
    const std::vector<ACCEL> got = Entries(target.GetCurrentTable());
    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0] == entries[0] && got[1] == entries[1] && got[2] == entries[2]);
}

TEST_F(ShortcutManagerTest, TheKeyBoxCapturesTheCombinationTyped)
{
    CFrameWnd* frame = new CFrameWnd;
    ASSERT_TRUE(frame->Create(nullptr, u"Keys"));
    frame->ShowWindow(SW_SHOW);
    CJQWShortcutManager manager(nullptr);
    RegisterControlClasses();
    // The box keeps a pointer to the manager for key names and for deciding which keys are
    // allowed. Declared after it, the box is destroyed first.
    CJQWShortcutManager::CKeyAssign box(&manager);
    ASSERT_TRUE(box.Create(u"EDIT", u"", WS_CHILD | WS_VISIBLE, CRect(4, 4, 200, 24), frame, 1));
    box.SetFocus();
    // WalkPreTranslateTree gives the windows a first look at each message, as the framework's own
    // loop does; only messages nobody takes there are translated and dispatched. Leaving that step
    // out would bypass any key handling done before dispatch.
    auto pump = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!CWnd::WalkPreTranslateTree(nullptr, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
    };
    // The modifiers are separate key presses, but the box ends up with one entry: F5 as the key
    // and Ctrl and Shift as flags beside FVIRTKEY.
    testkit::Key(VK_F5, testkit::Ctrl | testkit::Shift);
    pump();
    EXPECT_TRUE(box.IsKeyCaptured());
    EXPECT_EQ(box.GetAccel().fVirt, FVIRTKEY | FCONTROL | FSHIFT);
    EXPECT_EQ(box.GetAccel().key, VK_F5);
    CString text;
    box.GetWindowText(text);
    EXPECT_EQ(text, CString(u"Ctrl+Shift+F5"));

    // Sent after a successful capture, so the checks show that a refused key also discards the
    // earlier combination and its text.
    testkit::Key(VK_ESCAPE); // a bare Esc is not allowed: the box empties
    pump();
    EXPECT_FALSE(box.IsKeyCaptured());
    box.GetWindowText(text);
    EXPECT_EQ(text, CString(u""));
    // The child window goes before its parent. The box is a local object and must outlive its
    // window, while the frame frees itself in the next call.
    box.DestroyWindow();
    frame->DestroyWindow();
}
