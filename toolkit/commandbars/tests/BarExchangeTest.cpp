/*
 * Checks that toolbars and their popup menus survive being saved and loaded, and that old or
 * malformed layouts load within bounds. Saving collects the bars into a list, which gives menus
 * without an id one of their own, and writes that list through an exchange object. Loading fills a
 * fresh list from the exchange, after which ResolvePopupBars turns the stored ids back into
 * pointers between popups and menus. Each exchange has its owner set to the shared parameters
 * before it is used. The round trip runs over an archive, the registry and an INI file, while the
 * remaining tests feed hand-written INI text.
 */
#include "toolkit/commandbars/CommandBars.h"

#include "platform/base/Registry.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/testkit/Desktop.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/controls/persist/PropExchangeIniFile.h"
#include "toolkit/controls/persist/PropExchangeRegistry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>

namespace {

// Owns a frame window and a set of command bars sited on it. The parameters point at those bars
// and are handed to each exchange as its owner, so they have to outlive the exchanges; as a member
// they do.
class BarExchangeTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        GetMouseManager();
        m_frame = new CFrameWnd;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW, CRect(50, 50, 650, 450)));
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(m_frame);
        m_bars->CreateDockBars();
        m_params.pCommandBars = m_bars;
    }
    void TearDown() override
    {
        // The bars are released while the frame they are sited on still exists.
        m_bars->InternalRelease();
        m_frame->DestroyWindow();
        testkit::DesktopTest::TearDown();
    }

    // A toolbar with a plain button, a menu of two items and a drop-down whose menu has no id.
    CJQWToolBar* BuildToolBar()
    {
        CJQWToolBar* bar = m_bars->AddToolBar(u"Standard", jqwBarTop);
        bar->SetBarID(151);
        bar->SetFlags(0x40, 0);
        // 24 x 24 differs from the 16 x 16 a bar falls back to, so a store that lost the icon size
        // would be noticed. A value equal to its default would hide such a loss.
        bar->SetIconSize(CSize(24, 24));
        bar->SetBuiltIn(FALSE);
        bar->SetCloseable(FALSE);
        CJQWControls* controls = bar->GetControls();
        CJQWControl* run = controls->Add(JQW_CONTROL_BUTTON, 100);
        run->SetCaption(CString(u"&Run"));
        run->SetDescription(CString(u"Runs the stack"));
        run->SetTag(0xBEEF);
        run->SetBeginGroup(TRUE);
        run->SetFlags(jqwFlagRightAlign);
        run->GetDocTemplatesExcluded()[128] = TRUE;
        // The first round makes a menu with items 200 and 210, the second one with 201 and 211.
        // Only the second is marked as a context menu, so mixing up the two menus on load shows in
        // the checks.
        for (int i = 0; i < 2; ++i) {
            auto* popup = static_cast<CJQWControlPopup*>(controls->Add(JQW_CONTROL_BUTTON_POPUP, 0));
            popup->SetCaption(CString(i ? u"&More" : u"&Targets"));
            CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
            menu->GetControls()->Add(JQW_CONTROL_BUTTON, 200 + i)->SetCaption(CString(u"First"));
            menu->GetControls()->Add(JQW_CONTROL_BUTTON, 210 + i)->SetCaption(CString(u"Second"));
            menu->SetContextMenu(i == 1);
            popup->SetCommandBar(menu);
            // Drops the reference from creation. From here on the menu is kept alive by the popup
            // control it was given to.
            menu->InternalRelease();
        }
        controls->Add(JQW_CONTROL_BUTTON, 300, CString(), -1, TRUE); // temporary: never saved
        return bar;
    }

    struct Store {
        const char* name;
        std::function<std::unique_ptr<CJQWPropExchange>(BOOL loading)> open;
    };

    CFrameWnd* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
    JQW_COMMANDBARS_EXCHANGE_PARAMS m_params;
};

void ReleaseExchange(CJQWPropExchange* exchange) { exchange->InternalRelease(); }

} // namespace

