/*
 * Builds mail messages and fragments as literal strings, runs them through the parser, the
 * uuencode decoder, the quoted-string tokenizer and the HTML tag helpers, and compares the results
 * byte by byte. Message tests go through two local helpers, one that parses text into an owned
 * tree and one that copies a part's decoded body, so expected bodies are written as UTF-8 or raw
 * bytes and not as they stood on the wire. Each test creates its own objects, so none depends on
 * another having run. Many inputs are deliberately malformed, and their expected values pin down
 * how the code recovers.
 */
#include "components/mail/mime/MimeMessage2.h"

#include "components/foundation/LogBase.h"

#include "components/mail/mime/HtmlHelp.h"
#include "components/mail/mime/ParamString.h"
#include "components/mail/mime/Uu.h"
#include "components/mail/tests/MimeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mimetest;

namespace {

// The returned pointer owns the whole tree. What GetPart yields is used only while that root is
// alive, so keep the result in a variable when looking at child parts.
std::unique_ptr<MimeMessage2> Parse(const std::string& text)
{
    auto message = std::make_unique<MimeMessage2>();
    message->ParseFromBuffer(Buffer(text), nullptr);
    return message;
}

// Copies by length and not up to a NUL, so binary bodies such as 00 01 02 03 compare in full.
std::string BodyOf(const MimeMessage2& part)
{
    return std::string(reinterpret_cast<const char*>(part.Body().GetData()), part.Body().GetSize());
}

} // namespace

TEST(MimeMessage2, MultipartSplittingCases)
{
    // Only "one" and "two" count as parts. The preamble, the empty stretch between two delimiters
    // in a row, and everything after the closing --b-- are dropped, even though a further --b
    // follows. The line break before a delimiter belongs to the delimiter, so the body is "one"
    // without CRLF.
    auto preamble = Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\npreamble\r\n--b\r\n"
                          "Content-Type: text/plain\r\n\r\none\r\n--b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                          "two\r\n--b--\r\nepilogue\r\n--b\r\nContent-Type: text/plain\r\n\r\nlate\r\n");
    ASSERT_EQ(preamble->GetNumParts(), 2);
    EXPECT_EQ(BodyOf(*preamble->GetPart(0)), "one");
    EXPECT_EQ(BodyOf(*preamble->GetPart(1)), "two");

    // Without a closing delimiter the part runs to the end of the input and is still kept.
    auto unclosed = Parse("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
                          "last part without end");
    ASSERT_EQ(unclosed->GetNumParts(), 1);
    EXPECT_EQ(BodyOf(*unclosed->GetPart(0)), "last part without end");

    auto alternative = Parse("Content-Type: multipart/alternative; boundary=\"=_alternative 00123\"\r\n\r\n"
                             "--=_alternative 00123\r\nContent-Type: text/plain\r\n\r\nx\r\n--=_alternative 00123--\r\n");
    EXPECT_EQ(alternative->GetNumParts(), 1);

    // The header's boundary has no blank but the delimiter lines do. The part is still split off,
    // and Boundary() then reports the spelling found in the body, not the one in the header.
    auto spaced = Parse("Content-Type: multipart/alternative; boundary=\"=_alternative00123\"\r\n\r\n"
                        "--=_alternative 00123\r\nContent-Type: text/plain\r\n\r\nx\r\n--=_alternative 00123--\r\n");
    EXPECT_EQ(spaced->GetNumParts(), 1);
    EXPECT_EQ(spaced->Boundary(), "=_alternative 00123");

    // A multipart whose boundary never occurs still yields one part instead of none.
    auto noDelimiter = Parse("Content-Type: multipart/mixed; boundary=zzz\r\n\r\nno delimiter at all\r\n");
    ASSERT_EQ(noDelimiter->GetNumParts(), 1);
}

