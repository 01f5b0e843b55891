// The menu bar of a multiple-document frame: it shows the active child's menu and the frame's
// again when the last child goes, keeps each menu's controls when the site is customizable, and
// carries a maximized child's system menu and window buttons with their tips; a window list in a
// menu of the frame lists the children.
#include "toolkit/commandbars/MenuBar.h"

#include "KeyboardTestResources.h"
#include "platform/base/Modules.h"
#include "platform/base/ResourceTable.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/Archive.h"
#include "platform/framework/File.h"
#include "platform/framework/MdiWnd.h"
#include "platform/framework/Menu.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/framework/WinApp.h"
#include "platform/gdi/Icon.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageSpy.h"
#include "platform/testkit/PixelChecks.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/SpecialControls.h"
#include "toolkit/commandbars/ToolTipContext.h"
#include "toolkit/commandbars/ToolTipWindow.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "SavedBars.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

namespace {

constexpr UINT kCustomize = 35001;

// A frame whose routing has the customize command, so that its menus may be customized.
class CCustomizableFrame : public CMDIFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    void OnCustomize() { }
};

BEGIN_MESSAGE_MAP(CCustomizableFrame, CMDIFrameWnd)
    ON_COMMAND(kCustomize, &CCustomizableFrame::OnCustomize)
END_MESSAGE_MAP()

class MenuBarMdiTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        RegisterControlClasses();
        m_module = platform::modules::Register(u"menubar_mdi_test_module", {});
        ASSERT_TRUE(platform::resources::RegisterModuleTable(m_module, KeyboardTestResources));
        // Menu 200 is in the table registered for the test module, so this has to be set before
        // MakeFrame loads it.
        AfxSetResourceHandle(m_module);
        GetMouseManager();
        m_childMenu.CreateMenu();
        m_imageMenu.CreatePopupMenu();
        m_imageMenu.AppendMenu(MF_STRING, 310, u"&Rotate");
        // The submenu now belongs to m_childMenu. Destroying that menu in TearDown destroys both,
        // which is why there is no separate call for m_imageMenu.
        m_childMenu.AppendMenu(MF_POPUP, UINT_PTR(m_imageMenu.GetSafeHmenu()), u"&Image");
    }
    void TearDown() override
    {
        // Popups are closed while their bars and the frame still exist. The mouse manager is
        // shared, so an open popup would otherwise reach into the next test.
        GetMouseManager()->ClosePopups();
        // Null when a table test has already called CloseFrame, or when the test never made a
        // frame.
        if (m_bars)
            m_bars->InternalRelease();
        if (m_frame)
            m_frame->DestroyWindow();
        // The frame is gone by now, and the application object, a member, outlives it until the
        // fixture is destroyed.
        m_app.m_pMainWnd = nullptr;
        m_childMenu.DestroyMenu();
        // Reset before the module is forgotten, so that the resource handle never names a module
        // that is no longer registered.
        AfxSetResourceHandle(nullptr);
        platform::resources::ForgetModule(m_module);
        platform::modules::Remove(u"menubar_mdi_test_module");
        testkit::DesktopTest::TearDown();
    }
    // Makes a frame with menu 200, a bar manager and a menu bar for the same menu. With
    // customizable set, the frame's routing has the customize command, which decides whether the
    // bar keeps the controls of each menu.
    void MakeFrame(bool customizable, DWORD menuBarFlags = 0)
    {
        m_frame = customizable ? new CCustomizableFrame : new CMDIFrameWnd;
        CMenu frameMenu;
        ASSERT_TRUE(frameMenu.LoadMenu(200));
        // The window takes over the menu handle. Detach keeps frameMenu's destructor from
        // destroying a menu that is in use.
        ASSERT_TRUE(m_frame->CreateEx(0, nullptr, u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 640, 480, nullptr,
            frameMenu.Detach()));
        m_app.m_pMainWnd = m_frame;
        m_bars = new CJQWCommandBars;
        m_bars->SetSite(m_frame);
        m_bars->CreateDockBars();
        m_menuBar = static_cast<CJQWMenuBar*>(m_bars->AddMenuBar(u"Menu Bar", 200));
        ASSERT_NE(m_menuBar, nullptr);
        m_menuBar->SetFlags(menuBarFlags);
        m_frame->RecalcLayout();
        // Handles what creating and laying out the windows has queued, so a test starts with a
        // settled bar.
        Run();
    }
    // The child is not released by the tests: like other MDI children it deletes itself when its
    // window is destroyed. A pointer to it is therefore dead after MDIDestroy.
    CMDIChildWnd* NewChild(const char16_t* title, DWORD style = WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW)
    {
        auto* child = new CMDIChildWnd;
        // The bar uses this number as the id of the child's menu: it comes back as
        // GetCurrentMenuId and is the key 300 in GetMDIMenus. It is set before Create, as is the
        // menu handle, because the bar may react as soon as the window becomes active.
        child->m_nIDHelp = 300;
        child->m_hMenuShared = m_childMenu.GetSafeHmenu();
        EXPECT_TRUE(child->Create(nullptr, title, style));
        Run();
        return child;
    }
    // The frame and its bars go, so that a case of a table can make its own.
    void CloseFrame()
    {
        // Both pointers are cleared after use, or TearDown would release the manager and destroy
        // the frame a second time. m_menuBar is left as it is and set again by the next MakeFrame.
        m_bars->InternalRelease();
        m_bars = nullptr;
        m_frame->DestroyWindow();
        m_frame = nullptr;
        Run();
    }
    // The menu bar's saved state, as a layout holds it.
    void SaveMenuBar(JQW_COMMANDBARS_EXCHANGE_PARAMS& params, CMemFile& memory)
    {
        CArchive archive(&memory, CArchive::store);
        auto* exchange = new CJQWPropExchangeArchive(archive);
        exchange->ExchangeSchema();
        exchange->m_pOwner = &params;
        m_menuBar->DoPropExchange(exchange);
        // The exchange refers to the archive, so it goes first. Close then flushes the archive's
        // buffer into memory, where LoadSavedMenuBar can read it.
        exchange->InternalRelease();
        archive.Close();
    }
    // A new menu bar of the bars loaded from what SaveMenuBar wrote (one reference for the caller).
    CJQWMenuBar* LoadSavedMenuBar(JQW_COMMANDBARS_EXCHANGE_PARAMS& params, CMemFile& memory)
    {
        // Saving leaves the position at the end of the file; without the rewind there would be
        // nothing to read.
        memory.SeekToBegin();
        auto* loaded = static_cast<CJQWMenuBar*>(RUNTIME_CLASS(CJQWMenuBar)->CreateObject());
        // An object made through its runtime class knows no manager, so it is given one before the
        // exchange begins.
        loaded->SetCommandBars(m_bars);
        CArchive archive(&memory, CArchive::load);
        auto* exchange = new CJQWPropExchangeArchive(archive);
        // The schema is read at the same point at which SaveMenuBar wrote it, ahead of the bar's
        // own data. Reader and writer have to keep the same order.
        exchange->ExchangeSchema();
        exchange->m_pOwner = &params;
        loaded->DoPropExchange(exchange);
        exchange->InternalRelease();
        return loaded;
    }
    // The captions of the bar's controls, one string; window buttons by their ids.
    std::u16string Controls() const
    {
        std::u16string out;
        for (int i = 0; i < m_menuBar->GetControlCount(); ++i) {
            const CJQWControl* control = m_menuBar->GetControl(i);
            if (!out.empty())
                out += u" ";
            // Relies on the four window ids lying together just above 9150. The digit is the
            // distance from there: #1 close, #2 restore, #3 minimize, #4 the system menu. Their
            // captions may depend on the resource tables in use, their ids don't.
            if (control->GetID() >= JQW_ID_MDI_CLOSE && control->GetID() <= JQW_ID_MDI_SYSMENU)
                out += std::u16string(u"#") + char16_t(u'0' + control->GetID() - 9150);
            else
                out += control->GetCaption().GetString();
        }
        return out;
    }
    // Handles messages until none is waiting and then returns, without blocking. Messages posted
    // while it runs are handled too, so one call is enough to settle a chain of them.
    static void Run()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    HMODULE m_module = nullptr;
    // Held by value so that it exists before SetUp and after TearDown; just its main window
    // pointer changes with the frames.
    CWinApp m_app;
    CMDIFrameWnd* m_frame = nullptr;
    CJQWCommandBars* m_bars = nullptr;
    CJQWMenuBar* m_menuBar = nullptr;
    CMenu m_childMenu;
    CMenu m_imageMenu;
};

} // namespace

