#include "app/mainwindow/VornaltDlg.h"

#include "app/run/RunStack.h"
#include "toolkit/controls/customize/CustomizeCommandsPage.h"
#include "toolkit/controls/customize/CustomizeKeyboardPage.h"
#include "toolkit/controls/customize/CustomizeSheet.h"

#include "app/SettingsStore.h"
#include "app/VornaltApp.h"
#include "app/filetypes/FileTypeRegistration.h"
#include "app/update/DownloadUpdateDlg.h"
#include "app/update/UpdateAvailableDlg.h"
#include "app/update/UpdateCheck.h"
#include "app/windows/AboutDlg.h"
#include "app/windows/MultiMsgBox.h"
#include "app/run/BatchProgressDlg.h"
#include "app/viewer/ImageViewerDlg.h"
#include "engine/ActionStack.h"
#include "engine/ActionTargetBatch.h"
#include "engine/ImageFileWalk.h"
#include "engine/actions/ActionSaveFile.h"
#include "platform/base/File.h"
#include "platform/framework/AfxMessages.h"
#include "platform/framework/CommonDialog.h"
#include "platform/framework/DateTime.h"
#include "platform/framework/WinApp.h"
#include "platform/user/ControlMessages.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/DockContext.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "platform/framework/Archive.h"
#include "toolkit/controls/persist/ProfileSection.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ToolTipContext.h"
#include "toolkit/controls/AuxData.h"
#include "toolkit/drawing/images/ImageManager.h"

#include "platform/base/Path.h"
#include "platform/base/ProcessInfo.h"
#include "platform/base/Unicode.h"
#include "platform/shell/ShellExecute.h"
#include "platform/base/ResourceTable.h"

// The window's resource table (its header would bring the script's own style names along).
extern const platform::resources::ResourceTable AppMainWindowResources;

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

