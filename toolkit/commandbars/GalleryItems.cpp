/*
 * Holds a gallery's items in order and draws them. The collection owns one reference to each item
 * and gives it up on removal, and it keeps each item's index and back pointer in step with the
 * list. An item draws itself with the paint manager's colours and font, and asks its collection
 * for a size if it has none of its own. A draw hook on the collection can take over the drawing.
 */
#include "toolkit/commandbars/GalleryItems.h"

#include "platform/framework/DC.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/ControlGallery.h"
#include "toolkit/commandbars/GalleryPaintManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/images/ImageManager.h"

// One nonzero side is enough to count as an own size: (0, 30) is a whole-row item 30 high and does
// not fall back to the collection's size.
CSize CJQWGalleryItem::GetSize() const
{
    if (m_szItem.cx != 0 || m_szItem.cy != 0)
        return m_szItem;
    return m_pCollection ? m_pCollection->GetItemSize() : CSize(0, 0);
}

// Draws in layers: a state background only if the item is hot, pressed or checked, then the
// picture, then the caption in the space left.
void CJQWGalleryItem::Draw(CDC* dc, CJQWControlGallery* gallery, CRect rect, BOOL enabled, BOOL hot, BOOL pressed,
    BOOL checked)
{
    CJQWPaintManager* manager = gallery ? gallery->GetPaintManager() : GetGlobalPaintManager();
    if (!manager)
        return;
    // Labels ignore the state flags and leave their look to the gallery paint manager.
    if (m_bLabel) {
        if (CJQWControlGalleryPaintManager* look = manager->GetGalleryPaintManager())
            look->DrawLabel(dc, this, rect);
        return;
    }
    JQW_PAINT_STATE state;
    state.selected = hot != FALSE;
    state.pressed = pressed ? 1 : 0;
    state.enabled = enabled != FALSE;
    state.checked = checked != FALSE;
    state.barType = jqwBarTypePopup;
    if (hot || pressed || checked)
        manager->DrawRectangle(dc->GetSafeHdc(), rect, state);

    CRect content = rect;
    content.DeflateRect(2, 2);
    CJQWImageManager* images = gallery && gallery->GetParent() ? gallery->GetParent()->GetImageManager() : nullptr;
    CJQWImageManagerIcon* icon = images && m_nImage > 0 ? images->GetImage(UINT(m_nImage), 0) : nullptr;
    if (icon) {
        const CSize size = icon->GetExtent();
        // Alone the picture is centred; with room for the caption it stands at the left.
        const bool withText = !m_strCaption.IsEmpty() && content.Width() > size.cx + 24;
        // With a 16 pixel icon the caption needs a content width above 40. It then starts 2 + 16 +
        // 6 = 24 pixels from the left; at 40 or less the icon is centred and the caption is left
        // out.
        const int x = withText ? content.left + 2 : content.left + (content.Width() - size.cx) / 2;
        const int y = content.top + (content.Height() - size.cy) / 2;
        CJQWIconImageHandle& image = enabled ? const_cast<CJQWIconImageHandle&>(icon->GetNormalImage())
                                             : icon->GetDisabledImage();
        icon->Draw(dc->GetSafeHdc(), x, y, image, size.cx);
        if (!withText)
            return;
        content.left = x + size.cx + 6;
    }
    if (m_strCaption.IsEmpty())
        return;
    CFont* old = dc->SelectObject(manager->GetRegularFont());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(manager->GetColor(manager->GetRectangleTextColor(hot != FALSE, enabled != FALSE, jqwBarTypePopup, 0)));
    dc->DrawText(m_strCaption, &content,
        DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (icon ? DT_LEFT : DT_CENTER));
    // The caller's font goes back into the device context, which outlives this call.
    dc->SelectObject(old);
}

CJQWGalleryItemCollection::~CJQWGalleryItemCollection()
{
    RemoveAll();
}

// The pointer is borrowed: no reference is added for the caller.
CJQWGalleryItem* CJQWGalleryItemCollection::GetItem(int index) const
{
    if (index < 0 || index >= GetItemCount())
        return nullptr;
    return m_items[size_t(index)];
}

// A position outside the list means the end. Items behind the new one shift, so the indexes are
// rewritten.
CJQWGalleryItem* CJQWGalleryItemCollection::InsertItem(CJQWGalleryItem* item, int before)
{
    if (!item)
        return nullptr;
    if (before < 0 || before > GetItemCount())
        before = GetItemCount();
    item->m_pCollection = this;
    m_items.insert(m_items.begin() + before, item);
    Renumber();
    return item;
}

CJQWGalleryItem* CJQWGalleryItemCollection::AddItem(int id, const CString& caption, int image)
{
    auto* item = new CJQWGalleryItem;
    item->m_nId = id;
    item->m_strCaption = caption;
    item->m_nImage = image;
    return InsertItem(item);
}

// Labels carry the id -1 and no picture.
CJQWGalleryItem* CJQWGalleryItemCollection::AddLabel(const CString& caption)
{
    auto* item = new CJQWGalleryItem;
    item->m_nId = -1;
    item->m_bLabel = TRUE;
    item->m_strCaption = caption;
    return InsertItem(item);
}

// The item is detached before its reference is released, since the release may delete it. If
// someone else still holds it, it lives on with index -1 and no collection.
void CJQWGalleryItemCollection::Remove(int index)
{
    CJQWGalleryItem* item = GetItem(index);
    if (!item)
        return;
    m_items.erase(m_items.begin() + index);
    item->m_pCollection = nullptr;
    item->m_nIndex = -1;
    item->InternalRelease();
    Renumber();
}

void CJQWGalleryItemCollection::RemoveAll()
{
    // The list is emptied before the first release, so code that runs during a release finds an
    // empty collection, not half-released items.
    std::vector<CJQWGalleryItem*> items;
    items.swap(m_items);
    for (CJQWGalleryItem* item : items) {
        item->m_pCollection = nullptr;
        item->m_nIndex = -1;
        item->InternalRelease();
    }
}

// Without a hook the answer is FALSE, and the caller must then call the item's own Draw.
BOOL CJQWGalleryItemCollection::DrawItem(CDC* dc, CJQWControlGallery* gallery, CJQWGalleryItem* item, CRect rect,
    BOOL enabled, BOOL hot, BOOL pressed, BOOL checked)
{
    return m_drawHook ? m_drawHook(dc, gallery, item, rect, enabled, hot, pressed, checked) : FALSE;
}

void CJQWGalleryItemCollection::Renumber()
{
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->m_nIndex = int(i);
}
