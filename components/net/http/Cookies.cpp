/*
 * Stores cookies as one XML document per base domain, either as a file in a folder or as text in a
 * map, and turns them into request headers. ResponseCookies takes the acceptable cookies out of a
 * response, SaveCookie merges one into its domain's document, LoadCookieJar rebuilds a jar from
 * that document, and BuildCookieHeader writes the pairs that match a request. Saving and loading
 * find the same document only if they get the same folder or map, since both derive its name from
 * the domain through GetCookieFileName.
 */
#include "components/net/http/Cookies.h"

#include "components/foundation/ClsXml.h"
#include "components/foundation/DateParser.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TreeNode.h"
#include "components/foundation/UrlHelpers.h"
#include "components/net/http/HttpFields.h"
#include "platform/base/TextCase.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <strings.h>

namespace {

// Memory mode needs a map; given one, a null or empty folder or the word "memory" in any case
// selects it. Without a map, "memory" is an ordinary folder name.
bool MemoryMode(const char* cookieDir, const CookieMemory* memory)
{
    return memory && (!cookieDir || !*cookieDir || strcasecmp(cookieDir, "memory") == 0);
}

std::string BaseDomainOf(const char* domain)
{
    torvane::StringBuffer in(domain ? domain : ""), out;
    GetBaseDomain(in, out);
    return out.GetText();
}

// XML tags hold no spaces.
std::string TagOf(const std::string& name)
{
    std::string tag = name;
    std::replace(tag.begin(), tag.end(), ' ', '_');
    return tag;
}

// Accepts a narrow set of tag names: a letter or underscore first, then letters, digits, '_', '-'
// or '.'. So "sid" passes and "1P_JAR" fails at its first character. The unsigned char type
// matters, because the character tests are undefined for negative values.
bool IsStorableTag(const std::string& tag)
{
    if (tag.empty() || !(std::isalpha((unsigned char)tag[0]) || tag[0] == '_'))
        return false;
    for (unsigned char c : tag)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

// A pair whose name cannot be a tag ("1P_JAR") is the element "pair" with the name as its
// attribute "name"; a pair stored under its own tag never carries that attribute.
constexpr const char* kNamedPairTag = "pair";

// The attribute is asked first, as it holds the name unaltered. A name stored as a tag comes back
// in the tag's spelling, so "my id" reloads as "my_id".
std::string NameOfPairElement(ClsXml& element)
{
    torvane::StringBuffer name;
    if (element.GetAttrValue("name", name))
        return name.GetText();
    return element.GetTagText();
}

// The element that holds the pair of that name, or null.
ClsXml* FindPairElement(ClsXml& cookie, const std::string& name)
{
    // The name is looked up only in the form SaveCookie would store it in: as a tag if it can be
    // one, otherwise through the attribute. A cookie pair really called "pair" is thus not
    // mistaken for an element that carries another name in its attribute.
    const std::string tag = TagOf(name);
    const bool ownTag = IsStorableTag(tag);
    for (int i = 0, n = cookie.GetNumChildren(); i < n; ++i) {
        std::unique_ptr<ClsXml> child(cookie.GetChild(i));
        if (!child)
            continue;
        torvane::StringBuffer stored;
        const bool named = child->GetAttrValue("name", stored);
        // Ownership of the wrapper passes to the caller, who must hold it in a smart pointer;
        // those that do not match are freed by the loop.
        if (named ? (!ownTag && name == stored.GetText()) : (ownTag && tag == child->GetTagText()))
            return child.release();
    }
    return nullptr;
}

} // namespace

// Joins the pairs of all cookies that match domain, path and channel, in jar order. The result is
// empty when none matches.
void CookieJar::BuildCookieHeader(const char* domain, const char* path, std::string& out, bool secureChannel) const
{
    out.clear();
    // Names already written; the first cookie in the jar wins. If one holds sid=1 and the next
    // sid=2 and lang=en, the header is "sid=1; lang=en".
    std::set<std::string> written;
    for (const auto& cookie : m_cookies) {
        if (!cookie->Matches(domain, path, secureChannel))
            continue;
        for (const auto& pair : cookie->Pairs()) {
            if (!written.insert(pair.first).second)
                continue;
            if (!out.empty())
                out += "; ";
            out += pair.first + "=";
            if (pair.second.find(' ') != std::string::npos)
                out += "\"" + pair.second + "\"";
            else
                out += pair.second;
        }
    }
}

// Gives the file name that also serves as the key in memory mode. Where the base domain is
// example.com, ".Example.com" becomes "example_com.xml". Lower case and the dropped leading dot
// make the spellings of one domain share a document.
bool CookieMgr::GetCookieFileName(const char* domain, std::string& out)
{
    std::string d = AsciiLowerCopy(HttpTrim(domain ? domain : ""));
    if (!d.empty() && d[0] == '.')
        d.erase(0, 1);
    d = BaseDomainOf(d.c_str());
    std::replace(d.begin(), d.end(), '.', '_');
    // The name stays inside the cookie folder.
    d.erase(std::remove_if(d.begin(), d.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; }), d.end());
    // With no domain left there is no name to store under; callers must treat false as a failure.
    if (d.empty())
        return false;
    out = d + ".xml";
    return true;
}

