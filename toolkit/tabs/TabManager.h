/*
 * Keeps an ordered list of tab items together with the selected, hot and pressed item, a scroll
 * offset and the buttons that scroll or close. Items and buttons hold raw pointers back to their
 * manager, so a manager has to outlive any use of them through those pointers. A change of layout
 * is asked for through RequestReposition, which by default runs Reposition at once. Choosing a tab
 * passes through overridable hooks: CanSelectItem can veto, and OnSelectItem by default goes
 * straight on to SetSelectedItem. Most inline setters merely store a value, so the caller has to
 * ask for a new layout or a redraw itself.
 */
#pragma once
// The window-less model and controller of one strip of tabs. A host derives from it and supplies
// what only a window can: the paint manager, redrawing and icons; it forwards mouse, key and
// tooltip requests. Every measurement and all drawing go through the paint manager.

#include "platform/framework/CmdTarget.h"
#include "platform/framework/DC.h"
#include "platform/framework/GdiClasses.h"
#include "platform/framework/Geometry.h"
#include "platform/framework/String.h"
#include "platform/controls/CommonControls.h"

#include <vector>

class CJQWTabPaintManager;
class CJQWTabManager;

enum JQWTabPosition {
    jqwTabPositionTop = 0,
    jqwTabPositionLeft = 1,
    jqwTabPositionBottom = 2,
    jqwTabPositionRight = 3,
};

enum JQWTabLayoutStyle {
    jqwTabLayoutNatural = 0,
    jqwTabLayoutSizeToFit = 1,
    jqwTabLayoutFixed = 2,
    jqwTabLayoutCompressed = 3,
    jqwTabLayoutMultiRow = 4,
    jqwTabLayoutRotated = 5,
};

enum JQWTabNavigateButton {
    jqwNavigateButtonLeft = 0,
    jqwNavigateButtonRight = 1,
    jqwNavigateButtonClose = 2,
};

// The values are alternatives, not bits to be combined: Auto and Always together would give 3,
// which is no listed mode. A button keeps its mode in m_dwFlags.
enum JQWTabNavigateButtonFlags {
    jqwNavigateButtonHidden = 0,
    jqwNavigateButtonAuto = 1,
    jqwNavigateButtonAlways = 2,
};

enum JQWTabToolTipBehaviour {
    jqwTabToolTipNever = 0,
    jqwTabToolTipAlways = 1,
    jqwTabToolTipWhenTruncated = 2,
};

// Item colours below this are literal; the eight above it stand for the automatic palette.
constexpr COLORREF JQW_TAB_COLOR_TOKEN = 0x1000000;

// Texts of the navigate buttons' tooltips.
constexpr UINT JQW_IDS_TAB_SCROLL_LEFT = 9800;
constexpr UINT JQW_IDS_TAB_SCROLL_RIGHT = 9801;
constexpr UINT JQW_IDS_TAB_CLOSE = 9802;

class CJQWTabManagerAtom {
public:
    // Runs synchronously unless overridden, so a caller may find rectangles already changed when
    // it returns. An override can postpone or merge requests instead, and code that calls this
    // must not rely on either timing.
    virtual void RequestReposition() { Reposition(); }
    virtual ~CJQWTabManagerAtom() = default;
    virtual void Reposition() = 0;
};

class CJQWTabManagerItem;
class CJQWImageManagerIcon;

// The base for buttons on the strip and for buttons that belong to one tab. DrawGlyph is the one
// pure member, so a new kind of button needs at least that, while placing, measuring and executing
// have base versions to fall back on.
class CJQWTabManagerNavigateButton {
public:
    CJQWTabManagerNavigateButton(CJQWTabManager* manager, int id, int displayMode);
    virtual ~CJQWTabManagerNavigateButton();
    CJQWTabManagerNavigateButton(const CJQWTabManagerNavigateButton&) = delete;
    CJQWTabManagerNavigateButton& operator=(const CJQWTabManagerNavigateButton&) = delete;

