/*
 * Combines, splits, escapes and unescapes URLs and finds the base domain of a host. CombineUrl
 * parses both texts into UrlParts, merges them and writes the result back as one string. SplitUrl
 * is a separate and looser parser that accepts text without a scheme and fills one buffer for each
 * part. It shares CleanHost with GetBaseDomain, so both cut a host in the same way. The functions
 * keep no state between calls.
 */
#include "components/foundation/TextTrim.h"
#include "components/foundation/UrlHelpers.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/HexDigits.h"
#include "components/foundation/StringBuffer.h"
#include "platform/base/TextCase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The longest combined URL, as the 1,999-byte result area of the platform's combiner allowed.
constexpr std::size_t kMaxCombinedLength = 1998;

struct UrlParts {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

bool IsSchemeChar(char c, bool first)
{
    if (AsciiIsAlpha(c))
        return true;
    return !first && (AsciiIsDigit(c) || c == '+' || c == '-' || c == '.');
}

UrlParts ParseReference(std::string_view text)
{
    UrlParts parts;
    std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && colon > 0) {
        bool scheme = true;
        // A colon ends a scheme only when every character before it may stand in one. In
        // "img?t=1:2" the "?" rules that out, so the whole text stays a relative reference.
        for (std::size_t i = 0; i < colon; ++i)
            scheme = scheme && IsSchemeChar(text[i], i == 0);
        if (scheme) {
            parts.scheme = std::string(text.substr(0, colon));
            text.remove_prefix(colon + 1);
        }
    }
    // The fragment has to go before the query is looked for, as a "?" behind the "#" belongs to
    // the fragment: "p#a?b" has the fragment "a?b" and no query.
    std::size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        parts.hasFragment = true;
        parts.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    std::size_t question = text.find('?');
    if (question != std::string_view::npos) {
        parts.hasQuery = true;
        parts.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        std::size_t slash = text.find('/');
        parts.hasAuthority = true;
        // Without a slash the position is npos, so substr takes the whole rest as authority and
        // the path becomes empty.
        parts.authority = std::string(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    parts.path = std::string(text);
    return parts;
}

// Moves the path segment by segment from input to output and resolves "." and ".." on the way. For
// "/a/b/../c" the output grows to "/a/b"; then "/../c" shrinks to "/c" and takes "/b" off the
// output, which ends as "/a/c".
std::string RemoveDotSegments(std::string input)
{
    std::string output;
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            // Size 3 means the input is exactly "/..", which must leave a "/" behind; otherwise
            // the slash after the dots is kept as the start of the next segment.
            input = input.size() == 3 ? std::string("/") : input.substr(3);
            std::size_t last = output.rfind('/');
            // With no segment left to take off, the output just stays empty, so "/../x" becomes
            // "/x" and cannot climb above the root.
            output.erase(last == std::string::npos ? 0 : last);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search skips a leading slash, which moves along with its segment. Starting at 0
            // would find that same slash, move nothing and loop forever.
            std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

std::string Merge(const UrlParts& base, const std::string& relativePath)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + relativePath;
    std::size_t last = base.path.rfind('/');
    return last == std::string::npos ? relativePath : base.path.substr(0, last + 1) + relativePath;
}

std::string Recompose(const UrlParts& parts)
{
    std::string text = parts.scheme + ":";
    if (parts.hasAuthority)
        text += "//" + parts.authority;
    text += parts.path;
    if (parts.hasQuery)
        text += "?" + parts.query;
    if (parts.hasFragment)
        text += "#" + parts.fragment;
    return text;
}

std::string EscapeUnsafeBytes(const std::string& text)
{
    std::string escaped;
    for (unsigned char c : text) {
        // "%" is not escaped, so escapes already in the text are not doubled. A space becomes
        // "%20" and the byte 0xC3 becomes "%C3".
        if (c <= 0x20 || c >= 0x7F) {
            escaped += '%';
            escaped += kUpperHexDigits[c >> 4];
            escaped += kUpperHexDigits[c & 15];
        } else {
            escaped += char(c);
        }
    }
    return escaped;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

void SetText(torvane::StringBuffer& out, const std::string& text)
{
    out.Clear();
    out.AppendBytes(text.data(), int(text.size()));
}

// The closing bracket of an IPv6 literal ("[::1]") that starts the text, or npos.
std::size_t LiteralEnd(const std::string& text)
{
    return !text.empty() && text[0] == '[' ? text.find(']') : std::string::npos;
}

// Trimmed, cut at the first ':', '%', '&', '?', '=' or space, trimmed again. An IPv6 literal is
// the whole bracketed address, its colons included (RFC 3986, D407).
std::string CleanHost(const std::string& host)
{
    std::string cleaned = TrimWhitespace(host);
    std::size_t literalEnd = LiteralEnd(cleaned);
    // The brackets stay part of the host. This has to come before the cut below, which would stop
    // at the first colon inside them.
    if (literalEnd != std::string::npos)
        return cleaned.substr(0, literalEnd + 1);
    cleaned = cleaned.substr(0, cleaned.find_first_of(":%&?= "));
    return TrimWhitespace(cleaned);
}

bool IsOneOf(const std::string& label, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (label == name)
            return true;
    }
    return false;
}

// Whether the host is an IPv4 address as a browser reads one: its last label (a final dot
// aside) is a number, decimal or "0x" hexadecimal.
bool EndsInNumber(const std::string& host)
{
    // For "1.2.3.4." the final dot is dropped and "4" is tested; for "example.com" the test fails
    // at "c".
    std::string last = host;
    if (!last.empty() && last.back() == '.')
        last.pop_back();
    last = last.substr(last.rfind('.') == std::string::npos ? 0 : last.rfind('.') + 1);
    if (last.empty())
        return false;
    std::size_t start = 0;
    bool hex = last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X');
    // A bare "0x" counts as a number too, since no digit is left to fail the loop.
    if (hex)
        start = 2;
    for (std::size_t i = start; i < last.size(); ++i)
        if (hex ? !AsciiIsXDigit(last[i]) : !AsciiIsDigit(last[i]))
            return false;
    return true;
}

bool IsTwoLetters(const std::string& label)
{
    return label.size() == 2 && AsciiIsAlpha(label[0]) && AsciiIsAlpha(label[1]);
}

} // namespace

// Resolves a reference against a base URL. On failure out is left empty, so no earlier text can be
// mistaken for a result.
bool CombineUrl(const torvane::StringBuffer& base, const torvane::StringBuffer& relative, torvane::StringBuffer& out)
{
    std::string_view relativeText(relative.GetText(), std::size_t(relative.GetLength()));
    if (base.GetLength() == 0 || StartsWithNoCase(relativeText, "http:") || StartsWithNoCase(relativeText, "https:")) {
        // The relative text is copied as it stands here, with no removal of dot segments, no
        // escaping and no length limit. The copy is made before SetText clears out.
        SetText(out, std::string(relativeText));
        return true;
    }
    UrlParts baseParts = ParseReference(std::string_view(base.GetText(), std::size_t(base.GetLength())));
    // A base without a scheme cannot make an absolute URL, whatever the reference holds.
    if (baseParts.scheme.empty()) {
        out.Clear();
        return false;
    }
    UrlParts reference = ParseReference(relativeText);
    UrlParts target;
    // A reference with a scheme of its own, such as "ftp:", takes nothing from the base.
    if (!reference.scheme.empty()) {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
    } else {
        if (reference.hasAuthority) {
            target.hasAuthority = true;
            target.authority = reference.authority;
            target.path = RemoveDotSegments(reference.path);
            target.hasQuery = reference.hasQuery;
            target.query = reference.query;
        } else {
            if (reference.path.empty()) {
                target.path = baseParts.path;
                target.hasQuery = reference.hasQuery || baseParts.hasQuery;
                target.query = reference.hasQuery ? reference.query : baseParts.query;
            } else {
                // A path with a leading slash replaces the base path; any other is merged first,
                // so that its ".." segments can take off segments of the base.
                target.path = RemoveDotSegments(reference.path[0] == '/' ? reference.path : Merge(baseParts, reference.path));
                target.hasQuery = reference.hasQuery;
                target.query = reference.query;
            }
            target.hasAuthority = baseParts.hasAuthority;
            target.authority = baseParts.authority;
        }
        target.scheme = baseParts.scheme;
        // The fragment comes from the reference alone; the one in the base is dropped.
        target.hasFragment = reference.hasFragment;
        target.fragment = reference.fragment;
    }
    // The limit applies to the escaped text, in which one byte may have grown to three. 1,998
    // characters still pass.
    std::string combined = EscapeUnsafeBytes(Recompose(target));
    if (combined.size() > kMaxCombinedLength) {
        out.Clear();
        return false;
    }
    SetText(out, combined);
    return true;
}

// Letters and digits stay as they are, a space becomes "+" and any other byte is escaped, so "a
// b-c" gives "a+b%2Dc". The text is appended to out.
void UrlEncodeBytes(const DataBuffer& in, torvane::StringBuffer& out)
{
    const unsigned char* bytes = in.GetData();
    std::string encoded;
    for (unsigned i = 0; i < in.GetSize(); ++i) {
        unsigned char b = bytes[i];
        if (AsciiIsAlnum(char(b))) {
            encoded += char(b);
        } else if (b == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += kUpperHexDigits[b >> 4];
            encoded += kUpperHexDigits[b & 15];
        }
    }
    out.AppendBytes(encoded.data(), int(encoded.size()));
}

// The reverse of UrlEncodeBytes; "%41" gives 4 * 16 + 1 = 65, the letter "A".
std::string UrlDecode(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            decoded += ' ';
            continue;
        }
        if (c != '%') {
            decoded += c;
            continue;
        }
        // A "%" with fewer than two characters after it ends the decoding: "ab%4" gives "ab".
        if (text.size() - i - 1 < 2)
            break;
        int high = HexDigitValue(text[i + 1]);
        int low = HexDigitValue(text[i + 2]);
        // Without two hex digits the "%" stands for itself, and the characters after it are read
        // on their own: "%zz" stays "%zz".
        if (high < 0 || low < 0) {
            decoded += '%';
            continue;
        }
        decoded += char(high * 16 + low);
        // Steps over the two digits; the loop itself steps over the "%".
        i += 2;
    }
    return decoded;
}

