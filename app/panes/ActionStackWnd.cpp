/*
 * Shows an action stack as a list that is also its working copy: LoadActions fills the rows from a
 * stack and BuildStack makes a new stack from them. Each row's item data points to a heap
 * StackRowData, which leads to an action or marks a heading; main actions stand under one heading
 * and post-process actions under a second one below it. PrepareInsertRow keeps that layout for
 * rows that are added or moved, and insertRowAt then makes the row. Drops arrive through
 * CActionStackDropTarget, which moves an action already listed and otherwise creates a new one.
 * The base list paints icons and the insertion mark, while the pane paints headings and the
 * picture for an empty list.
 */
#include "app/panes/ActionStackWnd.h"

#include "app/panes/ActionDragFormats.h"
#include "app/panes/PaneMenu.h"
#include "app/windows/MultiMsgBox.h"
#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/TextHelpers.h"
#include "engine/UnreadStep.h"
#include "platform/controls/CommonNotifications.h"
#include "platform/controls/ListView.h"
#include "toolkit/controls/AuxData.h"

#include "AppPaneResources.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr UINT IDB_ACTION_ICONS = 145;
constexpr UINT IDB_EMPTY_STACK = 150;
constexpr UINT IDR_STACK_MENU = 163;
constexpr UINT IDS_COLUMN_ACTION_NAME = 138;
constexpr UINT IDS_COLUMN_TARGET_TYPE = 139;
constexpr UINT IDS_COLUMN_PROPERTIES = 140;
constexpr UINT IDS_SUPER_ACTIONS = 141;
constexpr UINT IDS_MAIN_ACTIONS = 142;
constexpr UINT IDS_POST_PROCESS = 143;
constexpr UINT IDS_SINGLE_IMAGE_FILE = 144;
constexpr UINT IDS_SINGLE_TARGET = 145;
constexpr UINT IDS_RUN_STACK = 146;
constexpr UINT IDS_INVALID_PROPERTIES = 147;
// Counted in UTF-16 units: of a 60-unit value, the properties column shows the first 50.
constexpr size_t kMaxValueLength = 50;
// Has to exceed the highest index in kIconTable, which is 24.
constexpr int kIconCount = 25;

// The array size must equal the number of entries: a larger one would leave null keys at the end,
// which GetActionIconIndex would then compare as strings. The indexes are positions in the icon
// resource and have gaps, such as 12 to 14.
constexpr std::array<std::pair<const char16_t*, int>, 21> kIconTable { {
    { u"builtin__brightenimage", 0 }, { u"builtin__contrastimage", 1 }, { u"builtin__cropimage", 2 },
    { u"builtin__rotateimage", 3 }, { u"builtin__resizeimage", 4 }, { u"builtin__desaturateimage", 5 },
    { u"builtin__shadow", 6 }, { u"builtin__rrframe", 7 }, { u"builtin__addborder", 8 },
    { u"builtin__savefile", 9 }, { u"builtin_zipall", 10 }, { u"builtin_ftp", 11 },
    { u"builtin__watermark", 15 }, { u"builtin__sharpen", 16 }, { u"builtin__sepia", 18 },
    { u"builtin__flip", 19 }, { u"builtin__autocolor", 20 }, { u"builtin_imagegallery", 21 },
    { u"builtin_flickr", 22 }, { u"builtin_email", 23 }, { u"builtin__frame", 24 },
} };

// Folds only A to Z and leaves other characters alone, so the result does not depend on the
// locale.
std::u16string Lower(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return out;
}

// Passwords, keys and tokens of the post-process actions: the column shows that one is set,
// never what it is (the list is on screen and in screenshots).
bool IsSecretProperty(std::u16string_view name)
{
    const std::u16string lower = Lower(name);
    auto has = [&](std::u16string_view part) { return lower.find(part) != std::u16string::npos; };
    // Tested first because these names may also contain "pass": "PassiveMode" would otherwise be
    // masked as a password.
    if (has(u"protect") || has(u"passive"))
        return false;
    return has(u"pass") || has(u"authkey") || has(u"auth_token") || has(u"token") || has(u"secret");
}

