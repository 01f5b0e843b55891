/*
 * Lays out and paints a small HTML dialect on a GDI device context by walking the same prepared
 * text twice. MeasureHtml has to run first: it records the size of each line, table cell and
 * animated picture, and DrawMeasuredHtml then consumes those records by running index, so both
 * passes must meet lines, tables and pictures in the same order. RenderContent splits the text
 * into plain runs and tables, and table cells call it again for their content. Tags change the
 * shared current style, with earlier styles saved on a stack and SelectStyle carrying the result
 * to the device context. Drawing also collects the link rectangles that hit testing, hover and
 * link following use afterwards.
 */
#include "tooltips/RichHtmlDrawer.h"

#include "platform/base/Modules.h"
#include "platform/shell/ShellExecute.h"
#include "platform/user/Cursors.h"
#include "platform/user/Resources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace {

// Hostile markup must not make the renderer allocate or loop without bound.
constexpr int kMaxFontSize = 400;
// Limits the line advances of one break tag and the tab stops of one tab tag.
constexpr int kMaxCount = 64;
// Bound for lengths in pixels. Parsed numbers saturate here, and sums that are formed in long long
// are brought back under it before they become int coordinates.
constexpr int kMaxLength = 100000;
// An opening tag met when this many styles are already saved is ignored, so its style change does
// not happen.
constexpr size_t kMaxStyleDepth = 256;
// Tables are laid out down to this nesting level; a deeper one is stepped over together with its
// content.
constexpr int kMaxTableDepth = 8;
// Counts the tables of the whole text, nested ones included, since they share one record list.
constexpr size_t kMaxTables = 512;
// Bounds the rows of a table, the parsed cells of a row and the columns of the grid, so a single
// record holds at most 128 × 128 cells.
constexpr int kMaxGrid = 128;
// Upper bound for colspan and rowspan.
constexpr int kMaxSpan = 64;
// Animated image lists beyond this count get no record and show the cell their index names.
constexpr size_t kMaxAnimations = 256;

bool IsAsciiAlnum(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// The dot counts as a start so that class selectors such as ".cpp-comment" are found. The scanners
// below use this test to skip whatever lies between two names: blanks, semicolons, closing braces
// and stray quotes.
bool IsNameStart(char16_t c) { return IsAsciiAlnum(c) || c == u'.'; }

// Folds ASCII letters alone and leaves other characters as they are, so the result does not depend
// on the locale and keeps its length.
HtmlText Lower(HtmlText s)
{
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return s;
}

// The search pattern must not be empty: it would match at every position and the loop would not
// end.
void ReplaceAll(HtmlText& s, const HtmlText& from, const HtmlText& to)
{
    size_t pos = 0;
    while ((pos = s.find(from, pos)) != HtmlText::npos) {
        s.replace(pos, from.size(), to);
        // The search resumes behind the inserted text, so a replacement that contains its own
        // pattern is not replaced again.
        pos += to.size();
    }
}

// An unsigned number as C reads it: decimal, "0x" hexadecimal or octal after a leading 0.
unsigned long ReadUnsigned(const HtmlText& s)
{
    std::string ascii;
    for (char16_t c : s) {
        // The number is expected in ASCII; the first other character ends it, like any non-digit
        // would.
        if (c > 0x7F)
            break;
        ascii += char(c);
    }
    // Base 0 lets the prefix choose the base: "10" gives 10, "0x10" gives 16 and "010" gives 8.
    // Text without digits gives 0.
    return std::strtoul(ascii.c_str(), nullptr, 0);
}

// Reads the decimal digits at the very start and ignores the rest: "12px" gives 12, "px" gives 0.
// Signs are not understood here, so callers that accept them strip them first.
int LeadingInteger(const HtmlText& s)
{
    long long n = 0;
    for (char16_t c : s) {
        if (c < u'0' || c > u'9')
            break;
        // Saturating on each digit keeps the value at the limit for any number of digits: once
        // 100000 is reached, the next step computes at least 1000000 and is cut back again.
        n = std::min<long long>(n * 10 + (c - u'0'), kMaxLength);
    }
    return int(n);
}

// Brings a product formed in long long back into the range of lengths, with either sign, before it
// is narrowed to int.
int Clamp(long long v) { return int(std::clamp<long long>(v, -kMaxLength, kMaxLength)); }

// Text made of blanks and tabs alone becomes empty, here and in TrimRight.
HtmlText TrimLeft(const HtmlText& s)
{
    size_t i = s.find_first_not_of(u" \t");
    return i == HtmlText::npos ? HtmlText() : s.substr(i);
}

HtmlText TrimRight(const HtmlText& s)
{
    size_t i = s.find_last_not_of(u" \t");
    return i == HtmlText::npos ? HtmlText() : s.substr(0, i + 1);
}

// Markup writes red in the high byte while a COLORREF keeps it in the low one, so the bytes change
// places: 0xFF9900 becomes 0x0099FF.
COLORREF FromRgbHex(unsigned v) { return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v)); }

// Built-in rules, one entry per selector. Percent sizes refer to the size in force where the tag
// opens, so with a size of -12 the 65% of "sub" gives -7.8, rounded to -8.
const char16_t* const kDefaultStyleSheet =
    u"body {font-size: 10pt; color:black; font-family:Verdana}\r\n"
    u"p {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
    u"h1 {font-size: 14pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
    u"h2 {font-size: 13pt; color:#ff9900; font-family:Verdana; font-weight:bold}\r\n"
    u"h3 {font-size: 12pt; color:#ff9900; font-family:Arial; font-weight:bold}\r\n"
    u"h4 {font-size: 10pt; color:black; font-family:Verdana; font-weight:bold}\r\n"
    u"h5 {font-size: 9pt; color:#ff9900; font-family:Verdana; font-weight:bold}\r\n"
    u"h6 {font-size: 65%; color:#626262; font-family:Verdana; font-weight:normal}\r\n"
    u"pre {font-size: 9pt; font-family:\"Courier\"; background-color:#fbedbb}\r\n"
    u"code {color:#990000; font-family:Arial}\r\n"
    u"a:hover {text-decoration:underline; color:blue}\r\n"
    u"sub {font-size:65%; vertical-align:bottom}\r\n"
    u"sup {font-size:65%; vertical-align:top}\r\n"
    u"big {font-size:125%}\r\n"
    u"small {font-size:75%}\r\n"
    u".cpp-comment {color:green; font-style:italic}\r\n";

} // namespace

CRichHtmlDrawer::CRichHtmlDrawer()
{
    // Fills the tag table. The scope is the name by which an opening and a closing tag find each
    // other, so tags that share one can close each other: a closing "em" ends an "i". The value
    // carries the alignment code for the alignment tags.
    auto tag = [this](const char16_t* name, Element e, const char16_t* scope, int value = 0) {
        m_tags[name] = TagInfo{ e, scope, value };
    };
    tag(u"b", elBold, u"bold");
    tag(u"i", elItalic, u"italic");
    tag(u"em", elItalic, u"italic");
    tag(u"u", elUnderline, u"underline");
    tag(u"s", elStrike, u"strikeout");
    tag(u"strike", elStrike, u"strikeout");
    tag(u"indent", elIndent, u"indent");
    tag(u"font", elFont, u"font");
    tag(u"left", elAlign, u"left", 0);
    tag(u"center", elAlign, u"center", 1);
    tag(u"right", elAlign, u"right", 2);
    tag(u"justify", elAlign, u"justify", 3);
    tag(u"top", elVAlign, u"top", 0);
    tag(u"vcenter", elVAlign, u"vcenter", 1);
    tag(u"middle", elVAlign, u"vcenter", 1);
    tag(u"bottom", elVAlign, u"vcenter", 2);
    tag(u"baseline", elVAlign, u"baseline", 3);
    // These tags have no behaviour of their own: each applies the style sheet rule of the same
    // name.
    for (const char16_t* rule : { u"body", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"code", u"pre", u"big", u"small",
             u"sub", u"sup" })
        tag(rule, elRule, rule);
    tag(u"span", elSpan, u"span");
    tag(u"a", elLink, u"link");
    // The empty scopes belong to tags that HandleTag finishes before it touches the style stack,
    // so nothing is saved for them and they need no closing tag.
    tag(u"br", elBreak, u"");
    tag(u"t", elTab, u"");
    tag(u"hr", elHr, u"");
    tag(u"bmp", elBitmap, u"");
    tag(u"icon", elIcon, u"");
    tag(u"ilst", elImageList, u"");
    tag(u"string", elString, u"");
    tag(u"table", elTable, u"table");
    tag(u"tr", elRow, u"tr");
    tag(u"td", elCell, u"td");

    static const std::pair<const char16_t*, unsigned> kNamed[] = {
#include "tooltips/HtmlColours.inc"
    };
    for (const auto& [name, rgb] : kNamed)
        m_colours[name] = FromRgbHex(rgb);
    static const std::pair<const char16_t*, int> kSystem[] = {
        { u"activeborder", COLOR_ACTIVEBORDER }, { u"activecaption", COLOR_ACTIVECAPTION },
        { u"appworkspace", COLOR_APPWORKSPACE }, { u"background", COLOR_BACKGROUND }, { u"buttonface", COLOR_BTNFACE },
        { u"buttonhighlight", COLOR_BTNHIGHLIGHT }, { u"buttonshadow", COLOR_BTNSHADOW },
        { u"buttontext", COLOR_BTNTEXT }, { u"captiontext", COLOR_CAPTIONTEXT }, { u"graytext", COLOR_GRAYTEXT },
        { u"highlight", COLOR_HIGHLIGHT }, { u"highlighttext", COLOR_HIGHLIGHTTEXT }, { u"window", COLOR_WINDOW },
        { u"windowframe", COLOR_WINDOWFRAME }, { u"inactiveborder", COLOR_INACTIVEBORDER },
        { u"inactivecaption", COLOR_INACTIVECAPTION }, { u"inactivecaptiontext", COLOR_INACTIVECAPTIONTEXT },
        { u"infobackground", COLOR_INFOBK }, { u"infotext", COLOR_INFOTEXT }, { u"menu", COLOR_MENU },
        { u"menutext", COLOR_MENUTEXT }, { u"scrollbar", COLOR_SCROLLBAR }, { u"threeddarkshadow", COLOR_3DDKSHADOW },
        { u"threedface", COLOR_BTNFACE }, { u"threedhighlight", COLOR_BTNHIGHLIGHT },
        { u"threedlightshadow", COLOR_3DLIGHT }, { u"threedshadow", COLOR_BTNSHADOW },
        { u"windowtext", COLOR_WINDOWTEXT },
    };
    // System colours are sampled once here, into the same map as the fixed names, so on an equal
    // name the system colour replaces the fixed one. ResetStyle, in contrast, asks for the tooltip
    // colours on each rendering.
    for (const auto& [name, index] : kSystem)
        m_colours[name] = COLORREF(GetSysColor(index));

    LoadStyleSheet(kDefaultStyleSheet);
    ResetStyle();
    // A predefined system cursor is shared, so it is not destroyed in the destructor.
    m_linkCursor = LoadCursorW(nullptr, IDC_HAND);
}

CRichHtmlDrawer::~CRichHtmlDrawer()
{
    if (m_font)
        DeleteObject(m_font);
}

// Brings the text into the one form the scanners expect. Entities go first; then line ends and
// tabs become tags, so the later steps handle breaks and tab stops only as tags.
HtmlText CRichHtmlDrawer::PrepareText(const HtmlText& text)
{
    // Replaced one after another in ascending order of the entity text, so "&amp;lt;" ends as "<".
    // The bullet, euro and trade mark are the characters themselves (D247).
    static const std::map<HtmlText, HtmlText> kEntities = {
        { u"&amp;", u"&" }, { u"&bull;", u"\u2022" }, { u"&copy;", u"\u00A9" }, { u"&euro;", u"\u20AC" },
        { u"&gt;", u">" }, { u"&iquest;", u"\u00BF" }, { u"&lt;", u"<<" }, { u"&nbsp;", u" " },
        { u"&para;", u"\u00B6" }, { u"&pound;", u"\u00A3" }, { u"&quot;", u"\"" }, { u"&reg;", u"\u00AE" },
        { u"&trade;", u"\u2122" },
    };
    // "&lt;" becomes a doubled "<", which is the escape RenderHtmlRun turns back into one literal
    // character and which FindTableStart refuses as a table start.
    HtmlText s = text;
    for (const auto& [entity, value] : kEntities)
        ReplaceAll(s, entity, value);
    // Carriage returns are dropped before line feeds are translated, so "a\r\nb" gives a single
    // break: "a<br>b".
    s.erase(std::remove(s.begin(), s.end(), u'\r'), s.end());
    ReplaceAll(s, u"\n", u"<br>");
    ReplaceAll(s, u"\t", u"<t>");
    return s;
}

