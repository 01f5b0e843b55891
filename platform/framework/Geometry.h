/*
 * Adds arithmetic, comparison and rectangle algebra to the plain coordinate structures without
 * adding any data. Points and sizes combine into new values, while the named rectangle methods
 * change the object in place and the binary operators work on a copy. Intersection, union and
 * subtraction report by their result whether anything is left, and reset an empty outcome to
 * zeros. Coordinates are plain ints, and no operation checks them for overflow.
 */
#pragma once
// Points, sizes and rectangles of the class library over the platform's POINT, SIZE and RECT, so
// they pass wherever those are taken. Rectangles exclude their right and bottom edges. Each class
// compares with its own type too, so C++20's reversed comparison candidates never compete.

#include "platform/base/Geometry.h"

#include <algorithm>
#include <utility>

// Declared early because CPoint has operators that return these types before they are defined.
class CSize;
class CRect;

class CPoint : public POINT {
public:
    CPoint() : POINT { 0, 0 } { }
    CPoint(int x, int y) : POINT { x, y } { }
    CPoint(POINT p) : POINT(p) { }
    // Explicit, so a size never turns into a position unnoticed; the reverse conversion in CSize
    // is explicit too.
    explicit CPoint(SIZE s) : POINT { s.cx, s.cy } { }
    // Signed 16-bit halves, as packed into message parameters.
    explicit CPoint(LPARAM packed) : POINT { short(packed & 0xFFFF), short((packed >> 16) & 0xFFFF) } { }

    void Offset(int dx, int dy) { x += dx; y += dy; }
    void Offset(POINT p) { Offset(p.x, p.y); }
    void SetPoint(int nx, int ny) { x = nx; y = ny; }
    bool operator==(POINT p) const { return x == p.x && y == p.y; }
    bool operator!=(POINT p) const { return !(*this == p); }
    bool operator==(const CPoint& p) const { return x == p.x && y == p.y; }
    bool operator!=(const CPoint& p) const { return !(*this == p); }
    CPoint& operator+=(POINT p) { Offset(p); return *this; }
    CPoint& operator-=(POINT p) { Offset(-p.x, -p.y); return *this; }
    CPoint& operator+=(SIZE s) { Offset(s.cx, s.cy); return *this; }
    CPoint& operator-=(SIZE s) { Offset(-s.cx, -s.cy); return *this; }
    CPoint operator+(SIZE s) const { return CPoint(x + s.cx, y + s.cy); }
    CPoint operator-(SIZE s) const { return CPoint(x - s.cx, y - s.cy); }
    // Adding two points gives a point, but subtracting them gives a size, the distance between
    // them.
    CPoint operator+(POINT p) const { return CPoint(x + p.x, y + p.y); }
    CPoint operator-() const { return CPoint(-x, -y); }
    // Only declared here: the body needs the complete CSize, so it follows that class.
    inline CSize operator-(POINT p) const;
    inline CRect operator+(const RECT& r) const;
};

// Either extent may be negative, as when it is the difference of two points; nothing here clamps
// it.
class CSize : public SIZE {
public:
    CSize() : SIZE { 0, 0 } { }
    CSize(int cx, int cy) : SIZE { cx, cy } { }
    CSize(SIZE s) : SIZE(s) { }
    explicit CSize(POINT p) : SIZE { p.x, p.y } { }

    void SetSize(int ncx, int ncy) { cx = ncx; cy = ncy; }
    bool operator==(SIZE s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(SIZE s) const { return !(*this == s); }
    bool operator==(const CSize& s) const { return cx == s.cx && cy == s.cy; }
    bool operator!=(const CSize& s) const { return !(*this == s); }
    CSize& operator+=(SIZE s) { cx += s.cx; cy += s.cy; return *this; }
    CSize& operator-=(SIZE s) { cx -= s.cx; cy -= s.cy; return *this; }
    CSize operator+(SIZE s) const { return CSize(cx + s.cx, cy + s.cy); }
    CSize operator-(SIZE s) const { return CSize(cx - s.cx, cy - s.cy); }
    CSize operator-() const { return CSize(-cx, -cy); }
};

// The result runs from p to this point: (10, 5) - (4, 8) gives (6, -3).
inline CSize CPoint::operator-(POINT p) const { return CSize(x - p.x, y - p.y); }

// Edges may be stored in any order, since no constructor sorts them. Code that needs left <= right
// and top <= bottom must call NormalizeRect first.
class CRect : public RECT {
public:
    CRect() : RECT { 0, 0, 0, 0 } { }
    CRect(int l, int t, int r, int b) : RECT { l, t, r, b } { }
    CRect(const RECT& r) : RECT(r) { }
    // A null pointer gives the all-zero rectangle, which UnionRect relies on to accept a missing
    // operand.
    CRect(const RECT* r) : RECT(r ? *r : RECT { 0, 0, 0, 0 }) { }
    CRect(POINT topLeft, SIZE size) : RECT { topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy } { }
    CRect(POINT topLeft, POINT bottomRight) : RECT { topLeft.x, topLeft.y, bottomRight.x, bottomRight.y } { }

    // Points at this object's own storage, so a function given the pointer can write its result
    // straight into the rectangle.
    operator RECT*() { return this; }
    operator const RECT*() const { return this; }

    // Negative while the edges are reversed; Height and Size behave alike.
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division drops the half toward zero: edges 0 and 5 give 2, edges -5 and 0 give -2.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

