#pragma once
// What a gallery shows: a shared, reference-counted collection of items (pictures with or without
// a caption) and label rows that group them. Every item of the collection has the collection's
// item size unless it sets its own; a width of 0 takes the whole row.

#include "platform/framework/CmdTarget.h"
#include "platform/framework/Geometry.h"
#include "platform/framework/String.h"

#include <functional>
#include <vector>

class CDC;
class CJQWControlGallery;
class CJQWGalleryItemCollection;

class CJQWGalleryItem : public CCmdTarget {
public:
    CJQWGalleryItem() = default;

    // (width, height); width 0 takes the whole row. Labels are measured by the gallery.
    virtual CSize GetSize() const;
    virtual void Draw(CDC* dc, CJQWControlGallery* gallery, CRect rect, BOOL enabled, BOOL hot, BOOL pressed,
        BOOL checked);

    int GetID() const { return m_nId; }
    void SetID(int id) { m_nId = id; }
    int GetIndex() const { return m_nIndex; }
    BOOL IsLabel() const { return m_bLabel; }
    CString GetCaption() const { return m_strCaption; }
    void SetCaption(const CString& caption) { m_strCaption = caption; }
    // The tooltip; the caption when none was set.
    CString GetToolTip() const { return m_strToolTip.IsEmpty() ? m_strCaption : m_strToolTip; }
    void SetToolTip(const CString& text) { m_strToolTip = text; }
    // An icon id of the bar's image manager; 0 draws none.
    int GetImage() const { return m_nImage; }
    void SetImage(int image) { m_nImage = image; }
    // (0, 0) takes the collection's item size.
    void SetSize(CSize size) { m_szItem = size; }
    CJQWGalleryItemCollection* GetCollection() const { return m_pCollection; }

private:
    friend class CJQWGalleryItemCollection;
    int m_nId = 0;
    int m_nIndex = -1;
    BOOL m_bLabel = FALSE;
    int m_nImage = 0;
    CSize m_szItem { 0, 0 };
    CString m_strCaption;
    CString m_strToolTip;
    CJQWGalleryItemCollection* m_pCollection = nullptr;
};

class CJQWGalleryItemCollection : public CCmdTarget {
public:
    // Draws an item instead of the item itself; FALSE lets the item draw.
    using DrawHook = std::function<BOOL(CDC* dc, CJQWControlGallery* gallery, CJQWGalleryItem* item, CRect rect,
        BOOL enabled, BOOL hot, BOOL pressed, BOOL checked)>;

    CJQWGalleryItemCollection() = default;
    ~CJQWGalleryItemCollection() override;

    int GetItemCount() const { return int(m_items.size()); }
    CJQWGalleryItem* GetItem(int index) const;
    // Takes over the caller's reference; the item goes at the end (or before `before`).
    CJQWGalleryItem* InsertItem(CJQWGalleryItem* item, int before = -1);
    CJQWGalleryItem* AddItem(int id, const CString& caption, int image = 0);
    CJQWGalleryItem* AddLabel(const CString& caption);
    void Remove(int index);
    void RemoveAll();

    CSize GetItemSize() const { return m_szItem; }
    void SetItemSize(CSize size) { m_szItem = size; }
    BOOL IsRedrawChangedOnly() const { return m_bRedrawChangedOnly; }
    void SetRedrawChangedOnly(BOOL on) { m_bRedrawChangedOnly = on; }
    void SetDrawHook(DrawHook hook) { m_drawHook = std::move(hook); }
    BOOL DrawItem(CDC* dc, CJQWControlGallery* gallery, CJQWGalleryItem* item, CRect rect, BOOL enabled, BOOL hot,
        BOOL pressed, BOOL checked);

private:
    void Renumber();
    std::vector<CJQWGalleryItem*> m_items;
    CSize m_szItem { 20, 20 };
    BOOL m_bRedrawChangedOnly = TRUE;
    DrawHook m_drawHook;
};