StackRowData* RecordOf(LPARAM param) { return reinterpret_cast<StackRowData*>(param); }

} // namespace

// The match is exact and case-sensitive. An unknown type gives -1, which OnCustomDraw takes as a
// row without an icon.
int GetActionIconIndex(std::u16string_view typeKey)
{
    for (const auto& [key, index] : kIconTable)
        if (typeKey == key)
            return index;
    return -1;
}

int GetActionIconIndex(const CAction* action) { return action ? GetActionIconIndex(action->GetTypeKey()) : -1; }

// ---- CListrCtrlEx

IMPLEMENT_DYNAMIC(CListrCtrlEx, CListCtrl)

BEGIN_MESSAGE_MAP(CListrCtrlEx, CListCtrl)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CListrCtrlEx::OnCustomDraw)
END_MESSAGE_MAP()

void CListrCtrlEx::SetIconSize(int cx, int cy)
{
    m_iconWidth = cx;
    m_iconHeight = cy;
    // Ids run from 0 to 24 in order, so an image's place in the manager equals its index in
    // kIconTable.
    std::array<UINT, kIconCount> ids {};
    for (int i = 0; i < kIconCount; ++i)
        ids[size_t(i)] = UINT(i);
    m_imageManager.SetIconsFromResource(IDB_ACTION_ICONS, ids.data(), kIconCount, CSize(cx, cy));
    // The list owns the image list it shows and destroys it with itself; the one it showed
    // before is ours to destroy.
    HIMAGELIST rows = ImageList_Create(cx, cy, ILC_COLOR4, 0, 0);
    // The new image list holds no pictures; it only makes the control reserve room of the icon's
    // size in each row. OnCustomDraw paints the real icons from m_imageManager.
    auto old = reinterpret_cast<HIMAGELIST>(SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, LPARAM(rows)));
    if (old && old != rows)
        ImageList_Destroy(old);
}

// False lets the control draw the row itself. An override that returns true must have painted the
// whole row, because default drawing is then skipped.
bool CListrCtrlEx::OnPrePaintItem(int, CDC*, int, int, int, int) { return false; }

void CListrCtrlEx::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
    *result = 0;
    const DWORD stage = draw->nmcd.dwDrawStage;
    // Without this reply the control would send no notifications for single rows, and neither
    // headings nor icons would be painted.
    if (stage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    const int item = int(draw->nmcd.dwItemSpec);
    CDC* dc = CDC::FromHandle(draw->nmcd.hdc);
    // A row painted by OnPrePaintItem asks for no post-paint stage, so the icon code below does
    // not run for it. Other rows get their default text first and come back here afterwards.
    if (stage == CDDS_ITEMPREPAINT) {
        CRect bounds;
        GetItemRect(item, &bounds, LVIR_BOUNDS);
        *result = OnPrePaintItem(item, dc, bounds.left, bounds.top, bounds.right, bounds.bottom) ? CDRF_SKIPDEFAULT
                                                                                              : CDRF_NOTIFYPOSTPAINT;
        return;
    }
    if (stage != CDDS_ITEMPOSTPAINT)
        return;
    LVITEMW record {};
    record.mask = LVIF_IMAGE;
    record.iItem = item;
    GetItem(&record);
    CJQWImageManagerIcon* icon = record.iImage >= 0 ? m_imageManager.GetImage(UINT(record.iImage), m_iconWidth) : nullptr;
    // A negative m_nInsertRow means no mark. A value equal to the row count means below the last
    // row: with 4 rows, 4 matches no item, so row 3 draws the line along its bottom edge.
    if (m_nInsertRow >= 0) {
        CRect bounds;
        GetItemRect(item, &bounds, LVIR_BOUNDS);
        const int count = GetItemCount();
        const COLORREF mark = ::GetSysColor(COLOR_HIGHLIGHT);
        if (item == m_nInsertRow)
            dc->FillSolidRect(bounds.left, bounds.top, bounds.Width(), 2, mark);
        else if (item == count - 1 && m_nInsertRow == count)
            dc->FillSolidRect(bounds.left, bounds.bottom - 2, bounds.Width(), 2, mark);
    }
    // Comes after the mark, so a row without an icon still shows where the drop would go.
    if (!icon)
        return;
    CRect cell;
    GetItemRect(item, &cell, LVIR_ICON);
    icon->DrawNormalImage(dc->m_hDC, cell.left, cell.top);
    *result = CDRF_SKIPDEFAULT;
}

