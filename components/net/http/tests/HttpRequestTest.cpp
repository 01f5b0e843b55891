/*
 * Checks HttpRequest and HttpResponseHeader purely through strings, with no connection opened. The
 * request tests set a method, path, fields or files, build the request text and compare it, or
 * pieces of it, with the expected bytes. Charset conversion, escaping, boundaries and lengths
 * therefore show up as exact text. The response tests feed raw header text to ParseText and read
 * back the status, fields, charset and length. The two multipart tests also make a temporary
 * folder, which they remove at their end.
 */
#include <filesystem>
#include "components/net/http/HttpRequest.h"
#include "components/net/http/HttpResponseHeader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Drops the separate header string and passes null for the extra header lines, so a test that
// needs either calls BuildRequestText itself.
std::string Render(HttpRequest& r)
{
    std::string text, header;
    r.BuildRequestText(text, header, nullptr, nullptr);
    return text;
}

// Without a line break, find gives npos and substr returns the whole string, so a malformed
// request shows up in full in the failure message.
std::string FirstLine(const std::string& s) { return s.substr(0, s.find("\r\n")); }

} // namespace

TEST(HttpRequest, NewRequestIsGetOfRoot)
{
    HttpRequest r;
    EXPECT_EQ(Render(r), "GET / HTTP/1.1\r\n\r\n");
}

TEST(HttpRequest, GetQueryEncoding)
{
    HttpRequest r;
    r.SetPath("/path");
    // A space is treated differently in each half: it is dropped from the name ("a b" gives ab)
    // but becomes a plus in the value.
    r.SetFormField("a b", "x y");
    r.SetFormField("ratio", "1/2");
    EXPECT_EQ(FirstLine(Render(r)), "GET /path?ab=x+y&ratio=1%2F2 HTTP/1.1");

    HttpRequest e;
    // The two bytes C3 A9 are one accented letter in UTF-8. The four punctuation marks after it
    // are escaped too, although URLs allow them unescaped.
    e.SetFormField("v", "\xC3\xA9-_.~");
    EXPECT_EQ(FirstLine(Render(e)), "GET /?v=%C3%A9%2D%5F%2E%7E HTTP/1.1");
    // The field was set before the charset, so conversion has to happen when the text is built:
    // the same letter now goes out as the single byte E9.
    e.SetCharset("iso-8859-1", false);
    EXPECT_EQ(FirstLine(Render(e)), "GET /?v=%E9%2D%5F%2E%7E HTTP/1.1");

    // Names and values go in the code page the charset names; an unknown name stays UTF-8.
    const struct {
        const char* charset;
        // Always given as UTF-8. The euro sign's three bytes shrink to the one byte 80 in
        // windows-1252, while the shift_jis row ends as two bytes.
        const char* value;
        const char* line;
    } cases[] = {
        { "windows-1251", "\xD0\xB6", "GET /?v=%E6 HTTP/1.1" },
        { "windows-1252", "\xE2\x82\xAC", "GET /?v=%80 HTTP/1.1" },
        { "koi8-r", "\xD0\xB6", "GET /?v=%D6 HTTP/1.1" },
        { "shift_jis", "\xE3\x81\x82", "GET /?v=%82%A0 HTTP/1.1" },
        { "no-such-charset", "\xD0\xB6", "GET /?v=%D0%B6 HTTP/1.1" },
    };
    for (const auto& c : cases) {
        HttpRequest named;
        named.SetFormField("v", c.value);
        named.SetCharset(c.charset, false);
        EXPECT_EQ(FirstLine(Render(named)), c.line) << c.charset;
    }
}

TEST(HttpRequest, FieldNamesCleanedAndSetTwiceKeepsPosition)
{
    HttpRequest r;
    r.SetFormField("  my name\t", "1");
    r.SetFormField("other", "2");
    // Cleaning turned "  my name\t" into "myname", so this call replaces the first entry's value
    // in place instead of adding a third. The bare line feed is stored as CR LF.
    r.SetFormField("myname", "3\nx");
    // Fatal on failure, because the lines below index the first item.
    ASSERT_EQ(r.Items().Items().size(), 2u);
    EXPECT_EQ(r.Items().Items()[0].name, "myname");
    EXPECT_EQ(r.Items().Items()[0].value, "3\r\nx");
}