// On a site that can't be customized the bar rebuilds its controls from the menu at each switch,
// so the list of kept menus stays empty.
TEST_F(MenuBarMdiTest, TheBarShowsTheActiveChildsMenuAndTheFramesAfterTheLastChild)
{
    MakeFrame(false);
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
    CMDIChildWnd* child = NewChild(u"Photo");
    EXPECT_EQ(Controls(), u"&Image");
    EXPECT_EQ(m_menuBar->GetCurrentMenuId(), 300u);
    EXPECT_EQ(::GetMenu(m_frame->GetSafeHwnd()), nullptr) << "the frame keeps no menu of its own";
    EXPECT_EQ(m_menuBar->GetMDIMenus()->GetCount(), 0) << "not customizable: nothing is kept";
    // The child was the last one, so the bar has to fall back from menu 300 to the frame's menu
    // 200.
    child->MDIDestroy();
    Run();
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
    EXPECT_EQ(m_menuBar->GetCurrentMenuId(), 200u);
}

TEST_F(MenuBarMdiTest, OnACustomizableSiteEachMenuKeepsItsOwnControls)
{
    MakeFrame(true);
    ASSERT_TRUE(m_bars->IsCustomizable());
    CMDIChildWnd* first = NewChild(u"First");
    EXPECT_EQ(Controls(), u"&Image");
    EXPECT_EQ(m_menuBar->GetMDIMenus()->GetCount(), 2) << "the frame's menu and the child's";
    // A customization of the child's menu.
    m_menuBar->GetControls()->Add(JQW_CONTROL_BUTTON, 311)->SetCaption(CString(u"Crop"));
    // Remembered to compare identity later: the second child must get this very object back, not
    // an equal copy built from the menu.
    CJQWControls* childControls = m_menuBar->GetControls();
    first->MDIDestroy();
    Run();
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
    EXPECT_EQ(m_menuBar->GetMDIMenus()->Lookup(200), nullptr) << "the default menu's entry goes back to the bar";
    // The entry left is the child's, kept under 300 although no window with that menu exists any
    // more.
    EXPECT_EQ(m_menuBar->GetMDIMenus()->GetCount(), 1);
    NewChild(u"Second");
    EXPECT_EQ(Controls(), u"&Image Crop") << "the same controls, customization kept";
    EXPECT_EQ(m_menuBar->GetControls(), childControls);
    EXPECT_TRUE(m_menuBar->HasCustomizedControls() || m_menuBar->GetControls()->IsChanged());
    // The default menu is put back while the second child is still active, so this doesn't depend
    // on closing it. The result tells whether the menu being left had been customized.
    EXPECT_TRUE(m_menuBar->RestoreDefaultMenu()) << "the child's menu was customized";
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
}

