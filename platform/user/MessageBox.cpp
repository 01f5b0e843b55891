/*
 * Answers message box calls in one of several ways: an installed sink decides the result, a real
 * dialog is shown when windows are switched on, or the message becomes one line of text and the
 * default button is taken as pressed. For a real box, WindowMessageBox keeps a Box on its stack;
 * BoxProc creates the buttons from it, Layout measures the text and places everything, and
 * painting reuses what Layout stored. A watcher hears about the outcome in each of these ways. The
 * sinks and the watcher share one mutex and are copied out before they are called.
 */
#include "platform/user/MessageBox.h"

#include "platform/base/Sound.h"
#include "platform/base/Unicode.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SystemModel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

using platform::resources::kDialogTag;
using platform::resources::ResDialog;

namespace {

// Guards the sinks and the watcher below; `s_windows` is atomic and needs no lock.
std::mutex s_sinkMutex;
MessageBoxSink s_sink;
MessageBoxTextSink s_textSink;
platform::user::MessageBoxWatcher s_watcher;
std::atomic<bool> s_windows { false };

void Watch(const platform::user::MessageBoxEvent& event)
{
    platform::user::MessageBoxWatcher watcher;
    {
        std::lock_guard lock(s_sinkMutex);
        // The copy is called after the lock is released, so a watcher may replace sinks or open
        // another box without deadlocking on this mutex.
        watcher = s_watcher;
    }
    if (watcher)
        watcher(event);
}

void WriteToStandardError(std::u16string_view line)
{
    std::string utf8 = Utf16ToUtf8(line);
    // The newline joins the line before a single write, and the flush makes the message appear
    // even if the program stops right after.
    utf8.push_back('\n');
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
    std::fflush(stderr);
}

// Joins caption and text into one line: "Setup" and "Disk full" become "Setup: Disk full", while
// an empty caption adds no prefix. With nobody to ask, the result is the button that Enter would
// press.
int HeadlessMessageBox(std::u16string_view text, std::u16string_view caption, UINT style)
{
    std::u16string line;
    if (!caption.empty()) {
        line = caption;
        line += u": ";
    }
    line += text;
    MessageBoxTextSink sink;
    {
        std::lock_guard lock(s_sinkMutex);
        sink = s_textSink;
    }
    if (sink)
        sink(line);
    else
        WriteToStandardError(line);
    // The line is delivered first, so it is out before the caller acts on the answer.
    return DefaultMessageBoxButton(style);
}

// ---- The window ------------------------------------------------------------------------------

struct Box {
    std::u16string text;
    // Filled by Layout and used for painting; `text` stays whole, so each new measurement can
    // start from it.
    std::u16string shown; // the text as drawn: a word wider than the screen made to fit
    std::u16string caption;
    UINT type = 0;
    std::vector<std::pair<int, std::u16string>> buttons;
    int defaultId = IDOK;
    RECT icon {};
    RECT textRect {};
};

constexpr int kIconSize = 32;

// Scales with rounding to nearest for values that are not negative: 7 * 6 / 4 is 10.5 and gives
// (42 + 2) / 4 = 11. The product is formed in 64 bits, so it cannot overflow an int.
int MulDivRound(int value, int numerator, int denominator)
{
    return int((static_cast<long long>(value) * numerator + denominator / 2) / denominator);
}

// Draws the icon from GDI shapes in a 32 by 32 square at the rectangle's top left. Zero draws
// nothing, and a kind not named here gets the white circle with a blue "i".
void DrawBoxIcon(HDC hdc, const RECT& r, UINT icon)
{
    if (!icon)
        return;
    const int x = r.left;
    const int y = r.top;
    HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush;
    HBRUSH fill;
    COLORREF mark;
    const WCHAR* glyph;
    if (icon == MB_ICONEXCLAMATION) {
        fill = CreateSolidBrush(RGB(255, 255, 0));
        oldBrush = SelectObject(hdc, fill);
        const POINT triangle[3] = { { x + 15, y + 1 }, { x + 30, y + 29 }, { x + 1, y + 29 } };
        Polygon(hdc, triangle, 3);
        mark = RGB(0, 0, 0);
        glyph = u"!";
    } else {
        fill = CreateSolidBrush(icon == MB_ICONHAND ? RGB(255, 0, 0) : RGB(255, 255, 255));
        oldBrush = SelectObject(hdc, fill);
        Ellipse(hdc, x + 1, y + 1, x + 31, y + 31);
        mark = icon == MB_ICONHAND ? RGB(255, 255, 255) : RGB(0, 0, 255);
        // No glyph marks the error icon, whose cross is drawn with lines further down.
        glyph = icon == MB_ICONHAND ? nullptr : icon == MB_ICONQUESTION ? u"?" : u"i";
    }
    // GDI objects must be out of the device context before they are deleted, so the old brush goes
    // back first. The font and pens below follow the same order.
    SelectObject(hdc, oldBrush);
    DeleteObject(fill);
    if (glyph) {
        // A negative height asks for a character height of 22 pixels, without the font's internal
        // leading.
        HFONT font = CreateFontW(-22, 0, 0, 0, 700, 0, 0, 0, 1, 0, 0, 0, 0, u"Times New Roman");
        HGDIOBJ oldFont = SelectObject(hdc, font);
        const int oldMode = SetBkMode(hdc, 1 /* TRANSPARENT */);
        const COLORREF oldColor = SetTextColor(hdc, mark);
        // The exclamation mark starts lower, since the triangle is narrow at the top.
        RECT box { x, y + (icon == MB_ICONEXCLAMATION ? 6 : 2), x + 32, y + 32 };
        DrawTextW(hdc, glyph, 1, &box, 0x1 /* DT_CENTER */ | 0x4 /* DT_VCENTER */ | 0x20 /* DT_SINGLELINE */);
        SetTextColor(hdc, oldColor);
        SetBkMode(hdc, oldMode);
        SelectObject(hdc, oldFont);
        DeleteObject(font);
    } else {
        HPEN pen = CreatePen(0, 3, mark);
        HGDIOBJ old = SelectObject(hdc, pen);
        MoveToEx(hdc, x + 10, y + 10, nullptr);
        LineTo(hdc, x + 22, y + 22);
        MoveToEx(hdc, x + 22, y + 10, nullptr);
        LineTo(hdc, x + 10, y + 22);
        SelectObject(hdc, old);
        DeleteObject(pen);
    }
    SelectObject(hdc, oldPen);
}

// Shared by measuring and painting, because a difference would break lines elsewhere than Layout
// reckoned. DT_NOPREFIX keeps an ampersand in the text from turning into an underline.
constexpr UINT kTextFormat = 0x10 /* DT_WORDBREAK */ | 0x40 /* DT_EXPANDTABS */ | 0x800 /* DT_NOPREFIX */;

// Width on one line in the font now selected into `hdc`, so the caller must select the dialog's
// font first. The length is passed along, so the view needs no terminator.
int TextWidth(HDC hdc, std::u16string_view text)
{
    SIZE size {};
    GetTextExtentPoint32W(hdc, text.data(), int(text.size()), &size);
    return size.cx;
}

// A mark drawn on the character before it (an accent of a decomposed "é", a Hangul vowel or
// final of a decomposed syllable, a variation selector): the marks of the scripts names are met in.
bool IsCombiningMark(char32_t c)
{
    static constexpr std::pair<char32_t, char32_t> kMarks[] = {
        { 0x0300, 0x036F }, { 0x0483, 0x0489 }, { 0x0591, 0x05BD }, { 0x05BF, 0x05BF }, { 0x05C1, 0x05C2 },
        { 0x05C4, 0x05C5 }, { 0x05C7, 0x05C7 }, { 0x0610, 0x061A }, { 0x064B, 0x065F }, { 0x0670, 0x0670 },
        { 0x06D6, 0x06DC }, { 0x06DF, 0x06E4 }, { 0x06E7, 0x06E8 }, { 0x06EA, 0x06ED }, { 0x0E31, 0x0E31 },
        { 0x0E34, 0x0E3A }, { 0x0E47, 0x0E4E }, { 0x1160, 0x11FF }, { 0x1AB0, 0x1AFF }, { 0x1DC0, 0x1DFF },
        { 0x200C, 0x200D }, { 0x20D0, 0x20FF }, { 0x3099, 0x309A }, { 0xD7B0, 0xD7FF }, { 0xFE00, 0xFE0F },
        { 0xFE20, 0xFE2F }, { 0x1F3FB, 0x1F3FF }, { 0xE0100, 0xE01EF },
    };
    // The Indic blocks share one layout: signs before the letters, vowel signs and virama after.
    if (c >= 0x0900 && c <= 0x0DFF) {
        // Each block is 0x80 long, so the low seven bits give the place within it. U+093F and
        // U+09BF both give 0x3F, a vowel sign; U+0915 gives 0x15, a letter. Places 0x3D and 0x50
        // are left out, as they are not marks.
        const char32_t at = c & 0x7F;
        return at <= 0x03 || (at >= 0x3A && at <= 0x3C) || (at >= 0x3E && at <= 0x4F) || (at >= 0x51 && at <= 0x57)
            || at == 0x62 || at == 0x63;
    }
    for (const auto& [first, last] : kMarks)
        if (c >= first && c <= last)
            return true;
    return false;
}

// Whether a character (a base and its marks, a surrogate pair whole) begins at `at`.
bool StartsCharacter(std::u16string_view text, size_t at)
{
    // Both ends of the text count as boundaries, so a search in either direction stops there.
    if (at == 0 || at >= text.size())
        return true;
    const char16_t unit = text[at];
    // The second half of a surrogate pair cannot begin a character.
    if ((unit & 0xFC00) == 0xDC00)
        return false;
    char32_t c = unit;
    // Some marks lie above U+FFFF, so the pair is decoded before the test: D83C DFFB gives 0x10000
    // + (0x3C << 10) + 0x3FB = 0x1F3FB, a skin tone that belongs to the emoji before it. A lone
    // first half is tested as it stands.
    if ((unit & 0xFC00) == 0xD800 && at + 1 < text.size() && (text[at + 1] & 0xFC00) == 0xDC00)
        c = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[at + 1]) - 0xDC00);
    return !IsCombiningMark(c);
}