    virtual void AdjustLength(int& length);
    virtual CSize GetSize() const;
    virtual void TrackPress(HWND window, CPoint point);
    // The rectangle is passed by reference, so an override can alter the caller's copy. Where
    // several buttons are given the same rectangle in turn, their order can therefore affect where
    // each one lands.
    virtual void Reposition(CRect& rect);
    virtual void DrawGlyph(CDC* dc, CRect rect) = 0;
    virtual void OnExecute(BOOL tick);

    void Draw(CDC* dc);
    // Stores the place and nothing more: neither the old nor the new area is redrawn here.
    void SetRect(int left, int top, int right, int bottom) { m_rc.SetRect(left, top, right, bottom); }
    CRect GetRect() const { return m_rc; }
    CString GetTooltip() const { return m_strToolTip; }
    int GetID() const { return m_nID; }
    int GetDisplayMode() const { return m_dwFlags; }
    void SetDisplayMode(int mode) { m_dwFlags = mode; }
    BOOL IsEnabled() const { return m_bEnabled; }
    void SetEnabled(BOOL enabled) { m_bEnabled = enabled; }
    BOOL IsPressed() const { return m_bPressed; }
    CJQWTabManagerItem* GetItem() const { return m_pItem; }
    CJQWTabManager* GetTabManager() const { return m_pManager; }

protected:
    // The button's place when it is shown by the base rule; the arrows add their own conditions.
    void PlaceAtFarEnd(CRect& rect);

    int m_nID;
    int m_dwFlags;
    CJQWTabManager* m_pManager;
    CRect m_rc;
    BOOL m_bEnabled = TRUE;
    BOOL m_bPressed = FALSE;
    CString m_strToolTip;
    // Null unless a derived class sets it, so check GetItem before using the result.
    CJQWTabManagerItem* m_pItem = nullptr;
};

// A default-constructed item belongs to no manager and has index -1, so GetTabManager returns null
// until a manager takes it in. DECLARE_DYNAMIC gives run-time type checks with IsKindOf but no
// creation by class name, and needs its matching IMPLEMENT_DYNAMIC in a source file.
class CJQWTabManagerItem : public CCmdTarget {
    DECLARE_DYNAMIC(CJQWTabManagerItem)
    friend class CJQWTabManager;
    friend class CJQWTabPaintManager;

public:
    CJQWTabManagerItem() = default;
    ~CJQWTabManagerItem() override;

    virtual void SetVisible(BOOL visible);
    virtual void OnRemoved();

    void Remove();
    CString GetCaption() const;
    COLORREF GetColor() const;
    void Select();
    BOOL IsEnabled() const { return m_bEnabled; }
    void SetEnabled(BOOL enabled) { m_bEnabled = enabled; }
    BOOL IsVisible() const { return m_bVisible; }
    void SetRect(int left, int top, int right, int bottom);
    CRect GetRect() const { return m_rcItem; }
    // The icon in the tab's state; square icons of a vertical strip turn a quarter clockwise when
    // the paint manager rotates images.
    void DrawImage(CDC* dc, CRect rect, CJQWImageManagerIcon* icon);

