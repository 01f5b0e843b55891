/*
 * Turns RTF or plain text into runs of equally formatted characters, then wraps, measures and
 * draws those runs on a device context. SetText fills the run list through the RTF reader, or
 * splits the text at line ends when the reader yields nothing to show. GetTextExtent and Draw both
 * go through Layout, which breaks the runs into lines for a given width, so text drawn at the
 * measured width wraps as it was measured. Lines are worked out anew on each call and refer to
 * runs by index, so they are good only while the run list is unchanged.
 */
#include "toolkit/commandbars/RichRender.h"

#include "platform/framework/DC.h"
#include "platform/framework/GdiClasses.h"
#include "platform/gdi/SystemModel.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Input beyond these limits is still consumed but not stored, which keeps the reader in step with
// the markup that follows.
constexpr int kMaxGroupDepth = 64;
constexpr int kMaxWordLength = 32;
constexpr int kMaxNumberDigits = 10;
constexpr size_t kMaxColors = 256;
constexpr size_t kMaxFonts = 256;
constexpr size_t kMaxFaceLength = 31;

// Saved whole at an opening brace and restored at the closing one, so the destination flags end
// with their group just as the formatting does.
struct ReaderState {
    BOOL bold = FALSE;
    BOOL italic = FALSE;
    BOOL underline = FALSE;
    BOOL strike = FALSE;
    int halfPoints = 0;
    int colorIndex = 0;
    int font = -1;            // -1: the document's default font
    int align = PFA_LEFT;
    bool skip = false;        // inside a destination whose text is not shown
    bool colorTable = false;
    bool fontTable = false;
    int unicodeSkip = 1;
};

bool IsLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Code page 1252's characters 0x80-0x9F; the rest of the page is Latin-1.
char16_t FromCodePage1252(unsigned byte)
{
    static const char16_t high[32] = { 0x20AC, 0x81, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
        0x0160, 0x2039, 0x0152, 0x8D, 0x017D, 0x8F, 0x90, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D, 0x017E, 0x0178 };
    // 0x80 gives high[0], the euro sign, while 0xE9 is returned unchanged as U+00E9.
    return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte);
}

// Reads the markup in one forward pass and appends to the caller's run vector. Both the text and
// the vector are only referred to, so they must outlive the reader.
class RtfReader {
public:
    RtfReader(std::u16string_view text, std::vector<JQW_RICH_RUN>& runs, size_t maxCharacters)
        : m_text(text)
        , m_runs(runs)
        , m_max(maxCharacters)
    {
    }