// Each word wider than `width` (a path deeper than the screen is wide) made to fit: its folder
// part is shortened in the middle, "/home/ann/Pictures/sum.../photo.jpg:", so that the file's name
// (or a folder's, before a closing "/") is read (D423); a word with no folder, or whose name alone
// is too wide, is broken inside. A cut never parts a character from its marks.
std::u16string FitLongWords(HDC hdc, const std::u16string& text, int width)
{
    // Removes the last character with its marks: for "e" plus U+0301 it steps back over the accent
    // and drops both units. The string must not be empty, or size() - 1 would wrap.
    auto dropLast = [](std::u16string& s) {
        size_t at = s.size() - 1;
        while (at > 0 && !StartsCharacter(s, at))
            --at;
        s.resize(at);
    };
    std::u16string out;
    size_t at = 0;
    while (at < text.size()) {
        // With no white space left the search gives npos, which the minimum turns into the end of
        // the text.
        const size_t end = std::min(text.find_first_of(u" \t\r\n", at), text.size());
        std::u16string_view word(text.data() + at, end - at);
        if (TextWidth(hdc, word) > width) {
            // Trailing slashes are passed over so a folder's own name is kept:
            // "/home/ann/Pictures/" has its slash found at 9, and the tail becomes
            // ".../Pictures/". A word of slashes alone has no name and is broken inside instead.
            const size_t named = word.find_last_not_of(u'/');
            const size_t slash = named == std::u16string_view::npos ? named : word.find_last_of(u'/', named);
            // A slash at 0 has no folder part before it that could be shortened.
            if (slash != std::u16string_view::npos && slash > 0) {
                const std::u16string tail = u"..." + std::u16string(word.substr(slash));
                std::u16string head(word.substr(0, slash));
                // The head loses characters from its end until it fits together with the tail. If
                // none is left, the name alone is too wide and the word goes on to the loop below.
                while (!head.empty() && TextWidth(hdc, head + tail) > width)
                    dropLast(head);
                if (!head.empty()) {
                    out += head + tail;
                    // Emptied so that neither the breaking loop nor the append after it adds the
                    // word again.
                    word = {};
                }
            }
            while (word.size() > 1 && TextWidth(hdc, word) > width) {
                // Starts at one unit, so each round removes something and the loop ends even when
                // nothing fits.
                size_t fits = 1;
                while (fits < word.size() && TextWidth(hdc, word.substr(0, fits + 1)) <= width)
                    ++fits;
                // `fits` counts UTF-16 units and may fall inside a character, so the cut moves
                // back to where one begins.
                size_t cut = fits;
                while (cut > 0 && !StartsCharacter(word, cut))
                    --cut;
                if (cut == 0) {
                    // One character wider than the line: whole, past the edge.
                    cut = fits;
                    while (cut < word.size() && !StartsCharacter(word, cut))
                        ++cut;
                }
                // What remains is a single character; it is appended below without a line break
                // after it.
                if (cut >= word.size())
                    break;
                out.append(word.substr(0, cut));
                out += u'\n';
                word.remove_prefix(cut);
            }
        }
        out.append(word);
        // The original space, tab or line end is kept, so the text's own line structure survives.
        if (end < text.size())
            out += text[end];
        at = end + 1;
    }
    return out;
}

