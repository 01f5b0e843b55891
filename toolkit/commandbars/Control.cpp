/*
 * Resolves what one bar item shows, measures and paints it through the paint manager, and turns
 * presses into commands. Texts, icon, style, checked and enabled state are looked up on each
 * request, with the control's own value ahead of the attached action's or the parent bar's.
 * Setters act only on a real change and then ask the parent for a layout or a redraw, so a control
 * without a bar just stores the value. A mouse press runs through TrackPress, which ends in
 * Execute; that closes menus, notifies the owner site and falls back to WM_COMMAND. Handlers may
 * remove the control during those calls, so both hold a reference and check the parent again
 * afterwards.
 */
#include "toolkit/commandbars/Control.h"

#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/drawing/MenuSoundPlayer.h"

#include "platform/framework/DC.h"
#include "platform/framework/Wnd.h"
#include "platform/user/Input.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBarMessages.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/drawing/ResourceManager.h"
#include "toolkit/drawing/images/ImageManager.h"

#include <algorithm>

IMPLEMENT_DYNCREATE(CJQWControl, CCmdTarget)

CJQWControl::CJQWControl() = default;

CJQWControl::~CJQWControl()
{
    if (m_pAction)
        m_pAction->RemoveControl(this);
    m_pAction = nullptr;
}

// The customized caption wins over the program's own, which wins over the action's. An empty
// string counts as unset, so a control cannot blank out its action's caption.
CString CJQWControl::GetCaption() const
{
    if (!m_strCustomCaption.IsEmpty())
        return m_strCustomCaption;
    if (!m_strCaption.IsEmpty())
        return m_strCaption;
    return m_pAction ? m_pAction->GetCaption() : CString();
}

CString CJQWControl::GetDescription() const
{
    if (!m_strDescriptionText.IsEmpty() || !m_pAction)
        return m_strDescriptionText;
    return m_pAction->GetDescription();
}

CString CJQWControl::GetTooltipText() const
{
    if (!m_strTooltipText.IsEmpty() || !m_pAction)
        return m_strTooltipText;
    return m_pAction->GetTooltip();
}

// Either output pointer may be null when the caller does not need that value.
CString CJQWControl::GetTooltipText(CPoint, CRect* toolRect, int* toolId) const
{
    if (toolRect)
        *toolRect = m_rcControl;
    if (toolId)
        *toolId = GetDisplayIconId();
    return GetTooltipText();
}

void CJQWControl::SetBeginGroup(BOOL beginGroup)
{
    if (m_bBeginGroup != beginGroup) {
        m_bBeginGroup = beginGroup;
        DelayLayout();
    }
}

// The value -1 leaves the answer to the action, see GetEnabled. A change only repaints; it asks
// for no new layout.
void CJQWControl::SetEnabled(int enabled)
{
    if (m_nEnabled != enabled) {
        m_nEnabled = enabled;
        RedrawParent();
    }
}

// The mask names hide bits to overlook. With flags 0x21 and mask 0x20, bit 0x01 remains and the
// control is hidden; with flags 0x20 and the same mask it is visible. An invisible action hides
// the control whatever the mask says.
BOOL CJQWControl::IsVisible(DWORD mask) const
{
    if (m_pAction && !m_pAction->GetVisible())
        return FALSE;
    return (m_dwHideFlags & ~mask) == 0;
}

BOOL CJQWControl::IsCaptionVisible() const
{
    // Popup bars report a visible caption even for an empty text or an icon-only style, so this
    // test has to precede both others.
    if (m_pParent && m_pParent->GetType() == jqwBarTypePopup)
        return TRUE;
    if (GetCaption().IsEmpty())
        return FALSE;
    switch (GetStyle()) {
    case JQW_STYLE_CAPTION:
    case JQW_STYLE_ICON_AND_CAPTION:
    case JQW_STYLE_LARGE:
        return TRUE;
    case JQW_STYLE_ICON:
        return FALSE;
    case JQW_STYLE_AUTOMATIC:
        break;
    default:
        return TRUE;
    }
    // Only the automatic style gets here, and the control type decides. Button kinds show their
    // caption just when no image is found, so a missing icon does not leave them blank.
    switch (m_controlType) {
    case JQW_CONTROL_BUTTON:
    case JQW_CONTROL_BUTTON_POPUP:
    case JQW_CONTROL_SPLIT_BUTTON_POPUP:
        return GetImage(0) == nullptr;
    case JQW_CONTROL_POPUP:
    case JQW_CONTROL_LABEL:
    case JQW_CONTROL_CHECKBOX:
    case JQW_CONTROL_RADIO:
        return TRUE;
    default:
        return FALSE;
    }
}

