/*
 * Fills a tree with prototype actions and offers them to the stack, either as a drag or through a
 * command sent to the parent. Init builds the groups from a fixed table and stores each prototype
 * as a counted reference in its item's data, from where tooltips, drags and selection read it
 * back. The icons are held twice: an image list for the control itself and an image manager whose
 * copies are painted over the control's own after an item is drawn. The references end in the
 * reflected item deletion or in OnDestroy, which clears the item data first so that neither
 * releases one twice.
 */
#include "app/panes/AvailableActionsTreeWnd.h"

#include "app/panes/ActionDragFormats.h"
#include "app/panes/ActionStackWnd.h"
#include "app/panes/PaneMenu.h"
#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "engine/TextHelpers.h"
#include "platform/controls/CommonNotifications.h"
#include "platform/controls/TreeView.h"

#include "AppPaneResources.h"

#include <array>

namespace {

constexpr UINT IDB_ACTION_ICONS = 145;
constexpr UINT IDR_ACTIONS_MENU = 164;
constexpr int kIconCount = 25;

struct Group {
    UINT captionId;
    // Cell index in the icon bitmap; the same number serves the image list and the image manager.
    int icon;
    std::vector<const char16_t*> typeKeys;
};

const std::array<Group, 3>& Groups()
{
    // Table order is display order, since Init appends each group and each action after the last
    // one.
    static const std::array<Group, 3> groups { {
        { 291, 14, { u"builtin__brightenimage", u"builtin__contrastimage", u"builtin__cropimage",
            u"builtin__rotateimage", u"builtin__resizeimage", u"builtin__desaturateimage", u"builtin__shadow",
            u"builtin__rrframe", u"builtin__addborder", u"builtin__watermark", u"builtin__sharpen",
            u"builtin__sepia", u"builtin__flip", u"builtin__autocolor", u"builtin__frame" } },
        { 148, 12, { u"builtin__savefile" } },
        { 141, 13, { u"builtin_imagegallery", u"builtin_zipall", u"builtin_ftp", u"builtin_flickr",
            u"builtin_email" } },
    } };
    return groups;
}

} // namespace

DROPEFFECT CAvailableActionsTreeDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return RefuseDrag(); }

DROPEFFECT CAvailableActionsTreeDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return RefuseDrag(); }

IMPLEMENT_DYNAMIC(CAvailableActionsTreeWnd, CJQTreeCtrl)

BEGIN_MESSAGE_MAP(CAvailableActionsTreeWnd, CJQTreeCtrl)
    ON_WM_DESTROY()
    ON_NOTIFY_REFLECT(TVN_BEGINDRAGW, &CAvailableActionsTreeWnd::OnBeginDrag)
    ON_NOTIFY_REFLECT(NM_CUSTOMDRAW, &CAvailableActionsTreeWnd::OnCustomDrawItems)
    ON_NOTIFY_REFLECT(NM_RCLICK, &CAvailableActionsTreeWnd::OnRightClick)
    ON_WM_RBUTTONDOWN()
END_MESSAGE_MAP()

CAvailableActionsTreeWnd::CAvailableActionsTreeWnd()
{
    // The pane's pictures, menus and strings live in this table; the reference keeps it linked.
    static const void* volatile table = &AppPaneResources;
    (void)table;
}

CAvailableActionsTreeWnd::~CAvailableActionsTreeWnd()
{
    // Destroyed while the object is still of this class, so that the message map still reaches
    // OnDestroy and the prototypes are released; in a base destructor it would not.
    if (m_hWnd)
        DestroyWindow();
}

void CAvailableActionsTreeWnd::Init()
{
    // The window must already be attached: the drop target, the tooltip and the tree messages
    // below all work on its handle.
    m_dropTarget.Register(this);
    if (m_toolTip.CreateTipWindow(this)) {
        m_toolTip.ApplyStandardLook();
        m_toolTip.AddWindowTool(this, HtmlText());
    }
    SetImageLists();
    for (const Group& group : Groups()) {
        const std::u16string caption = LoadStringText(group.captionId);
        HTREEITEM parent = InsertItem(caption.c_str(), group.icon, group.icon, TVI_ROOT, TVI_LAST);
        for (const char16_t* typeKey : group.typeKeys) {
            CAction* prototype = CreateActionByType(typeKey);
            // A type key for which no action can be made leaves no item, and its group still
            // appears.
            if (!prototype)
                continue;
            AddPrototype(parent, GetActionIconIndex(prototype), prototype);
        }
    }
}

void CAvailableActionsTreeWnd::SetImageLists()
{
    // Drops an earlier list first, so a repeated call can create a new one in the same member.
    m_imageList.DeleteImageList();
    if (!m_imageList.Create(IDB_ACTION_ICONS, 22, 0, RGB(0, 0, 0)))
        return;
    SendMessage(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(m_imageList.GetSafeHandle()));
    std::array<UINT, kIconCount> ids {};
    // Each icon's id equals its cell index (0 to 24), so the image index of a tree item can be
    // used directly as the id when painting.
    for (int i = 0; i < kIconCount; ++i)
        ids[size_t(i)] = UINT(i);
    m_imageManager.SetIconsFromResource(IDB_ACTION_ICONS, ids.data(), kIconCount, CSize(22, 22));
}

