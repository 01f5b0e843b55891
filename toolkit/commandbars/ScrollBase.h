#pragma once
// A scroll bar without a window of its own, mixed into a control that draws it inside its
// rectangle: the geometry of arrows, page areas and thumb, hit testing, and the modal mouse loop
// of a press with auto-repeat and thumb dragging. Scroll requests go to the owner as the
// platform's scroll codes.

#include "platform/framework/Geometry.h"
#include "platform/user/ScrollBar.h"

class CWnd;
class CJQWCommandBar;
class CJQWMouseManager;
class CJQWControlGalleryPaintManager;

// Hit codes of the scroll-bar parts.
enum : int {
    jqwScrollHitNone = 0,
    jqwScrollHitFirstArrow = 60,
    jqwScrollHitSecondArrow = 61,
    jqwScrollHitPageBefore = 62,
    jqwScrollHitPageAfter = 63,
    jqwScrollHitThumb = 64,
    jqwScrollHitDropDown = 65,
};

// Scroll styles: who draws the bar.
enum : int {
    jqwScrollStyleDefault = 0, // follow the paint manager
    jqwScrollStyleFlat = 2,
    jqwScrollStyleSystem = 3,
    jqwScrollStyleOffice2007Light = 5,
    jqwScrollStyleOffice2007Dark = 6,
};

// The auto-repeat timer on the owner's window while an arrow or page area is held.
constexpr UINT_PTR JQW_TIMER_SCROLL_REPEAT = 23345;

struct JQW_SCROLLBAR_INFO {
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    int start = 0; // along the length
    int end = 0;
    int crossStart = 0;
    int crossEnd = 0;
    int thumbSize = 0;
    int firstArrowEnd = 0;
    int secondArrowStart = 0;
    int thumbStartAtDrag = 0;
    int thumbEnd = 0;
    int thumbStart = 0;
    int dropDownStart = 0; // 0 without a drop-down button
    int movableLength = 0;
    int trackStart = 0;
    CRect rect;
    int hotPart = jqwScrollHitNone;
    BOOL vertical = TRUE;
};

// One press of the mouse on the bar, for the length of its loop.
struct JQW_SCROLLBAR_TRACKING {
    BOOL inside = FALSE;
    CRect partRect;
    int pressedPart = -1; // 0 first arrow, 1 second arrow, 2 page before, 3 page after, 4 thumb
    UINT_PTR timer = 0;
    int offset = 0;       // mouse to thumb start
    int lastThumbPixel = 0;
    int position = 0;
    int newPosition = 0;
    BOOL dragging = FALSE;
    JQW_SCROLLBAR_INFO* info = nullptr;
    HWND window = nullptr;
};

// What MulDiv computes: a * b / c rounded half away from zero, -1 when c is 0.
int JQWMulDiv(int a, int b, int c);

class CJQWScrollBase {
public:
    CJQWScrollBase() = default;
    virtual ~CJQWScrollBase();
    CJQWScrollBase(const CJQWScrollBase&) = delete;
    CJQWScrollBase& operator=(const CJQWScrollBase&) = delete;

    virtual BOOL IsEnabled() const = 0;
    virtual CJQWCommandBar* GetOwnerBar() const = 0;
    virtual CRect GetScrollBarRect() = 0;
    virtual void GetScrollInfo(SCROLLINFO* info) = 0;
    virtual void DoScroll(int code, int position) = 0;
    virtual void RedrawScrollBar() = 0;
    // The standard geometry; owners with a button column lay it out themselves.
    virtual void CalcScrollBarInfo(const CRect& rect, JQW_SCROLLBAR_INFO* info, const SCROLLINFO& scroll);
    virtual CJQWControlGalleryPaintManager* GetGalleryPaintManager() const = 0;

    void UpdateScrollBar();
    int HitTest(CPoint point) const;
    // The modal loop of a press at `point` (client coordinates of `window`).
    void TrackScrollBar(CWnd* window, CPoint point, CJQWMouseManager* mouse, BOOL shift);
    int GetScrollStyle() const;
    void SetScrollStyle(int style) { m_scrollStyle = style; }

    const JQW_SCROLLBAR_INFO& GetScrollBarInfo() const { return m_info; }
    JQW_SCROLLBAR_INFO& GetScrollBarInfo() { return m_info; }
    const JQW_SCROLLBAR_TRACKING* GetTracking() const { return m_pTracking; }
    // The part drawn pressed: the tracked one while tracking (when the mouse is in it), else none.
    int GetPressedPart() const;

    // The scroll position of thumb pixel `pixel` (along the length).
    static int PositionFromThumbPixel(const JQW_SCROLLBAR_INFO& info, int pixel);
    // The standard geometry alone, with the arrow size `arrow`.
    static void CalcStandardGeometry(const CRect& rect, JQW_SCROLLBAR_INFO* info, const SCROLLINFO& scroll, int arrow);

protected:
    JQW_SCROLLBAR_INFO m_info;
    JQW_SCROLLBAR_TRACKING* m_pTracking = nullptr;
    int m_scrollStyle = jqwScrollStyleDefault;

private:
    void OnTrackMessage(UINT message, CPoint point);
    void OnTrackRepeat();
    void TrackThumb(UINT message, CPoint point, BOOL buttonDown);
    void EndTracking();
    int Along(CPoint point) const { return m_info.vertical ? point.y : point.x; }
    BOOL m_bEndTracking = FALSE;
};