TEST_F(MenuBarMdiTest, AMaximizedChildPutsItsWindowButtonsOnTheBar)
{
    struct Case {
        const char* name;
        DWORD flags;
        DWORD childStyle;
        const char16_t* maximized;
    };
    // Each row gives the bar's text for a maximized child. Order and digits both count: without
    // its close button the bar ends in #3 #2. A child lacking a maximize box loses #2, the same as
    // with the flag against the restore button.
    const Case cases[] = {
        { "default flags", 0x5F, WS_OVERLAPPEDWINDOW, u"&Image #3 #2 #1" },
        { "no minimize box", 0x5F, WS_OVERLAPPEDWINDOW & ~WS_MINIMIZEBOX, u"&Image #2 #1" },
        { "no close button", 0x5F | JQW_MENUBAR_NO_CLOSE, WS_OVERLAPPEDWINDOW, u"&Image #3 #2" },
        { "no minimize button", 0x5F | JQW_MENUBAR_NO_MINIMIZE, WS_OVERLAPPEDWINDOW, u"&Image #2 #1" },
        { "no restore button", 0x5F | JQW_MENUBAR_NO_RESTORE, WS_OVERLAPPEDWINDOW, u"&Image #3 #1" },
        { "no maximize box", 0x5F, WS_OVERLAPPEDWINDOW & ~WS_MAXIMIZEBOX, u"&Image #3 #1" },
        { "with the system menu", 0x5F | JQW_MENUBAR_SYSTEM_MENU, WS_OVERLAPPEDWINDOW, u"#4 &Image #3 #2 #1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrame(false, c.flags);
        CMDIChildWnd* child = NewChild(u"Photo", WS_CHILD | WS_VISIBLE | c.childStyle);
        // Before maximizing, the bar has the child's menu but no window buttons, whatever the
        // flags say.
        EXPECT_EQ(Controls(), u"&Image");
        child->MDIMaximize();
        Run();
        EXPECT_EQ(Controls(), c.maximized);
        WCHAR title[64] {};
        ::GetWindowTextW(m_frame->GetSafeHwnd(), title, 64);
        // The frame shows the maximized child's title in brackets, as usual for MDI, which
        // confirms that the child really was maximized.
        EXPECT_EQ(std::u16string(title), u"Frame - [Photo]");
        child->MDIRestore();
        Run();
        EXPECT_EQ(Controls(), u"&Image");
        // The next row needs a bar created with other flags, so the frame and its bars are made
        // anew.
        CloseFrame();
    }
}

TEST_F(MenuBarMdiTest, TheCloseButtonClosesTheMaximizedChild)
{
    MakeFrame(false);
    CMDIChildWnd* child = NewChild(u"Photo");
    // Kept as a handle, because the child object deletes itself on closing and can't be asked
    // afterwards.
    const HWND window = child->GetSafeHwnd();
    child->MDIMaximize();
    Run();
    CJQWControl* close = m_menuBar->GetControls()->FindControl(JQW_ID_MDI_CLOSE);
    ASSERT_NE(close, nullptr);
    close->Execute();
    Run();
    EXPECT_FALSE(::IsWindow(window));
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
}

TEST_F(MenuBarMdiTest, ACustomizedChildMenuIsSavedWithTheMenuBarAndLoadedBack)
{
    MakeFrame(true);
    NewChild(u"Photo");
    m_menuBar->GetControls()->Add(JQW_CONTROL_BUTTON, 311)->SetCaption(CString(u"Crop"));

    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.pCommandBars = m_bars;
    CMemFile memory;
    SaveMenuBar(params, memory);
    // A side effect of saving that a caller has to expect: the child is still active, yet the bar
    // has gone back to the frame's controls.
    EXPECT_EQ(Controls(), u"&File &Format &Edit") << "saving shows the default menu again";

    CJQWMenuBar* loaded = LoadSavedMenuBar(params, memory);
    EXPECT_EQ(loaded->GetResourceId(), 200u);
    // The bar's own controls are the frame's three menus. The child's set is stored apart from
    // them and found under its menu id, 300.
    EXPECT_EQ(loaded->GetControlCount(), 3);
    CJQWMenuBarMDIMenuInfo* child = loaded->GetMDIMenus()->Lookup(300);
    ASSERT_NE(child, nullptr);
    // The two are the Image menu and the added Crop button, so the change was saved as part of the
    // child's set and not of the frame's.
    ASSERT_EQ(child->m_pControls->GetCount(), 2);
    EXPECT_EQ(child->m_pControls->GetAt(1)->GetCaption(), CString(u"Crop"));
    loaded->InternalRelease();
}

TEST_F(MenuBarMdiTest, TheChildsSystemMenuShowsTheWindowIconsAndCommandsTheChild)
{
    MakeFrame(false, 0x5F | JQW_MENUBAR_SYSTEM_MENU);
    CMDIChildWnd* child = NewChild(u"Photo");
    child->MDIMaximize();
    Run();
    ASSERT_TRUE(::IsZoomed(child->GetSafeHwnd()));
    CJQWControl* sysMenu = m_menuBar->GetControls()->FindControl(JQW_ID_MDI_SYSMENU);
    ASSERT_NE(sysMenu, nullptr);
    CJQWCommandBar* popup = sysMenu->GetCommandBar();
    ASSERT_NE(popup, nullptr);

    // Each window command has its picture from the bars' own bitmap; other items have none.
    for (UINT command : { SC_RESTORE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE }) {
        SCOPED_TRACE(command);
        // Looked up by the window command itself and for a width of 16, the same key the menu
        // items use further down.
        CJQWImageManagerIcon* icon = GetImageManager()->GetImage(command, 16);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->GetExtent(), CSize(16, 16));
    }
    CJQWControl* restore = popup->GetControls()->FindControl(int(SC_RESTORE));
    ASSERT_NE(restore, nullptr);
    EXPECT_NE(restore->GetImage(16), nullptr);
    // Move has no picture of its own, so asking for one must give null and not some other
    // command's image.
    EXPECT_EQ(popup->GetControls()->FindControl(int(SC_MOVE))->GetImage(16), nullptr);

    // Choosing Restore restores the child, not the frame.
    ASSERT_TRUE(m_menuBar->SetTrackingMode(TRUE, FALSE, FALSE));
    // The bar is put into tracking mode before the popup is opened, so that the popup joins a
    // running menu session, as it would after a click.
    m_menuBar->OpenControlPopup(sysMenu->GetIndex());
    Run();
    ASSERT_TRUE(popup->IsTrackingMode());
    restore->Execute();
    Run();
    EXPECT_FALSE(::IsZoomed(child->GetSafeHwnd()));
    EXPECT_FALSE(::IsZoomed(m_frame->GetSafeHwnd()));
    // Executing the item has to end the menu session as well; a popup left in this array would go
    // on taking the mouse and keyboard.
    EXPECT_TRUE(GetMouseManager()->GetTrackArray().empty());
    // The system menu and the window buttons have left the bar with the restore, so sysMenu, popup
    // and restore must not be used from here on.
    EXPECT_EQ(Controls(), u"&Image");
}