TEST_F(BarExchangeTest, SavedBarsComeBackWithEveryValueInEachStore)
{
    CJQWToolBar* source = BuildToolBar();
    CJQWCommandBarList list(m_bars);
    // Neither menu was given an id, so collecting hands them out in order from 0x1000000. A stored
    // popup names its menu by such an id, so the menus need distinct ones before anything is
    // written.
    m_bars->CollectBarsForSave(list, m_params);
    ASSERT_EQ(list.GetCount(), 3); // the toolbar and its two menus
    EXPECT_EQ(list.GetAt(1)->GetBarID(), 0x1000000u);
    EXPECT_EQ(list.GetAt(2)->GetBarID(), 0x1000001u);

    CMemFile memory;
    // The archive is declared outside the opener because the exchange is built on a reference to
    // it and is used after the opener has returned.
    std::unique_ptr<CArchive> archive;
    const std::string ini = Folder() + "/layout.ini";
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt Tests", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root, nullptr),
        ERROR_SUCCESS);
    const std::vector<std::pair<const char*, std::function<CJQWPropExchange*(BOOL)>>> stores = {
        { "archive",
            [&](BOOL loading) -> CJQWPropExchange* {
                // Saving left the position at the end of the memory file, so reading has to start
                // from the front again.
                if (loading)
                    memory.SeekToBegin();
                archive = std::make_unique<CArchive>(&memory, loading ? CArchive::load : CArchive::store);
                auto* exchange = new CJQWPropExchangeArchive(*archive);
                // The schema number travels in the stream itself. It is exchanged on both the
                // storing and the loading side, so that the reads follow the order of the writes.
                exchange->ExchangeSchema();
                return exchange;
            } },
        { "registry", [&](BOOL loading) -> CJQWPropExchange* { return new CJQWPropExchangeRegistry(loading, root, u"Layout"); } },
        { "ini",
            [&](BOOL loading) -> CJQWPropExchange* {
                auto* exchange = new CJQWPropExchangeIniFile(loading, nullptr, u"Layout");
                exchange->AssignFile(CString(ini.c_str()));
                return exchange;
            } },
    };
    // Each store goes through the same save, load and compare, starting from the one list
    // collected above. The trace names the store in the message of a failed check.
    for (const auto& [name, open] : stores) {
        SCOPED_TRACE(name);
        {
            CJQWPropExchange* save = open(FALSE);
            save->m_pOwner = &m_params;
            ASSERT_TRUE(m_bars->SaveBars(save, list));
            ReleaseExchange(save);
            // Closing flushes what the archive still buffers into the memory file; without it the
            // load could find a cut-off stream. The exchange is released first, as it refers to
            // the archive.
            if (archive)
                archive->Close();
        }
        CJQWCommandBarList loaded(m_bars);
        CJQWPropExchange* load = open(TRUE);
        load->m_pOwner = &m_params;
        ASSERT_TRUE(m_bars->LoadBars(load, loaded));
        ReleaseExchange(load);
        // Clearing the pointer keeps the registry and INI rounds from closing an archive that is
        // not theirs. It comes after the release of the exchange built on it.
        archive.reset();
        ASSERT_EQ(loaded.GetCount(), 3);
        std::vector<CJQWCommandBar*> resolving;
        // Relinking waits until the whole list is loaded, because the toolbar comes first and the
        // menus its popups name come after it.
        for (int i = 0; i < loaded.GetCount(); ++i)
            loaded.GetAt(i)->ResolvePopupBars(loaded, resolving);

        auto* bar = dynamic_cast<CJQWToolBar*>(loaded.GetAt(0));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetBarID(), 151u);
        EXPECT_EQ(bar->GetTitle(), CString(u"Standard"));
        // Compared with the source bar and not with 0x40, as the bar may carry further flags
        // besides the one set by the fixture.
        EXPECT_EQ(bar->GetFlags(), source->GetFlags());
        EXPECT_EQ(bar->GetIconSize(), CSize(24, 24));
        EXPECT_FALSE(bar->IsBuiltIn());
        EXPECT_FALSE(bar->IsCloseable());
        EXPECT_EQ(bar->GetCommandBars(), m_bars);
        ASSERT_EQ(bar->GetControlCount(), 3); // the temporary control stayed behind
        CJQWControl* run = bar->GetControl(0);
        EXPECT_EQ(run->GetID(), 100);
        EXPECT_EQ(run->GetCaption(), CString(u"&Run"));
        EXPECT_EQ(run->GetDescription(), CString(u"Runs the stack"));
        EXPECT_EQ(run->GetTag(), DWORD_PTR(0xBEEF));
        EXPECT_TRUE(run->GetBeginGroup());
        EXPECT_EQ(run->GetFlags(), DWORD(jqwFlagRightAlign));
        EXPECT_EQ(run->GetDocTemplatesExcluded().size(), 1u);
        for (int i = 1; i <= 2; ++i) {
            auto* popup = dynamic_cast<CJQWControlPopup*>(bar->GetControl(i));
            ASSERT_NE(popup, nullptr);
            EXPECT_EQ(popup->GetType(), JQW_CONTROL_BUTTON_POPUP);
            ASSERT_NE(popup->GetCommandBar(), nullptr);
            // The popup has to point at the very bar in the loaded list, not at an equal copy.
            // Controls 1 and 2 pair with list entries 1 and 2, since the toolbar itself takes
            // entry 0 and the plain button control 0.
            EXPECT_EQ(popup->GetCommandBar(), loaded.GetAt(i));
            EXPECT_EQ(popup->GetCommandBar()->GetControlCount(), 2);
            // For i = 1 this expects item 200 and for i = 2 item 201, matching the numbering in
            // the fixture.
            EXPECT_EQ(popup->GetCommandBar()->GetControl(0)->GetID(), 200 + i - 1);
        }
        EXPECT_TRUE(static_cast<CJQWPopupBar*>(loaded.GetAt(2))->IsContextMenu());
        EXPECT_FALSE(static_cast<CJQWPopupBar*>(loaded.GetAt(1))->IsContextMenu());
    }
    RegCloseKey(root);
}

