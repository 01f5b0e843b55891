/*
 * Checks that LoadLayout rebuilds toolbars and context menus from a layout kept in the
 * application's profile. The fixture makes a customizable frame with a bar manager. A test changes
 * some bars, archives them with SavedControls, writes the bytes with StoreControls, puts the
 * built-in bars back and calls LoadLayout under the name "CommandBars". The order matters: the
 * archive has to be taken while the change is still on the bar, and the bars have to be reset
 * before loading, or the expectations would hold without any load. Dock state is written as
 * separate integers next to the controls blob, so one can be damaged while the other is good.
 */
#include "toolkit/commandbars/LayoutStore.h"

#include "platform/controls/CommonControls.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/WinApp.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/MessageBoxes.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <vector>

namespace {

// A site that handles the customize command, so the controls half of a layout is read.
class CustomizableSite : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    void OnCustomize() { }
};

BEGIN_MESSAGE_MAP(CustomizableSite, CFrameWnd)
    ON_COMMAND(35001, &CustomizableSite::OnCustomize)
END_MESSAGE_MAP()

class LayoutLoadTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        GetMouseManager();
        // One monitor of 1280 by 1024 with both of its rectangles equal. The floating bar test
        // works out its expected corner from this width, so changing it here changes that result.
        m_model.Edit().monitors = { { { 0, 0, 1280, 1024 }, { 0, 0, 1280, 1024 } } };
        m_app = std::make_unique<CWinApp>(u"Layouts");
        m_app->SetRegistryKey(u"Vornalt Tests");
        m_frame = new CustomizableSite;
        ASSERT_TRUE(m_frame->Create(nullptr, u"Site", WS_OVERLAPPEDWINDOW, CRect(50, 50, 650, 450)));
        // Reference counted: the fixture holds the creating reference and gives it back with
        // InternalRelease in TearDown, never with delete.
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(m_frame);
        m_bars->CreateDockBars();
        ASSERT_TRUE(m_bars->IsCustomizable());
    }
    void TearDown() override
    {
        // The manager goes first, while its site window still exists, and the application last
        // because the profile belongs to it. The frame gets no delete, as a CFrameWnd deletes
        // itself once its window is destroyed.
        m_bars->InternalRelease();
        m_frame->DestroyWindow();
        m_app.reset();
        testkit::DesktopTest::TearDown();
    }
    CJQWToolBar* AddToolBar(UINT id, std::initializer_list<int> commands)
    {
        CJQWToolBar* bar = m_bars->AddToolBar(u"Bar", jqwBarTop);
        bar->SetBarID(id);
        for (int command : commands)
            bar->GetControls()->Add(JQW_CONTROL_BUTTON, command);
        // Records the buttons added so far as the bar's built-in set. It has to come after the
        // loop: a button added later then counts as the user's change, which is what makes the bar
        // customized and thus saved.
        bar->GetControls()->CreateOriginalControls();
        return bar;
    }
    // Temporary controls are left out, so the ids describe the bar's lasting content in bar order.
    // A popup without a command shows up as 0.
    static std::vector<int> Commands(const CJQWCommandBar* bar)
    {
        std::vector<int> ids;
        for (int i = 0; i < bar->GetControlCount(); ++i)
            if (!bar->GetControl(i)->IsTemporary())
                ids.push_back(bar->GetControl(i)->GetID());
        return ids;
    }
    // The archive of the manager's customized bars, as a saved layout keeps it ("ZIP!" or plain).
    std::vector<BYTE> SavedControls(bool compress)
    {
        JQW_COMMANDBARS_EXCHANGE_PARAMS params;
        params.pCommandBars = m_bars;
        CJQWCommandBarList list(m_bars);
        m_bars->CollectBarsForSave(list, params);
        CMemFile file;
        {
            // The inner scope ends before the file is read. Closing the archive flushes its buffer
            // into the memory file; without that the length taken below could miss the last bytes.
            CArchive archive(&file, CArchive::store);
            CJQWPropExchangeArchive save(archive);
            save.m_pOwner = &params;
            save.ExchangeSchema();
            EXPECT_TRUE(m_bars->SaveBars(&save, list));
        }
        std::vector<BYTE> plain(std::size_t(file.GetLength()));
        file.SeekToBegin();
        file.Read(plain.data(), UINT(plain.size()));
        if (!compress)
            return plain;
        // compressBound gives the worst case, so the buffer can't be too small. The 8 extra bytes
        // hold the mark and the plain length.
        uLongf size = compressBound(uLong(plain.size()));
        std::vector<BYTE> blob(8 + size);
        std::memcpy(blob.data(), "ZIP!", 4);
        // The length is stored lowest byte first. For a plain size of 300, which is 0x012C, bytes
        // 4 to 7 become 2C 01 00 00.
        for (int i = 0; i < 4; ++i)
            blob[4 + i] = BYTE(plain.size() >> (8 * i));
        // On entry size is the room available, on return the bytes really written, so the resize
        // below cuts off the unused tail.
        compress2(blob.data() + 8, &size, plain.data(), uLong(plain.size()), 9);
        blob.resize(8 + size);
        return blob;
    }
    void StoreControls(const std::vector<BYTE>& bytes)
    {
        // The section is the layout name given to LoadLayout plus "-Controls"; the two have to
        // stay in step or the load finds no blob. A failed assertion here leaves this helper but
        // not the calling test.
        ASSERT_TRUE(m_app->WriteProfileBinary(u"CommandBars-Controls", u"Controls", bytes.data(), UINT(bytes.size())));
    }

    // A member rather than a local of SetUp, so the modelled screen stays in force through the
    // test body and TearDown.
    ScopedSystemModel m_model;
    std::unique_ptr<CWinApp> m_app;
    CustomizableSite* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
};

} // namespace