namespace {

constexpr UINT kQueryDragIcon = 0x0037;
constexpr UINT kIconEraseBackground = 0x0027;
constexpr UINT IDS_PROGRAM_TITLE = 102;
constexpr UINT IDS_UNSAVED_TITLE = 202;
constexpr UINT IDS_STACK_FILTER = 197;
constexpr UINT IDS_STACK_EXTENSION = 198;
constexpr UINT IDS_OPEN_FAILED = 199;
constexpr UINT IDS_OPEN_CHANGED = 196;
constexpr UINT IDS_OPEN_PROBLEMS = 322;
constexpr UINT IDS_MENU_BAR = 194;
constexpr UINT IDS_STANDARD_BAR = 195;
constexpr UINT IDR_MAIN_MENU = 135;
constexpr UINT IDR_MAIN_TOOLBAR = 151;
constexpr UINT IDR_MAIN_ACCELERATORS = 135;
constexpr UINT IDI_PROGRAM = 128;
constexpr UINT IDB_BUTTONS = 143;
constexpr int kWhidbeyTheme = 4;
constexpr const char16_t* kCommandBarsSection = u"CommandBars";
constexpr const char16_t* kPlacementSection = u"Main";

CString LoadText(UINT id, const char16_t* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// The filter and default extension of the stack-file dialogs.
CString StackFilter() { return LoadText(IDS_STACK_FILTER, u"Vornalt Files (*.stack)|*.stack|All Files (*.*)|*.*||"); }
CString StackExtension()
{
    CString extension = LoadText(IDS_STACK_EXTENSION, u".stack");
    // The dialog appends it after its own '.'.
    if (extension.GetLength() > 0 && extension[0] == u'.')
        extension = extension.Mid(1);
    return extension;
}

double Today() { return double(COleDateTime::GetCurrentTime()); }

// The next selected row of a list after `row` (-1: from the start); -1 when none.
int NextSelectedRow(const CWnd& list, int row)
{
    return list.GetSafeHwnd() ? int(::SendMessageW(list.GetSafeHwnd(), LVM_GETNEXTITEM, WPARAM(row), LVNI_SELECTED)) : -1;
}

// Where each toolbar sits, in the sections the layout load of the next start reads: the
// summary, one section per toolbar and the row lists of the four dock bars.
void SaveDockState(CJQWCommandBars* bars, const CString& profile)
{
    CWinApp* app = AfxGetApp();
    if (!app || !bars)
        return;
    auto section = [&](const char16_t* suffix, int index) {
        CString name = profile + suffix;
        if (index >= 0)
            name.AppendFormat(u"%d", index);
        return name;
    };
    int saved = 0;
    for (int i = 0; i < bars->GetCount(); ++i) {
        CJQWToolBar* bar = bars->GetToolBar(i);
        if (!bar || !bar->GetSafeHwnd())
            continue;
        const CString name = section(u"-Bar", saved++);
        // Docked bars sit in their dock bar's client area, floating ones on the screen.
        CRect rect;
        bar->GetWindowRect(&rect);
        if (CWnd* parent = bar->GetParent(); parent && (bar->GetStyle() & WS_CHILD))
            parent->ScreenToClient(&rect);
        app->WriteProfileInt(name, u"BarID", int(bar->GetBarID()));
        app->WriteProfileInt(name, u"Visible", bar->IsVisible() ? 1 : 0);
        app->WriteProfileInt(name, u"Floating", bar->IsFloating() ? 1 : 0);
        app->WriteProfileInt(name, u"XPos", rect.left);
        app->WriteProfileInt(name, u"YPos", rect.top);
        app->WriteProfileInt(name, u"MRUWidth", bar->GetMRUWidth());
        if (CJQWDockContext* context = bar->GetDockContext()) {
            const int dock = std::clamp(context->m_uMRUDockPosition, 0, 3);
            app->WriteProfileInt(name, u"MRUDockID", int(CJQWCommandBars::kDockBarIds[dock]));
            app->WriteProfileInt(name, u"MRUDockLeftPos", context->m_rectMRUDockPos.left);
            app->WriteProfileInt(name, u"MRUDockTopPos", context->m_rectMRUDockPos.top);
            app->WriteProfileInt(name, u"MRUDockRightPos", context->m_rectMRUDockPos.right);
            app->WriteProfileInt(name, u"MRUDockBottomPos", context->m_rectMRUDockPos.bottom);
            app->WriteProfileInt(name, u"MRUFloatXPos", context->m_ptMRUFloatPos.x);
            app->WriteProfileInt(name, u"MRUFloatYPos", context->m_ptMRUFloatPos.y);
        }
    }
    const CString summary = section(u"-Summary", -1);
    app->WriteProfileInt(summary, u"Bars", saved);
    app->WriteProfileInt(summary, u"ScreenCX", ::GetSystemMetrics(SM_CXSCREEN));
    app->WriteProfileInt(summary, u"ScreenCY", ::GetSystemMetrics(SM_CYSCREEN));
    for (int d = 0; d < 4; ++d) {
        CJQWDockBar* dock = bars->GetDockBar(d);
        const CString name = section(u"-DockBar", d);
        const int count = dock ? dock->GetCount() : 0;
        app->WriteProfileInt(name, u"Bars", count);
        for (int j = 0; j < count; ++j) {
            CJQWToolBar* bar = dock->GetBarAt(j);
            CString entry;
            entry.Format(u"Bar#%d", j);
            app->WriteProfileInt(name, entry, bar ? int(bar->GetBarID()) : 0);
        }
    }
}

// The work area of the monitor the window is on (empty when none is known).
CRect WorkAreaOf(HWND window)
{
    MONITORINFO monitor { sizeof(MONITORINFO), {}, {}, 0 };
    if (!::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
        return CRect();
    return CRect(monitor.rcWork);
}

RECT ClientRectOf(HWND window, HWND parent)
{
    RECT r {};
    ::GetWindowRect(window, &r);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Pixels per inch of the screen, which the splitters' stored corners go with.
int ScreenDpi()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The dialog's base units (the pixels of 4 horizontal and 8 vertical dialog units), as the
// splitters' stored corners hold them: the panes are laid out in them.
int SplitterUnits(HWND dialog)
{
    RECT units { 0, 0, 4, 8 };
    ::MapDialogRect(dialog, &units);
    return int((DWORD(units.bottom) << 16) | (DWORD(units.right) & 0xFFFF));
}

} // namespace

BEGIN_MESSAGE_MAP(CVornaltDlg, CJQResizeDialog)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_WINDOWPOSCHANGED()
    ON_WM_PAINT()
    ON_WM_DESTROY()
    ON_MESSAGE(kQueryDragIcon, &CVornaltDlg::OnQueryDragIcon)
    ON_MESSAGE(WM_SETMESSAGESTRING, &CVornaltDlg::OnSetMessageString)
    ON_MESSAGE(WM_POPMESSAGESTRING, &CVornaltDlg::OnSetMessageString)
    ON_MESSAGE(WM_KICKIDLE, &CVornaltDlg::OnKickIdle)
    ON_MESSAGE(WM_DIALOGSPLITTER_MOVED, &CVornaltDlg::OnSplitterMoved)
    ON_MESSAGE(WM_VORNALT_REMOVETARGETS, &CVornaltDlg::OnRemoveTargetsMessage)
    ON_MESSAGE(WM_VORNALT_REMOVEACTION, &CVornaltDlg::OnRemoveActionMessage)
    ON_MESSAGE(WM_VORNALT_UPDATEAVAILABLE, &CVornaltDlg::OnUpdateAvailable)
    ON_MESSAGE(WM_VORNALT_CHECKFILETYPE, &CVornaltDlg::OnCheckFileType)
    ON_MESSAGE(WM_VORNALT_HELPANSWER, &CVornaltDlg::OnHelpAnswer)
    ON_MESSAGE(WM_VORNALT_LINKANSWER, &CVornaltDlg::OnLinkAnswer)
    ON_COMMAND(ID_STACK_OPEN, &CVornaltDlg::OnOpenStack)
    ON_COMMAND(ID_STACK_SAVE, &CVornaltDlg::OnSaveStack)
    ON_UPDATE_COMMAND_UI(ID_STACK_SAVE, &CVornaltDlg::OnUpdateSaveStack)
    ON_UPDATE_COMMAND_UI(ID_STACK_OPEN, &CVornaltDlg::OnUpdateAlways)
    ON_COMMAND(ID_STACK_RUN, &CVornaltDlg::OnRunStack)
    ON_COMMAND(ID_ACTION_MOVE_UP, &CVornaltDlg::OnMoveActionUp)
    ON_COMMAND(ID_ACTION_MOVE_DOWN, &CVornaltDlg::OnMoveActionDown)
    ON_COMMAND(ID_ACTION_ADD, &CVornaltDlg::OnAddAction)
    ON_COMMAND(ID_ACTION_REMOVE, &CVornaltDlg::OnRemoveAction)
    ON_COMMAND(ID_ACTION_REMOVE_ALL, &CVornaltDlg::OnRemoveAllActions)
    ON_COMMAND(ID_ACTION_PROPERTIES_CMD, &CVornaltDlg::OnActionProperties)
    ON_COMMAND(ID_APP_EXIT_VORNALT, &CVornaltDlg::OnExit)
    ON_COMMAND(ID_TARGETS_ADD, &CVornaltDlg::OnAddTargetFiles)
    ON_UPDATE_COMMAND_UI(ID_TARGETS_ADD, &CVornaltDlg::OnUpdateAlways)
    ON_COMMAND(ID_TARGETS_REMOVE, &CVornaltDlg::OnRemoveTargets)
    ON_COMMAND(ID_TARGETS_PREVIEW, &CVornaltDlg::OnPreviewTarget)
    ON_COMMAND(ID_VORNALT_HELP, &CVornaltDlg::OnHelp)
    ON_COMMAND(ID_HELP_FRAMEWORK, &CVornaltDlg::OnHelp)
    ON_UPDATE_COMMAND_UI(ID_VORNALT_HELP, &CVornaltDlg::OnUpdateAlways)
    ON_COMMAND(ID_APP_ABOUT_VORNALT, &CVornaltDlg::OnAbout)
    ON_COMMAND(35001, &CVornaltDlg::OnCustomize)
    ON_UPDATE_COMMAND_UI(ID_STACK_RUN, &CVornaltDlg::OnUpdateRunStack)
    ON_UPDATE_COMMAND_UI(ID_ACTION_MOVE_UP, &CVornaltDlg::OnUpdateMoveActionUp)
    ON_UPDATE_COMMAND_UI(ID_ACTION_MOVE_DOWN, &CVornaltDlg::OnUpdateMoveActionDown)
    ON_UPDATE_COMMAND_UI(ID_ACTION_ADD, &CVornaltDlg::OnUpdateAddAction)
    ON_UPDATE_COMMAND_UI(ID_ACTION_REMOVE, &CVornaltDlg::OnUpdateActionSelected)
    ON_UPDATE_COMMAND_UI(ID_ACTION_PROPERTIES_CMD, &CVornaltDlg::OnUpdateActionSelected)
    ON_UPDATE_COMMAND_UI(ID_ACTION_REMOVE_ALL, &CVornaltDlg::OnUpdateRemoveAllActions)
    ON_UPDATE_COMMAND_UI(ID_TARGETS_REMOVE, &CVornaltDlg::OnUpdateTargetSelected)
    ON_UPDATE_COMMAND_UI(ID_TARGETS_PREVIEW, &CVornaltDlg::OnUpdateTargetSelected)
    ON_NOTIFY(NM_DBLCLK, IDC_ACTIONS_TREE, &CVornaltDlg::OnActionsTreeDoubleClick)
    ON_NOTIFY(NM_DBLCLK, IDC_TARGET_FILES, &CVornaltDlg::OnFilesDoubleClick)
    ON_BN_CLICKED(IDC_RUN, &CVornaltDlg::OnRunStack)
    ON_BN_CLICKED(IDC_MOVE_UP, &CVornaltDlg::OnMoveActionUp)
    ON_BN_CLICKED(IDC_MOVE_DOWN, &CVornaltDlg::OnMoveActionDown)
    ON_BN_CLICKED(IDC_ADD_ACTION, &CVornaltDlg::OnAddAction)
    ON_BN_CLICKED(IDC_REMOVE_ACTION, &CVornaltDlg::OnRemoveAction)
    ON_BN_CLICKED(IDC_REMOVE_ALL, &CVornaltDlg::OnRemoveAllActions)
    ON_BN_CLICKED(IDC_PROPERTIES, &CVornaltDlg::OnActionProperties)
    ON_BN_CLICKED(IDC_ADD_FILES, &CVornaltDlg::OnAddTargetFiles)
    ON_BN_CLICKED(IDC_REMOVE_FILES, &CVornaltDlg::OnRemoveTargets)
    ON_BN_CLICKED(IDC_PREVIEW, &CVornaltDlg::OnPreviewTarget)
END_MESSAGE_MAP()

CVornaltDlg::CVornaltDlg() : CJQWDialogBase<CJQResizeDialog>(IDD_VORNALT_DIALOG, nullptr)
{
    // Keeps the window's resources in the program.
    static const void* volatile table = &AppMainWindowResources;
    (void)table;
    m_hIcon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_PROGRAM));
    m_barBorders.SetRectEmpty();
    LOGFONTW bold {};
    if (GetGlobalAuxData().fontBold.GetSafeHandle())
        GetGlobalAuxData().fontBold.GetLogFont(&bold);
    else
        ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof bold, &bold);
    bold.lfHeight = 140;
    m_captionFont.CreatePointFontIndirect(&bold);
}

CVornaltDlg::~CVornaltDlg()
{
    // The window is gone: a check still running finds no window to tell.
    if (m_hWnd)
        DestroyWindow();
    if (m_updateCheck.joinable())
        m_updateCheck.join();
    if (m_buttonImages)
        m_buttonImages->InternalRelease();
    delete m_pImageViewer;
}

