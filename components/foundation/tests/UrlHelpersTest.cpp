/*
 * Checks the URL helpers with tables of inputs and expected results: resolving relative
 * references, form encoding and decoding, splitting a URL into its parts, and reducing a host to
 * its base domain. Buffer and Text carry each case into and out of StringBuffer by length, so NUL
 * bytes take part in the comparisons. Many cases start with a filled output buffer, which shows
 * whether a helper replaces the old content or appends to it. The IPv6 test sends one URL through
 * several helpers in turn, since the host from one is the input of the next.
 */
#include "components/foundation/UrlHelpers.h"

#include "components/foundation/StringBuffer.h"
#include "TestSupport.h"

#include <initializer_list>

namespace {

// Copies by length rather than up to a NUL, so the text may hold any byte.
torvane::StringBuffer Buffer(const std::string& text)
{
    torvane::StringBuffer buffer;
    buffer.AppendBytes(text.data(), int(text.size()));
    return buffer;
}

std::string Text(const torvane::StringBuffer& buffer) { return std::string(buffer.GetText(), size_t(buffer.GetLength())); }

} // namespace

TEST(UrlHelpersTest, CombineUrlResolvesRelativeReferences)
{
    struct Case {
        const char* base;
        std::string relative;
        bool ok;
        std::string expected;
    };
    // The last path segment is "d;p", so relative names resolve against /b/c/, and the query "q"
    // survives only when the reference is empty or just a fragment.
    const std::string base = "http://a/b/c/d;p?q";
    const Case cases[] = {
        { "http://h/a/b", "../c", true, "http://h/c" },
        { "http://h/a/b", "HTTPS://x/y/../z", true, "HTTPS://x/y/../z" },
        { "http://h/a/b", "Http:rel", true, "Http:rel" },
        { "", "../c", true, "../c" },
        // The reference examples of RFC 3986, section 5.4.
        { base.c_str(), "g:h", true, "g:h" },
        { base.c_str(), "g", true, "http://a/b/c/g" },
        { base.c_str(), "./g", true, "http://a/b/c/g" },
        { base.c_str(), "g/", true, "http://a/b/c/g/" },
        { base.c_str(), "/g", true, "http://a/g" },
        { base.c_str(), "//g", true, "http://g" },
        { base.c_str(), "?y", true, "http://a/b/c/d;p?y" },
        { base.c_str(), "g?y", true, "http://a/b/c/g?y" },
        { base.c_str(), "#s", true, "http://a/b/c/d;p?q#s" },
        { base.c_str(), "g;x?y#s", true, "http://a/b/c/g;x?y#s" },
        { base.c_str(), "", true, "http://a/b/c/d;p?q" },
        { base.c_str(), ".", true, "http://a/b/c/" },
        { base.c_str(), "..", true, "http://a/b/" },
        { base.c_str(), "../g", true, "http://a/b/g" },
        { base.c_str(), "../../g", true, "http://a/g" },
        { base.c_str(), "../../../g", true, "http://a/g" },
        { base.c_str(), "/./g", true, "http://a/g" },
        { base.c_str(), "g.", true, "http://a/b/c/g." },
        { base.c_str(), "./../g", true, "http://a/b/g" },
        { base.c_str(), "g/../h", true, "http://a/b/c/h" },
        { base.c_str(), "g;x=1/../y", true, "http://a/b/c/y" },
        { "ftp://h", "x", true, "ftp://h/x" },
        { "http://h/a/b", "my file.jpg", true, "http://h/a/my%20file.jpg" },
        { "http://h/a/b", "caf\xC3\xA9", true, "http://h/a/caf%C3%A9" },
        { "no-scheme/a", "x", false, "" },
        { "http://h/", std::string(1989, 'x'), true, "http://h/" + std::string(1989, 'x') },
        { "http://h/", std::string(1990, 'x'), false, "" },
    };
    for (const Case& c : cases) {
        torvane::StringBuffer out;
        // Old content must go even on failure, where the expected text is empty.
        out.Append("stale");
        bool ok = CombineUrl(Buffer(c.base), Buffer(c.relative), out);
        // The reference is cut to 40 characters so that the rows with nearly 2000 do not flood the
        // failure message.
        EXPECT_EQ(ok, c.ok) << c.base << " + " << c.relative.substr(0, 40);
        EXPECT_EQ(Text(out), c.expected) << c.base << " + " << c.relative.substr(0, 40);
    }
}