// Splits the text behind a tag name into name and value pairs in their written order, duplicates
// included; callers that loop over the result and assign therefore keep the last one. For size=12
// color="red" nowrap the pairs are size with 12, color with red, and nowrap with an empty value.
// Names and values keep their case.
std::vector<std::pair<HtmlText, HtmlText>> CRichHtmlDrawer::ParseAttributes(const HtmlText& p)
{
    std::vector<std::pair<HtmlText, HtmlText>> out;
    size_t i = 0;
    const size_t n = p.size();
    while (true) {
        // A name begins with a letter, digit or dot, none of which ends a name, so each round
        // consumes at least one character and the loop terminates.
        while (i < n && !IsNameStart(p[i]))
            ++i;
        if (i >= n)
            break;
        size_t end = i;
        while (end < n && p[end] != u' ' && p[end] != u'=')
            ++end;
        HtmlText name = p.substr(i, end - i);
        i = end;
        while (i < n && p[i] == u' ')
            ++i;
        HtmlText value;
        if (i < n && p[i] == u'=') {
            // Blanks around the equals sign are accepted, as are repeated signs.
            while (i < n && (p[i] == u' ' || p[i] == u'='))
                ++i;
            if (i < n && (p[i] == u'"' || p[i] == u'\'')) {
                const char16_t mark = p[i++];
                // A quoted value may hold blanks and ends at the same kind of quote that opened
                // it. Without a closing quote it takes the rest of the text.
                size_t close = p.find(mark, i);
                if (close == HtmlText::npos)
                    close = n;
                value = p.substr(i, close - i);
                i = close < n ? close + 1 : n;
            } else {
                size_t close = p.find(u' ', i);
                if (close == HtmlText::npos)
                    close = n;
                value = p.substr(i, close - i);
                i = close;
            }
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return out;
}

// Measures with the font and the justification currently set on the device context, so SelectStyle
// must have run for the style in question. Without a device context or text the size is zero.
SIZE CRichHtmlDrawer::Extent(const HtmlText& text) const
{
    SIZE size{ 0, 0 };
    if (m_hdc && !text.empty())
        GetTextExtentPoint32W(m_hdc, text.data(), int(text.size()), &size);
    return size;
}

// Turns a length into pixels. The default has two roles: it is the result for an empty value and
// the base for percentages. With bFont set, a bare number from 1 to 7 names one of the classic
// HTML font sizes instead of pixels, so "3" gives 12.
int CRichHtmlDrawer::ReadLength(const HtmlText& value, int nDefault, bool bFont) const
{
    if (value.empty())
        return nDefault;
    // A percentage keeps the sign of the default. Font heights are often negative, and 65% of -12
    // becomes -8.
    if (value.back() == u'%') {
        HtmlText number = value.substr(0, value.size() - 1);
        bool negative = !number.empty() && number[0] == u'-';
        if (!number.empty() && (number[0] == u'-' || number[0] == u'+'))
            number.erase(0, 1);
        long long n = LeadingInteger(number) * (negative ? -1 : 1);
        return Clamp(std::llround(double(nDefault) * double(n) / 100.0));
    }
    HtmlText s = value;
    bool negative = false;
    if (s[0] == u'+' || s[0] == u'-') {
        negative = s[0] == u'-';
        s.erase(0, 1);
    }
    const long long n = LeadingInteger(s);
    const HtmlText unit = s.size() >= 2 ? s.substr(s.size() - 2) : HtmlText();
    // The vertical resolution serves horizontal lengths too. At 96 dots per inch "10pt" gives 10 ×
    // 96 / 72 = 13 and "2cm" gives 2 × 96 × 100 / 254 = 75; both divisions cut the fraction.
    const long long dpi = m_hdc ? GetDeviceCaps(m_hdc, LOGPIXELSY) : 96;
    if (unit == u"px")
        return Clamp(n);
    if (unit == u"ex")
        return Clamp(n * Extent(u"x").cy);
    if (unit == u"em")
        return Clamp(n * m_tm.tmHeight);
    if (unit == u"in")
        return Clamp(n * dpi);
    if (unit == u"cm")
        return Clamp(n * dpi * 100 / 254);
    if (unit == u"mm")
        return Clamp(n * dpi * 10 / 254);
    if (unit == u"pt")
        return Clamp(n * dpi / 72);
    if (unit == u"pc")
        return Clamp(n * dpi / 6);
    // A number without a known unit may also be hexadecimal or octal. It is limited while still
    // unsigned, because a larger value would not fit the int it is returned as.
    const unsigned long number = std::min<unsigned long>(ReadUnsigned(s), kMaxLength);
    static const int kHtmlSizes[] = { 8, 10, 12, 14, 18, 24, 36 };
    if (bFont && number >= 1 && number <= 7)
        return kHtmlSizes[number - 1];
    return negative ? -int(number) : int(number);
}

// Reads three notations and returns the default for whatever it cannot read. Names are looked up
// exactly as written, so case matters unless the caller has lowered the text, as ApplyDeclarations
// does.
COLORREF CRichHtmlDrawer::ReadColour(const HtmlText& value, COLORREF crDefault) const
{
    if (value.empty())
        return crDefault;
    if (value[0] == u'#') {
        // Only the six-digit form is accepted; a shorter or longer one yields the default.
        if (value.size() != 7)
            return crDefault;
        unsigned v = 0;
        for (size_t i = 1; i < 7; ++i) {
            const char16_t c = value[i];
            int d = c >= u'0' && c <= u'9' ? c - u'0'
                : c >= u'a' && c <= u'f'   ? c - u'a' + 10
                : c >= u'A' && c <= u'F'   ? c - u'A' + 10
                                           : -1;
            if (d < 0)
                return crDefault;
            v = v * 16 + unsigned(d);
        }
        return FromRgbHex(v);
    }
    // A plain number is taken as a finished COLORREF, with red in the low byte. So "0x0000FF" is
    // red while "#0000ff" is blue.
    if (value[0] >= u'0' && value[0] <= u'9')
        return COLORREF(ReadUnsigned(value) & 0xFFFFFFFFul);
    auto it = m_colours.find(value);
    return it == m_colours.end() ? crDefault : it->second;
}

// Adds rules to the sheet already loaded. A selector that exists has its whole declaration text
// replaced, not merged, so a later sheet has to repeat the properties it wants to keep. The
// declarations are stored as text and interpreted each time a rule is applied.
void CRichHtmlDrawer::LoadStyleSheet(const HtmlText& sheet)
{
    size_t i = 0;
    const size_t n = sheet.size();
    while (true) {
        while (i < n && !IsNameStart(sheet[i]))
            ++i;
        if (i >= n)
            break;
        size_t end = i;
        // The selector ends at the first blank or brace, and anything up to the brace is skipped:
        // "H1 em {color:red}" is filed under "h1".
        while (end < n && sheet[end] != u' ' && sheet[end] != u'{')
            ++end;
        HtmlText selector = Lower(sheet.substr(i, end - i));
        const size_t open = sheet.find(u'{', end);
        if (open == HtmlText::npos)
            break;
        // A block that is never closed takes the rest of the sheet, which also ends the loop.
        size_t close = sheet.find(u'}', open + 1);
        if (close == HtmlText::npos)
            close = n;
        m_styleSheet[selector] = sheet.substr(open + 1, close - open - 1);
        i = close < n ? close + 1 : n;
    }
}

// Returns false and leaves the style alone when the sheet has no such rule. The style is a
// parameter rather than the current one so that a caller can work on a copy, as DrawHr does.
bool CRichHtmlDrawer::ApplyRule(const HtmlText& selector, HtmlStyle& style) const
{
    auto it = m_styleSheet.find(Lower(selector));
    if (it == m_styleSheet.end())
        return false;
    ApplyDeclarations(it->second, style);
    return true;
}

// Applies declarations to the style in written order, so relative values build on what earlier
// ones left. Everything is lowered first, font names included, which GDI matches without regard to
// case. Unknown properties are skipped, and a property with an empty value goes back to its plain
// form in many of the branches below.
void CRichHtmlDrawer::ApplyDeclarations(const HtmlText& text, HtmlStyle& st) const
{
    const HtmlText d = Lower(text);
    const size_t n = d.size();
    size_t i = 0;
    while (true) {
        while (i < n && !IsNameStart(d[i]))
            ++i;
        if (i >= n)
            break;
        size_t end = i;
        while (end < n && d[end] != u' ' && d[end] != u':')
            ++end;
        const HtmlText prop = d.substr(i, end - i);
        i = end;
        while (i < n && d[i] == u' ')
            ++i;
        HtmlText v;
        if (i < n && d[i] == u':') {
            ++i;
            while (i < n && d[i] == u' ')
                ++i;
            // A quoted value ends at its quote, not at the semicolon. In font-family:"courier",
            // serif the scan goes on behind the quote, meets "serif" as a property without a value
            // and ignores it, so the first face stands.
            if (i < n && d[i] == u'"') {
                size_t close = d.find(u'"', i + 1);
                if (close == HtmlText::npos)
                    close = n;
                v = d.substr(i + 1, close - i - 1);
                i = close < n ? close + 1 : n;
            } else {
                size_t close = d.find(u';', i);
                if (close == HtmlText::npos)
                    close = n;
                v = d.substr(i, close - i);
                i = close;
            }
        }
        if (prop == u"font-size")
            st.nSize = std::clamp(ReadLength(v, st.nSize, true), -kMaxFontSize, kMaxFontSize);
        else if (prop == u"font-family") {
            if (!v.empty())
                st.strFace = v;
        } else if (prop == u"font-style") {
            if (v.empty() || v == u"normal")
                st.bItalic = false;
            else if (v == u"italic" || v == u"oblique")
                st.bItalic = true;
        } else if (prop == u"font-weight") {
            // A number such as 600 is used as it is. A word that is none of those listed reads as
            // 0, the weight GDI takes as "don't care".
            st.nWeight = v.empty() || v == u"normal" ? 400
                : v == u"bold"                        ? 700
                : v == u"bolder"                      ? 900
                : v == u"lighter"                     ? 100
                                                      : std::clamp(LeadingInteger(v), 0, 1000);
        } else if (prop == u"text-align") {
            if (v.empty() || v == u"left")
                st.nHorzAlign = 0;
            else if (v == u"center")
                st.nHorzAlign = 1;
            else if (v == u"right")
                st.nHorzAlign = 2;
        } else if (prop == u"text-transform") {
            if (v.empty() || v == u"none")
                st.nTextTransform = 0;
            else if (v == u"uppercase")
                st.nTextTransform = 1;
            else if (v == u"lowercase")
                st.nTextTransform = 2;
            else if (v == u"capitalize")
                st.nTextTransform = 3;
        } else if (prop == u"color")
            st.crText = ReadColour(v, st.crText);
        else if (prop == u"background-color") {
            if (v.empty() || v == u"transparent")
                st.nBkMode = TRANSPARENT;
            else {
                st.crBkgnd = ReadColour(v, st.crBkgnd);
                st.nBkMode = OPAQUE;
            }
        } else if (prop == u"text-decoration") {
            // The words are applied one by one, so "underline line-through" sets both marks and
            // "none" clears those set before it. A repeated separator yields an empty word, which
            // matches nothing.
            HtmlText words = v.empty() ? HtmlText(u"none") : v;
            size_t j = 0;
            while (j < words.size()) {
                size_t e = words.find_first_of(u" ,", j);
                if (e == HtmlText::npos)
                    e = words.size();
                const HtmlText w = words.substr(j, e - j);
                if (w == u"none")
                    st.bUnderline = st.bStrikeOut = st.bOverline = false;
                else if (w == u"underline")
                    st.bUnderline = true;
                else if (w == u"line-through")
                    st.bStrikeOut = true;
                else if (w == u"overline")
                    st.bOverline = true;
                j = e + 1;
            }
        } else if (prop == u"vertical-align") {
            // The codes are 0 top, 1 middle, 2 bottom and 3 baseline. TextTop, ObjectTop and the
            // cell layout in RenderTable interpret them.
            if (v.empty() || v == u"baseline")
                st.nVertAlign = 3;
            else if (v == u"middle" || v == u"vcenter")
                st.nVertAlign = 1;
            else if (v == u"top")
                st.nVertAlign = 0;
            else if (v == u"bottom")
                st.nVertAlign = 2;
        } else if (prop == u"border-color")
            st.crBorderLight = st.crBorderDark = ReadColour(v, st.crBorderLight);
        else if (prop == u"border-width" || prop == u"size") {
            int w = v == u"thin" ? st.nBorderWidth * 75 / 100
                : v == u"thick"  ? st.nBorderWidth * 125 / 100
                : v == u"medium" ? st.nBorderWidth
                                 : ReadLength(v, st.nBorderWidth, false);
            st.nBorderWidth = std::clamp(w, 0, 1000);
            // Keeps width and style consistent: a zero width removes the border, and a width given
            // to a borderless style makes it solid.
            if (st.nBorderWidth == 0)
                st.nBorderStyle = 0;
            else if (st.nBorderStyle == 0)
                st.nBorderStyle = 1;
        } else if (prop == u"border-style") {
            if (v.empty() || v == u"none")
                st.nBorderStyle = 0;
            else if (v == u"solid")
                st.nBorderStyle = 1;
            else if (v == u"dashed")
                st.nBorderStyle = 2;
            else if (v == u"dotted")
                st.nBorderStyle = 3;
            else if (v == u"double")
                st.nBorderStyle = 6;
            // The other direction: naming a line style on something without a border gives it one
            // pixel, since a zero width would hide it.
            if (st.nBorderStyle != 0 && st.nBorderWidth == 0)
                st.nBorderWidth = 1;
        } else if (prop == u"margin")
            st.nMargin = std::clamp(ReadLength(v, st.nMargin, false), -1000, 1000);
        else if (prop == u"padding")
            st.nPadding = std::clamp(ReadLength(v, st.nPadding, false), -1000, 1000);
    }
}

// Starts from the user's message box font and the tooltip colours. When the system does not
// deliver the font, the defaults of HtmlStyle stay in place.
void CRichHtmlDrawer::ResetStyle()
{
    m_style = HtmlStyle();
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        const LOGFONTW& lf = metrics.lfMessageFont;
        m_style.nSize = lf.lfHeight;
        m_style.nWeight = lf.lfWeight ? int(lf.lfWeight) : 400;
        m_style.bItalic = lf.lfItalic;
        m_style.bUnderline = lf.lfUnderline;
        m_style.bStrikeOut = lf.lfStrikeOut;
        m_style.strFace = lf.lfFaceName;
        // This face is enlarged by one step. A negative height counts character size and a
        // positive one cell size, so the step moves away from zero in both cases: -12 becomes -13.
        if (m_style.strFace == u"Segoe UI")
            m_style.nSize += m_style.nSize < 0 ? -1 : 1;
    }
    m_style.crText = COLORREF(GetSysColor(COLOR_INFOTEXT));
    m_style.crBkgnd = COLORREF(GetSysColor(COLOR_INFOBK));
}

// Carries the current style to the device context: font, colours and background mode. It has to
// follow each change of the style that later measuring or drawing relies on, because Extent and
// the text metrics come from the selected font.
void CRichHtmlDrawer::SelectStyle()
{
    if (!m_hdc)
        return;
    LOGFONTW lf{};
    lf.lfHeight = std::clamp(m_style.nSize, -kMaxFontSize, kMaxFontSize);
    lf.lfWeight = std::clamp(m_style.nWeight, 0, 1000);
    lf.lfItalic = m_style.bItalic;
    lf.lfUnderline = m_style.bUnderline;
    lf.lfStrikeOut = m_style.bStrikeOut;
    lf.lfCharSet = DEFAULT_CHARSET;
    // The face field holds 32 characters. Copying at most 31 into the zeroed structure leaves the
    // terminator in place.
    const size_t len = std::min<size_t>(m_style.strFace.size(), 31);
    std::copy_n(m_style.strFace.data(), len, lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ previous = SelectObject(m_hdc, font);
    // Only the first call of a rendering sees the font the caller had selected; RenderHtml puts
    // that one back at the end.
    if (!m_oldFont)
        m_oldFont = previous;
    // The previous font is deleted after the new one is selected, because GDI must not delete a
    // font that is still selected in a device context.
    if (m_font)
        DeleteObject(m_font);
    m_font = font;
    GetTextMetricsW(m_hdc, &m_tm);
    SetBkMode(m_hdc, m_style.nBkMode);
    SetTextColor(m_hdc, m_style.crText);
    SetBkColor(m_hdc, m_style.crBkgnd);
}

// Opening saves the style as it is before the tag changes it, so the caller must apply the change
// afterwards. Closing restores the top entry, but only if the scope matches. In
// "<b><i>x</b>y</i>z" the closing "b" finds italic on top and is ignored, so "z" is upright but
// still bold. The result tells whether the tag counted.
bool CRichHtmlDrawer::PushPopStyle(const HtmlText& scope, bool bClosing)
{
    bool done = false;
    if (!bClosing) {
        if (m_stack.size() < kMaxStyleDepth) {
            m_style.strScope = scope;
            m_stack.push_back(m_style);
            done = true;
        }
    } else if (!m_stack.empty() && m_stack.back().strScope == scope) {
        m_style = m_stack.back();
        m_stack.pop_back();
        done = true;
    }
    // The scope name only marks the saved copy and does not belong to the working style.
    m_style.strScope.clear();
    return done;
}

// Changes the current style for an opening tag. HandleTag has already saved the old style, and it
// selects the new one afterwards.
void CRichHtmlDrawer::ApplyStyleTag(const TagInfo& info, const HtmlText& name, const HtmlText& params)
{
    HtmlStyle& st = m_style;
    switch (info.element) {
    case elBold:
        // Doubling makes 400 into 800, while text that is already bold goes from 700 to the cap of
        // 900 and still stands out a little.
        st.nWeight = std::min(st.nWeight * 2, 900);
        break;
    case elItalic:
        // These marks flip rather than set, so emphasis inside text that is already italic becomes
        // upright and stays visible. Underline and strikeout behave the same way.
        st.bItalic = !st.bItalic;
        break;
    case elUnderline:
        st.bUnderline = !st.bUnderline;
        break;
    case elStrike:
        st.bStrikeOut = !st.bStrikeOut;
        break;
    case elIndent: {
        HtmlText size;
        for (const auto& [a, v] : ParseAttributes(params))
            if (a == u"size")
                size = v;
        // The size is read like a font size, so 1 to 7 go through the table: 3 gives 12 pixels.
        // The indent is added when a line starts, so on a line that has already begun it shows
        // from the next one on.
        st.nIndent = std::clamp(size.empty() ? 10 : ReadLength(size, 10, true), -1000, 1000);
        break;
    }
    case elAlign:
        st.nHorzAlign = info.value;
        break;
    case elVAlign:
        st.nVertAlign = info.value;
        break;
    case elRule:
        ApplyRule(name, st);
        break;
    case elSpan:
        for (const auto& [a, v] : ParseAttributes(params))
            if (a == u"class")
                ApplyRule(u"." + v, st);
        break;
    case elLink:
        // Kind 1 is a link with "href", which FollowLink opens; kind 2 is one with "msg" or
        // without either. If both appear, the later attribute decides kind and target.
        st.nLinkKind = 2;
        st.strLink.clear();
        for (const auto& [a, v] : ParseAttributes(params)) {
            if (a == u"href") {
                st.nLinkKind = 1;
                st.strLink = v;
            } else if (a == u"msg") {
                st.nLinkKind = 2;
                st.strLink = v;
            }
        }
        // HandleTag has already counted this link, so the counter is its number, starting at 0.
        // Only the link under the cursor takes the hover rule.
        ApplyRule(m_nLinkCount == m_nHotLink ? u"a:hover" : u"a:link", st);
        break;
    case elFont:
        for (const auto& [a, v] : ParseAttributes(params)) {
            if (a == u"face") {
                if (!v.empty())
                    st.strFace = v;
            } else if (a == u"size")
                st.nSize = std::clamp(ReadLength(v, st.nSize, true), -kMaxFontSize, kMaxFontSize);
            else if (a == u"color")
                st.crText = ReadColour(v, st.crText);
            else if (a == u"weight")
                ApplyDeclarations(u"font-weight:" + v, st);
            else if (a == u"style") {
                // A sign affects just the next letter: "b-iu" switches bold on, italic off and
                // underline on. The sign branches continue the loop directly and thereby skip the
                // reset of the flag below.
                bool on = true;
                for (char16_t c : v) {
                    switch (c) {
                    case u'-': on = false; continue;
                    case u'+': on = true; continue;
                    case u'b': st.nWeight = on ? 700 : 400; break;
                    case u'i': st.bItalic = on; break;
                    case u'u': st.bUnderline = on; break;
                    case u's': st.bStrikeOut = on; break;
                    case u'o': st.bOverline = on; break;
                    default: break;
                    }
                    on = true;
                }
            } else if (a == u"bkgnd") {
                if (v.empty() || v == u"transparent")
                    st.nBkMode = TRANSPARENT;
                else {
                    st.crBkgnd = ReadColour(v, st.crBkgnd);
                    st.nBkMode = OPAQUE;
                }
            }
        }
        break;
    default:
        break;
    }
}

// In the measuring pass the reference points into a vector that StartNewLine extends, so it must
// not be used after a line has been ended.
HtmlLine& CRichHtmlDrawer::CurrentLine()
{
    if (m_nLine < m_lines.size())
        return m_lines[m_nLine];
    // Drawing past the measured lines (a text drawn wider or narrower than measured).
    return m_spareLine;
}

// Places the pen for a new line. Measuring appends an empty record; drawing reads the record made
// for this line, because centring and right alignment need the width of the finished line. With
// 200 pixels of room and a line of 120, centring starts at 40 and right alignment at 80.
void CRichHtmlDrawer::StartNewLine(const RECT& rect)
{
    const int width = rect.right - rect.left;
    if (m_bMeasuring) {
        m_lines.push_back(HtmlLine{ 0, 0, 0, 0, m_style.nHorzAlign, 0, false });
        m_nLine = m_lines.size() - 1;
        m_penX = rect.left;
    } else {
        HtmlLine& line = CurrentLine();
        int lineWidth = line.nWidth;
        if (line.nPercent)
            lineWidth += int(std::min<long long>(kMaxLength, (long long)width * line.nPercent / 100));
        m_penX = line.nAlign == 1 ? rect.left + (width - lineWidth) / 2
            : line.nAlign == 2    ? rect.left + width - lineWidth
                                  : rect.left;
    }
    m_penX += m_style.nIndent;
    // The other methods compare the pen with this position to learn whether the line is still
    // empty.
    m_lineStartX = m_penX;
    if (!m_bMeasuring) {
        const HtmlLine& line = CurrentLine();
        // What remains to be drawn of the measured width and of the blanks. HandleText counts both
        // down and derives the spacing of justified text from them.
        m_nWidthLeft = line.nWidth - (m_penX - int(rect.left));
        m_nSpacesLeft = line.nSpaces;
    }
}

// Closes the current line and starts the next one. While measuring it also completes the record:
// until now the height held only the part above the baseline, and the part below is added here, so
// 12 and 3 become 15. The count multiplies the advance, so a count of 2 moves the pen down 30.
void CRichHtmlDrawer::EndLine(int nCount, bool bWrapped, const RECT& rect)
{
    nCount = std::clamp(nCount, 1, kMaxCount);
    HtmlLine& line = CurrentLine();
    if (m_bMeasuring) {
        // A line without text or picture, such as the one between two breaks, gets the height of
        // the current font.
        if (line.nHeight == 0)
            line.nHeight = m_tm.tmHeight;
        m_resultWidth = std::max(m_resultWidth, m_penX - int(rect.left));
        line.nHeight += line.nDescent;
        line.nWidth = m_penX - rect.left;
        // Justified text is spread only on lines that were wrapped; one that ends with a break or
        // with the run keeps its natural blanks.
        line.bWrapped = bWrapped;
    }
    const int height = line.nHeight;
    ++m_nLine;
    m_penY += nCount * height;
    StartNewLine(rect);
}

// While measuring, raises the line's extent above and below the baseline and returns the pen as it
// is. While drawing, the finished extent positions the text. On a line with fonts of 12 + 3 and 20
// + 5 the height is 25; the small one starts at 25 - 12 - 5 = 8 and the large one at 0, so both
// baselines lie at 20.
int CRichHtmlDrawer::TextTop(int nTextHeight)
{
    HtmlLine& line = CurrentLine();
    if (m_bMeasuring) {
        line.nHeight = std::max<int>(line.nHeight, m_tm.tmAscent);
        line.nDescent = std::max<int>(line.nDescent, nTextHeight - m_tm.tmAscent);
        return m_penY;
    }
    switch (m_style.nVertAlign) {
    case 0: return m_penY;
    case 1: return m_penY + (line.nHeight - m_tm.tmHeight) / 2;
    case 2: return m_penY + line.nHeight - m_tm.tmAscent;
    default: return m_penY + line.nHeight - m_tm.tmAscent - line.nDescent;
    }
}

// Cuts from the text the longest piece that ends at a break character and fits the room, and
// leaves the rest in the text. The break character stays with the piece, while blanks around the
// cut are trimmed. If "one two" fits, "one two three" gives that piece and leaves "three". An
// empty result asks the caller to end the line and try again.
HtmlText CRichHtmlDrawer::WrapText(HtmlText& text, int nRoom, bool bLineStart)
{
    static const HtmlText kBreaks = u" -.,!:;)}]?";
    size_t accepted = HtmlText::npos;
    size_t from = 0;
    while (from < text.size()) {
        size_t brk = text.find_first_of(kBreaks, from);
        const size_t segmentEnd = brk == HtmlText::npos ? text.size() : brk;
        // The break character itself is left out of the test, so a blank at the edge does not push
        // a fitting word to the next line.
        if (Extent(text.substr(0, segmentEnd)).cx > nRoom)
            break;
        if (brk == HtmlText::npos)
            break;
        accepted = brk;
        from = brk + 1;
    }
    HtmlText piece;
    if (accepted != HtmlText::npos) {
        piece = TrimRight(text.substr(0, accepted + 1));
        text = TrimLeft(text.substr(accepted + 1));
        return piece;
    }
    // Nothing fits: at the line start the word is cut by characters (a word wider than the
    // line would otherwise move down forever); after other pieces the line ends first.
    if (!bLineStart)
        return HtmlText();
    // At least one character is taken even when the room is smaller than that, so the caller's
    // loop makes progress.
    size_t take = 1;
    if (text.size() > 1) {
        size_t lo = 1, hi = text.size();
        while (lo < hi) {
            // Rounding up makes the assignment to lo advance each time; otherwise two neighbouring
            // values would repeat forever. With 10 characters of which 4 fit, the probes are 6, 3,
            // 4 and 5, and lo ends at 4.
            const size_t mid = (lo + hi + 1) / 2;
            if (Extent(text.substr(0, mid)).cx <= nRoom)
                lo = mid;
            else
                hi = mid - 1;
        }
        take = lo;
    }
    piece = text.substr(0, take);
    text.erase(0, take);
    return piece;
}

// Places one stretch of text in a single style, split over as many lines as needed. Measuring
// stores widths and blank counts per line; drawing repeats the same cuts and uses them to align
// and spread the pieces.
void CRichHtmlDrawer::HandleText(HtmlText text, const RECT& rect)
{
    // Capitalising first lowers everything and then raises each letter at the start or after a
    // blank, so "heLLO wORLD" becomes "Hello World". Only ASCII letters change.
    if (m_style.nTextTransform == 1 || m_style.nTextTransform == 2 || m_style.nTextTransform == 3) {
        for (char16_t& c : text) {
            if (m_style.nTextTransform == 1 && c >= u'a' && c <= u'z')
                c = char16_t(c - 32);
            else if (m_style.nTextTransform != 1 && c >= u'A' && c <= u'Z')
                c = char16_t(c + 32);
        }
        if (m_style.nTextTransform == 3)
            for (size_t i = 0; i < text.size(); ++i)
                if ((i == 0 || text[i - 1] == u' ') && text[i] >= u'a' && text[i] <= u'z')
                    text[i] = char16_t(text[i] - 32);
    }
    const int width = rect.right - rect.left;
    while (!text.empty()) {
        // Extra spacing left on the device context would enter the measurement, and the wrapping
        // has to rest on natural widths.
        SetTextJustification(m_hdc, 0, 0);
        SIZE size = Extent(text);
        const int top = TextTop(size.cy);
        const int room = width + rect.left - m_penX;
        HtmlText piece;
        // There is no wrapping without a maximum width, nor in a rectangle of zero width, which is
        // how RenderTable measures a cell that has no width of its own.
        if (m_nMaxWidth > 0 && size.cx > room && width != 0) {
            piece = WrapText(text, room, m_penX == m_lineStartX);
            size = Extent(piece);
        } else {
            piece.swap(text);
        }
        if (m_bMeasuring) {
            HtmlLine& line = CurrentLine();
            // The alignment belongs to the line, not to the piece: the last text or picture placed
            // on a line decides for all of it.
            line.nAlign = m_style.nHorzAlign;
            line.nSpaces += int(std::count(piece.begin(), piece.end(), u' '));
            m_pieces.push_back(Piece{ piece, m_style });
        } else if (size.cx > 0) {
            const HtmlLine& line = CurrentLine();
            // The last piece of a line does not spread over the blanks after its last word.
            if (size.cx == m_nWidthLeft && piece.back() == u' ') {
                piece = TrimRight(piece);
                m_nSpacesLeft = int(std::count(piece.begin(), piece.end(), u' '));
                const int trimmed = Extent(piece).cx;
                m_nWidthLeft -= size.cx - trimmed;
                size.cx = trimmed;
            }
            // Leading blanks are not painted but keep their width, so an opaque background or an
            // underline begins at the first word.
            const HtmlText shown = TrimLeft(piece);
            const int lead = size.cx - Extent(shown).cx;
            if (line.nAlign == 3 && line.bWrapped && m_nSpacesLeft > 0) {
                // The room the line still has beyond its measured text goes to its blanks; the pen
                // then moves by the spread width, so the next piece starts where this one ends (D243).
                const int room = width + int(rect.left) - m_penX;
                // With 200 pixels of room, 180 measured and 4 blanks, 20 pixels are spread at 5
                // each. After a first piece of 90 pixels with 2 blanks the pen has moved 100,
                // which leaves 100 of room, 90 of text and 10 pixels for 2 blanks, so the spacing
                // stays even across pieces.
                SetTextJustification(m_hdc, std::max(0, room - m_nWidthLeft), m_nSpacesLeft);
                // The natural width is subtracted before the size takes the spread value, because
                // the counter holds measured widths.
                m_nWidthLeft -= size.cx;
                size.cx = Extent(piece).cx;
            } else {
                m_nWidthLeft -= size.cx;
            }
            m_nSpacesLeft -= int(std::count(piece.begin(), piece.end(), u' '));
            if (m_style.nLinkKind != 0) {
                // One area per painted piece: a link that wraps or changes style has several, all
                // with the same number and target.
                RECT area{ m_penX, top, m_penX + size.cx, top + size.cy };
                m_links.push_back(HtmlLinkArea{ area, m_style.nLinkKind, m_nLinkCount, m_style.strLink });
            }
            if (!shown.empty())
                TextOutW(m_hdc, m_penX + lead, top, shown.data(), int(shown.size()));
            SetTextJustification(m_hdc, 0, 0);
            if (m_style.bOverline) {
                // A LOGFONT has no overline attribute, so the line is drawn by hand, twice as
                // thick for bold text.
                HPEN pen = CreatePen(PS_SOLID, m_style.nWeight >= 700 ? 2 : 1, m_style.crText);
                HGDIOBJ old = SelectObject(m_hdc, pen);
                MoveToEx(m_hdc, m_penX, top, nullptr);
                LineTo(m_hdc, m_penX + size.cx, top);
                SelectObject(m_hdc, old);
                DeleteObject(pen);
            }
        }
        m_penX += size.cx;
        // Whatever is left did not fit, so the line ends as a wrapped one. After an empty piece
        // the same text is tried again at the start of the next line, where WrapText does cut it.
        if (!text.empty())
            EndLine(1, true, rect);
    }
}

// A horizontal rule has a width either in pixels or as a share of the available width, and one of
// the two variables is zero to tell which. The "hr" rule is applied to a copy, so it does not
// affect the text that follows.
void CRichHtmlDrawer::DrawHr(const HtmlText& params, const RECT& rect)
{
    HtmlStyle st = m_style;
    st.nBorderWidth = 1;
    ApplyRule(u"hr", st);
    int pixels = 0;
    int percent = 100;
    int thickness = std::max(st.nBorderWidth, 1);
    COLORREF colour = st.crText;
    for (const auto& [a, v] : ParseAttributes(params)) {
        if (a == u"width") {
            if (!v.empty() && v.back() == u'%') {
                // With 100 as the base a percentage comes out as its own number: "50%" gives 50.
                percent = std::clamp(ReadLength(v, 100, false), 0, 1000);
                pixels = 0;
            } else {
                pixels = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
                percent = 0;
            }
        } else if (a == u"size")
            thickness = std::clamp(ReadLength(v, thickness, false), 1, 100);
        else if (a == u"color")
            colour = ReadColour(v, colour);
    }
    HtmlLine& line = CurrentLine();
    if (m_bMeasuring) {
        line.nHeight = std::max(line.nHeight, thickness + 8);
        line.nAlign = m_style.nHorzAlign;
        m_penY += 2;
        if (pixels)
            m_penX += pixels;
        else {
            // The share cannot be turned into pixels before the run's width is known, so it is
            // added to the line record and resolved by RenderHtmlRun. The single pixel makes the
            // line count as filled; otherwise it would not be ended at the close of the run.
            m_penX += 1;
            line.nPercent = std::min(line.nPercent + percent, 100000);
        }
        return;
    }
    const int width = pixels ? pixels : int((long long)(rect.right - rect.left) * percent / 100);
    const int y = m_penY + 2 + line.nHeight / 2;
    // The second pass adds a white line of one pixel directly below the start of the first, which
    // gives the rule an engraved look.
    for (int pass = 0; pass < 2; ++pass) {
        HPEN pen = CreatePen(PS_SOLID, pass ? 1 : thickness, pass ? RGB(255, 255, 255) : colour);
        HGDIOBJ old = SelectObject(m_hdc, pen);
        MoveToEx(m_hdc, m_penX, y + pass, nullptr);
        LineTo(m_hdc, m_penX + width, y + pass);
        SelectObject(m_hdc, old);
        DeleteObject(pen);
    }
    m_penY += 3;
    m_penX += width;
}

// Runs one tag, given without its angle brackets. Breaks, tabs, rules, pictures and strings act at
// once and return; the others save or restore a style. Names are matched in lower case as
// registered, and an unknown tag is dropped without a trace.
void CRichHtmlDrawer::HandleTag(const HtmlText& tagText, const RECT& rect)
{
    HtmlText t = tagText;
    const bool closing = !t.empty() && t[0] == u'/';
    if (closing)
        t.erase(0, 1);
    size_t nameEnd = t.find_first_of(u" =");
    if (nameEnd == HtmlText::npos)
        nameEnd = t.size();
    const HtmlText name = t.substr(0, nameEnd);
    const HtmlText params = TrimLeft(t.substr(nameEnd));
    auto it = m_tags.find(name);
    if (it == m_tags.end())
        return;
    const TagInfo& info = it->second;
    switch (info.element) {
    case elBreak: {
        // The count is written directly behind the name, as in "<br=3>". The parameter text then
        // still begins with the equals sign, which is cut off here. EndLine applies the upper
        // limit.
        const int n = params.empty() ? 1 : ReadLength(params.substr(1), 1, false);
        EndLine(std::max(n, 1), false, rect);
        return;
    }
    case elTab: {
        int n = params.empty() ? 1 : ReadLength(params.substr(1), 1, false);
        n = std::clamp(n == 0 ? 1 : n, -kMaxCount, kMaxCount);
        const int tab = std::max(m_nTabWidth, 1);
        // A negative count moves the pen back by whole tab widths without looking for a stop.
        if (n < 0) {
            m_penX += n * tab;
            return;
        }
        const int offset = m_penX - rect.left;
        // Adding the width before the second remainder keeps the result positive for a pen left of
        // the rectangle. With stops every 40 pixels, a pen at 50 and a count of 2, the first step
        // goes to 80 and uses up one, and the second goes to 120.
        const int rem = ((offset % tab) + tab) % tab;
        if (rem != 0) {
            m_penX += tab - rem;
            --n;
        }
        m_penX += n * tab;
        return;
    }
    case elHr:
        DrawHr(params, rect);
        return;
    case elBitmap:
    case elIcon:
    case elImageList:
        HandleImage(info, params, rect);
        return;
    case elString:
        HandleString(params, rect);
        return;
    case elTable:
    case elRow:
    case elCell:
        // Tables are cut out of the text before the runs; a stray table tag does nothing.
        return;
    default:
        break;
    }
    // Links are numbered in both passes and before the style is applied, because ApplyStyleTag
    // compares the number with the hot one to choose the rule.
    if (info.element == elLink && !closing)
        ++m_nLinkCount;
    // The order matters: the old style is saved, then changed, then selected. A closing tag has
    // its style restored by the call itself and only needs the selection.
    if (PushPopStyle(info.scope, closing)) {
        if (!closing)
            ApplyStyleTag(info, name, params);
        SelectStyle();
    }
}

// Renders a stretch of text without tables as a block of its own lines and returns its size. Text
// is collected until a tag arrives, so HandleText sees stretches of one style.
SIZE CRichHtmlDrawer::RenderHtmlRun(const HtmlText& body, RECT rect)
{
    // The "body" scope is opened and closed as tags rather than written around the text, so that
    // a stray "<" near the end cannot swallow the closing tag and the text after it.
    const HtmlText& run = body;
    const int top = rect.top;
    m_penY = rect.top;
    m_resultWidth = 0;
    const size_t firstLine = m_lines.size();
    StartNewLine(rect);
    HandleTag(u"body", rect);
    HtmlText text;
    const size_t n = run.size();
    size_t i = 0;
    while (i < n) {
        const char16_t c = run[i];
        if (c != u'<') {
            text += c;
            ++i;
            continue;
        }
        // A doubled "<" stands for one literal character, and so does a single one at the very end
        // of the text.
        if (i + 1 == n || run[i + 1] == u'<') {
            text += u'<';
            i += 2;
            continue;
        }
        const size_t close = run.find(u'>', i + 1);
        // A "<" that no later ">" closes is dropped alone, and the text behind it is shown as
        // text.
        if (close == HtmlText::npos) {
            ++i;
            continue;
        }
        if (!text.empty()) {
            HandleText(text, rect);
            text.clear();
        }
        HandleTag(run.substr(i + 1, close - i - 1), rect);
        i = close + 1;
    }
    if (!text.empty())
        HandleText(text, rect);
    HandleTag(u"/body", rect);
    // A line that holds nothing is not ended, so a break at the end of the run does not add a
    // blank line.
    if (m_penX != m_lineStartX)
        EndLine(1, false, rect);
    SIZE size{ m_resultWidth, m_penY - top };
    // Removing that record also keeps the indices in step. Drawing does not advance its line index
    // for an unfinished line, so the first line of the next run has to take over this position.
    if (m_bMeasuring) {
        // The line started after the last one ended holds nothing.
        if (m_lines.size() > firstLine && m_lines.back().nWidth == 0 && m_lines.back().nHeight == 0)
            m_lines.pop_back();
        for (size_t l = firstLine; l < m_lines.size(); ++l) {
            HtmlLine& line = m_lines[l];
            // The widest line is now known, so the shares of the rules can be turned into pixels;
            // a line may thereby become the widest itself.
            if (line.nPercent) {
                line.nWidth += int(std::min<long long>(kMaxLength, (long long)size.cx * line.nPercent / 100));
                size.cx = std::max<LONG>(size.cx, line.nWidth);
            }
        }
    }
    return size;
}

// Frame of both passes: it resets the running counters and the style, renders the whole text and
// returns the device context as it was found. Table records are left alone here, since drawing
// needs them.
SIZE CRichHtmlDrawer::RenderHtml(RECT rect)
{
    // Only measuring discards the animation records, so the cell each one has reached survives
    // repeated drawing.
    if (m_bMeasuring) {
        m_lines.clear();
        m_pieces.clear();
        m_animations.clear();
    }
    m_links.clear();
    // These counters begin one before their first value where they are raised before use.
    // Resetting them in both passes is what lets the n-th link, table or animation mean the same
    // thing in each.
    m_nLine = 0;
    m_nLinkCount = -1;
    m_nTable = -1;
    m_nAnimation = -1;
    m_stack.clear();
    m_spareLine = HtmlLine();
    ResetStyle();
    ApplyRule(u"body", m_style);
    m_oldFont = nullptr;
    // Read before SelectStyle overwrites them on the device context.
    const int oldMode = GetBkMode(m_hdc);
    const COLORREF oldText = GetTextColor(m_hdc);
    const COLORREF oldBk = GetBkColor(m_hdc);
    SelectStyle();
    const SIZE size = RenderContent(m_text, rect, 0);
    // The caller's font goes back first, since the last own font may not be deleted while it is
    // selected.
    if (m_oldFont)
        SelectObject(m_hdc, m_oldFont);
    m_oldFont = nullptr;
    SetBkMode(m_hdc, oldMode);
    SetTextColor(m_hdc, oldText);
    SetBkColor(m_hdc, oldBk);
    m_stack.clear();
    if (m_font) {
        DeleteObject(m_font);
        m_font = nullptr;
    }
    return size;
}

// Prepares and stores the text, then measures it. The result is zero for text that shows nothing,
// and the stored text is cleared so that DrawMeasuredHtml paints nothing either. Otherwise the
// width is limited to the maximum, if there is one, and each side gets one pixel more.
void CRichHtmlDrawer::MeasureHtml(HDC hdc, const HtmlText& text, SIZE* size)
{
    m_hdc = hdc;
    SetTextJustification(m_hdc, 0, 0);
    m_text = PrepareText(text);
    *size = SIZE{ 0, 0 };
    if (m_text.empty())
        return;
    m_bMeasuring = true;
    m_tables.clear();
    SIZE result = RenderHtml(RECT{ 0, 0, m_nMaxWidth, 0 });
    if (result.cx == 0 && result.cy == 0) {
        m_text.clear();
        return;
    }
    if (m_nMaxWidth > 0)
        result.cx = std::min<LONG>(result.cx, m_nMaxWidth);
    *size = SIZE{ result.cx + 1, result.cy + 1 };
}

// Paints the text last given to MeasureHtml, using the records made there. The rectangle supplies
// position and width; a width other than the measured one can wrap differently from those records.
SIZE CRichHtmlDrawer::DrawMeasuredHtml(const RECT& rect, HDC hdc)
{
    if (m_text.empty())
        return SIZE{ 0, 0 };
    m_bMeasuring = false;
    m_hdc = hdc;
    return RenderHtml(rect);
}

// Returns an index into the areas of the last drawing, not the link's own number, or -1. The right
// and bottom edges count as inside, and the first matching area wins.
int CRichHtmlDrawer::HitTestLink(POINT point) const
{
    for (size_t i = 0; i < m_links.size(); ++i) {
        const RECT& r = m_links[i].rect;
        if (point.x >= r.left && point.x <= r.right && point.y >= r.top && point.y <= r.bottom)
            return int(i);
    }
    return -1;
}

// Updates the hot link for a cursor position and asks the owner window to repaint only when it
// changes. The result is TRUE when the hand cursor was set, which is done just for links with a
// target.
BOOL CRichHtmlDrawer::TrackLinkUnderCursor(POINT point)
{
    const int index = HitTestLink(point);
    if (index >= 0) {
        // The repaint below draws again and rebuilds the link areas: keep what is needed of this one.
        const int link = m_links[size_t(index)].nLink;
        const bool target = !m_links[size_t(index)].strTarget.empty();
        if (link != m_nHotLink) {
            // Stored before the message is sent, because SendMessageW returns only after it is
            // processed and a repaint inside it chooses the hover rule by this value.
            m_nHotLink = link;
            if (m_repaintWindow && IsWindow(m_repaintWindow))
                SendMessageW(m_repaintWindow, m_repaintMessage, WPARAM(m_nHotLink), 0);
        }
        if (target && m_linkCursor) {
            SetCursor(m_linkCursor);
            return TRUE;
        }
        return FALSE;
    }
    // -2 stands for no link; the numbers start at 0, so it equals none of them. The test keeps the
    // message from being sent again on each move outside the links.
    if (m_nHotLink != -2) {
        m_nHotLink = -2;
        if (m_repaintWindow && IsWindow(m_repaintWindow))
            SendMessageW(m_repaintWindow, m_repaintMessage, WPARAM(-2), 0);
    }
    return FALSE;
}

// Takes an area index as returned by HitTestLink. Out-of-range indices, empty targets and links of
// the "msg" kind do nothing.
void CRichHtmlDrawer::FollowLink(int index, LPARAM)
{
    if (index < 0 || size_t(index) >= m_links.size())
        return;
    const HtmlLinkArea& area = m_links[size_t(index)];
    if (area.strTarget.empty() || area.nKind != 1)
        return;
    ShellExecuteW(nullptr, u"open", area.strTarget.c_str(), nullptr, nullptr, SW_SHOW);
}

// Counts one tick for each animation and returns TRUE if any of them changed its cell, which tells
// the caller that a redraw is due. With a speed of 3 and 4 cells, each third call moves on, and
// cell 3 is followed by 0.
BOOL CRichHtmlDrawer::StepAnimations()
{
    BOOL changed = FALSE;
    for (HtmlAnimation& a : m_animations) {
        // An image list that yields no cells still has its record, because the records must match
        // the order of the tags.
        if (a.nCount <= 0)
            continue;
        if (++a.nTick >= a.nSpeed) {
            a.nTick = 0;
            a.nCell = a.nCell + 1 >= a.nCount ? 0 : a.nCell + 1;
            changed = TRUE;
        }
    }
    return changed;
}

namespace {

// A bitmap file named by markup: only a regular file of a sane size is read (never a device or
// a pipe that would block or never end).
bool SaneFile(const HtmlText& path)
{
    // The error-code overloads report a missing or unreadable file instead of throwing. The limit
    // is 64 MiB.
    std::error_code error;
    const std::filesystem::path file(std::u16string_view(path.data(), path.size()));
    return std::filesystem::is_regular_file(file, error) && std::filesystem::file_size(file, error) <= (64u << 20)
        && !error;
}

// Returns null when the file is refused or cannot be loaded; otherwise the caller deletes the
// bitmap.
HBITMAP LoadBitmapFile(const HtmlText& path)
{
    if (!SaneFile(path))
        return nullptr;
    return static_cast<HBITMAP>(
        LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
}

// The position must not lie beyond the end of the text, since compare throws there.
bool StartsAt(const HtmlText& s, size_t pos, const char16_t* token)
{
    return s.compare(pos, std::char_traits<char16_t>::length(token), token) == 0;
}

// "<table" that is not an escaped "<" followed by the word.
size_t FindTableStart(const HtmlText& s, size_t pos, size_t limit = HtmlText::npos)
{
    // Looking through a shortened view stops the search at the limit, so a caller that only cares
    // about the text before some hit does not scan the rest each time.
    const std::u16string_view view = std::u16string_view(s).substr(0, std::min(limit, s.size()));
    while ((pos = view.find(u"<table", pos)) != std::u16string_view::npos) {
        if (pos == 0 || s[pos - 1] != u'<')
            return pos;
        pos += 6;
    }
    return HtmlText::npos;
}

// The end of the table starting at `start` (after its matching "</table>"), nested tables counted;
// the end of the text when it never closes.
size_t FindTableEnd(const HtmlText& s, size_t start)
{
    // The scan begins on the table itself, so its own opening tag raises the depth to 1. For a
    // table with one nested inside, the depth goes 1, 2, 1, 0, and the position behind the last
    // closing tag is returned.
    int depth = 0;
    size_t pos = start;
    while (pos < s.size()) {
        const size_t open = FindTableStart(s, pos);
        const size_t close = s.find(u"</table>", pos);
        if (close == HtmlText::npos)
            return s.size();
        if (open != HtmlText::npos && open < close) {
            ++depth;
            pos = open + 6;
            continue;
        }
        if (--depth <= 0)
            return close + 8;
        pos = close + 8;
    }
    return s.size();
}

// The next `token` at or after `pos` and before `limit`, stepping over nested tables.
size_t FindOutsideTables(const HtmlText& s, const char16_t* token, size_t pos, size_t limit)
{
    while (pos < limit) {
        const size_t hit = s.find(token, pos);
        if (hit == HtmlText::npos || hit >= limit)
            return HtmlText::npos;
        // A table that begins before the hit may contain it. The search then restarts behind that
        // table, so rows and cells of nested tables are not mistaken for those of the outer one.
        const size_t table = FindTableStart(s, pos, hit);
        if (table != HtmlText::npos && table < hit) {
            pos = FindTableEnd(s, table);
            continue;
        }
        return hit;
    }
    return HtmlText::npos;
}

// Cells keep their content as raw markup, which RenderContent interprets later in both passes. The
// parameters are the tag text behind the name, in the form ParseAttributes takes.
struct ParsedCell {
    HtmlText params;
    HtmlText content;
};
struct ParsedRow {
    HtmlText params;
    std::vector<ParsedCell> cells;
};
struct ParsedTable {
    HtmlText params;
    std::vector<ParsedRow> rows;
};

// For "table border=1" this gives "border=1", and for a bare "tr" it gives nothing.
HtmlText TagParams(const HtmlText& tag)
{
    size_t nameEnd = tag.find_first_of(u" =");
    return nameEnd == HtmlText::npos ? HtmlText() : TrimLeft(tag.substr(nameEnd));
}

// Reads the tag starting at `open` ("<name ...>"): its parameters, and where its content starts.
size_t ReadTag(const HtmlText& s, size_t open, size_t limit, HtmlText* params)
{
    // A tag that is not closed before the limit is read as parameters up to there, and its content
    // is empty.
    const size_t close = s.find(u'>', open);
    if (close == HtmlText::npos || close >= limit) {
        *params = TagParams(s.substr(open + 1, limit - open - 1));
        return limit;
    }
    *params = TagParams(s.substr(open + 1, close - open - 1));
    return close + 1;
}

// Splits the text of one table into rows and cells and forgives missing closing tags. It runs once
// in each pass on the same text, so both passes obtain the same grid.
ParsedTable ParseTable(const HtmlText& s)
{
    ParsedTable table;
    size_t body = ReadTag(s, 0, s.size(), &table.params);
    size_t end = s.size();
    if (end >= body + 8 && s.compare(end - 8, 8, u"</table>") == 0)
        end -= 8;
    size_t pos = body;
    while (table.rows.size() < size_t(kMaxGrid)) {
        const size_t row = FindOutsideTables(s, u"<tr", pos, end);
        if (row == HtmlText::npos)
            break;
        ParsedRow parsed;
        const size_t content = ReadTag(s, row, end, &parsed.params);
        size_t rowEnd = FindOutsideTables(s, u"</tr", content, end);
        const size_t nextRow = FindOutsideTables(s, u"<tr", content, end);
        // A row without a closing tag, or whose closing tag comes only after the next row has
        // begun, ends where that next row starts, or at the end of the table.
        if (rowEnd == HtmlText::npos || (nextRow != HtmlText::npos && nextRow < rowEnd))
            rowEnd = nextRow == HtmlText::npos ? end : nextRow;
        size_t c = content;
        while (parsed.cells.size() < size_t(kMaxGrid)) {
            const size_t cell = FindOutsideTables(s, u"<td", c, rowEnd);
            if (cell == HtmlText::npos)
                break;
            ParsedCell pc;
            const size_t inner = ReadTag(s, cell, rowEnd, &pc.params);
            // A cell reaches to the next closing cell tag, or to the end of the row if none
            // follows.
            size_t cellEnd = FindOutsideTables(s, u"</td", inner, rowEnd);
            if (cellEnd == HtmlText::npos)
                cellEnd = rowEnd;
            pc.content = s.substr(inner, cellEnd - inner);
            parsed.cells.push_back(std::move(pc));
            const size_t after = s.find(u'>', cellEnd);
            c = after == HtmlText::npos || after >= rowEnd ? rowEnd : after + 1;
            if (cellEnd >= rowEnd)
                break;
        }
        table.rows.push_back(std::move(parsed));
        const size_t after = s.find(u'>', rowEnd);
        // Behind a proper closing tag the scan continues after its ">". If the row was ended by
        // the next one, the position stays on that opening tag so that it is read as a row.
        pos = rowEnd >= end ? end : (StartsAt(s, rowEnd, u"</tr") && after != HtmlText::npos ? after + 1 : rowEnd);
    }
    return table;
}

// A missing attribute, zero or text without a leading number all give 1. RenderTable needs the
// spans before any cell is laid out, to find the number of columns.
int SpanOf(const HtmlText& params, const char16_t* name)
{
    int span = 1;
    for (const auto& [a, v] : CRichHtmlDrawer::ParseAttributes(params))
        if (a == name)
            span = LeadingInteger(v);
    return std::clamp(span, 1, kMaxSpan);
}

} // namespace

// Applies the attributes of a table (kind 0), row (1) or cell (2) to the current style. Cell
// padding is kept as margin and cell spacing as padding, set on the table and inherited by its
// cells through the style. Widths and heights are read with a base of 0, so a percentage gives 0
// and counts as not set.
void CRichHtmlDrawer::ReadTableAttributes(const HtmlText& params, int kind, int* colSpan, int* rowSpan)
{
    HtmlStyle& st = m_style;
    static const char16_t* const kEffects[] = { u"solid", u"hgradient", u"vgradient", u"hcgradient", u"vcgradient",
        u"3hgradient", u"3vgradient", u"noise", u"diagshade", u"hshade", u"vshade", u"hbump", u"vbump", u"softbump",
        u"hardbump", u"metal" };
    for (const auto& [a, v] : ParseAttributes(params)) {
        if (a == u"cellpadding" && kind == 0)
            st.nMargin = std::clamp(ReadLength(v, st.nMargin, false), 0, 1000);
        else if (a == u"cellspacing" && kind == 0)
            st.nPadding = std::clamp(ReadLength(v, st.nPadding, false), 0, 1000);
        else if (a == u"background" && kind == 0)
            st.strBkImage = v;
        else if (a == u"border") {
            st.nBorderWidth = std::clamp(ReadLength(v, st.nBorderWidth, false), 0, 100);
            if (st.nBorderWidth == 0)
                st.nBorderStyle = 0;
            else if (st.nBorderStyle == 0)
                st.nBorderStyle = 1;
        } else if (a == u"borderstyle")
            ApplyDeclarations(u"border-style:" + v, st);
        else if (a == u"bordercolor")
            st.crBorderLight = st.crBorderDark = ReadColour(v, st.crBorderLight);
        else if (a == u"bordercolorlight")
            st.crBorderLight = ReadColour(v, st.crBorderLight);
        else if (a == u"bordercolordark")
            st.crBorderDark = ReadColour(v, st.crBorderDark);
        else if (a == u"bgcolor") {
            st.crBkgnd = ReadColour(v, st.crBkgnd);
            // A background colour alone turns the transparent state into a solid fill; an effect
            // chosen before it stays.
            if (st.nBkEffect == -1)
                st.nBkEffect = 0;
        } else if (a == u"bgmidcolor")
            st.crBkMid = ReadColour(v, st.crBkMid);
        else if (a == u"bgendcolor")
            st.crBkEnd = ReadColour(v, st.crBkEnd);
        else if (a == u"bgeffect") {
            const HtmlText name = Lower(v);
            // An effect may be given by name or by number: "noise" and "7" mean the same. -2 marks
            // a name not found yet, -1 is transparent, and an unknown word ends as 0, the solid
            // fill.
            int effect = name == u"transparent" ? -1 : -2;
            for (int i = 0; i < 16 && effect == -2; ++i)
                if (name == kEffects[i])
                    effect = i;
            st.nBkEffect = effect == -2 ? std::clamp(ReadLength(v, 0, false), -1, 1000) : effect;
        } else if (a == u"align") {
            if (v == u"left")
                st.nHorzAlign = 0;
            else if (v == u"center")
                st.nHorzAlign = 1;
            else if (v == u"right")
                st.nHorzAlign = 2;
        } else if (a == u"valign") {
            if (v == u"top")
                st.nVertAlign = 0;
            else if (v == u"middle" || v == u"vcenter")
                st.nVertAlign = 1;
            else if (v == u"bottom")
                st.nVertAlign = 2;
            else if (v == u"baseline")
                st.nVertAlign = 3;
        } else if (a == u"width")
            st.nWidth = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
        else if (a == u"height")
            st.nHeight = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
        else if (a == u"colspan" && colSpan)
            *colSpan = std::clamp(LeadingInteger(v), 1, kMaxSpan);
        else if (a == u"rowspan" && rowSpan)
            *rowSpan = std::clamp(LeadingInteger(v), 1, kMaxSpan);
    }
    // Afterwards a border has both style and width or neither. Only a solid table border keeps its
    // thickness: a border of 4 stays 4 there, but becomes 1 when dashed or on a cell.
    if (st.nBorderStyle == 0 || st.nBorderWidth == 0) {
        st.nBorderStyle = 0;
        st.nBorderWidth = 0;
    } else if (kind != 0 || st.nBorderStyle != 1) {
        st.nBorderWidth = 1;
    }
}

// Renders runs and tables one below the other. Heights add up and the widest part gives the width.
// The whole text passes through here, and so does the content of each cell, with the depth of the
// table it belongs to.
SIZE CRichHtmlDrawer::RenderContent(const HtmlText& text, RECT rect, int depth)
{
    SIZE result{ 0, 0 };
    size_t pos = 0;
    auto account = [&](SIZE part) {
        result.cx = std::max(result.cx, part.cx);
        result.cy = LONG(std::min<long long>((long long)result.cy + part.cy, kMaxLength * 10LL));
        // Sizes are relative to the top, so measuring can leave the rectangle in place; drawing
        // has to move down to the next part.
        if (!m_bMeasuring)
            rect.top += part.cy;
    };
    while (pos < text.size()) {
        const size_t table = FindTableStart(text, pos);
        const size_t runEnd = table == HtmlText::npos ? text.size() : table;
        if (runEnd > pos)
            account(RenderHtmlRun(text.substr(pos, runEnd - pos), rect));
        if (table == HtmlText::npos)
            break;
        const size_t end = FindTableEnd(text, table);
        if (depth < kMaxTableDepth)
            account(RenderTable(text.substr(table, end - table), rect, depth + 1));
        // The position moves on even when the table was skipped for its depth, so its tags do not
        // reach the run renderer.
        pos = end;
    }
    return result;
}

// Measures or draws one table. Tables are numbered as they open, an outer one before those inside
// it, and the drawing pass finds its record by that number. Both passes open the same scopes and
// apply the same attributes, so that fonts and frames agree with the measured sizes.
SIZE CRichHtmlDrawer::RenderTable(const HtmlText& text, RECT rect, int depth)
{
    size_t index = size_t(m_nTable + 1);
    // The measuring pass stops at the table limit without taking a number, and the drawing pass
    // stops where the records end, so both skip the same tables.
    if (m_bMeasuring ? m_tables.size() >= kMaxTables : index >= m_tables.size())
        return SIZE{ 0, 0 };
    ++m_nTable;
    const ParsedTable parsed = ParseTable(text);
    const int rows = int(parsed.rows.size());
    int columns = 0;
    for (const ParsedRow& row : parsed.rows) {
        int sum = 0;
        for (const ParsedCell& cell : row.cells)
            sum += SpanOf(cell.params, u"colspan");
        columns = std::max(columns, sum);
    }
    columns = std::min(columns, kMaxGrid);
    if (m_bMeasuring) {
        // The record is stored before the cells are laid out, which reserves this table's number
        // before nested tables add theirs.
        HtmlTable record;
        record.rows.assign(size_t(rows), std::vector<HtmlTableCell>(size_t(columns)));
        record.widths.assign(size_t(columns), 0);
        record.heights.assign(size_t(rows), 0);
        record.fixed.assign(size_t(columns), 0);
        m_tables.push_back(std::move(record));
    }

    // Scopes left open inside a table never leak out of it.
    auto open = [this](const char16_t* scope) {
        // The depth before the push is also the index of the saved style. The closing helper
        // restores exactly that entry and drops everything above it, however many tags the content
        // left open.
        const size_t depthBefore = m_stack.size();
        PushPopStyle(scope, false);
        ApplyRule(scope, m_style);
        return depthBefore;
    };
    auto close = [this](size_t depthBefore) {
        if (m_stack.size() > depthBefore) {
            m_style = m_stack[depthBefore];
            m_style.strScope.clear();
            m_stack.resize(depthBefore);
        }
        SelectStyle();
    };

    // The style sheet rule comes first and the attributes second, so attributes win. Rows and
    // cells then start from this style.
    const size_t tableScope = open(u"table");
    ReadTableAttributes(parsed.params, 0, nullptr, nullptr);
    SelectStyle();
    const HtmlStyle tableStyle = m_style;
    const int spacing = tableStyle.nPadding;
    auto tableSize = [&](const std::vector<int>& widths, const std::vector<int>& heights, int border) {
        // There is spacing before the first and after each column, plus one extra pixel between
        // neighbours. Two columns of 50 with spacing 2 and border 1 give 2 + 1 + 2 + 52 + 52 =
        // 109. The cell positions in the drawing part use the same extra pixel.
        long long w = spacing + (columns - 1) + 2LL * border, h = spacing + (rows - 1) + 2LL * border;
        for (int c : widths)
            w += c + spacing;
        for (int r : heights)
            h += r + spacing;
        return SIZE{ LONG(std::clamp<long long>(w, 0, kMaxLength)), LONG(std::clamp<long long>(h, 0, kMaxLength)) };
    };
    if (rows == 0 || columns == 0) {
        close(tableScope);
        return SIZE{ 0, 0 };
    }

    if (m_bMeasuring) {
        // Nested tables append their records while this one is laid out: work on a copy and store
        // it back at the end, never through a reference into the vector.
        HtmlTable t = m_tables[index];
        for (int r = 0; r < rows; ++r) {
            const ParsedRow& row = parsed.rows[size_t(r)];
            const size_t rowScope = open(u"tr");
            ReadTableAttributes(row.params, 1, nullptr, nullptr);
            SelectStyle();
            int c = 0;
            for (const ParsedCell& cell : row.cells) {
                // Slots marked -1 are covered by a span from the left or from above, so the next
                // cell moves on to the first free one.
                while (c < columns && t.rows[size_t(r)][size_t(c)].nColSpan == -1)
                    ++c;
                if (c >= columns)
                    break;
                const size_t cellScope = open(u"td");
                // Width and height belong to one element, so the values inherited from the table
                // are cleared before the cell's own attributes are read.
                m_style.nWidth = m_style.nHeight = 0;
                int colSpan = 1, rowSpan = 1;
                ReadTableAttributes(cell.params, 2, &colSpan, &rowSpan);
                SelectStyle();
                const HtmlStyle cellStyle = m_style;
                // Without a width of its own the cell is measured unwrapped; with one, its text
                // wraps inside that width.
                const SIZE content = RenderContent(cell.content, RECT{ 0, 0, cellStyle.nWidth, 0 }, depth);
                HtmlTableCell& record = t.rows[size_t(r)][size_t(c)];
                record.nColSpan = colSpan;
                record.nRowSpan = rowSpan;
                // Content that cannot be wrapped narrow enough widens the cell. For a width of
                // 100, content of 80, margin 2 and border 1 the inner width is 100, the frame is 6
                // and the total is 106.
                record.nWidth = std::max<int>(cellStyle.nWidth, content.cx);
                record.nHeight = content.cy;
                const int frame = 2 * cellStyle.nBorderWidth + 2 * cellStyle.nMargin;
                record.nTotalWidth = std::max(record.nWidth + frame, cellStyle.nWidth);
                record.nTotalHeight = std::max(record.nHeight + frame, cellStyle.nHeight);
                record.bFixed = cellStyle.nWidth > 0;
                close(cellScope);
                for (int k = 1; k < colSpan && c + k < columns; ++k)
                    t.rows[size_t(r)][size_t(c + k)].nColSpan = -1;
                for (int k = 1; k < rowSpan && r + k < rows; ++k)
                    t.rows[size_t(r + k)][size_t(c)].nColSpan = t.rows[size_t(r + k)][size_t(c)].nRowSpan = -1;
                c += colSpan;
            }
            close(rowScope);
        }
        // Narrow spans are handled first, so a spanning cell only adds what its columns still
        // lack. Columns of 30 and 40 under a cell that needs 100 grow by 15 each to 45 and 55; a
        // remainder goes to the last one.
        for (int span = 1; span <= columns; ++span)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const HtmlTableCell& cell = t.rows[size_t(r)][size_t(c)];
                    if (cell.nColSpan != span || cell.nRowSpan < 1)
                        continue;
                    const int last = std::min(columns, c + span);
                    if (span == 1) {
                        t.widths[size_t(c)] = std::max(t.widths[size_t(c)], cell.nTotalWidth);
                        // A column with a given width is excluded from the stretching that drawing
                        // does.
                        if (cell.bFixed)
                            t.fixed[size_t(c)] = 1;
                        continue;
                    }
                    long long sum = 0;
                    for (int k = c; k < last; ++k) {
                        sum += t.widths[size_t(k)];
                        if (cell.bFixed)
                            t.fixed[size_t(k)] = 1;
                    }
                    if (sum < cell.nTotalWidth) {
                        const int n = last - c;
                        const int difference = int(cell.nTotalWidth - sum);
                        for (int k = c; k < last; ++k)
                            t.widths[size_t(k)] += difference / n;
                        t.widths[size_t(last - 1)] += difference % n;
                    }
                }
        // Row heights follow the same scheme, except that the remainder goes to the first row of
        // the span.
        for (int span = 1; span <= rows; ++span)
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    const HtmlTableCell& cell = t.rows[size_t(r)][size_t(c)];
                    if (cell.nRowSpan != span || cell.nColSpan < 1)
                        continue;
                    const int last = std::min(rows, r + span);
                    long long sum = 0;
                    for (int k = r; k < last; ++k)
                        sum += t.heights[size_t(k)];
                    if (sum < cell.nTotalHeight) {
                        const int n = last - r;
                        const int difference = int(cell.nTotalHeight - sum);
                        for (int k = r; k < last; ++k)
                            t.heights[size_t(k)] += difference / n;
                        t.heights[size_t(r)] += difference % n;
                    }
                }
        // A double border takes three times its width. ReadTableAttributes has cut that width to
        // 1, so the result equals the constant 3 the drawing part uses.
        const int border = tableStyle.nBorderStyle == 6 ? 3 * tableStyle.nBorderWidth : tableStyle.nBorderWidth;
        const SIZE size = tableSize(t.widths, t.heights, border);
        // All nested tables have added their records by now, so the index is used again to store
        // the copy. The size had to be computed before, since the copy is emptied here.
        m_tables[index] = std::move(t);
        close(tableScope);
        return size;
    }

    // A reference is fine in this pass: drawing nested tables reads the records and does not add
    // any.
    const HtmlTable& t = m_tables[index];
    if (int(t.widths.size()) != columns || int(t.heights.size()) != rows) {
        close(tableScope);
        return SIZE{ 0, 0 };
    }
    std::vector<int> widths = t.widths;
    const int border = tableStyle.nBorderStyle == 6 ? 3 : tableStyle.nBorderWidth;
    SIZE size = tableSize(widths, t.heights, border);
    const int room = rect.right - rect.left;
    // A table narrower than its room is stretched over the columns without a given width. Dividing
    // by the columns still open uses up the remainder: 10 pixels over 3 columns give 3, 3 and 4.
    if (size.cx < room) {
        int missing = room - size.cx;
        int open_ = int(std::count(t.fixed.begin(), t.fixed.end(), 0));
        for (int c = 0; c < columns && open_ > 0; ++c) {
            if (t.fixed[size_t(c)])
                continue;
            const int add = missing / open_;
            widths[size_t(c)] += add;
            missing -= add;
            --open_;
        }
        size = tableSize(widths, t.heights, border);
    }
    int left = rect.left;
    // Still narrower means that all columns are fixed, so the table as a whole is aligned instead.
    if (size.cx < room) {
        if (tableStyle.nHorzAlign == 1)
            left += (room - size.cx) / 2;
        else if (tableStyle.nHorzAlign == 2)
            left = rect.right - size.cx;
    }
    const RECT area{ left, rect.top, left + size.cx, rect.top + size.cy };
    // A fill effect takes precedence; the background picture is used only while the effect is
    // transparent.
    if (tableStyle.nBkEffect >= 0) {
        m_drawManager.FillEffect(m_hdc, area, tableStyle.nBkEffect, tableStyle.crBkgnd, tableStyle.crBkMid,
            tableStyle.crBkEnd, 5, 0);
    } else if (tableStyle.strBkImage.size() > 5) {
        const HtmlText& v = tableStyle.strBkImage;
        const size_t colon = v.find(u':');
        if (colon != HtmlText::npos) {
            // The picture is named as "idres:" with a number or "file:" with a path, and the value
            // ends at a semicolon if there is one.
            const HtmlText key = TrimRight(TrimLeft(v.substr(0, colon)));
            HtmlText value = TrimLeft(v.substr(colon + 1));
            value = TrimRight(value.substr(0, value.find(u';')));
            HBITMAP image = nullptr;
            if (key == u"idres")
                image = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                    MAKEINTRESOURCEW(ReadLength(value, 0, false)), IMAGE_BITMAP, 0, 0, 0));
            else if (key == u"file")
                image = LoadBitmapFile(value);
            if (image) {
                const SIZE tile = CRichDrawManager::GetBitmapSize(image);
                HDC source = CreateCompatibleDC(m_hdc);
                HGDIOBJ old = SelectObject(source, image);
                m_drawManager.TileBitmap(m_hdc, area.left, area.top, size.cx, size.cy, source, 0, 0, tile.cx, tile.cy);
                // The bitmap is taken out of the memory context before either is deleted, because
                // a selected bitmap cannot be.
                SelectObject(source, old);
                DeleteDC(source);
                DeleteObject(image);
            }
        }
    }
    if (tableStyle.nBorderWidth >= 1)
        m_drawManager.DrawBorderRectangle(m_hdc, area.left, area.top, area.right, area.bottom,
            tableStyle.crBorderLight, tableStyle.crBorderDark, tableStyle.nBorderStyle, tableStyle.nBorderWidth);
    const RECT inner{ area.left + border, area.top + border, area.right - border, area.bottom - border };

    for (int r = 0; r < rows; ++r) {
        const ParsedRow& row = parsed.rows[size_t(r)];
        const size_t rowScope = open(u"tr");
        ReadTableAttributes(row.params, 1, nullptr, nullptr);
        SelectStyle();
        size_t next = 0;
        for (int c = 0; c < columns; ++c) {
            const HtmlTableCell& record = t.rows[size_t(r)][size_t(c)];
            // Covered slots have no cell of their own. The remaining ones take the parsed cells in
            // order, just as measuring handed them out.
            if (record.nColSpan < 1 || record.nRowSpan < 1)
                continue;
            if (next >= row.cells.size())
                break;
            const ParsedCell& cell = row.cells[next++];
            const size_t cellScope = open(u"td");
            m_style.nWidth = m_style.nHeight = 0;
            ReadTableAttributes(cell.params, 2, nullptr, nullptr);
            SelectStyle();
            const HtmlStyle cellStyle = m_style;
            // Each earlier column adds its width, the spacing and one pixel. With spacing 2 and
            // widths of 50, the third column starts at 2 + 2 × 53 = 108 inside the border.
            long long x = inner.left + spacing, y = inner.top + spacing;
            for (int k = 0; k < c; ++k)
                x += widths[size_t(k)] + spacing + 1;
            for (int k = 0; k < r; ++k)
                y += t.heights[size_t(k)] + spacing + 1;
            const int lastColumn = std::min(columns, c + record.nColSpan);
            const int lastRow = std::min(rows, r + record.nRowSpan);
            // A spanning cell also covers the gaps it crosses: two columns of 50 with spacing 2
            // give 50 + 50 + 3 = 103.
            long long w = (long long)(lastColumn - c - 1) * (spacing + 1), h = (long long)(lastRow - r - 1) * (spacing + 1);
            for (int k = c; k < lastColumn; ++k)
                w += widths[size_t(k)];
            for (int k = r; k < lastRow; ++k)
                h += t.heights[size_t(k)];
            const RECT box{ int(std::min<long long>(x, kMaxLength)), int(std::min<long long>(y, kMaxLength)),
                int(std::min<long long>(x + w, kMaxLength)), int(std::min<long long>(y + h, kMaxLength)) };
            if (cellStyle.nBkEffect >= 0)
                m_drawManager.FillEffect(m_hdc, box, cellStyle.nBkEffect, cellStyle.crBkgnd, cellStyle.crBkMid,
                    cellStyle.crBkEnd, 5, 0);
            // Dark and light are swapped compared with the table's border, so cells look sunken in
            // a raised table.
            if (cellStyle.nBorderWidth >= 1)
                m_drawManager.DrawBorderRectangle(m_hdc, box.left, box.top, box.right, box.bottom,
                    cellStyle.crBorderDark, cellStyle.crBorderLight, cellStyle.nBorderStyle, 1);
            const int inset = cellStyle.nMargin + cellStyle.nBorderWidth;
            RECT content{ box.left + inset, box.top + inset, box.right - inset, box.bottom - inset };
            // A row can be higher than this cell's content. The measured content height gives the
            // spare room, which is split for middle and placed above for bottom; the other
            // alignments leave the content at the top.
            const int free = (content.bottom - content.top) - record.nHeight;
            if (cellStyle.nVertAlign == 1 && free > 0)
                content.top += free / 2;
            else if (cellStyle.nVertAlign == 2 && free > 0)
                content.top += free;
            RenderContent(cell.content, content, depth);
            close(cellScope);
        }
        close(rowScope);
    }
    close(tableScope);
    return size;
}