bool CookieMgr::GetCookieFilePath(const char* cookieDir, const char* domain, std::string& out)
{
    std::string name;
    if (!GetCookieFileName(domain, name))
        return false;
    out = cookieDir ? cookieDir : "";
    // A separator is added only where one is missing. An empty folder gets none, which leaves a
    // path relative to the current directory instead of one at the root.
    if (!out.empty() && out.back() != '/' && out.back() != '\\')
        out += '/';
    out += name;
    return true;
}

namespace {

// Builds a jar the caller owns. Null means that nothing usable was found: no elements at all, or
// none with a valid key.
CookieJar* JarFromXml(ClsXml& root, LogBase& log)
{
    int n = root.GetNumChildren();
    if (n <= 0) {
        log.LogError("Cookie XML is empty");
        return nullptr;
    }
    auto jar = std::make_unique<CookieJar>();
    for (int i = 0; i < n; ++i) {
        std::unique_ptr<ClsXml> child(root.GetChild(i));
        if (!child)
            continue;
        torvane::StringBuffer key, expire, v, maxAge, secure, discard;
        child->GetAttrValue("key", key);
        child->GetAttrValue("expire", expire);
        child->GetAttrValue("v", v);
        child->GetAttrValue("secure", secure);
        std::string k = key.GetText();
        // The key is domain, comma, path, as SaveCookie writes it. Splitting at the first comma
        // leaves later ones to the path: ".example.com,/a,b" gives the path "/a,b". A key without
        // a comma or with no domain before it is skipped, and the other elements still load.
        size_t comma = k.find(',');
        if (comma == std::string::npos || comma == 0)
            continue;
        auto cookie = std::make_unique<Cookie>();
        cookie->domain = k.substr(0, comma);
        cookie->path = k.substr(comma + 1);
        cookie->expire = expire.GetText();
        // atoi gives 0 for text that is not a number, so a damaged version is read as version 0.
        cookie->version = std::atoi(v.GetText());
        cookie->secure = std::string(secure.GetText()) == "yes";
        // Maximum age and discard are read back for version 1 alone. A version 0 cookie from
        // ResponseCookies does not depend on this, because its maximum age was already turned into
        // an expire time.
        if (cookie->version == 1) {
            child->GetAttrValue("maxAge", maxAge);
            child->GetAttrValue("discard", discard);
            cookie->maxAge = std::atoi(maxAge.GetText());
            cookie->discard = std::string(discard.GetText()) == "yes";
        }
        int pairs = child->GetNumChildren();
        for (int j = 0; j < pairs; ++j) {
            std::unique_ptr<ClsXml> pair(child->GetChild(j));
            if (pair)
                cookie->SetPair(NameOfPairElement(*pair), pair->GetContentText());
        }
        jar->Cookies().push_back(std::move(cookie));
    }
    if (jar->Cookies().empty())
        return nullptr;
    return jar.release();
}

} // namespace

// Parses a document the caller already has as text. The caller owns the jar, and the reason for a
// null result is not reported, since the log used here is local.
CookieJar* CookieMgr::ParseCookieXml(const char* text)
{
    ClsXml xml;
    LogBase quiet;
    if (!text || !xml.LoadXml(text))
        return nullptr;
    return JarFromXml(xml, quiet);
}