namespace {

// A layout written by hand in the INI form: one toolbar of one control and a popup bar.
std::string Fixture(int schema, const std::string& barExtra, const std::string& controlExtra)
{
    // An INI key belongs to the last section header above it, so the position of the extra text
    // decides whether it describes the bar or the control. Extra text needs its own closing
    // newline, or the next header would be glued to it. The schema is written only as a trailing
    // comment; the caller tells the loader the number.
    return "[Layout]\n"
           "[Layout\\CommandBars]\nCount=2\n"
           "[Layout\\CommandBars\\CommandBar0]\nClass=CJQWToolBar\nType=0\nBarID=1\nTitle=Menu Bar\n"
        + barExtra
        + "[Layout\\CommandBars\\CommandBar0\\Controls]\nCount=1\n"
          "[Layout\\CommandBars\\CommandBar0\\Controls\\Control0]\nClass=CJQWControlButton\nType=1\nId=7\n"
        + controlExtra
        + "[Layout\\CommandBars\\CommandBar1]\nClass=CJQWPopupBar\nType=2\nBarID=9\n"
          "[Layout\\CommandBars\\CommandBar1\\Controls]\nCount=0\n"
        + "; schema " + std::to_string(schema) + "\n";
}

} // namespace

// The same text is loaded under four schema numbers, so any difference in the result comes from
// the number alone. CustomStyle and Width are present each time but count only from one of the
// newer schemas on: under 16 and 17 they read as -1 and 0, under 19 and 23 as the stored 0 and 40.
TEST_F(BarExchangeTest, OlderSchemasLoadWithTheDefaultsOfTheKeysTheyLack)
{
    const std::string path = Folder() + "/fixture.ini";
    struct Case {
        int schema;
        BOOL closeable;
        int customStyle;
        bool gripperStyle;
        int width;
    };
    for (const Case& c : { Case { 16, FALSE, -1, true, 0 }, Case { 17, TRUE, -1, true, 0 },
             Case { 19, TRUE, 0, true, 40 }, Case { 23, TRUE, 0, false, 40 } }) {
        SCOPED_TRACE(c.schema);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the loader opens the file. Each round overwrites the text of the one before.
        std::ofstream(path) << Fixture(c.schema, "", "CustomStyle=0\nWidth=40\n");
        CJQWPropExchangeIniFile load(TRUE, nullptr, u"Layout");
        load.AssignFile(CString(path.c_str()));
        // The number has to be set before loading, since it decides which keys are read and which
        // get their defaults.
        load.SetSchema(UINT(c.schema));
        load.m_pOwner = &m_params;
        CJQWCommandBarList loaded(m_bars);
        ASSERT_TRUE(m_bars->LoadBars(&load, loaded));
        ASSERT_EQ(loaded.GetCount(), 2);
        auto* bar = static_cast<CJQWToolBar*>(loaded.GetAt(0));
        EXPECT_EQ(bar->IsCloseable(), c.closeable); // a menu bar of schema 16 or older is not closeable
        CJQWControl* control = bar->GetControl(0);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->GetCustomStyle(), c.customStyle);
        EXPECT_EQ(control->GetWidth(), c.width);
        // This looks at the popup bar, the second in the list. Its style bit is set for schemas
        // 16, 17 and 19 and clear for 23; the exact number at which that changes is not pinned
        // down here.
        EXPECT_EQ((loaded.GetAt(1)->GetBarStyle() & 0x400000) != 0, c.gripperStyle);
    }
}

