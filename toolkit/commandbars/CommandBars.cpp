/*
 * Manages the toolbars, the four dock bars and the shared options of one site window, and keeps
 * the site's layout in step with them. The site must be set before bars or docks are created,
 * because their windows are made under it. A bar joins m_arrBars only once its window exists and
 * is placed, and it leaves through RemoveToolBar, which undocks it and drops the list's reference.
 * Changes in layout go through RecalcFrameLayout, which m_bLayoutLocked silences during bulk work
 * so that one layout at the end is enough. Messages of the site come in through OnFrameMessage.
 */
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ToolTipContext.h"

#include "platform/framework/AfxMessages.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/FrameWnd.h"
#include "platform/framework/MdiWnd.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/CustomizeDropSource.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/MenuBar.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ReBar.h"
#include "toolkit/commandbars/TrackingServices.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/commandbars/ToolkitEdit.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/SpecialControls.h"
#include "toolkit/commandbars/TrackingLoop.h"
#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/controls/persist/ProfileSection.h"
#include "toolkit/drawing/MenuSoundPlayer.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <utility>

IMPLEMENT_DYNCREATE(CJQWCommandBars, CCmdTarget)

namespace {
constexpr UINT kCustomizeCommand = 35001;
constexpr UINT ID_HELP = 0xE146; // the framework's F1 command
}

int CJQWCommandBars::TrackPopupBar(CJQWPopupBar* popup, UINT flags, int x, int y, CWnd* site, const CRect* exclude, CWnd* owner)
{
    JQW_TRACK_POPUP_REQUEST request;
    request.popup = popup;
    request.flags = flags;
    request.x = x;
    request.y = y;
    request.site = site;
    request.exclude = exclude;
    request.owner = owner;
    return JQWTrackPopupBar(request);
}

int CJQWCommandBars::TrackMenu(CMenu* menu, UINT flags, int x, int y, CWnd* site, const CRect* exclude, CWnd* owner,
    CJQWCommandBars* bars)
{
    return JQWTrackMenu(menu, flags, x, y, site, exclude, owner, bars);
}

void CJQWCommandBars::ClosePopups()
{
    GetMouseManager()->ClosePopups();
}

// The context menus and the tooltip context are reference counted and released by hand in the
// destructor; the other helpers belong to this object alone. Helpers given `this` receive it
// before the constructor has finished.
CJQWCommandBars::CJQWCommandBars()
    : m_pOptions(std::make_unique<CJQWCommandBarsOptions>(this))
    , m_pShortcutManager(std::make_unique<CJQWShortcutManager>(this))
    , m_pActions(std::make_unique<CJQWControlActions>(this))
    , m_pContextMenus(new CJQWCommandBarsContextMenus(this))
    , m_pToolTipContext(new CJQWToolTipContext)
    , m_pDropSource(std::make_unique<CJQWCustomizeDropSource>(this))
{
    JQWInstallTrackingServices();
    // Tool texts lose their access-key ampersands.
    m_pToolTipContext->ModifyToolTipStyle(TTS_NOPREFIX, 0);
}

CJQWCommandBars::~CJQWCommandBars()
{
    // The order matters from here on: the customize selection and keyboard tips go while the bars
    // still exist, and the bars go before the docks because RemoveToolBar calls into a bar's dock.
    SetCustomizeControl(nullptr);
    HideKeyboardTips();
    m_pContextMenus->RemoveAll();
    m_pContextMenus->InternalRelease();
    RemoveAllToolBars();
    // The exchange empties the member before the first release, so code run by a release finds an
    // empty list instead of one being walked.
    for (CJQWToolBar* closed : std::exchange(m_arrClosedBars, {}))
        closed->InternalRelease();
    for (CJQWDockBar*& dock : m_pDocks) {
        delete dock;
        dock = nullptr;
    }
    if (m_pPaintManager)
        m_pPaintManager->InternalRelease();
    m_pToolTipContext->InternalRelease();
    GetMenuSoundPlayer().Stop();
}