BOOL CVornaltDlg::OnInitDialog()
{
    SetMainWindowHandle(m_hWnd);
    SetFlags(jqResizeNoGrip);
    CJQResizeDialog::OnInitDialog();

    m_buttonImages = new CJQWImageManager;
    m_buttonImages->SetIconsFromResource(IDB_BUTTONS, nullptr, 0, CSize(16, 16));

    struct ButtonSpec {
        CJQButton* button;
        UINT id;
    };
    const ButtonSpec buttons[] = { { &m_btnPreview, IDC_PREVIEW }, { &m_btnAddAction, IDC_ADD_ACTION },
        { &m_btnProperties, IDC_PROPERTIES }, { &m_btnUp, IDC_MOVE_UP }, { &m_btnDown, IDC_MOVE_DOWN },
        { &m_btnRemove, IDC_REMOVE_ACTION }, { &m_btnRemoveAll, IDC_REMOVE_ALL }, { &m_btnRun, IDC_RUN },
        { &m_btnAddFiles, IDC_ADD_FILES }, { &m_btnRemoveFiles, IDC_REMOVE_FILES } };
    for (const ButtonSpec& spec : buttons)
        spec.button->SubclassDlgItem(spec.id, this);
    m_splitterOne.SubclassDlgItem(IDC_SPLITTER_ONE, this);
    m_filesList.SubclassDlgItem(IDC_TARGET_FILES, this);
    m_actionsTree.SubclassDlgItem(IDC_ACTIONS_TREE, this);
    m_stackList.SubclassDlgItem(IDC_STACK_LIST, this);
    m_splitterTwo.SubclassDlgItem(IDC_SPLITTER_TWO, this);

    if (m_tooltip.CreateTipWindow(this)) {
        m_tooltip.ApplyStandardLook();
        RegisterTool(IDC_PREVIEW, 185);
        RegisterTool(IDC_ADD_ACTION, 186);
        RegisterTool(IDC_PROPERTIES, 187);
        RegisterTool(IDC_MOVE_UP, 188);
        RegisterTool(IDC_MOVE_DOWN, 189);
        RegisterTool(IDC_REMOVE_ACTION, 190);
        RegisterTool(IDC_REMOVE_ALL, 191);
        RegisterTool(IDC_REMOVE_FILES, 192);
        RegisterTool(IDC_ADD_FILES, 193);
        RegisterTool(IDC_RUN, 292);
    }

    auto item = [this](UINT id) { return ::GetDlgItem(m_hWnd, int(id)); };
    m_splitterOne.m_bVertical = 1;
    m_splitterOne.AddFirst(item(IDC_FILES_LIST), 1, 150);
    m_splitterOne.AddFirst(item(IDC_ADD_FILES), 0, 0);
    m_splitterOne.AddFirst(item(IDC_REMOVE_FILES), 0, 0);
    m_splitterOne.AddFirst(item(IDC_PREVIEW), 0, 0);
    m_splitterOne.AddSecond(item(IDC_ACTIONS_TREE), 1, 150);
    m_splitterOne.AddSecond(item(IDC_ACTIONS_CAPTION), 1, 0);
    m_splitterTwo.m_bVertical = 0;
    m_splitterTwo.AddFirst(item(IDC_FILES_LIST), 1, 150);
    m_splitterTwo.AddFirst(item(IDC_ACTIONS_TREE), 1, 150);
    m_splitterTwo.AddFirst(item(IDC_SPLITTER_ONE), 1, 0);
    m_splitterTwo.AddSecond(item(IDC_STACK_LIST), 1, 150);
    for (UINT id : { IDC_PROPERTIES, IDC_MOVE_DOWN, IDC_MOVE_UP, IDC_REMOVE_ACTION, IDC_REMOVE_ALL, IDC_RUN,
             IDC_STACK_CAPTION })
        m_splitterTwo.AddSecond(item(id), 0, 0);

    for (UINT id : { IDC_FILES_CAPTION, IDC_ACTIONS_CAPTION, IDC_STACK_CAPTION })
        ::SendMessageW(item(id), WM_SETFONT, WPARAM(m_captionFont.GetSafeHandle()), TRUE);

    SendMessage(WM_SETICON, 1, LPARAM(m_hIcon));
    SendMessage(WM_SETICON, 0, LPARAM(m_hIcon));

    const UINT indicator = 0;
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, IDC_MAIN_STATUSBAR)
        || !m_statusBar.SetIndicators(&indicator, 1))
        return -1;
    m_statusBar.SetPaneInfo(0, 0, SBPS_STRETCH, 100);

    m_pCommandBars = static_cast<CJQWCommandBars*>(RUNTIME_CLASS(CJQWCommandBars)->CreateObject());
    m_pCommandBars->SetSite(this);
    m_pCommandBars->CreateDockBars();
    m_statusBar.SetCommandBars(m_pCommandBars);
    if (CJQWPaintManager* theme = SetGlobalPaintTheme(kWhidbeyTheme))
        theme->RefreshMetrics();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    m_pCommandBars->AddMenuBar(LoadText(IDS_MENU_BAR, u"Menu Bar"), IDR_MAIN_MENU);
    if (CJQWToolBar* standard = m_pCommandBars->AddToolBar(LoadText(IDS_STANDARD_BAR, u"Standard"), jqwBarTop)) {
        standard->LoadToolBar(IDR_MAIN_TOOLBAR);
        standard->GetControls()->CreateOriginalControls();
    }
    m_pCommandBars->GetCommandBarsOptions()->SetKeyboardCuesShow(2);
    if (CJQWToolTipContext* tips = m_pCommandBars->GetToolTipContext())
        tips->SetStyle(jqwToolTipPlain);
    m_pCommandBars->GetShortcutManager()->LoadAcceleratorResource(IDR_MAIN_ACCELERATORS);

    m_pCommandBars->LoadOptions(kCommandBarsSection); // it reads "CommandBars-Options"
    m_pCommandBars->LoadLayout(kCommandBarsSection); // asks about toolbars an update changed
    m_pCommandBars->GetShortcutManager()->LoadShortcuts(kCommandBarsSection);

    SetButtonImage(m_btnPreview, IDC_PREVIEW, 6);
    SetButtonImage(m_btnAddAction, IDC_ADD_ACTION, 5);
    SetButtonImage(m_btnProperties, IDC_PROPERTIES, 7);
    SetButtonImage(m_btnUp, IDC_MOVE_UP, 0);
    SetButtonImage(m_btnDown, IDC_MOVE_DOWN, 2);
    SetButtonImage(m_btnRemove, IDC_REMOVE_ACTION, 4);
    SetButtonImage(m_btnRemoveAll, IDC_REMOVE_ALL, 8);
    SetButtonImage(m_btnAddFiles, IDC_ADD_FILES, 5);
    SetButtonImage(m_btnRemoveFiles, IDC_REMOVE_FILES, 4);
    SetButtonImage(m_btnRun, IDC_RUN, 9);

    const JQ_RESIZERECT right = MakeResizeRect(1, 0, 1, 0);
    for (UINT id : { IDC_SPLITTER_ONE, IDC_ACTIONS_TREE, IDC_ACTIONS_CAPTION, IDC_ADD_FILES, IDC_REMOVE_FILES,
             IDC_PREVIEW, IDC_ADD_ACTION, IDC_MOVE_UP, IDC_MOVE_DOWN, IDC_PROPERTIES, IDC_REMOVE_ACTION,
             IDC_REMOVE_ALL })
        SetControlAnchors(id, nullptr, right);
    for (UINT id : { IDC_SPLITTER_TWO, IDC_FILES_LIST })
        SetControlAnchors(id, nullptr, MakeResizeRect(0, 0, 1, 0));
    SetControlAnchors(IDC_STACK_LIST, nullptr, MakeResizeRect(0, 0, 1, 1));
    for (UINT id : { IDC_FILES_CAPTION, IDC_STACK_CAPTION, IDC_RUN })
        SetControlAnchors(id, nullptr, MakeResizeRect(0, 0, 0, 0));

    const RECT filesCaption = ClientRectOf(::GetDlgItem(m_hWnd, IDC_FILES_CAPTION), m_hWnd);
    m_filesCaptionWidth = filesCaption.right - filesCaption.left;
    m_bLayoutReady = 1;
    RecalcBarLayout();
    CRect window;
    GetWindowRect(&window);
    m_szMin = CSize(window.Width(), window.Height());
    const CSize storedSize = RestoreStartPlacement();

    // Enter outside a button asks for IDOK, which does nothing here, not for the first button.
    SendMessage(DM_SETDEFID, IDOK, 0);

    m_filesList.Init();
    m_actionsTree.Init();
    m_stackList.Init();
    m_actionsTree.EnableMultiSelect();

    CRect client;
    GetClientRect(&client);
    CSettingsStore& settings = GetAppSettings();
    // The stored corners are pixels at the DPI and dialog units stored with them (D518). Where
    // these differ, the corners' distances from the panes' top left (the first splitter's top, the
    // second one's left) are scaled as the panes' own dialog units scale, where the window was
    // laid out afresh (grown to the size the panes need here); the bars above the panes do not
    // grow alike. Where it kept its stored size in pixels, the corners keep their shares of the
    // panes' width and height instead. Stored with no DPI, by an older build, they were taken at
    // 96 DPI. Either way each pane is then made as large as it needs here (D555).
    const int dpi = ScreenDpi();
    const int units = SplitterUnits(m_hWnd);
    const int storedDpi = settings.GetInt(u"SplitterPositionsDpi");
    const int from = storedDpi > 0 ? storedDpi : 96;
    const int storedUnits = settings.GetInt(u"SplitterPositionsUnits");
    const int one = settings.GetInt(u"SplitterOnePosition");
    const int two = settings.GetInt(u"SplitterTwoPosition");
    auto low = [](int value) { return LONG(short(LOWORD(DWORD(value)))); };
    auto high = [](int value) { return LONG(short(HIWORD(DWORD(value)))); };
    double scaleX = 1, scaleY = 1;
    POINT storedOrigin {}, origin {};
    if (from != 0 && (from != dpi || (storedUnits != 0 && storedUnits != units)) && one != 0 && two != 0) {
        scaleX = storedUnits > 0 && low(storedUnits) > 0 ? double(low(units)) / low(storedUnits) : double(dpi) / from;
        scaleY = storedUnits > 0 && high(storedUnits) > 0 ? double(high(units)) / high(storedUnits) : double(dpi) / from;
        storedOrigin = POINT { low(two), high(one) };
        origin = POINT { ClientRectOf(m_splitterTwo.m_hWnd, m_hWnd).left, ClientRectOf(m_splitterOne.m_hWnd, m_hWnd).top };
        // Kept in pixels, the client area is as it was: the distances scale as the panes' area,
        // from the panes' top left to the client area's far edges.
        CRect now;
        GetWindowRect(&now);
        const bool zoomed = IsZoomed() != FALSE;
        if (zoomed || (storedSize.cx > 0 && now.Width() == storedSize.cx)) {
            if (client.right - storedOrigin.x > 0 && client.right - origin.x > 0)
                scaleX = double(client.right - origin.x) / (client.right - storedOrigin.x);
            else
                scaleX = 1;
        }
        if (zoomed || (storedSize.cy > 0 && now.Height() == storedSize.cy)) {
            if (client.bottom - storedOrigin.y > 0 && client.bottom - origin.y > 0)
                scaleY = double(client.bottom - origin.y) / (client.bottom - storedOrigin.y);
            else
                scaleY = 1;
        }
    }
    // The layout a first start gives, kept to fall back on once the window is shown (D583).
    KeepPanesWhole();
    m_freshPanes.clear();
    for (HWND window : PaneWindows())
        m_freshPanes.emplace_back(window, ClientRectOf(window, m_hWnd));
    m_freshArea = { client.left + m_barBorders.left, client.top + m_barBorders.top, client.right - m_barBorders.right,
        client.bottom - m_barBorders.bottom };
    // A stored corner outside the client area (beyond it, or left of or above it) is ignored.
    auto restore = [&](CDialogSplitterCtrl& splitter, int stored) {
        if (stored == 0 || from == 0)
            return;
        const POINT at { origin.x + LONG(std::lround((low(stored) - storedOrigin.x) * scaleX)),
            origin.y + LONG(std::lround((high(stored) - storedOrigin.y) * scaleY)) };
        if (client.PtInRect(at))
            splitter.MoveTo(at.x, at.y);
    };
    restore(m_splitterOne, one);
    restore(m_splitterTwo, two);
    KeepPanesWhole();
    OnSplitterMoved(0, 0);
    // Shown already (placed maximised), it has the size it shows at.
    m_bPanesCheckDue = true;
    if (IsWindowVisible())
        MakePanesWhole();
    UpdateTitle();

    CString problem;
    if (!m_strCommandLineStackPath.IsEmpty() && !OpenStackFile(m_strCommandLineStackPath, &problem)) {
        ShowBeneathABox();
        ReportOpenFailure(m_strCommandLineStackPath, problem);
    }

    m_updateCheck = StartUpdateCheck(settings.GetNextUpdateCheck(), Today(), m_hWnd);
    // Asked once the window is on screen: a start that cannot show it takes nothing over.
    m_bFileTypeCheckDue = true;
    return TRUE;
}