    int GetIndex() const { return m_nIndex; }
    int GetLength() const { return m_nLength; }
    int GetContentLength() const { return m_nContentLength; }
    int GetRow() const { return m_nItemRow; }
    void SetCaption(const CString& caption) { m_strCaption = caption; }
    // Returns the stored string itself, not a copy: the reference follows later SetCaption calls
    // and dies with the item. GetCaption returns by value instead.
    const CString& GetRawCaption() const { return m_strCaption; }
    void SetTooltip(const CString& tooltip) { m_strToolTip = tooltip; }
    const CString& GetRawTooltip() const { return m_strToolTip; }
    // Takes either a literal colour or a palette token. The largest literal, RGB(255, 255, 255),
    // is 0xFFFFFF, exactly one below JQW_TAB_COLOR_TOKEN, so the two ranges cannot overlap.
    void SetRawColor(COLORREF color) { m_clrItem = color; }
    COLORREF GetRawColor() const { return m_clrItem; }
    void SetHandle(HWND window) { m_hWnd = window; }
    HWND GetHandle() const { return m_hWnd; }
    void SetImageIndex(int image) { m_nImage = image; }
    int GetImageIndex() const { return m_nImage; }
    void SetImageId(int id) { m_nIconId = id; }
    int GetImageId() const { return m_nIconId; }
    BOOL IsClosable() const { return m_bClosable; }
    void SetClosable(BOOL closable) { m_bClosable = closable; }
    CJQWTabManager* GetTabManager() const { return m_pManager; }
    // This is the live list, so do not hold an iterator over it across a call that may add or
    // remove buttons.
    const std::vector<CJQWTabManagerNavigateButton*>& GetNavigateButtons() const { return m_arrNavigateButtons; }

private:
    // The lengths and the row have no public setter. They are layout results, written through the
    // friendship with the manager and the paint manager, and classes derived from the item can
    // only read them.
    int m_nLength = 0;
    int m_nContentLength = 0;
    int m_nIconId = -1;
    // Repeats the item's position in the manager's list, so it goes stale whenever that list
    // shifts.
    int m_nIndex = -1;
    BOOL m_bEnabled = TRUE;
    BOOL m_bVisible = TRUE;
    HWND m_hWnd = nullptr;
    int m_nImage = 0;
    CRect m_rcItem;
    CString m_strCaption;
    CString m_strToolTip;
    COLORREF m_clrItem = 0;
    CJQWTabManager* m_pManager = nullptr;
    int m_nItemRow = 0;
    BOOL m_bClosable = TRUE;
    std::vector<CJQWTabManagerNavigateButton*> m_arrNavigateButtons;
};

// Still abstract: a host must implement Reposition, GetPaintManager, RedrawControl and DrawIcon
// before it can be created.
class CJQWTabManager : public CJQWTabManagerAtom {
    friend class CJQWTabPaintManager;

public:
    // Stays abstract because DrawGlyph is left to the two directions, which differ in when they
    // are enabled, which way the triangle points and what a press does.
    class CNavigateButtonArrow : public CJQWTabManagerNavigateButton {
    protected:
        using CJQWTabManagerNavigateButton::CJQWTabManagerNavigateButton;
        // Enabled state and visibility shared by both arrows.
        void RepositionArrow(CRect& rect, BOOL enabled);
        // The triangle pointing back (left or up) or forward (right or down).
        void DrawArrowGlyph(CDC* dc, CRect rect, BOOL forward) const;
    public:
        void AdjustLength(int& length) override;
    };
    class CNavigateButtonArrowLeft : public CNavigateButtonArrow {
    public:
        CNavigateButtonArrowLeft(CJQWTabManager* manager, int displayMode);
        void Reposition(CRect& rect) override;
        void DrawGlyph(CDC* dc, CRect rect) override;
        void OnExecute(BOOL tick) override;
    };
    class CNavigateButtonArrowRight : public CNavigateButtonArrow {
    public:
        CNavigateButtonArrowRight(CJQWTabManager* manager, int displayMode);
        void Reposition(CRect& rect) override;
        void DrawGlyph(CDC* dc, CRect rect) override;
        void OnExecute(BOOL tick) override;
    };
    // Overrides only the glyph, so placing and executing follow the base button, without the extra
    // conditions of the arrows.
    class CNavigateButtonClose : public CJQWTabManagerNavigateButton {
    public:
        CNavigateButtonClose(CJQWTabManager* manager, int displayMode);
        void DrawGlyph(CDC* dc, CRect rect) override;
    };
    class CNavigateButtonTabClose : public CNavigateButtonClose {
    public:
        CNavigateButtonTabClose(CJQWTabManager* manager, CJQWTabManagerItem* item, int displayMode);
    };