void CJQWCommandBars::SetSite(CWnd* site)
{
    m_pSite = site;
    AFX_CMDHANDLERINFO info {};
    // Passing a handler-info structure makes OnCmdMsg only look for a handler, without running it.
    // Customizing is therefore offered exactly when the site handles the command at the time of
    // this call.
    m_bCustomizable = site && site->OnCmdMsg(kCustomizeCommand, CN_COMMAND, nullptr, &info);
    m_bRightToLeft = site && site->GetSafeHwnd() && (site->GetExStyle() & WS_EX_LAYOUTRTL) != 0;
}

BOOL CJQWCommandBars::IsLayoutRTL() const
{
    // The live window style wins, so a later change of the site's direction is noticed; the value
    // stored by SetSite serves only while there is no window.
    if (m_pSite && m_pSite->GetSafeHwnd())
        return (m_pSite->GetExStyle() & WS_EX_LAYOUTRTL) != 0;
    return m_bRightToLeft;
}

CJQWPaintManager* CJQWCommandBars::GetPaintManager() const
{
    return m_pPaintManager ? m_pPaintManager : GetGlobalPaintManager();
}

// Takes over the caller's reference: nothing is added here, and the previous manager is released.
// Null goes back to the global manager.
void CJQWCommandBars::SetPaintManager(CJQWPaintManager* paintManager)
{
    if (m_pPaintManager)
        m_pPaintManager->InternalRelease();
    m_pPaintManager = paintManager;
}

BOOL CJQWCommandBars::IsCommandHidden(UINT commandId) const
{
    BOOL value = FALSE;
    // Only the presence of the id in each map counts, not the stored value. A command is hidden
    // while it is in the hidden map and not in the used map, so one SetCommandUsed call brings it
    // back.
    return m_pOptions->m_mapHiddenCommands.Lookup(commandId, value)
        && !m_pOptions->m_mapUsedCommands.Lookup(commandId, value);
}

namespace {
// A popup also counts as hidden when the option is on and each control of its bar is hidden,
// checked recursively. With three commands of which one has been used, the popup stays. A popup
// with no bar or an empty one stays visible too.
BOOL ControlHidden(const CJQWCommandBars* bars, const CJQWControl* control, int depth)
{
    if (bars->IsCommandHidden(UINT(control->GetID())))
        return TRUE;
    const int type = control->GetType();
    // The depth limit ends the recursion for popups that contain each other: at depth 33 the popup
    // is reported as visible, and so are the ones above it.
    if (!bars->GetCommandBarsOptions()->bAutoHideUnusedPopups || type < JQW_CONTROL_POPUP
        || type > JQW_CONTROL_SPLIT_BUTTON_POPUP || depth > 32)
        return FALSE;
    const CJQWCommandBar* bar = control->GetCommandBar();
    if (!bar || bar->GetControlCount() == 0)
        return FALSE;
    for (int i = 0; i < bar->GetControlCount(); ++i)
        if (!ControlHidden(bars, bar->GetControl(i), depth + 1))
            return FALSE;
    return TRUE;
}
} // namespace

BOOL CJQWCommandBars::IsControlHidden(const CJQWControl* control) const
{
    return control && ControlHidden(this, control, 0);
}

void CJQWCommandBars::SetCommandUsed(UINT commandId)
{
    BOOL value = FALSE;
    // Commands that are not in the hidden map are not recorded, which keeps the used map small and
    // avoids marking the options dirty on ordinary commands.
    if (!m_pOptions->m_mapHiddenCommands.Lookup(commandId, value))
        return;
    m_pOptions->m_mapUsedCommands.SetAt(commandId, TRUE);
    m_pOptions->bDirty = TRUE;
}

void CJQWCommandBars::ResetUsageData()
{
    // The hidden map is left alone, so commands that had reappeared through use become hidden
    // again.
    m_pOptions->m_mapUsedCommands.RemoveAll();
    m_pOptions->bDirty = TRUE;
}

void CJQWCommandBars::LoadOptions(LPCWSTR profileName)
{
    CJQWPropExchange* exchange = OpenAppProfileSection(TRUE, CString(profileName) + u"-Options");
    if (exchange->OpenStore())
        m_pOptions->DoPropExchange(exchange, TRUE);
    exchange->InternalRelease();
}

