// DrawTextW: lines, word breaks, tabs, prefixes and ellipses over the text calls, so its
// measurements are GetTextExtentPoint32W's.

#include "platform/base/LastError.h"
#include "platform/gdi/Gdi.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// One UTF-16 unit and its underline mark. The '&' signs are removed while lines are built, so the
// mark travels with its unit through wrapping and shortening.
struct Char {
    WCHAR c;
    bool prefix; // underlined: it followed a single '&'
};
using Line = std::vector<Char>;

std::u16string TextOf(const Line& line)
{
    std::u16string out;
    for (const Char& c : line)
        out.push_back(c.c);
    return out;
}

// Measures text as it will be drawn. Width and the drawing code share ForEachPiece, so tab stops
// fall at the same offsets in both.
class Measurer {
public:
    Measurer(HDC dc, UINT format, int tabLength)
        : m_dc(dc)
        , m_expandTabs((format & DT_EXPANDTABS) != 0)
    {
        TEXTMETRICW tm {};
        GetTextMetricsW(dc, &tm);
        // Stops lie tabLength average widths apart: 8 characters of 7 pixels give 56. The minimum
        // of 1 keeps the division in ForEachPiece valid for a length of 0.
        m_tab = std::max<long long>(1, static_cast<long long>(tabLength) * tm.tmAveCharWidth);
    }

    long long Width(const std::u16string& text) const
    {
        long long pos = 0;
        ForEachPiece(text, [&](long long offset, const std::u16string& piece) {
            SIZE size {};
            GetTextExtentPoint32W(m_dc, piece.data(), int(piece.size()), &size);
            // An empty piece after a closing tab still counts through its offset, so a trailing
            // tab widens the line to its stop.
            pos = std::max(pos, offset + size.cx);
        });
        return pos;
    }

    // Calls f(offset, piece) for the runs between tabs.
    template <class F>
    void ForEachPiece(const std::u16string& text, F&& f) const
    {
        if (!m_expandTabs) {
            f(0, text);
            return;
        }
        long long pos = 0;
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != u'\t')
                continue;
            const std::u16string piece = text.substr(start, i - start);
            f(pos, piece);
            SIZE size {};
            GetTextExtentPoint32W(m_dc, piece.data(), int(piece.size()), &size);
            pos += size.cx;
            // Goes to the next stop strictly after pos: with 56 pixels between stops, 60 gives (60
            // / 56 + 1) * 56 = 112, and so does 56 itself.
            if (i < text.size())
                pos = (pos / m_tab + 1) * m_tab;
            start = i + 1;
        }
    }

private:
    HDC m_dc;
    bool m_expandTabs;
    long long m_tab;
};

Line Ellipsis() { return { { u'.', false }, { u'.', false }, { u'.', false } }; }