    // Reversed edges count as empty as well as equal ones.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: (5, 5, 5, 5) is empty but not null.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // With edges 0 and 10, coordinate 0 is inside and 10 is outside, so adjoining rectangles never
    // share a point. A rectangle with reversed edges contains none.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    bool EqualRect(const RECT& r) const { return left == r.left && top == r.top && right == r.right && bottom == r.bottom; }
    bool operator==(const RECT& r) const { return EqualRect(r); }
    bool operator!=(const RECT& r) const { return !EqualRect(r); }
    bool operator==(const CRect& r) const { return EqualRect(r); }
    bool operator!=(const CRect& r) const { return !EqualRect(r); }

    void SetRect(int l, int t, int r, int b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    // Unlike the pointer constructor, this needs a non-null source.
    void CopyRect(const RECT* r) { *static_cast<RECT*>(this) = *r; }
    void OffsetRect(int dx, int dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    void OffsetRect(SIZE s) { OffsetRect(s.cx, s.cy); }
    // Moves by the distance from the current corner, so the size is kept: (10, 10, 30, 20) moved
    // to (0, 0) becomes (0, 0, 20, 10).
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void MoveToX(int x) { OffsetRect(x - left, 0); }
    void MoveToY(int y) { OffsetRect(0, y - top); }
    // Each amount is applied on both sides, so the width grows by 2 * dx and the height by 2 * dy.
    void InflateRect(int dx, int dy) { left -= dx; top -= dy; right += dx; bottom += dy; }
    void InflateRect(SIZE s) { InflateRect(s.cx, s.cy); }
    void InflateRect(int l, int t, int r, int b) { left -= l; top -= t; right += r; bottom += b; }
    // The fields of r are amounts for the four sides, not coordinates.
    void InflateRect(const RECT* r) { InflateRect(r->left, r->top, r->right, r->bottom); }
    // Shrinking too far reverses the edges instead of stopping at zero: (0, 0, 10, 10) deflated by
    // 6 becomes (6, 6, 4, 4), which IsRectEmpty reports as empty.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(SIZE s) { InflateRect(-s.cx, -s.cy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void DeflateRect(const RECT* r) { DeflateRect(r->left, r->top, r->right, r->bottom); }
    void NormalizeRect()
    {
        // The axes are treated separately, so a rectangle reversed in one direction keeps the
        // other unchanged.
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
    }

    // An empty result is all zeros, as the platform's rectangle functions give it.
    bool IntersectRect(const RECT* a, const RECT* b)
    {
        // The new edges are worked out before any is stored, so an operand may be this rectangle,
        // as in operator&=. Touching rectangles do not intersect: (0, 0, 10, 10) and (10, 0, 20,
        // 10) give left = right = 10, which is then zeroed.
        SetRect(std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right), std::min(a->bottom, b->bottom));
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // Empty operands do not count.
    bool UnionRect(const RECT* a, const RECT* b)
    {
        // The copies let this rectangle be an operand, as in operator|=, and turn null pointers
        // into empty ones.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty())
            *this = rb.IsRectEmpty() ? CRect() : rb;
        else if (rb.IsRectEmpty())
            *this = ra;
        else
            SetRect(std::min(ra.left, rb.left), std::min(ra.top, rb.top), std::max(ra.right, rb.right), std::max(ra.bottom, rb.bottom));
        return !IsRectEmpty();
    }
    // Only a subtrahend covering a whole side shrinks the rectangle; otherwise it is a copy.
    bool SubtractRect(const RECT* from, const RECT* minus)
    {
        // Works on a copy, so the source may be this rectangle. No overlap leaves it unchanged.
        CRect result(from), cut;
        if (cut.IntersectRect(from, minus)) {
            // The cut spans the full height, so a left or right strip can go: (0, 0, 100, 50)
            // minus (0, 0, 30, 50) leaves (30, 0, 100, 50). A strip in the middle touches neither
            // side and removes nothing, since the rest would be two rectangles.
            if (cut.top == result.top && cut.bottom == result.bottom) {
                if (cut.left == result.left)
                    result.left = cut.right;
                else if (cut.right == result.right)
                    result.right = cut.left;
            } else if (cut.left == result.left && cut.right == result.right) {
                if (cut.top == result.top)
                    result.top = cut.bottom;
                else if (cut.bottom == result.bottom)
                    result.bottom = cut.top;
            }
        }
        *this = result;
        // A cut covering everything moves left to the right edge; the empty remainder is zeroed
        // and reported as false.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }

    CRect& operator+=(POINT p) { OffsetRect(p); return *this; }
    CRect& operator-=(POINT p) { OffsetRect(-p.x, -p.y); return *this; }
    // The result flag is dropped here, so test IsRectEmpty afterwards to learn whether anything is
    // left.
    CRect& operator&=(const RECT& r) { IntersectRect(this, &r); return *this; }
    CRect& operator|=(const RECT& r) { UnionRect(this, &r); return *this; }
    CRect operator+(POINT p) const { CRect r(*this); r.OffsetRect(p); return r; }
    CRect operator-(POINT p) const { CRect r(*this); r.OffsetRect(-p.x, -p.y); return r; }
    CRect operator&(const RECT& o) const { CRect r; r.IntersectRect(this, &o); return r; }
    CRect operator|(const RECT& o) const { CRect r; r.UnionRect(this, &o); return r; }
};

// Shifts a copy of the rectangle by this point, giving the same result as the rectangle plus the
// point.
inline CRect CPoint::operator+(const RECT& r) const { CRect c(r); c.OffsetRect(*this); return c; }