TEST_F(LayoutLoadTest, ACustomizedToolbarComesBackFromACompressedBlob)
{
    CJQWToolBar* bar = AddToolBar(151, { 1, 2, 3 });
    bar->GetControls()->Add(JQW_CONTROL_BUTTON, 9); // the user added a button
    // The second pass saves what the first one loaded. The bar then holds 1, 2, 3 and 9 again, so
    // it is still customized and no new change is needed before the plain archive is taken.
    for (bool compress : { true, false }) {
        StoreControls(SavedControls(compress));
        bar->GetControls()->RemoveAll(); // the program starts with its built-in bar again
        for (int command : { 1, 2, 3 })
            bar->GetControls()->Add(JQW_CONTROL_BUTTON, command);
        // Raised on purpose, so that the check after the load proves that loading clears the flag
        // and not merely that it was never set.
        m_bars->GetCommandBarsOptions()->bDirty = TRUE;
        m_bars->LoadLayout(u"CommandBars");
        EXPECT_EQ(Commands(bar), (std::vector<int> { 1, 2, 3, 9 })) << compress;
        EXPECT_FALSE(m_bars->GetCommandBarsOptions()->bDirty);
        // Still one bar: the stored bar was merged into the live one with the same bar id, 151,
        // instead of being added beside it.
        EXPECT_EQ(m_bars->GetCount(), 1);
    }
}