// Sizes and places the box, and stores the drawn text and its rectangles for WM_PAINT. It must run
// after the buttons exist, since it moves them by id, and after the dialog has its font, since all
// sizes derive from it.
void Layout(HWND dialog, Box& box)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
    const SIZE units = platform::user::DialogBaseUnitsOf(font);
    // Sizes are in dialog units: a quarter of the base width across, an eighth of the base height
    // down. With a base of 6 by 13, a 50 by 14 button becomes 75 by 23 pixels.
    const int margin = MulDivRound(7, units.cx, 4);
    const int buttonWidth = MulDivRound(50, units.cx, 4);
    const int buttonHeight = MulDivRound(14, units.cy, 8);
    const int buttonGap = MulDivRound(4, units.cx, 4);
    const bool hasIcon = (box.type & MB_ICONMASK) != 0;
    const int iconWidth = hasIcon ? kIconSize + margin : 0;
    const DWORD style = DWORD(GetWindowLongPtrW(dialog, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    RECT frame {};
    // Growing an empty rectangle yields the thickness of border and caption together.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int frameWidth = frame.right - frame.left, frameHeight = frame.bottom - frame.top;

    RECT work {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    // The text's lines where they are drawn: a word longer than the width asked for widens the
    // lines, and the text is measured again at that width, or the box keeps the height of the
    // narrower lines below its text.
    HDC hdc = GetDC(dialog);
    HGDIOBJ old = SelectObject(hdc, font);
    // The widest text that still leaves room for frame, margins and icon in the work area, but not
    // below 278, which also holds on a very small screen.
    const int widest = std::max(278, workWidth - frameWidth - 2 * margin - iconWidth);
    auto measure = [&](int width) {
        // Starts again from the full text, because an earlier pass at another width may have
        // shortened it.
        box.shown = box.text;
        RECT text { 0, 0, width, 0 };
        DrawTextW(hdc, box.shown.c_str(), int(box.shown.size()), &text, kTextFormat | 0x400 /* DT_CALCRECT */);
        // DT_CALCRECT widens the rectangle only when a single word does not fit, so this test
        // detects long words.
        if (text.right > width) {
            // Wider than the screen takes, the word is made to fit: cut at the edge, every line
            // of a list of paths would end at the same folder, no file named.
            if (text.right > widest)
                box.shown = FitLongWords(hdc, box.text, widest);
            text = RECT { 0, 0, std::min<LONG>(text.right, widest), 0 };
            DrawTextW(hdc, box.shown.c_str(), int(box.shown.size()), &text, kTextFormat | 0x400 /* DT_CALCRECT */);
        }
        return text;
    };
    const int heightBesideText = frameHeight + margin + margin + buttonHeight + margin;
    // Starts at three eighths of the work area: 720 on a width of 1920, then growing by 240 a step
    // while the text is too tall.
    int bound = std::min(widest, std::max(278, workWidth * 3 / 8));
    RECT text = measure(bound);
    // Too tall for the work area (many lines, a high DPI on a small screen): the lines grow
    // wider, up to the work area's width, so the box and its buttons stay on the screen.
    while (text.bottom - text.top + heightBesideText > workHeight && bound < widest) {
        bound = std::min(widest, bound + std::max(1, workWidth / 8));
        text = measure(bound);
    }
    SelectObject(hdc, old);
    ReleaseDC(dialog, hdc);
    const int textWidth = std::min<int>(text.right - text.left, widest);
    // Still too tall: the text is cut at the work area's edge, the buttons below it on the screen.
    const int textHeight = std::max<int>(
        std::min<int>(text.bottom - text.top, workHeight - heightBesideText), units.cy);

    const int contentHeight = std::max(hasIcon ? kIconSize : 0, textHeight);
    box.icon = RECT { margin, margin, margin + kIconSize, margin + kIconSize };
    // Short text is centred beside the icon: 13 pixels against 32 starts (32 - 13) / 2 = 9 below
    // the margin. Taller text sets the content height itself, so the offset is 0.
    const int textTop = margin + (contentHeight - textHeight) / 2;
    box.textRect = RECT { margin + iconWidth, textTop, margin + iconWidth + textWidth, textTop + textHeight };

    const int count = int(box.buttons.size());
    // There is one gap fewer than buttons: three buttons of 75 with gaps of 6 take 237. The client
    // area is then made wide enough for both this row and the text.
    const int rowWidth = count * buttonWidth + (count - 1) * buttonGap;
    const int clientWidth = std::max(margin + iconWidth + textWidth + margin, margin + rowWidth + margin);
    const int rowTop = margin + contentHeight + margin;
    const int clientHeight = rowTop + buttonHeight + margin;

    int x = (clientWidth - rowWidth) / 2;
    for (const auto& [id, label] : box.buttons) {
        HWND button = GetDlgItem(dialog, id);
        MoveWindow(button, x, rowTop, buttonWidth, buttonHeight, FALSE);
        x += buttonWidth + buttonGap;
    }

    const int width = clientWidth + frameWidth;
    const int height = clientHeight + frameHeight;
    RECT area = work;
    HWND owner = GetWindow(dialog, GW_OWNER);
    // An owner that is hidden gives no useful place, so the box is centred in the work area
    // instead.
    if (owner && IsWindowVisible(owner))
        GetWindowRect(owner, &area);
    // Over the middle of its owner, but inside the work area.
    const int left = std::max<int>(work.left,
        std::min<int>(work.right - width, area.left + (area.right - area.left - width) / 2));
    const int top = std::max<int>(work.top,
        std::min<int>(work.bottom - height, area.top + (area.bottom - area.top - height) / 2));
    // Without MB_TOPMOST the insert-after handle is null, and SWP_NOZORDER is needed so it is
    // ignored and the stacking order stays.
    SetWindowPos(dialog, (box.type & MB_TOPMOST) ? HWND_TOPMOST : nullptr, left, top, width, height,
        SWP_NOACTIVATE | ((box.type & MB_TOPMOST) ? 0 : SWP_NOZORDER));
}

// Null until WM_INITDIALOG has stored the pointer, so handlers that may run earlier must check it.
// The Box belongs to WindowMessageBox, which outlasts the dialog's loop.
Box* BoxOf(HWND dialog) { return reinterpret_cast<Box*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

INT_PTR BoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        auto* box = reinterpret_cast<Box*>(lParam);
        // Stored first, so messages sent while the box is being built already find it.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetWindowTextW(dialog, box->caption.c_str());
        const WPARAM font = WPARAM(SendMessage(dialog, WM_GETFONT, 0, 0));
        bool first = true;
        HWND previous = HWND_TOP;
        for (const auto& [id, label] : box->buttons) {
            const DWORD kind = id == box->defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
            // The size of 10 by 10 is only a placeholder; Layout gives the real one once all
            // buttons exist.
            HWND button = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Button", label.c_str(),
                WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind | (first ? WS_GROUP : 0), 0, 0, 10, 10, dialog,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
            // Tab order follows stacking order, so each button is placed behind the one before it
            // and Tab moves left to right.
            SetWindowPos(button, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
            previous = button;
            SendMessage(button, WM_SETFONT, font, FALSE);
            // The box's keyboard cues (hidden until the keyboard is used).
            SendMessage(button, WM_UPDATEUISTATE, MAKELONG(UIS_SET, WORD(SendMessage(dialog, WM_QUERYUISTATE, 0, 0))), 0);
            first = false;
        }
        Layout(dialog, *box);
        SendMessage(dialog, DM_SETDEFID, WPARAM(box->defaultId), 0);
        SendMessage(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, box->defaultId)), TRUE);
        // FALSE tells the dialog manager that the focus is already set, so it does not move it to
        // the first button.
        return FALSE;
    }
    case WM_PAINT: {
        Box* box = BoxOf(dialog);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(dialog, &ps);
        if (box) {
            DrawBoxIcon(hdc, box->icon, box->type & MB_ICONMASK);
            HGDIOBJ old = SelectObject(hdc, reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0)));
            SetBkMode(hdc, 1 /* TRANSPARENT */);
            SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
            RECT r = box->textRect;
            DrawTextW(hdc, box->shown.c_str(), int(box->shown.size()), &r, kTextFormat);
            SelectObject(hdc, old);
        }
        // Runs even without a Box: BeginPaint and EndPaint must pair up, and an area left invalid
        // would keep asking to be painted.
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_COMMAND: {
        Box* box = BoxOf(dialog);
        if (!box)
            return FALSE;
        const int id = LOWORD(DWORD(wParam));
        const bool known = std::any_of(box->buttons.begin(), box->buttons.end(), [&](auto& b) { return b.first == id; });
        if (known)
            EndDialog(dialog, id);
        else if (id == IDCANCEL && (box->type & MB_TYPEMASK) == MB_OK)
            EndDialog(dialog, IDOK);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

int WindowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT type)
{
    // An empty frame without controls; BoxProc adds the buttons. Size 0 is enough, since Layout
    // sets the real one before the window is shown.
    static const ResDialog frame { kDialogTag, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0,
        0, 0, 0, u"", u"", u"", 8, u"MS Shell Dlg", 0, nullptr };
    Box box;
    box.text = text;
    box.caption = caption;
    box.type = type;
    box.buttons = platform::user::MessageBoxButtons(type);
    box.defaultId = DefaultMessageBoxButton(type);

    owner = platform::user::ModalOwner(owner);
    // An owner that was disabled before, for instance under another modal box, must not be enabled
    // afterwards, so only a change made here is undone.
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    HWND dialog = CreateDialogIndirectParamW(nullptr, &frame, owner, BoxProc, reinterpret_cast<LPARAM>(&box));
    if (!dialog) {
        // No loop will run for a box that could not be created, so the owner is given back here,
        // and 0 reports the failure.
        if (disableOwner)
            EnableWindow(owner, TRUE);
        return 0;
    }
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    MessageBeep(type & MB_ICONMASK);
    // The watcher is told before the loop starts, with result 0, so it can see or operate the open
    // box, and again afterwards with the button chosen.
    platform::user::MessageBoxEvent shown { dialog, owner, box.text, box.caption, type, 0, box.shown };
    Watch(shown);
    const int result = int(platform::user::RunDialogLoop(dialog, disableOwner ? owner : nullptr, MSGF_MESSAGEBOX));
    shown.result = result;
    Watch(shown);
    return result;
}

} // namespace