TEST_F(MenuBarMdiTest, TheWindowButtonsOfAMaximizedChildShowTheirTips)
{
    MakeFrame(false);
    m_bars->GetToolTipContext()->SetStyle(jqwToolTipPlain);
    CMDIChildWnd* child = NewChild(u"Photo");
    // The program's own tables, where the bars' strings are, as in the program.
    AfxSetResourceHandle(nullptr);
    // Maximized after the resource handle was reset, so that the buttons find their strings in the
    // tables set at that point.
    child->MDIMaximize();
    Run();
    const std::pair<int, const char16_t*> buttons[] = {
        { JQW_ID_MDI_MINIMIZE, u"Minimize Window" },
        { JQW_ID_MDI_RESTORE, u"Restore Window" },
        { JQW_ID_MDI_CLOSE, u"Close Window" },
    };
    for (const auto& [id, text] : buttons) {
        SCOPED_TRACE(id);
        CJQWControl* button = m_menuBar->GetControls()->FindControl(id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetCaption(), CString(text));
        EXPECT_EQ(button->GetTooltipText(), CString(text));
        // The pointer rests on the button until the tip comes up.
        const CPoint centre = button->GetRect().CenterPoint();
        // The button's rectangle is in the bar's client coordinates, whereas the injected pointer
        // moves in screen coordinates.
        const POINT at = testkit::ClientPoint(m_menuBar->GetSafeHwnd(), centre.x, centre.y);
        testkit::MoveTo(at);
        Run();
        testkit::MoveTo({ at.x + 1, at.y });
        Run();
        // The test clock is moved on by 600 ms in place of a real wait, and the following Run
        // delivers the timers that have become due.
        Clock().Advance(600);
        Run();
        auto* tip = dynamic_cast<CJQWToolTipContextToolTip*>(m_bars->GetToolTipContext()->GetToolTipWindow());
        ASSERT_NE(tip, nullptr);
        EXPECT_TRUE(tip->IsWindowVisible());
        EXPECT_EQ(tip->GetShownTool().strText, CString(text));
        // The point 5, 5 lies outside the frame, which begins at 40, 40. Leaving the bar and
        // letting time pass makes the tip for the next button start afresh.
        testkit::MoveTo({ 5, 5 });
        Run();
        Clock().Advance(600);
        Run();
    }
}

