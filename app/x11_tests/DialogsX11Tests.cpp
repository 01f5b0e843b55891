// Journeys of the built program's dialogs on a private X server, bare and under openbox: the
// question about stack files when another program opens them, and a properties dialog opened by
// the mouse that takes typing at once. Screenshots go to the test output folder.

#include "app/SettingsStore.h"

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::kBoxTitle;
using x11desktop::ReadText;
using x11desktop::WindowManagerName;

class DialogJourney : public x11desktop::Journey {
public:
    DialogJourney() : Journey("vornalt-dialogs", "dialogs_") { }

protected:
    // "regfiletype" as the user left it.
    void StoreFileTypeChoice(int choice)
    {
        CSettingsStore settings;
        ASSERT_TRUE(settings.Load());
        settings.SetInt(u"regfiletype", choice);
        ASSERT_TRUE(settings.Save());
    }
};

} // namespace

// Another program is what the desktop opens stack files with: the start asks, No leaves the
// desktop's choice, and with "never" stored the start neither asks nor takes it.
TEST_P(DialogJourney, AnotherProgramsStackFilesAreAskedAboutAndNeverTakenSilently)
{
    const fs::path list = m_root / "config" / "mimeapps.list";
    const std::string others = "[Default Applications]\napplication/x-vornalt-stack=other.desktop\n";
    fs::create_directories(list.parent_path());
    std::ofstream(list) << others;
    fs::create_directories(m_root / "data" / "applications");
    std::ofstream(m_root / "data" / "applications" / "other.desktop")
        << "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %f\nMimeType=application/x-vornalt-stack;\n";

    ASSERT_NO_FATAL_FAILURE(StoreFileTypeChoice(0));
    ASSERT_TRUE(m_desktop.StartVornalt());
    const Window question = m_desktop.WaitFor("Register File Types");
    ASSERT_NE(question, 0u) << "the start did not ask";
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(question, "register_file_types");
    ASSERT_TRUE(m_desktop.Key(question, XK_Escape));
    ASSERT_TRUE(m_desktop.WaitGone("Register File Types"));
    Window main = m_desktop.WaitFor("Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(ReadText(list), others) << "No took the file type";
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));

    ASSERT_NO_FATAL_FAILURE(StoreFileTypeChoice(2));
    main = Start({}, "Vornalt - Unsaved Stack");
    ASSERT_NE(main, 0u);
    EXPECT_EQ(m_desktop.Find("Register File Types"), 0u) << "asked though told never";
    EXPECT_EQ(ReadText(list), others) << "taken though told never";
    ASSERT_NO_FATAL_FAILURE(CloseProgram(main));
}

// The Border properties opened by a double click: "20" typed at once is the thickness.
TEST_P(DialogJourney, ABorderDialogOpenedByTheMouseTakesTypingAtOnce)
{
    const fs::path stack = m_root / "border.stack";
    std::ofstream(stack) << "<stack><action type=\"builtin__addborder\"></action></stack>\n";
    const Window main = Start({ stack.string() }, "Vornalt - border.stack");
    ASSERT_NE(main, 0u);
    // The Border row under "Main Actions", its properties by a double click.
    m_desktop.Click(main, 60, 385, 2);
    const Window properties = m_desktop.WaitFor("Properties: Border");
    ASSERT_NE(properties, 0u) << "no properties";
    ASSERT_TRUE(m_desktop.WaitIdle());
    Shot(properties, "border_opened_by_the_mouse");
    ASSERT_TRUE(m_desktop.Type(properties, "20"));
    ASSERT_TRUE(m_desktop.Key(properties, XK_Return));
    ASSERT_TRUE(m_desktop.WaitGone("Properties: Border"));
    ASSERT_TRUE(m_desktop.WaitIdle());
    ASSERT_TRUE(m_desktop.Key(main, XK_F4, XK_Alt_L));
    const Window box = Box("border_changed_question");
    ASSERT_NE(box, 0u) << "the typing changed nothing";
    ASSERT_TRUE(m_desktop.Key(box, XK_y));
    EXPECT_EQ(m_desktop.WaitForExit(), 0);
    const std::string saved = ReadText(stack);
    for (const char* side : { "thicknesstop", "thicknessbottom", "thicknessleft", "thicknessright" })
        EXPECT_NE(saved.find(std::string("<") + side + ">20<"), std::string::npos) << side << " in " << saved;
}

INSTANTIATE_TEST_SUITE_P(, DialogJourney, ::testing::Values(false, true), WindowManagerName);