// The order is the order on screen from left to right, and also the one the default button's index
// counts in. An unknown type falls back to a lone OK, so the list is not empty.
std::vector<std::pair<int, std::u16string>> platform::user::MessageBoxButtons(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return { { IDOK, u"OK" }, { IDCANCEL, u"Cancel" } };
    case MB_ABORTRETRYIGNORE:
        return { { IDABORT, u"&Abort" }, { IDRETRY, u"&Retry" }, { IDIGNORE, u"&Ignore" } };
    case MB_YESNOCANCEL:
        return { { IDYES, u"&Yes" }, { IDNO, u"&No" }, { IDCANCEL, u"Cancel" } };
    case MB_YESNO:
        return { { IDYES, u"&Yes" }, { IDNO, u"&No" } };
    case MB_RETRYCANCEL:
        return { { IDRETRY, u"&Retry" }, { IDCANCEL, u"Cancel" } };
    default:
        return { { IDOK, u"OK" } };
    }
}

int DefaultMessageBoxButton(UINT style)
{
    const auto buttons = platform::user::MessageBoxButtons(style);
    // MB_DEFBUTTON2 is 0x100, which shifts down to index 1. An index past the end takes the last
    // button: MB_YESNO with MB_DEFBUTTON3 gives 2, cut to 1, so No.
    std::size_t index = (style & MB_DEFMASK) >> 8;
    if (index >= buttons.size())
        index = buttons.size() - 1;
    return buttons[index].first;
}