// ---- CActionStackDropTarget

namespace {

// Asks only whether a format is present. Whether the payload comes from this process is not
// checked until OnDrop reads it.
bool OffersActions(COleDataObject* data)
{
    return data && (data->IsDataAvailable(CLIPFORMAT(GetActionObjectFormat()))
                       || data->IsDataAvailable(CLIPFORMAT(GetActionsObjectFormat())));
}

void SetInsertRow(CActionStackWnd* pane, int row)
{
    // Drag-over calls keep coming while the cursor moves, so the list is repainted only when the
    // row really changes.
    if (pane->m_nInsertRow == row)
        return;
    pane->m_nInsertRow = row;
    pane->Invalidate();
}

} // namespace

DROPEFFECT CActionStackDropTarget::OnDragEnter(CWnd*, COleDataObject* data, DWORD, CPoint)
{
    return OffersActions(data) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

DROPEFFECT CActionStackDropTarget::OnDragOver(CWnd* window, COleDataObject* data, DWORD, CPoint point)
{
    if (!OffersActions(data))
        return DROPEFFECT_NONE;
    // The cast relies on the target being registered with a CActionStackWnd, as Init does by
    // passing the pane itself.
    auto* pane = static_cast<CActionStackWnd*>(window);
    LVHITTESTINFO hit {};
    hit.pt = point;
    int row = pane->HitTest(&hit);
    // Outside the rows the mark goes to the row count, which OnCustomDraw draws under the last
    // row.
    if (row < 0)
        row = pane->GetItemCount();
    SetInsertRow(pane, row);
    return DROPEFFECT_COPY;
}

void CActionStackDropTarget::OnDragLeave(CWnd* window)
{
    SetInsertRow(static_cast<CActionStackWnd*>(window), -2);
}

BOOL CActionStackDropTarget::OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT, CPoint point)
{
    auto* pane = static_cast<CActionStackWnd*>(window);
    // The single-action format is tried first, and when it is offered the list format is not
    // looked at, even if the payload is refused.
    if (data && data->IsDataAvailable(CLIPFORMAT(GetActionObjectFormat()))) {
        CAction* action = ReadActionObjectPayload(data);
        if (!action)
            return FALSE;
        // The mark is cleared before the rows change, so it cannot linger at an outdated position.
        SetInsertRow(pane, -2);
        LVHITTESTINFO hit {};
        hit.pt = point;
        const int hitRow = pane->HitTest(&hit);
        // An action already in this list is moved. Any other one serves as a prototype, from which
        // AddNewAction creates a fresh action of the same type.
        const int current = pane->FindActionRow(action);
        // MoveAction takes the row the action will have once its old row is gone. Dragging row 1
        // down onto row 3 passes 2, and the action lands directly before the row it was dropped
        // on. A hit of -1 passes through and means the end of the group.
        if (current >= 0)
            pane->MoveAction(hitRow > 0 ? hitRow - 1 : hitRow, current);
        else
            pane->AddNewAction(action, hitRow);
        return TRUE;
    }
    if (data && data->IsDataAvailable(CLIPFORMAT(GetActionsObjectFormat()))) {
        const std::vector<CAction*>* actions = ReadActionsObjectPayload(data);
        if (!actions)
            return FALSE;
        SetInsertRow(pane, -2);
        // The drop point plays no part here: each action goes to the end of its group, in the
        // order of the producer's list.
        for (CAction* action : *actions)
            if (action)
                pane->AddNewAction(action, -1);
        return TRUE;
    }
    return FALSE;
}

// ---- CActionStackWnd

IMPLEMENT_DYNAMIC(CActionStackWnd, CListrCtrlEx)