HTREEITEM CAvailableActionsTreeWnd::AddPrototype(HTREEITEM group, int iconIndex, CAction* prototype)
{
    const std::u16string name = prototype->GetName();
    HTREEITEM item = InsertItem(name.c_str(), iconIndex, iconIndex, group, TVI_LAST);
    // The reference was handed over with the call, so a failed insertion has to give it up here or
    // the prototype would leak.
    if (!item) {
        prototype->Release();
        return nullptr;
    }
    SetItemData(item, DWORD_PTR(prototype));
    return item;
}

CAction* CAvailableActionsTreeWnd::GetPrototype(HTREEITEM item) const
{
    // Group items are inserted without item data, which reads back as zero and so as null.
    return item ? reinterpret_cast<CAction*>(GetItemData(item)) : nullptr;
}

int CAvailableActionsTreeWnd::GetSelectedPrototypes(std::vector<CAction*>& prototypes) const
{
    for (HTREEITEM item = GetFirstSelectedItem(); item; item = GetNextSelectedItem(item)) {
        if (CAction* prototype = GetPrototype(item)) {
            prototype->AddRef();
            prototypes.push_back(prototype);
        }
    }
    // Counts entries the vector already held as well; callers here pass an empty one.
    return int(prototypes.size());
}

std::u16string CAvailableActionsTreeWnd::GetTooltipText(const CAction* prototype)
{
    return u"<font size=\"1.2em\"><b>" + prototype->GetName() + u"</b></font><br>" + prototype->GetDescription();
}

BOOL CAvailableActionsTreeWnd::PreTranslateMessage(MSG* msg)
{
    // Enter on the chosen actions adds them, as a double click does ("Add Action To Stack").
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && msg->hwnd == m_hWnd) {
        std::vector<CAction*> prototypes;
        GetSelectedPrototypes(prototypes);
        const bool any = !prototypes.empty();
        // Only whether there are any matters here, so the references go back at once; the command
        // carries no prototypes. With nothing but group items selected, Enter passes on to the
        // tree.
        for (CAction* prototype : prototypes)
            prototype->Release();
        if (any) {
            constexpr UINT kAddActionCommand = 32806;
            GetParent()->SendMessage(WM_COMMAND, kAddActionCommand, 0);
            return TRUE;
        }
    }
    if (msg->message == WM_MOUSEMOVE && msg->hwnd == m_hWnd) {
        // The coordinates are signed: while the mouse is captured they can be negative, and
        // without the cast -1 would read as 65535.
        const CPoint point(short(LOWORD(msg->lParam)), short(HIWORD(msg->lParam)));
        HTREEITEM item = HitTest(point);
        if (const CAction* prototype = GetPrototype(item)) {
            CRect row;
            GetItemRect(item, &row, FALSE);
            // The window has one tool at a time, and it is replaced by one bounded to the hovered
            // row, so the tip's text belongs to that row. Over a group item or empty space the
            // last tool stays as it was.
            m_toolTip.RemoveWindowTools(this);
            m_toolTip.AddWindowTool(this, GetTooltipText(prototype), &row);
        }
    }
    if (m_toolTip.m_hWnd && m_toolTip.RelayMessage(msg))
        return TRUE;
    return CJQTreeCtrl::PreTranslateMessage(msg);
}

BOOL CAvailableActionsTreeWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // The toolkit tree takes the item deletions for its own bookkeeping; the prototypes go too.
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // The old item's data is zero for a group item and for one already cleared by
        // releasePrototypes, so neither is released here.
        if (header && header->code == TVN_DELETEITEMW) {
            const auto* change = reinterpret_cast<const NMTREEVIEWW*>(header);
            if (auto* prototype = reinterpret_cast<CAction*>(change->itemOld.lParam))
                prototype->Release();
        }
    }
    return CJQTreeCtrl::OnChildNotify(message, wParam, lParam, result);
}

void CAvailableActionsTreeWnd::OnBeginDrag(NMHDR* header, LRESULT* result)
{
    *result = 0;
    const auto* drag = reinterpret_cast<const NMTREEVIEWW*>(header);
    std::vector<CAction*> prototypes;
    // The references are held until the end of the method, past DoDragDrop, which returns only
    // when the drag is over.
    const int count = GetSelectedPrototypes(prototypes);
    HGLOBAL block = nullptr;
    UINT format = 0;
    if (count == 1) {
        block = MakeActionObjectPayload(GetPrototype(drag->itemNew.hItem));
        format = GetActionObjectFormat();
    } else if (count > 1) {
        block = MakeActionsObjectPayload(&prototypes);
        format = GetActionsObjectFormat();
    }
    if (block) {
        COleDataSource source;
        source.CacheGlobalData(CLIPFORMAT(format), block);
        POINT at {};
        ::GetCursorPos(&at);
        // The drag begins once the cursor leaves this box: from a press at (200, 100) it spans 195
        // to 205 and 95 to 105, so a slight tremble does not start one.
        const RECT start { at.x - 5, at.y - 5, at.x + 5, at.y + 5 };
        source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start);
    }
    for (CAction* prototype : prototypes)
        prototype->Release();
}