// Covers the settings that define the item, not its momentary state: enabled, checked, selection,
// height, tag and action pointer are ignored. Of the hide flags only the customize bit counts, so
// 0x12 and 0x10 compare equal while 0x02 and 0x10 do not.
BOOL CJQWControl::Compare(const CJQWControl* other) const
{
    if (!other)
        return FALSE;
    return GetStyle() == other->GetStyle() && m_controlType == other->m_controlType && m_nId == other->m_nId
        && m_dwFlags == other->m_dwFlags && m_bBeginGroup == other->m_bBeginGroup
        && GetDisplayIconId() == other->GetDisplayIconId() && m_strCaption == other->m_strCaption
        && m_strTooltipText == other->m_strTooltipText && m_strDescriptionText == other->m_strDescriptionText
        && m_strCustomCaption == other->m_strCustomCaption && m_strParameter == other->m_strParameter
        && m_nCustomStyle == other->m_nCustomStyle
        && (m_dwHideFlags & jqwHideCustomize) == (other->m_dwHideFlags & jqwHideCustomize)
        && m_nWidth == other->m_nWidth;
}

CSize CJQWControl::GetSize(CDC* dc)
{
    CJQWPaintManager* manager = GetPaintManager();
    if (!manager)
        return CSize(0, 0);
    if (dc)
        return manager->DrawControl(dc, this, FALSE);
    // Without a caller's DC the screen DC is used for measuring. It needs the regular font
    // selected, or text would be measured in the DC's default font, and the old font goes back
    // before the DC is released. A DC passed in is used with whatever font it already holds.
    CClientDC screen(nullptr);
    CFont* old = screen.SelectObject(manager->GetRegularFont());
    const CSize size = manager->DrawControl(&screen, this, FALSE);
    screen.SelectObject(old);
    return size;
}

void CJQWControl::Draw(CDC* dc)
{
    if (CJQWPaintManager* manager = GetPaintManager())
        manager->DrawControl(dc, this, TRUE);
}

// A width of 0 means the current icon size. Null is a normal answer, for an id of 0 or below or
// when there is no image manager, and callers use it to test whether the control has an image.
CJQWImageManagerIcon* CJQWControl::GetImage(int width) const
{
    const int id = GetDisplayIconId();
    if (id <= 0)
        return nullptr;
    // A command outside any bar (the customize lists' entries) shows the process-wide image, as
    // the bars without an image manager of their own do.
    CJQWImageManager* images = m_pParent ? m_pParent->GetImageManager() : ::GetImageManager();
    if (!images)
        return nullptr;
    return images->GetImage(UINT(id), width ? width : GetIconSize().cx);
}

void CJQWControl::SetAction(CJQWControlAction* action)
{
    if (m_pAction == action)
        return;
    // The member is cleared before the old action is told, so anything that calls back into the
    // control meanwhile finds no action. The release comes last because it may destroy the old
    // action.
    if (m_pAction) {
        CJQWControlAction* old = m_pAction;
        m_pAction = nullptr;
        old->RemoveControl(this);
        old->InternalRelease();
    }
    if (action) {
        // The reference is taken before the action learns of the control, so the pointer held here
        // is counted by the time AddControl runs.
        action->InternalAddRef();
        m_pAction = action;
        action->AddControl(this);
    }
}

void CJQWControl::SetWidth(int width)
{
    if (m_nWidth != width) {
        m_nWidth = width;
        DelayLayout();
    }
}

void CJQWControl::SetHeight(int height)
{
    if (m_nHeight != height) {
        m_nHeight = height;
        DelayLayout();
    }
}

CSize CJQWControl::GetButtonSize() const
{
    return m_pParent ? m_pParent->GetButtonSize() : CSize(22, 22);
}

CSize CJQWControl::GetIconSize() const
{
    return m_pParent ? m_pParent->GetIconSize() : CSize(16, 16);
}