int CRichHtmlDrawer::ObjectTop(int height)
{
    HtmlLine& line = CurrentLine();
    if (m_bMeasuring) {
        line.nHeight = std::max(line.nHeight, height);
        return m_penY;
    }
    switch (m_style.nVertAlign) {
    case 0: return m_penY;
    case 1: return m_penY + (line.nHeight - height) / 2;
    case 2: return m_penY + line.nHeight - height;
    default: return m_penY + line.nHeight - line.nDescent - height;
    }
}

void CRichHtmlDrawer::HandleImage(const TagInfo& info, const HtmlText& params, const RECT& rect)
{
    // Width and height stay text until the bitmap is loaded, because percentages refer to its
    // natural size.
    HtmlText idres, file, width, height, style, hotstyle, mask;
    int index = 0, cx = 0, cy = 0, speed = 0;
    bool other = false;
    for (const auto& [a, v] : ParseAttributes(params)) {
        if (a == u"idres")
            idres = v;
        else if (a == u"file")
            file = v;
        else if (a == u"iddll" || a == u"handle")
            other = true; // libraries and raw handles named by text are never used
        else if (a == u"index")
            index = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
        else if (a == u"cx")
            cx = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
        else if (a == u"cy")
            cy = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
        else if (a == u"width")
            width = v;
        else if (a == u"height")
            height = v;
        else if (a == u"style")
            style = v;
        else if (a == u"hotstyle")
            hotstyle = v;
        else if (a == u"mask")
            mask = v;
        else if (a == u"speed")
            speed = std::clamp(ReadLength(v, 0, false), 0, kMaxLength);
    }
    (void)other;
    if (info.element == elIcon) {
        HandleIcon(idres, file, width, height, style, hotstyle, rect);
        return;
    }
    HBITMAP bitmap = nullptr;
    {
        // A resource takes precedence over a file. The bitmap is loaded in both passes, since
        // measuring needs its size, and is released before the method returns.
        if (!idres.empty())
            bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                MAKEINTRESOURCEW(ReadLength(idres, 0, false)), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        else if (!file.empty())
            bitmap = LoadBitmapFile(file);
    }
    const SIZE natural = CRichDrawManager::GetBitmapSize(bitmap);
    SIZE unit = natural;
    int cell = 0;
    int cells = 1;
    int columns = 1;
    if (info.element == elImageList) {
        // A missing cell side copies the other one; if both are missing, the cells are squares of
        // the shorter side. A strip of 64 × 16 then has four cells of 16 × 16.
        if (!cx && !cy)
            cx = cy = std::min<int>(natural.cx, natural.cy);
        else if (!cx)
            cx = cy;
        else if (!cy)
            cy = cx;
        columns = cx > 0 ? natural.cx / cx : 0;
        const int rows = cy > 0 ? natural.cy / cy : 0;
        cells = columns * rows;
        unit = SIZE{ cx, cy };
        cell = index;
        if (speed != 0) {
            // Measuring adds a record that starts at the given index, and drawing takes the next
            // record in order. Only lists with a speed are counted, in both passes.
            if (m_bMeasuring) {
                if (m_animations.size() < kMaxAnimations)
                    m_animations.push_back(HtmlAnimation{ index, cells, 0, speed });
            } else if (size_t(m_nAnimation + 1) < m_animations.size()) {
                cell = m_animations[size_t(++m_nAnimation)].nCell;
            }
        }
        // This check comes after the animation step on purpose: a list that shows nothing must
        // still use up its record, or the following ones would get the wrong cell.
        if (cell >= cells || columns == 0 || rows == 0) {
            if (bitmap)
                DeleteObject(bitmap);
            return;
        }
    }
    auto scaled = [this](const HtmlText& v, int size) {
        if (v.empty())
            return size;
        if (v.back() == u'%')
            return std::clamp(ReadLength(v, size, false), 0, 4096);
        return std::clamp(ReadLength(v, size, false), 0, 4096);
    };
    SIZE box{ scaled(width, unit.cx), scaled(height, unit.cy) };
    const SIZE drawn = box;
    // Space for the shadow is reserved if either style casts one, so the layout stays the same
    // when the link becomes hot and its other style is used.
    const bool shadowRoom = ((ImageEffect(style) | ImageEffect(hotstyle)) & 0x300) != 0;
    if (shadowRoom) {
        box.cx += m_imageShadowOffset.cx;
        box.cy += m_imageShadowOffset.cy;
    }
    if (!bitmap || drawn.cx <= 0 || drawn.cy <= 0) {
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    const int room = rect.right - m_penX;
    // A picture that does not fit moves to a new line, unless the line is still empty; a wider
    // line would not come then, so it is placed as it is.
    if (m_nMaxWidth > 0 && box.cx > room && m_penX != m_lineStartX)
        EndLine(1, true, rect);
    if (m_bMeasuring)
        CurrentLine().nAlign = m_style.nHorzAlign;
    const int top = ObjectTop(box.cy);
    if (!m_bMeasuring) {
        if (m_style.nLinkKind != 0)
            m_links.push_back(
                HtmlLinkArea{ RECT{ m_penX, top, m_penX + box.cx, top + box.cy }, m_style.nLinkKind, m_nLinkCount,
                    m_style.strLink });
        // The counter keeps the number of the last link after that link has closed, so the link
        // kind must be tested too; otherwise pictures behind a hot link would also look hot.
        const bool hot = m_style.nLinkKind != 0 && m_nLinkCount == m_nHotLink;
        const DWORD effect = ImageEffect(hot ? hotstyle : style);
        const COLORREF maskColour = ReadColour(mask, RGB(255, 0, 255));
        if (info.element == elImageList)
            m_drawManager.DrawImageListCell(m_hdc, m_penX, top, drawn.cx, drawn.cy, bitmap, cx, cy, cell,
                !mask.empty(), maskColour, effect, shadowRoom, m_imageShadowOffset.cx, m_imageShadowOffset.cy,
                m_imageShadowBlur.cx, m_imageShadowBlur.cy, m_imageShadowColour);
        else
            m_drawManager.DrawBitmap(m_hdc, m_penX, top, drawn.cx, drawn.cy, bitmap, !mask.empty(), maskColour, effect,
                shadowRoom, m_imageShadowOffset.cx, m_imageShadowOffset.cy, m_imageShadowBlur.cx,
                m_imageShadowBlur.cy, m_imageShadowColour);
    }
    m_penX += box.cx;
    DeleteObject(bitmap);
}

// Translates style letters into the effect bits of CRichDrawManager; several letters combine. A
// shadow is granted only when its offset is not zero, and the soft setting chooses between the two
// shadow bits.
DWORD CRichHtmlDrawer::ImageEffect(const HtmlText& letters) const
{
    DWORD e = 0;
    for (char16_t c : letters) {
        if (c == u'g')
            e |= 1;
        else if (c == u'd')
            e |= 2;
        else if (c == u'l')
            e |= 4;
        else if (c == u's' && (m_imageShadowOffset.cx || m_imageShadowOffset.cy))
            e |= m_imageShadowSoft ? 0x200 : 0x100;
    }
    return e;
}

// Icons follow the same steps as bitmaps in HandleImage. Percentages refer to the system's icon
// size, so "200%" of 32 asks for 64.
void CRichHtmlDrawer::HandleIcon(const HtmlText& idres, const HtmlText& file, const HtmlText& width,
    const HtmlText& height, const HtmlText& style, const HtmlText& hotstyle, const RECT& rect)
{
    const int systemX = GetSystemMetrics(SM_CXICON), systemY = GetSystemMetrics(SM_CYICON);
    const int cx = width.empty() ? systemX : std::clamp(ReadLength(width, systemX, false), 0, 1024);
    const int cy = height.empty() ? systemY : std::clamp(ReadLength(height, systemY, false), 0, 1024);
    if (cx <= 0 || cy <= 0)
        return;
    HICON icon = nullptr;
    if (!idres.empty())
        icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
            MAKEINTRESOURCEW(ReadLength(idres, 0, false)), IMAGE_ICON, cx, cy, 0));
    else if (!file.empty() && SaneFile(file))
        icon = static_cast<HICON>(LoadImageW(nullptr, file.c_str(), IMAGE_ICON, cx, cy, LR_LOADFROMFILE));
    if (!icon)
        return;
    // The layout uses the size reported for the loaded icon, which need not be the requested one.
    const SIZE drawn = CRichDrawManager::GetIconSize(icon);
    SIZE box = drawn;
    const bool shadowRoom = ((ImageEffect(style) | ImageEffect(hotstyle)) & 0x300) != 0;
    if (shadowRoom) {
        box.cx += m_imageShadowOffset.cx;
        box.cy += m_imageShadowOffset.cy;
    }
    if (drawn.cx > 0 && drawn.cy > 0) {
        if (m_nMaxWidth > 0 && box.cx > rect.right - m_penX && m_penX != m_lineStartX)
            EndLine(1, true, rect);
        if (m_bMeasuring)
            CurrentLine().nAlign = m_style.nHorzAlign;
        const int top = ObjectTop(box.cy);
        if (!m_bMeasuring) {
            if (m_style.nLinkKind != 0)
                m_links.push_back(HtmlLinkArea{ RECT{ m_penX, top, m_penX + box.cx, top + box.cy }, m_style.nLinkKind,
                    m_nLinkCount, m_style.strLink });
            const bool hot = m_style.nLinkKind != 0 && m_nLinkCount == m_nHotLink;
            m_drawManager.DrawIcon(m_hdc, m_penX, top, drawn.cx, drawn.cy, icon, ImageEffect(hot ? hotstyle : style),
                shadowRoom, m_imageShadowOffset.cx, m_imageShadowOffset.cy, m_imageShadowBlur.cx, m_imageShadowBlur.cy,
                m_imageShadowColour);
        }
        m_penX += box.cx;
    }
    // The icon was loaded without the shared flag, so it belongs to this call and is freed in both
    // passes.
    DestroyIcon(icon);
}