// ---- Bars -------------------------------------------------------------------------------------

void CJQWCommandBars::CreateDockBars()
{
    // Each dock has its border on the edge facing the middle of the site, such as the bottom edge
    // for the top dock. The order here must match kDockBarIds, since one index selects the style,
    // the id and the slot in m_pDocks.
    static const DWORD sides[4] = { CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM, CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP,
        CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT, CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT };
    for (int i = 0; i < 4; ++i) {
        auto* dock = new CJQWDockBar(this);
        if (!dock->Create(m_pSite, sides[i] | WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, kDockBarIds[i])) {
            // Only the dock that failed is deleted here. Those created earlier are already in
            // m_pDocks and are freed by the destructor.
            delete dock;
            AfxThrowResourceException();
        }
        m_pDocks[std::size_t(i)] = dock;
    }
}

CJQWToolBar* CJQWCommandBars::GetToolBar(int index) const
{
    return index >= 0 && index < GetCount() ? m_arrBars[std::size_t(index)] : nullptr;
}

CJQWToolBar* CJQWCommandBars::FindToolBar(UINT barId) const
{
    // Id 0 finds nothing, even if a bar in the list has that id.
    if (barId == 0)
        return nullptr;
    for (CJQWToolBar* bar : m_arrBars)
        if (bar->GetBarID() == barId)
            return bar;
    return nullptr;
}

int CJQWCommandBars::FindToolBarIndex(const CJQWToolBar* bar) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (m_arrBars[std::size_t(i)] == bar)
            return i;
    return -1;
}

CJQWCommandBar* CJQWCommandBars::GetMenuBar() const
{
    // AddMenuBar gives its bar id 1. The type is checked as well, so an ordinary toolbar with that
    // id is not taken for the menu bar.
    CJQWToolBar* bar = FindToolBar(1);
    // A ribbon stands in for the menu bar.
    return bar && (bar->GetType() == jqwBarTypeMenuBar || bar->GetType() == jqwBarTypeRibbon) ? bar : nullptr;
}

UINT CJQWCommandBars::GetActiveMenuId() const
{
    auto* frame = dynamic_cast<CMDIFrameWnd*>(m_pSite);
    // The reply is 0 when the site is not an MDI frame. A frame with no active child gives the id
    // last loaded by AddMenuBar.
    if (!frame)
        return 0;
    CMDIChildWnd* child = frame->MDIGetActive();
    if (!child)
        return m_nMenuId;
    // Documents and their templates are not part of this framework: the child's own id stands.
    return child->m_nIDHelp;
}

int CJQWCommandBars::GetNextVisibleToolBar(int index, int step) const
{
    const int count = GetCount();
    if (count == 0)
        return -1;
    auto shown = [&](int i) { return m_arrBars[std::size_t(i)]->IsVisible() && m_arrBars[std::size_t(i)]->GetSafeHwnd(); };
    if (index < 0) {
        // From nowhere: the first shown one in the direction, without wrapping.
        for (int i = step > 0 ? 0 : count - 1; i >= 0 && i < count; i += step)
            if (shown(i))
                return i;
        return -1;
    }
    for (int n = 1; n <= count; ++n) {
        // The extra addition keeps the index in range for negative steps, where % gives a negative
        // remainder. With 4 bars, index 0 and step -1 the result is (-1 + 4) % 4 = 3.
        const int i = ((index + step * n) % count + count) % count;
        // Back at the start, so no other bar is shown. The starting index is returned without
        // checking that its own bar is visible.
        if (i == index)
            return index;
        if (shown(i))
            return i;
    }
    return index;
}

CJQWCommandBar* CJQWCommandBars::AddMenuBar(const CString& title, UINT menuId)
{
    auto* bar = static_cast<CJQWMenuBar*>(RUNTIME_CLASS(CJQWMenuBar)->CreateObject());
    bar->SetCommandBars(this);
    bar->SetSite(m_pSite);
    bar->SetTitle(title);
    bar->SetBarID(1);
    if (!bar->CreateToolBarWindow(m_pSite, FALSE) || !bar->SetPosition(jqwBarTop) || !bar->LoadMenuBar(menuId)) {
        // SetPosition may already have docked the bar when a later step fails, so it is taken out
        // of its dock before it is released. It has not reached m_arrBars yet.
        if (CJQWDockBar* dock = bar->GetDockBar())
            dock->RemoveCommandBar(bar);
        bar->OnRemoved();
        bar->InternalRelease();
        return nullptr;
    }
    if (menuId) {
        bar->GetControls()->CreateOriginalControls();
        m_nMenuId = menuId;
    }
    m_arrBars.push_back(bar);
    return bar;
}