    // First and last item index of each row.
    struct ROW_ITEMS {
        // Both ends are inclusive, so a row holds nLastItem - nFirstItem + 1 items. A row from 3
        // to 5 has three; the defaults give -1 - 0 + 1 = 0, an empty row that a loop up to
        // nLastItem skips.
        int nFirstItem = 0;
        int nLastItem = -1;
    };
    class CRowIndexer {
    public:
        explicit CRowIndexer(CJQWTabManager* manager) : m_pManager(manager) { CreateIndexer(1); }
        // Row 0 always becomes the whole list again.
        ROW_ITEMS* CreateIndexer(int rows);
        // Points into the vector, valid for indexes 0 to GetRowCount() - 1. Fetch it again after
        // CreateIndexer, which may move the storage.
        ROW_ITEMS* GetRowItems() { return m_rows.data(); }
        int GetRowCount() const { return int(m_rows.size()); }

    private:
        CJQWTabManager* m_pManager;
        std::vector<ROW_ITEMS> m_rows;
    };

    CJQWTabManager();
    ~CJQWTabManager() override;
    CJQWTabManager(const CJQWTabManager&) = delete;
    CJQWTabManager& operator=(const CJQWTabManager&) = delete;

    virtual CString GetItemCaption(const CJQWTabManagerItem* item) const;
    virtual int GetItemImage(const CJQWTabManagerItem* item) const;
    virtual COLORREF GetItemColor(const CJQWTabManagerItem* item) const;
    virtual CString GetItemTooltip(const CJQWTabManagerItem* item) const;
    virtual void RenumberItems();
    virtual void SetSelectedItem(CJQWTabManagerItem* item);
    virtual BOOL SelectItem(CJQWTabManagerItem* item);
    virtual void GetTabLengthLimits(CSize* fixedSize, CSize* minSize, CSize* maxSize) const;
    virtual CJQWTabPaintManager* GetPaintManager() const = 0;
    virtual void RedrawControl(const RECT* rect, BOOL erase) = 0;
    // Overridable as a pair with EnableReorder; a host that keeps the setting elsewhere should
    // override both, or the two will disagree.
    virtual BOOL IsReorderEnabled() const { return m_bAllowReorder; }
    virtual void EnableReorder(BOOL allow) { m_bAllowReorder = allow; }
    virtual BOOL HasStaticFrame() const;
    virtual BOOL DrawIcon(CDC* dc, int x, int y, CJQWTabManagerItem* item, BOOL draw, CSize& size) const = 0;
    virtual int GetTabPosition() const;
    virtual void ScrollStep(BOOL forward);
    virtual INT_PTR ToolHitTest(HWND window, CPoint point, TOOLINFO* toolInfo) const;
    virtual BOOL OnKeyNavigate(HWND window, UINT virtualKey);
    // The default paints nothing and says so with FALSE; a host that fills the background itself
    // returns TRUE.
    virtual BOOL PaintHostBackground(CDC* dc, CRect rect) { (void)dc, (void)rect; return FALSE; }
    virtual BOOL IsNavigateButtonVisible(const CJQWTabManagerNavigateButton* button) const;
    // An override of SetSelectedItem must not call this default, since the two would then call
    // each other without end.
    virtual void OnSelectItem(CJQWTabManagerItem* item) { SetSelectedItem(item); }
    virtual BOOL CanSelectItem(CJQWTabManagerItem* item) const { (void)item; return TRUE; }
    virtual void OnItemMouseDown(HWND window, CPoint point, CJQWTabManagerItem* item);
    virtual void OnNavigateButtonCommand(int id) { (void)id; }
    virtual void OnNavigateButtonClick(CJQWTabManagerNavigateButton* button);
    virtual BOOL IsPopupTracking() const { return FALSE; }
    virtual BOOL HasFocus() const { return FALSE; }