// Takes over the settings but not the place: parent, index, rectangles, selection and pressed
// state of the target stay as they are. Clone relies on this to get an unattached copy. A new
// field that copies should keep must be added here by hand.
void CJQWControl::Copy(const CJQWControl* other, BOOL /*deep*/)
{
    m_nId = other->m_nId;
    // Goes through SetAction, not a plain assignment, so that the copy registers with the action
    // and holds its own reference.
    SetAction(other->m_pAction);
    m_nTag = other->m_nTag;
    m_dwFlags = other->m_dwFlags;
    m_controlType = other->m_controlType;
    m_strCaption = other->m_strCaption;
    m_strShortcutText = other->m_strShortcutText;
    m_strShortcutTextAuto = other->m_strShortcutTextAuto;
    m_strTooltipText = other->m_strTooltipText;
    m_strDescriptionText = other->m_strDescriptionText;
    m_strParameter = other->m_strParameter;
    m_nCustomIconId = other->m_nCustomIconId;
    m_nIconId = other->m_nIconId;
    m_nHelpId = other->m_nHelpId;
    m_bTemporary = other->m_bTemporary;
    m_strCustomCaption = other->m_strCustomCaption;
    m_strCategory = other->m_strCategory;
    m_dwHideFlags = other->m_dwHideFlags;
    m_bDefaultItem = other->m_bDefaultItem;
    m_nEnabled = other->m_nEnabled;
    m_nChecked = other->m_nChecked;
    m_nCustomStyle = other->m_nCustomStyle;
    m_buttonStyle = other->m_buttonStyle;
    // The minimum is that of the receiving control's class. A source width of 10 becomes 25 if the
    // minimum is 25, and stays 10 with the base class minimum of 0.
    m_nWidth = std::max(other->m_nWidth, GetCustomizeMinWidth());
    m_nHeight = other->m_nHeight;
    m_bBeginGroup = other->m_bBeginGroup;
    m_bCloseSubMenuOnClick = other->m_bCloseSubMenuOnClick;
    m_nExecuteOnPressInterval = other->m_nExecuteOnPressInterval;
    m_mapDocTemplatesAssigned.clear();
    for (const auto& [id, flag] : other->m_mapDocTemplatesAssigned)
        m_mapDocTemplatesAssigned[id] = flag;
    m_mapDocTemplatesExcluded.clear();
    for (const auto& [id, flag] : other->m_mapDocTemplatesExcluded)
        m_mapDocTemplatesExcluded[id] = flag;
}

// The second press of a double click counts as another mouse click, so quick repeated clicking
// loses none.
BOOL CJQWControl::OnLButtonDblClk(CPoint point)
{
    OnClick(FALSE, point);
    return TRUE;
}

void CJQWControl::OnHoverDelay()
{
    CJQWCommandBar* bar = m_pParent;
    if (!bar)
        return;
    // Must be read before the next call closes the popup, since afterwards the index no longer
    // tells whether one was open.
    const BOOL hadPopup = bar->GetPopupIndex() != -1;
    bar->OpenControlPopup(-1);
    if (hadPopup && bar->GetTrackingMode() == 2 && bar->GetPosition() != jqwBarPopup)
        bar->SetTrackingMode(0, TRUE, FALSE);
}

// Returns TRUE only if the value changed. Selection values 2 and 3 also close a popup that another
// control of the bar has open.
BOOL CJQWControl::SetSelected(int selected)
{
    if (m_nSelected == selected)
        return FALSE;
    if ((selected == 2 || selected == 3) && m_pParent && m_pParent->GetPopupIndex() != -1
        && m_pParent->GetPopupIndex() != m_nIndex)
        m_pParent->OpenControlPopup(-1);
    // Stored before the bar is notified, so that the bar reads the new value if it asks the
    // control.
    m_nSelected = selected;
    if (m_pParent)
        m_pParent->OnControlSelected(selected != 0, this);
    // A disabled control is not repainted for value 1, but it is for 0, 2 and 3. Animation is
    // requested only when the selection goes away.
    if (GetEnabled() || selected == 0 || selected == 2 || selected == 3)
        RedrawParent(selected == 0);
    return TRUE;
}

// Gives the action back on removal, because the control itself may live on through other
// references.
void CJQWControl::OnRemoved()
{
    SetAction(nullptr);
}

BOOL CJQWControl::IsCustomizeMovable() const
{
    return m_pParent && m_pParent->IsCustomizable() && (m_dwFlags & jqwFlagNoMovable) == 0;
}