void CAvailableActionsTreeWnd::OnCustomDrawItems(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
    if (!draw) {
        *result = -1;
        return;
    }
    *result = 0;
    // Each stage asks for the next: the tree's prepaint requests item notifications, an item's
    // prepaint requests its postpaint, and only there is the icon drawn, after the control has
    // finished the row.
    switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    case CDDS_ITEMPREPAINT:
        *result = CDRF_NOTIFYPOSTPAINT;
        return;
    case CDDS_ITEMPOSTPAINT:
        break;
    default:
        return;
    }
    if (!m_imageList.GetSafeHandle())
        return;
    IMAGEINFO info {};
    if (!m_imageList.GetImageInfo(0, &info))
        return;
    const int width = info.rcImage.right - info.rcImage.left;
    auto item = reinterpret_cast<HTREEITEM>(draw->nmcd.dwItemSpec);
    CRect text;
    if (!GetItemRect(item, &text, TRUE))
        return;
    // The icon cell ends 3 pixels left of the text: with text at 60 and a width of 22 it runs from
    // 35 to 57. It is filled with the window colour first, because blending over the control's own
    // icon would show both.
    CRect cell(text.left - width, text.top, text.left, text.bottom);
    cell.OffsetRect(-3, 0);
    CDC* dc = CDC::FromHandle(draw->nmcd.hdc);
    dc->FillSolidRect(&cell, ::GetSysColor(COLOR_WINDOW));
    TVITEMW record {};
    record.mask = TVIF_HANDLE | TVIF_IMAGE;
    record.hItem = item;
    SendMessage(TVM_GETITEMW, 0, LPARAM(&record));
    if (CJQWImageManagerIcon* icon = m_imageManager.GetImage(UINT(record.iImage), width))
        icon->DrawNormalImage(dc->m_hDC, cell.left, cell.top);
}

void CAvailableActionsTreeWnd::OnRightClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    TrackPaneMenu(IDR_ACTIONS_MENU, this);
}

// The row's tip names its action anywhere on the row, so a press in the blank right of a short
// name is a press on that action, not on the tree's empty part (D708).
HTREEITEM CAvailableActionsTreeWnd::RowRightOfName(CPoint point)
{
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    return item && (flags & TVHT_ONITEMRIGHT) ? item : nullptr;
}

BOOL CAvailableActionsTreeWnd::HandleMouseDown(BOOL left, UINT keys, CPoint point)
{
    // Without multiple selection the press goes to the toolkit tree unchanged, as does one that is
    // not right of a name.
    HTREEITEM item = m_bMultiSelect ? RowRightOfName(point) : nullptr;
    if (!item)
        return CJQTreeCtrl::HandleMouseDown(left, keys, point);
    SelectOnClick(item, left, keys);
    TrackClick(item, left, keys, point);
    return m_bClickDone;
}

void CAvailableActionsTreeWnd::OnRButtonDown(UINT keys, CPoint point)
{
    HTREEITEM item = RowRightOfName(point);
    if (!item) {
        CJQTreeCtrl::OnRButtonDown(keys, point);
        return;
    }
    // A press on an item already selected keeps the whole selection for the menu; on another item
    // it becomes the only one selected.
    if (!IsSelected(item)) {
        SetAllSelected(FALSE);
        SelectItemEx(item);
    }
    // The control still needs the message, as its own handling of it sends the NM_RCLICK that
    // opens the menu.
    Default();
}

void CAvailableActionsTreeWnd::releasePrototypes(HTREEITEM first)
{
    // Walks the siblings from the given item and goes down into the children of each; a null start
    // ends the recursion.
    for (HTREEITEM item = first; item; item = GetNextSiblingItem(item)) {
        releasePrototypes(GetChildItem(item));
        if (CAction* prototype = GetPrototype(item)) {
            // Cleared before the release, so that the deletion notifications from DeleteAllItems
            // find no pointer to release again.
            SetItemData(item, 0);
            prototype->Release();
        }
    }
}

void CAvailableActionsTreeWnd::OnDestroy()
{
    m_dropTarget.Revoke();
    if (m_toolTip.m_hWnd)
        m_toolTip.DestroyWindow();
    // The prototypes go here rather than through the reflected deletions: the parent may already
    // be on its way out and no longer reflect them.
    releasePrototypes(GetRootItem());
    DeleteAllItems();
    CJQTreeCtrl::OnDestroy();
}