// Finds and parses the document for the domain's base domain; the caller owns the jar. The path is
// only logged: the jar holds the cookies of every path, and BuildCookieHeader does the choosing.
CookieJar* CookieMgr::LoadCookieJar(const char* cookieDir, CookieMemory* memory, const char* domain,
    const char* path, LogBase& log)
{
    LogContextScope scope(log, "LoadCookieJar");
    log.LogData("CookieDir", cookieDir ? cookieDir : "");
    log.LogData("Domain", domain ? domain : "");
    log.LogData("Path", path ? path : "");
    std::string base = BaseDomainOf(domain);
    ClsXml xml;
    if (MemoryMode(cookieDir, memory)) {
        std::string key;
        if (!GetCookieFileName(base.c_str(), key)) {
            log.LogError("Failed to get cookie filename.");
            log.LogData("BaseDomain", base.c_str());
            return nullptr;
        }
        log.LogData("HashKey", key.c_str());
        auto it = memory->find(key);
        if (it == memory->end()) {
            log.LogError("Failed to lookup cookie jar XML.");
            return nullptr;
        }
        if (!xml.LoadXml(it->second.c_str())) {
            log.LogError("Failed to load cookie jar XML.");
            return nullptr;
        }
    } else {
        std::string file;
        if (!GetCookieFilePath(cookieDir, base.c_str(), file)) {
            log.LogError("Failed to get cookie filename.");
            log.LogData("BaseDomain", base.c_str());
            return nullptr;
        }
        if (!std::filesystem::exists(file)) {
            log.LogError("Cookie file does not exist.");
            log.LogData("CookieFilename", file.c_str());
            return nullptr;
        }
        if (!xml.LoadXmlFile(file.c_str(), true)) {
            log.LogError("Failed to load cookie jar XML.");
            log.LogData("CookieFilename", file.c_str());
            return nullptr;
        }
    }
    return JarFromXml(xml, log);
}

// Reads the domain's whole document, changes the one element for this cookie and writes everything
// back. Two saves for one domain must therefore not overlap, or the later write drops the earlier
// change.
bool CookieMgr::SaveCookie(const char* cookieDir, CookieMemory* memory, const char* domain, const Cookie& cookie,
    LogBase& log)
{
    LogContextScope scope(log, "SaveCookie");
    log.LogData("CookieDir", cookieDir ? cookieDir : "");
    log.LogData("Domain", domain ? domain : "");
    std::string base = BaseDomainOf(domain);
    bool memoryMode = MemoryMode(cookieDir, memory);
    std::string key, file;
    ClsXml xml;
    bool loaded = false;
    if (memoryMode) {
        if (!GetCookieFileName(base.c_str(), key)) {
            log.LogError("Failed to get cookie hashkey.");
            log.LogData("BaseDomain", base.c_str());
            return false;
        }
        log.LogData("HashKey", key.c_str());
        auto it = memory->find(key);
        loaded = it != memory->end() && xml.LoadXml(it->second.c_str());
    } else {
        if (!GetCookieFilePath(cookieDir, base.c_str(), file)) {
            log.LogError("Failed to get cookie filename.");
            log.LogData("CookieDomain", base.c_str());
            return false;
        }
        loaded = std::filesystem::exists(file) && xml.LoadXmlFile(file.c_str(), true);
    }
    // The first cookie of a domain starts from an empty root, so the steps below need no special
    // case.
    if (!loaded) {
        xml.LoadXml("<cookies/>");
    }
    // Domain and path identify an element; names do not. Two cookies with the same domain and path
    // but different names become two pairs in one element and share its attributes.
    std::string keyText = cookie.domain + "," + cookie.path;
    bool removal = cookie.IsExpired();
    std::unique_ptr<ClsXml> element;
    for (int i = 0, n = xml.GetNumChildren(); i < n && !element; ++i) {
        std::unique_ptr<ClsXml> child(xml.GetChild(i));
        torvane::StringBuffer k;
        if (child && std::string(child->GetTagText()) == "cookie" && child->GetAttrValue("key", k) &&
            keyText == k.GetText())
            element = std::move(child);
    }
    if (removal) {
        // A cookie set to expire already is the server deleting it.
        if (element) {
            // Deletes only the pairs this cookie names; others under the same domain and path
            // stay. The element itself goes once its last pair is gone, and if there was no
            // element, there is nothing to delete.
            for (const auto& pair : cookie.Pairs()) {
                std::unique_ptr<ClsXml> child(FindPairElement(*element, pair.first));
                if (child)
                    child->GetElement()->Detach();
            }
            if (element->GetNumChildren() == 0)
                element->GetElement()->Detach();
        }
    } else if (!element) {
        element.reset(xml.NewChild("cookie", ""));
        element->AddAttribute("key", keyText.c_str());
    }
    // Past this test element is not null: it was either found or just created.
    if (!removal) {
        element->UpdateAttributeInt("v", cookie.version);
        if (!cookie.expire.empty())
            element->UpdateAttribute("expire", cookie.expire.c_str());
        if (cookie.maxAge != 0)
            element->UpdateAttributeInt("maxAge", cookie.maxAge);
        if (cookie.secure)
            element->UpdateAttribute("secure", "yes");
        if (cookie.discard)
            element->UpdateAttribute("discard", "yes");
        for (const auto& pair : cookie.Pairs()) {
            std::unique_ptr<ClsXml> child(FindPairElement(*element, pair.first));
            // Replacing the content in place keeps one element per name, so repeated saves do not
            // pile up duplicates.
            if (child) {
                child->SetContent(pair.second.c_str());
                continue;
            }
            std::string tag = TagOf(pair.first);
            if (IsStorableTag(tag)) {
                element->NewChild2(tag.c_str(), pair.second.c_str());
                continue;
            }
            std::unique_ptr<ClsXml> named(element->NewChild(kNamedPairTag, pair.second.c_str()));
            if (named)
                named->AddAttribute("name", pair.first.c_str());
        }
    }
    // The map holds serialized text, not a tree, so LoadCookieJar parses it just as it would a
    // file.
    if (memoryMode) {
        torvane::StringBuffer text;
        xml.GetXml(text);
        (*memory)[key] = text.GetText();
        return true;
    }
    std::error_code ec;
    // ec is not tested here: if the folder is missing afterwards, SaveXml fails and that is what
    // gets logged.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    if (!xml.SaveXml(file.c_str())) {
        log.LogError("Failed to save cookie jar XML");
        log.LogData("CookieFilename", file.c_str());
        return false;
    }
    return true;
}