Line Join(const Line& a, const Line& b)
{
    Line out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Characters go from the end until the text and "..." fit; "..." alone when nothing fits.
Line EndEllipsis(const Line& line, long long width, const Measurer& m, bool words)
{
    if (m.Width(TextOf(line)) <= width)
        return line;
    Line head = line;
    // Each pass takes at least one unit off head, so the loop ends. By words, "alpha beta" is cut
    // at index 5 and tried as "alpha..."; a single word has no blank to stop at and goes whole.
    while (!head.empty()) {
        if (words) {
            // Back to the previous blank, then past the blanks.
            size_t cut = head.size() - 1;
            while (cut > 0 && head[cut].c != u' ')
                --cut;
            head.resize(cut);
            while (!head.empty() && head.back().c == u' ')
                head.pop_back();
        } else {
            head.pop_back();
        }
        if (m.Width(TextOf(Join(head, Ellipsis()))) <= width)
            return Join(head, Ellipsis());
    }
    return Ellipsis();
}

// The part before the last separator is shortened first.
Line PathEllipsis(const Line& line, long long width, const Measurer& m)
{
    if (m.Width(TextOf(line)) <= width)
        return line;
    size_t sep = line.size();
    for (size_t i = line.size(); i-- > 0;)
        if (line[i].c == u'\\' || line[i].c == u'/') {
            sep = i;
            break;
        }
    if (sep == line.size())
        return EndEllipsis(line, width, m, false);
    // The tail keeps its separator: "C:\folder\file.txt" splits at 9, and the first try is
    // "C:\folde...\file.txt".
    Line head(line.begin(), line.begin() + std::ptrdiff_t(sep));
    const Line tail(line.begin() + std::ptrdiff_t(sep), line.end());
    while (!head.empty()) {
        head.pop_back();
        const Line candidate = Join(Join(head, Ellipsis()), tail);
        if (m.Width(TextOf(candidate)) <= width)
            return candidate;
    }
    // Dropping the whole head was not enough, so the part after the separator is cut from its end
    // too.
    return EndEllipsis(Join(Ellipsis(), tail), width, m, false);
}

// The longest head of `line` that fits `width`, one character at least; a surrogate pair is one.
size_t FittingHead(const Line& line, long long width, const Measurer& m)
{
    // Binary search; `line` must not be empty. Ten units of 7 pixels in a width of 50 try 6 (42,
    // fits), 8 (56, too wide) and 7 (49, fits). Rounding middle up is needed: with high = low + 1,
    // rounding down would test low again without end.
    size_t low = 1, high = line.size();
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (m.Width(TextOf(Line(line.begin(), line.begin() + std::ptrdiff_t(middle)))) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    auto pairEnds = [&line](size_t at) {
        return at < line.size() && line[at].c >= 0xDC00 && line[at].c <= 0xDFFF && line[at - 1].c >= 0xD800
            && line[at - 1].c <= 0xDBFF;
    };
    // A cut inside a surrogate pair moves back one unit, or forward when nothing would be left.
    // The result can then equal the line's size, which BreakWords checks for.
    if (pairEnds(low))
        low = low > 1 ? low - 1 : low + 1;
    return low;
}

// With `breakLong` (DT_EDITCONTROL) a word longer than the line is broken where the line is full,
// as a multi-line edit control breaks it; otherwise it runs past the line's end.
std::vector<Line> BreakWords(const Line& line, long long width, const Measurer& m, bool breakLong)
{
    // Words are added while they fit: at 8 pixels a character and a width of 40, "one two"
    // measures 56, so "one" is emitted and "two" starts the next line. An empty line yields one
    // empty piece, which keeps blank lines.
    std::vector<Line> out;
    Line current;
    size_t i = 0;
    while (i < line.size()) {
        // The next word with its leading blanks.
        Line word;
        size_t j = i;
        while (j < line.size() && line[j].c == u' ')
            word.push_back(line[j++]);
        while (j < line.size() && line[j].c != u' ')
            word.push_back(line[j++]);
        Line candidate = Join(current, word);
        // The first word is taken whatever its width; otherwise an empty line would come out
        // before a long word.
        if (!current.empty() && m.Width(TextOf(candidate)) > width) {
            out.push_back(current);
            // The blanks at a break are dropped.
            size_t k = 0;
            while (k < word.size() && word[k].c == u' ')
                ++k;
            current.assign(word.begin() + std::ptrdiff_t(k), word.end());
        } else {
            current = std::move(candidate);
        }
        while (breakLong && current.size() > 1 && m.Width(TextOf(current)) > width) {
            const size_t head = FittingHead(current, width, m);
            if (head >= current.size())
                break;
            out.emplace_back(current.begin(), current.begin() + std::ptrdiff_t(head));
            current.erase(current.begin(), current.begin() + std::ptrdiff_t(head));
        }
        i = j;
    }
    out.push_back(current);
    return out;
}

} // namespace

// Works in passes: prefixes and line ends, word wrap, ellipses, widths, then either the rectangle
// for DT_CALCRECT or the drawing. The order matters: wrapping needs text without its '&' signs,
// and alignment needs the widths of the final lines. Returns a height in pixels, or 0 for bad
// arguments or a count of 0.
int DrawTextExW(HDC hdc, WCHAR* text, int count, RECT* rect, UINT format, DRAWTEXTPARAMS* params)
{
    TEXTMETRICW tm {};
    if (!rect || (!text && count != 0) || !GetTextMetricsW(hdc, &tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (params)
        params->uiLengthDrawn = 0;
    // A count of 0 draws and measures nothing; an empty string is an empty line.
    if (count == 0)
        return 0;
    if (count < 0) {
        count = 0;
        while (text[count])
            ++count;
        if (count == 0) {
            const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
            if (format & DT_CALCRECT) {
                rect->right = rect->left;
                rect->bottom = (format & DT_SINGLELINE) ? rect->top + lineHeight : rect->top;
            }
            return lineHeight;
        }
    }
    int tabLength = 8;
    if (format & DT_TABSTOP) {
        // With DT_TABSTOP the second byte of format holds the tab length and overlaps flags such
        // as DT_CALCRECT and DT_NOPREFIX, so it is cleared before the flags are tested below.
        tabLength = int((format >> 8) & 0xFF);
        format &= ~UINT(0xFF00);
    }
    if (params && params->iTabLength > 0)
        tabLength = params->iTabLength;
    RECT box = *rect;
    if (params) {
        box.left += params->iLeftMargin;
        box.right -= params->iRightMargin;
        params->uiLengthDrawn = UINT(count);
    }
    const Measurer measure(hdc, format, tabLength);
    const long long boxWidth = static_cast<long long>(box.right) - box.left;
    const bool single = (format & DT_SINGLELINE) != 0;

    // Prefixes, then lines.
    std::vector<Line> lines(1);
    for (int i = 0; i < count; ++i) {
        WCHAR c = text[i];
        bool prefix = false;
        // "&File" gives an underlined F, "&&" a plain '&', and a lone '&' at the end is dropped.
        if (c == u'&' && !(format & DT_NOPREFIX)) {
            if (i + 1 >= count)
                break;
            c = text[++i];
            prefix = c != u'&';
        }
        // CR, LF and the pair CR LF each make one break; with DT_SINGLELINE they are dropped and
        // the text runs on.
        if (c == u'\r' || c == u'\n') {
            if (!single) {
                if (c == u'\r' && i + 1 < count && text[i + 1] == u'\n')
                    ++i;
                lines.emplace_back();
            }
            continue;
        }
        lines.back().push_back({ c, prefix });
    }
    if ((format & DT_WORDBREAK) && !single) {
        std::vector<Line> wrapped;
        for (const Line& line : lines)
            for (Line& piece : BreakWords(line, boxWidth, measure, (format & DT_EDITCONTROL) != 0))
                wrapped.push_back(std::move(piece));
        lines.swap(wrapped);
    }
    if (!(format & DT_CALCRECT) || (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))) {
        for (Line& line : lines) {
            // Path shortening takes precedence over the other two, and DT_END_ELLIPSIS over
            // DT_WORD_ELLIPSIS.
            if (format & DT_PATH_ELLIPSIS)
                line = PathEllipsis(line, boxWidth, measure);
            else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
                line = EndEllipsis(line, boxWidth, measure, (format & DT_WORD_ELLIPSIS) && !(format & DT_END_ELLIPSIS));
        }
    }

    const long long lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const long long height = lineHeight * static_cast<long long>(lines.size());
    long long widest = 0;
    std::vector<long long> widths;
    for (const Line& line : lines) {
        widths.push_back(measure.Width(TextOf(line)));
        widest = std::max(widest, widths.back());
    }
    if (format & DT_CALCRECT) {
        // The margins taken off the box are added back: left 10, widest 80 and margins of 5 each
        // give 100.
        rect->right = LONG(std::min<long long>(rect->left + widest + (params ? params->iLeftMargin + params->iRightMargin : 0), 0x7FFFFFFF));
        rect->bottom = LONG(std::min<long long>(rect->top + height, 0x7FFFFFFF));
        return int(std::min<long long>(height, 0x7FFFFFFF));
    }

    long long top = box.top;
    // Vertical placement needs DT_SINGLELINE. In a box 40 high, a line of 16 starts at 12 when
    // centred and at 24 at the bottom; a line taller than the box starts above it.
    if (single && (format & DT_VCENTER))
        top = box.top + (static_cast<long long>(box.bottom) - box.top - lineHeight) / 2;
    else if (single && (format & DT_BOTTOM))
        top = box.bottom - lineHeight;

    // x and y below are upper left corners, so the caller's alignment is set aside and restored at
    // the end.
    const UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    const bool clip = !(format & DT_NOCLIP);
    const COLORREF textColor = GetTextColor(hdc);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::u16string line = TextOf(lines[i]);
        long long x = box.left;
        if (format & DT_CENTER)
            x = box.left + (boxWidth - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x = box.right - widths[i];
        const long long y = top + static_cast<long long>(i) * lineHeight;
        // DT_PREFIXONLY leaves out the text and DT_HIDEPREFIX the underlines.
        if (!(format & DT_PREFIXONLY)) {
            measure.ForEachPiece(line, [&](long long offset, const std::u16string& piece) {
                ExtTextOutW(hdc, int(x + offset), int(y), clip ? ETO_CLIPPED : 0, clip ? rect : nullptr, piece.data(),
                    UINT(piece.size()), nullptr);
            });
        }
        if (format & DT_HIDEPREFIX)
            continue;
        for (size_t k = 0; k < lines[i].size(); ++k) {
            if (!lines[i][k].prefix)
                continue;
            // Measuring up to and through the marked character puts the line under it even after
            // tabs.
            const long long before = measure.Width(line.substr(0, k));
            const long long after = measure.Width(line.substr(0, k + 1));
            RECT underline { LONG(x + before), LONG(y + tm.tmAscent + 1), LONG(x + after), LONG(y + tm.tmAscent + 2) };
            // FillRect takes no clip rectangle as ExtTextOutW does, so the line is trimmed by
            // hand, or skipped when its row is outside rect.
            if (clip) {
                underline.left = std::max(underline.left, rect->left);
                underline.right = std::min(underline.right, rect->right);
                if (underline.top < rect->top || underline.bottom > rect->bottom)
                    continue;
            }
            HBRUSH brush = CreateSolidBrush(textColor);
            FillRect(hdc, &underline, brush);
            DeleteObject(brush);
        }
    }
    SetTextAlign(hdc, oldAlign);
    // With vertical placement the result runs from the top of the box to the bottom of the text:
    // 12 + 16 = 28 for the centred line above.
    const long long result = (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - box.top + height : height;
    return int(std::clamp<long long>(result, 0, 0x7FFFFFFF));
}

int DrawTextW(HDC hdc, const WCHAR* text, int count, RECT* rect, UINT format)
{
    // The const_cast is possible because DrawTextExW only reads through `text`.
    return DrawTextExW(hdc, const_cast<WCHAR*>(text), count, rect, format, nullptr);
}
