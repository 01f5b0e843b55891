// Journeys of the built program on a private X server, bare and under openbox, at 96 and 192 DPI:
// a key that picks a menu item (its underlined letter, or Enter) is the menu's alone. With the
// keyboard in the Actions tree or the Stack list, a command chosen so that opens a dialog leaves
// the control's choice where the user put it: the Enter or the Delete that follows acts on the
// row the user chose. XTest keys and clicks as a hand would; screenshots go to the test output.

#include <gtest/gtest.h>

// After the test framework: the X headers define names it uses.
#include "app/x11_tests/X11Journey.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using x11desktop::Shot;

using KeysParam = std::tuple<bool, int>;

std::string KeysName(const ::testing::TestParamInfo<KeysParam>& info)
{
    return std::string(std::get<0>(info.param) ? "UnderOpenbox_" : "WithoutWindowManager_")
        + std::to_string(std::get<1>(info.param)) + "dpi";
}

std::string Action(const char* type) { return std::string("<action type=\"") + type + "\"></action>"; }

class MenuKeysJourney : public ::testing::TestWithParam<KeysParam> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_desktop.MakeHome("vornalt-menu-keys"));
        m_root = fs::canonical(m_desktop.Home());
        ASSERT_TRUE(m_desktop.Start(std::get<0>(GetParam()))) << "Xvfb or openbox did not start";
        m_desktop.SetDpi(std::get<1>(GetParam()));
    }
    std::string Suffix() const
    {
        return "_" + std::to_string(std::get<1>(GetParam())) + (std::get<0>(GetParam()) ? "_openbox" : "_bare");
    }
    void Keep(Window window, const std::string& name)
    {
        EXPECT_TRUE(m_desktop.Screenshot(window, fs::path(VORNALT_TEST_OUTPUT_DIR) / ("menu_keys_" + name + Suffix() + ".png")));
    }

    // The program on a stack of these actions, kept in the home as `name`.stack.
    Window Start(const std::string& name, const std::vector<const char*>& types)
    {
        m_stack = m_root / (name + ".stack");
        std::ofstream out(m_stack);
        out << "<stack>";
        for (const char* type : types)
            out << Action(type);
        out << "</stack>\n";
        out.close();
        m_before = x11desktop::ReadText(m_stack);
        if (!m_desktop.StartVornalt({ m_stack.string() }))
            return 0;
        const Window main = m_desktop.WaitFor("Vornalt - " + name + ".stack");
        if (!main || !m_desktop.WaitIdle() || !m_desktop.Activate(main))
            return 0;
        return main;
    }

    // The keyboard to the Actions tree by a click on its empty part (the lowest plain white of the
    // window's right half above its middle), its first action chosen by keys: Brightness.
    bool TreeWithItsFirstAction(Window main)
    {
        const Shot shot = m_desktop.CaptureSettled(main);
        const int x = shot.width * 3 / 4;
        int y = shot.height * 3 / 5;
        while (y > shot.height / 8 && !White(shot, x, y))
            --y;
        if (y <= shot.height / 8) {
            ADD_FAILURE() << "no Actions tree";
            return false;
        }
        m_desktop.Click(main, x + 2, y - 2);
        return m_desktop.WaitIdle() && m_desktop.Key(main, XK_Home) && m_desktop.Key(main, XK_Right)
            && m_desktop.Key(main, XK_Down) && m_desktop.WaitIdle();
    }
    // The keyboard to the Stack list by a click on its empty part below its rows (the lowest plain
    // white of the window), its first action chosen by keys (the first row heads the actions).
    bool StackWithItsFirstAction(Window main)
    {
        const Shot shot = m_desktop.CaptureSettled(main);
        const int x = shot.width / 2;
        int y = shot.height - 1;
        while (y > shot.height / 2 && !White(shot, x, y))
            --y;
        if (y <= shot.height / 2) {
            ADD_FAILURE() << "no Stack list";
            return false;
        }
        m_desktop.Click(main, x + 2, y - 2);
        return m_desktop.WaitIdle() && m_desktop.Key(main, XK_Home) && m_desktop.Key(main, XK_Down) && m_desktop.WaitIdle();
    }
    static bool White(const Shot& shot, int x, int y)
    {
        for (int dy = 0; dy < 5; ++dy)
            for (int dx = 0; dx < 5; ++dx)
                if (shot.At(x + dx, y - dy) != 0xFFFFFF)
                    return false;
        return true;
    }

    // Help > About by keys (its letter, or the last item and Enter); the box once it is drawn.
    Window About(Window main, bool byEnter)
    {
        const std::vector<Window> before = m_desktop.Menus();
        if (!byEnter) {
            if (!m_desktop.MenuItem(main, XK_h, XK_a))
                return 0;
        } else {
            if (!m_desktop.Key(main, XK_h, XK_Alt_L))
                return 0;
            if (!m_desktop.Await("the Help menu", [&] { return m_desktop.Menus().size() > before.size(); }))
                return 0;
            if (!m_desktop.WaitIdle() || !m_desktop.Key(main, XK_End) || !m_desktop.WaitIdle() || !m_desktop.Key(main, XK_Return))
                return 0;
        }
        const Window about = m_desktop.WaitFor("Vornalt");
        return about && m_desktop.WaitIdle() ? about : 0;
    }
    void CloseAbout(Window main, Window about)
    {
        ASSERT_TRUE(m_desktop.Key(about, XK_Escape));
        ASSERT_TRUE(m_desktop.WaitGone("Vornalt"));
        ASSERT_TRUE(m_desktop.WaitFocus(main));
        ASSERT_TRUE(m_desktop.WaitIdle());
    }

    // Ctrl+S: the action types the saved stack holds, in order.
    std::vector<std::string> Saved(Window main)
    {
        if (!m_desktop.Key(main, XK_s, XK_Control_L))
            return {};
        m_desktop.Await("the stack saved", [&] { return x11desktop::ReadText(m_stack) != m_before; }, 30s);
        m_desktop.WaitIdle();
        const std::string saved = x11desktop::ReadText(m_stack);
        std::vector<std::string> types;
        for (std::size_t at = saved.find("<action type=\""); at != std::string::npos; at = saved.find("<action type=\"", at + 1)) {
            const std::size_t from = at + 14;
            types.push_back(saved.substr(from, saved.find('"', from) - from));
        }
        return types;
    }

    x11desktop::Desktop m_desktop;
    fs::path m_root;
    fs::path m_stack;
    std::string m_before;
};

} // namespace