CJQWControl* CJQWControl::Clone(BOOL deep) const
{
    // Creation through the runtime class gives a subclass instance for a subclass, provided it
    // declares its own dynamic creation. The virtual Copy then fills in its fields.
    CJQWControl* control = static_cast<CJQWControl*>(GetRuntimeClass()->CreateObject());
    if (control)
        control->Copy(this, deep);
    return control;
}

// The customized style is unset at -1, so a custom 0 is a real choice that overrides the rest. The
// next two use 0 for unset, and the bar's default comes last.
int CJQWControl::GetStyle() const
{
    if (m_nCustomStyle != -1)
        return m_nCustomStyle;
    if (m_buttonStyle != 0)
        return m_buttonStyle;
    if (m_nKindStyle != 0)
        return m_nKindStyle;
    return m_pParent ? m_pParent->GetDefaultButtonStyle() : 0;
}

void CJQWControl::SetStyle(int style)
{
    if (m_buttonStyle != style) {
        m_buttonStyle = style;
        DelayLayout();
    }
}

int CJQWControl::GetDisplayIconId() const
{
    // Any nonzero custom id wins, negative ones included; GetImage finds no image for a negative
    // id, so such a value removes the icon. The normal icon id must be above 0 to count.
    if (m_nCustomIconId != 0)
        return m_nCustomIconId;
    if (m_nIconId > 0)
        return m_nIconId;
    // An action without an icon id lends its command id. With icon id 0 and command id 100 the
    // result is 100, and the control's own id is not consulted.
    if (m_pAction)
        return m_pAction->GetIconId() > 0 ? m_pAction->GetIconId() : m_pAction->GetID();
    return m_nId;
}

void CJQWControl::SetVisible(BOOL show)
{
    // Only the program's own bit changes. Flags 0x11 become 0x10 on show, so a control also hidden
    // by customization stays hidden.
    const DWORD flags = show ? (m_dwHideFlags & ~jqwHideGeneric) : (m_dwHideFlags | jqwHideGeneric);
    if (flags != m_dwHideFlags) {
        SetHideFlags(flags);
        DelayLayout();
    }
}

void CJQWControl::SetDefaultItem(BOOL defaultItem)
{
    if (m_bDefaultItem != defaultItem) {
        m_bDefaultItem = defaultItem;
        DelayLayout();
    }
}

void CJQWControl::SetChecked(int checked)
{
    if (m_nChecked != checked) {
        m_nChecked = checked;
        RedrawParent();
    }
}

int CJQWControl::GetChecked() const
{
    if (m_nChecked == -1)
        return m_pAction ? m_pAction->GetChecked() : 0;
    return m_nChecked;
}

BOOL CJQWControl::GetEnabled() const
{
    if (m_nEnabled == -1)
        return m_pAction ? m_pAction->GetEnabled() : TRUE;
    return m_nEnabled != 0;
}

// A fixed text comes first, then the action's, and the automatic text only when both are empty.
CString CJQWControl::GetShortcutText() const
{
    if (!m_strShortcutText.IsEmpty())
        return m_strShortcutText;
    if (m_pAction && !m_pAction->GetShortcutText().IsEmpty())
        return m_pAction->GetShortcutText();
    return m_strShortcutTextAuto;
}

BOOL CJQWControl::IsImageVisible() const
{
    const BOOL hasImage = GetImage(0) != nullptr;
    if (m_pParent && m_pParent->GetType() == jqwBarTypePopup)
        return hasImage;
    const int style = GetStyle();
    return (style == JQW_STYLE_ICON || style == JQW_STYLE_ICON_AND_CAPTION) && hasImage;
}

void CJQWControl::DelayLayout()
{
    if (m_pParent)
        m_pParent->DelayLayout();
}

void CJQWControl::RedrawParent(BOOL animate)
{
    // A hidden control's rectangle may be out of date or belong to a neighbour by now, so it is
    // not invalidated.
    if (m_pParent && IsVisible())
        m_pParent->Redraw(&m_rcControl, animate);
}

CJQWPaintManager* CJQWControl::GetPaintManager() const
{
    if (m_pParent)
        return m_pParent->GetPaintManager();
    return GetGlobalPaintManager();
}