BEGIN_MESSAGE_MAP(CActionStackWnd, CListrCtrlEx)
    ON_WM_ERASEBKGND()
    ON_WM_DESTROY()
    ON_WM_LBUTTONDOWN()
    ON_NOTIFY_REFLECT(NM_DBLCLK, &CActionStackWnd::OnDblClick)
    ON_NOTIFY_REFLECT(NM_RCLICK, &CActionStackWnd::OnRightClick)
    ON_NOTIFY_REFLECT(LVN_BEGINDRAG, &CActionStackWnd::OnBeginDrag)
    ON_NOTIFY_REFLECT(LVN_ITEMCHANGING, &CActionStackWnd::OnItemChanging)
    ON_NOTIFY_REFLECT(LVN_DELETEITEM, &CActionStackWnd::OnDeleteItem)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CActionStackWnd::OnCustomDrawItems)
END_MESSAGE_MAP()

CActionStackWnd::CActionStackWnd()
{
    // The pane's pictures, menus and strings live in this table; the reference keeps it linked.
    static const void* volatile table = &AppPaneResources;
    (void)table;
    m_nInsertRow = -2;
    m_bModified = 0;
}

CActionStackWnd::~CActionStackWnd()
{
    // The window has to go while this object is still whole: OnDestroy frees the row records and
    // uses m_dropTarget, which no longer exists when a base destructor runs.
    if (m_hWnd)
        DestroyWindow();
}

void CActionStackWnd::Init()
{
    // The window must exist by now. Init is meant to run once per window, since each run adds
    // three more columns.
    m_dropTarget.Register(this);
    const std::pair<UINT, int> columns[] = { { IDS_COLUMN_ACTION_NAME, 150 }, { IDS_COLUMN_TARGET_TYPE, 150 },
        { IDS_COLUMN_PROPERTIES, 400 } };
    int index = 0;
    for (const auto& [textId, width] : columns) {
        std::u16string text = LoadStringText(textId);
        LVCOLUMNW column {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = LVCFMT_LEFT;
        column.cx = width;
        column.pszText = text.data();
        // The order of the columns is fixed by their users: insertRowAt writes columns 0 and 1,
        // UpdatePropertiesText writes column 2.
        column.iSubItem = index;
        InsertColumn(index++, &column);
    }
    SetIconSize(22, 22);
    m_emptyPicture.Load(IDB_EMPTY_STACK);
    // The first argument is a mask, so the other extended styles stay as they are.
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
}

// Null stands for a row out of range, a heading, or a row whose record is not set yet, so callers
// can loop over all rows and skip nulls. No reference is added for the caller.
CAction* CActionStackWnd::GetRowAction(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return nullptr;
    const StackRowData* record = RecordOf(GetItemData(row));
    return record ? record->action : nullptr;
}

int CActionStackWnd::GetRowKind(int row) const
{
    if (row < 0 || row >= GetItemCount())
        return -1;
    const StackRowData* record = RecordOf(GetItemData(row));
    return record ? record->kind : -1;
}

int CActionStackWnd::selectedRow() const
{
    // Searches from before the first row and gives -1 when nothing is selected, which GetRowAction
    // turns into null.
    return int(SendMessage(LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
}

CAction* CActionStackWnd::GetSelectedAction() const { return GetRowAction(selectedRow()); }

int CActionStackWnd::FindActionRow(const CAction* action) const
{
    if (!action)
        return -1;
    // Compares ids rather than addresses, so a different object with the same id also counts as
    // found.
    const std::u16string id = action->GetId();
    for (int row = 0; row < GetItemCount(); ++row) {
        const CAction* candidate = GetRowAction(row);
        if (candidate && candidate->GetId() == id)
            return row;
    }
    return -1;
}

bool CActionStackWnd::HasActionOfType(std::u16string_view typeKey) const
{
    for (int row = 0; row < GetItemCount(); ++row) {
        const CAction* action = GetRowAction(row);
        if (action && action->GetTypeKey() == typeKey)
            return true;
    }
    return false;
}

// Looked up afresh on each call, because insertions and deletions shift the headings.
int CActionStackWnd::FindMainGroupRow() const
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (!GetRowAction(row) && GetRowKind(row) == StackRowData::KIND_MAIN_GROUP)
            return row;
    return -1;
}

int CActionStackWnd::FindPostProcessGroupRow() const
{
    for (int row = 0; row < GetItemCount(); ++row)
        if (!GetRowAction(row) && GetRowKind(row) == StackRowData::KIND_POSTPROCESS_GROUP)
            return row;
    return -1;
}

int CActionStackWnd::CountMainActions(bool unreadSteps) const
{
    int count = 0;
    // With unreadSteps false, actions that CUnreadStep::Is recognises are left out of the count.
    for (int row = 0; row < GetItemCount(); ++row)
        if (const CAction* action = GetRowAction(row);
            action && !action->IsPostProcess() && (unreadSteps || !CUnreadStep::Is(action)))
            ++count;
    return count;
}

int CActionStackWnd::CountPostProcessActions() const
{
    int count = 0;
    for (int row = 0; row < GetItemCount(); ++row)
        if (const CAction* action = GetRowAction(row); action && action->IsPostProcess())
            ++count;
    return count;
}

std::u16string CActionStackWnd::GetTargetTypeText(const CAction* action) const
{
    // Tested before the image type, so a post-process action that is also a CActionImage is
    // labelled as post-process. A null action falls through to the last text.
    if (action && action->IsPostProcess())
        return LoadStringText(IDS_POST_PROCESS);
    if (dynamic_cast<const CActionImage*>(action))
        return LoadStringText(IDS_SINGLE_IMAGE_FILE);
    return LoadStringText(IDS_SINGLE_TARGET);
}

void CActionStackWnd::UpdatePropertiesText(int row)
{
    CAction* action = GetRowAction(row);
    if (!action)
        return;
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;
    // The two lists are read in parallel up to the length of names, so EnumerateProperties must
    // supply a value for each name.
    action->EnumerateProperties(names, values);
    std::u16string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i)
            text += u',';
        text += names[i];
        text += u'=';
        // A set secret shows four asterisks whatever its length, and an empty one shows nothing.
        // Width 800 and a set Password give "Width=800,Password=****".
        if (IsSecretProperty(names[i]))
            text += values[i].empty() ? u"" : u"****";
        else
            text += values[i].substr(0, kMaxValueLength);
    }
    SetItemText(row, 2, text.c_str());
}