TEST(UrlHelpersTest, EncodeAndDecode)
{
    struct Case {
        std::string bytes;
        std::string encoded;
    };
    // Only letters and digits pass unchanged. A space becomes '+', and every other byte here, even
    // '-', '_', '.' and '~', becomes '%' with two uppercase hex digits.
    const Case encodes[] = {
        { "a b/c", "a+b%2Fc" },
        { "Az09-_.~", "Az09%2D%5F%2E%7E" },
        { "caf\xE9", "caf%E9" }, // accented bytes are always encoded, whatever the locale
        { std::string("\0\xFF", 2), "%00%FF" },
        { "", "" },
    };
    for (const Case& c : encodes) {
        DataBuffer in;
        in.Append(c.bytes.data(), unsigned(c.bytes.size()));
        torvane::StringBuffer out;
        // UrlEncodeBytes adds to what the output holds, so the marker must stay in front.
        out.Append(">");
        UrlEncodeBytes(in, out);
        EXPECT_EQ(Text(out), ">" + c.encoded);
        torvane::StringBuffer form;
        UrlEncodeForm(in, form);
        EXPECT_EQ(Text(form), c.encoded);
    }
    // Decoding is lenient: lowercase hex is accepted, an escape cut off at the end is dropped
    // ("abc%4" gives "abc"), and '%' followed by non-hex characters stays as it is while later
    // escapes are still decoded ("%zz%21" gives "%zz!").
    const Case decodes[] = {
        { "a b/c", "a+b%2fc" },
        { "abc", "abc%4" },
        { "abc", "abc%" },
        { "\xE9", "%E9" },
        { "%zz!", "%zz%21" },
        { "100%", "100%25" },
        { std::string("a\0b", 3), "a%00b" },
    };
    for (const Case& c : decodes) {
        DataBuffer out;
        UrlDecodeBytes(Buffer(c.encoded), out);
        EXPECT_EQ(Hex(BytesOf(out)), Hex(c.bytes)) << c.encoded;
        // The in-place form overwrites its argument, so it gets a buffer of its own and must reach
        // the same bytes, a decoded NUL included.
        torvane::StringBuffer text = Buffer(c.encoded);
        UrlDecodeInPlace(text);
        EXPECT_EQ(Hex(Text(text)), Hex(c.bytes)) << c.encoded;
    }
}

