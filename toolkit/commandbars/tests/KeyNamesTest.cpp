// Every name of the key-name table, as menus and tooltips show it.
#include "toolkit/commandbars/ShortcutManager.h"

#include <gtest/gtest.h>

#include <string>

TEST(KeyNamesTest, EveryKeyOfTheTableHasItsName)
{
    struct Case {
        UINT key;
        const char16_t* name;
    };
    // Pairs a virtual-key code with its exact text. Digits, letters and F1 to F12 are left to the
    // loops below, which work out their codes from an offset.
    const Case named[] = {
        { 0x01, u"Left Button" }, { 0x02, u"Right Button" }, { 0x03, u"Ctrl+Break" }, { 0x04, u"Middle Button" },
        { 0x08, u"Backspace" }, { 0x09, u"Tab" }, { 0x0C, u"Clear" }, { 0x0D, u"Enter" }, { 0x10, u"Shift" },
        { 0x11, u"Ctrl" }, { 0x12, u"Alt" }, { 0x13, u"Pause" }, { 0x14, u"Caps Lock" }, { 0x1B, u"Esc" },
        { 0x20, u"Space" }, { 0x21, u"Page Up" }, { 0x22, u"Page Down" }, { 0x23, u"End" }, { 0x24, u"Home" },
        { 0x25, u"Left Arrow" }, { 0x26, u"Up Arrow" }, { 0x27, u"Right Arrow" }, { 0x28, u"Down Arrow" },
        { 0x29, u"Select" }, { 0x2A, u"Print" }, { 0x2B, u"Execute" }, { 0x2C, u"Snapshot" }, { 0x2D, u"Ins" },
        { 0x2E, u"Del" }, { 0x2F, u"Help" }, { 0x5B, u"Left Windows" }, { 0x5C, u"Right Windows" },
        { 0x5D, u"Application" }, { 0x6A, u"Num *" }, { 0x6B, u"Num +" }, { 0x6C, u"Separator" }, { 0x6D, u"Num -" },
        { 0x6E, u"Num ." }, { 0x6F, u"Num /" }, { 0x90, u"Num Lock" }, { 0x91, u"Scrl Lock" }, { 0xF6, u"Attn" },
        { 0xF7, u"Crsel" }, { 0xF8, u"Exsel" }, { 0xF9, u"Ereof" }, { 0xFA, u"Play" }, { 0xFB, u"Zoom" },
        { 0xFC, u"No Name" }, { 0xFD, u"Pa1" }, { 0xFE, u"Oem Clear" },
    };
    // Built on a null argument, so naming a key may not depend on the object that would stand
    // there.
    CJQWShortcutManager manager(nullptr);
    // std::hex prints the code of a failing key as the table writes it: 0x6A shows as 6a, not 106.
    for (const Case& c : named)
        EXPECT_EQ(manager.FormatKeyName(c.key), CString(c.name)) << std::hex << c.key;
    // The offset serves both digit rows: i = 7 gives 0x37, "7", and 0x67, "Num 7".
    for (UINT i = 0; i < 10; ++i) {
        EXPECT_EQ(manager.FormatKeyName(0x30 + i), CString(std::u16string(1, char16_t(u'0' + i)).c_str()));
        EXPECT_EQ(manager.FormatKeyName(0x60 + i), CString((u"Num " + std::u16string(1, char16_t(u'0' + i))).c_str()));
    }
    // The last pass, i = 25, gives 0x5A, "Z"; one more would reach 0x5B, which is Left Windows.
    for (UINT i = 0; i < 26; ++i)
        EXPECT_EQ(manager.FormatKeyName(0x41 + i), CString(std::u16string(1, char16_t(u'A' + i)).c_str()));
    // Spelled out because F10 to F12 have two digits, which the one-character arithmetic above
    // can't make.
    const char16_t* functionKeys[] = { u"F1", u"F2", u"F3", u"F4", u"F5", u"F6", u"F7", u"F8", u"F9", u"F10", u"F11", u"F12" };
    for (UINT i = 0; i < 12; ++i)
        EXPECT_EQ(manager.FormatKeyName(0x70 + i), CString(functionKeys[i]));
}