    void Read()
    {
        while (m_pos < m_text.size() && !m_done) {
            const char16_t c = m_text[m_pos++];
            switch (c) {
            case u'{':
                // Groups nested deeper than the limit are counted instead of saved, so that their
                // closing braces do not pop the state of an outer group. Formatting changed inside
                // them lasts until the innermost saved group closes.
                if (m_stack.size() < kMaxGroupDepth)
                    m_stack.push_back(m_state);
                else
                    ++m_overflow;
                break;
            case u'}':
                EndGroup();
                break;
            case u'\\':
                ReadControl();
                break;
            case u'\r':
            case u'\n':
                break;
            default:
                Text(c);
                break;
            }
        }
    }

private:
    void EndGroup()
    {
        if (m_overflow > 0) {
            --m_overflow;
            return;
        }
        // The document's own opening brace is not in the text the reader gets, so a closing brace
        // that meets an empty stack ends the document, and what follows is not read.
        if (m_stack.empty()) {
            m_done = true; // the document's closing brace
            return;
        }
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    void Text(char16_t c)
    {
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        if (m_state.fontTable) {
            FontTableText(c);
            return;
        }
        if (m_state.colorTable) {
            // A semicolon closes an entry, and one without components stands for the default
            // colour. "\colortbl;\red255\green0\blue0;" gives entry 0 as -1 and entry 1 as red, so
            // \cf1 is red and \cf0 the default.
            if (c == u';' && m_colors.size() < kMaxColors) {
                m_colors.push_back(m_hasColor ? RGB(m_red, m_green, m_blue) : COLORREF(-1));
                m_hasColor = false;
                m_red = m_green = m_blue = 0;
            }
            return;
        }
        if (m_state.skip || m_count >= m_max)
            return;
        JQW_RICH_RUN& run = CurrentRun();
        run.text.push_back(c);
        ++m_count;
    }

    void Break()
    {
        if (m_state.skip || m_state.colorTable || m_state.fontTable || m_count >= m_max)
            return;
        // A run carries at most one break, so a second break in a row gets an empty run of its
        // own, which Layout turns into a blank line. Breaks count towards the character limit too.
        if (m_runs.empty() || m_runs.back().bBreakAfter)
            m_runs.emplace_back(NewRun());
        m_runs.back().bBreakAfter = TRUE;
        ++m_count;
        EndParagraph();
    }

public:
    // A paragraph takes the alignment in force where it ends.
    void EndParagraph()
    {
        // In "\qc Title\par" the runs are centred. In "{\qc Title}\par" the group has closed
        // before the break, so the restored alignment applies instead.
        for (size_t i = m_paragraphStart; i < m_runs.size(); ++i)
            m_runs[i].nAlign = m_state.align;
        m_paragraphStart = m_runs.size();
    }

private:
    // Inside the font table: "\fN ... name;" entries, alternate names skipped by their group.
    void FontTableText(char16_t c)
    {
        // Names are collected only after an \fN word has said which font is being defined.
        if (m_state.skip || m_definingFont < 0)
            return;
        if (c == u';') {
            // A full table still accepts a new name for a number it already holds.
            if (m_fonts.size() < kMaxFonts || m_fonts.count(m_definingFont))
                m_fonts[m_definingFont] = m_faceName;
            m_faceName.clear();
            m_definingFont = -1;
            return;
        }
        if (m_faceName.size() < kMaxFaceLength && !(m_faceName.empty() && c == u' '))
            m_faceName.push_back(c);
    }

    JQW_RICH_RUN NewRun() const
    {
        JQW_RICH_RUN run;
        run.bBold = m_state.bold;
        run.bItalic = m_state.italic;
        run.bUnderline = m_state.underline;
        run.bStrikeOut = m_state.strike;
        run.nHalfPoints = m_state.halfPoints;
        // Colour and face are looked up when the run is made, so the tables must come before the
        // text that uses them. An index past the table falls back to the default colour, and an
        // unknown font leaves the face empty.
        const size_t index = size_t(m_state.colorIndex);
        run.crColor = index < m_colors.size() ? m_colors[index] : COLORREF(-1);
        const auto face = m_fonts.find(m_state.font >= 0 ? m_state.font : m_defaultFont);
        if (face != m_fonts.end())
            run.face = face->second;
        run.nAlign = m_state.align;
        return run;
    }

    // Extends the last run while the format stays the same and no break has closed it. Alignment
    // is not compared, because EndParagraph overwrites it for the whole paragraph. The reference
    // is good only until the next run is added.
    JQW_RICH_RUN& CurrentRun()
    {
        JQW_RICH_RUN wanted = NewRun();
        if (!m_runs.empty()) {
            const JQW_RICH_RUN& last = m_runs.back();
            if (!last.bBreakAfter && last.bBold == wanted.bBold && last.bItalic == wanted.bItalic
                && last.bUnderline == wanted.bUnderline && last.bStrikeOut == wanted.bStrikeOut
                && last.nHalfPoints == wanted.nHalfPoints && last.crColor == wanted.crColor && last.face == wanted.face)
                return m_runs.back();
        }
        m_runs.push_back(std::move(wanted));
        return m_runs.back();
    }

    void ReadControl()
    {
        if (m_pos >= m_text.size())
            return;
        const char16_t c = m_text[m_pos];
        if (!IsLetter(c)) {
            ++m_pos;
            switch (c) {
            case u'\\':
            case u'{':
            case u'}':
                Text(c);
                break;
            case u'\'': {
                // "\'e9" gives 14 * 16 + 9 = 233. Without two hex digits only the backslash and
                // the quote are consumed, and the characters after them are read as ordinary text.
                const int high = m_pos < m_text.size() ? HexValue(m_text[m_pos]) : -1;
                const int low = m_pos + 1 < m_text.size() ? HexValue(m_text[m_pos + 1]) : -1;
                if (high >= 0 && low >= 0) {
                    m_pos += 2;
                    Text(FromCodePage1252(unsigned(high * 16 + low)));
                }
                break;
            }
            case u'*':
                // Marks an optional destination. All of these are skipped up to the end of their
                // group, whatever word follows.
                m_state.skip = true;
                break;
            case u'~':
                Text(0x00A0);
                break;
            case u'_':
                Text(u'-');
                break;
            case u'\r':
            case u'\n':
                Break();
                break;
            default:
                break;
            }
            return;
        }
        std::u16string word;
        // Letters past the limit are passed over, so the rest of a long word does not turn up as
        // text.
        while (m_pos < m_text.size() && IsLetter(m_text[m_pos])) {
            if (word.size() < kMaxWordLength)
                word.push_back(m_text[m_pos]);
            ++m_pos;
        }
        bool hasNumber = false;
        bool negative = false;
        long long number = 0;
        if (m_pos < m_text.size() && m_text[m_pos] == u'-') {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_text.size() && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9') {
            // Ten digits cannot overflow a long long, and the clamp below brings the value into
            // the range of int.
            if (digits++ < kMaxNumberDigits)
                number = number * 10 + (m_text[m_pos] - u'0');
            hasNumber = true;
            ++m_pos;
        }
        // One blank belongs to the control word as its delimiter. In "\b text" it vanishes, and
        // any further blank is text.
        if (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos;
        number = std::clamp(negative ? -number : number, -2147483647LL, 2147483647LL);
        Word(word, hasNumber, int(number));
    }

    void Word(const std::u16string& word, bool hasNumber, int number)
    {
        // "\b" and "\b1" switch bold on, "\b0" switches it off.
        const bool on = !hasNumber || number != 0;
        if (word == u"b")
            m_state.bold = on;
        else if (word == u"i")
            m_state.italic = on;
        else if (word == u"ul")
            m_state.underline = on;
        else if (word == u"ulnone")
            m_state.underline = FALSE;
        else if (word == u"strike")
            m_state.strike = on;
        else if (word == u"fs")
            m_state.halfPoints = hasNumber ? std::clamp(number, 2, 400) : 0;
        else if (word == u"cf")
            m_state.colorIndex = std::max(number, 0);
        else if (word == u"plain")
            m_state = ReaderState { .align = m_state.align, .skip = m_state.skip, .colorTable = m_state.colorTable,
                .fontTable = m_state.fontTable, .unicodeSkip = m_state.unicodeSkip };
        else if (word == u"f" && hasNumber) {
            // Inside the font table \fN opens a definition, elsewhere it selects the font for the
            // text.
            if (m_state.fontTable) {
                m_definingFont = std::max(number, 0);
                m_faceName.clear();
            } else
                m_state.font = std::max(number, 0);
        } else if (word == u"deff" && hasNumber)
            m_defaultFont = std::max(number, 0);
        else if (word == u"fonttbl")
            m_state.fontTable = true;
        else if (word == u"pard")
            m_state.align = PFA_LEFT;
        else if (word == u"ql" || word == u"qj")
            m_state.align = PFA_LEFT;
        else if (word == u"qc")
            m_state.align = PFA_CENTER;
        else if (word == u"qr")
            m_state.align = PFA_RIGHT;
        else if (word == u"par" || word == u"line")
            Break();
        else if (word == u"tab")
            Text(u'\t');
        else if (word == u"uc")
            m_state.unicodeSkip = std::clamp(number, 0, 8);
        else if (word == u"u") {
            // RTF writes the code unit as a signed 16-bit number: -10179 + 65536 = 55357, which is
            // 0xD83D, the first half of a surrogate pair. The skip count is set after the call, or
            // it would swallow this very character.
            Text(char16_t(number < 0 ? number + 65536 : number));
            m_pendingSkip = m_state.unicodeSkip;
        } else if (word == u"colortbl") {
            m_state.colorTable = true;
        } else if (word == u"red" || word == u"green" || word == u"blue") {
            if (m_state.colorTable) {
                const int value = std::clamp(number, 0, 255);
                (word == u"red" ? m_red : word == u"green" ? m_green : m_blue) = value;
                m_hasColor = true;
            }
        } else if (word == u"stylesheet" || word == u"info" || word == u"pict" || word == u"object"
            || word == u"header" || word == u"footer" || word == u"footnote" || word == u"field" || word == u"fldinst") {
            // Groups nested inside copy this flag when they open, so the whole destination stays
            // hidden until its own closing brace.
            m_state.skip = true;
        }
    }

    std::u16string_view m_text;
    std::vector<JQW_RICH_RUN>& m_runs;
    size_t m_max;
    size_t m_pos = 0;
    // Characters kept so far, with each break counted as one.
    size_t m_count = 0;
    bool m_done = false;
    // Open groups that were too deep to be saved on the stack.
    int m_overflow = 0;
    int m_pendingSkip = 0;
    ReaderState m_state;
    std::vector<ReaderState> m_stack;
    std::vector<COLORREF> m_colors;
    std::map<int, std::u16string> m_fonts;
    int m_defaultFont = -1;
    int m_definingFont = -1;
    std::u16string m_faceName;
    // Index of the first run whose paragraph has not ended yet.
    size_t m_paragraphStart = 0;
    // Tells an entry that named a component, black included, from an empty one.
    bool m_hasColor = false;
    int m_red = 0, m_green = 0, m_blue = 0;
};

} // namespace

BOOL JQWParseRichText(std::u16string_view text, std::vector<JQW_RICH_RUN>& runs, size_t maxCharacters)
{
    runs.clear();
    size_t start = 0;
    while (start < text.size() && (text[start] == u' ' || text[start] == u'\r' || text[start] == u'\n' || text[start] == u'\t'))
        ++start;
    if (text.substr(start, 5) != u"{\\rtf")
        return FALSE;
    // The opening brace is left out, which is what lets EndGroup recognise the closing one by an
    // empty stack. The \rtf word itself is read and ignored.
    RtfReader reader(text.substr(start + 1), runs, maxCharacters);
    reader.Read();
    // The last paragraph often has no break after it and still needs its alignment.
    reader.EndParagraph();
    return TRUE;
}

// One laid-out line. A piece's x counts from the start of the line, before any alignment shift,
// and its width leaves out the trailing blanks that its text still contains.
struct CJQWRichRender::Line {
    struct Piece {
        size_t run;
        std::u16string text;
        int x;
        int width;
    };
    std::vector<Piece> pieces;
    int height = 0;
    int ascent = 0;
    int align = PFA_LEFT;
};

namespace {

// The fonts of one layout or drawing pass, one per format.
class FontCache {
public:
    // Keeps a reference, so the format must outlive the cache.
    FontCache(const CHARFORMATW& format)
        : m_format(format)
    {
    }
    CFont* Get(const JQW_RICH_RUN& run)
    {
        // yHeight is in twips, ten to a half point: 240 twips are 24 half points, or 12 points. 0
        // means no size was given.
        const int halfPoints = run.nHalfPoints > 0 ? run.nHalfPoints : (m_format.dwMask & CFM_SIZE) ? m_format.yHeight / 10 : 0;
        // The four style bits sit below the size, so formats cannot collide: 24 half points, bold
        // and underlined, give 24 * 16 + 1 + 4 = 389.
        const int key = (halfPoints << 4) | (run.bBold ? 1 : 0) | (run.bItalic ? 2 : 0) | (run.bUnderline ? 4 : 0)
            | (run.bStrikeOut ? 8 : 0);
        auto& font = m_fonts[{ key, run.face }];
        if (!font) {
            font = std::make_unique<CFont>();
            LOGFONTW log {};
            NONCLIENTMETRICSW metrics {};
            metrics.cbSize = sizeof(metrics);
            ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
            // The system's message font supplies whatever neither the run nor the default format
            // sets.
            log = metrics.lfMessageFont;
            // Converts half points to pixels at 96 dpi, rounded to the nearest: 24 gives (24 * 96
            // + 72) / 144 = 16. The minus sign asks GDI for the character height and not the cell
            // height.
            if (halfPoints > 0)
                log.lfHeight = -(halfPoints * 96 + 72) / 144;
            if (!run.face.empty()) {
                // The name is cleared first so that a shorter one does not keep the tail of the
                // message font's name, and the copy leaves room for the terminator.
                std::memset(log.lfFaceName, 0, sizeof(log.lfFaceName));
                std::memcpy(log.lfFaceName, run.face.data(),
                    std::min(run.face.size(), std::size(log.lfFaceName) - 1) * sizeof(WCHAR));
            } else if (m_format.dwMask & CFM_FACE && m_format.szFaceName[0])
                std::memcpy(log.lfFaceName, m_format.szFaceName, sizeof(log.lfFaceName));
            log.lfWeight = run.bBold ? FW_BOLD : FW_NORMAL;
            log.lfItalic = run.bItalic ? 1 : 0;
            log.lfUnderline = run.bUnderline ? 1 : 0;
            log.lfStrikeOut = run.bStrikeOut ? 1 : 0;
            font->CreateFontIndirect(&log);
        }
        return font.get();
    }

private:
    const CHARFORMATW& m_format;
    std::map<std::pair<int, std::u16string>, std::unique_ptr<CFont>> m_fonts;
};

} // namespace

CJQWRichRender::CJQWRichRender()
{
    m_format.cbSize = sizeof(m_format);
    m_format.crTextColor = ::GetSysColor(COLOR_BTNTEXT);
    m_format.dwMask = CFM_COLOR;
}

CJQWRichRender::~CJQWRichRender() = default;

void CJQWRichRender::SetDefaultCharFormat(const CHARFORMATW& format)
{
    // Replaces the whole format, mask included. Without CFM_COLOR in the new mask, Draw goes back
    // to the system's button text colour.
    m_format = format;
}

int CJQWRichRender::SetText(const CString& text)
{
    m_runs.clear();
    if (text.IsEmpty())
        return 0;
    const std::u16string_view view(text.GetString(), size_t(text.GetLength()));
    int read = 0;
    if (JQWParseRichText(view, m_runs)) {
        for (const JQW_RICH_RUN& run : m_runs)
            read += int(run.text.size()) + (run.bBreakAfter ? 1 : 0);
        // RTF that shows nothing falls through and is displayed as its own source text.
        if (read > 0)
            return read;
    }
    // Plain text, kept in UTF-16 so that no character is lost to a code page.
    m_runs.clear();
    JQW_RICH_RUN run;
    for (size_t i = 0; i < view.size(); ++i) {
        const char16_t c = view[i];
        // In a CR LF pair the CR is passed over and the LF makes the break, so the pair ends one
        // line. A CR on its own breaks too.
        if (c == u'\r' && i + 1 < view.size() && view[i + 1] == u'\n')
            continue;
        if (c == u'\n' || c == u'\r') {
            run.bBreakAfter = TRUE;
            m_runs.push_back(std::move(run));
            run = JQW_RICH_RUN();
            continue;
        }
        run.text.push_back(c);
    }
    if (!run.text.empty())
        m_runs.push_back(std::move(run));
    // Plain text reports its full length, both characters of a CR LF pair included.
    return int(view.size());
}

// Breaks the runs into lines no wider than `width`, except where a single word is wider. It
// selects fonts into `dc` to measure and puts the caller's font back at the end.
std::vector<CJQWRichRender::Line> CJQWRichRender::Layout(CDC* dc, int width) const
{
    FontCache fonts(m_format);
    std::vector<Line> lines(1);
    int x = 0;
    CFont* old = nullptr;
    // Closes the current line and starts an empty one, which may move the lines in memory.
    // References to a line must be fetched again afterwards.
    auto finishLine = [&](const CFont* font) {
        Line& line = lines.back();
        if (line.height == 0 && font) {
            TEXTMETRICW metrics {};
            dc->GetTextMetrics(&metrics);
            line.height = metrics.tmHeight;
            line.ascent = metrics.tmAscent;
        }
        lines.emplace_back();
        x = 0;
    };
    for (size_t r = 0; r < m_runs.size(); ++r) {
        const JQW_RICH_RUN& run = m_runs[r];
        CFont* font = fonts.Get(run);
        CFont* previous = dc->SelectObject(font);
        // Only the first selection returns the caller's font; later ones return fonts of the
        // cache.
        if (!old)
            old = previous;
        TEXTMETRICW metrics {};
        dc->GetTextMetrics(&metrics);
        size_t i = 0;
        while (i < run.text.size()) {
            // A word and the blanks after it.
            size_t end = i;
            while (end < run.text.size() && run.text[end] != u' ' && run.text[end] != u'\t')
                ++end;
            while (end < run.text.size() && (run.text[end] == u' ' || run.text[end] == u'\t'))
                ++end;
            std::u16string word = run.text.substr(i, end - i);
            // A tab is measured and drawn as one blank.
            std::replace(word.begin(), word.end(), u'\t', u' ');
            size_t trimmed = word.size();
            while (trimmed > 0 && word[trimmed - 1] == u' ')
                --trimmed;
            // The wrap test uses the width without trailing blanks, so these may hang over the
            // edge, while the next word starts after the full width.
            const int wordWidth = dc->GetTextExtent(word.c_str(), int(trimmed)).cx;
            const int fullWidth = dc->GetTextExtent(word.c_str(), int(word.size())).cx;
            // With x at 45 and a word 60 wide, a width of 100 wraps and a width of 105 does not.
            // At x 0 the word stays even if it is too wide, since a new line would not help.
            if (x > 0 && x + wordWidth > width)
                finishLine(font);
            Line& line = lines.back();
            if (line.pieces.empty())
                line.align = run.nAlign;
            line.pieces.push_back({ r, word, x, wordWidth });
            line.height = std::max(line.height, int(metrics.tmHeight));
            line.ascent = std::max(line.ascent, int(metrics.tmAscent));
            x += fullWidth;
            i = end;
        }
        // The run's font gives the line its height even when the run has no text, so a blank line
        // takes up space.
        if (run.bBreakAfter) {
            Line& line = lines.back();
            line.height = std::max(line.height, int(metrics.tmHeight));
            line.ascent = std::max(line.ascent, int(metrics.tmAscent));
            finishLine(font);
        }
    }
    // A break at the very end has opened a line that nothing follows, and it must not add height.
    if (lines.back().pieces.empty() && lines.size() > 1)
        lines.pop_back();
    // Must come before the return, which destroys the cache and would delete a font still selected
    // in the device context.
    if (old)
        dc->SelectObject(old);
    return lines;
}

int CJQWRichRender::LayoutHeight(CDC* dc, int width) const
{
    int height = 0;
    for (const Line& line : Layout(dc, width))
        height += line.height;
    return height;
}

// Binary search for the narrowest width. The first probe is `maxWidth` itself, and its height
// becomes the reference. For 200 the next probe is 99: if that is taller the search goes on above
// it, else below. This relies on text not getting taller as the width grows.
CSize CJQWRichRender::GetTextExtent(CDC* dc, int maxWidth)
{
    m_szRequest = CSize(0, 0);
    if (m_runs.empty() || maxWidth <= 0)
        return m_szRequest;
    int low = 0;
    int high = 2 * maxWidth;
    int reference = -1;
    int middle = maxWidth;
    while (low <= high) {
        const int height = LayoutHeight(dc, middle);
        m_szRequest = CSize(middle, height);
        if (reference < 0)
            reference = height;
        if (height > reference)
            low = middle + 1;
        else
            high = middle - 1;
        middle = low + (high - low) / 2;
    }
    // The search ends with high + 1 as the answer. If the last probe was too narrow, the size it
    // left behind is wrong and is measured again.
    if (m_szRequest.cy > reference)
        m_szRequest = CSize(high + 1, LayoutHeight(dc, high + 1));
    // The width the text really takes at that width.
    int used = 0;
    // The longest line may be narrower than the width found. Shrinking to it adds no wraps,
    // because no piece reaches beyond it.
    for (const Line& line : Layout(dc, m_szRequest.cx))
        for (const Line::Piece& piece : line.pieces)
            used = std::max(used, piece.x + piece.width);
    // A single word wider than the limit is cut down to the limit, and Draw clips it.
    m_szRequest.cx = std::min(used, maxWidth);
    return m_szRequest;
}

void CJQWRichRender::Draw(CDC* dc, const CRect& rect)
{
    if (m_runs.empty())
        return;
    FontCache fonts(m_format);
    const COLORREF defaultColor = (m_format.dwMask & CFM_COLOR) ? m_format.crTextColor : ::GetSysColor(COLOR_BTNTEXT);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColor = dc->GetTextColor();
    CFont* old = nullptr;
    int y = rect.top;
    // Layout puts the caller's font back before the loop starts, so the fonts selected below come
    // from this method's own cache.
    for (const Line& line : Layout(dc, rect.Width())) {
        if (y >= rect.bottom)
            break;
        // Trailing blanks are left out, so right-aligned and centred text lines up by its visible
        // end. In 200 pixels, a line of 80 shifts by 120 or by 60.
        const int used = line.pieces.empty() ? 0 : line.pieces.back().x + line.pieces.back().width;
        int shift = 0;
        if (line.align == PFA_RIGHT)
            shift = std::max(rect.Width() - used, 0);
        else if (line.align == PFA_CENTER)
            shift = std::max(rect.Width() - used, 0) / 2;
        for (const Line::Piece& piece : line.pieces) {
            const JQW_RICH_RUN& run = m_runs[piece.run];
            CFont* previous = dc->SelectObject(fonts.Get(run));
            if (!old)
                old = previous;
            TEXTMETRICW metrics {};
            dc->GetTextMetrics(&metrics);
            dc->SetTextColor(run.crColor != COLORREF(-1) ? run.crColor : defaultColor);
            // The top of the piece, set so that all pieces of a line share one baseline. With a
            // line ascent of 20, a font of ascent 12 starts 8 pixels lower.
            const int baseline = y + line.ascent - metrics.tmAscent;
            dc->ExtTextOut(rect.left + shift + piece.x, baseline, ETO_CLIPPED, &rect, piece.text.c_str(), UINT(piece.text.size()), nullptr);
        }
        y += line.height;
    }
    // The cached fonts are deleted on return, so none may stay selected.
    if (old)
        dc->SelectObject(old);
    dc->SetTextColor(oldColor);
    dc->SetBkMode(oldMode);
}