void UrlDecodeBytes(const torvane::StringBuffer& in, DataBuffer& out)
{
    std::string decoded = UrlDecode(std::string_view(in.GetText(), std::size_t(in.GetLength())));
    // The length is passed along because "%00" decodes to a zero byte, which must not end the
    // data.
    out.Append(decoded.data(), unsigned(decoded.size()));
}

void UrlDecodeInPlace(torvane::StringBuffer& text)
{
    // The result is built in a buffer of its own, as text is the source and may be cleared only
    // after decoding.
    DataBuffer decoded;
    UrlDecodeBytes(text, decoded);
    text.Clear();
    text.AppendBytes(decoded.GetData(), int(decoded.GetSize()));
}

// Takes the scheme off, then separates authority and tail and splits each of them. The outputs are
// cleared first, so a null URL leaves them empty with port 80. A text without a scheme is
// accepted: "a.com/x" gives host "a.com", port 80 and path "/x".
bool SplitUrl(const char* url, torvane::StringBuffer& host, int& port, torvane::StringBuffer& user,
    torvane::StringBuffer& password, torvane::StringBuffer& path, torvane::StringBuffer& query,
    torvane::StringBuffer& fragment)
{
    host.Clear();
    user.Clear();
    password.Clear();
    path.Clear();
    query.Clear();
    fragment.Clear();
    port = 80;
    if (!url)
        return false;

    std::string rest(url);
    // Backslashes are turned before anything is searched, so the prefixes and separators below
    // need to be tested with "/" only.
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    bool fileUrl = false;
    if (StartsWithNoCase(rest, "http://")) {
        rest.erase(0, 7);
    } else if (StartsWithNoCase(rest, "https://")) {
        rest.erase(0, 8);
        port = 443;
    } else if (StartsWithNoCase(rest, "file:///")) {
        rest.erase(0, 8);
        fileUrl = true;
    } else if (StartsWithNoCase(rest, "ftp://")) {
        rest.erase(0, 6);
    }

    // The authority ends at the first '/', '?' or '#': a '/' in the query is data, and a host
    // with no path after it may still carry user information. Only a file URL starts with a
    // drive letter, which leaves the host empty (D346).
    bool driveLetter = fileUrl && rest.size() > 1 && rest[1] == ':';
    std::size_t authorityEnd = driveLetter ? 0 : rest.find_first_of("/?#");
    if (authorityEnd == std::string::npos)
        authorityEnd = rest.size();
    std::string authority = rest.substr(0, authorityEnd);
    std::string tail = rest.substr(authorityEnd);
    if (driveLetter)
        tail.erase(0, std::min(tail.find('/'), tail.size()));

    // The last "@" ends the user information, so a password may contain one: "u:p@x@h" gives user
    // "u", password "p@x" and host "h".
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        std::string userInfo = authority.substr(0, at);
        authority.erase(0, at + 1);
        // The first colon separates the two, so later colons belong to the password.
        std::size_t colon = userInfo.find(':');
        if (colon != std::string::npos) {
            SetText(user, userInfo.substr(0, colon));
            SetText(password, userInfo.substr(colon + 1));
        }
    }
    // The port follows the host; an IPv6 literal's own colons are inside its brackets (D407).
    std::size_t literalEnd = LiteralEnd(authority);
    // For "[::1]:8080" the search begins at the "]" and finds the colon before 8080. With no
    // colon, substr below takes the whole authority as host.
    std::size_t colon = authority.find(':', literalEnd == std::string::npos ? 0 : literalEnd);
    std::string hostText = authority.substr(0, colon);
    int number = 0;
    // A port that does not start with a number, as in "h:" or "h:abc", leaves the value set by the
    // scheme.
    if (colon != std::string::npos && std::sscanf(authority.c_str() + colon + 1, "%d", &number) == 1)
        port = number;

    // The fragment follows the last '#'; the query runs from the first '?' before it.
    std::string fragmentText;
    std::size_t hash = tail.rfind('#');
    if (hash != std::string::npos) {
        fragmentText = tail.substr(hash + 1);
        tail.erase(hash);
    }
    std::string queryText;
    std::size_t question = tail.find('?');
    if (question != std::string::npos) {
        queryText = tail.substr(question + 1);
        tail.erase(question);
    }
    std::string pathText = tail.empty() ? "/" : tail;

    SetText(host, CleanHost(AsciiLowerCopy(hostText)));
    SetText(path, TrimWhitespace(pathText));
    SetText(query, queryText);
    SetText(fragment, fragmentText);
    return true;
}