TEST(MimeMessage2, ParametersQuotesAndRfc2231)
{
    // Pieces 0 and 1 end in * and are percent-decoded, while piece 2 is a plain quoted string
    // taken literally: "This is " + "***fun*** " + "isn't it!".
    auto message = Parse("Content-Type: application/x-stuff;\r\n name*0*=us-ascii'en'This%20is%20;\r\n"
                         " name*1*=%2A%2A%2Afun%2A%2A%2A%20;\r\n name*2=\"isn't it!\"\r\n"
                         "Content-Disposition: attachment; filename=my file name.txt\r\n\r\nx");
    EXPECT_EQ(message->Name(), "This is ***fun*** isn't it!");
    // An unquoted file name loses its blanks; a quoted one, as below, keeps them, but a run of two
    // shrinks to one and a tab becomes a blank.
    EXPECT_EQ(message->Filename(), "myfilename.txt");
    auto quoted = Parse("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"my  file\tname.txt\""
                        "\r\n\r\nx");
    EXPECT_EQ(quoted->Filename(), "my file name.txt");
    // Only piece 0 names the charset, and it holds for the later pieces too: %C3%BC in piece 1 is
    // read as one UTF-8 letter.
    auto utf8 = Parse("Content-Type: application/pdf; name*0*=utf-8''%E2%82%AC%20;\r\n name*1*=f%C3%BCr.pdf\r\n\r\nx");
    EXPECT_EQ(utf8->Name(), "\xE2\x82\xAC f\xC3\xBCr.pdf");
}

