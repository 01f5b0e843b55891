/*
 * Reads and edits HTML as plain strings, without building a document tree. A small tokenizer reads
 * single tags, and a scan built on it finds the META tags that really are tags, passing over
 * comments and raw text elements. Reading the declared charset and removing content-type
 * declarations both run on that scan, while the skeleton and charset insertion work by search and
 * replace. Tag cleaning has its own, more lenient reader, which repairs broken quoting instead of
 * following a browser's rules.
 */
#include "components/mail/mime/HtmlHelp.h"

#include "components/foundation/LogBase.h"
#include "components/mail/mime/MimeText.h"

#include <utility>
#include <vector>

using namespace mimetext;

namespace {

bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Puts a tag spread over several lines on one: CR is dropped and LF becomes a space, so a CRLF
// gives one space and not two.
void FinishTag(string& out)
{
    string cleaned;
    for (char c : out) {
        if (c == '\r')
            continue;
        cleaned += c == '\n' ? ' ' : c;
    }
    out.swap(cleaned);
}

// `ended` tells which way the tag ended (1 no tag, 2 bare name, 3 other character, 4 valued
// attribute and '>', 5 too many attributes, 6 attribute without value and '>').
string CleanTagText(string_view tag, int* ended = nullptr)
{
    int unused = 0;
    int& how = ended ? *ended : unused;
    string out;
    size_t i = tag.find('<');
    how = 1;
    if (i == npos)
        return out;
    size_t n = tag.size();
    auto skipBlanks = [&] {
        while (i < n && IsTagBlank(tag[i]))
            ++i;
    };
    out += '<';
    ++i;
    skipBlanks();
    // The name runs up to a blank and not to a '>', so in "<br>" the '>' is taken as part of the
    // name; the ending for other characters allows for that.
    while (i < n && !IsTagBlank(tag[i]))
        out += tag[i++];
    skipBlanks();
    if (i < n && tag[i] == '>') {
        out += '>';
        how = 2;
        return out;
    }
    int valued = 0;
    while (true) {
        string piece = " ";
        // Quotes left over from a badly closed value are dropped before the next name.
        while (i < n && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        while (i < n && !IsTagBlank(tag[i]) && tag[i] != '>' && tag[i] != '=')
            piece += tag[i++];
        skipBlanks();
        char c = i < n ? tag[i] : '\0';
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // A letter here starts the next attribute, so the one just read has no value: "<input
        // disabled name=x>" becomes "<input disabled name="x">".
        if (letter || c == '>') {
            out += piece;
            if (c == '>') {
                out += '>';
                how = 6;
                return out;
            }
            continue;
        }
        // The text ended or something unexpected follows the name. The name just read is dropped
        // along with the rest, so "<a href" gives "<a>".
        if (c != '=') {
            out = Trim(out);
            // A tag such as "<br>" already has its '>' from the name loop and must not get a
            // second one.
            if (out.empty() || out.back() != '>')
                out += '>';
            FinishTag(out);
            how = 3;
            return out;
        }
        out += piece;
        out += '=';
        while (i < n && (tag[i] == '=' || IsTagBlank(tag[i])))
            ++i;
        // Together with the removal of a trailing backslash below, this turns a value written as
        // \"x\" into "x".
        if (i < n && tag[i] == '\\')
            ++i;
        string value;
        char quote = '"';
        if (i < n && (tag[i] == '"' || tag[i] == '\'')) {
            quote = tag[i++];
            while (i < n && tag[i] != quote)
                value += tag[i++];
        } else {
            while (i < n && tag[i] != '\r' && tag[i] != '\n' && tag[i] != ' ' && tag[i] != '>')
                value += tag[i++];
            // An unquoted value that holds a double quote is wrapped in single quotes, so that the
            // quote inside does not end it.
            quote = value.find('"') != npos ? '\'' : '"';
        }
        out += quote;
        out += value;
        skipBlanks();
        // Steps over the value's own closing quote, or a stray one after an unquoted value; the
        // output gets its own quote below.
        if (i < n && (tag[i] == '"' || tag[i] == '\''))
            ++i;
        if (!out.empty() && out.back() == '\\')
            out.pop_back();
        out += quote;
        skipBlanks();
        if (i < n && tag[i] == '>') {
            out += '>';
            FinishTag(out);
            how = 4;
            return out;
        }
        // The limit counts attributes that have a value; those without one do not raise it.
        if (++valued >= 101) {
            FinishTag(out);
            how = 5;
            return out;
        }
    }
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// One tag as ReadTag found it. The range from start up to but not including end covers the whole
// tag in the scanned text, so a caller can cut it out by these offsets.
struct HtmlTag {
    size_t start = 0;
    size_t end = 0; // after its '>'
    bool closing = false;
    string name; // lower case
    std::vector<std::pair<string, string>> attributes; // names in lower case, in the tag's order
    // The first attribute of the name, as a browser keeps it.
    const string* Find(string_view attribute) const
    {
        for (const auto& [key, value] : attributes)
            if (key == attribute)
                return &value;
        return nullptr;
    }
};

// Reads the tag whose '<' is at `start` as a browser's tokenizer does: a quote opens a value only
// right after its '=', so an apostrophe inside an unquoted value is a letter, and a '>' inside a
// quoted value ends nothing (D406). False when the text ends before the tag does.
bool ReadTag(string_view html, size_t start, HtmlTag& tag)
{
    tag = HtmlTag();
    tag.start = start;
    size_t i = start + 1, n = html.size();
    if (i < n && html[i] == '/') {
        tag.closing = true;
        ++i;
    }
    // A '/' ends the name too, so "<br/>" is read as "br".
    while (i < n && !IsHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>')
        tag.name += LowerAscii(html[i++]);
    while (true) {
        while (i < n && (IsHtmlSpace(html[i]) || html[i] == '/'))
            ++i;
        if (i >= n)
            return false;
        if (html[i] == '>') {
            tag.end = i + 1;
            return true;
        }
        // The first character is taken whatever it is, even a '='. A name is therefore never
        // empty, and each round moves forward.
        string name(1, LowerAscii(html[i++]));
        while (i < n && !IsHtmlSpace(html[i]) && html[i] != '/' && html[i] != '>' && html[i] != '=')
            name += LowerAscii(html[i++]);
        while (i < n && IsHtmlSpace(html[i]))
            ++i;
        string value;
        if (i < n && html[i] == '=') {
            ++i;
            while (i < n && IsHtmlSpace(html[i]))
                ++i;
            if (i < n && (html[i] == '"' || html[i] == '\'')) {
                // Only the same kind of quote closes the value, so the other kind may stand inside
                // it. Without a closing quote the tag never ends.
                char quote = html[i++];
                size_t close = html.find(quote, i);
                if (close == npos)
                    return false;
                value = string(html.substr(i, close - i));
                i = close + 1;
            } else {
                // Here a '/' belongs to the value, so an unquoted path is read whole.
                while (i < n && !IsHtmlSpace(html[i]) && html[i] != '>')
                    value += html[i++];
            }
        }
        tag.attributes.emplace_back(std::move(name), std::move(value));
    }
}

// Elements whose content is text up to their end tag, never tags.
bool HoldsRawText(const string& name)
{
    return name == "script" || name == "style" || name == "textarea" || name == "title" || name == "xmp"
        || name == "iframe" || name == "noembed" || name == "noframes" || name == "plaintext";
}

// Calls `visit` for each META start tag of the text, in order, as a browser finds them: not inside
// another tag, a comment or an element of raw text. Each byte is looked at a bounded number of
// times (D348).
template <typename Visit> void ForEachMetaTag(string_view html, Visit visit)
{
    size_t i = 0, n = html.size();
    while ((i = html.find('<', i)) != npos) {
        // A match proves that four characters are there, so i + 4 is at most n and the compares
        // below cannot throw for a position past the end.
        if (html.compare(i, 4, "<!--") == 0) {
            // "<!-->" and "<!--->" are comments closed at once.
            if (html.compare(i + 4, 1, ">") == 0 || html.compare(i + 4, 2, "->") == 0) {
                // The '>' was just seen, so this find cannot fail.
                i = html.find('>', i + 4) + 1;
                continue;
            }
            size_t close = html.find("-->", i + 4);
            if (close == npos)
                return;
            i = close + 3;
            continue;
        }
        char next = i + 1 < n ? html[i + 1] : '\0';
        if (next == '!' || next == '?') {
            size_t close = html.find('>', i);
            if (close == npos)
                return;
            i = close + 1;
            continue;
        }
        bool startTag = IsAsciiLetter(next);
        bool endTag = next == '/' && i + 2 < n && IsAsciiLetter(html[i + 2]);
        // A '<' before anything else is text, as in "a < b"; the scan moves on by one character.
        if (!startTag && !endTag) {
            ++i;
            continue;
        }
        HtmlTag tag;
        // The text ended inside this tag, so everything after its '<' belongs to it and no further
        // tag can follow.
        if (!ReadTag(html, i, tag))
            return;
        // Going on after the whole tag keeps a '<' inside a quoted attribute value from being
        // taken as a new tag.
        i = tag.end;
        if (tag.closing)
            continue;
        // This element has no end tag: all that follows is text.
        if (tag.name == "plaintext")
            return;
        if (HoldsRawText(tag.name)) {
            string closing = "</" + tag.name;
            size_t at = i;
            while ((at = FindNoCase(html, closing, at)) != npos) {
                // The name must end here as well: "</titles>" does not close a title, so the
                // search goes on behind it.
                size_t after = at + closing.size();
                if (after >= n || IsHtmlSpace(html[after]) || html[after] == '/' || html[after] == '>')
                    break;
                at = after;
            }
            // Without its end tag the element swallows the rest of the text.
            if (at == npos)
                return;
            // The end tag itself is left for the next round, which reads and skips it like any
            // other closing tag.
            i = at;
            continue;
        }
        // A visitor returns false to end the scan and true to get the next META tag.
        if (tag.name == "meta" && !visit(tag))
            return;
    }
}

// A META tag naming the content type, with a non-empty content attribute.
bool IsContentTypeMeta(const HtmlTag& tag, string* content)
{
    const string* equiv = tag.Find("http-equiv");
    if (!equiv || !EqualsNoCase(Trim(*equiv), "content-type"))
        return false;
    const string* value = tag.Find("content");
    string text = value ? Trim(*value) : string();
    if (content)
        *content = text;
    return !text.empty();
}

} // namespace

// Adds the missing parts in an order that matters, as each step inserts next to a tag that the
// steps before it have made sure of. "Hi" becomes "<html>Hi</html>", then
// "<html><head></head>Hi</html>", and at the end "<html><head></head><body>Hi</body></html>".
// Parts that are already there are not added again.
void HtmlHelp::EnsureSkeleton(torvane::StringBuffer& buffer)
{
    string html = FromBuffer(buffer);
    if (!ContainsNoCase(html, "<html"))
        html.insert(0, "<html>");
    if (!ContainsNoCase(html, "</html>"))
        html += "</html>";
    if (!ContainsNoCase(html, "<head")) {
        // The spelling in capitals is turned into small letters first, so that the next
        // replacement serves both.
        ReplaceFirst(html, "<HTML>", "<html>");
        ReplaceFirst(html, "<html>", "<html><head>");
        if (ContainsNoCase(html, "<body")) {
            ReplaceFirst(html, "<BODY", "<body");
            // With a body present the head is closed right before it, so whatever stood between
            // the html tag and the body ends up in the head.
            ReplaceFirst(html, "<body", "</head><body");
        } else {
            ReplaceFirst(html, "</HTML>", "</html>");
            ReplaceFirst(html, "<head>", "<head></head>");
        }
    }
    if (!ContainsNoCase(html, "<body")) {
        ReplaceFirst(html, "</HEAD>", "</head>");
        ReplaceFirst(html, "</head>", "</head><body>");
    }
    if (!ContainsNoCase(html, "</body>")) {
        ReplaceFirst(html, "</HTML>", "</html>");
        ReplaceFirst(html, "</html>", "</body></html>");
    }
    SetBuffer(buffer, html);
}

// Builds the skeleton first so that there is a head to insert into. The new tag goes directly
// after the opening head tag, ahead of whatever the head already holds. Declarations already
// present are not removed here; RemoveMetaContentType does that.
void HtmlHelp::InsertMetaCharset(torvane::StringBuffer& buffer, const char* charsetName)
{
    EnsureSkeleton(buffer);
    string html = FromBuffer(buffer);
    ReplaceFirst(html, "<HEAD>", "<head>");
    ReplaceFirst(html, "<head>",
        "<head><META http-equiv=\"Content-Type\" content=\"text/html;charset=" + Text(charsetName) + "\">");
    SetBuffer(buffer, html);
}

// The first content-type META tag with a non-empty content decides, and the search ends there even
// if it names no charset; out is then emptied. The charset in its content comes before a separate
// charset attribute.
void HtmlHelp::GetMetaCharset(const char* text, torvane::StringBuffer& out)
{
    if (!text)
        return;
    ForEachMetaTag(string_view(text), [&out](const HtmlTag& tag) {
        string content;
        if (!IsContentTypeMeta(tag, &content))
            return true;
        size_t mark = FindNoCase(content, "CHARSET=");
        string result;
        if (mark != npos) {
            // Eight is the length of "CHARSET=". From "text/html; charset=utf-8; x" the rest is
            // "utf-8; x", cut at the ';' to "utf-8". A double quote is looked for first, then ';',
            // then a space; with none of them the whole rest counts.
            string rest = content.substr(mark + 8);
            size_t stop = rest.find('"');
            if (stop == npos)
                stop = rest.find(';');
            if (stop == npos)
                stop = rest.find(' ');
            result = rest.substr(0, stop);
        } else if (const string* charset = tag.Find("charset")) {
            result = Trim(*charset);
        }
        out.Clear();
        AppendTo(out, result);
        return false;
    });
}

void HtmlHelp::GetMetaCharsetOf(const torvane::StringBuffer& html, torvane::StringBuffer& out)
{
    GetMetaCharset(html.GetText(), out);
}

// Copies the text between the removed tags into a second string. The scanned string stays
// unchanged meanwhile, so the offsets in each tag remain right; pos is the end of the last tag
// removed.
void HtmlHelp::RemoveMetaContentType(torvane::StringBuffer& buffer)
{
    string html = FromBuffer(buffer);
    string out;
    size_t pos = 0;
    ForEachMetaTag(html, [&](const HtmlTag& tag) {
        if (IsContentTypeMeta(tag, nullptr)) {
            out.append(html, pos, tag.start - pos);
            pos = tag.end;
            // A '<' of the text just before the tag would open a tag (or a comment) with what
            // follows it: written as a reference it stays the text it was (D497).
            if (!out.empty() && out.back() == '<')
                out.replace(out.size() - 1, 1, "&lt;");
        }
        return true;
    });
    // Copies what follows the last removed tag, or the whole text if no tag was removed.
    out.append(html, pos, npos);
    SetBuffer(buffer, out);
}

void HtmlHelp::GetAttributeValue(const char* tag, const char* name, torvane::StringBuffer& out)
{
    out.Clear();
    if (!tag || !name)
        return;
    // Read as the tag's own attributes: a name written inside another attribute's value is data.
    string text(tag);
    size_t at = text.find('<');
    if (at == npos) {
        // Bare attributes without a tag get a made-up one, so "a=1" is read as "<x a=1".
        text.insert(0, "<x ");
        at = 0;
    }
    HtmlTag read;
    // The result is not needed: when the text ends early, the attributes completed before that are
    // still in read.
    ReadTag(text, at, read);
    // ReadTag stores names in lower case, so the wanted name has to be lowered to match.
    string lower;
    for (const char* c = name; *c; ++c)
        lower += LowerAscii(*c);
    const string* value = read.Find(lower);
    if (!value)
        return;
    string result = Trim(*value);
    for (char& c : result)
        if (c == '\\')
            c = '/';
    AppendTo(out, result);
}

void HtmlHelp::CleanTag(const char* tag, torvane::StringBuffer& out, LogBase* log)
{
    out.Clear();
    if (log)
        log->LogData("cleaning_tag", tag ? tag : "");
    if (!tag)
        return;
    // The number of the ending goes to the log, for example as clean_tag_4 for a tag that closed
    // normally after a valued attribute.
    int ended = 0;
    AppendTo(out, CleanTagText(tag, &ended));
    if (log)
        log->LogInfo(("clean_tag_" + std::to_string(ended)).c_str());
}