// Accepts menu text with the shortcut after the first tab: "&Save\tCtrl+S" gives the caption
// "&Save" and the automatic shortcut "Ctrl+S". Text without a tab keeps the automatic shortcut set
// earlier.
void CJQWControl::SetCaption(const CString& text)
{
    CString caption = text;
    CString shortcut = m_strShortcutTextAuto;
    const int tab = text.Find(u'\t');
    if (tab >= 0) {
        caption = text.Left(tab);
        shortcut = text.Mid(tab + 1);
    }
    if (caption != m_strCaption || shortcut != m_strShortcutTextAuto) {
        m_strCaption = caption;
        m_strShortcutTextAuto = shortcut;
        DelayLayout();
    }
}

void CJQWControl::SetCaptionFromResource(UINT id)
{
    CString text;
    if (GetResourceManager()->LoadString(text, id))
        SetCaption(text);
}

// Splits a resource prompt at line feeds into description, tooltip and caption. "Saves the
// file\nSave\n&Save" fills all three; a single part serves as both description and tooltip. The
// caption is set only if still empty, from the third part or else from the tooltip. An empty
// prompt changes nothing.
void CJQWControl::SetPrompt(const CString& prompt)
{
    if (prompt.IsEmpty())
        return;
    const int first = prompt.Find(u'\n');
    if (first < 0) {
        m_strDescriptionText = prompt;
        m_strTooltipText = prompt;
    } else {
        m_strDescriptionText = prompt.Left(first);
        const int second = prompt.Find(u'\n', first + 1);
        if (second < 0) {
            m_strTooltipText = prompt.Mid(first + 1);
        } else {
            m_strTooltipText = prompt.Mid(first + 1, second - first - 1);
            if (m_strCaption.IsEmpty())
                SetCaption(prompt.Mid(second + 1));
            return;
        }
    }
    if (m_strCaption.IsEmpty())
        SetCaption(m_strTooltipText);
}

// A changed id above 0 also loads the string resource of that number, which replaces description
// and tooltip when found. Texts meant to differ from the resource must therefore be set after the
// id.
void CJQWControl::SetID(int id)
{
    if (m_nId != id) {
        CString prompt;
        if (id > 0 && GetResourceManager()->LoadString(prompt, UINT(id)))
            SetPrompt(prompt);
        m_nId = id;
    }
}

// Drops the custom icon, caption and style together and has the bar lay out at once instead of
// later. Nothing happens when all three are already unset.
void CJQWControl::ResetCustomization()
{
    if (m_nCustomIconId != 0 || !m_strCustomCaption.IsEmpty() || m_nCustomStyle != -1) {
        m_nCustomIconId = 0;
        m_strCustomCaption.Empty();
        m_nCustomStyle = -1;
        if (m_pParent)
            m_pParent->OnRecalcLayout();
    }
}

LRESULT CJQWControl::NotifySite(UINT code)
{
    JQW_CONTROL_NOTIFY_RECORD record;
    return NotifySiteEx(code, &record);
}

// Offers the notification to the owner site in two steps, first as a direct message and then, if
// that returns 0, through command routing. A result of 0 can mean no parent, no site window, no
// handler, or a handler that answered 0; Execute treats them alike and sends WM_COMMAND.
LRESULT CJQWControl::NotifySiteEx(UINT code, JQW_CONTROL_NOTIFY_RECORD* record)
{
    if (!m_pParent)
        return 0;
    record->hwndFrom = nullptr;
    record->idFrom = UINT_PTR(m_nId);
    record->code = code;
    record->control = this;
    CWnd* site = m_pParent->GetOwnerSite();
    if (!site || !site->GetSafeHwnd())
        return 0;
    if (LRESULT result = site->SendMessage(JQWM_CONTROL_NOTIFY, WPARAM(m_nId), LPARAM(record)))
        return result;
    LRESULT routed = 0;
    // Routing expects the notify code in the low word and WM_NOTIFY in the high word. Handlers see
    // the record through an NMHDR pointer, so it has to begin with the same fields, and they leave
    // their answer in routed.
    AFX_NOTIFY notify { &routed, reinterpret_cast<NMHDR*>(record) };
    if (site->OnCmdMsg(UINT(m_nId), int(MAKELONG(code, WM_NOTIFY)), &notify, nullptr))
        return routed;
    return 0;
}

BOOL CJQWControl::IsCursorOver() const
{
    if (!m_pParent || !m_pParent->GetSafeHwnd())
        return FALSE;
    POINT point;
    ::GetCursorPos(&point);
    // The control's rectangle is in client coordinates of the bar, while the cursor position is in
    // screen coordinates.
    m_pParent->ScreenToClient(&point);
    return m_rcControl.PtInRect(point);
}