namespace {

// A maximum age kept as an absolute time, so that it can be judged after a reload.
void ExpireFromMaxAge(Cookie& cookie)
{
    // UTC, to agree with the GMT written at the end of the text.
    SYSTEMTIME now;
    GetSystemTime(&now);
    // The date value counts days, hence 86400 seconds to one: a maximum age of 43200 adds 0.5.
    // Zero or less puts the time a full day back, clearly in the past.
    double when = DateParser::SystemTimeToVariant(now) + (cookie.maxAge <= 0 ? -1.0 : double(cookie.maxAge) / 86400.0);
    SYSTEMTIME t;
    // If the sum cannot be turned into a date, the cookie keeps the expire text it came with.
    if (!DateParser::VariantToSystemTime(&when, &t))
        return;
    char buf[64];
    // Fixed English names, because names taken from the locale would not fit the header's date
    // format.
    static const char* days[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    static const char* months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    // Months run from 1 to 12 and the table from 0: January gives 12 % 12 = 0, December 23 % 12 =
    // 11. The remainders also keep an odd value within the tables.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT",
        days[DateParser::DayOfWeek(t.wYear, t.wMonth, t.wDay) % 7], t.wDay, months[(t.wMonth + 11) % 12], t.wYear,
        t.wHour, t.wMinute, t.wSecond);
    cookie.expire = buf;
}

} // namespace

std::vector<std::unique_ptr<Cookie>> ResponseCookies(const HttpResponseHeader& header, const std::string& host)
{
    // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    // The host's base domain with a leading dot, passed to GetCookies as the default domain: where
    // the base domain is example.com, the host "Shop.Example.com" gives ".example.com".
    std::string defaultDomain = "." + BaseDomainOf(AsciiLowerCopy(host).c_str());
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
    std::vector<std::unique_ptr<Cookie>> found, kept;
    header.GetCookies(found, defaultDomain.c_str());
    for (auto& cookie : found) {
        // A server cannot set cookies for a domain it is not within, and a record without a pair
        // has nothing to send back.
        if (!CookieDomainWithin(host, cookie->domain) || cookie->Pairs().empty())
            continue;
        // Lower case and a leading dot give each domain one spelling. SaveCookie builds its key
        // from this text, so "Example.com" and ".example.com" would otherwise end up as separate
        // elements.
        cookie->domain = AsciiLowerCopy(cookie->domain[0] == '.' ? cookie->domain : "." + cookie->domain);
        // Done after parsing so that a maximum age overrides the expire text when a cookie has
        // both.
        if (cookie->maxAgeSet)
            ExpireFromMaxAge(*cookie);
        kept.push_back(std::move(cookie));
    }
    return kept;
}

// Wraps the value in a minimal response, so that a single cookie goes through the same parsing,
// domain check and normalization as those of a real one.
std::unique_ptr<Cookie> ParseSetCookie(const std::string& value, const std::string& host)
{
    HttpResponseHeader header;
    header.ParseText(("HTTP/1.1 200 OK\r\nSet-Cookie: " + value + "\r\n\r\n").c_str());
    std::vector<std::unique_ptr<Cookie>> cookies = ResponseCookies(header, host);
    // Null means that the value did not parse to a cookie with a pair or that its domain does not
    // cover the host.
    return cookies.empty() ? nullptr : std::move(cookies.front());
}