LRESULT CVornaltDlg::OnCheckFileType(WPARAM, LPARAM)
{
    CheckStackFileType(GetAppSettings(), [](bool& dontAskAgain) {
        CRegisterFileTypeDlg dialog;
        const int answer = int(dialog.DoModal());
        dontAskAgain = dialog.m_bDontAskAgain != 0;
        return answer;
    });
    return 0;
}

void CVornaltDlg::RegisterTool(UINT id, UINT stringId)
{
    CString text;
    if (!text.LoadString(stringId))
        return;
    HWND button = ::GetDlgItem(m_hWnd, int(id));
    TipTool tool;
    ::GetClientRect(button, &tool.rect);
    tool.text = text.GetString();
    m_tooltip.AddTool(button, tool);
}

void CVornaltDlg::SetButtonImage(CJQButton& button, UINT id, int index)
{
    (void)id;
    CJQWImageManagerIcon* icon = m_buttonImages->GetImage(UINT(index), 16);
    if (!icon)
        return;
    icon->InternalAddRef();
    button.SetIconObject(CSize(16, 16), icon);
    button.SetThemeStyleFlags(button.GetThemeStyleFlags() | JQ_BS_VISUALSTYLES, TRUE);
    button.ModifyStyle(BS_LEFT, BS_CENTER);
}

BOOL CVornaltDlg::PreTranslateMessage(MSG* msg)
{
    if (m_tooltip.GetSafeHwnd() && m_tooltip.RelayMessage(msg))
        return TRUE;
    // Escape never closes the main window; the dialogs it opens keep theirs.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE
        && (msg->hwnd == m_hWnd || ::IsChild(m_hWnd, msg->hwnd)))
        return TRUE;
    return CJQWDialogBase<CJQResizeDialog>::PreTranslateMessage(msg);
}

BOOL CVornaltDlg::TranslateShortcut(MSG* msg)
{
    return m_pCommandBars && m_hWnd && m_pCommandBars->GetShortcutManager()->TranslateAccelerator(m_hWnd, msg);
}

void CVornaltDlg::OnOK()
{
    // Enter never closes the main window.
}

bool CVornaltDlg::IsModified() const { return m_stackList.m_bModified != 0; }

void CVornaltDlg::SetModified(bool modified) { m_stackList.m_bModified = modified ? 1 : 0; }