// On FALSE the bar is not in the list and still belongs to the caller, which has to detach it from
// this object and release it.
BOOL CJQWCommandBars::AttachToolBar(CJQWToolBar* bar, int position)
{
    bar->SetCommandBars(this);
    bar->SetSite(m_pSite);
    if (!bar->CreateToolBarWindow(m_pSite, position == jqwBarFloating) || !bar->SetPosition(position))
        return FALSE;
    m_arrBars.push_back(bar);
    return TRUE;
}

CJQWToolBar* CJQWCommandBars::AddToolBar(const CString& title, int position, const CRuntimeClass* toolBarClass)
{
    CObject* object = (toolBarClass ? toolBarClass : RUNTIME_CLASS(CJQWToolBar))->CreateObject();
    // A runtime class that is not derived from CJQWToolBar fails this cast, and its object is
    // deleted. If no object was created, the delete does nothing.
    auto* bar = dynamic_cast<CJQWToolBar*>(object);
    if (!bar) {
        delete object;
        return nullptr;
    }
    bar->SetTitle(title);
    if (!AttachToolBar(bar, position)) {
        bar->SetCommandBars(nullptr);
        bar->InternalRelease();
        return nullptr;
    }
    return bar;
}

// Drops the reference held by the list, so the bar may be gone on return. A caller that needs it
// longer must hold its own reference, as RemoveClosingToolBar does. A bar that is not in the list
// is ignored.
void CJQWCommandBars::RemoveToolBar(CJQWToolBar* bar)
{
    const int index = FindToolBarIndex(bar);
    if (index < 0)
        return;
    // Out of the list first: hiding a torn-off bar removes it, and must not do so twice.
    m_arrBars.erase(m_arrBars.begin() + index);
    if (bar->GetSafeHwnd())
        bar->ShowWindow(SW_HIDE);
    bar->SetVisible(FALSE);
    if (CJQWDockBar* dock = bar->GetDockBar()) {
        dock->RemoveCommandBar(bar);
        RecalcFrameLayout();
    }
    RemoveRebarBand(bar);
    bar->OnRemoved();
    bar->InternalRelease();
}

void CJQWCommandBars::RemoveClosingToolBar(CJQWToolBar* bar)
{
    if (FindToolBarIndex(bar) < 0)
        return;
    // The extra reference keeps the bar alive after RemoveToolBar, so code of the bar still on the
    // call stack can finish. IdleUpdateBars or the destructor releases it later.
    bar->InternalAddRef();
    m_arrClosedBars.push_back(bar);
    RemoveToolBar(bar);
}

void CJQWCommandBars::RemoveAllToolBars()
{
    // With the lock set, the layout request in each RemoveToolBar returns at once. A single
    // delayed layout follows when the list is empty.
    m_bLayoutLocked = TRUE;
    while (!m_arrBars.empty())
        RemoveToolBar(m_arrBars.back());
    m_bLayoutLocked = FALSE;
    RecalcFrameLayout(TRUE);
}

CJQWReBar* CJQWCommandBars::GetRebar() const
{
    if (!m_pSite || !m_pSite->GetSafeHwnd())
        return nullptr;
    // The cast gives null when the site has no such child, when the child has no permanent window
    // object, or when it is another kind of window.
    return dynamic_cast<CJQWReBar*>(CWnd::FromHandlePermanent(::GetDlgItem(m_pSite->GetSafeHwnd(), AFX_IDW_REBAR)));
}

BOOL CJQWCommandBars::AddRebarBand(CJQWToolBar* bar)
{
    CJQWReBar* rebar = GetRebar();
    return rebar && rebar->AddToolBar(bar, RBBS_BREAK | RBBS_GRIPPERALWAYS);
}