// The keyboard in the Actions tree with Brightness chosen: About by its letter or by Enter, and
// closed; Enter then adds Brightness, once. The letter moved the tree's choice to AutoColor, and
// the Enter that chose About added the chosen action as well.
TEST_P(MenuKeysJourney, AMenuItemsKeyLeavesTheActionsTreesChoiceAlone)
{
    for (const bool byEnter : { false, true }) {
        SCOPED_TRACE(byEnter ? "Enter" : "letter");
        const Window main = Start(byEnter ? "tree_enter" : "tree_letter", { "builtin__resizeimage" });
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(TreeWithItsFirstAction(main));
        const Window about = About(main, byEnter);
        ASSERT_NE(about, 0u) << "no About box";
        ASSERT_NO_FATAL_FAILURE(CloseAbout(main, about));
        Keep(main, byEnter ? "tree_after_enter" : "tree_after_letter");
        ASSERT_TRUE(m_desktop.Key(main, XK_Return));
        ASSERT_TRUE(m_desktop.WaitIdle());
        EXPECT_EQ(Saved(main), (std::vector<std::string> { "builtin__resizeimage", "builtin__brightenimage" }));
        m_desktop.EndProgram();
    }
}

// The keyboard in the Stack list with Resize chosen above AutoColor: About by its letter, and
// closed; Delete then removes Resize. The letter moved the list's choice to AutoColor, which
// Delete removed.
TEST_P(MenuKeysJourney, AMenuItemsLetterLeavesTheStackListsChoiceAlone)
{
    const Window main = Start("stack_letter", { "builtin__resizeimage", "builtin__autocolor" });
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(StackWithItsFirstAction(main));
    const Window about = About(main, false);
    ASSERT_NE(about, 0u) << "no About box";
    ASSERT_NO_FATAL_FAILURE(CloseAbout(main, about));
    Keep(main, "stack_after_letter");
    ASSERT_TRUE(m_desktop.Key(main, XK_Delete));
    ASSERT_TRUE(m_desktop.WaitIdle());
    EXPECT_EQ(Saved(main), (std::vector<std::string> { "builtin__autocolor" }));
    m_desktop.EndProgram();
}

INSTANTIATE_TEST_SUITE_P(, MenuKeysJourney, ::testing::Combine(::testing::Values(false, true), ::testing::Values(96, 192)),
    KeysName);