TEST(HttpRequest, FormPostWithCharset)
{
    HttpRequest r;
    r.SelectFormPost();
    r.SetCharset("utf-8", true);
    r.SetFormField("k", "v w");
    std::string text, header;
    r.BuildRequestText(text, header, "Cookie: a=b\r\n", nullptr);
    EXPECT_NE(header.find("Content-Type: application/x-www-form-urlencoded; charset=utf-8"), std::string::npos);
    EXPECT_NE(header.find("content-length: 5"), std::string::npos);
    EXPECT_NE(header.find("Cookie: a=b"), std::string::npos);
    // Nine bytes are the blank line's four plus the five of "k=v+w", the same five that
    // content-length counts.
    EXPECT_EQ(text.substr(text.size() - 9), "\r\n\r\nk=v+w");
    EXPECT_EQ(text, header + "\r\n\r\nk=v+w");

    // The same request and strings are used again, so nothing of the form post may linger in the
    // header once the method is GET.
    r.SelectGet();
    r.BuildRequestText(text, header, nullptr, nullptr);
    EXPECT_EQ(header.find("Content-Type"), std::string::npos);
    EXPECT_EQ(header.find("content-length"), std::string::npos);
}

TEST(HttpRequest, MultipartBodyBoundaryAndNames)
{
    // mkdtemp replaces the six X characters in place, so dir holds the real folder name only after
    // the next line.
    std::string dir = (std::filesystem::temp_directory_path() / "httpreqXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = std::string(dir) + "/my \"best\"\r\nshot.JPG";
    // The explicit length keeps the zero byte, which would otherwise end the string after two
    // bytes. The temporary stream closes at the end of the statement, so the file is complete
    // before it is added.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\0\x01", 4);

    HttpRequest r;
    r.SelectMultipartPost();
    r.SetPath("/up");
    r.SetFormField("title", "Sonnenuntergang \xC3\xBC");
    ASSERT_TRUE(r.AddUploadFile("photo", path.c_str(), nullptr));
    EXPECT_FALSE(r.AddUploadFile("photo", (std::string(dir) + "/missing").c_str(), nullptr));

    std::string a, ha, b, hb;
    r.BuildMultipartRequest("example.org", nullptr, nullptr, nullptr, a, ha);
    // Copied now, because the next build replaces it with a new boundary.
    std::string boundaryA = r.LastBoundary();
    r.BuildMultipartRequest("example.org", nullptr, nullptr, nullptr, b, hb);
    EXPECT_NE(boundaryA, r.LastBoundary());

    size_t bodyStart = a.find("\r\n\r\n") + 4;
    std::string body = a.substr(bodyStart);
    EXPECT_NE(ha.find("Content-Length: " + std::to_string(body.size())), std::string::npos);
    EXPECT_EQ(FirstLine(a), "POST /up HTTP/1.1");
    EXPECT_NE(ha.find("Host: example.org\r\n"), std::string::npos);
    // UTF-8 title unchanged; base name only, quotes escaped, line breaks gone.
    EXPECT_NE(body.find("Sonnenuntergang \xC3\xBC\r\n"), std::string::npos);
    // The upper-case extension JPG still selects image/jpeg.
    EXPECT_NE(body.find("; filename=\"my \\\"best\\\"shot.JPG\"\r\nContent-Type: image/jpeg\r\n"), std::string::npos);
    EXPECT_EQ(body.find(dir), std::string::npos);
    // Six bytes: the file's four, zero byte included, then the line break that ends the part.
    EXPECT_NE(body.find(std::string("\xFF\xD8\0\x01\r\n", 6)), std::string::npos);
    // The 6 covers two dashes before the boundary, two after it and the final CR LF.
    EXPECT_EQ(body.substr(body.size() - boundaryA.size() - 6), "--" + boundaryA + "--\r\n");

    HttpRequest empty;
    empty.SelectMultipartPost();
    std::string e, he;
    empty.BuildMultipartRequest("h", nullptr, nullptr, nullptr, e, he);
    // With no parts, the body is just the closing boundary line.
    EXPECT_EQ(e.substr(e.find("\r\n\r\n") + 4), "--" + empty.LastBoundary() + "--\r\n");
    // The file goes first, since rmdir removes only an empty folder.
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// The request text of a multipart POST shows the host "HOSTNAME" and one placeholder line per part,
// counted in its Content-Length.
TEST(HttpRequest, MultipartRequestTextShowsPlaceholders)
{
    std::string dir = (std::filesystem::temp_directory_path() / "httpreqXXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    std::string path = dir + "/a.jpg";
    std::ofstream(path, std::ios::binary) << "JPEG BYTES";
    HttpRequest r;
    r.SelectMultipartPost();
    r.SetPath("/up");
    r.SetFormField("title", "Sunset");
    ASSERT_TRUE(r.AddUploadFile("photo", path.c_str(), nullptr));
    std::string text, header;
    r.BuildRequestText(text, header, nullptr, nullptr);
    // Read after the build, since the expected body must carry the boundary that this build chose.
    std::string boundary = r.LastBoundary();
    std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"title\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\nFILE_DATA_HERE\r\n"
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"a.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n\r\nFILE_DATA_HERE\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(text, "POST /up HTTP/1.1\r\nHost: HOSTNAME\r\nContent-Type: multipart/form-data; boundary=" + boundary
            + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // The header string stops before the blank line, hence the four extra bytes.
    EXPECT_EQ(text.substr(0, header.size() + 4), header + "\r\n\r\n");
    std::remove(path.c_str());
    rmdir(dir.c_str());
}

// Splitting at every semicolon or equals sign would break these rows; in the third, the charset
// inside the quotes must not win over the real one.
TEST(HttpResponseHeader, ParametersAfterQuotedSemicolonsAndEqualsSigns)
{
    const struct {
        const char* contentType;
        const char* charset;
    } cases[] = {
        { "text/html; name=\"a;b\"; charset=koi8-r", "koi8-r" },
        { "text/html; title=\"x=y; z\"; charset=\"windows-1251\"", "windows-1251" },
        { "text/html; name=\"q; charset=evil\"; charset=koi8-r", "koi8-r" },
        { "text/plain;charset=utf-8", "utf-8" },
    };
    for (const auto& c : cases) {
        HttpResponseHeader h;
        h.ParseText((std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + c.contentType + "\r\n\r\n").c_str());
        std::string charset;
        h.GetCharset(charset);
        EXPECT_EQ(charset, c.charset) << c.contentType;
    }
}

TEST(HttpResponseHeader, ParseCases)
{
    // One object parses several texts in turn, so each ParseText must discard what the previous
    // one left.
    HttpResponseHeader h;
    h.ParseText("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=\"utf-8\"\r\nX-A:  b \r\n\r\nbody: no");
    EXPECT_EQ(h.GetStatusCode(), 200);
    EXPECT_EQ(h.GetReasonText(), "OK");
    EXPECT_EQ(h.GetStatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(h.Fields().All().size(), 2u);
    std::string v;
    EXPECT_TRUE(h.GetField("x-a", v));
    EXPECT_EQ(v, "b");
    h.GetCharset(v);
    EXPECT_EQ(v, "utf-8");
    EXPECT_FALSE(h.HasField("body"));

    h.ParseText("HTTP/1.1 200 OK\r\nContent-Length:42\r\n\r\n");
    EXPECT_TRUE(h.HasContentLength());
    EXPECT_EQ(h.GetContentLength(), 42);
    // A length of zero still counts as present, which only HasContentLength can tell from a
    // missing field.
    h.ParseText("HTTP/1.1 200 OK\r\ncontent-length: 0\r\n\r\n");
    EXPECT_TRUE(h.HasContentLength());
    EXPECT_EQ(h.GetContentLength(), 0);
    // This is 2 to the power 33, which a 32-bit length could not hold.
    h.ParseText("HTTP/1.1 200 OK\r\nContent-Length: 8589934592\r\n\r\n");
    EXPECT_EQ(h.GetContentLength(), 8589934592LL);
    // Too large for 64 bits: the test only requires that the result does not wrap to zero or
    // below.
    h.ParseText("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n");
    EXPECT_GT(h.GetContentLength(), 0);

    // Text without a status line gives code 0 and no fields, but its first line is still kept as
    // the status line.
    h.ParseText("<html>\r\n<body>");
    EXPECT_EQ(h.GetStatusCode(), 0);
    EXPECT_EQ(h.GetStatusLine(), "<html>");
    EXPECT_TRUE(h.Fields().All().empty());

    HttpResponseHeader other;
    other.ParseText("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\n");
    HttpResponseHeader target;
    // The copy takes the status but leaves Content-Length behind.
    target.CopyFrom(other);
    EXPECT_EQ(target.GetStatusCode(), 404);
    EXPECT_FALSE(target.HasContentLength());

    HttpResult result;
    result.requestHeader = "GET / HTTP/1.1";
    result.responseHeader.ParseText("HTTP/1.1 200 OK\r\n\r\n");
    // Reset clears the response but keeps the request header.
    result.Reset();
    EXPECT_EQ(result.requestHeader, "GET / HTTP/1.1");
    EXPECT_EQ(result.responseHeader.GetStatusCode(), 0);
}