void CActionStackWnd::insertGroupRow(int row, int kind)
{
    auto* record = new StackRowData;
    record->InitForGroup(LoadStringText(kind == StackRowData::KIND_MAIN_GROUP ? IDS_MAIN_ACTIONS : IDS_SUPER_ACTIONS),
        kind);
    LVITEMW item {};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
    item.iItem = row;
    // This text is not seen: OnPrePaintItem paints the record's caption instead and skips the
    // default drawing.
    item.pszText = const_cast<WCHAR*>(u"GROUP");
    item.iImage = -1;
    item.lParam = LPARAM(record);
    // Once inserted, the row owns the record and OnDeleteItem frees it. If the insertion fails
    // there is no row to do so.
    if (InsertItem(&item) < 0)
        delete record;
}

// Returns the row at which the action may go without leaving its group, and adds the group's
// heading if it is missing. With headings at 0 and 3 and actions at 1, 2 and 4, a main action
// asked for at 0 gets 1, at 2 gets 2, and at 4 or -1 gets 3. A post-process action asked for at 1
// gets 4.
int CActionStackWnd::PrepareInsertRow(CAction* action, int row)
{
    int group;
    int end;
    if (action->IsPostProcess()) {
        group = FindPostProcessGroupRow();
        if (group < 0) {
            group = GetItemCount();
            insertGroupRow(group, StackRowData::KIND_POSTPROCESS_GROUP);
        }
        end = GetItemCount();
    } else {
        group = FindMainGroupRow();
        if (group < 0) {
            // Always at the top, so the main group stays above the post-process group even when
            // that one was created first.
            group = 0;
            insertGroupRow(0, StackRowData::KIND_MAIN_GROUP);
        }
        end = FindPostProcessGroupRow();
        if (end < 0)
            end = GetItemCount();
    }
    // Has to come before the next test, which would take -1 for a row above the heading and put
    // the action first instead of last.
    if (row == -1)
        return end;
    if (row <= group)
        return group + 1;
    if (row < end)
        return row;
    return end;
}