BOOL MessageBeep(UINT type)
{
    const WCHAR* alias = u"SystemDefault";
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        alias = u"SystemHand";
        break;
    case MB_ICONQUESTION:
        alias = u"SystemQuestion";
        break;
    case MB_ICONEXCLAMATION:
        alias = u"SystemExclamation";
        break;
    case MB_ICONASTERISK:
        alias = u"SystemAsterisk";
        break;
    default:
        break;
    }
    // SND_ASYNC returns while the sound plays, so the box is not held up, and SND_NODEFAULT stays
    // silent if the alias has no sound.
    return PlaySoundW(alias, nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT);
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    std::u16string_view textView = text ? std::u16string_view(text) : std::u16string_view();
    std::u16string_view captionView = caption ? std::u16string_view(caption) : std::u16string_view();
    MessageBoxSink sink;
    {
        std::lock_guard lock(s_sinkMutex);
        // Copied under the lock and called outside it, so a sink may itself open a message box.
        sink = s_sink;
    }
    int result;
    if (sink) {
        result = sink(owner, textView, captionView, type);
    } else if (s_windows.load()) {
        // A box without a caption is captioned "Error", as the platform does.
        return WindowMessageBox(owner, textView, caption ? captionView : std::u16string_view(u"Error"), type);
    } else {
        result = HeadlessMessageBox(textView, captionView, type);
    }
    // No window exists on these paths, so the dialog handle is null, and the strings are copied as
    // the views only borrow the caller's memory.
    Watch(platform::user::MessageBoxEvent { nullptr, owner, std::u16string(textView), std::u16string(captionView),
        type, result, {} });
    return result;
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink)
{
    std::lock_guard lock(s_sinkMutex);
    // After the swap `sink` holds the previous one, so a caller can install its own for a while
    // and put the old one back. An empty sink switches the diversion off.
    std::swap(s_sink, sink);
    return sink;
}

MessageBoxTextSink SetMessageBoxTextSink(MessageBoxTextSink sink)
{
    std::lock_guard lock(s_sinkMutex);
    std::swap(s_textSink, sink);
    return sink;
}

bool platform::user::SetMessageBoxWindows(bool on) { return s_windows.exchange(on); }

platform::user::MessageBoxWatcher platform::user::SetMessageBoxWatcher(MessageBoxWatcher watcher)
{
    std::lock_guard lock(s_sinkMutex);
    std::swap(s_watcher, watcher);
    return watcher;
}