TEST(MimeMessage2, BodiesDecodeToUtf8)
{
    // Bytes 93 and 94 are control codes in ISO-8859-1 but curly quotes in Windows-1252. The body
    // is decoded as the latter, and GetTextCharset reports that charset instead of the declared
    // one.
    auto qp = Parse("Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                    "=93quoted=94 caf=E9");
    EXPECT_EQ(BodyOf(*qp), "\xE2\x80\x9Cquoted\xE2\x80\x9D caf\xC3\xA9");
    torvane::StringBuffer charset;
    qp->GetTextCharset(charset);
    EXPECT_EQ(Text(charset), "windows-1252");

    // The header gives no charset, so the META tag decides. Code page 28592 is ISO-8859-2, where
    // byte B1 is U+0105, in UTF-8 C4 85.
    auto html = Parse("Content-Type: text/html\r\n\r\n<html><head><meta http-equiv=\"Content-Type\" "
                      "content=\"text/html; charset=iso-8859-2\"></head><body>\xB1</body></html>");
    EXPECT_EQ(html->GetCharset().GetCodePage(), 28592);
    EXPECT_NE(BodyOf(*html).find("\xC4\x85"), std::string::npos);

    // A body that starts with an x-html tag, even after blanks, turns the declared text/plain into
    // text/html.
    auto xhtml = Parse("Content-Type: text/plain\r\n\r\n  <x-html>hello");
    EXPECT_EQ(xhtml->ContentType(), "text/html");

    // The line of characters outside the base64 alphabet is skipped without ending the data: AAEC
    // gives 00 01 02 and Aw== gives 03. The expected string needs its explicit length because it
    // begins with a NUL.
    auto junk = Parse("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                      "AAEC\r\n!!**~~\r\nAw==\r\n");
    EXPECT_EQ(BodyOf(*junk), std::string("\x00\x01\x02\x03", 4));

    // Bare LF is accepted as a line end in the header, and text bodies come out with CRLF.
    auto lfOnly = Parse("Subject: s\nContent-Type: text/plain\n\nline1\nline2\n");
    EXPECT_EQ(BodyOf(*lfOnly), "line1\r\nline2\r\n");
    auto headerless = Parse("\r\nbody only");
    EXPECT_EQ(headerless->Header().GetNumFields(), 0);
    EXPECT_EQ(BodyOf(*headerless), "body only");
}

TEST(MimeMessage2, ContentTypeComposition)
{
    MimeMessage2 part;
    Charset none;
    // With an empty Charset, text/plain is labelled us-ascii in the header, yet GetTextCharset
    // still gives an empty string.
    part.SetContentTypeFull("text/plain", nullptr, nullptr, nullptr, none, nullptr, nullptr, nullptr);
    torvane::StringBuffer value, charset;
    part.Header().GetFieldValue("Content-Type", value);
    EXPECT_EQ(Text(value), "text/plain; charset=\"us-ascii\"");
    part.GetTextCharset(charset);
    EXPECT_EQ(Text(charset), "");
    // The second call replaces the earlier value, so no charset is left over. Boundary and
    // protocol are quoted, micalg and smime-type are not; the comparison fixes their order and
    // spacing as well.
    part.SetContentTypeFull("multipart/signed", nullptr, "application/pkcs7-signature", "sha1", none, "bb",
        "signed-data", nullptr);
    value.Clear();
    part.Header().GetFieldValue("Content-Type", value);
    EXPECT_EQ(Text(value), "multipart/signed;boundary=\"bb\";protocol=\"application/pkcs7-signature\";micalg=sha1;"
                           "smime-type=signed-data");
    MimeMessage2 file;
    file.SetFilename("a.jpg");
    value.Clear();
    file.Header().GetFieldValue("content-disposition", value);
    EXPECT_EQ(Text(value), "attachment; filename=\"a.jpg\"");
    MimeMessage2 nul;
    nul.SetTransferEncoding("7bit");
    // A NUL cannot travel as 7bit, so the transfer form is base64 despite the encoding set above:
    // 61 00 62 becomes YQBi. The length 3 is passed because the text contains a NUL.
    nul.SetBodyUnescaped("a\0b", 3);
    torvane::StringBuffer transfer;
    nul.GetBodyForTransfer(transfer);
    EXPECT_EQ(Text(transfer), "YQBi\r\n");
    EXPECT_STREQ(MimeMessage2::GetMimeTypeForExtension("JPG"), "image/jpeg");
    EXPECT_STREQ(MimeMessage2::GetMimeTypeForExtension(""), "application/octet-stream");
    EXPECT_STREQ(MimeMessage2::GetMimeTypeForExtension("qqq"), "application/octet-stream");
    MimeMessage2 apple;
    apple.SetContentTypeFull("multipart/appledouble", nullptr, nullptr, nullptr, none, "x", nullptr, nullptr);
    apple.AddPart(new MimeMessage2());
    // With a single empty child there is no data fork to take: the result is null and the child
    // must stay in place.
    EXPECT_EQ(apple.TakeAppleDoubleDataFork(), nullptr);
    EXPECT_EQ(apple.GetNumParts(), 1);
}

TEST(MimeMessage2, HostileTreesAreBoundedAndNeverCrash)
{
    std::string nested;
    // Every level opens its own boundary and none is closed, so each multipart lies inside the one
    // before, 5000 deep.
    for (int i = 0; i < 5000; ++i)
        nested += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" + std::to_string(i)
            + "\r\n";
    nested += "Content-Type: text/plain\r\n\r\ndeep";
    auto deep = Parse(nested);
    int depth = 0;
    // Follows the first child down and counts the levels that have parts; the limit may be
    // exceeded by one at most.
    for (const MimeMessage2* p = deep.get(); p->GetNumParts() > 0; p = p->GetPart(0))
        ++depth;
    EXPECT_LE(depth, MimeMessage2::kMaximumDepth + 1);

    // One "a" and 99999 times "b", a character per piece, must join into exactly 100000 characters
    // with no piece dropped.
    std::string params = "Content-Type: application/octet-stream; name*0*=utf-8''a";
    for (int i = 1; i < 100000; ++i)
        params += "; name*" + std::to_string(i) + "*=b";
    params += "\r\n\r\nx";
    auto continuation = Parse(params);
    EXPECT_EQ(continuation->Name().size(), 100000u);

    // The quote is never closed and no blank line ends the header, but the type before the
    // parameter must still be read.
    std::string unterminated = "Content-Type: text/plain; name=\"never closed" + std::string(100000, 'x');
    auto open = Parse(unterminated);
    EXPECT_EQ(open->ContentType(), "text/plain");
}

TEST(Uu, DecodingCases)
{
    // "Cat" uuencoded, with a name holding a blank and a tab between mode and name.
    torvane::StringBuffer text;
    // In a data line the first character is the byte count plus 32, so # means 3. The next four
    // give 16, 54, 5 and 52, whose 24 bits are "Cat". The line "junk" before the block is passed
    // over.
    text.Append("junk\r\nbegin 644\tmy file.txt\r\n#0V%T\r\n`\r\nend\r\n");
    DataBuffer out;
    Uu uu;
    ASSERT_TRUE(uu.Decode(text, out));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), "Cat");
    EXPECT_STREQ(uu.GetFileName(), "my file.txt");

    torvane::StringBuffer two;
    // The first block ends without a zero-length line, and the second starts in the middle of a
    // line. Its count character stands for 2, so three data characters are enough for "Ca". Files
    // and names share their index.
    two.Append("begin 644 a\n#0V%T\nend\nsome text begin 600 b\n\"0V$\n`\nend\n");
    std::vector<std::unique_ptr<DataBuffer>> files;
    ExtPtrArray names;
    EXPECT_EQ(uu.DecodeAll(two, files, names), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(files[1]->GetData()), files[1]->GetSize()), "Ca");
    EXPECT_EQ(Text(*names.GetAtAs<torvane::StringBuffer>(1)), "b");
    names.DeleteAll();

    // "begin " inside a name is part of the name, and a block may start on a line where an
    // earlier "begin " was no block.
    torvane::StringBuffer inName;
    // In "we begin begin 600 c" the first "begin " is followed by a word and not a mode, so the
    // search must resume right behind it to find the real block.
    inName.Append("begin 644 how to begin here.txt\n#0V%T\nend\nwe begin begin 600 c\n\"0V$\n`\nend\n");
    std::vector<std::unique_ptr<DataBuffer>> named;
    ExtPtrArray namesInName;
    ASSERT_EQ(uu.DecodeAll(inName, named, namesInName), 2);
    EXPECT_EQ(Text(*namesInName.GetAtAs<torvane::StringBuffer>(0)), "how to begin here.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(named[0]->GetData()), named[0]->GetSize()), "Cat");
    EXPECT_EQ(Text(*namesInName.GetAtAs<torvane::StringBuffer>(1)), "c");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(named[1]->GetData()), named[1]->GetSize()), "Ca");
    namesInName.DeleteAll();

    torvane::StringBuffer bad;
    // The mode must be numeric; with "x" there is no block and Decode fails.
    bad.Append("begin x name\nM\n");
    DataBuffer none;
    EXPECT_FALSE(uu.Decode(bad, none));
    torvane::StringBuffer shortLine;
    // M announces 45 bytes, but two characters follow and no end line comes. Decode still reports
    // success with what it has.
    shortLine.Append("begin 644 s\nM0V\n");
    DataBuffer partial;
    EXPECT_TRUE(uu.Decode(shortLine, partial));
}