    CJQWTabManagerItem* AddItem(int index, CJQWTabManagerItem* item = nullptr);
    BOOL DeleteItem(int index);
    void DeleteAllItems();
    void SetCurSel(int index);
    int GetCurSel() const;
    CJQWTabManagerItem* HitTest(CPoint point) const;
    CJQWTabManagerNavigateButton* HitTestNavigateButton(CPoint point, BOOL headerOnly, int* index = nullptr) const;
    CJQWTabManagerItem* FindNextVisibleItem(int index, int step) const;
    void OnMouseMove(HWND window, CPoint point);
    BOOL OnLButtonDown(HWND window, CPoint point, BOOL buttonsOnly = FALSE);
    void EnsureVisible(CJQWTabManagerItem* item);
    void SetScrollOffset(int offset);
    int GetScrollOffset() const { return m_nScrollDelta; }
    int GetItemsLength() const;
    // Measures along the direction of the strip: a rectangle 300 wide and 24 high gives 300 when
    // horizontal and 24 when vertical.
    int GetRowLength(const CRect& rect) const { return IsHorizontal() ? rect.Width() : rect.Height(); }
    BOOL IsHorizontal() const;
    void SetActive(BOOL active);
    BOOL IsActive() const { return m_bActive; }
    int GetLayout() const;

    int GetItemCount() const { return int(m_arrItems.size()); }
    CJQWTabManagerItem* GetItem(int index) const;
    CJQWTabManagerItem* GetSelectedItem() const { return m_pSelected; }
    CJQWTabManagerItem* GetHotItem() const { return m_pHighlighted; }
    CJQWTabManagerItem* GetPressedItem() const { return m_pPressed; }
    CJQWTabManagerNavigateButton* GetHotNavigateButton() const { return m_pHighlightedNavigateButton; }
    void ClearHotNavigateButton(const CJQWTabManagerNavigateButton* button);
    const std::vector<CJQWTabManagerNavigateButton*>& GetNavigateButtons() const { return m_arrNavigateButtons; }
    CJQWTabManagerNavigateButton* FindNavigateButton(int id) const;
    // Only records the mode. Buttons that already exist keep their own display mode until
    // SetDisplayMode is called on them.
    void SetCloseButtonMode(int mode) { m_closeButtonMode = mode; }
    int GetCloseButtonMode() const { return m_closeButtonMode; }
    void SetScrollStep(int step) { m_nScrollStep = step; }

    CRect m_rcHeaderRect;
    CRect m_rcControl;
    CRect m_rcClient;
    // Declared before m_arrItems, so it is also initialised before it. The indexer calls
    // CreateIndexer from its own constructor, so create it in the body of the manager's
    // constructor, where the item list already exists.
    CRowIndexer* m_pRowIndexer;

private:
    // Runs the select-on-release loop; TRUE when the button went up over the item.
    BOOL TrackClick(HWND window, CPoint point, CJQWTabManagerItem* item);
    void RedrawItem(const CJQWTabManagerItem* item, BOOL erase);

protected:
    // Null when nothing is selected. Derived hosts can write this, the hot item and the list
    // directly, but reach the pressed item, hot button and scroll offset only through methods.
    CJQWTabManagerItem* m_pSelected = nullptr;
    CJQWTabManagerItem* m_pHighlighted = nullptr;
    // The order here defines the item indexes. After removing position 1 of three, the last item
    // sits at 1 but still carries index 2 until the items are renumbered.
    std::vector<CJQWTabManagerItem*> m_arrItems;

private:
    CJQWTabManagerItem* m_pPressed = nullptr;
    // A raw pointer, so it has to be cleared before the button it names is destroyed.
    CJQWTabManagerNavigateButton* m_pHighlightedNavigateButton = nullptr;
    int m_nScrollDelta = 0;
    BOOL m_bAllowReorder = TRUE;
    BOOL m_bActive = TRUE;
    int m_closeButtonMode = jqwNavigateButtonHidden;
    // The buttons of the strip itself; those of a single tab are kept in that item's own list.
    std::vector<CJQWTabManagerNavigateButton*> m_arrNavigateButtons;
    int m_nScrollStep = 20;
};