TEST(UrlHelpersTest, SplitUrl)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* user;
        const char* password;
        const char* path;
        const char* query;
        const char* fragment;
    };
    // The host comes back in lowercase and ends at a space, a missing path becomes "/", and
    // backslashes count as slashes. A port that is absent or not a number gives 80 in these rows.
    // The fragment starts at the last '#', so "/p#a#b" splits into path "/p#a" and fragment "b". A
    // file URL has no host and loses its drive letter: "/c:/dir/file" gives "/dir/file".
    const Case cases[] = {
        { "https://user:pw@Host.Example:8443/a/b?x=1#top", "host.example", 8443, "user", "pw", "/a/b", "x=1", "top" },
        { "http://host:8080", "host", 8080, "", "", "/", "", "" },
        { "http://host/path?next=a@b/c", "host", 80, "", "", "/path", "next=a@b/c", "" },
        { "FILE:///c:/dir/file", "", 80, "", "", "/dir/file", "", "" },
        { "http://user@host/x", "host", 80, "", "", "/x", "", "" },
        { "HTTP:\\\\Host\\a\\b", "host", 80, "", "", "/a/b", "", "" },
        { "ftp://ftp.site.org/pub/", "ftp.site.org", 80, "", "", "/pub/", "", "" },
        { "host?q=1#f", "host", 80, "", "", "/", "q=1", "f" },
        { "http://h/p#a#b", "h", 80, "", "", "/p#a", "", "b" },
        { "http://hh:abc/", "hh", 80, "", "", "/", "", "" },
        { "http://h/a:b", "h", 80, "", "", "/a:b", "", "" },
        { "http://Ho st%41/", "ho", 80, "", "", "/", "", "" },
        // An '@' in the path is data, not user information.
        { "http://medium.example/@writer/post", "medium.example", 80, "", "", "/@writer/post", "", "" },
        // The host ends at the first '/', '?' or '#', user information needs no path after it,
        // and only a file URL starts with a drive letter.
        { "http://example.com?next=/home", "example.com", 80, "", "", "/", "next=/home", "" },
        { "http://example.com#/home", "example.com", 80, "", "", "/", "", "/home" },
        { "http://example.com?a=b#/c", "example.com", 80, "", "", "/", "a=b", "/c" },
        { "http://user:pw@example.com", "example.com", 80, "user", "pw", "/", "", "" },
        { "http://user:pw@example.com:81?x=@y", "example.com", 81, "user", "pw", "/", "x=@y", "" },
        { "http://a:8080/x", "a", 8080, "", "", "/x", "", "" },
        { "https://b:8443", "b", 8443, "", "", "/", "", "" },
        { "file:///d:/pictures/a.jpg", "", 80, "", "", "/pictures/a.jpg", "", "" },
    };
    for (const Case& c : cases) {
        torvane::StringBuffer host, user, password, path, query, fragment;
        // Zero is not an expected port in the table, so a default of 80 has to come from SplitUrl
        // itself.
        int port = 0;
        ASSERT_TRUE(SplitUrl(c.url, host, port, user, password, path, query, fragment)) << c.url;
        EXPECT_EQ(Text(host), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(Text(user), c.user) << c.url;
        EXPECT_EQ(Text(password), c.password) << c.url;
        EXPECT_EQ(Text(path), c.path) << c.url;
        EXPECT_EQ(Text(query), c.query) << c.url;
        EXPECT_EQ(Text(fragment), c.fragment) << c.url;
    }
    torvane::StringBuffer host, user, password, path, query, fragment;
    host.Append("stale");
    int port = 0;
    // A null URL fails, yet the outputs are still reset: the stale host is cleared and the port
    // becomes 80.
    EXPECT_FALSE(SplitUrl(nullptr, host, port, user, password, path, query, fragment));
    EXPECT_EQ(Text(host), "");
    EXPECT_EQ(port, 80);
    EXPECT_TRUE(GetUrlHost("https://WWW.Site.com:444/x", host));
    EXPECT_EQ(Text(host), "www.site.com");
    // The buffer still holds the previous host, so this also shows that the result replaces it.
    EXPECT_TRUE(GetUrlDomain("http://a.b/", host));
    EXPECT_EQ(Text(host), "a.b");
    torvane::StringBuffer copy;
    // The text is copied as it stands; the space is not encoded.
    CopyUrlText("http://x/?a b", copy);
    EXPECT_EQ(Text(copy), "http://x/?a b");
}

