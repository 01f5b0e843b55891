// Journeys of the built program's property dialogs driven from the keys, bare and under openbox:
// the level dialogs opened by the mouse take digits at once, and Zip All's Browse chooses where
// to write with a save dialog, after which Enter accepts. XTest types as a hand would; the
// screenshots go to the test output folder.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::ReadText;
using x11desktop::WindowManagerName;

class PropertyKeysJourney : public x11desktop::Journey {
public:
    PropertyKeysJourney() : Journey("vornalt-property-keys", "keys_") { }

protected:
    // A stack of the one action `type`, opened in the program; its row's properties by a double
    // click, drawn and idle.
    Window OpenProperties(const std::string& type, const std::string& caption, Window& main, fs::path& stack)
    {
        stack = m_root / (type + ".stack");
        std::ofstream(stack) << "<stack><action type=\"" << type << "\"></action></stack>\n";
        main = Start({ stack.string() }, "Vornalt - " + stack.filename().string());
        if (!main)
            return 0;
        // The action's row, the only one under its heading.
        m_desktop.Click(main, 60, 385, 2);
        const Window properties = m_desktop.WaitFor(caption);
        return properties && m_desktop.WaitIdle() ? properties : 0;
    }
    // Closes the program, saving the change the dialog made.
    void CloseSaving(Window main)
    {
        Activate(main);
        ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
        const Window box = Box("changed_question");
        ASSERT_NE(box, 0u) << "the dialog changed nothing";
        ASSERT_TRUE(m_desktop.Key(box, XK_y));
        EXPECT_EQ(m_desktop.WaitForExit(), 0);
    }
};

} // namespace

// Brightness, Contrast and Sharpness opened by a double click: "35" typed at once, then Enter,
// is the level saved with the stack.
TEST_P(PropertyKeysJourney, ALevelDialogOpenedByTheMouseTakesDigitsAtOnce)
{
    struct Case {
        const char* type;
        const char* caption;
        const char* property;
    };
    for (const Case& c : { Case { "builtin__brightenimage", "Properties: Brightness", "brightness" },
             Case { "builtin__contrastimage", "Properties: Contrast", "contrast" },
             Case { "builtin__sharpen", "Properties: Sharpness", "sharpness" } }) {
        SCOPED_TRACE(c.caption);
        Window main = 0;
        fs::path stack;
        const Window properties = OpenProperties(c.type, c.caption, main, stack);
        ASSERT_NE(properties, 0u) << "no properties";
        Shot(properties, std::string("opened_") + c.property);
        ASSERT_TRUE(m_desktop.Type(properties, "35"));
        ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
        ASSERT_TRUE(m_desktop.WaitGone(c.caption));
        ASSERT_TRUE(m_desktop.WaitIdle());
        ASSERT_NO_FATAL_FAILURE(CloseSaving(main));
        const std::string saved = ReadText(stack);
        EXPECT_NE(saved.find(std::string("<") + c.property + ">35<"), std::string::npos) << saved;
    }
}

// Zip All's Browse (Alt+B) opens a save dialog, "Save As" with a "Save" button; the name typed
// there is the archive, and Enter afterwards is OK, not that Browse again.
TEST_P(PropertyKeysJourney, ZipAllsBrowseIsASaveDialogAndEnterThenAccepts)
{
    Window main = 0;
    fs::path stack;
    const Window properties = OpenProperties("builtin_zipall", "Properties: Zip All", main, stack);
    ASSERT_NE(properties, 0u) << "no properties";
    ASSERT_TRUE(m_desktop.Key(properties, XK_b, XK_Alt_L));
    const Window picker = m_desktop.WaitFor("Save As", 20s);
    ASSERT_NE(picker, 0u) << "Browse opened no save dialog";
    EXPECT_EQ(m_desktop.Find("Open"), 0u) << "Browse opened an open dialog";
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(picker, "zip_browse");
    ASSERT_TRUE(m_desktop.Type(picker, "holiday.zip"));
    ASSERT_TRUE(m_desktop.Key(picker, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Save As"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.WaitFocus(properties, 20s)) << "the properties did not take the keyboard back";
    Shot(properties, "zip_after_browse");
    ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Zip All")) << "Enter did not accept the properties";
    EXPECT_EQ(m_desktop.Find("Save As"), 0u) << "Enter opened the save dialog again";
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_NO_FATAL_FAILURE(CloseSaving(main));
    const std::string saved = ReadText(stack);
    EXPECT_NE(saved.find("<zippath>" + (m_root / "holiday.zip").string() + "<"), std::string::npos) << saved;
}

INSTANTIATE_TEST_SUITE_P(, PropertyKeysJourney, ::testing::Values(false, true), WindowManagerName);