// Inserts a string resource in the current style. The text is written as it stands: tags in it are
// not interpreted, and it is neither wrapped nor transformed. The first usable id wins.
void CRichHtmlDrawer::HandleString(const HtmlText& params, const RECT&)
{
    int id = -1;
    for (const auto& [a, v] : ParseAttributes(params))
        if ((a == u"idres" || a == u"iddll") && id < 0)
            id = ReadLength(v, 0, false);
    // Resource identifiers have 16 bits, so larger numbers are rejected rather than cut. The
    // initial -1 also ends here when no id was given.
    if (id < 0 || id > 0xFFFF)
        return;
    WCHAR buffer[1024] = {};
    // The buffer limits the string to 1023 characters; a longer one is cut.
    const int n = LoadStringW(GetModuleHandleW(nullptr), UINT(id), buffer, 1024);
    if (n <= 0)
        return;
    const HtmlText text(buffer, size_t(n));
    const SIZE size = Extent(text);
    if (m_bMeasuring)
        CurrentLine().nAlign = m_style.nHorzAlign;
    const int top = TextTop(size.cy);
    if (!m_bMeasuring) {
        if (m_style.nLinkKind != 0)
            m_links.push_back(HtmlLinkArea{ RECT{ m_penX, top, m_penX + size.cx, top + size.cy }, m_style.nLinkKind,
                m_nLinkCount, m_style.strLink });
        TextOutW(m_hdc, m_penX, top, text.data(), int(text.size()));
    }
    m_penX += size.cx;
}