void CActionStackWnd::insertRowAt(CAction* action, int row)
{
    const std::u16string name = action->GetName();
    LVITEMW item {};
    item.mask = LVIF_TEXT | LVIF_IMAGE;
    item.iItem = row;
    item.pszText = const_cast<WCHAR*>(name.c_str());
    item.iImage = GetActionIconIndex(action);
    // The index that comes back is used from here on, because the control appends the row when the
    // requested index lies past the end.
    row = InsertItem(&item);
    // No record has been allocated yet, so a failed insertion leaves nothing to free.
    if (row < 0)
        return;
    SetItemText(row, 1, GetTargetTypeText(action).c_str());
    auto* record = new StackRowData;
    record->InitForAction(action);
    LVITEMW data {};
    data.mask = LVIF_PARAM;
    data.iItem = row;
    data.lParam = LPARAM(record);
    SendMessage(LVM_SETITEMW, 0, LPARAM(&data));
    // Must follow the LVM_SETITEMW call, since it finds the action through the record stored
    // there.
    UpdatePropertiesText(row);
    m_bModified = 1;
}

void CActionStackWnd::InsertActionRow(CAction* action, int row)
{
    if (!action)
        return;
    insertRowAt(action, PrepareInsertRow(action, row));
}

CAction* CActionStackWnd::AddNewAction(CAction* prototype, int row)
{
    if (!prototype)
        return nullptr;
    // Only the type key is taken from the prototype; its property values are not copied.
    CAction* action = CreateActionByType(prototype->GetTypeKey());
    if (!action)
        return nullptr;
    const bool wasEmpty = GetItemCount() == 0;
    InsertActionRow(action, row);
    // Gives up the creation reference. From here the row's record has to keep the action alive,
    // and the caller must not release the returned pointer.
    action->Release();
    // The picture for an empty list is painted beyond the new rows, so the whole client area has
    // to be redrawn.
    if (wasEmpty)
        Invalidate();
    return action;
}

void CActionStackWnd::MoveAction(int newRow, int current)
{
    if (newRow == current)
        return;
    CAction* action = GetRowAction(current);
    if (!action)
        return;
    // Worked out while the old row is still in place, so for a move downwards it has to be read as
    // the index after the deletion.
    int target = PrepareInsertRow(action, newRow);
    // A main action taken from above the "Super Actions" row and sent to the end of its group
    // would otherwise land below that row, among the post-process actions.
    const int postGroup = FindPostProcessGroupRow();
    // Example: headings at 0 and 4, main actions at 1 to 3. Sending row 1 to the end gives 4,
    // corrected to 3. After the deletion the second heading is at 3, and inserting there puts the
    // action just above it.
    if (!action->IsPostProcess() && postGroup >= 0 && target == postGroup && current < target)
        target = postGroup - 1;
    // Catches the last main action being sent to the end of its own group, which needs no change.
    if (target == current)
        return;
    // DeleteItem makes OnDeleteItem free the row's record at once; this reference keeps the action
    // alive until the new row has its own record.
    action->AddRef();
    DeleteItem(current);
    insertRowAt(action, target);
    action->Release();
    // The selection went with the old row. The new row is searched for because the control may
    // have placed it at another index than the target.
    const int row = FindActionRow(action);
    if (row >= 0)
        SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    m_bModified = 1;
}

bool CActionStackWnd::RemoveSelectedAction()
{
    const int row = selectedRow();
    if (row >= 0) {
        DeleteItem(row);
        m_bModified = 1;
    }
    // Runs even when nothing was selected. A heading without actions is removed, so a list that
    // loses its last action has no rows left at all.
    if (CountPostProcessActions() == 0)
        if (const int group = FindPostProcessGroupRow(); group >= 0)
            DeleteItem(group);
    if (CountMainActions() == 0)
        if (const int group = FindMainGroupRow(); group >= 0)
            DeleteItem(group);
    return row >= 0;
}