bool CVornaltDlg::ConfirmClose()
{
    if (!IsModified())
        return true;
    if (m_confirmingClose)
        return false;
    m_confirmingClose = true;
    const int answer = AfxMessageBox(IDS_CLOSE_CHANGED, MB_YESNOCANCEL | MB_ICONQUESTION);
    m_confirmingClose = false;
    switch (answer) {
    case IDYES:
        OnSaveStack();
        // A save that failed or was cancelled keeps the window open.
        return !IsModified();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void CVornaltDlg::OnCancel()
{
    if (!ConfirmClose())
        return;
    // Where the window's resizing took the splitters since they were last dragged.
    StoreSplitterPositions();
    SavePlacement(kPlacementSection);
    SaveCommandBarState();
    CSettingsStore& settings = GetAppSettings();
    if (!settings.Save() && !settings.GetPath().empty()) {
        if (const std::u16string text = settings.TakeSaveFailureText(); !text.empty())
            AfxMessageBox(CString(text.c_str()), MB_OK | MB_ICONWARNING);
    }
    EndDialog(IDOK);
}

void CVornaltDlg::OnExit() { OnCancel(); }

CSize CVornaltDlg::RestoreStartPlacement()
{
    CSize size;
    // Saved again when the window goes, as the resizer does for the sections it restores.
    m_section = kPlacementSection;
    CWinApp* app = AfxGetApp();
    if (!app)
        return size;
    BYTE* data = nullptr;
    UINT bytes = 0;
    if (app->GetProfileBinary(kPlacementSection, u"WindowPlacement", &data, &bytes) && data
        && bytes == sizeof(WINDOWPLACEMENT)) {
        WINDOWPLACEMENT placement;
        std::memcpy(&placement, data, sizeof placement);
        placement.length = sizeof placement;
        // A start always shows the window (D376): closed minimised, it comes back as it was before
        // it was minimised, for without a taskbar nothing would bring an icon back.
        switch (placement.showCmd) {
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            placement.showCmd = (placement.flags & WPF_RESTORETOMAXIMIZED) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
            break;
        default:
            break;
        }
        ::SetWindowPlacement(m_hWnd, &placement);
        size = CSize(placement.rcNormalPosition.right - placement.rcNormalPosition.left,
            placement.rcNormalPosition.bottom - placement.rcNormalPosition.top);
    }
    delete[] data;
    return size;
}

void CVornaltDlg::SaveCommandBarState()
{
    CWinApp* app = AfxGetApp();
    if (!m_pCommandBars || !app)
        return;
    const CString profile(kCommandBarsSection);

    // The bars the user changed, as the archive the start-up reads (plain bytes, not a blob).
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.pCommandBars = m_pCommandBars;
    CJQWCommandBarList list(m_pCommandBars);
    m_pCommandBars->CollectBarsForSave(list, params);
    CMemFile file;
    BOOL saved = FALSE;
    try {
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive exchange(archive);
        exchange.m_pOwner = &params;
        exchange.ExchangeSchema();
        saved = m_pCommandBars->SaveBars(&exchange, list);
        archive.Close();
    } catch (CException* error) {
        error->Delete();
        saved = FALSE;
    }
    if (saved) {
        std::vector<BYTE> bytes(std::size_t(file.GetLength()));
        file.SeekToBegin();
        if (!bytes.empty())
            file.Read(bytes.data(), UINT(bytes.size()));
        CJQWPropExchange* section = OpenAppProfileSection(FALSE, profile + u"-Controls");
        BYTE* data = bytes.data();
        DWORD size = DWORD(bytes.size());
        section->ExchangeBinary(u"Controls", &data, &size);
        section->InternalRelease();
    }

    SaveDockState(m_pCommandBars, profile);

    CJQWPropExchange* options = OpenAppProfileSection(FALSE, profile + u"-Options");
    if (options->OpenStore())
        m_pCommandBars->GetCommandBarsOptions()->DoPropExchange(options, TRUE);
    options->InternalRelease();

    if (HACCEL table = m_pCommandBars->GetShortcutManager()->GetCurrentTable()) {
        const int count = ::CopyAcceleratorTableW(table, nullptr, 0);
        std::vector<ACCEL> entries(std::size_t(count > 0 ? count : 0));
        if (!entries.empty() && ::CopyAcceleratorTableW(table, entries.data(), count) == count)
            app->WriteProfileBinary(profile, u"Accelerators", reinterpret_cast<const BYTE*>(entries.data()),
                UINT(entries.size() * sizeof(ACCEL)));
    }
}

void CVornaltDlg::UpdateTitle()
{
    const CString program = LoadText(IDS_PROGRAM_TITLE, u"Vornalt");
    CString title;
    if (!m_strCurrentStackPath.IsEmpty()) {
        std::u16string path = m_strCurrentStackPath.GetString();
        const std::size_t slash = path.find_last_of(u"/\\");
        title = program + u" - " + CString(path.substr(slash == std::u16string::npos ? 0 : slash + 1).c_str());
    } else {
        title.Format(LoadText(IDS_UNSAVED_TITLE, u"%s - Unsaved Stack").GetString(), program.GetString());
    }
    SetWindowText(title);
}

void CVornaltDlg::OnSize(UINT type, int cx, int cy)
{
    // Minimised, the window keeps its layout for the restore: laid out into the minimised
    // caption, the panes and splitters would move off the left edge, and a close from there
    // would store them so.
    if (type == SIZE_MINIMIZED) {
        CDialog::OnSize(type, cx, cy);
        return;
    }
    CJQResizeDialog::OnSize(type, cx, cy);
    RecalcBarLayout();
    FitFilesCaption();
}

void CVornaltDlg::OnGetMinMaxInfo(MINMAXINFO* info)
{
    CJQResizeDialog::OnGetMinMaxInfo(info);
    // Before it shows, it takes the size its template and its bars give it, though at a high DPI
    // that is more than the screen: cut at creation, its panes would lie beyond its lower edge.
    // Shown, it is made to fit (D152, D200), its panes giving up the difference.
    if (!IsWindowVisible()) {
        info->ptMaxTrackSize.x = std::max<LONG>(info->ptMaxTrackSize.x, 2 * ::GetSystemMetrics(SM_CXVIRTUALSCREEN));
        info->ptMaxTrackSize.y = std::max<LONG>(info->ptMaxTrackSize.y, 2 * ::GetSystemMetrics(SM_CYVIRTUALSCREEN));
    }
    // Never smaller than the panes need, unless that is more than the screen has (D200).
    const CRect work = WorkAreaOf(m_hWnd);
    if (!work.IsRectEmpty()) {
        info->ptMinTrackSize.x = std::min<LONG>(info->ptMinTrackSize.x, work.Width());
        info->ptMinTrackSize.y = std::min<LONG>(info->ptMinTrackSize.y, work.Height());
    }
}

void CVornaltDlg::RecalcBarLayout()
{
    if (m_bInBarLayout || !m_bLayoutReady || IsIconic())
        return;
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    m_bInBarLayout = 1;
    CRect remaining;
    RepositionBars(0xE800, 0xE8FF, 0, reposQuery, &remaining, &client);
    const CRect borders(remaining.left - client.left, remaining.top - client.top, client.right - remaining.right,
        client.bottom - remaining.bottom);
    if (borders != m_barBorders) {
        OffsetItems(borders.left - m_barBorders.left, borders.top - m_barBorders.top);
        CRect window;
        GetWindowRect(&window);
        const CSize grow((borders.left + borders.right) - (m_barBorders.left + m_barBorders.right),
            (borders.top + borders.bottom) - (m_barBorders.top + m_barBorders.bottom));
        window.right += grow.cx;
        window.bottom += grow.cy;
        // The smallest size holds the panes at their smallest beside the bars: it changes with them,
        // or bars that take less room would leave an empty band behind.
        if (m_szMin.cx > 0)
            m_szMin.cx = std::max<LONG>(1, m_szMin.cx + grow.cx);
        if (m_szMin.cy > 0)
            m_szMin.cy = std::max<LONG>(1, m_szMin.cy + grow.cy);
        m_rcWindow = window;
        m_barBorders = borders;
        // On the screen the window stays inside the work area (D200): grown beyond its edge it
        // moves back, and where the work area is too small it is made as large as that, the
        // stack list giving up the difference.
        if (IsWindowVisible() && !IsZoomed()) {
            const CRect work = WorkAreaOf(m_hWnd);
            if (!work.IsRectEmpty()) {
                window.OffsetRect(std::max(work.left - window.left, std::min(LONG(0), work.right - window.right)),
                    std::max(work.top - window.top, std::min(LONG(0), work.bottom - window.bottom)));
                window.right = std::min(window.right, work.right);
                window.bottom = std::min(window.bottom, work.bottom);
            }
        }
        MoveWindow(&window, TRUE);
        // Kept at the size it had, it heard of no size change: the panes give up the room the
        // bars took all the same.
        ApplyLayout();
    }
    m_barBorders = borders;
    RepositionBars(0xE800, 0xE8FF, 0);
    m_bInBarLayout = 0;
}

std::vector<HWND> CVornaltDlg::PaneWindows() const
{
    std::vector<HWND> windows;
    auto add = [&windows](HWND window) {
        if (window && std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    };
    for (const CDialogSplitterCtrl* splitter : { &m_splitterOne, &m_splitterTwo }) {
        for (const CWindowResizerInfo& info : splitter->m_first)
            add(info.hWnd);
        for (const CWindowResizerInfo& info : splitter->m_second)
            add(info.hWnd);
    }
    add(m_splitterOne.m_hWnd);
    add(m_splitterTwo.m_hWnd);
    return windows;
}

LRESULT CVornaltDlg::OnSplitterMoved(WPARAM, LPARAM)
{
    for (HWND window : PaneWindows())
        SyncResizerItem(window);
    FitFilesCaption();
    StoreSplitterPositions();
    return 1;
}

void CVornaltDlg::FitFilesCaption()
{
    // The heading ends where its pane's buttons begin, which follow the splitter: lying under
    // them, it painted over the Add button whenever it was drawn after it.
    HWND caption = ::GetDlgItem(m_hWnd, IDC_FILES_CAPTION);
    if (!caption || m_filesCaptionWidth <= 0)
        return;
    const RECT r = ClientRectOf(caption, m_hWnd);
    LONG buttons = std::numeric_limits<LONG>::max();
    for (UINT id : { IDC_ADD_FILES, IDC_REMOVE_FILES, IDC_PREVIEW })
        buttons = std::min(buttons, ClientRectOf(::GetDlgItem(m_hWnd, int(id)), m_hWnd).left);
    const LONG width = std::clamp<LONG>(buttons - r.left, 0, m_filesCaptionWidth);
    if (width == r.right - r.left)
        return;
    ::SetWindowPos(caption, nullptr, 0, 0, width, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    SyncResizerItem(caption);
}

void CVornaltDlg::OnWindowPosChanged(WINDOWPOS* position)
{
    // Its layout follows the size first (WM_SIZE); the first show has fitted it to the work area.
    CJQResizeDialog::OnWindowPosChanged(position);
    if (m_bPanesCheckDue && (position->flags & SWP_SHOWWINDOW))
        MakePanesWhole();
}

void CVornaltDlg::MakePanesWhole()
{
    m_bPanesCheckDue = false;
    if (IsIconic() || m_freshPanes.empty())
        return;
    CRect client;
    GetClientRect(&client);
    const RECT area { client.left + m_barBorders.left, client.top + m_barBorders.top, client.right - m_barBorders.right,
        client.bottom - m_barBorders.bottom };
    auto whole = [&area](const RECT& r) {
        return r.left < r.right && r.top < r.bottom && r.left >= area.left && r.top >= area.top && r.right <= area.right
            && r.bottom <= area.bottom;
    };
    bool all = true;
    for (HWND window : PaneWindows())
        all = all && whole(ClientRectOf(window, m_hWnd));
    if (all)
        return;
    // The first start's layout, each edge following the panes' area as its anchors make it follow
    // the window's size. Where that is not whole either, the window is too small for any.
    const float dx = float((area.right - area.left) - (m_freshArea.right - m_freshArea.left));
    const float dy = float((area.bottom - area.top) - (m_freshArea.bottom - m_freshArea.top));
    HDWP defer = ::BeginDeferWindowPos(int(m_freshPanes.size()));
    for (const auto& [window, fresh] : m_freshPanes) {
        JQ_RESIZERECT anchor {};
        for (const CJQResizeItem* item : Items())
            if (item->m_pWnd && item->m_pWnd->GetSafeHwnd() == window)
                anchor = item->m_rcAnchor;
        const RECT r { area.left + (fresh.left - m_freshArea.left) + LONG(anchor.left * dx),
            area.top + (fresh.top - m_freshArea.top) + LONG(anchor.top * dy),
            area.left + (fresh.right - m_freshArea.left) + LONG(anchor.right * dx),
            area.top + (fresh.bottom - m_freshArea.top) + LONG(anchor.bottom * dy) };
        if (defer)
            defer = ::DeferWindowPos(defer, window, nullptr, r.left, r.top, std::max<LONG>(0, r.right - r.left),
                std::max<LONG>(0, r.bottom - r.top), SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (defer)
        ::EndDeferWindowPos(defer);
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    OnSplitterMoved(0, 0);
}

void CVornaltDlg::StoreSplitterPositions()
{
    const RECT one = ClientRectOf(m_splitterOne.m_hWnd, m_hWnd);
    const RECT two = ClientRectOf(m_splitterTwo.m_hWnd, m_hWnd);
    CSettingsStore& settings = GetAppSettings();
    settings.SetInt(u"SplitterOnePosition", int((DWORD(one.top) << 16) | (DWORD(one.left) & 0xFFFF)));
    settings.SetInt(u"SplitterTwoPosition", int((DWORD(two.top) << 16) | (DWORD(two.left) & 0xFFFF)));
    settings.SetInt(u"SplitterPositionsDpi", ScreenDpi());
    settings.SetInt(u"SplitterPositionsUnits", SplitterUnits(m_hWnd));
}

void CVornaltDlg::KeepPanesWhole()
{
    // Each pane at least as large as it needs at this DPI (D555): a list never narrower than its
    // heading and the buttons beside it (the Source Files pane's buttons follow the splitter, the
    // Actions pane's stay at the window's edge), nor a list smaller than 150 pixels at 96 DPI.
    auto rect = [this](UINT id) { return ClientRectOf(::GetDlgItem(m_hWnd, int(id)), m_hWnd); };
    auto textWidth = [this](UINT id) {
        HWND caption = ::GetDlgItem(m_hWnd, int(id));
        WCHAR text[128] = {};
        const int length = ::GetWindowTextW(caption, text, 128);
        SIZE size {};
        if (HDC dc = ::GetDC(caption)) {
            HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(caption, WM_GETFONT, 0, 0)));
            ::GetTextExtentPoint32W(dc, text, length, &size);
            ::SelectObject(dc, old);
            ::ReleaseDC(caption, dc);
        }
        return int(size.cx);
    };
    RECT gapUnits { 0, 0, 4, 0 };
    ::MapDialogRect(m_hWnd, &gapUnits);
    const int gap = gapUnits.right;
    const int list = 150 * ScreenDpi() / 96;
    const RECT files = rect(IDC_FILES_LIST), tree = rect(IDC_ACTIONS_TREE), stack = rect(IDC_STACK_LIST);
    const RECT filesCaption = rect(IDC_FILES_CAPTION), actionsCaption = rect(IDC_ACTIONS_CAPTION);
    const LONG filesButtons
        = std::min({ rect(IDC_ADD_FILES).left, rect(IDC_REMOVE_FILES).left, rect(IDC_PREVIEW).left });
    const int filesNeed = std::max<int>(list,
        filesCaption.left - files.left + textWidth(IDC_FILES_CAPTION) + gap + (files.right - filesButtons));
    const int actionsNeed = std::max<int>(list,
        actionsCaption.left - tree.left + textWidth(IDC_ACTIONS_CAPTION) + gap + (tree.right - rect(IDC_ADD_ACTION).left));
    for (CWindowResizerInfo& info : m_splitterOne.m_first)
        if (info.hWnd == ::GetDlgItem(m_hWnd, IDC_FILES_LIST))
            info.nMinSize = filesNeed;
    for (CWindowResizerInfo& info : m_splitterOne.m_second)
        if (info.hWnd == ::GetDlgItem(m_hWnd, IDC_ACTIONS_TREE))
            info.nMinSize = actionsNeed;

    // Moved within what both sides need; where the window cannot give both that, as it stands.
    auto keep = [](int now, int low, int high) { return low <= high ? std::clamp(now, low, high) : now; };
    const RECT one = ClientRectOf(m_splitterOne.m_hWnd, m_hWnd);
    const int dx = keep(0, filesNeed - int(files.right - files.left), int(tree.right - tree.left) - actionsNeed);
    if (dx != 0)
        m_splitterOne.MoveTo(one.left + dx, one.top);
    const RECT two = ClientRectOf(m_splitterTwo.m_hWnd, m_hWnd);
    const int top = int(std::min(files.bottom - files.top, tree.bottom - tree.top));
    const int dy = keep(0, list - top, int(stack.bottom - stack.top) - list);
    if (dy != 0)
        m_splitterTwo.MoveTo(two.left, two.top + dy);
}

void CVornaltDlg::SyncResizerItem(HWND window)
{
    if (!window)
        return;
    const RECT r = ClientRectOf(window, m_hWnd);
    for (CJQResizeItem* item : Items())
        if (item->m_pWnd && item->m_pWnd->GetSafeHwnd() == window)
            item->m_rcPosition = { float(r.left), float(r.top), float(r.right), float(r.bottom) };
}

LRESULT CVornaltDlg::OnSetMessageString(WPARAM wParam, LPARAM lParam)
{
    CString text;
    if (lParam)
        text = reinterpret_cast<const WCHAR*>(lParam);
    else if (wParam) {
        text.LoadString(UINT(wParam));
        const int newline = text.Find(u'\n');
        if (newline >= 0)
            text = text.Left(newline);
    }
    if (m_statusBar.GetSafeHwnd())
        m_statusBar.SetPaneText(0, text);
    return 0;
}

LRESULT CVornaltDlg::OnKickIdle(WPARAM, LPARAM)
{
    // Posted, and the loop asked to look again: that look reaches the display (a missing one ends
    // the start) before the check runs.
    bool again = false;
    if (m_bFileTypeCheckDue && IsWindowVisible()) {
        m_bFileTypeCheckDue = false;
        again = PostMessage(WM_VORNALT_CHECKFILETYPE) != FALSE;
    }
    UpdateCommandUI();
    return again;
}

void CVornaltDlg::UpdateCommandUI()
{
    // The toolbar's and the menu's commands; the panes' buttons follow them.
    if (m_pCommandBars)
        m_pCommandBars->IdleUpdateBars();
    if (m_statusBar.GetSafeHwnd())
        m_statusBar.SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
}

void CVornaltDlg::ShowBeneathABox()
{
    // Also at the start, before the first idle turn: a window shown while it initialised shows
    // beneath the box painted, the opened stack and its commands as they stand (D525).
    if (!IsWindowVisible())
        return;
    UpdateCommandUI();
    UpdateWindow();
}

void CVornaltDlg::OnPaint()
{
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(kIconEraseBackground, WPARAM(dc.GetSafeHdc()), 0);
        CRect client;
        GetClientRect(&client);
        const int x = (client.Width() - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.Height() - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
        return;
    }
    Default();
}

LRESULT CVornaltDlg::OnQueryDragIcon(WPARAM, LPARAM) { return LRESULT(m_hIcon); }

void CVornaltDlg::OnDestroy()
{
    SetMainWindowHandle(nullptr);
    CJQResizeDialog::OnDestroy();
}

// ---- Commands ----------------------------------------------------------------------------------

void CVornaltDlg::OnUpdateAlways(CCmdUI* ui) { ui->Enable(TRUE); }

void CVornaltDlg::OnUpdateSaveStack(CCmdUI* ui) { ui->Enable(IsModified()); }

bool CVornaltDlg::OpenStackFile(const CString& path, CString* problem)
{
    CActionStack* stack = new CActionStack;
    const int result = stack->LoadFromFile(path.GetString());
    // Markup that yields no action and only problems is no stack either.
    const bool nothing = result == 0 && stack->GetReadableActionCount() == 0 && stack->GetLoadProblemCount() > 0;
    if (result != 0 || nothing) {
        if (problem && nothing) {
            // What the load met says why (a NUL that ended the reading before the first step).
            *problem = u"it holds no action the program knows:";
            for (const std::u16string& met : stack->GetLoadProblems())
                *problem += CString(u"\n") + met.c_str();
        } else if (problem) {
            *problem = stack->GetFileProblem().c_str();
        }
        stack->Release();
        return false;
    }
    m_strCurrentStackPath = path;
    m_stackList.LoadActions(stack);
    const std::vector<std::u16string> problems = stack->GetLoadProblems();
    stack->Release();
    SetModified(false);
    UpdateTitle();
    if (!problems.empty()) {
        ShowBeneathABox();
        ReportLoadProblems(path, problems);
    }
    return true;
}

// What of the file could not be read, as the log has it: a step kept as it stands, a value
// replaced by its default (D502).
void CVornaltDlg::ReportLoadProblems(const CString& path, const std::vector<std::u16string>& problems)
{
    CMultiMsgBox box(this);
    for (const std::u16string& problem : problems)
        box.m_lines.Add(CString(problem.c_str()));
    box.m_strTitle = LoadText(IDS_PROGRAM_TITLE, u"Vornalt");
    const std::u16string name = Utf8ToUtf16(std::filesystem::path(Utf16ToUtf8(path.GetString())).filename().string());
    CString header = LoadText(IDS_OPEN_PROBLEMS, u"Not all of %s could be read:");
    header.Replace(u"%s", CString(name.c_str()));
    box.m_strHeader = header;
    box.DoModal();
}

void CVornaltDlg::ReportOpenFailure(const CString& path, const CString& problem)
{
    CString text = LoadText(IDS_OPEN_FAILED, u"The vornalt file could not be opened");
    text += u"\n\n";
    text += path;
    if (!problem.IsEmpty()) {
        text += u":\n";
        text += problem;
    }
    AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

void CVornaltDlg::OnOpenStack()
{
    // A stack never saved is work too: it is asked about as soon as it holds something.
    const bool work = !m_strCurrentStackPath.IsEmpty() || m_stackList.GetItemCount() > 0;
    if (work && IsModified() && AfxMessageBox(IDS_OPEN_CHANGED, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CFileDialog dialog(TRUE, StackExtension(), nullptr, OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
        StackFilter(), this);
    if (dialog.DoModal() != IDOK)
        return;
    CString problem;
    if (!OpenStackFile(dialog.GetPathName(), &problem))
        ReportOpenFailure(dialog.GetPathName(), problem);
}

StackSaveFailure CVornaltDlg::SaveStackTo(const CString& path, CString& problem)
{
    CActionStack* stack = m_stackList.BuildStack();
    if (!stack)
        return StackSaveFailure::Place;
    const int result = stack->SaveToFile(path.GetString());
    problem = stack->GetFileProblem().c_str();
    const StackSaveFailure failure = result == 0 ? StackSaveFailure::None : stack->GetSaveFailure();
    stack->Release();
    // The file now holds what the rows hold: none of the old file's errors (D575).
    if (result == 0)
        m_stackList.m_stackFileErrors = 0;
    return failure;
}

bool CVornaltDlg::ChooseStackPath(CString& path, const CString& initial)
{
    std::u16string folder, name;
    if (!initial.IsEmpty()) {
        const std::filesystem::path where(Utf16ToUtf8(initial.GetString()));
        name = Utf8ToUtf16(where.filename().string());
        std::error_code error;
        if (std::filesystem::is_directory(where.parent_path(), error))
            folder = Utf8ToUtf16(where.parent_path().string());
    }
    CFileDialog dialog(FALSE, StackExtension(), name.empty() ? nullptr : name.c_str(),
        OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_ENABLESIZING, StackFilter(), this);
    if (!folder.empty())
        dialog.m_ofn.lpstrInitialDir = folder.c_str();
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

void CVornaltDlg::OnSaveStack()
{
    CString path = m_strCurrentStackPath;
    if (path.IsEmpty() && !ChooseStackPath(path, CString())) {
        UpdateTitle();
        return;
    }
    // A place that cannot be written (a read-only file, a folder gone) is never a dead end: the
    // user hears why and may choose another; the changes stay until a save succeeds. A stack whose
    // own steps would not read back is refused at every place: the box says why and offers none
    // (D741).
    for (;;) {
        CString problem;
        const StackSaveFailure failure = SaveStackTo(path, problem);
        if (failure == StackSaveFailure::None) {
            // Only a written file becomes the open one.
            m_strCurrentStackPath = path;
            SetModified(false);
            break;
        }
        if (problem.IsEmpty())
            problem = u"the file could not be written";
        CString text;
        if (failure == StackSaveFailure::Steps) {
            text.Format(LoadText(IDS_SAVE_REFUSED, u"The stack could not be saved to %s:\n%s").GetString(),
                path.GetString(), problem.GetString());
            AfxMessageBox(text, MB_OK | MB_ICONWARNING);
            break;
        }
        text.Format(LoadText(IDS_SAVE_FAILED,
                        u"The stack could not be saved to %s:\n%s\n\nDo you want to save it somewhere else?")
                        .GetString(),
            path.GetString(), problem.GetString());
        if (AfxMessageBox(text, MB_YESNO | MB_ICONWARNING) != IDYES || !ChooseStackPath(path, path))
            break;
    }
    UpdateTitle();
}

void CVornaltDlg::EnableCommand(CCmdUI* ui, UINT buttonId, bool enable)
{
    ui->Enable(enable);
    if (HWND button = buttonId ? ::GetDlgItem(m_hWnd, int(buttonId)) : nullptr)
        if ((::IsWindowEnabled(button) != FALSE) != enable)
            ::EnableWindow(button, enable);
}

void CVornaltDlg::OnUpdateRunStack(CCmdUI* ui) { EnableCommand(ui, IDC_RUN, m_stackList.GetItemCount() > 0); }

void CVornaltDlg::OnUpdateAddAction(CCmdUI* ui)
{
    std::vector<CAction*> prototypes;
    m_actionsTree.GetSelectedPrototypes(prototypes);
    const bool any = !prototypes.empty();
    for (CAction* prototype : prototypes)
        prototype->Release();
    EnableCommand(ui, IDC_ADD_ACTION, any);
}

void CVornaltDlg::OnUpdateActionSelected(CCmdUI* ui)
{
    EnableCommand(ui, ui->m_nID == ID_ACTION_REMOVE ? IDC_REMOVE_ACTION : IDC_PROPERTIES, SelectedStackRow() >= 0);
}

void CVornaltDlg::OnUpdateRemoveAllActions(CCmdUI* ui)
{
    EnableCommand(ui, IDC_REMOVE_ALL, m_stackList.GetItemCount() > 0);
}

void CVornaltDlg::OnUpdateTargetSelected(CCmdUI* ui)
{
    const bool selected = NextSelectedRow(m_filesList, -1) >= 0;
    EnableCommand(ui, ui->m_nID == ID_TARGETS_REMOVE ? IDC_REMOVE_FILES : IDC_PREVIEW, selected);
}

void CVornaltDlg::OnUpdateMoveActionUp(CCmdUI* ui) { EnableCommand(ui, IDC_MOVE_UP, CanMoveUp()); }

void CVornaltDlg::OnUpdateMoveActionDown(CCmdUI* ui) { EnableCommand(ui, IDC_MOVE_DOWN, CanMoveDown()); }

int CVornaltDlg::SelectedStackRow() const
{
    return NextSelectedRow(m_stackList, -1);
}

bool CVornaltDlg::CanMoveUp() const
{
    const int sel = SelectedStackRow();
    CAction* action = m_stackList.GetSelectedAction();
    if (sel < 0 || !action)
        return false;
    const int head = action->IsPostProcess() ? m_stackList.FindPostProcessGroupRow() : m_stackList.FindMainGroupRow();
    return sel > head + 1;
}

bool CVornaltDlg::CanMoveDown() const
{
    const int sel = SelectedStackRow();
    CAction* action = m_stackList.GetSelectedAction();
    if (sel < 0 || !action)
        return false;
    const int count = const_cast<CActionStackWnd&>(m_stackList).GetItemCount();
    if (action->IsPostProcess())
        return sel < count - 1;
    int limit = m_stackList.FindPostProcessGroupRow() - 1;
    if (limit < 0)
        limit = count - 1;
    return sel < limit;
}

void CVornaltDlg::OnRunStack()
{
    RunStackWithProgress(this, &m_stackList, &m_filesList);
}

void CVornaltDlg::OnMoveActionUp()
{
    if (!CanMoveUp())
        return;
    const int sel = SelectedStackRow();
    if (sel > 0)
        m_stackList.MoveAction(sel - 1, sel);
}

void CVornaltDlg::OnMoveActionDown()
{
    if (!CanMoveDown())
        return;
    const int sel = SelectedStackRow();
    if (sel < m_stackList.GetItemCount() - 1)
        m_stackList.MoveAction(sel + 1, sel);
}

void CVornaltDlg::OnAddAction()
{
    std::vector<CAction*> prototypes;
    m_actionsTree.GetSelectedPrototypes(prototypes);
    for (CAction* prototype : prototypes) {
        const bool wasEmpty = m_stackList.GetItemCount() == 0;
        m_stackList.AddNewAction(prototype, -1);
        if (wasEmpty)
            m_stackList.Invalidate();
    }
    for (CAction* prototype : prototypes)
        prototype->Release();
}

void CVornaltDlg::OnRemoveAction()
{
    if (SelectedStackRow() >= 0)
        m_stackList.RemoveSelectedAction();
}

void CVornaltDlg::OnRemoveAllActions()
{
    if (m_stackList.GetItemCount() == 0)
        return;
    m_stackList.DeleteAllItems();
    m_stackList.m_bModified = 1;
    m_stackList.m_stackFileErrors = 0;
}

void CVornaltDlg::OnActionProperties()
{
    if (SelectedStackRow() >= 0)
        m_stackList.EditSelectedProperties();
}

void CVornaltDlg::OnAddTargetFiles()
{
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
        LoadText(203, u"All Files (*.*)|*.*||"), this);
    if (dialog.DoModal() != IDOK)
        return;
    std::vector<std::u16string> paths;
    for (POSITION at = dialog.GetStartPosition(); at;)
        paths.emplace_back(dialog.GetNextPathName(at).GetString());
    m_filesList.AddFiles(paths);
}

void CVornaltDlg::OnRemoveTargets()
{
    std::vector<int> rows;
    for (int row = NextSelectedRow(m_filesList, -1); row >= 0; row = NextSelectedRow(m_filesList, row))
        rows.push_back(row);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_filesList.DeleteItem(*it);
}

void CVornaltDlg::OnPreviewTarget()
{
    const int row = NextSelectedRow(m_filesList, -1);
    if (!m_pImageViewer) {
        m_pImageViewer = new CImageViewerDlg;
        m_pImageViewer->SetStackList(&m_stackList);
        m_pImageViewer->SetSourceList(&m_filesList);
        m_pImageViewer->m_bModal = 0;
        // Its row before it is made: the buttons it greys there are passed over by the focus.
        m_pImageViewer->GetPicture().ShowRow(row);
        if (!m_pImageViewer->Create(IDD_IMAGEVIEWER, this)) {
            delete m_pImageViewer;
            m_pImageViewer = nullptr;
            return;
        }
    }
    m_pImageViewer->GetPicture().ShowRow(row);
    if (m_pImageViewer->GetSafeHwnd())
        m_pImageViewer->UpdateButtons();
    m_pImageViewer->ShowWindow(SW_SHOW);
}

void CVornaltDlg::OnActionsTreeDoubleClick(NMHDR*, LRESULT* result)
{
    OnAddAction();
    *result = 0;
}

void CVornaltDlg::OnFilesDoubleClick(NMHDR*, LRESULT* result)
{
    if (NextSelectedRow(m_filesList, -1) >= 0)
        OnPreviewTarget();
    *result = 0;
}

LRESULT CVornaltDlg::OnRemoveTargetsMessage(WPARAM, LPARAM)
{
    OnRemoveTargets();
    return 1;
}

LRESULT CVornaltDlg::OnRemoveActionMessage(WPARAM, LPARAM)
{
    OnRemoveAction();
    return 1;
}

void CVornaltDlg::OnHelp()
{
    // There is no help file: the user's reference beside the program, the stack files' actions
    // and settings, is opened by the desktop (D421).
    const std::u16string reference = GetProgramFolderPathW() + u"docs/stacks.md";
    std::error_code ignored;
    if (std::filesystem::is_regular_file(std::filesystem::path(Utf16ToUtf8(reference)), ignored)
        && INT_PTR(::ShellExecuteAndTellW(m_hWnd, WM_VORNALT_HELPANSWER, reference.c_str())) > 32)
        return;
    AfxMessageBox(IDS_NO_HELP, MB_OK | MB_ICONINFORMATION);
}

LRESULT CVornaltDlg::OnHelpAnswer(WPARAM result, LPARAM)
{
    // A busy desktop's opener may give up long after F1; the window goes on meanwhile.
    if (INT_PTR(result) <= 32)
        AfxMessageBox(IDS_NO_HELP, MB_OK | MB_ICONINFORMATION);
    return 0;
}

void CVornaltDlg::OnCustomize()
{
    if (!m_pCommandBars)
        return;
    CJQWCustomizeSheet sheet(m_pCommandBars);
    CJQWCustomizeKeyboardPage keyboard(&sheet);
    keyboard.AddCategories(IDR_MAIN_MENU);
    CJQWCustomizeOptionsPage options(&sheet);
    sheet.AddPage(&keyboard);
    sheet.AddPage(&options);
    CJQWCustomizeCommandsPage* commands = sheet.GetCommandsPage();
    commands->InsertCategoriesFromMenu(IDR_MAIN_MENU);
    commands->InsertAllCommands(9169);
    commands->InsertBuiltInMenus(IDR_MAIN_MENU, 9174);
    commands->InsertNewMenu(9162);
    sheet.DoModal();
    // The prompt of the menu item that opened the sheet is still up; the sheet is gone.
    SendMessage(WM_POPMESSAGESTRING, AFX_IDS_IDLEMESSAGE, 0);
}

void CVornaltDlg::OnAbout()
{
    CAboutDlg about;
    // A busy desktop's opener may give up on the link after the box has closed.
    about.m_link.SetOpenAnswerWindow(m_hWnd, WM_VORNALT_LINKANSWER);
    m_pAbout = &about;
    about.DoModal();
    m_pAbout = nullptr;
}

LRESULT CVornaltDlg::OnLinkAnswer(WPARAM result, LPARAM)
{
    if (INT_PTR(result) > 32)
        return 0;
    // With the box still up, its link says it over the box and is no longer marked visited.
    if (m_pAbout && m_pAbout->m_link.GetSafeHwnd())
        m_pAbout->m_link.OnOpenAnswer(result, 0);
    else
        CJQHyperLink::ShowOpenError(m_hWnd, int(INT_PTR(result)));
    return 0;
}


LRESULT CVornaltDlg::OnUpdateAvailable(WPARAM wParam, LPARAM)
{
    if (!wParam)
        return 1;
    const UpdateInfo& info = *reinterpret_cast<const UpdateInfo*>(wParam);
    auto text = [&info](const char* key) {
        auto it = info.find(key);
        return it == info.end() ? std::string() : it->second;
    };
    auto number = [&text](const char* key) { return short(std::atoi(text(key).c_str())); };
    CSettingsStore& settings = GetAppSettings();
    CUpdateAvailableDlg dialog(settings, Today(), this);
    dialog.m_bNoWeeklyCheck = settings.GetInt(u"EnableWeeklyChecks");
    dialog.m_strChanges = Utf8ToUtf16(text("changes")).c_str();
    dialog.m_strCurrentVersion = Utf8ToUtf16(GetProgramVersionText()).c_str();
    dialog.m_strNewVersion.Format(u"%d.%d.%d.%d", int(number("major")), int(number("minor")),
        int(number("bugfix")), int(number("build")));
    if (dialog.DoModal() == IDYES) {
        CDownloadUpdateDlg download(&info, this);
        download.DoModal();
    }
    settings.SetInt(u"EnableWeeklyChecks", dialog.m_bNoWeeklyCheck);
    return 1;
}