TEST(ParamString, Tokens)
{
    ParamString tokens;
    // Each quoted string is swapped for a numbered placeholder, so separators inside quotes cannot
    // disturb later splitting. An empty string gets a number too. A line break ends an unclosed
    // string and is itself dropped, which leaves "rest" directly behind placeholder 2.
    tokens.Parse("a=\"x y\"; b=\"\"; c=\"broken\nrest");
    EXPECT_STREQ(tokens.GetText(), "a=<[[0]]>; b=<[[1]]>; c=<[[2]]>rest");
    EXPECT_EQ(Text(*tokens.GetString(0)), "x y");
    EXPECT_EQ(Text(*tokens.GetString(1)), "");
    EXPECT_EQ(tokens.GetString(3), nullptr);
    // Parsing again starts afresh. A quote still open at the end of the input leaves only the
    // placeholder's opening marks.
    tokens.Parse("x=\"open");
    EXPECT_STREQ(tokens.GetText(), "x=<[[");
}

TEST(HtmlHelp, SkeletonAndMeta)
{
    torvane::StringBuffer empty;
    HtmlHelp::EnsureSkeleton(empty);
    EXPECT_EQ(Text(empty), "<html><head></head><body></body></html>");
    torvane::StringBuffer upper;
    // The missing head is inserted and the opening tags are rewritten in lower case, while the
    // closing tags keep their case.
    upper.Append("<HTML><BODY>x</BODY></HTML>");
    HtmlHelp::EnsureSkeleton(upper);
    EXPECT_EQ(Text(upper), "<html><head></head><body>x</BODY></HTML>");
    torvane::StringBuffer meta;
    HtmlHelp::GetMetaCharset("<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=iso-8859-2\">", meta);
    EXPECT_EQ(Text(meta), "iso-8859-2");
    torvane::StringBuffer html;
    html.Append("<head><meta http-equiv=\"Content-Type\" content=\"text/html\"><meta name=x content=\"\">"
                "<meta http-equiv=\"refresh\" content=\"5\"></head>");
    // Taken before the removal: all from the second META tag on must survive unchanged. The
    // Content-Type tag goes even though it names no charset.
    std::string kept = Text(html).substr(Text(html).find("<meta name"));
    HtmlHelp::RemoveMetaContentType(html);
    EXPECT_EQ(Text(html), "<head>" + kept);
    torvane::StringBuffer attribute;
    // Backslashes in a src value come back as forward slashes.
    HtmlHelp::GetAttributeValue("<img src=\"a\\b\\c.png\">", "src", attribute);
    EXPECT_EQ(Text(attribute), "a/b/c.png");
}