// Runs the full split and keeps only the host; false means a null URL.
bool GetUrlHost(const char* url, torvane::StringBuffer& host)
{
    torvane::StringBuffer user, password, path, query, fragment;
    int port = 0;
    return SplitUrl(url, host, port, user, password, path, query, fragment);
}

void CopyUrlText(const char* url, torvane::StringBuffer& out)
{
    out.Clear();
    if (url)
        out.Append(url);
}

// Reduces a host to the domain its site is registered under, going by fixed label lists. out is
// cleared before host is read, so the two must be different buffers.
void GetBaseDomain(const torvane::StringBuffer& host, torvane::StringBuffer& out)
{
    out.Clear();
    std::string cleaned = CleanHost(std::string(host.GetText(), std::size_t(host.GetLength())));
    // An address has no domain above it: hosts that share their last numbers are not one site
    // (D496).
    if (LiteralEnd(cleaned) != std::string::npos || EndsInNumber(cleaned)) {
        SetText(out, cleaned);
        return;
    }
    std::vector<std::string> labels;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = cleaned.find('.', start);
        labels.push_back(cleaned.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // A single label such as "localhost" is its own base domain.
    if (cleaned.find('.') == std::string::npos || labels.size() < 2) {
        SetText(out, cleaned);
        return;
    }
    std::size_t n = labels.size();
    const std::string& l1 = labels[n - 1];
    const std::string& l2 = labels[n - 2];
    // With two labels l3 is empty and lastThree would begin with a dot; the branches below use it
    // only when there is a third label.
    std::string l3 = n >= 3 ? labels[n - 3] : std::string();
    std::string lastTwo = l2 + "." + l1;
    std::string lastThree = l3 + "." + lastTwo;

    if (n == 2 || IsOneOf(l1, { "com", "org", "edu", "net", "mil", "biz", "info", "coop", "name", "aero", "museum" })) {
        bool hostedBlog = n == 3 && IsOneOf(l1, { "com", "net" })
            && IsOneOf(l2, { "blogspot", "typepad", "blogs", "weblogs", "tripod", "f2s", "geocities", "wordpress",
                "lockergnome" });
        SetText(out, hostedBlog ? lastThree : lastTwo);
        return;
    }
    if (l1 == "us") {
        if (IsTwoLetters(l2) || l2 == "dni" || l2 == "fed") {
            std::string withoutWww = cleaned;
            std::size_t www = withoutWww.find("www.");
            if (www != std::string::npos)
                withoutWww.erase(www, 4);
            SetText(out, withoutWww);
        } else {
            SetText(out, lastTwo);
        }
        return;
    }
    bool secondLevel = IsOneOf(l2, { "co", "com", "edu", "org", "net" }) || (l2 == "gov" && IsTwoLetters(l1));
    SetText(out, secondLevel && !l3.empty() ? lastThree : lastTwo);
}