TEST_F(MenuBarMdiTest, TheWindowListAlwaysBeginsAGroupWithItsFirstEntry)
{
    MakeFrame(false);
    NewChild(u"First");
    NewChild(u"Salt & Pepper");
    CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
    menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, 500)->SetCaption(CString(u"Cascade"));
    CJQWControl* list = menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, JQW_ID_WINDOWLIST);
    // A button was asked for, yet the id alone makes it a window list control.
    ASSERT_NE(dynamic_cast<CJQWControlWindowList*>(list), nullptr);
    ASSERT_FALSE(list->GetBeginGroup());
    // Expands the list: one entry for each child is put in after the placeholder. No window is
    // needed, so the menu is never shown.
    list->PrepareLayout(0);
    // Four controls: Cascade, the hidden placeholder and two children. The entries therefore start
    // at index 2.
    ASSERT_EQ(menu->GetControlCount(), 4);
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(menu->GetControl(2)->GetCaption(), CString(u"&1 First"));
    EXPECT_TRUE(menu->GetControl(2)->GetBeginGroup()) << "though the placeholder has none";
    // The ampersand of the title is doubled so that it is shown as a character. The single one
    // before the 2 marks the access key.
    EXPECT_EQ(menu->GetControl(3)->GetCaption(), CString(u"&2 Salt && Pepper"));
    EXPECT_FALSE(menu->GetControl(3)->GetBeginGroup());
    EXPECT_TRUE(menu->GetControl(3)->GetChecked()) << "the active child";
    menu->InternalRelease();
}

TEST_F(MenuBarMdiTest, WindowListEntriesAreButtonsOrRadioButtonsAndSayWhatTheyDo)
{
    MakeFrame(false);
    NewChild(u"First");
    NewChild(u"Second");
    for (const BOOL radio : { FALSE, TRUE }) {
        SCOPED_TRACE(radio);
        // A static switch, so it must be set before PrepareLayout makes the entries, which take
        // their type from it.
        CJQWControlWindowList::m_bShowRadioButtons = radio;
        CJQWPopupBar* menu = CJQWPopupBar::CreatePopupBar(m_bars);
        CJQWControl* list = menu->GetControls()->AddOfType(JQW_CONTROL_BUTTON, JQW_ID_WINDOWLIST);
        list->PrepareLayout(0);
        ASSERT_EQ(menu->GetControlCount(), 3);
        // Index 0 is the placeholder, so the two entries are 1 and 2.
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(menu->GetControl(i)->GetType(), radio ? JQW_CONTROL_RADIO : JQW_CONTROL_BUTTON);
            EXPECT_EQ(menu->GetControl(i)->GetDescription(), CString(u"Activates this window"));
            EXPECT_EQ(menu->GetControl(i)->GetHelpId(), 61215);
        }
        EXPECT_TRUE(menu->GetControl(2)->GetChecked()) << "the active child";
        menu->InternalRelease();
    }
    // The switch is shared by the whole process. Left on, it would change the entries that other
    // tests see.
    CJQWControlWindowList::m_bShowRadioButtons = FALSE;
}

// Adds the submenus to the round trip: unlike the test that saves the menu bar alone, the whole
// collected set of bars is written and read back, and the titles of both menus must open their
// submenus again.
TEST_F(MenuBarMdiTest, WithAChildActiveBothMenusKeepTheirSubmenusThroughASaveAndLoad)
{
    MakeFrame(true);
    NewChild(u"Photo");
    m_menuBar->GetControls()->Add(JQW_CONTROL_BUTTON, 311)->SetCaption(CString(u"Crop"));

    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    CMemFile memory;
    ASSERT_TRUE(barstest::SaveCollectedBars(m_bars, params, memory));
    CJQWCommandBarList loaded(m_bars);
    {
        CArchive archive(&memory, CArchive::load);
        CJQWPropExchangeArchive exchange(archive);
        exchange.m_pOwner = &params;
        exchange.ExchangeSchema();
        ASSERT_TRUE(m_bars->LoadBars(&exchange, loaded));
    }
    CJQWMenuBar* bar = nullptr;
    // Stops at the first menu bar, since the list also holds other bars. The pointer is borrowed
    // from the list and isn't released here.
    for (int i = 0; i < loaded.GetCount() && !bar; ++i)
        bar = dynamic_cast<CJQWMenuBar*>(loaded.GetAt(i));
    ASSERT_NE(bar, nullptr);
    std::vector<CJQWCommandBar*> resolving;
    // Attaches the popup bars from the loaded list to the titles that open them. It has to run
    // before the submenus are looked at below.
    bar->ResolvePopupBars(loaded, resolving);

    // The item under each menu title, or 0 when the title opens nothing.
    auto firstItem = [](CJQWControls* controls, int index) {
        // A missing set of controls, a missing title, a title without a submenu and an empty
        // submenu all end in 0, so a broken link shows as a failed comparison and not as a crash.
        CJQWControl* title = controls ? controls->GetAt(index) : nullptr;
        CJQWCommandBar* submenu = title ? title->GetCommandBar() : nullptr;
        return submenu && submenu->GetControlCount() > 0 ? submenu->GetControl(0)->GetID() : 0;
    };
    EXPECT_EQ(firstItem(bar->GetControls(), 0), 300) << "the frame's File menu";
    EXPECT_EQ(firstItem(bar->GetControls(), 2), 302) << "the frame's Edit menu";
    CJQWMenuBarMDIMenuInfo* child = bar->GetMDIMenus()->Lookup(300);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(firstItem(child->m_pControls, 0), 310) << "the document's Image menu";
}

TEST_F(MenuBarMdiTest, ABarThatDoesNotFollowTheFramesMenuKeepsItsOwnWhileTheFrameStillGetsNone)
{
    MakeFrame(false, 0x5F | JQW_MENUBAR_NO_FOLLOW_MDI);
    NewChild(u"Photo");
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
    EXPECT_EQ(m_menuBar->GetCurrentMenuId(), 200u);
    // Not following the children affects the bar alone: the child's menu must not appear as a
    // native menu on the frame either.
    EXPECT_EQ(::GetMenu(m_frame->GetSafeHwnd()), nullptr);
}