void CActionStackWnd::LoadActions(CActionStack* stack)
{
    // The control reports each removed row, and OnDeleteItem frees its record.
    DeleteAllItems();
    m_bModified = 1;
    // Kept only to be handed on: BuildStack writes the count into the new stack, so it survives
    // the way through the list.
    m_stackFileErrors = stack ? stack->GetLoadErrorCount() : 0;
    if (!stack)
        return;
    // Appending keeps the stack's order within each group but separates the groups: main A,
    // post-process P, main B are listed as A, B, P.
    for (int i = 0; i < stack->GetActionCount(); ++i)
        InsertActionRow(stack->GetAction(i), -1);
    Invalidate();
}

// Returns a new stack that the caller has to dispose of. The list itself stays unchanged.
CActionStack* CActionStackWnd::BuildStack()
{
    auto* stack = new CActionStack;
    for (int row = 0; row < GetItemCount(); ++row)
        if (CAction* action = GetRowAction(row))
            stack->InsertAction(action, row);
    stack->SetLoadErrorCount(m_stackFileErrors);
    return stack;
}

bool CActionStackWnd::EditSelectedProperties()
{
    const int row = selectedRow();
    CAction* action = GetRowAction(row);
    if (!action)
        return false;
    // When EditProperties returns false, the row text and the modified flag stay as they were.
    if (!action->EditProperties(1, m_hWnd))
        return false;
    // The dialog may have run a loop in which rows changed; refresh the action's own row.
    const int now = FindActionRow(action);
    if (now >= 0)
        UpdatePropertiesText(now);
    m_bModified = 1;
    return true;
}

// Checks all actions before showing anything, so the user gets the problems of the whole stack in
// one box. The outcome depends on the collected lines, so Validate has to describe at least one
// problem when it fails.
bool CActionStackWnd::ValidateActions()
{
    CStringArray lines;
    int count = 0;
    for (int row = 0; row < GetItemCount(); ++row) {
        CAction* action = GetRowAction(row);
        if (!action)
            continue;
        std::vector<std::u16string> problems;
        if (action->Validate(problems))
            continue;
        for (const std::u16string& problem : problems) {
            lines.Add(CString((action->GetName() + u": " + problem).c_str()));
            ++count;
        }
    }
    if (count == 0)
        return true;
    CMultiMsgBox box(this);
    box.m_lines.Copy(lines);
    box.m_strTitle = CString(LoadStringText(IDS_RUN_STACK).c_str());
    box.m_strHeader = CString(LoadStringText(IDS_INVALID_PROPERTIES).c_str());
    box.DoModal();
    return false;
}

bool CActionStackWnd::OnPrePaintItem(int item, CDC* dc, int left, int top, int right, int bottom)
{
    const int kind = GetRowKind(item);
    if (kind != StackRowData::KIND_MAIN_GROUP && kind != StackRowData::KIND_POSTPROCESS_GROUP)
        return false;
    // The record cannot be null here: GetRowKind gives -1 for a row without one, and the test
    // above has returned by then.
    const StackRowData* record = RecordOf(GetItemData(item));
    // The font, background mode and colours set below belong to the control's own drawing too, so
    // they are put back at the end.
    const int saved = dc->SaveDC();
    dc->SelectObject(&GetGlobalAuxData().fontBold);
    const std::u16string caption = record->GetText();
    const CSize extent = dc->GetTextExtent(caption.c_str(), int(caption.size()));
    const int height = bottom - top;
    // Centres the caption vertically: for a row from 48 to 72 and text 14 high, the top is 48 + 12
    // - 7 = 53.
    CRect text(left + 5, top + height / 2 - extent.cy / 2, right + 5, bottom);
    dc->SetBkMode(TRANSPARENT);
    dc->DrawText(caption.c_str(), int(caption.size()), &text, DT_LEFT);
    dc->FillSolidRect(left, bottom - 1, right - left, 1, RGB(100, 100, 100));
    dc->RestoreDC(saved);
    return true;
}

BOOL CActionStackWnd::PreTranslateMessage(MSG* msg)
{
    // The removal is left to the parent, and a zero reply lets the key go on to the control. The
    // window test leaves Delete alone when it is meant for a child window, such as an edit box.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_DELETE && msg->hwnd == m_hWnd) {
        CWnd* parent = GetParent();
        if (parent && parent->SendMessage(WM_VORNALT_REMOVE_SELECTED_ACTION, 0, 0))
            return TRUE;
    }
    return CListrCtrlEx::PreTranslateMessage(msg);
}