void CJQWCommandBars::RemoveRebarBand(CJQWToolBar* bar)
{
    if (CJQWReBar* rebar = GetRebar())
        rebar->RemoveToolBarBand(bar);
}

CJQWToolBar* CJQWCommandBars::CreateCustomToolBar(const CString& title, UINT barId, BOOL floating)
{
    auto* bar = static_cast<CJQWToolBar*>(RUNTIME_CLASS(CJQWToolBar)->CreateObject());
    JQW_COMMANDBAR_CREATE_RECORD record;
    record.commandBar = bar;
    record.toolBar = TRUE;
    record.floating = floating;
    // The record borrows the title's buffer, so the pointer is meant for use during the
    // SendMessage call below. The site is told before the bar has a window, a title or its id.
    record.caption = title.GetString();
    record.commandId = barId;
    if (m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->SendMessage(JQWM_CREATE_COMMANDBAR, 0, LPARAM(&record));
    bar->SetTitle(title);
    if (!AttachToolBar(bar, floating ? jqwBarFloating : jqwBarTop)) {
        bar->SetCommandBars(nullptr);
        bar->InternalRelease();
        return nullptr;
    }
    bar->SetBarID(barId);
    bar->SetBuiltIn(FALSE);
    bar->SetTearOff(floating);
    if (!floating)
        RecalcFrameLayout();
    // The result is not needed: without a rebar in the site, the bar stays where AttachToolBar
    // placed it.
    AddRebarBand(bar);
    return bar;
}

void CJQWCommandBars::RefreshAllBars()
{
    // Refreshing controls and laying out single bars could each ask for a frame layout. The lock
    // holds those back until all bars are up to date, and it must be cleared before the call
    // below, which would otherwise do nothing.
    m_bLayoutLocked = TRUE;
    for (CJQWToolBar* bar : m_arrBars) {
        for (int i = 0; i < bar->GetControlCount(); ++i)
            bar->GetControl(i)->OnRefresh();
        if (bar->IsVisible())
            bar->OnRecalcLayout();
    }
    // The tab workspace over an MDI site's client draws with the bars' colours and fonts too.
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(m_pSite); mdi && mdi->m_hWndMDIClient)
        ::SendMessageW(mdi->m_hWndMDIClient, JQWM_REFRESH_TAB_CLIENT, 0, 0);
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pSite))
        if (CWnd* status = frame->GetDlgItem(0xE801))
            status->Invalidate();
    m_bLayoutLocked = FALSE;
    RecalcFrameLayout();
    if (m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->SendMessage(WM_NCPAINT, 0, 0);
}

void CJQWCommandBars::ToggleToolBarVisible(int index)
{
    if (CJQWToolBar* bar = GetToolBar(index)) {
        bar->SetVisible(!bar->IsVisible());
        m_pOptions->bDirty = TRUE;
    }
}

// ---- Docking ------------------------------------------------------------------------------------

BOOL CJQWCommandBars::DockCommandBar(CJQWToolBar* bar, const RECT* screenRect, CJQWDockBar* dockBar)
{
    // The window is made under the dock before the dock places the bar. If there is no dock or the
    // window fails, the bar's dock membership and position are not touched.
    if (!dockBar || !bar->CreateToolBarWindow(dockBar, FALSE))
        return FALSE;
    dockBar->DockCommandBar(bar, screenRect);
    bar->SetBarPosition(dockBar->GetPosition());
    return TRUE;
}

BOOL CJQWCommandBars::DockCommandBar(CJQWToolBar* bar, int dockIndex)
{
    return DockCommandBar(bar, nullptr, GetDockBar(dockIndex));
}

BOOL CJQWCommandBars::FloatCommandBar(CJQWToolBar* bar)
{
    // The floating window comes first, so a failure leaves the bar in its dock instead of
    // belonging nowhere.
    if (!bar->CreateToolBarWindow(m_pSite, TRUE))
        return FALSE;
    if (CJQWDockBar* dock = bar->GetDockBar())
        dock->RemoveCommandBar(bar);
    bar->SetBarPosition(jqwBarFloating);
    return TRUE;
}