TEST_F(MenuBarMdiTest, EachWindowButtonDrawsItsSymbolCentredInTheControlsTextColour)
{
    MakeFrame(false);
    CMDIChildWnd* child = NewChild(u"Photo");
    child->MDIMaximize();
    Run();
    // RDW_UPDATENOW paints before the call returns, so that the capture below reads finished
    // pixels from the screen.
    m_menuBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Run();
    CJQWPaintManager* manager = m_menuBar->GetPaintManager();
    ASSERT_NE(manager, nullptr);
    // The symbols of close and restore are square; minimize is a bar at the foot of its cell.
    const std::pair<int, bool> buttons[]
        = { { JQW_ID_MDI_CLOSE, true }, { JQW_ID_MDI_RESTORE, true }, { JQW_ID_MDI_MINIMIZE, false } };
    for (const auto& [id, symmetric] : buttons) {
        SCOPED_TRACE(id);
        CJQWControl* button = m_menuBar->GetControls()->FindControl(id);
        ASSERT_NE(button, nullptr);
        const CRect rect = button->GetRect();
        EXPECT_EQ(rect.Size(), CSize(16, 16));
        // The expected colour is asked of the paint manager for this very button, so the test
        // holds under another theme or button state.
        const COLORREF ink = manager->GetControlTextColor(button);
        CRect screen = rect;
        m_menuBar->ClientToScreen(&screen);
        const testkit::Capture capture = testkit::CaptureScreenRect(screen);
        // Starts inside out, so the first matching pixel replaces all four sides. Right and bottom
        // are exclusive. If no pixel matches, the width is -1 - 16 = -17 and the check after the
        // loop fails.
        CRect inked(16, 16, -1, -1);
        for (int y = 0; y < capture.height; ++y)
            for (int x = 0; x < capture.width; ++x)
                if (capture.ColorAt(x, y) == ink)
                    inked = CRect(std::min(int(inked.left), x), std::min(int(inked.top), y),
                        std::max(int(inked.right), x + 1), std::max(int(inked.bottom), y + 1));
        ASSERT_GT(inked.Width(), 4) << "the symbol is drawn in the text colour";
        if (symmetric) {
            // In a cell 16 wide a centred symbol has left + right = 16. Columns 4 to 12 give a
            // difference of 0 and 4 to 11 give 1, which is allowed because an odd width can't be
            // centred exactly.
            EXPECT_LE(std::abs(inked.left + inked.right - 16), 1) << inked.left << ".." << inked.right;
            EXPECT_LE(std::abs(inked.top + inked.bottom - 16), 1) << inked.top << ".." << inked.bottom;
        }
    }
}

namespace {

// A child that may answer the bars' icon query.
class CIconChild : public CMDIChildWnd {
public:
    // Borrowed, not destroyed by the child. While it is null the query gets 0, which makes the bar
    // turn to the icons set with WM_SETICON.
    HICON m_answer = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The query is answered here in both cases and never reaches the base class.
        if (message == JQWM_GET_MDI_ICON)
            return LRESULT(m_answer);
        return CMDIChildWnd::WindowProc(message, wParam, lParam);
    }
};

// A 16 x 16 icon of one opaque colour.
HICON SolidIcon(COLORREF color)
{
    BYTE* bits = nullptr;
    HBITMAP picture = CreateDibSection32(nullptr, 16, 16, &bits);
    for (int i = 0; i < 16 * 16; ++i) {
        // The bytes of a 32-bit pixel are blue, green, red, alpha. Alpha is set to 255 because a
        // zero there would make the icon transparent.
        bits[i * 4 + 0] = GetBValue(color);
        bits[i * 4 + 1] = GetGValue(color);
        bits[i * 4 + 2] = GetRValue(color);
        bits[i * 4 + 3] = 255;
    }
    // CreateIconIndirect copies the bitmaps it is given, so the picture can be deleted straight
    // afterwards. The caller owns the returned icon.
    ICONINFO info { TRUE, 0, 0, picture, picture };
    HICON icon = ::CreateIconIndirect(&info);
    ::DeleteObject(picture);
    return icon;
}

} // namespace