TEST_F(BarExchangeTest, HostileLayoutsAreRefusedOrBoundedWithoutACrash)
{
    const std::string path = Folder() + "/hostile.ini";
    // Writes the text, loads it and returns the result of LoadBars. The caller passes the list in,
    // so it can still look at the bars read before a refusal.
    auto load = [&](const std::string& text, CJQWCommandBarList& loaded) {
        std::ofstream(path) << text;
        CJQWPropExchangeIniFile exchange(TRUE, nullptr, u"Layout");
        exchange.AssignFile(CString(path.c_str()));
        exchange.m_pOwner = &m_params;
        return m_bars->LoadBars(&exchange, loaded);
    };
    {
        // A count far beyond the sections there are: the first missing one ends the load.
        CJQWCommandBarList loaded(m_bars);
        EXPECT_FALSE(load("[Layout\\CommandBars]\nCount=2000000000\n"
                          "[Layout\\CommandBars\\CommandBar0]\nClass=CJQWToolBar\n",
            loaded));
        // CommandBar0 exists and is read, CommandBar1 does not and ends the load. A refused load
        // therefore leaves the bars read so far in the list, and the caller must go by the result
        // and not by the count.
        EXPECT_EQ(loaded.GetCount(), 1);
    }
    {
        // A class that is no bar, and one that names nothing.
        CJQWCommandBarList loaded(m_bars);
        // CJQWControlButton is a class that other layouts here load as a control, so finding the
        // class by name is not enough: it must also be a bar.
        EXPECT_FALSE(load("[Layout\\CommandBars]\nCount=1\n[Layout\\CommandBars\\CommandBar0]\nClass=CJQWControlButton\n", loaded));
        CJQWCommandBarList other(m_bars);
        EXPECT_FALSE(load("[Layout\\CommandBars]\nCount=1\n[Layout\\CommandBars\\CommandBar0]\nClass=NoSuchClass\n", other));
    }
    {
        // A button stored with a popup's type keeps its own; a popup stored as a button keeps a
        // popup's; bars stored with types and places nobody knows get the plain ones.
        CJQWCommandBarList loaded(m_bars);
        ASSERT_TRUE(load("[Layout\\CommandBars]\nCount=1\n"
                         "[Layout\\CommandBars\\CommandBar0]\nClass=CJQWToolBar\nType=77\nPosition=-3\n"
                         "[Layout\\CommandBars\\CommandBar0\\Controls]\nCount=2\n"
                         "[Layout\\CommandBars\\CommandBar0\\Controls\\Control0]\nClass=CJQWControlButton\nType=2\n"
                         "[Layout\\CommandBars\\CommandBar0\\Controls\\Control1]\nClass=CJQWControlPopup\nType=1\n",
            loaded));
        CJQWCommandBar* bar = loaded.GetAt(0);
        // 77 is no known bar type and -3 no known position. Both are replaced by plain values, and
        // the layout as a whole is still accepted.
        EXPECT_EQ(bar->GetType(), jqwBarTypeNormal);
        EXPECT_EQ(bar->GetPosition(), jqwBarTop);
        EXPECT_EQ(bar->GetControl(0)->GetType(), JQW_CONTROL_BUTTON);
        EXPECT_EQ(bar->GetControl(1)->GetType(), JQW_CONTROL_POPUP);
    }
    {
        // Popup bars that name each other: relinking stops at the cycle.
        CJQWCommandBarList loaded(m_bars);
        ASSERT_TRUE(load("[Layout\\CommandBars]\nCount=2\n"
                         "[Layout\\CommandBars\\CommandBar0]\nClass=CJQWPopupBar\nType=2\nBarID=16777216\n"
                         "[Layout\\CommandBars\\CommandBar0\\Controls]\nCount=1\n"
                         "[Layout\\CommandBars\\CommandBar0\\Controls\\Control0]\nClass=CJQWControlPopup\nType=2\nCommandBarId=16777217\n"
                         "[Layout\\CommandBars\\CommandBar1]\nClass=CJQWPopupBar\nType=2\nBarID=16777217\n"
                         "[Layout\\CommandBars\\CommandBar1\\Controls]\nCount=1\n"
                         "[Layout\\CommandBars\\CommandBar1\\Controls\\Control0]\nClass=CJQWControlPopup\nType=2\nCommandBarId=16777216\n",
            loaded));
        std::vector<CJQWCommandBar*> resolving;
        // 16777216 is 0x1000000, the first id given to menus without one, and 16777217 is the
        // next. Resolving starts at the first bar only, yet the checks below find both links set,
        // so it follows a popup into the menu it names.
        loaded.GetAt(0)->ResolvePopupBars(loaded, resolving);
        EXPECT_EQ(loaded.GetAt(0)->GetControl(0)->GetCommandBar(), loaded.GetAt(1));
        EXPECT_EQ(loaded.GetAt(1)->GetControl(0)->GetCommandBar(), loaded.GetAt(0));
        // Break the cycle so the bars can go.
        static_cast<CJQWControlPopup*>(loaded.GetAt(0)->GetControl(0))->SetCommandBar(nullptr);
        // Each bar's popup would otherwise keep the other bar alive, and releasing the list could
        // not bring either count to zero.
        static_cast<CJQWControlPopup*>(loaded.GetAt(1)->GetControl(0))->SetCommandBar(nullptr);
    }
}