// A bracketed IPv6 literal is one host, its colons included; the port is what follows its ']'.
TEST(UrlHelpersTest, Ipv6LiteralHostsKeepTheirAddressAndPort)
{
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* user;
        const char* path;
        const char* query;
    };
    // The brackets stay part of the host and its hex letters are lowercased. Without an explicit
    // port, https gives 443 and http gives 80.
    const Case cases[] = {
        { "http://[::1]:8080/x", "[::1]", 8080, "", "/x", "" },
        { "http://[::1]/x", "[::1]", 80, "", "/x", "" },
        { "http://[::1]", "[::1]", 80, "", "/", "" },
        { "https://[::1]", "[::1]", 443, "", "/", "" },
        { "https://[2001:DB8::A]:8443?q=1", "[2001:db8::a]", 8443, "", "/", "q=1" },
        { "http://user:pw@[fe80::1]:81/a", "[fe80::1]", 81, "user", "/a", "" },
        { "ftp://[::ffff:192.0.2.1]:2121/pub/", "[::ffff:192.0.2.1]", 2121, "", "/pub/", "" },
        { "http://[::1]:8080#frag", "[::1]", 8080, "", "/", "" },
    };
    for (const Case& c : cases) {
        torvane::StringBuffer host, user, password, path, query, fragment;
        int port = 0;
        ASSERT_TRUE(SplitUrl(c.url, host, port, user, password, path, query, fragment)) << c.url;
        EXPECT_EQ(Text(host), c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(Text(user), c.user) << c.url;
        EXPECT_EQ(Text(path), c.path) << c.url;
        EXPECT_EQ(Text(query), c.query) << c.url;

        // The host is fetched alone and then reduced to its base domain, and both steps must
        // return the whole literal.
        torvane::StringBuffer alone, domain, base;
        EXPECT_TRUE(GetUrlHost(c.url, alone));
        EXPECT_EQ(Text(alone), c.host) << c.url;
        EXPECT_TRUE(GetUrlDomain(c.url, domain));
        EXPECT_EQ(Text(domain), c.host) << c.url;
        // The cookie store files an address under itself.
        GetBaseDomain(alone, base);
        EXPECT_EQ(Text(base), c.host) << c.url;
    }

    struct HostCase {
        const char* host;
        const char* base;
    };
    // Numeric hosts, hex and shortened forms included, are kept whole apart from a port and
    // surrounding spaces; the two-label rule would cut "10.0.1" down to "0.1". A last label that
    // is not a number makes the host a name again: "a.b.0xg" gives "b.0xg".
    for (const HostCase& c : std::initializer_list<HostCase> {
             { "[::1]:8080", "[::1]" }, { " [::1] ", "[::1]" }, { "[::ffff:10.0.0.1]", "[::ffff:10.0.0.1]" },
             { "192.168.1.20", "192.168.1.20" }, { "10.0.1.20:8080", "10.0.1.20" }, { "127.0.0.1.", "127.0.0.1." },
             { "0x7f.0.0.1", "0x7f.0.0.1" }, { "127.0x1", "127.0x1" }, { "10.1", "10.1" }, { "10.0.1", "10.0.1" },
             { "site.com", "site.com" }, { "x.1a", "x.1a" }, { "a.b.0xg", "b.0xg" } }) {
        torvane::StringBuffer base;
        GetBaseDomain(Buffer(c.host), base);
        EXPECT_EQ(Text(base), c.base) << c.host;
    }

    // The colons inside the brackets must not disturb the search for the path: "/a/b" with "../c"
    // becomes "/c", while host and port stay.
    torvane::StringBuffer combined;
    ASSERT_TRUE(CombineUrl(Buffer("http://[::1]:8080/a/b"), Buffer("../c"), combined));
    EXPECT_EQ(Text(combined), "http://[::1]:8080/c");
}

TEST(UrlHelpersTest, GetBaseDomain)
{
    struct Case {
        const char* host;
        const char* base;
    };
    // Normally the last two labels remain, and three where the ending is a known shared one such
    // as "co.uk". That depends on the country: "dept.gov.uk" keeps three labels, but under
    // ".example" only "gov.example" is left. For blogspot.com a host of exactly three labels stays
    // whole, while a fourth label reduces it to "blogspot.com". The endings are matched in
    // lowercase, the form in which SplitUrl delivers hosts. Empty labels count too, so "a..com"
    // gives ".com".
    const Case cases[] = {
        { "x.site.com", "site.com" },
        { "a.b.site.com", "site.com" },
        { "news.site.co.uk", "site.co.uk" },
        { "me.blogspot.com", "me.blogspot.com" },
        { "x.me.blogspot.com", "blogspot.com" },
        { "me.wordpress.net", "me.wordpress.net" },
        { "www.state.ca.us", "state.ca.us" },
        { "x.site.us", "site.us" },
        { "x.agency.fed.us", "x.agency.fed.us" },
        { "localhost", "localhost" },
        { "host:8080", "host" },
        { " site.com ", "site.com" },
        { "NEWS.SITE.CO.UK", "CO.UK" },
        { "a.dept.gov.uk", "dept.gov.uk" },
        { "a.dept.gov.example", "gov.example" },
        { "x.site.de", "site.de" },
        { "site.de", "site.de" },
        { ".co.uk", "co.uk" },
        { "a..com", ".com" },
        { "", "" },
    };
    for (const Case& c : cases) {
        torvane::StringBuffer out;
        out.Append("stale");
        GetBaseDomain(Buffer(c.host), out);
        EXPECT_EQ(Text(out), c.base) << c.host;
    }
}