// Tags are read as a browser reads them: a quote opens a value only right after '=', and a name
// or a tag inside a value is data. Removing the Content-Type META tags keeps every other byte.
TEST(HtmlHelp, TagsAreReadAsABrowserReadsThem)
{
    // If the apostrophe in O'Brien opened a quoted value, the scan would run on into the next tag
    // and miss its charset.
    const std::string author = "<meta name=author content=O'Brien>";
    const std::string latin = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">";
    torvane::StringBuffer html;
    html.Append((author + latin + "<p title='a > b'>it's</p>").c_str());
    torvane::StringBuffer charset;
    HtmlHelp::GetMetaCharsetOf(html, charset);
    EXPECT_EQ(Text(charset), "iso-8859-1");
    HtmlHelp::RemoveMetaContentType(html);
    EXPECT_EQ(Text(html), author + "<p title='a > b'>it's</p>");

    struct Case {
        const char* tag;
        const char* name;
        const char* value;
    };
    // A name inside another attribute's value is not found, data-src does not count as src, names
    // match in any case, blanks may surround the equals sign, and the first of two equal names
    // wins.
    const Case cases[] = {
        { "<meta name=author content=O'Brien>", "content", "O'Brien" },
        { "<meta name=\"x\" content='http-equiv=\"a\"'>", "http-equiv", "" },
        { "<meta name=\"x\" content='http-equiv=\"a\"'>", "CONTENT", "http-equiv=\"a\"" },
        { "<meta data-src=\"no\" src='yes'>", "src", "yes" },
        { "<img src = \"first\" SRC=\"second\">", "src", "first" },
    };
    for (const Case& c : cases) {
        torvane::StringBuffer value;
        HtmlHelp::GetAttributeValue(c.tag, c.name, value);
        EXPECT_EQ(Text(value), c.value) << c.tag << " " << c.name;
    }
}

TEST(HtmlHelp, CleanTagQuotesEveryValueAndSaysHowItEnded)
{
    // Collects only messages that begin with clean_tag_, by appending, so a row passes only if
    // exactly one such ending is logged. Each row needs a fresh Log.
    struct Log : LogBase {
        bool LogInfo(const char* t) override
        {
            if (std::string(t).rfind("clean_tag_", 0) == 0)
                ended += t;
            return true;
        }
        std::string ended;
    };
    std::string many = "<p";
    for (int i = 0; i < 102; ++i)
        many += " a" + std::to_string(i) + "=v";
    many += ">";
    // Values gain double quotes, or single ones if they contain a double quote, as in q"r.
    // Attributes without a value stay bare, a line break between attributes becomes one blank, and
    // a missing > is added.
    const struct {
        std::string tag;
        std::string cleaned;
        const char* ended;
    } cases[] = {
        { "no tag here", "", "clean_tag_1" },
        { "< br >", "<br>", "clean_tag_2" },
        { "<br>", "<br>", "clean_tag_3" },
        { "<META HTTP-EQUIV=Content-Type CONTENT=\"text/html; charset=iso-8859-2\">",
            "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-2\">", "clean_tag_4" },
        { "<input disabled name=x>", "<input disabled name=\"x\">", "clean_tag_4" },
        { "<input name='a \"b\"'\r\n value=q\"r>", "<input name='a \"b\"' value='q\"r'>", "clean_tag_4" },
        { "<input checked>", "<input checked>", "clean_tag_6" },
        { "<a href=x", "<a href=\"x\">", "clean_tag_3" },
        { many, "", "clean_tag_5" },
    };
    for (const auto& c : cases) {
        Log log;
        torvane::StringBuffer out;
        HtmlHelp::CleanTag(c.tag.c_str(), out, &log);
        // The row with 102 attributes, a0 to a101, does not use its cleaned column; it only
        // requires that the last attribute is absent from the output.
        if (c.tag != many)
            EXPECT_EQ(Text(out), c.cleaned) << c.tag;
        else
            EXPECT_EQ(Text(out).find("a101"), std::string::npos);
        EXPECT_EQ(log.ended, c.ended) << c.tag;
    }
}