BOOL CActionStackWnd::OnEraseBkgnd(CDC* dc)
{
    // When the picture does not take over the erasing, the control's own erasing runs.
    return m_emptyPicture.Erase(*this, dc) ? TRUE : BOOL(Default());
}

void CActionStackWnd::OnCustomDrawItems(NMHDR* header, LRESULT* result)
{
    if (m_emptyPicture.CustomDraw(*this, reinterpret_cast<const NMLVCUSTOMDRAW*>(header))) {
        *result = CDRF_SKIPDEFAULT;
        return;
    }
    // This class's entry for NM_CUSTOMDRAW hides the one in the base class's message map, so the
    // base handler has to be called explicitly.
    OnCustomDraw(header, result);
}

void CActionStackWnd::OnDestroy()
{
    // The records go here rather than through the reflected deletions: the parent may already be
    // on its way out and no longer reflect them.
    for (int row = 0; row < GetItemCount(); ++row) {
        StackRowData* record = RecordOf(GetItemData(row));
        // The item data is set to zero before the record is freed. If a deletion is reflected
        // after all, OnDeleteItem gets null and does not free the record twice.
        LVITEMW data {};
        data.mask = LVIF_PARAM;
        data.iItem = row;
        SendMessage(LVM_SETITEMW, 0, LPARAM(&data));
        delete record;
    }
    DeleteAllItems();
    // Done while the window handle is still valid, which revoking a drop target needs.
    m_dropTarget.Revoke();
    CListrCtrlEx::OnDestroy();
}

void CActionStackWnd::OnLButtonDown(UINT keys, CPoint point)
{
    LVHITTESTINFO hit {};
    hit.pt = point;
    const int row = HitTest(&hit);
    // A click on a heading does not reach the control, so the current selection stays as it is.
    if (row >= 0 && !GetRowAction(row) && GetRowKind(row) != StackRowData::KIND_ACTION)
        return;
    CListrCtrlEx::OnLButtonDown(keys, point);
}

void CActionStackWnd::OnDblClick(NMHDR*, LRESULT* result)
{
    EditSelectedProperties();
    *result = 0;
}

void CActionStackWnd::OnRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    TrackPaneMenu(IDR_STACK_MENU, this);
}

void CActionStackWnd::OnBeginDrag(NMHDR*, LRESULT* result)
{
    *result = 0;
    CAction* action = GetSelectedAction();
    if (!action)
        return;
    HGLOBAL block = MakeActionObjectPayload(action);
    if (!block)
        return;
    COleDataSource source;
    // The source owns the block from here on, so it is not freed in this function.
    source.CacheGlobalData(CLIPFORMAT(GetActionObjectFormat()), block);
    POINT at {};
    ::GetCursorPos(&at);
    // A square of 10 by 10 pixels around the cursor, so that a slight shake of the hand does not
    // at once count as a drag: for a cursor at (200, 300) it runs from (195, 295) to (205, 305).
    const RECT start { at.x - 5, at.y - 5, at.x + 5, at.y + 5 };
    // The row holds the action while the drag runs; a drop that moves it keeps a reference.
    action->AddRef();
    // Returns only after the drop or a cancel, so the address in the payload is used while the
    // action is held. A drop on this same list runs OnDrop and MoveAction inside this call.
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start);
    action->Release();
}

void CActionStackWnd::OnItemChanging(NMHDR* header, LRESULT* result)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    *result = 0;
    // Only a change that selects a row is of interest; deselecting a row or storing its item data
    // passes.
    if (change->uChanged != LVIF_STATE || !(change->uNewState & LVIS_SELECTED))
        return;
    const StackRowData* record = RecordOf(change->lParam);
    // A result of 1 refuses the change, so headings cannot be selected by keyboard or from code
    // either, and the selected row belongs to an action.
    if (record && !record->action)
        *result = 1;
}

void CActionStackWnd::OnDeleteItem(NMHDR* header, LRESULT* result)
{
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Runs during DeleteItem and DeleteAllItems, so a pointer to the row's record is invalid as
    // soon as those calls return.
    delete RecordOf(change->lParam);
    *result = 0;
}