JQW_PAINT_CONTROL CJQWControl::GetPaintControl() const
{
    JQW_PAINT_CONTROL control;
    control.type = m_controlType;
    control.style = GetStyle();
    control.caption = GetCaption();
    control.shortcutText = GetShortcutText();
    control.rect = m_rcControl;
    control.iconSize = GetIconSize();
    control.buttonSize = GetButtonSize();
    control.width = m_nWidth;
    control.fixedWidth = m_nWidth;
    control.fixedHeight = m_nHeight;
    control.captionVisible = IsCaptionVisible() != FALSE;
    control.iconShown = GetImage(0) != nullptr; // the theme decides by style whether it shows
    control.defaultItem = m_bDefaultItem != FALSE;
    return control;
}

JQW_PAINT_STATE CJQWControl::GetPaintState() const
{
    JQW_PAINT_STATE state;
    state.selected = m_nSelected != 0;
    state.selection = m_nSelected;
    state.pressed = m_nPressed;
    state.enabled = GetEnabled() != FALSE;
    state.checked = GetChecked();
    state.popupOpen = IsPopupOpen() != FALSE;
    // Without a bar the control is painted as if on a normal bar docked at the top.
    state.barType = m_pParent ? m_pParent->GetType() : jqwBarTypeNormal;
    state.position = m_pParent ? m_pParent->GetPosition() : jqwBarTop;
    return state;
}