CJQWDockBar* CJQWCommandBars::CanDock(CPoint point, CJQWDockBar* current) const
{
    auto near = [&](CJQWDockBar* dock) {
        if (!dock || !dock->GetSafeHwnd())
            return false;
        CRect r;
        dock->GetWindowRect(&r);
        // The margin lets a dock be hit while it is empty and has no height. With top and bottom
        // both at 50, a y from 31 to 69 is near; 30 and 70 are not, as the comparisons are strict.
        return r.left - 20 < point.x && point.x < r.right + 20 && r.top - 20 < point.y && point.y < r.bottom + 20;
    };
    // The current dock is tried first, so a point within the margins of two docks keeps the bar
    // where it is instead of moving it to the one earlier in m_pDocks.
    if (near(current))
        return current;
    for (CJQWDockBar* dock : m_pDocks)
        if (near(dock))
            return dock;
    return nullptr;
}

// ---- Layout -------------------------------------------------------------------------------------

void CJQWCommandBars::RecalcFrameLayout(BOOL delay)
{
    if (m_bLayoutLocked || !m_pSite || !m_pSite->GetSafeHwnd())
        return;
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pSite)) {
        // A delayed request only sets the frame's idle flag, which ApplyDelayedLayout or the
        // frame's own idle handling serves later. Several requests before then cost one layout.
        if (delay)
            frame->m_nIdleFlags |= CFrameWnd::idleLayout;
        else
            frame->RecalcLayout(FALSE);
        return;
    }
    // A site that is not a frame window has no such flag. It is sent WM_SIZE with its present
    // client size, at once even when a delay was asked for, so that its size handler arranges the
    // bars.
    CRect client;
    m_pSite->GetClientRect(&client);
    m_pSite->SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.Width(), client.Height()));
}

void CJQWCommandBars::ApplyDelayedLayout()
{
    auto* frame = dynamic_cast<CFrameWnd*>(m_pSite);
    if (frame && (frame->m_nIdleFlags & CFrameWnd::idleLayout)) {
        frame->RecalcLayout(FALSE);
        // The flag is cleared after the layout, so a delayed request made while it runs counts as
        // served.
        frame->m_nIdleFlags &= ~CFrameWnd::idleLayout;
    }
}

void CJQWCommandBars::IdleUpdateBars()
{
    // Bars parked by RemoveClosingToolBar are released here, at idle time, when the code that
    // closed them has returned.
    for (CJQWToolBar* closed : std::exchange(m_arrClosedBars, {}))
        closed->InternalRelease();
    // Works on a copy of the list, because an idle update that adds or removes a bar would
    // invalidate iterators into m_arrBars.
    for (CJQWToolBar* bar : std::vector<CJQWToolBar*>(m_arrBars))
        bar->OnIdleUpdate();
}

// ---- Customize state and keyboard cues -------------------------------------------------------------

void CJQWCommandBars::SetCustomizeMode(BOOL on)
{
    m_pOptions->bDirty = TRUE;
    // The mode is stored before ShowKeyboardCues is called below, because that method reads it and
    // forces the cues on while customizing.
    m_bCustomizeMode = on;
    SetCustomizeControl(nullptr);
    for (CJQWToolBar* bar : m_arrBars) {
        bar->DelayRedraw();
        bar->OnIdleUpdate();
    }
    RecalcFrameLayout();
    ShowKeyboardCues(on);
}

void CJQWCommandBars::SetQuickCustomizeMode(BOOL on)
{
    // Unlike SetCustomizeMode, this neither updates the bars nor recalculates the frame layout.
    // Both mode flags change together, so code testing only m_bCustomizeMode treats quick
    // customizing the same way.
    m_pOptions->bDirty = TRUE;
    m_bCustomizeMode = on;
    m_bQuickCustomizeMode = on;
    SetCustomizeControl(nullptr);
    ShowKeyboardCues(on);
}

