#pragma once
// The gallery (control type 10): a grid of items grouped under optional label rows, browsed with
// the mouse, the wheel and the keyboard. Inline it lays out, draws and scrolls its items itself
// and tells its site about the item the user rests on (the preview); with a button style it is a
// popup button like any other. CJQWControlComboBoxGalleryPopupBar puts a gallery into a combo
// box's drop-down.

#include "toolkit/commandbars/ControlButton.h"
#include "toolkit/commandbars/ControlComboBox.h"
#include "toolkit/commandbars/GalleryItems.h"
#include "toolkit/commandbars/ScrollBase.h"

#include <vector>

// Notifications to the site while the user previews items.
enum : UINT {
    JQW_GN_PREVIEWSTART = 0x1010,
    JQW_GN_PREVIEWCANCEL = 0x1011,
    JQW_GN_PREVIEWAPPLY = 0x1012,
    JQW_GN_PREVIEWCHANGE = 0x1013,
};

class CJQWControlGallery : public CJQWControlPopup, public CJQWScrollBase {
    DECLARE_DYNCREATE(CJQWControlGallery)
public:
    struct GALLERYITEM_POSITION {
        CRect rcItem; // layout coordinates: not scrolled
        CJQWGalleryItem* pItem = nullptr;
        BOOL bBeginRow = FALSE;
    };

    CJQWControlGallery();
    ~CJQWControlGallery() override;

    // The items; galleries copied from one another share them.
    CJQWGalleryItemCollection* GetItems() const { return m_pItems; }
    void SetItems(CJQWGalleryItemCollection* items);
    int GetItemCount() const;
    CJQWGalleryItem* GetItem(int index) const;
    CRect GetItemsRect() const;
    virtual CRect GetBorderMargins() const;
    void Reposition();
    int HitTestItem(CPoint point, CRect* rect = nullptr) const;
    CRect GetItemRect(int index) const;
    void SetScrollPos(int position);
    int GetScrollPos() const { return m_nScrollPos; }
    void EnsureVisible(int index);
    int SetTopIndex(int index);
    int GetHotItem() const { return m_nHotItem; }
    void SetHotItem(int index);
    BOOL IsHotItemHidden() const { return m_bHideSelection; }
    BOOL IsItemPressed() const { return m_bPressed; }
    int FindItem(int start, const CString& text, BOOL exact) const;
    CString GetItemCaption(int index) const;
    BOOL IsSeparatedInPopup() const;
    BOOL CanScroll(int hitCode) const;
    int GetNextSelectable(int from, int direction) const;
    int GetNextInRow(int from, int direction) const;
    int GetNextInColumn(int from, int direction) const;
    int GetNextPage(int from, int direction) const;
    // Inline: no button style, so the gallery shows its items itself.
    BOOL IsInline() const { return GetStyle() == 0; }
    // A drop-down of its own: the button column replaces the scroll bar.
    BOOL HasDropDown() const { return m_pCommandBar != nullptr; }
    int GetItemsHeight() const { return m_nItemsHeight; }
    const std::vector<GALLERYITEM_POSITION>& GetItemPositions() const { return m_arrRects; }
    BOOL IsPreviewActive() const { return m_bPreview; }

    int GetCheckedItem() const { return m_nCheckedItem; }
    void SetCheckedItem(int id) { m_nCheckedItem = id; }
    BOOL IsShowLabels() const { return m_bShowLabels; }
    void ShowLabels(BOOL show) { m_bShowLabels = show; }
    BOOL IsShowScrollBar() const { return m_bShowScrollBar; }
    void ShowScrollBar(BOOL show) { m_bShowScrollBar = show; }
    BOOL IsShowBorders() const { return m_bShowBorders; }
    void ShowBorders(BOOL show) { m_bShowBorders = show; }
    CRect GetMargins() const { return m_rcMargins; }
    void SetMargins(CRect margins) { m_rcMargins = margins; }

