// The edit control, single and multi-line, and the plain-text rich edit answered by the same
// procedure under the rich-edit class names.

#include "platform/base/Unicode.h"
#include "platform/controls/ControlsInternal.h"
#include "platform/controls/RichEdit.h"
#include "platform/shell/Clipboard.h"
#include "platform/user/Dialog.h"
#include "platform/user/Resources.h"
#include "platform/user/ScrollBar.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform::controls {

namespace {

// Limits count UTF-16 units, so a character outside the basic plane uses two of them.
constexpr size_t kDefaultLimit = 30000;
constexpr size_t kRichDefaultLimit = 32767;
// The highest limit a message can set; it still fits a signed 32-bit value.
constexpr size_t kMaxLimit = 0x7FFFFFFE;

// A stretch of the text as it is shown on one row. Start, length and break together lead to the
// start of the next row: "ab\r\ncd" gives {0, 2, 2} and {4, 2, 0}. A text that ends in a break has
// an empty last row.
struct Line {
    size_t start = 0;
    size_t length = 0; // without the break
    size_t breakLength = 0; // 2 for CR LF, 1 for a lone CR or LF, 0 for a wrap or the last line
};

// A full copy of the text and selection. There is one level of undo, so its cost is one more text
// in memory.
struct Snapshot {
    std::u16string text;
    size_t anchor = 0;
    size_t caret = 0;
};

// Everything one edit window knows. Both selection ends stay within the text, and `lines` must
// match the text, font, margins and width. Code that changes one of these calls Layout before it
// asks for positions, because the position helpers index `lines` without a check.
struct EditState {
    bool rich = false;
    HFONT font = nullptr;
    std::u16string text;
    // The anchor may lie after the caret when the selection was made backwards; SelMin and SelMax
    // put the two in order.
    size_t anchor = 0; // the fixed end of the selection
    size_t caret = 0; // the moving end
    size_t limit = kDefaultLimit;
    int leftMargin = 1;
    int rightMargin = 1;
    WCHAR passwordChar = 0;
    bool modified = false;
    bool focus = false;
    bool mouseSelecting = false;
    // Layout builds these from the shown text, and their offsets are valid in the real text as
    // well because both have the same length. After a layout there is at least one entry.
    std::vector<Line> lines;
    int lineHeight = 13;
    int firstLine = 0;
    // Counted in pixels, while `firstLine` counts rows.
    int xOffset = 0;
    // Undo: the state before the last change; typing into the same run extends the change.
    bool canUndo = false;
    Snapshot undo;
    // True while the last change was a typed character. Moving the selection, another kind of
    // change or losing the focus ends the run, and the next character then takes a new snapshot.
    bool typingRun = false;
    // Rich edit.
    DWORD eventMask = 0;
    // While this is set the system's text colour is used and `textColor` is ignored;
    // `systemBackground` does the same for `background`.
    bool autoTextColor = true;
    COLORREF textColor = 0;
    bool systemBackground = true;
    COLORREF background = 0;
    // No real height is negative, so the first request is sent whatever the height.
    int lastRequestedHeight = -1;
    // The bars asked for at creation; the window hides them while there is nothing to scroll.
    bool vScroll = false;
    bool hScroll = false;
    // A dialog manager asked for the codes: Tab, Enter and Esc are then the edit's to pass on.
    bool inDialog = false;
};

size_t SelMin(const EditState& s) { return std::min(s.anchor, s.caret); }
size_t SelMax(const EditState& s) { return std::max(s.anchor, s.caret); }

bool IsMultiLine(HWND window) { return (StyleOf(window) & ES_MULTILINE) != 0; }

bool Wraps(HWND window, bool hScroll)
{
    const DWORD style = StyleOf(window);
    // Text that can scroll sideways, by style or by a bar, is not wrapped; ScrollCaret relies on
    // the same test to leave the horizontal offset alone.
    return (style & ES_MULTILINE) && !(style & ES_AUTOHSCROLL) && !hScroll;
}

// A context measuring with the control's font.
class Measure {
public:
    explicit Measure(const EditState& state)
    {
        // A memory context lets the text be measured at any time, not only while painting. The
        // font is only borrowed: deleting the context does not delete it.
        m_dc = CreateCompatibleDC(nullptr);
        SelectObject(m_dc, FontOf(state.font));
    }
    ~Measure() { DeleteDC(m_dc); }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    HDC dc() const { return m_dc; }
    int Width(const WCHAR* text, size_t count) const
    {
        if (!count)
            return 0;
        SIZE size {};
        GetTextExtentPoint32W(m_dc, text, int(count), &size);
        return size.cx;
    }
    int Height() const
    {
        TEXTMETRICW tm {};
        GetTextMetricsW(m_dc, &tm);
        return tm.tmHeight;
    }

private:
    HDC m_dc = nullptr;
};

// The text as shown: the password character in place of each character.
std::u16string Shown(const EditState& s)
{
    // One mask character stands for each UTF-16 unit, so an index into the shown text is also an
    // index into the real one. A surrogate pair therefore shows as two.
    if (s.passwordChar)
        return std::u16string(s.text.size(), s.passwordChar);
    return s.text;
}

RECT FormatRect(HWND window, const EditState& s)
{
    RECT client;
    GetClientRect(window, &client);
    client.left += s.leftMargin;
    client.right -= s.rightMargin;
    // Margins wider than the window give an empty width, not a negative one.
    if (client.right < client.left)
        client.right = client.left;
    if (!IsMultiLine(window)) {
        // One line, centred in the height.
        const int h = client.bottom - client.top;
        if (h > s.lineHeight)
            client.top += (h - s.lineHeight) / 2;
    }
    return client;
}

// Rebuilds the rows from the whole text. It scrolls and repaints nothing, so callers follow it
// with ScrollCaret, UpdateScrollBars and Redraw as they need.
void Layout(HWND window, EditState& s)
{
    Measure measure(s);
    // The height is set before FormatRect, which centres a single line with it. It is at least 1
    // because other helpers divide by it.
    s.lineHeight = std::max(1, measure.Height());
    s.lines.clear();
    const std::u16string shown = Shown(s);
    if (!IsMultiLine(window)) {
        // A single line is one row whatever it holds, even if a program put line breaks into it.
        s.lines.push_back({ 0, shown.size(), 0 });
        return;
    }
    const bool wrap = Wraps(window, s.hScroll);
    const RECT format = FormatRect(window, s);
    const int width = std::max<int>(1, format.right - format.left);
    size_t i = 0;
    // Each turn handles one paragraph, and the loop ends only after a row is stored. An empty text
    // therefore still gets one empty row, which the caret needs.
    while (true) {
        size_t end = i;
        while (end < shown.size() && shown[end] != u'\r' && shown[end] != u'\n')
            ++end;
        size_t breakLength = 0;
        // CR LF counts as one break of two units; a CR or LF alone is a break of one.
        if (end < shown.size())
            breakLength = (shown[end] == u'\r' && end + 1 < shown.size() && shown[end + 1] == u'\n') ? 2 : 1;
        // Wrap the paragraph [i, end) at spaces to the width.
        size_t start = i;
        while (wrap && end - start > 0) {
            INT fit = 0;
            SIZE size {};
            GetTextExtentExPointW(measure.dc(), shown.data() + start, int(end - start), width, &fit, nullptr, &size);
            // The rest fits, so it becomes the paragraph's last row below, the one that carries
            // the break length.
            if (size_t(fit) >= end - start)
                break;
            // At least one unit goes on every row. In a window narrower than a character the loop
            // would otherwise not advance.
            size_t cut = start + size_t(std::max(fit, 1));
            // Back to just after the last space that fits; spaces after it stay on this line.
            size_t space = cut;
            while (space > start && shown[space - 1] != u' ' && shown[space - 1] != u'\t')
                --space;
            // If eight characters of "hello world" fit, the search goes back from 8 to 6 and the
            // rows are "hello " and "world". Without a blank to go back to, the word is cut at the
            // width.
            if (space > start)
                cut = space;
            while (cut < end && (shown[cut] == u' '))
                ++cut;
            s.lines.push_back({ start, cut - start, 0 });
            start = cut;
        }
        s.lines.push_back({ start, end - start, breakLength });
        if (end >= shown.size())
            break;
        i = end + breakLength;
    }
}

// An index inside a line break belongs to the row that the break ends, and one at a wrap belongs
// to the row that starts there. In "ab\r\ncd" index 3 is on row 0 and index 4 on row 1. An index
// past the end gives the last row.
int LineOf(const EditState& s, size_t index)
{
    for (size_t l = 0; l < s.lines.size(); ++l) {
        const Line& line = s.lines[l];
        const size_t next = l + 1 < s.lines.size() ? s.lines[l + 1].start : SIZE_MAX;
        if (index < next || l + 1 == s.lines.size())
            return int(l);
        (void)line;
    }
    return 0;
}

int AlignOffset(HWND window, const EditState& s, const Measure& measure, const Line& line, const std::u16string& shown)
{
    const DWORD align = StyleOf(window) & (ES_CENTER | ES_RIGHT);
    if (!align || (!IsMultiLine(window) && (StyleOf(window) & ES_AUTOHSCROLL) && false))
        return 0;
    const RECT format = FormatRect(window, s);
    // A row wider than the space starts at the left edge whatever the alignment, so its beginning
    // can be reached.
    const int room = (format.right - format.left) - measure.Width(shown.data() + line.start, line.length);
    if (room <= 0)
        return 0;
    return align == ES_CENTER ? room / 2 : room;
}

// Gives client coordinates of the left edge of a character. They can be negative or beyond the
// window when the place is scrolled out of view.
POINT PosFromChar(HWND window, const EditState& s, size_t index)
{
    Measure measure(s);
    const std::u16string shown = Shown(s);
    const int l = LineOf(s, index);
    const Line& line = s.lines[size_t(l)];
    // The inner minimum keeps the unsigned subtraction from wrapping below zero; the outer one
    // puts an index inside a line break at the end of its row.
    const size_t within = std::min(index - std::min(index, line.start), line.length);
    const RECT format = FormatRect(window, s);
    const int x = format.left + AlignOffset(window, s, measure, line, shown)
        + measure.Width(shown.data() + line.start, within) - s.xOffset;
    const int y = format.top + (l - s.firstLine) * s.lineHeight;
    return POINT { x, y };
}

size_t CharFromPos(HWND window, const EditState& s, POINT p)
{
    Measure measure(s);
    const std::u16string shown = Shown(s);
    const RECT format = FormatRect(window, s);
    int l = s.firstLine + (p.y - format.top) / std::max(1, s.lineHeight);
    // Division rounds towards zero, so a point just above the text would count as the first
    // visible row. This sends it one row up, which lets a drag above the window scroll.
    if (p.y < format.top)
        l = s.firstLine - 1;
    l = std::clamp(l, 0, int(s.lines.size()) - 1);
    const Line& line = s.lines[size_t(l)];
    const int x = p.x - format.left - AlignOffset(window, s, measure, line, shown) + s.xOffset;
    size_t best = 0;
    for (size_t i = 1; i <= line.length; ++i) {
        const int before = measure.Width(shown.data() + line.start, i - 1);
        const int after = measure.Width(shown.data() + line.start, i);
        // The nearer edge of a character wins. With characters 10 wide, x = 14 lies before the
        // middle of the second one (15) and gives index 1, while x = 15 gives index 2.
        if (x >= (before + after + 1) / 2)
            best = i;
        else
            break;
    }
    return line.start + best;
}

int VisibleLines(HWND window, const EditState& s)
{
    const RECT format = FormatRect(window, s);
    // Only whole rows count. At least one is reported even in a very low window, so that paging
    // still moves.
    return std::max(1, int(format.bottom - format.top) / std::max(1, s.lineHeight));
}

void UpdateScrollBars(HWND window, EditState& s)
{
    if (s.vScroll) {
        // The page size shortens the reach of the bar: with 10 rows and 4 visible the range is 0
        // to 9 and the last position 6, the same limit ScrollToLine uses.
        SCROLLINFO info { sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, int(s.lines.size()) - 1,
            UINT(VisibleLines(window, s)), s.firstLine, 0 };
        SetScrollInfo(window, SB_VERT, &info, TRUE);
    }
    if (s.hScroll) {
        Measure measure(s);
        const std::u16string shown = Shown(s);
        int widest = 0;
        // The widest row is found by measuring them all, so with a horizontal bar each update
        // costs time in proportion to the text.
        for (const Line& line : s.lines)
            widest = std::max(widest, measure.Width(shown.data() + line.start, line.length));
        const RECT format = FormatRect(window, s);
        SCROLLINFO info { sizeof(info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, widest,
            UINT(std::max<int>(1, format.right - format.left)), s.xOffset, 0 };
        SetScrollInfo(window, SB_HORZ, &info, TRUE);
    }
}

void Redraw(HWND window) { InvalidateRect(window, nullptr, TRUE); }

void ScrollToLine(HWND window, EditState& s, int line)
{
    // The last position still fills the window with rows; a text that fits entirely stays at row
    // 0. Callers may pass any number, as it is clamped here.
    const int last = std::max(0, int(s.lines.size()) - VisibleLines(window, s));
    line = std::clamp(line, 0, std::max(last, 0));
    if (line != s.firstLine) {
        s.firstLine = line;
        UpdateScrollBars(window, s);
        Redraw(window);
    }
}

// Scrolls so that the caret is in view.
void ScrollCaret(HWND window, EditState& s)
{
    const int l = LineOf(s, s.caret);
    if (IsMultiLine(window)) {
        // Moves no further than needed: a caret above the view becomes the first row, one below it
        // the last.
        const int visible = VisibleLines(window, s);
        if (l < s.firstLine)
            ScrollToLine(window, s, l);
        else if (l >= s.firstLine + visible)
            ScrollToLine(window, s, l - visible + 1);
    }
    const DWORD style = StyleOf(window);
    if (Wraps(window, s.hScroll))
        return;
    const RECT format = FormatRect(window, s);
    const int width = format.right - format.left;
    POINT p = PosFromChar(window, s, s.caret);
    const int x = p.x - format.left + s.xOffset; // from the line's start
    int offset = s.xOffset;
    // The view jumps a third of its width past the caret, so that typing at the edge does not
    // scroll with each character. With a width of 90 and no offset, a caret at 95 gives 95 - 90 +
    // 1 + 30 = 36.
    if (x < offset)
        offset = std::max(0, x - width / 3);
    else if (x >= offset + width)
        offset = x - width + 1 + width / 3;
    // A single line without ES_AUTOHSCROLL stays at its start, even when the caret is beyond the
    // edge.
    if (!(style & ES_AUTOHSCROLL) && !IsMultiLine(window))
        offset = 0;
    if (offset != s.xOffset) {
        s.xOffset = offset;
        UpdateScrollBars(window, s);
        Redraw(window);
    }
}

// A plain edit sends both notes after a change, and a rich edit only those its event mask asks
// for. Both go out synchronously, so the text and rows must be final before this is called.
void SendChangeNotes(HWND window, EditState& s)
{
    if (!s.rich || (s.eventMask & ENM_UPDATE))
        NotifyParent(window, EN_UPDATE);
    if (!s.rich || (s.eventMask & ENM_CHANGE))
        NotifyParent(window, EN_CHANGE);
}

void RequestResize(HWND window, EditState& s, bool always)
{
    if (!s.rich || !(s.eventMask & ENM_REQUESTRESIZE))
        return;
    RECT client;
    GetClientRect(window, &client);
    // The height the whole text needs, not the height of the window: three rows of 13 ask for 39.
    // The parent decides whether to resize.
    const int height = int(s.lines.size()) * s.lineHeight;
    // An unchanged height is not reported again, so typing within a row does not trouble the
    // parent. EM_REQUESTRESIZE passes `always` to get an answer anyway.
    if (!always && height == s.lastRequestedHeight)
        return;
    s.lastRequestedHeight = height;
    REQRESIZE request {};
    request.rc = RECT { 0, 0, client.right, height };
    SendNotify(window, &request.nmhdr, EN_REQUESTRESIZE);
}

// Every move of the selection that is not an edit ends here. Ends beyond the text are clamped, and
// one in the middle of a pair moves to the front of it. The caret is not scrolled into view; that
// is left to the caller.
void SetSelection(HWND window, EditState& s, size_t anchor, size_t caret)
{
    anchor = std::min(anchor, s.text.size());
    caret = std::min(caret, s.text.size());
    // Never split a CR LF pair or a surrogate pair.
    auto fix = [&](size_t i) {
        if (i > 0 && i < s.text.size() && s.text[i - 1] == u'\r' && s.text[i] == u'\n')
            return i - 1;
        if (i > 0 && i < s.text.size() && IsHighSurrogate(s.text[i - 1]) && IsLowSurrogate(s.text[i]))
            return i - 1;
        return i;
    };
    anchor = fix(anchor);
    caret = fix(caret);
    // Setting the same selection again changes nothing and does not end a typing run.
    if (anchor == s.anchor && caret == s.caret)
        return;
    s.anchor = anchor;
    s.caret = caret;
    s.typingRun = false;
    Redraw(window);
}

// Replaces the selection with `insert`. `user` marks typing and pasting, which respect read-only
// and the limit; EM_REPLACESEL and WM_SETTEXT come from the program. Returns false when nothing
// changed.
bool ReplaceSelection(HWND window, EditState& s, std::u16string insert, bool user, bool canUndo, bool typing = false)
{
    const DWORD style = StyleOf(window);
    if (user && (style & ES_READONLY))
        return false;
    if (!IsMultiLine(window)) {
        // One line: what follows a line break is dropped.
        const size_t cut = insert.find_first_of(u"\r\n");
        if (cut != std::u16string::npos)
            insert.resize(cut);
    }
    if (style & ES_UPPERCASE)
        for (auto& c : insert)
            if (c >= u'a' && c <= u'z')
                c = char16_t(c - u'a' + u'A');
    if (style & ES_LOWERCASE)
        for (auto& c : insert)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
    const size_t from = SelMin(s);
    const size_t to = SelMax(s);
    const size_t remaining = s.text.size() - (to - from);
    bool truncated = false;
    // The limit holds for every caller of this function. With a limit of 10, a text of 8 and 3 of
    // them selected, 5 remain and an insert of 7 is cut to 5. A text already over the limit leaves
    // no room at all.
    if (remaining + insert.size() > s.limit) {
        const size_t room = s.limit > remaining ? s.limit - remaining : 0;
        insert.resize(room);
        if (!insert.empty() && IsHighSurrogate(insert.back()))
            insert.pop_back(); // half a character is not kept
        truncated = true;
    }
    // Sent before the text changes, so a parent that reads the text in its handler still sees the
    // old one.
    if (truncated)
        NotifyParent(window, EN_MAXTEXT);
    // Nothing selected and nothing to insert leaves the undo state and the modified flag untouched
    // and sends no change notes.
    if (from == to && insert.empty())
        return false;
    // During a typing run the first snapshot is kept, so after typing "abc" one undo removes all
    // three letters. The snapshot has to be taken before the text is replaced.
    if (canUndo && !(typing && s.typingRun)) {
        s.undo = Snapshot { s.text, s.anchor, s.caret };
        s.canUndo = true;
    }
    s.text.replace(from, to - from, insert);
    s.anchor = s.caret = from + insert.size();
    s.typingRun = typing;
    s.modified = true;
    // The rows must be rebuilt before the scrolling below, which looks the caret up in them.
    Layout(window, s);
    // A deletion can remove the row the view began with; the view is pulled back to an existing
    // row before the caret is looked for.
    if (s.firstLine > 0 && s.firstLine >= int(s.lines.size()))
        s.firstLine = std::max(0, int(s.lines.size()) - 1);
    ScrollCaret(window, s);
    UpdateScrollBars(window, s);
    Redraw(window);
    // The notes go out last, when text, caret and scrolling agree, because the parent may read or
    // change the control from its handler.
    SendChangeNotes(window, s);
    RequestResize(window, s, false);
    return true;
}

// Sets the text as it is: neither the limit, read-only nor the case styles apply, and undo is
// dropped. It sends no notes, so creation stays silent, while WM_SETTEXT and streaming send them
// themselves. A null pointer means an empty text.
void SetAllText(HWND window, EditState& s, const WCHAR* text)
{
    std::u16string value = text ? std::u16string(text) : std::u16string();
    s.text = value;
    s.anchor = s.caret = 0;
    s.firstLine = 0;
    s.xOffset = 0;
    s.canUndo = false;
    s.typingRun = false;
    s.modified = false;
    Layout(window, s);
    UpdateScrollBars(window, s);
    Redraw(window);
}

std::u16string Selected(const EditState& s) { return s.text.substr(SelMin(s), SelMax(s) - SelMin(s)); }

void Copy(HWND window, const EditState& s)
{
    // With a password or without a selection the clipboard keeps what it held.
    if (s.passwordChar || SelMin(s) == SelMax(s))
        return;
    const std::u16string text = Selected(s);
    if (!OpenClipboard(window))
        return;
    EmptyClipboard();
    // One unit more than the text, for the closing zero that c_str supplies to the copy below.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    if (block) {
        auto* p = static_cast<WCHAR*>(GlobalLock(block));
        std::memcpy(p, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        GlobalUnlock(block);
        // Once it accepts the block, the clipboard owns it and it must not be freed here; only a
        // refused block is still ours.
        if (!SetClipboardData(CF_UNICODETEXT, block))
            GlobalFree(block);
    }
    CloseClipboard();
}

void Paste(HWND window, EditState& s)
{
    if (!OpenClipboard(window))
        return;
    std::u16string text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (auto* p = static_cast<const WCHAR*>(GlobalLock(data))) {
            // The text is copied out so that the clipboard can be closed before the edit.
            // ReplaceSelection notifies the parent, which may want to open the clipboard itself.
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    if (!text.empty())
        ReplaceSelection(window, s, text, true, true);
}

// Words end only at blanks and line breaks; punctuation belongs to the word it touches.
bool IsWordChar(WCHAR c) { return c != u' ' && c != u'\t' && c != u'\r' && c != u'\n'; }

// Skips the blanks before the position, then the word. In "one two" it goes from 7 to 4 and from 4
// to 0.
size_t WordLeft(const EditState& s, size_t i)
{
    while (i > 0 && !IsWordChar(s.text[i - 1]))
        --i;
    while (i > 0 && IsWordChar(s.text[i - 1]))
        --i;
    return i;
}

// Skips the rest of the word and then the blanks, so it stops at the start of the next word: from
// 0 to 4 in "one two".
size_t WordRight(const EditState& s, size_t i)
{
    while (i < s.text.size() && IsWordChar(s.text[i]))
        ++i;
    while (i < s.text.size() && !IsWordChar(s.text[i]))
        ++i;
    return i;
}

// One step over a character: a CR LF pair and a surrogate pair are one step each.
size_t PreviousChar(const EditState& s, size_t i)
{
    if (i == 0)
        return 0;
    if (i >= 2 && s.text[i - 1] == u'\n' && s.text[i - 2] == u'\r')
        return i - 2;
    if (i >= 2 && IsLowSurrogate(s.text[i - 1]) && IsHighSurrogate(s.text[i - 2]))
        return i - 2;
    return i - 1;
}

size_t NextChar(const EditState& s, size_t i)
{
    if (i >= s.text.size())
        return s.text.size();
    if (s.text[i] == u'\r' && i + 1 < s.text.size() && s.text[i + 1] == u'\n')
        return i + 2;
    if (IsHighSurrogate(s.text[i]) && i + 1 < s.text.size() && IsLowSurrogate(s.text[i + 1]))
        return i + 2;
    return i + 1;
}

// The caret on another line at the same x.
size_t VerticalMove(HWND window, EditState& s, int lines)
{
    const int l = LineOf(s, s.caret);
    const int target = std::clamp(l + lines, 0, int(s.lines.size()) - 1);
    // There is no row to go to, so Up on the first row moves to its start and Down on the last row
    // to its end.
    if (target == l)
        return lines < 0 ? s.lines[size_t(l)].start : s.lines[size_t(l)].start + s.lines[size_t(l)].length;
    const POINT p = PosFromChar(window, s, s.caret);
    const RECT format = FormatRect(window, s);
    // Aims at the middle of the target row, so that rounding cannot pick a neighbour. The row may
    // be out of view; the point is then outside the window, which CharFromPos accepts.
    return CharFromPos(window, s, POINT { p.x, format.top + (target - s.firstLine) * s.lineHeight + s.lineHeight / 2 });
}

// Returns true for a key it used. On false the caller hands the key to the default procedure.
// Movement keys only compute a new caret in the switch and share the selection step at the end.
bool OnKeyDown(HWND window, EditState& s, int key)
{
    const bool shift = KeyIsDown(VK_SHIFT);
    const bool control = KeyIsDown(VK_CONTROL);
    size_t caret = s.caret;
    const int l = LineOf(s, s.caret);
    switch (key) {
    case VK_LEFT:
        // An arrow without Shift first collapses a selection to its edge on that side, without a
        // further step.
        if (!shift && SelMin(s) != SelMax(s))
            caret = SelMin(s);
        else
            caret = control ? WordLeft(s, caret) : PreviousChar(s, caret);
        break;
    case VK_RIGHT:
        if (!shift && SelMin(s) != SelMax(s))
            caret = SelMax(s);
        else
            caret = control ? WordRight(s, caret) : NextChar(s, caret);
        break;
    case VK_HOME: caret = control ? 0 : s.lines[size_t(l)].start; break;
    case VK_END:
        caret = control ? s.text.size() : s.lines[size_t(l)].start + s.lines[size_t(l)].length;
        break;
    case VK_UP:
        // In a single line, Up and Down act as Left and Right.
        if (!IsMultiLine(window))
            caret = PreviousChar(s, caret);
        else
            caret = VerticalMove(window, s, -1);
        break;
    case VK_DOWN:
        if (!IsMultiLine(window))
            caret = NextChar(s, caret);
        else
            caret = VerticalMove(window, s, 1);
        break;
    case VK_PRIOR:
    case VK_NEXT:
        if (!IsMultiLine(window))
            return false;
        caret = VerticalMove(window, s, (key == VK_PRIOR ? -1 : 1) * VisibleLines(window, s));
        break;
    case VK_DELETE:
        if (shift) {
            // Goes through the message so that the password and read-only tests of WM_CUT apply
            // here too.
            SendMessage(window, WM_CUT, 0, 0);
        } else if (!(StyleOf(window) & ES_READONLY)) {
            // With nothing selected the caret steps over the next character, which makes that
            // character the selection to remove. A CR LF goes as a whole, and at the end of the
            // text nothing is selected and nothing happens.
            if (SelMin(s) == SelMax(s))
                s.caret = NextChar(s, s.caret);
            ReplaceSelection(window, s, u"", true, true);
        }
        return true;
    case VK_INSERT:
        if (control)
            SendMessage(window, WM_COPY, 0, 0);
        else if (shift)
            SendMessage(window, WM_PASTE, 0, 0);
        return true;
    default:
        return false;
    }
    // With Shift the anchor stays and the selection grows or shrinks; without it both ends go to
    // the new place.
    SetSelection(window, s, shift ? s.anchor : caret, caret);
    ScrollCaret(window, s);
    return true;
}

void OnChar(HWND window, EditState& s, WCHAR c)
{
    const DWORD style = StyleOf(window);
    switch (c) {
    case 0x01: SetSelection(window, s, 0, s.text.size()); return; // Ctrl+A
    case 0x03: SendMessage(window, WM_COPY, 0, 0); return; // Ctrl+C
    case 0x16: SendMessage(window, WM_PASTE, 0, 0); return; // Ctrl+V
    case 0x18: SendMessage(window, WM_CUT, 0, 0); return; // Ctrl+X
    case 0x1A: SendMessage(window, WM_UNDO, 0, 0); return; // Ctrl+Z
    case 0x08: // Backspace
        if (style & ES_READONLY)
            return;
        // Selects the character before the caret for the removal below. At the start of the text
        // the selection stays empty and nothing changes.
        if (SelMin(s) == SelMax(s))
            s.anchor = PreviousChar(s, s.caret);
        // This does not count as typing, so each Backspace takes its own undo snapshot and ends
        // the run.
        ReplaceSelection(window, s, u"", true, true);
        return;
    case u'\r':
    case u'\n':
        // In a dialog Enter without ES_WANTRETURN was the dialog's (Ctrl+Enter types '\n').
        if (c == u'\r' && s.inDialog && !(style & ES_WANTRETURN) && !KeyIsDown(VK_CONTROL))
            return;
        // Enter is stored as CR LF whichever character arrived. A single line ignores it.
        if (IsMultiLine(window))
            ReplaceSelection(window, s, u"\r\n", true, true);
        return;
    case u'\t':
        // A plain Tab in a dialog has already moved the focus in DialogKey, so its character must
        // not be inserted too.
        if (s.inDialog && !KeyIsDown(VK_CONTROL))
            return;
        if (IsMultiLine(window))
            ReplaceSelection(window, s, u"\t", true, true, true);
        return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F)
        return;
    // ES_NUMBER filters typed characters only; pasted text does not pass through here.
    if ((style & ES_NUMBER) && !(c >= u'0' && c <= u'9'))
        return;
    // Marked as typing, so consecutive characters are undone together.
    ReplaceSelection(window, s, std::u16string(1, c), true, true, true);
}

// For a plain edit this reads the colour that ControlColors, and through it the parent, put in the
// DC. Paint must therefore ask for the colours first.
COLORREF TextColorFor(HWND window, const EditState& s, HDC hdc)
{
    if (!IsWindowEnabled(window))
        return GetSysColor(COLOR_GRAYTEXT);
    if (s.rich)
        return s.autoTextColor ? GetSysColor(COLOR_WINDOWTEXT) : s.textColor;
    return GetTextColor(hdc);
}

void Paint(HWND window, EditState& s, HDC hdc, RECT client)
{
    HBRUSH brush = nullptr;
    COLORREF background = GetSysColor(COLOR_WINDOW);
    if (s.rich) {
        background = s.systemBackground ? GetSysColor(COLOR_WINDOW) : s.background;
        SetBkColor(hdc, background);
    } else {
        const bool greyed = (StyleOf(window) & ES_READONLY) || !IsWindowEnabled(window);
        // A read-only or disabled edit asks for the colours of a static, which by default gives it
        // the face colour of the dialog.
        brush = ControlColors(window, hdc, greyed ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
        background = GetBkColor(hdc);
    }
    if (brush)
        FillRect(hdc, &client, brush);
    else
        FillSolid(hdc, client, background);
    const COLORREF textColor = TextColorFor(window, s, hdc);
    HGDIOBJ oldFont = SelectObject(hdc, FontOf(s.font));
    Measure measure(s);
    const std::u16string shown = Shown(s);
    const RECT format = FormatRect(window, s);
    // The saved state brings back the caller's clipping, which matters when the DC came with the
    // message. The clip keeps text that is scrolled sideways out of the margins.
    const int saved = SaveDC(hdc);
    IntersectClipRect(hdc, format.left, client.top, format.right, client.bottom);
    // The selection itself survives the loss of focus; it is only not drawn, unless ES_NOHIDESEL
    // asks for it.
    const bool showSelection = s.focus || (StyleOf(window) & ES_NOHIDESEL);
    const size_t selFrom = SelMin(s);
    const size_t selTo = SelMax(s);
    SetBkMode(hdc, TRANSPARENT);
    for (int l = s.firstLine; l < int(s.lines.size()); ++l) {
        const int y = format.top + (l - s.firstLine) * s.lineHeight;
        if (y >= client.bottom)
            break;
        const Line& line = s.lines[size_t(l)];
        const int x0 = format.left + AlignOffset(window, s, measure, line, shown) - s.xOffset;
        // Three runs: before, inside and after the selection.
        const size_t a = std::clamp(selFrom, line.start, line.start + line.length);
        // Clamping cuts the selection to this row. A selection from 3 to 8 on a row from 5 to 9
        // gives 5 to 8, and a row outside it gives an empty range.
        const size_t b = std::clamp(selTo, line.start, line.start + line.length);
        const WCHAR* base = shown.data() + line.start;
        SetTextColor(hdc, textColor);
        // The whole row is drawn first and the selected part again on top of its band, so the
        // characters keep their places whether selected or not.
        TextOutW(hdc, x0, y, base, int(line.length));
        if (showSelection && b > a) {
            const int xa = x0 + measure.Width(base, a - line.start);
            const int xb = x0 + measure.Width(base, b - line.start);
            RECT band { xa, y, xb, y + s.lineHeight };
            FillRect(hdc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            TextOutW(hdc, xa, y, shown.data() + a, int(b - a));
        }
    }
    // The caret: a line the height of the text, drawn while focused and nothing is selected.
    if (s.focus && selFrom == selTo) {
        const POINT p = PosFromChar(window, s, s.caret);
        RECT caret { p.x, p.y, p.x + 1, p.y + s.lineHeight };
        // Inverting shows the caret on a light and a dark background alike. It is part of the
        // picture, so moving it needs a repaint.
        InvertRect(hdc, &caret);
    }
    // The state was saved with the control's font already selected. The restore has to come first,
    // or it would put that font back after the caller's.
    RestoreDC(hdc, saved);
    SelectObject(hdc, oldFont);
}

LRESULT DialogCode(HWND window, EditState& s, LPARAM lParam)
{
    // These codes keep arrows and characters for the edit; DLGC_HASSETSEL lets the dialog select
    // the text when the edit gets the focus by Tab.
    LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    // A multi-line edit takes every key and hands Tab, Enter and Esc to its dialog itself.
    if (IsMultiLine(window)) {
        code |= DLGC_WANTALLKEYS;
        // A message in lParam shows that a key is being asked about. The mark is not removed
        // later, and a single line does not get it because its dialog handles those keys before
        // they arrive.
        if (lParam)
            s.inDialog = true;
    }
    return code;
}

// The dialog whose manager asks for the codes: the first ancestor that is not a control
// container nested in another window.
HWND AskingDialog(HWND window)
{
    HWND h = GetParent(window);
    while (h && (StyleOf(h) & WS_CHILD) && (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) && GetParent(h))
        h = GetParent(h);
    return h;
}

// Tab, Enter (without ES_WANTRETURN) and Esc in a multi-line edit of a dialog do what the dialog
// manager does with them elsewhere; with Ctrl they stay the edit's. True when the key was used.
bool DialogKey(HWND window, const EditState& s, int key)
{
    // With Ctrl held the key falls through to the edit, so Ctrl+Tab can insert a tab and
    // Ctrl+Enter a line break.
    if (!s.inDialog || !IsMultiLine(window) || KeyIsDown(VK_CONTROL))
        return false;
    if (key != VK_TAB && key != VK_ESCAPE && !(key == VK_RETURN && !(StyleOf(window) & ES_WANTRETURN)))
        return false;
    HWND dialog = AskingDialog(window);
    if (!dialog)
        return false;
    if (key == VK_TAB) {
        // With lParam 0 the first value is a direction: 1 goes to the previous control, 0 to the
        // next.
        SendMessage(dialog, WM_NEXTDLGCTL, KeyIsDown(VK_SHIFT) ? 1 : 0, 0);
        return true;
    }
    int id = IDCANCEL;
    if (key == VK_RETURN) {
        const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        // DC_HASDEFID in the high word says that the low word is a valid id; a dialog without a
        // default button gets IDOK.
        id = HIWORD(DWORD(def)) == DC_HASDEFID ? LOWORD(DWORD(def)) : IDOK;
    }
    HWND button = GetDlgItem(dialog, id);
    // A disabled button uses up the key without a command. When no such button exists the command
    // is still sent, with a null handle, so Esc works in a dialog without a Cancel button.
    if (!button || IsWindowEnabled(button))
        SendMessage(dialog, WM_COMMAND, MAKELONG(WORD(id), BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return true;
}

LRESULT GetLine(const EditState& s, int index, WCHAR* buffer)
{
    if (!buffer || index < 0 || index >= int(s.lines.size()))
        return 0;
    WORD room = 0;
    // The caller passes the capacity in the first unit of the buffer, so it has to be read before
    // the text overwrites it.
    std::memcpy(&room, buffer, sizeof(room));
    const Line& line = s.lines[size_t(index)];
    const size_t n = std::min<size_t>(room, line.length);
    std::memcpy(buffer, s.text.data() + line.start, n * sizeof(WCHAR));
    // No closing zero is written; the caller must use the returned count.
    return LRESULT(n);
}

// The text with each line break as `lineBreak`.
std::u16string WithBreaks(const std::u16string& text, const std::u16string& lineBreak)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') {
            // The LF of a pair is skipped so that the pair gives one break: "a\r\nb\nc" with "\r"
            // becomes "a\rb\rc".
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += lineBreak;
        } else {
            out += text[i];
        }
    }
    return out;
}

LRESULT StreamIn(HWND window, EditState& s, WPARAM format, EDITSTREAM* stream)
{
    // RTF is refused with 0, and the callback is not called.
    if (!stream || !stream->pfnCallback || (format & SF_RTF))
        return 0;
    std::string bytes;
    BYTE chunk[4096];
    while (true) {
        LONG done = 0;
        // The callback is asked for up to 4096 bytes at a time until it reports an error or
        // delivers nothing. What came before an error is still used, and the error stays in the
        // record for the caller.
        stream->dwError = stream->pfnCallback(stream->dwCookie, chunk, LONG(sizeof(chunk)), &done);
        if (stream->dwError || done <= 0)
            break;
        // The count from the callback is capped at the size of the chunk, so a wrong count cannot
        // read beyond it.
        bytes.append(reinterpret_cast<const char*>(chunk), size_t(std::min<LONG>(done, LONG(sizeof(chunk)))));
    }
    std::u16string text;
    if (format & SF_UNICODE) {
        // An odd last byte is dropped, since it is only half a unit.
        text.resize(bytes.size() / 2);
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
    } else {
        // Decoding waits until all bytes are there, because a character can be split between two
        // chunks.
        text = Utf8ToUtf16(bytes);
    }
    if (format & SFF_SELECTION) {
        // This counts as the program's doing: it works on a read-only edit too, and it can be
        // undone.
        ReplaceSelection(window, s, text, false, true);
    } else {
        SetAllText(window, s, text.c_str());
        SendChangeNotes(window, s);
        RequestResize(window, s, false);
    }
    return LRESULT(text.size());
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    EditState* state = StateOf<EditState>(window);
    // Messages can come before WM_NCCREATE has made the state and after WM_NCDESTROY has freed it.
    // Past this line the state exists, except in WM_NCCREATE itself.
    if (!state && message != WM_NCCREATE)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        EditState* s = AttachState(window, new EditState);
        WCHAR name[32] {};
        GetClassNameW(window, name, 32);
        // One procedure serves every class registered below, so the first letter of the class name
        // selects the rich behaviour and its default limit.
        s->rich = (name[0] == u'R' || name[0] == u'r');
        s->limit = s->rich ? kRichDefaultLimit : kDefaultLimit;
        if (cs->style & ES_PASSWORD)
            s->passwordChar = u'*';
        s->vScroll = (cs->style & WS_VSCROLL) != 0;
        s->hScroll = (cs->style & WS_HSCROLL) != 0;
        // The control draws its own text; the window keeps no copy.
        DefWindowProcW(window, message, wParam, lParam);
        // The bar flags and the password character must be set by now, because the first layout
        // depends on them. A resource id in place of a name gives an empty text.
        SetAllText(window, *s, (cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) ? cs->lpszName : u"");
        return TRUE;
    }
    case WM_NCDESTROY: {
        // The default procedure still runs with the state attached; after it the state is deleted
        // and the slot cleared.
        const LRESULT r = DefWindowProcW(window, message, wParam, lParam);
        DetachState<EditState>(window);
        return r;
    }
    case WM_SIZE:
        // A new width moves the wraps, so the rows come first, then the caret's place in them,
        // then the bars.
        Layout(window, *state);
        ScrollCaret(window, *state);
        UpdateScrollBars(window, *state);
        Redraw(window);
        break;
    case WM_ERASEBKGND:
        // Claims the erasing as done, because Paint fills the whole client area; erasing here as
        // well would flicker.
        return 1;
    case WM_PAINT:
    case WM_PRINTCLIENT:
        return PaintControl(window, wParam, [&](HDC hdc, RECT client) { Paint(window, *state, hdc, client); });
    case WM_GETDLGCODE:
        return DialogCode(window, *state, lParam);
    case WM_NOTIFYFORMAT:
        return NFR_UNICODE;
    case WM_SETTEXT:
        SetAllText(window, *state, reinterpret_cast<const WCHAR*>(lParam));
        SendChangeNotes(window, *state);
        RequestResize(window, *state, false);
        return TRUE;
    case WM_GETTEXT: {
        if (!wParam || !lParam)
            return 0;
        // The size in wParam includes the closing zero: a text of 5 with room for 4 gives 3
        // characters and the zero.
        const size_t n = std::min(state->text.size(), size_t(wParam) - 1);
        std::memcpy(reinterpret_cast<WCHAR*>(lParam), state->text.data(), n * sizeof(WCHAR));
        reinterpret_cast<WCHAR*>(lParam)[n] = 0;
        return LRESULT(n);
    }
    case WM_GETTEXTLENGTH:
        return LRESULT(state->text.size());
    case WM_SETFONT:
        // The font stays the property of the sender and must live as long as it is set here.
        state->font = reinterpret_cast<HFONT>(wParam);
        Layout(window, *state);
        UpdateScrollBars(window, *state);
        if (LOWORD(DWORD(lParam)))
            Redraw(window);
        return 0;
    case WM_GETFONT:
        return LRESULT(state->font);
    case WM_SETFOCUS:
        state->focus = true;
        Redraw(window);
        NotifyParent(window, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        state->focus = false;
        state->typingRun = false;
        // Focus can leave in the middle of a drag. Releasing the capture brings WM_CAPTURECHANGED,
        // which ends the selecting.
        if (state->mouseSelecting && GetCapture() == window)
            ReleaseCapture();
        Redraw(window);
        NotifyParent(window, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        Redraw(window);
        return 0;
    case WM_KEYDOWN:
        // Recorded before the key is used, so that Shift and Ctrl also count when a program sends
        // key messages directly.
        TrackModifierKeys(message, wParam);
        // The dialog's keys come first. DialogKey may close the dialog, so nothing here touches
        // the state after it returns true.
        if (DialogKey(window, *state, int(wParam)))
            return 0;
        if (OnKeyDown(window, *state, int(wParam)))
            return 0;
        break;
    case WM_KEYUP:
        TrackModifierKeys(message, wParam);
        break;
    case WM_CHAR:
        OnChar(window, *state, WCHAR(wParam));
        return 0;
    case WM_LBUTTONDOWN: {
        if (GetFocus() != window)
            SetFocus(window);
        const size_t at = CharFromPos(window, *state, PointFromLParam(lParam));
        // With Shift the old anchor is kept and the selection extends to the click.
        SetSelection(window, *state, (wParam & MK_SHIFT) ? state->anchor : at, at);
        state->mouseSelecting = true;
        // With the capture, moves outside the window still arrive, and a drag can scroll the text
        // through ScrollCaret.
        SetCapture(window);
        return 0;
    }
    case WM_LBUTTONDBLCLK: {
        const size_t at = CharFromPos(window, *state, PointFromLParam(lParam));
        size_t from = at;
        size_t to = at;
        // Grows the selection both ways to the nearest blank or line break. A click between two
        // blanks finds no word and only places the caret.
        while (from > 0 && IsWordChar(state->text[from - 1]))
            --from;
        while (to < state->text.size() && IsWordChar(state->text[to]))
            ++to;
        SetSelection(window, *state, from, to);
        return 0;
    }
    case WM_MOUSEMOVE:
        if (state->mouseSelecting && GetCapture() == window) {
            const size_t at = CharFromPos(window, *state, PointFromLParam(lParam));
            SetSelection(window, *state, state->anchor, at);
            ScrollCaret(window, *state);
        }
        return 0;
    case WM_LBUTTONUP:
        if (state->mouseSelecting) {
            state->mouseSelecting = false;
            if (GetCapture() == window)
                ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        state->mouseSelecting = false;
        return 0;
    case WM_MOUSEWHEEL:
        // One full notch of 120 moves three rows. The product is formed before the division, so
        // half a notch still moves one row (180 / 120).
        if (IsMultiLine(window))
            ScrollToLine(window, *state, state->firstLine - 3 * GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    case WM_VSCROLL:
    case EM_SCROLL: {
        const int visible = VisibleLines(window, *state);
        int line = state->firstLine;
        switch (LOWORD(DWORD(wParam))) {
        case SB_LINEUP: line -= 1; break;
        case SB_LINEDOWN: line += 1; break;
        case SB_PAGEUP: line -= visible; break;
        case SB_PAGEDOWN: line += visible; break;
        case SB_TOP: line = 0; break;
        // One past the last row is enough here, because ScrollToLine clamps it to the last useful
        // position.
        case SB_BOTTOM: line = int(state->lines.size()); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: line = short(HIWORD(DWORD(wParam))); break;
        default: break;
        }
        const int before = state->firstLine;
        ScrollToLine(window, *state, line);
        // The low word has the rows really moved, after clamping: a page up of 5 from row 2
        // reports -2.
        if (message == EM_SCROLL)
            return LRESULT(MAKELONG(WORD(short(state->firstLine - before)), 1));
        return 0;
    }
    case WM_HSCROLL: {
        int offset = state->xOffset;
        switch (LOWORD(DWORD(wParam))) {
        case SB_LINELEFT: offset -= 8; break;
        case SB_LINERIGHT: offset += 8; break;
        case SB_PAGELEFT: offset -= 64; break;
        case SB_PAGERIGHT: offset += 64; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: offset = short(HIWORD(DWORD(wParam))); break;
        default: break;
        }
        state->xOffset = std::max(0, offset);
        UpdateScrollBars(window, *state);
        Redraw(window);
        return 0;
    }
    case WM_COPY:
        Copy(window, *state);
        return 0;
    case WM_CUT:
        // A password is not cut, since Copy would refuse it and the text would be lost without
        // reaching the clipboard.
        if (!state->passwordChar && !(StyleOf(window) & ES_READONLY)) {
            Copy(window, *state);
            ReplaceSelection(window, *state, u"", true, true);
        }
        return 0;
    case WM_PASTE:
        Paste(window, *state);
        return 0;
    case WM_CLEAR:
        // Passed as a user's change, so a read-only edit keeps its text.
        ReplaceSelection(window, *state, u"", true, true);
        return 0;
    case WM_UNDO:
    case EM_UNDO: {
        if (!state->canUndo || (StyleOf(window) & ES_READONLY))
            return FALSE;
        // Undoing twice redoes.
        Snapshot current { state->text, state->anchor, state->caret };
        state->text = state->undo.text;
        state->anchor = state->undo.anchor;
        state->caret = state->undo.caret;
        // The state just left becomes the new snapshot and `canUndo` stays true, which is how the
        // next undo can bring it back.
        state->undo = current;
        state->typingRun = false;
        state->modified = true;
        Layout(window, *state);
        ScrollCaret(window, *state);
        UpdateScrollBars(window, *state);
        Redraw(window);
        SendChangeNotes(window, *state);
        return TRUE;
    }
    case EM_CANUNDO:
        return state->canUndo;
    case EM_EMPTYUNDOBUFFER:
        state->canUndo = false;
        return 0;
    case EM_GETSEL: {
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = DWORD(SelMin(*state));
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = DWORD(SelMax(*state));
        // The answer has 16 bits for each end, and larger positions show as 65535. The pointers
        // receive the full values.
        return LRESULT(MAKELONG(WORD(std::min<size_t>(SelMin(*state), 0xFFFF)), WORD(std::min<size_t>(SelMax(*state), 0xFFFF))));
    }
    case EM_SETSEL: {
        // (0, -1) selects everything; a start of -1 removes the selection.
        const LONG start = LONG(wParam);
        const LONG end = LONG(lParam);
        if (start == -1) {
            SetSelection(window, *state, state->caret, state->caret);
        } else {
            const size_t a = size_t(std::max(0, start));
            // A negative end means the end of the text. Start and end are not put in order: (5, 2)
            // leaves the anchor at 5 and the caret at 2.
            const size_t b = end < 0 ? state->text.size() : size_t(end);
            SetSelection(window, *state, a, b);
        }
        return 0;
    }
    case EM_REPLACESEL:
        // The text comes from the program, so read-only does not stop it; wParam says whether it
        // can be undone.
        ReplaceSelection(window, *state, lParam ? std::u16string(reinterpret_cast<const WCHAR*>(lParam)) : u"",
            false, wParam != 0);
        return 0;
    case EM_LIMITTEXT:
    case EM_EXLIMITTEXT: {
        const size_t value = size_t(message == EM_LIMITTEXT ? wParam : WPARAM(lParam));
        // Zero asks for the default, which differs between the two messages. A text already longer
        // than the new limit is not shortened.
        state->limit = value ? std::min(value, kMaxLimit) : (message == EM_EXLIMITTEXT ? kRichDefaultLimit : kMaxLimit);
        return 0;
    }
    case EM_GETLIMITTEXT:
        return LRESULT(state->limit);
    case EM_GETLINECOUNT:
        return LRESULT(state->lines.size());
    case EM_LINEINDEX: {
        // A negative number means the row of the caret. A row past the last gives -1.
        const int line = int(LONG(wParam)) < 0 ? LineOf(*state, state->caret) : int(wParam);
        if (line >= int(state->lines.size()))
            return -1;
        return LRESULT(state->lines[size_t(line)].start);
    }
    case EM_LINELENGTH: {
        if (LONG(wParam) < 0) {
            // The unselected characters of the lines the selection touches.
            const int a = LineOf(*state, SelMin(*state));
            const int b = LineOf(*state, SelMax(*state));
            const Line& first = state->lines[size_t(a)];
            const Line& last = state->lines[size_t(b)];
            // For one row of 11 characters with 2 to 4 selected, 2 before and 7 after make 9. The
            // minimum covers a selection that ends inside the line break, where the difference
            // would fall below zero.
            return LRESULT((SelMin(*state) - first.start) + (last.start + last.length - std::min(SelMax(*state), last.start + last.length)));
        }
        // wParam is the index of a character, not of a row; the answer is the length of the row
        // that holds it, without the break.
        const Line& line = state->lines[size_t(LineOf(*state, size_t(wParam)))];
        return LRESULT(line.length);
    }
    case EM_LINEFROMCHAR:
        return LineOf(*state, LONG(wParam) < 0 ? state->caret : size_t(wParam));
    case EM_GETLINE:
        return GetLine(*state, int(wParam), reinterpret_cast<WCHAR*>(lParam));
    case EM_GETMODIFY:
        return state->modified;
    case EM_SETMODIFY:
        state->modified = wParam != 0;
        return 0;
    case EM_SETREADONLY: {
        const DWORD style = StyleOf(window);
        // The style bit is the only record of read-only, and every edit reads it anew. The repaint
        // follows because the colours depend on it.
        SetWindowLongPtrW(window, GWL_STYLE, LONG_PTR(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        Redraw(window);
        return TRUE;
    }
    case EM_SETPASSWORDCHAR:
        state->passwordChar = WCHAR(wParam);
        // The mask has other widths than the text, so the rows are measured again.
        Layout(window, *state);
        Redraw(window);
        return 0;
    case EM_GETPASSWORDCHAR:
        return state->passwordChar;
    case EM_SETMARGINS: {
        // A request for a margin from the font gets a fixed 3 pixels.
        if (wParam & EC_LEFTMARGIN)
            state->leftMargin = LOWORD(DWORD(lParam)) == EC_USEFONTINFO ? 3 : LOWORD(DWORD(lParam));
        if (wParam & EC_RIGHTMARGIN)
            state->rightMargin = HIWORD(DWORD(lParam)) == EC_USEFONTINFO ? 3 : HIWORD(DWORD(lParam));
        // Margins narrow the text, so a wrapped edit may need different rows.
        Layout(window, *state);
        Redraw(window);
        return 0;
    }
    case EM_GETMARGINS:
        return LRESULT(MAKELONG(WORD(state->leftMargin), WORD(state->rightMargin)));
    case EM_GETRECT:
        if (lParam)
            *reinterpret_cast<RECT*>(lParam) = FormatRect(window, *state);
        return 0;
    case EM_SCROLLCARET:
        ScrollCaret(window, *state);
        return TRUE;
    case EM_GETFIRSTVISIBLELINE:
        // A single line answers with the first visible character in place of a row. It is found by
        // probing the left edge of the text area, which takes the sideways scrolling into account.
        return IsMultiLine(window) ? state->firstLine : LRESULT(CharFromPos(window, *state, POINT { FormatRect(window, *state).left, 0 }));
    case EM_LINESCROLL:
        if (IsMultiLine(window))
            ScrollToLine(window, *state, state->firstLine + int(LONG(lParam)));
        if (LONG(wParam)) {
            // A column counts as 8 pixels whatever the font, the same step as an arrow of the
            // horizontal bar.
            state->xOffset = std::max(0, state->xOffset + int(LONG(wParam)) * 8);
            Redraw(window);
        }
        return TRUE;
    case EM_POSFROMCHAR: {
        // The index just past the last character is allowed, since the caret can stand there.
        if (size_t(wParam) > state->text.size())
            return -1;
        const POINT p = PosFromChar(window, *state, size_t(wParam));
        return LRESULT(MAKELONG(WORD(short(p.x)), WORD(short(p.y))));
    }
    case EM_CHARFROMPOS: {
        const POINT p { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
        const size_t at = CharFromPos(window, *state, p);
        // Character index in the low word and row in the high word, each cut to 16 bits.
        return LRESULT(MAKELONG(WORD(at), WORD(LineOf(*state, at))));
    }
    // ---- The rich-edit subset ----
    case EM_SETEVENTMASK: {
        const DWORD old = state->eventMask;
        state->eventMask = DWORD(lParam);
        // The old mask is returned so that a caller can silence the notes for a while and then put
        // it back.
        return LRESULT(old);
    }
    case EM_GETEVENTMASK:
        return LRESULT(state->eventMask);
    case EM_SETTEXTMODE:
        // A request for rich text fails with a nonzero answer; other modes are accepted and change
        // nothing.
        return (wParam & TM_RICHTEXT) ? 1 : 0; // plain text only
    case EM_GETTEXTMODE:
        return TM_PLAINTEXT | TM_SINGLELEVELUNDO | TM_SINGLECODEPAGE;
    case EM_GETTEXTLENGTHEX: {
        auto* info = reinterpret_cast<const GETTEXTLENGTHEX*>(wParam);
        const DWORD flags = info ? info->flags : GTL_DEFAULT;
        // A break counts as one CR unless CR LF is asked for: "a\r\nb" has 3 characters, or 4 with
        // GTL_USECRLF. EM_GETTEXTEX converts in the same way, so the two agree.
        const std::u16string text = WithBreaks(state->text, (flags & GTL_USECRLF) ? u"\r\n" : u"\r");
        // For a code page other than UTF-16 the bytes of the UTF-8 form are counted, the form
        // EM_GETTEXTEX delivers.
        if ((flags & GTL_NUMBYTES) && info && info->codepage != CP_UNICODE_UTF16)
            return LRESULT(Utf16ToUtf8(text).size());
        return LRESULT((flags & GTL_NUMBYTES) ? text.size() * 2 : text.size());
    }
    case EM_GETTEXTEX: {
        auto* info = reinterpret_cast<const GETTEXTEX*>(wParam);
        if (!info || !lParam || !info->cb)
            return 0;
        std::u16string text = (info->flags & GT_SELECTION) ? Selected(*state) : state->text;
        text = WithBreaks(text, (info->flags & GT_USECRLF) ? u"\r\n" : u"\r");
        if (info->codepage == CP_UNICODE_UTF16) {
            // The size is in bytes and includes the closing zero: 10 bytes hold 4 characters and
            // the zero.
            const size_t room = info->cb / sizeof(WCHAR);
            if (!room)
                return 0;
            const size_t n = std::min(text.size(), room - 1);
            auto* out = reinterpret_cast<WCHAR*>(lParam);
            std::memcpy(out, text.data(), n * sizeof(WCHAR));
            out[n] = 0;
            return LRESULT(n);
        }
        const std::string bytes = Utf16ToUtf8(text);
        const size_t n = std::min(bytes.size(), size_t(info->cb) - 1);
        auto* out = reinterpret_cast<char*>(lParam);
        std::memcpy(out, bytes.data(), n);
        out[n] = 0;
        return LRESULT(n);
    }
    case EM_SETCHARFORMAT: {
        // Either record form: the fields used lie in the common 92-byte head.
        CHARFORMATW head {};
        if (!lParam)
            return FALSE;
        std::memcpy(&head, reinterpret_cast<const void*>(lParam), sizeof(head));
        const CHARFORMATW* format = &head;
        if (format->cbSize < sizeof(CHARFORMATW))
            return FALSE;
        // One format for the whole text: the default, the selection and all set the same colour.
        if (format->dwMask & CFM_COLOR) {
            // The automatic flag wins over the colour in the record, which is stored but not used
            // while the flag is set.
            state->autoTextColor = (format->dwEffects & CFE_AUTOCOLOR) != 0;
            state->textColor = format->crTextColor;
            Redraw(window);
        }
        return TRUE;
    }
    case EM_GETCHARFORMAT: {
        CHARFORMATW head {};
        if (!lParam)
            return 0;
        std::memcpy(&head, reinterpret_cast<const void*>(lParam), sizeof(head));
        if (head.cbSize < sizeof(CHARFORMATW))
            return 0;
        // Only the colour is reported as valid, and the caller must go by this mask. The size the
        // caller set is kept.
        head.dwMask = CFM_COLOR;
        head.dwEffects = state->autoTextColor ? CFE_AUTOCOLOR : 0;
        head.crTextColor = state->autoTextColor ? GetSysColor(COLOR_WINDOWTEXT) : state->textColor;
        std::memcpy(reinterpret_cast<void*>(lParam), &head, sizeof(head));
        return LRESULT(head.dwMask);
    }
    case EM_SETBKGNDCOLOR: {
        // The colour in effect is worked out before the fields change, because it is the answer to
        // the message.
        const COLORREF old = state->systemBackground ? GetSysColor(COLOR_WINDOW) : state->background;
        // A nonzero wParam returns to the system colour, and the colour in lParam then has no
        // effect.
        state->systemBackground = wParam != 0;
        state->background = COLORREF(lParam);
        Redraw(window);
        return LRESULT(old);
    }
    case EM_STREAMIN:
        return StreamIn(window, *state, wParam, reinterpret_cast<EDITSTREAM*>(lParam));
    case EM_EXGETSEL:
        if (auto* range = reinterpret_cast<CHARRANGE*>(lParam)) {
            range->cpMin = LONG(SelMin(*state));
            range->cpMax = LONG(SelMax(*state));
        }
        return 0;
    case EM_EXSETSEL: {
        auto* range = reinterpret_cast<const CHARRANGE*>(lParam);
        if (!range)
            return LRESULT(SelMax(*state));
        if (range->cpMin == 0 && range->cpMax == -1)
            SetSelection(window, *state, 0, state->text.size());
        else if (range->cpMin < 0)
            SetSelection(window, *state, state->caret, state->caret);
        else
            SetSelection(window, *state, size_t(range->cpMin), range->cpMax < 0 ? state->text.size() : size_t(range->cpMax));
        // The answer is taken after the call, so it shows the end as clamped to the text and not
        // as requested.
        return LRESULT(SelMax(*state));
    }
    case EM_REQUESTRESIZE:
        // Repeats the request even for an unchanged height, but only a rich edit with
        // ENM_REQUESTRESIZE in its mask sends it.
        RequestResize(window, *state, true);
        return 0;
    case WM_CONTEXTMENU:
        return 0; // no menu of its own
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterEditClasses()
{
    // CS_DBLCLKS is needed for the word selection: without it a second click would arrive as
    // another WM_LBUTTONDOWN.
    for (const WCHAR* name : { WC_EDITW, RICHEDIT_CLASSW, MSFTEDIT_CLASS, RICHEDIT_CLASSA })
        RegisterControlClass(name, EditProc, CS_DBLCLKS, LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)));
}

} // namespace platform::controls