void CJQWCommandBars::ShowKeyboardCues(BOOL show)
{
    if (m_bCustomizeMode)
        show = TRUE;
    // Both values are reduced to true or false before comparing, since a BOOL may hold any nonzero
    // number: 2 and 1 are the same state and cause no redraw.
    if (!m_bKeyboardCuesUntilAlt || (show != FALSE) == (m_bKeyboardCuesShown != FALSE))
        return;
    m_bKeyboardCuesShown = show;
    for (CJQWToolBar* bar : m_arrBars)
        if (bar->IsVisible() && bar->GetSafeHwnd())
            bar->Redraw();
}

void CJQWCommandBars::ShowToolbarsContextMenu(CJQWCommandBar* bar, CPoint point)
{
    if (m_bCustomizeMode)
        return;
    CJQWPopupBar* popup = CreateToolbarsContextMenu();
    // The site is told even when no popup could be made. It may add or remove controls, so the
    // count is tested only after it has replied.
    if (m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->SendMessage(JQWM_TOOLBARS_CONTEXT_MENU, WPARAM(bar), LPARAM(popup));
    if (!popup)
        return;
    if (popup->GetControlCount() > 0) {
        popup->SetOpenDirection(IsLayoutRTL() ? JQW_POPUP_LEFT : 0);
        ClosePopups();
        // The loop runs until the popup stops tracking. The reference from
        // CreateToolbarsContextMenu keeps the popup valid for the lambda until the release below.
        if (popup->PopupAt(point.x, point.y))
            JQWRunTrackingLoop([popup] { return BOOL(popup->IsTrackingMode()); });
    }
    popup->InternalRelease();
}

CJQWPopupBar* CJQWCommandBars::CreateToolbarsContextMenu()
{
    // The caller receives the reference and must release it.
    CJQWPopupBar* popup = CJQWPopupBar::CreatePopupBar(this);
    if (!popup)
        return nullptr;
    popup->SetSite(m_pSite);
    CJQWControls* controls = popup->GetControls();
    controls->Add(new CJQWControlToolbars, 0xE800, CString(), 0);
    // The list fills itself as it is laid out; it is counted here so that an empty menu stays shut.
    if (CJQWControl* list = controls->GetAt(0))
        list->PrepareLayout(0);
    if (m_bCustomizable) {
        CJQWControl* customize = controls->Add(JQW_CONTROL_BUTTON, int(kCustomizeCommand));
        customize->SetBeginGroup(TRUE);
    }
    // Controls can be present but invisible. Removing them all when none is visible gives a count
    // of 0, which ShowToolbarsContextMenu takes as nothing to open.
    int shown = 0;
    for (int i = 0; i < controls->GetCount(); ++i)
        if (controls->GetAt(i)->IsVisible())
            ++shown;
    if (shown == 0)
        controls->RemoveAll();
    return popup;
}

namespace {
// The toolbars of `toolbar`'s row in their order, or the toolbar alone when it is not docked.
std::vector<CJQWToolBar*> RowOf(CJQWToolBar* toolbar)
{
    std::vector<CJQWToolBar*> row;
    CJQWDockBar* dock = toolbar->GetDockBar();
    const int index = dock ? dock->FindBar(toolbar) : -1;
    if (index >= 0)
        dock->GetVisibleBarsInRow(index, row);
    // This also covers a docked toolbar whose row came back empty, so callers have at least one
    // bar to work on.
    if (row.empty())
        row.push_back(toolbar);
    return row;
}
} // namespace

void CJQWCommandBars::AddOverflowControls(CJQWToolBar* toolbar, CJQWPopupBar* popup)
{
    if (!toolbar || !popup || !toolbar->GetDockBar())
        return;
    for (CJQWToolBar* bar : RowOf(toolbar))
        bar->AddHiddenControls(popup);
}

void CJQWCommandBars::AddCustomizeMenus(CJQWToolBar* toolbar, CJQWPopupBar* popup)
{
    if (!toolbar || !popup)
        return;
    CJQWControls* controls = popup->GetControls();
    for (CJQWToolBar* bar : RowOf(toolbar)) {
        auto* entry = dynamic_cast<CJQWControlPopup*>(controls->Add(JQW_CONTROL_POPUP, 0));
        if (!entry)
            continue;
        entry->SetFlags(entry->GetFlags() | jqwFlagNoUpdate);
        CString caption = bar->GetTitle();
        // Doubling makes an ampersand in the title appear as itself instead of marking an access
        // key: "R&D" becomes "R&&D".
        caption.Replace(u"&", u"&&");
        entry->SetCaption(caption);
        // A bar that cannot be customized still gets an entry, but it is disabled and has no
        // submenu.
        const BOOL enabled = m_bCustomizable && bar->IsBuiltIn() && bar->IsCustomizable();
        entry->SetEnabled(enabled ? 1 : 0);
        if (!enabled)
            continue;
        CJQWPopupBar* submenu = CJQWPopupBar::CreatePopupBar(this);
        submenu->SetSite(m_pSite);
        submenu->SetDoubleGripper(TRUE);
        submenu->SetCustomizable(FALSE);
        CJQWCommandBar::BuildAddRemoveMenu(bar, submenu);
        entry->SetCommandBar(submenu);
        // Gives up the reference from CreatePopupBar now that the entry has the submenu.
        submenu->InternalRelease();
    }
    if (m_bCustomizable) {
        CJQWControl* customize = controls->Add(JQW_CONTROL_BUTTON, int(kCustomizeCommand));
        customize->SetBeginGroup(TRUE);
    }
}

// TRUE means the message is dealt with and the site should not process it further; FALSE lets it
// go on, even where work was done here. The result is written only when a bar's edit field takes a
// command.
BOOL CJQWCommandBars::OnFrameMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case WM_CLOSE:
        // The open customize sheet holds pointers into the bars: the site stays until it closes.
        return m_pDropSource->GetSheet() != nullptr;
    case WM_COMMAND:
        // Cut, Copy and Paste reach a field of a bar that has the focus before the site's handlers.
        if (auto* edit = dynamic_cast<CJQWEdit*>(CWnd::FromHandlePermanent(::GetFocus()));
            edit && edit->RouteCommand(wParam, lParam)) {
            if (result)
                *result = 1;
            return TRUE;
        }
        if (LOWORD(wParam) == ID_HELP && m_nHelpId && m_pSite && m_pSite->GetSafeHwnd()) {
            AFX_CMDHANDLERINFO info {};
            // First checks that the site has a help handler, without running it. If it has none,
            // the command goes on as an unhandled one.
            if (m_pSite->OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, &info)) {
                m_pSite->SendMessage(WM_COMMANDHELP, 0, LPARAM(m_nHelpId + 0x10000));
                return TRUE;
            }
        }
        return FALSE;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
        // Metrics and icons are renewed before anything is drawn, because the site's immediate
        // repaint and RefreshAllBars both use them.
        if (CJQWPaintManager* manager = GetPaintManager())
            manager->RefreshMetrics();
        // Disabled, faded and shadow icons were made from the old colours.
        if (message == WM_SYSCOLORCHANGE)
            ::GetImageManager()->RefreshAll();
        if (m_pSite && m_pSite->GetSafeHwnd())
            ::RedrawWindow(m_pSite->GetSafeHwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        RefreshAllBars();
        return FALSE;
    case WM_ACTIVATEAPP:
        // A zero wParam means the application is losing activation, and open popups must not stay
        // above another application's windows.
        if (!wParam && JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        return FALSE;
    case WM_SYSCOMMAND:
        // Popups stay open for SC_KEYMENU, which is the keyboard's own way into menus, and for a
        // nonzero wParam whose low word is 0, such as 0x10000. A wParam of 0 does close them.
        if (!m_bCustomizeMode && wParam != SC_KEYMENU && !(wParam != 0 && (wParam & 0xFFFF) == 0)
            && JQWCommandBarServices().closePopups)
            JQWCommandBarServices().closePopups();
        return FALSE;
    case WM_IDLEUPDATECMDUI:
        // A copy is walked for the same reason as in IdleUpdateBars; docked bars are passed over
        // here.
        for (CJQWToolBar* bar : std::vector<CJQWToolBar*>(m_arrBars))
            if (bar->GetPosition() == jqwBarFloating)
                bar->OnIdleUpdate();
        return FALSE;
    default:
        return FALSE;
    }
}