    // Control operations.
    using CJQWControlPopup::GetTooltipText;
    CString GetTooltipText(CPoint point, CRect* toolRect, int* toolId) const override;
    BOOL IsFocused() const override;
    void SetRect(CRect rect) override;
    void Execute() override;
    CSize GetSize(CDC* dc) override;
    void Draw(CDC* dc) override;
    void DoPropExchange(CJQWPropExchange* exchange) override;
    void SetAction(CJQWControlAction* action) override;
    int OnHookKeyDown(UINT key, LPARAM data) override;
    int OnMouseWheel(short delta, CPoint point) override;
    void Copy(const CJQWControl* other, BOOL deep) override;
    BOOL SetPopupOpen(BOOL open) override;
    void OnClick(BOOL keyboard, CPoint point) override;
    void OnLButtonUp(CPoint point) override;
    void OnMouseMove(CPoint point) override;
    void OnHoverDelay() override;
    BOOL SetSelected(int selected) override;
    CJQWControl* Clone(BOOL deep) const override;
    void AdjustExcludeRect(CRect& rect, BOOL vertical) override;

    HRESULT GetAccChildCount(LONG* count) override;
    HRESULT GetAccName(VARIANT child, BSTR* name) override;
    HRESULT GetAccRole(VARIANT child, VARIANT* role) override;
    HRESULT GetAccState(VARIANT child, VARIANT* state) override;
    HRESULT GetAccDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT AccDoDefaultAction(VARIANT child) override;
    HRESULT AccSelect(LONG flags, VARIANT child) override;
    HRESULT AccLocation(LONG* left, LONG* top, LONG* width, LONG* height, VARIANT child) override;
    HRESULT AccHitTest(LONG x, LONG y, VARIANT* child) override;

    // Scroll-base operations.
    BOOL IsEnabled() const override { return GetEnabled(); }
    CJQWCommandBar* GetOwnerBar() const override { return m_pParent; }
    CRect GetScrollBarRect() override;
    void GetScrollInfo(SCROLLINFO* info) override;
    void DoScroll(int code, int position) override;
    void RedrawScrollBar() override;
    void CalcScrollBarInfo(const CRect& rect, JQW_SCROLLBAR_INFO* info, const SCROLLINFO& scroll) override;
    CJQWControlGalleryPaintManager* GetGalleryPaintManager() const override;
    void UpdateScrollBar();

private:
    void RedrawItem(int index);
    void EndPreview(UINT code);
    void Deselect();
    int ItemHeight() const;

    CJQWGalleryItemCollection* m_pItems = nullptr;
    int m_nCheckedItem = -1;
    int m_nHotItem = -1;
    BOOL m_bHideSelection = FALSE;
    BOOL m_bPressed = FALSE;
    int m_nScrollPos = 0;
    BOOL m_bKeyboardSelected = FALSE;
    int m_nItemsHeight = 0;
    BOOL m_bShowLabels = TRUE;
    BOOL m_bShowScrollBar = TRUE;
    BOOL m_bShowBorders = FALSE;
    CRect m_rcMargins { 0, 0, 0, 0 };
    BOOL m_bPreview = FALSE;
    std::vector<GALLERYITEM_POSITION> m_arrRects;
};

// A combo box's drop-down that holds a gallery as its first control.
class CJQWControlComboBoxGalleryPopupBar : public CJQWControlComboBoxPopupBar {
    DECLARE_DYNCREATE(CJQWControlComboBoxGalleryPopupBar)
public:
    CJQWControlGallery* GetGalleryControl() const;
    int GetCurSel() const override;
    int FindString(int start, const CString& text) const override;
    int FindStringExact(int start, const CString& text) const override;
    void SetTopIndex(int index) override;
    void SetCurSel(int index) override;
    void GetLBText(int index, CString& text) const override;
    BOOL Popup(CJQWControlPopup* control, BOOL selectFirst = FALSE) override;
    BOOL SetTrackingMode(int mode, BOOL selectFirst = TRUE, BOOL keyboard = FALSE) override;
    BOOL OnHookKeyDown(UINT key, LPARAM data) override;

protected:
    void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