// Runs its own message loop until the button is released, the capture is lost or the control
// leaves the bar. With an interval set, the command is sent at once and on every timer tick while
// the pointer is inside; without one, it is executed once, on a release inside the rectangle.
void CJQWControl::TrackPress(CRect rect)
{
    CJQWCommandBar* bar = m_pParent;
    if (!bar || !bar->GetSafeHwnd())
        return;
    if (rect.IsRectEmpty())
        rect = m_rcControl;
    bar->SetSelected(m_nIndex);
    m_nPressed = 1;
    RedrawParent(FALSE);
    // Messages dispatched below can remove the control from its bar; this reference keeps it alive
    // until the matching release at the end.
    InternalAddRef();

    const BOOL popupBar = bar->GetPosition() == jqwBarPopup;
    const int interval = m_nExecuteOnPressInterval;
    auto send = [this] {
        if (m_nId == 0)
            return;
        // The parent is read again after the notification, since a handler may have detached the
        // control.
        if (NotifySite(JQW_CN_EXECUTE) == 0)
            if (CWnd* site = m_pParent ? m_pParent->GetOwnerSite() : nullptr)
                site->SendMessage(WM_COMMAND, WPARAM(m_nId), 0);
    };
    if (interval > 0) {
        bar->SetTimer(JQW_TIMER_EXECUTE_ON_PRESS, UINT(interval));
        send();
    }

    BOOL click = FALSE;
    BOOL havePoint = FALSE;
    CPoint last;
    // The handle is kept because it can still be tested after the window is destroyed.
    const HWND window = bar->GetSafeHwnd();
    ::SetCapture(window);
    while (::GetCapture() == window && m_pParent == bar) {
        MSG msg;
        // WM_QUIT is posted again so that the outer message loop also sees it and the program can
        // end.
        if (!::GetMessageW(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(int(msg.wParam));
            break;
        }
        // The capture can go while waiting for a message. The message already fetched is still
        // delivered, then the loop ends without a click.
        if (::GetCapture() != window) {
            ::DispatchMessageW(&msg);
            break;
        }
        if (msg.message == WM_LBUTTONUP) {
            if (msg.hwnd == window) {
                last = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
                havePoint = TRUE;
            }
            // A click needs the control still selected and the last known point inside. In a
            // rectangle from 0,0 to 22,22 a release at 21,5 counts and one at 22,5 does not, as
            // the right and bottom edges are outside.
            click = m_nSelected != 0 && (!havePoint || rect.PtInRect(last));
            break;
        }
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == JQW_TIMER_EXECUTE_ON_PRESS) {
            // Repeating pauses while the pointer is off the control and resumes when it returns,
            // because the timer keeps running.
            if (m_nSelected != 0)
                send();
            ::DispatchMessageW(&msg);
            continue;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == window) {
            last = CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            havePoint = TRUE;
            const BOOL inside = rect.PtInRect(last);
            if (inside != (m_nSelected != 0)) {
                // Set directly, not through SetSelected, so that the bar is not notified and keeps
                // this control as its selected index while the pointer wanders off and back.
                m_nSelected = inside ? 1 : 0;
                RedrawParent(FALSE);
            }
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }

    // A command sent from the loop may have destroyed the bar window, so the handle is checked
    // first.
    if (::IsWindow(window))
        ::KillTimer(window, JQW_TIMER_EXECUTE_ON_PRESS);
    m_nPressed = (click && interval <= 0 && !popupBar) ? 2 : 0;
    if (::GetCapture() == window)
        ::ReleaseCapture();
    // The bar is used only if the control still belongs to it; after a removal the local pointer
    // is merely compared.
    if (m_pParent == bar) {
        // Also when the press ended off the control, which then shows no selection: a bar that
        // kept holding it would find nothing to select when the pointer comes back (D510).
        if (bar->GetSelected() == m_nIndex)
            bar->SetSelected(-1);
        bar->SetStatusIndex(m_nIndex);
    }
    // With an interval the commands went out during the loop, and executing here would send one
    // too many.
    if (click && interval <= 0)
        Execute();
    else
        m_nPressed = 0;
    RedrawParent(FALSE);
    InternalRelease();
}

// Sends the command, or hands the id to a caller that waits for it. A control without a bar has
// nobody to notify and only plays the sound.
void CJQWControl::Execute()
{
    GetMenuSoundPlayer().Play(CJQWMenuSoundPlayer::kCommand);
    CJQWCommandBar* bar = m_pParent;
    m_nPressed = (bar && bar->GetPosition() != jqwBarPopup) ? 2 : 0;
    if (!bar) {
        m_nPressed = 0;
        return;
    }
    CJQWCommandBar* root = bar->GetRootParentBar();
    // A recursive root bar ends its own tracking. Otherwise the closePopups service shuts the open
    // menus if it is set, and the root's StopTracking is the fallback.
    auto endTracking = [&] {
        if (root->IsRecursive())
            root->StopTracking();
        else if (JQWCommandBarServices().closePopups) {
            JQWCommandBarServices().closePopups();
            // A command chosen from a menu leaves no menu title lit (the pointer may be far
            // away when the menu was opened by keys; a pointer over the bar lights it again).
            if (root != bar && root->GetType() == jqwBarTypeMenuBar && !root->IsTrackingMode())
                root->SetSelected(-1);
        } else
            root->StopTracking();
    };
    // A tracked menu whose caller wants the chosen id gets it here, and no notification or
    // WM_COMMAND is sent. The pointer is fetched before tracking ends and written afterwards.
    if (int* result = root->GetReturnCommand()) {
        endTracking();
        *result = m_nId;
        m_nPressed = 0;
        return;
    }
    // A command hidden in short menus, and the menu it was chosen from, count as used from now on.
    if (CJQWCommandBars* bars = bar->GetCommandBars()) {
        if (bars->IsCommandHidden(UINT(m_nId)))
            bars->SetCommandUsed(UINT(m_nId));
        if (const auto* popup = dynamic_cast<const CJQWPopupBar*>(bar))
            if (const CJQWControl* opener = popup->GetControlPopup(); opener && bars->IsCommandHidden(UINT(opener->GetID())))
                bars->SetCommandUsed(UINT(opener->GetID()));
    }
    InternalAddRef();
    // Menus close before the command is sent, so a handler that opens a dialog does not run
    // beneath an open menu. Controls that keep the menu open skip this.
    if (m_bCloseSubMenuOnClick)
        endTracking();
    if (m_nId != 0) {
        if (NotifySite(JQW_CN_EXECUTE) == 0)
            if (CWnd* site = bar->GetOwnerSite(); site && site->GetSafeHwnd())
                site->SendMessage(WM_COMMAND, WPARAM(m_nId), 0);
        // The control may have left its bar during the command, hence the test of the parent. If
        // the menu stayed open or the button still shows pressed, the press is cleared and the bar
        // updates its items, so changes made by the command show at once.
        if ((!m_bCloseSubMenuOnClick || m_nPressed) && m_pParent) {
            m_nPressed = 0;
            m_pParent->OnIdleUpdate();
            RedrawParent(FALSE);
        }
    }
    InternalRelease();
}