TEST_F(MenuBarMdiTest, TheSystemMenuControlShowsTheChildsOwnIconFirstThenItsSmallThenItsBig)
{
    const COLORREF answered = RGB(0, 160, 0), small = RGB(200, 0, 0), big = RGB(0, 0, 200);
    struct Case {
        const char* name;
        bool answer, withSmall, withBig;
        COLORREF shown;
    };
    // Each row leaves the lower-ranked icons in place and takes away the higher one. With all
    // three present the answer must win; without it the small icon wins over the big one.
    const Case cases[] = {
        { "its answer to the icon query", true, true, true, answered },
        { "its small icon", false, true, true, small },
        { "its big icon", false, false, true, big },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrame(false, 0x5F | JQW_MENUBAR_SYSTEM_MENU);
        HICON icons[] = { SolidIcon(answered), SolidIcon(small), SolidIcon(big) };
        auto* child = new CIconChild;
        // The same set-up as in NewChild, repeated because the child has to be a CIconChild with
        // its answer set before the window is created.
        child->m_nIDHelp = 300;
        child->m_hMenuShared = m_childMenu.GetSafeHmenu();
        if (c.answer)
            child->m_answer = icons[0];
        ASSERT_TRUE(child->Create(nullptr, u"Photo", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW));
        if (c.withSmall)
            child->SendMessage(WM_SETICON, ICON_SMALL, LPARAM(icons[1]));
        if (c.withBig)
            child->SendMessage(WM_SETICON, ICON_BIG, LPARAM(icons[2]));
        child->MDIMaximize();
        Run();
        m_menuBar->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        Run();
        CJQWControl* sysMenu = m_menuBar->GetControls()->FindControl(JQW_ID_MDI_SYSMENU);
        ASSERT_NE(sysMenu, nullptr);
        EXPECT_EQ(sysMenu->GetIndex(), 0) << "the first control of the bar";
        CRect screen = sysMenu->GetRect();
        EXPECT_EQ(screen.Size(), CSize(16, 16));
        m_menuBar->ClientToScreen(&screen);
        const testkit::Capture capture = testkit::CaptureScreenRect(screen);
        // The icon fills the whole control, so all 256 pixels must have the one colour; a border,
        // a stretched edge or a blend would fail.
        EXPECT_TRUE(testkit::AllPixels(capture, CRect(0, 0, 16, 16), c.shown));
        // The frame and the child go before the icons, as the child refers to them until its
        // window is destroyed.
        CloseFrame();
        for (HICON icon : icons)
            ::DestroyIcon(icon);
    }
}

TEST_F(MenuBarMdiTest, TheSystemMenuTakesEachItemsTextGroupDefaultAndStateFromTheChildsMenu)
{
    MakeFrame(false, 0x5F | JQW_MENUBAR_SYSTEM_MENU);
    // Taking away the minimize box makes the state of that item depend on this child's style, so a
    // fixed list of enabled items wouldn't pass.
    CMDIChildWnd* child = NewChild(u"Photo", WS_CHILD | WS_VISIBLE | (WS_OVERLAPPEDWINDOW & ~WS_MINIMIZEBOX));
    child->MDIMaximize();
    Run();
    CJQWControl* sysMenu = m_menuBar->GetControls()->FindControl(JQW_ID_MDI_SYSMENU);
    ASSERT_NE(sysMenu, nullptr);
    CJQWCommandBar* popup = sysMenu->GetCommandBar();
    struct Item {
        UINT id;
        const char16_t* caption;
        BOOL enabled, beginGroup, isDefault;
    };
    // A maximized child without a minimize box: moving, sizing, minimizing and maximizing are off.
    const Item items[] = {
        { SC_RESTORE, u"&Restore", TRUE, FALSE, FALSE },
        { SC_MOVE, u"&Move", FALSE, FALSE, FALSE },
        { SC_SIZE, u"&Size", FALSE, FALSE, FALSE },
        { SC_MINIMIZE, u"Mi&nimize", FALSE, FALSE, FALSE },
        { SC_MAXIMIZE, u"Ma&ximize", FALSE, FALSE, FALSE },
        { SC_CLOSE, u"&Close", TRUE, TRUE, TRUE }, // the shortcut after the tab is not part of the caption
    };
    // The separator above Close isn't a control; it shows as beginGroup on the item after it. The
    // equal count also keeps the index into items in range.
    ASSERT_EQ(popup->GetControlCount(), int(std::size(items)));
    for (int i = 0; i < popup->GetControlCount(); ++i) {
        const Item& item = items[i];
        SCOPED_TRACE(item.id);
        CJQWControl* control = popup->GetControl(i);
        EXPECT_EQ(control->GetID(), int(item.id));
        EXPECT_EQ(control->GetCaption(), CString(item.caption));
        EXPECT_EQ(control->GetEnabled(), item.enabled);
        EXPECT_EQ(control->GetBeginGroup(), item.beginGroup);
        EXPECT_EQ(control->IsDefaultItem(), item.isDefault);
    }
    // Its menu keeps a pixel clear of the icon on every side.
    ASSERT_TRUE(m_menuBar->SetTrackingMode(TRUE, FALSE, FALSE));
    m_menuBar->OpenControlPopup(sysMenu->GetIndex());
    Run();
    ASSERT_TRUE(popup->IsTrackingMode());
    CRect icon = sysMenu->GetRect();
    m_menuBar->ClientToScreen(&icon);
    // Turns the 16 by 16 icon in screen coordinates into the 18 by 18 rectangle that the popup has
    // to keep clear of. The popup is opened first, as the rectangle is set for the place where it
    // appears.
    icon.InflateRect(1, 1);
    EXPECT_EQ(static_cast<CJQWPopupBar*>(popup)->GetExcludeRect(), icon);
}

TEST_F(MenuBarMdiTest, ResettingTheMenuOfAMaximizedChildBringsBackItsItemsAndKeepsTheWindowButtons)
{
    MakeFrame(true);
    CMDIChildWnd* child = NewChild(u"Photo");
    child->MDIMaximize();
    Run();
    ASSERT_EQ(Controls(), u"&Image #3 #2 #1");
    // Put in at position 1, between the menu and the window buttons. Without a position it would
    // land after #1, and the order expected below would not hold.
    m_menuBar->GetControls()->Add(JQW_CONTROL_BUTTON, 311, CString(), 1)->SetCaption(CString(u"Crop"));
    ASSERT_EQ(Controls(), u"&Image Crop #3 #2 #1");
    testkit::MessageRecorder spy;
    spy.Spy(m_frame->GetSafeHwnd(), "site");
    // The recorder counts this one message on the site, so other traffic caused by the reset
    // doesn't disturb the count.
    spy.Only({ JQWM_TOOLBAR_RESET });
    // The reset works on the child's menu now showing, not on the frame's. The window buttons
    // aren't part of that menu and have to survive.
    m_menuBar->ResetControls(FALSE);
    EXPECT_EQ(Controls(), u"&Image #3 #2 #1");
    EXPECT_EQ(spy.Count(JQWM_TOOLBAR_RESET), 1u);
}