// Pins the limit for stored sizes from both sides: a control height of 4096 is kept and 4097 is
// dropped. Out-of-range numbers cost only the value concerned, as the load itself still succeeds.
TEST_F(BarExchangeTest, StoredSizesBeyondAnyScreenReadAsTheDefault)
{
    const std::string path = Folder() + "/sizes.ini";
    std::ofstream(path) << "[Layout\\CommandBars]\nCount=1\n"
                           "[Layout\\CommandBars\\CommandBar0]\nClass=CJQWToolBar\nIconSize=20000, 20000\n"
                           "ButtonSize=40, -3\n"
                           "[Layout\\CommandBars\\CommandBar0\\Controls]\nCount=3\n"
                           "[Layout\\CommandBars\\CommandBar0\\Controls\\Control0]\nClass=CJQWControlButton\n"
                           "Width=20000\nHeight=20000\n"
                           "[Layout\\CommandBars\\CommandBar0\\Controls\\Control1]\nClass=CJQWControlButton\n"
                           "Width=-5\nHeight=4097\n"
                           "[Layout\\CommandBars\\CommandBar0\\Controls\\Control2]\nClass=CJQWControlButton\n"
                           "Width=200\nHeight=4096\n";
    CJQWPropExchangeIniFile exchange(TRUE, nullptr, u"Layout");
    exchange.AssignFile(CString(path.c_str()));
    exchange.m_pOwner = &m_params;
    CJQWCommandBarList loaded(m_bars);
    ASSERT_TRUE(m_bars->LoadBars(&exchange, loaded));
    CJQWCommandBar* bar = loaded.GetAt(0);
    // The sizes the bar works out itself.
    EXPECT_EQ(bar->GetIconSize(), CSize(16, 16));
    // Only the -3 is out of range in the stored 40, -3, but the pair is dropped as a whole; the
    // good 40 is not kept.
    EXPECT_EQ(bar->GetButtonSize(), CSize(22, 22));
    // Zero is what a control's width and height read as when the stored number is refused, whether
    // it was too large, as 20000 is, or negative, as -5 is below.
    EXPECT_EQ(bar->GetControl(0)->GetWidth(), 0);
    EXPECT_EQ(bar->GetControl(0)->GetHeight(), 0);
    EXPECT_EQ(bar->GetControl(1)->GetWidth(), 0);
    EXPECT_EQ(bar->GetControl(1)->GetHeight(), 0);
    // The third control shows that the bounds do not touch ordinary values stored beside bad ones
    // in the same layout.
    EXPECT_EQ(bar->GetControl(2)->GetWidth(), 200);
    EXPECT_EQ(bar->GetControl(2)->GetHeight(), 4096);
}