// Runs one stored blob through three loads: silent, answered No and answered Yes. The profile
// isn't written again in between, so the differing results come from the silent argument and the
// answers alone.
TEST_F(LayoutLoadTest, ChangedBuiltInControlsAskUnlessSilent)
{
    CJQWToolBar* bar = AddToolBar(151, { 1, 2 });
    bar->GetControls()->Add(JQW_CONTROL_BUTTON, 9);
    const std::vector<BYTE> saved = SavedControls(true);
    StoreControls(saved);
    // A newer program: the built-in bar has another button.
    auto rebuild = [&] {
        bar->GetControls()->RemoveAll();
        for (int command : { 1, 2, 5 })
            bar->GetControls()->Add(JQW_CONTROL_BUTTON, command);
        // Makes 1, 2, 5 the built-in set, while the blob was saved with 1, 2 as its originals.
        // This difference is what leads to the question; the button lists alone would look like an
        // ordinary customization.
        bar->GetControls()->CreateOriginalControls();
    };
    rebuild();
    m_bars->LoadLayout(u"CommandBars", TRUE);
    EXPECT_EQ(Commands(bar), (std::vector<int> { 1, 2, 5 })); // silent: the new built-in stays

    // Installed after the silent load, so the box counts below begin with the first load that may
    // ask.
    testkit::MessageBoxRecorder boxes;
    // The answer is queued beforehand because the box comes up inside LoadLayout, which doesn't
    // return until it is answered.
    boxes.AnswerNext(IDNO);
    m_bars->LoadLayout(u"CommandBars");
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"Due to a software update the toolbar 'Bar' has changed. Would you like to "
                                     u"reset your customized toolbar and load the new one?");
    // The low byte holds the button set and the icon, here 0x04 and 0x20, together 0x24. Masking
    // keeps modality or default button bits from mattering.
    EXPECT_EQ(boxes.Boxes()[0].type & 0xFF, UINT(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(Commands(bar), (std::vector<int> { 1, 2, 9 })); // No: the customized bar is kept
    ASSERT_NE(bar->GetControls()->GetOriginalControls(), nullptr);
    // The saved originals were two buttons and the current ones are three, so the count tells
    // which set the kept bar ended up with.
    EXPECT_EQ(bar->GetControls()->GetOriginalControls()->GetCount(), 3); // with today's originals

    // Answering No left 1, 2, 9 on the bar, so the newer program's start is played again before
    // the Yes case.
    rebuild();
    boxes.AnswerNext(IDYES);
    m_bars->LoadLayout(u"CommandBars");
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(Commands(bar), (std::vector<int> { 1, 2, 5 }));
}

TEST_F(LayoutLoadTest, DamagedBlobsLeaveTheBuiltInBarsAndTheDockStateStillLoads)
{
    CJQWToolBar* bar = AddToolBar(151, { 1, 2 });
    // A second bar that the dock state places in a row, while the first one is sent floating.
    CJQWToolBar* other = AddToolBar(5, { 7 });
    std::vector<BYTE> blob = SavedControls(true);
    // Byte 4 is the lowest byte of the length that follows the four-byte mark.
    blob[4] = 0xFF; // the announced length lies
    StoreControls(blob);
    // Three row entries, of which just the middle one is written. The absent ones read as 0, so
    // the row is 0, 5, 0 with bar 5 between its separators.
    m_app->WriteProfileInt(u"CommandBars-DockBar0", u"Bars", 3);
    m_app->WriteProfileInt(u"CommandBars-DockBar0", u"Bar#1", 5);
    m_app->WriteProfileInt(u"CommandBars-Summary", u"Bars", 1);
    m_app->WriteProfileInt(u"CommandBars-Bar0", u"BarID", 151);
    m_app->WriteProfileInt(u"CommandBars-Bar0", u"Floating", 1);
    // No saved screen size is written, so the position isn't scaled and reaches the work area
    // check as it stands.
    m_app->WriteProfileInt(u"CommandBars-Bar0", u"XPos", 5000);
    m_app->WriteProfileInt(u"CommandBars-Bar0", u"YPos", -50);
    m_bars->LoadLayout(u"CommandBars");
    EXPECT_EQ(Commands(bar), (std::vector<int> { 1, 2 }));
    EXPECT_TRUE(bar->IsFloating());
    CRect window;
    bar->GetWindowRect(&window);
    // Stored far beyond the right edge and above the top, it comes back whole at the corner (D377).
    EXPECT_EQ(window.TopLeft(), CPoint(1280 - window.Width(), 0));
    // The dock state by itself keeps no more than an icon's size of the position on the screen. A
    // window wider than an icon that still ends at the right edge shows that the whole bar was
    // moved in.
    EXPECT_GT(window.Width(), GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(other->GetDockBar(), m_bars->GetDockBar(0));
    EXPECT_TRUE(m_bars->GetDockBar(0)->IsRowListWellFormed());
    // -1 means not found: a floating bar must not be left in a dock bar's row as well.
    EXPECT_EQ(m_bars->GetDockBar(0)->FindBar(bar), -1);
}

TEST_F(LayoutLoadTest, ASavedContextMenuNobodyHasJoinsTheManager)
{
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->SetBarID(4242);
    menu->SetContextMenu(TRUE);
    menu->GetControls()->Add(JQW_CONTROL_BUTTON, 77);
    // The manager's context menus take over the creating reference, which is why the menu isn't
    // released at the end of the test.
    m_bars->GetContextMenus()->Add(menu);
    StoreControls([&] {
        JQW_COMMANDBARS_EXCHANGE_PARAMS params;
        params.pCommandBars = m_bars;
        // Nothing on this menu counts as customized, since no built-in set was recorded for it.
        // SavedControls would therefore not do here, and the list is filled by hand.
        params.bSaveOnlyCustomized = FALSE;
        CJQWCommandBarList list(m_bars);
        // An extra reference for the list, because the one from creation already belongs to the
        // manager's context menus.
        menu->InternalAddRef();
        list.Add(menu);
        CMemFile file;
        {
            CArchive archive(&file, CArchive::store);
            CJQWPropExchangeArchive save(archive);
            save.m_pOwner = &params;
            save.ExchangeSchema();
            EXPECT_TRUE(m_bars->SaveBars(&save, list));
        }
        std::vector<BYTE> plain(std::size_t(file.GetLength()));
        file.SeekToBegin();
        file.Read(plain.data(), UINT(plain.size()));
        return plain;
    }());
    // Nobody holds a bar with the id 4242 now, so the load can't merge and has to take in the
    // stored menu itself.
    m_bars->GetContextMenus()->RemoveAll();
    m_bars->LoadLayout(u"CommandBars");
    ASSERT_EQ(m_bars->GetContextMenus()->GetCount(), 1);
    CJQWCommandBar* loaded = m_bars->GetContextMenus()->GetAt(0);
    EXPECT_EQ(loaded->GetBarID(), 4242u);
    EXPECT_EQ(Commands(loaded), (std::vector<int> { 77 }));
    // The test never called CreateOriginalControls, so the built-in set found here came about
    // through the save and load.
    EXPECT_NE(loaded->GetControls()->GetOriginalControls(), nullptr);
}

TEST_F(LayoutLoadTest, AButtonStoredLargerThanAnyScreenComesBackAtItsOwnSize)
{
    CJQWToolBar* bar = AddToolBar(151, { 1, 2 });
    CJQWControl* huge = bar->GetControls()->Add(JQW_CONTROL_BUTTON, 9);
    huge->SetWidth(20000);
    huge->SetHeight(20000);
    StoreControls(SavedControls(true));
    bar->GetControls()->RemoveAll();
    for (int command : { 1, 2 })
        bar->GetControls()->Add(JQW_CONTROL_BUTTON, command);
    m_bars->LoadLayout(u"CommandBars", TRUE);
    ASSERT_EQ(Commands(bar), (std::vector<int> { 1, 2, 9 }));
    // The stored 20000 by 20000 is dropped to 0 by 0 while the button itself is kept. The window
    // bounds below show that it is then laid out at an ordinary size.
    EXPECT_EQ(bar->GetControl(2)->GetWidth(), 0);
    EXPECT_EQ(bar->GetControl(2)->GetHeight(), 0);
    m_bars->RecalcFrameLayout();
    CRect window;
    ::GetWindowRect(bar->GetSafeHwnd(), &window);
    // Loose limits on purpose: they needn't follow font or theme metrics, yet they are far below
    // 20000. The frame itself is 650 - 50 = 600 wide.
    EXPECT_LT(window.Height(), 100);
    EXPECT_LT(window.Width(), 600);
}

TEST_F(LayoutLoadTest, ACustomizedContextMenuComesBackWithItsSubmenu)
{
    // The context menu as the program builds it: a command and a submenu of one command.
    auto build = [&] {
        CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
        menu->SetBarID(4242);
        menu->GetControls()->Add(JQW_CONTROL_BUTTON, 77);
        auto* more = static_cast<CJQWControlPopup*>(menu->GetControls()->Add(JQW_CONTROL_POPUP, 0));
        more->SetCaption(CString(u"More"));
        CJQWPopupBar* submenu = CJQWPopupBar::CreatePopupBar(m_bars);
        submenu->GetControls()->Add(JQW_CONTROL_BUTTON, 78);
        more->SetCommandBar(submenu);
        // The popup control holds its own reference after SetCommandBar, so the creator's is given
        // back here. Leaving this out would keep the submenu alive for good.
        submenu->InternalRelease();
        // Taken after the submenu is attached, so that the built-in set includes it, and before
        // the menu is handed to the manager. The pointer returned below is borrowed from the
        // manager.
        menu->GetControls()->CreateOriginalControls();
        m_bars->GetContextMenus()->Add(menu);
        return menu;
    };
    build()->GetControls()->Add(JQW_CONTROL_BUTTON, 79); // the user's change
    StoreControls(SavedControls(false));

    // The next start builds the menu afresh and loads the layout over it.
    m_bars->GetContextMenus()->RemoveAll();
    CJQWPopupBar* live = build();
    m_bars->LoadLayout(u"CommandBars");
    ASSERT_EQ(m_bars->GetContextMenus()->GetCount(), 1);
    // The 0 in the middle is the popup, which was added without a command id.
    EXPECT_EQ(Commands(live), (std::vector<int> { 77, 0, 79 }));
    ASSERT_EQ(live->GetControlCount(), 3);
    CJQWCommandBar* submenu = live->GetControl(1)->GetCommandBar();
    ASSERT_NE(submenu, nullptr) << "the submenu came back with it";
    EXPECT_EQ(Commands(submenu), (std::vector<int> { 78 }));
}