TEST_F(MenuBarMdiTest, AMissingMenuLeavesTheBarAndTheFramesMenuAsTheyWere)
{
    MakeFrame(false);
    const HWND frame = m_frame->GetSafeHwnd();
    CMenu own;
    // The bar has already taken the frame's menu away, so a fresh one is loaded and set, to see
    // whether a failed load touches it.
    ASSERT_TRUE(own.LoadMenu(200));
    ::SetMenu(frame, own.GetSafeHmenu());
    // A failed lookup has to be noticed before anything is changed: controls, resource id and the
    // frame's menu are checked one by one afterwards.
    EXPECT_FALSE(m_menuBar->LoadMenuBar(4711));
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
    EXPECT_EQ(m_menuBar->GetResourceId(), 200u);
    EXPECT_EQ(::GetMenu(frame), own.GetSafeHmenu()) << "the frame keeps its menu";
    // Loading nothing still takes the frame's menu away, to be destroyed with the bar.
    EXPECT_TRUE(m_menuBar->LoadMenuBar(0));
    EXPECT_EQ(::GetMenu(frame), nullptr);
    // The bar now holds the menu and will destroy it. Detach makes own give up the handle at the
    // same time, so that it isn't destroyed twice.
    EXPECT_EQ(m_menuBar->GetFrameMenu(), own.Detach());
    EXPECT_EQ(Controls(), u"&File &Format &Edit");
}

TEST_F(MenuBarMdiTest, AChildMenuLoadedFromALayoutLearnsItsBuiltInItemsWhenItFirstShowsAndResetsToThem)
{
    MakeFrame(true);
    CMDIChildWnd* first = NewChild(u"Photo");
    m_menuBar->GetControls()->Add(JQW_CONTROL_BUTTON, 311)->SetCaption(CString(u"Crop"));
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.pCommandBars = m_bars;
    params.bSaveOriginalControls = FALSE; // a layout saved without the built-in items
    CMemFile memory;
    SaveMenuBar(params, memory);
    // The live child is closed before the copy, so the layout's set replaces one that is merely
    // kept and not the one on show.
    first->MDIDestroy();
    Run();
    CJQWMenuBar* loaded = LoadSavedMenuBar(params, memory);
    // The layout's controls take the place of the child menu's own.
    m_menuBar->Copy(loaded, TRUE);
    // Copy has taken what it needs, so the reference from LoadSavedMenuBar can go; the entry
    // looked up below belongs to the live bar.
    loaded->InternalRelease();
    CJQWMenuBarMDIMenuInfo* entry = m_menuBar->GetMDIMenus()->Lookup(300);
    ASSERT_NE(entry, nullptr);
    // Confirms the starting point: the layout brought Image and Crop but no record of which of
    // them is built in.
    ASSERT_EQ(entry->m_pControls->GetOriginalControls(), nullptr);

    NewChild(u"Photo");
    EXPECT_EQ(Controls(), u"&Image Crop");
    // Showing the child's menu has filled in the built-in set from the menu itself. It holds Image
    // alone, so Crop counts as a change and the reset can remove it.
    ASSERT_NE(m_menuBar->GetControls()->GetOriginalControls(), nullptr);
    EXPECT_TRUE(m_menuBar->GetControls()->IsChanged()) << "the layout differs from the built-in menu";
    m_menuBar->ResetControls(FALSE);
    EXPECT_EQ(Controls(), u"&Image");
}

TEST_F(MenuBarMdiTest, AltAloneFromAChildOrAMaximizedChildSelectsTheFirstMenuOfTheBar)
{
    for (const bool maximized : { false, true }) {
        SCOPED_TRACE(maximized ? "maximized child" : "child");
        MakeFrame(false, 0x5F | JQW_MENUBAR_SYSTEM_MENU);
        CMDIChildWnd* child = NewChild(u"Photo");
        if (maximized)
            child->MDIMaximize();
        ::SetActiveWindow(m_frame->GetSafeHwnd());
        // The keyboard focus is in the child, not in the frame, so the key has to find its way
        // from there to the menu bar.
        child->SetFocus();
        Run();
        testkit::TapAlt();
        Run();
        EXPECT_TRUE(m_menuBar->IsTrackingMode());
        // The first item taken from the keyboard: the child's system menu is passed over.
        EXPECT_EQ(m_menuBar->GetSelected(), maximized ? 1 : 0);
        EXPECT_EQ(m_menuBar->GetControl(m_menuBar->GetSelected())->GetCaption(), CString(u"&Image"));
        // Ends tracking before the frame is closed, so that the next round starts without a menu
        // session in progress.
        testkit::Key(VK_ESCAPE);
        Run();
        EXPECT_FALSE(m_menuBar->IsTrackingMode());
        CloseFrame();
    }
}
