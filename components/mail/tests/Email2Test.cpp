/*
 * Checks how an Email2 message is built, rendered to MIME text, loaded back and cloned. Helpers
 * prepare the data: attachment files go into a temporary folder, seeded byte strings serve as
 * pictures, and WorkedExample joins them into a complete message that several tests share.
 * Rendered text is judged in two ways: against exact strings or a second rendering, and by saving
 * it to a file and comparing what PythonOracle reports with hashes of the expected content.
 * PieceSink receives a rendering in pieces, so that the streamed text can be compared with the
 * whole one or stopped midway.
 */
#include "components/mail/Email2.h"

#include "components/foundation/XString.h"
#include "components/mail/mime/MimeField.h"
#include "components/mail/mime/MimeMessage2.h"
#include "components/mail/tests/MimeTestSupport.h"
#include "platform/testmain/Regex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

using namespace mimetest;

namespace {

// The same length and seed give the same bytes on every run, so a test can call this again to get
// the expected content instead of keeping it. The first five bytes are overwritten without a
// check, so n must be at least 5.
std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = char(generator() & 0xFF);
    // Starts like a JPEG and holds NUL bytes and line-end bytes, the cases that break careless code.
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[2] = '\0';
    bytes[3] = '\r';
    bytes[4] = '\n';
    return bytes;
}

// Returns the field names in the order they appear, up to the first blank line. Names are cut at
// the colon, which also drops the carriage return that getline leaves at the end of the line.
// Lines starting with a tab or blank continue the previous field and are skipped. Without a blank
// line the whole text counts as header.
std::vector<std::string> HeaderNames(const std::string& text)
{
    std::vector<std::string> names;
    std::istringstream in(text.substr(0, text.find("\r\n\r\n")));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '\t' || line[0] == ' ')
            continue;
        names.push_back(line.substr(0, line.find(':')));
    }
    return names;
}

DataBuffer Data(const std::string& text)
{
    DataBuffer data;
    data.Append(text.data(), unsigned(text.size()));
    return data;
}

// The application's e-mail action: body, recipients, attachments, sender, subject.
std::unique_ptr<Email2> WorkedExample(const TempFolder& folder, const std::string& a, const std::string& b,
    const char* subject = "Pictures")
{
    // Written before the attachments are added, because AddFileAttachment is given a path and not
    // the bytes.
    WriteFile(folder.File("a.jpg"), a);
    WriteFile(folder.File("b.jpg"), b);
    auto email = std::make_unique<Email2>(Email2::NewMail::Yes);
    email->SetBody(Data("Here are the pictures.\r\nRegards\r\n"), false);
    email->AddToList("Bob <bob@example.com>", nullptr);
    for (const char* name : { "a.jpg", "b.jpg" }) {
        XString path;
        path.SetFromUtf8(folder.File(name).c_str());
        torvane::StringBuffer type;
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_TRUE(email->AddFileAttachment(path, nullptr, type, nullptr));
        EXPECT_EQ(Text(type), "image/jpeg");
    }
    email->SetFromAddress("alice@example.org");
    Charset none;
    email->SetCharset(none);
    email->SetHeaderField("Subject", subject);
    return email;
}

} // namespace

TEST(Email2, NewEmailHeaderOrderAndMessageId)
{
    // Two messages are created right after each other, so an identifier built from a coarse clock
    // alone would repeat and fail the comparison below.
    Email2 first(Email2::NewMail::Yes);
    Email2 second(Email2::NewMail::Yes);
    std::string text = Render(first);
    EXPECT_EQ(HeaderNames(text), (std::vector<std::string> { "MIME-Version", "Date", "Message-ID", "Content-Type",
                                     "Content-Transfer-Encoding", "X-Mailer", "X-Priority" }));
    torvane::StringBuffer id1, id2;
    ASSERT_TRUE(first.GetHeaderField("Message-ID", id1));
    ASSERT_TRUE(second.GetHeaderField("Message-ID", id2));
    EXPECT_NE(Text(id1), Text(id2));
    // regex_match must cover the whole value, so nothing may stand before the opening bracket or
    // after the closing one.
    EXPECT_TRUE(std::regex_match(Text(id1),
        std::regex("<TORVANE-MID-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}@[^>]+>")));
}

TEST(Email2, WorkedExampleLayoutPythonReadsItAndAttachmentsSurvive)
{
    TempFolder folder;
    std::string a = RandomBytes(20000, 1), b = RandomBytes(777, 2);
    auto email = WorkedExample(folder, a, b);
    EXPECT_EQ(email->GetAttachmentCount(), 2);
    std::string text = RenderForSending(*email);

    // The order shows how the message came about: To precedes From because the recipients were
    // added first, and Subject was set last. The root no longer has the Content-Transfer-Encoding
    // of a new message, as that field now belongs to the parts.
    EXPECT_EQ(HeaderNames(text), (std::vector<std::string> { "MIME-Version", "Date", "Message-ID", "X-Mailer",
                                     "X-Priority", "To", "From", "Return-Path", "Content-Type", "Subject" }));
    // The match refers to positions inside text, so text must stay alive and unchanged until the
    // boundary is copied out below.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match,
        std::regex("\r\nContent-Type: multipart/mixed;\r\n\tboundary=\"(-----_torvane_[0-9a-f]{3}_[0-9a-f]{4}_"
                   "[0-9a-f]{8}\\.[0-9a-f]{8}_\\.MIX)\"\r\n")));
    std::string boundary = match[1];
    // The pattern fixes this length: 14 for the opening up to the second underscore, then
    // 3+1+4+1+8+1+8+1 for the hex groups and their separators, and 4 for ".MIX", 45 in total.
    EXPECT_EQ(boundary.size(), 45u);
    std::string body = text.substr(text.find("\r\n\r\n") + 4);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix: the
    // preamble, the first delimiter and the text part must open the body with nothing in between.
    EXPECT_EQ(body.rfind("This is a multi-part message in MIME format.\r\n\r\n--" + boundary + "\r\n"
                         "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                         "Here are the pictures.",
                  0),
        0u);
    for (const char* name : { "a.jpg", "b.jpg" })
        EXPECT_NE(text.find(std::string("--") + boundary + "\r\nContent-Type: image/jpeg;\r\n\tname=\"" + name
                      + "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n\t filename=\""
                      + name + "\"\r\n\r\n"),
            std::string::npos)
            << name;
    // The closing delimiter adds six characters to the boundary: two dashes before it, two after
    // it and the line end. Nothing may follow it.
    EXPECT_EQ(text.substr(text.size() - boundary.size() - 6), "--" + boundary + "--\r\n");

    std::string path = folder.File("sent.eml");
    WriteFile(path, text);
    std::string oracle = PythonOracle(path);
    // The text is expected with plain line feeds: 22 characters, a line feed, 7 characters and a
    // line feed make 31 bytes, where the body set had 33. The pictures must come back with their
    // exact bytes and sizes, so a converted line end or a cut at a NUL byte inside them would
    // change the hash.
    EXPECT_EQ(LeafLines(oracle),
        "multipart multipart/mixed\n"
        "leaf text/plain '' " + Sha256("Here are the pictures.\nRegards\n", folder) + " 31\n"
        "leaf image/jpeg 'a.jpg' " + Sha256(a, folder) + " 20000\n"
        "leaf image/jpeg 'b.jpg' " + Sha256(b, folder) + " 777\n");
    EXPECT_NE(oracle.find("header Subject 'Pictures'"), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("defects 0"), std::string::npos) << oracle;
}

TEST(Email2, CloneRendersByteForByteAndKeepsBcc)
{
    TempFolder folder;
    auto email = WorkedExample(folder, RandomBytes(5000, 3), RandomBytes(3000, 4),
        "Grüße, Привет и ελληνικά 日本語");
    // The hidden recipient is stored twice, in the Bcc list and as a TVX- field. The clone must
    // bring back the list with one entry, while the text for sending must show neither the field
    // nor the address.
    email->AddBccList("hidden@example.net", nullptr);
    email->SetHeaderField("TVX-Bcc", "hidden@example.net");
    std::string first = Render(*email);
    EXPECT_EQ(Render(*email), first) << "rendering twice must not change the text";
    std::unique_ptr<Email2> clone(email->Clone(nullptr));
    ASSERT_TRUE(clone);
    EXPECT_EQ(Render(*clone), first);
    EXPECT_EQ(clone->GetBccCount(), 1);
    // A copy of the copy reveals state that the first clone lost but that its own rendering did
    // not show.
    std::unique_ptr<Email2> again(clone->Clone(nullptr));
    EXPECT_EQ(Render(*again), first);
    std::string sent = RenderForSending(*clone);
    EXPECT_EQ(sent.find("TVX-"), std::string::npos);
    EXPECT_EQ(sent.find("hidden@"), std::string::npos);
    // Proves that the full rendering does contain the field, so its absence from the sent text is
    // not a trivial result.
    EXPECT_NE(first.find("TVX-Bcc"), std::string::npos);
}

// The copy made member by member renders exactly as the copy made by rendering and loading back
// did, for messages built here and for messages other mailers wrote.
TEST(Email2, CloneByMembersRendersAsCloneByRendering)
{
    TempFolder folder;
    std::vector<std::unique_ptr<Email2>> messages;
    messages.push_back(WorkedExample(folder, RandomBytes(5000, 5), RandomBytes(70000, 6), "Grüße, Привет 日本語"));
    messages.back()->AddBccList("hidden@example.net", nullptr);
    messages.back()->SetHeaderField("TVX-ReturnReceipt", "YES");
    auto latin = std::make_unique<Email2>(Email2::NewMail::Yes);
    // E9 and E8 followed by ASCII are not valid UTF-8, so this body reaches SetBody as single-byte
    // text, unlike the UTF-8 body of the next message.
    latin->SetBody(Data("caf\xE9 cr\xE8me\r\n.dot line\r\n"), false);
    latin->AddTo("Jörg Ünlü", "jorg@example.com");
    messages.push_back(std::move(latin));
    auto alternative = std::make_unique<Email2>(Email2::NewMail::Yes);
    alternative->SetBody(Data("Plain caf\xC3\xA9\r\n"), false);
    alternative->ConvertToAlternative();
    alternative->SetHtmlBody(Data("<p>HTML caf\xC3\xA9</p>"));
    messages.push_back(std::move(alternative));
    for (const char* name : { "python-alternative-related.eml", "python-charsets.eml", "rfc2046-simple.eml",
             "rfc2047-words.eml", "rfc2049-complex.eml", "rfc2231-parameters.eml", "uuencoded-body.eml" }) {
        std::string text = ReadFile(std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/data/mime/" + name);
        ASSERT_FALSE(text.empty()) << name;
        messages.emplace_back(Email2::LoadFromMimeText(Buffer(text), false, false, nullptr, nullptr));
    }
    // The index printed on failure identifies the message: 0 to 2 are the ones built above, 3 to 9
    // the loaded files in the order of the list.
    for (size_t i = 0; i < messages.size(); ++i) {
        Email2& email = *messages[i];
        std::unique_ptr<Email2> byMembers(email.Clone(nullptr));
        std::unique_ptr<Email2> byRendering(email.CloneByRendering(nullptr));
        ASSERT_TRUE(byMembers && byRendering) << i;
        // Comparing inside EXPECT_TRUE keeps a failure to one printed text; EXPECT_EQ would print
        // both, and the first message carries a 70000-byte attachment.
        EXPECT_TRUE(Render(*byMembers) == Render(*byRendering)) << i << "\n" << Render(*byMembers);
        EXPECT_TRUE(RenderForSending(*byMembers) == RenderForSending(*byRendering)) << i;
        EXPECT_EQ(byMembers->GetBccCount(), byRendering->GetBccCount()) << i;
    }
}

namespace {

// Keeps every write apart; stops the rendering once `limit` bytes have come.
class PieceSink : public MimeSink {
public:
    // Stores the piece first and then decides, so the piece that reaches the limit is kept and its
    // call is the first to return false. With a limit of 300 and pieces of 200 bytes, the second
    // call returns false with 400 bytes held. The size never shrinks, so the sink stays stopped,
    // and a caller that ignores the result is counted in writesAfterStop.
    bool Write(const char* bytes, size_t n) override
    {
        if (stopped)
            ++writesAfterStop;
        pieces.emplace_back(bytes, n);
        size += n;
        stopped = size >= limit;
        return !stopped;
    }
    std::string Joined() const
    {
        std::string all;
        for (const std::string& piece : pieces)
            all += piece;
        return all;
    }
    std::vector<std::string> pieces;
    // The largest size_t value as the default limit means that a sink runs to the end unless a
    // test lowers it.
    size_t size = 0, limit = size_t(-1);
    bool stopped = false;
    int writesAfterStop = 0;
};

// Messages whose text has every kind of seam: multipart trees, attachments longer than one base64
// slice, words for non-ASCII header values, lines starting with '.', texts with and without a
// final line break, bare CR and LF, quoted-printable parts and messages other mailers wrote.
std::vector<std::unique_ptr<Email2>> SeamMessages(const TempFolder& folder)
{
    std::vector<std::unique_ptr<Email2>> messages;
    // The two sizes reach different cases. 200001 bytes become 266668 base64 characters before
    // line breaks, far more than one slice should hold. 57 bytes become exactly 76 characters,
    // which is one full MIME base64 line with no padding.
    messages.push_back(WorkedExample(folder, RandomBytes(200001, 11), RandomBytes(57, 12), "Grüße, Привет 日本語"));
    auto dots = std::make_unique<Email2>(Email2::NewMail::Yes);
    // Holds a line that is a single dot, a line that already starts with two dots, and a last line
    // without a line break.
    dots->SetBody(Data(".starts\r\n.\r\n..two\r\nmid . dot\r\n.no end"), false);
    dots->AddTo("Jörg Ünlü", "jorg@example.com");
    dots->SetHeaderField("Subject", ".dot subject ελληνικά");
    messages.push_back(std::move(dots));
    auto edges = std::make_unique<Email2>(Email2::NewMail::Yes);
    // The blank before the line end matters too: quoted-printable must encode it, since a trailing
    // blank may be lost in transport.
    edges->SetBody(Data("bare\rcr\nbare lf\r\n\r\n\r\ncaf\xE9 trailing blank \r\n"), false);
    WriteFile(folder.File("notes.txt"), ".text attachment\r\nline\n.dot\r\n");
    XString path;
    path.SetFromUtf8(folder.File("notes.txt").c_str());
    torvane::StringBuffer type;
    EXPECT_TRUE(edges->AddFileAttachment(path, nullptr, type, nullptr));
    messages.push_back(std::move(edges));
    auto alternative = std::make_unique<Email2>(Email2::NewMail::Yes);
    alternative->SetBody(Data("Plain caf\xC3\xA9\r\n"), false);
    alternative->ConvertToAlternative();
    alternative->SetHtmlBody(Data("<p>HTML caf\xC3\xA9</p>"));
    messages.push_back(std::move(alternative));
    // A message with no body, recipient or subject set, the smallest one a rendering has to
    // handle.
    messages.push_back(std::make_unique<Email2>(Email2::NewMail::Yes));
    for (const char* name : { "python-alternative-related.eml", "rfc2047-words.eml", "rfc2049-complex.eml" }) {
        std::string text = ReadFile(std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/data/mime/" + name);
        EXPECT_FALSE(text.empty()) << name;
        messages.emplace_back(Email2::LoadFromMimeText(Buffer(text), false, false, nullptr, nullptr));
    }
    return messages;
}

} // namespace

// The text written piece by piece is the rendered text, byte for byte, and a sink that stops
// ends the rendering at once.
TEST(Email2, StreamedRenderingIsTheRenderedText)
{
    TempFolder folder;
    auto messages = SeamMessages(folder);
    for (size_t i = 0; i < messages.size(); ++i) {
        Email2& email = *messages[i];
        // A null prefix renders the message with its internal fields; "TVX-" gives the form for
        // sending. The cast is needed because a bare nullptr and a string literal in one braced
        // list have no common type to deduce.
        for (const char* skip : { static_cast<const char*>(nullptr), "TVX-" }) {
            torvane::StringBuffer whole;
            email.Render(&email, whole, skip, nullptr, 0, false);
            PieceSink sink;
            EXPECT_TRUE(email.RenderTo(&email, sink, skip, nullptr, 0, false)) << i;
            EXPECT_TRUE(sink.Joined() == Text(whole)) << i << (skip ? " for sending" : "") << "\n" << sink.Joined();
            // Even the message without content must come in more than one piece, which a rendering
            // that builds the whole text and writes it once would not do.
            EXPECT_GT(sink.pieces.size(), 1u) << i;
        }
    }
    // The big attachment goes in slices; none of them holds the encoded attachment whole.
    PieceSink sink;
    ASSERT_TRUE(messages[0]->RenderTo(messages[0].get(), sink, nullptr, nullptr, 0, false));
    size_t largest = 0;
    for (const std::string& piece : sink.pieces)
        largest = std::max(largest, piece.size());
    // The attachment alone encodes to over 266000 characters, so a largest piece below 100000
    // proves that it was split.
    EXPECT_LT(largest, 100000u);
    // A limit of 1 stops at the first write that carries bytes, while 150000 falls inside the
    // encoded big attachment, so the stop must also be passed on from the middle of the encoding
    // loop.
    for (size_t limit : { size_t(1), size_t(300), size_t(150000) }) {
        PieceSink stopping;
        stopping.limit = limit;
        EXPECT_FALSE(messages[0]->RenderTo(messages[0].get(), stopping, nullptr, nullptr, 0, false)) << limit;
        EXPECT_EQ(stopping.writesAfterStop, 0) << limit;
    }
}

// A copy holds no second copy of the bodies, and a change to either side stays on that side.
TEST(Email2, CloneSharesBodiesUntilOneSideChangesThem)
{
    TempFolder folder;
    std::string a = RandomBytes(30000, 21);
    auto email = WorkedExample(folder, a, RandomBytes(100, 22));
    std::string before = Render(*email);
    std::unique_ptr<Email2> clone(email->Clone(nullptr));
    ASSERT_TRUE(clone);
    ASSERT_EQ(clone->GetNumParts(), email->GetNumParts());
    // These are addresses, not contents: equal pointers show that clone and original read the same
    // storage. The equal part counts asserted above make the index valid for both messages.
    for (int i = 0; i < email->GetNumParts(); ++i)
        EXPECT_EQ(clone->GetPart(i)->Body().GetData(), email->GetPart(i)->Body().GetData()) << i;
    clone->SetBody(Data("Changed in the copy.\r\n"), false);
    EXPECT_EQ(Render(*email), before);
    EXPECT_NE(Render(*clone).find("Changed in the copy."), std::string::npos);
    // A new clone is needed because the first has been changed. This time the original is
    // modified, to show that the separation works in both directions.
    std::unique_ptr<Email2> second(email->Clone(nullptr));
    email->SetBody(Data("Changed in the original.\r\n"), false);
    EXPECT_NE(Render(*second).find("Here are the pictures."), std::string::npos);
    EXPECT_EQ(Render(*second).find("Changed in the original."), std::string::npos);
    // GetBodyDataRef hands out a buffer that the caller may write to, so the part must have its
    // own bytes by the time Append runs. Part 0 is the text and part 1 is a.jpg: the clone grows
    // to 30001 bytes while the original stays at 30000.
    DataBuffer* body = second->GetPart(1)->GetBodyDataRef();
    ASSERT_NE(body, nullptr);
    body->Append("!", 1);
    EXPECT_EQ(email->GetPart(1)->Body().GetSize(), a.size());
    EXPECT_EQ(second->GetPart(1)->Body().GetSize(), a.size() + 1);
}

TEST(Email2, SubjectsAndNamesInSeveralScriptsLoseNoCharacter)
{
    TempFolder folder;
    // Latin-1 text first would once fix the charset; later text in other scripts must survive.
    Email2 email(Email2::NewMail::Yes);
    email.SetBody(Data("café\r\n"), false);
    // The second call replaces the body. The oracle must later report a single text leaf holding
    // this text, including the Cyrillic letters that Latin-1 cannot express.
    email.SetBody(Data("café и кофе\r\n"), false);
    email.AddTo("Jörg Ünlü", "jorg@example.com");
    // The name carries a line break followed by what looks like a header field. The words may
    // survive within the name, but they must not begin a line, which is what the search for
    // "\r\nBcc:" checks.
    email.AddTo("Dr. \"Quote\" Man\r\nBcc: evil@example.com", "q@example.com");
    email.SetHeaderField("Subject", "Ελληνικά, русский, 中文 and café");
    std::string text = RenderForSending(email);
    EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
    std::string path = folder.File("scripts.eml");
    WriteFile(path, text);
    std::string oracle = PythonOracle(path);
    EXPECT_NE(oracle.find("header Subject 'Ελληνικά, русский, 中文 and café'"), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("Jörg Ünlü <jorg@example.com>"), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("q@example.com"), std::string::npos) << oracle;
    // The size is counted in UTF-8 bytes, 18 for these 12 characters, and the line end is a single
    // line feed.
    std::string body = "café и кофе\n";
    EXPECT_EQ(LeafLines(oracle), "leaf text/plain '' " + Sha256(body, folder) + " " + std::to_string(body.size()) + "\n")
        << oracle;
    std::unique_ptr<Email2> clone(email.Clone(nullptr));
    EXPECT_EQ(Render(*clone), Render(email));
}

TEST(Email2, AttachmentFileNamesWithQuotesAndBreaksStayInsideTheirParameter)
{
    TempFolder folder;
    // The file is created under this name, so the test needs a file system that permits quotes in
    // file names.
    std::string name = "odd \"name\".jpg";
    WriteFile(folder.File(name), "JPEGDATA");
    Email2 email(Email2::NewMail::Yes);
    email.SetBody(Data("see attachment"), false);
    XString path;
    path.SetFromUtf8(folder.File(name).c_str());
    torvane::StringBuffer type;
    ASSERT_TRUE(email.AddFileAttachment(path, nullptr, type, nullptr));
    std::string text = RenderForSending(email);
    std::string file = folder.File("names.eml");
    WriteFile(file, text);
    std::string oracle = PythonOracle(file);
    EXPECT_NE(oracle.find("leaf image/jpeg 'odd \"name\".jpg'"), std::string::npos) << oracle;
    std::unique_ptr<Email2> loaded(Email2::LoadFromMimeText(Buffer(text), false, false, nullptr, nullptr));
    ASSERT_EQ(loaded->GetNumParts(), 2);
    EXPECT_EQ(loaded->GetPart(1)->Filename(), name);
    // Loading undoes the escaping of the quotes and rendering applies it again, so the two must
    // agree for the text to come out unchanged.
    EXPECT_EQ(Render(*loaded), text);
}

TEST(Email2, AttachmentTypesAndEncodings)
{
    // The cases cover an extension in capitals, a double extension where the last one decides, and
    // names whose extension is absent, unknown or a bare asterisk, which fall back to
    // application/octet-stream. The text file gets quoted-printable, the others base64.
    struct Case {
        const char* file;
        const char* type;
        const char* encoding;
    } cases[] = {
        { "photo.JPG", "image/jpeg", "base64" },
        { "archive.tar.gz", "application/x-gzip", "base64" },
        { "noextension", "application/octet-stream", "base64" },
        { "x.*", "application/octet-stream", "base64" },
        { "notes.txt", "text/plain", "quoted-printable" },
        { "data.unknownext", "application/octet-stream", "base64" },
    };
    TempFolder folder;
    for (const Case& c : cases) {
        WriteFile(folder.File(c.file), "content");
        std::unique_ptr<Email2> part(Email2::NewAttachmentFromFile(folder.File(c.file).c_str(), nullptr, nullptr));
        ASSERT_TRUE(part) << c.file;
        EXPECT_EQ(part->ContentType(), c.type) << c.file;
        EXPECT_EQ(part->TransferEncoding(), c.encoding) << c.file;
        EXPECT_EQ(part->Filename(), c.file);
    }
    // A file that cannot be found yields null and no empty part, so callers have to test the
    // result.
    EXPECT_EQ(Email2::NewAttachmentFromFile(folder.File("missing.jpg").c_str(), nullptr, nullptr), nullptr);
    // With no name, type or data there is still a usable part, with a default name and the general
    // binary type.
    std::unique_ptr<Email2> data(Email2::NewAttachmentFromData(nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(data->Filename(), "attach.dat");
    EXPECT_EQ(data->ContentType(), "application/octet-stream");
}

TEST(Email2, BodyCharsetChoiceAndLatin1RoundTrip)
{
    Email2 latin(Email2::NewMail::Yes);
    // The UTF-8 pair C3 A9 is the letter U+00E9, which Latin-1 holds as the single byte E9. The
    // body is therefore labelled iso-8859-1, code page 28591, and quoted-printable writes the
    // letter as "=E9".
    latin.SetBody(Data("caf\xC3\xA9"), false);
    Charset charset;
    latin.GetCharset(charset);
    EXPECT_EQ(charset.GetCodePage(), 28591);
    std::string text = Render(latin);
    EXPECT_NE(text.find("charset=\"iso-8859-1\""), std::string::npos);
    EXPECT_NE(text.find("caf=E9"), std::string::npos);

    Email2 other(Email2::NewMail::Yes);
    // These two characters do not exist in Latin-1, so the choice falls to UTF-8, code page 65001.
    other.SetBody(Data("\xE6\x97\xA5\xE6\x9C\xAC"), false);
    other.GetCharset(charset);
    EXPECT_EQ(charset.GetCodePage(), 65001);
}

TEST(Email2, HeaderFieldOperations)
{
    Email2 email(Email2::NewMail::Yes);
    // Line breaks are removed and not replaced by a blank, so the value cannot start a new header
    // line.
    email.SetHeaderField("Subject", "one\r\ntwo");
    torvane::StringBuffer subject;
    email.GetSubject(subject);
    EXPECT_EQ(Text(subject), "onetwo");
    // Setting Content-Type as an ordinary field leaves the type as it was, so it cannot come to
    // disagree with the body.
    email.SetHeaderField("Content-Type", "text/html");
    torvane::StringBuffer type;
    email.GetContentType(type);
    EXPECT_EQ(Text(type), "text/plain");
    email.SetHeaderField("From", "John <john@example.com>");
    torvane::StringBuffer from;
    email.GetHeaderField("From", from);
    // The name travels as a UTF-8 word and is held decoded.
    EXPECT_EQ(Text(from), "\"John\" <john@example.com>");
    torvane::StringBuffer path;
    email.GetReversePath(path);
    EXPECT_EQ(Text(path), "john@example.com");

    // Without a From the reverse path is the Reply-To address alone, whatever name it carries.
    for (const char* replyTo : { "<r@example.com>", "John Smith <r@example.com>", "\"Smith, John\" <r@example.com>" }) {
        Email2 replyOnly;
        replyOnly.SetHeaderField("Reply-To", replyTo);
        // The buffer still holds the address from the previous call, so the exact comparison also
        // shows that GetReversePath replaces its output. In the last case the comma inside the
        // quotes must not split the address.
        replyOnly.GetReversePath(path);
        EXPECT_EQ(Text(path), "r@example.com") << replyTo;
    }

    EXPECT_EQ(email.AddToList("a@x.com, A@X.com, b@y.com", nullptr), 3);
    EXPECT_EQ(email.GetToCount(), 2);
    EXPECT_FALSE(email.AddTo("name", ""));
    // An address with a line break is refused outright, not shortened to its first part, and the
    // count stays at 2.
    EXPECT_FALSE(email.AddTo("name", "c@z.com\r\n<evil@example.com>"));
    EXPECT_EQ(email.GetToCount(), 2);
}

TEST(Email2, EstimateSizeAndCodePageRules)
{
    Email2 node;
    for (const char* name : { "A", "B", "C", "D", "E", "F", "G" })
        node.SetHeaderField(name, "v");
    std::string body(1000, 'x');
    node.SetBody(Data(body), false);
    node.RemoveHeaderField("Content-Transfer-Encoding");
    node.SetSignOnSend(true);
    node.SetEncryptOnSend(true);
    // The exact figure is pinned, so a change to the way the estimate is computed shows up here
    // even if the new result is close.
    EXPECT_EQ(node.EstimateSize(), 4275u);
    for (int cp : { 0, 1252, 28591, 65001 })
        EXPECT_FALSE(IsBase64CodePage(cp)) << cp;
    // Multi-byte East Asian code pages, UTF-16 and UTF-7 take base64; the single-byte pages and
    // UTF-8 above do not.
    for (int cp : { 932, 936, 949, 950, 1200, 65000 })
        EXPECT_TRUE(IsBase64CodePage(cp)) << cp;
    torvane::StringBuffer word;
    // The charset name decides the encoding letter: Shift_JIS gives B although "x" is plain ASCII.
    // Its byte 78 splits into the six-bit values 30 and 0, hence "eA" and two padding signs.
    EncodeWordByCharset(reinterpret_cast<const unsigned char*>("x"), 1, "Shift_JIS", word);
    EXPECT_EQ(Text(word), "=?Shift_JIS?B?eA==?=");
}

TEST(Email2, LoadingCombinesPlainAndHtmlIntoAlternative)
{
    const std::string two = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                            "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                            "--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--b--\r\n";
    std::unique_ptr<Email2> pair(Email2::LoadFromMimeText(Buffer(two), false, false, nullptr, nullptr));
    // With nothing but the two texts inside, the root itself turns from mixed into alternative and
    // no extra level is added.
    EXPECT_EQ(pair->ContentType(), "multipart/alternative");
    const std::string three = "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                              "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
                              "--b\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n"
                              "--b\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; "
                              "filename=\"x.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n--b--\r\n";
    std::unique_ptr<Email2> mixed(Email2::LoadFromMimeText(Buffer(three), false, false, nullptr, nullptr));
    // The third part keeps the outer container, so the two texts move down into a new alternative
    // at index 0 and the PDF follows at index 1. Only the PDF counts as an attachment.
    ASSERT_EQ(mixed->GetNumParts(), 2);
    EXPECT_EQ(mixed->GetPart(0)->ContentType(), "multipart/alternative");
    EXPECT_EQ(mixed->GetPart(0)->GetNumParts(), 2);
    EXPECT_EQ(mixed->GetAttachmentCount(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mixed->GetPart(1)->Body().GetData()),
                  mixed->GetPart(1)->Body().GetSize()),
        "%PDF");

    const std::string single = "Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=a.pdf\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\nJVBERg==\r\n";
    // A message that consists of one attachment gets a multipart/mixed root, with a text part
    // placed before the file, so code that expects the body at index 0 finds one.
    std::unique_ptr<Email2> wrapped(Email2::LoadFromMimeText(Buffer(single), false, false, nullptr, nullptr));
    EXPECT_EQ(wrapped->ContentType(), "multipart/mixed");
    ASSERT_EQ(wrapped->GetNumParts(), 2);
    EXPECT_EQ(wrapped->GetPart(0)->ContentType(), "text/plain");
    EXPECT_EQ(wrapped->GetPart(1)->Filename(), "a.pdf");
}

TEST(Email2, PlainAndHtmlAlternativeWithAttachmentRoundTrips)
{
    TempFolder folder;
    Email2 email(Email2::NewMail::Yes);
    email.SetBody(Data("Plain caf\xC3\xA9\r\n"), false);
    email.ConvertToAlternative();
    email.SetHtmlBody(Data("<p>HTML caf\xC3\xA9</p>"));
    WriteFile(folder.File("pic.png"), RandomBytes(300, 9));
    XString path;
    path.SetFromUtf8(folder.File("pic.png").c_str());
    torvane::StringBuffer type;
    // Adding a file to an alternative must not make it a third alternative: the pair moves down
    // one level under a new mixed root. Both body getters must still find their parts there.
    ASSERT_TRUE(email.AddFileAttachment(path, nullptr, type, nullptr));
    email.SetHeaderField("Subject", "Alternatives");
    ASSERT_EQ(email.ContentType(), "multipart/mixed");
    ASSERT_EQ(email.GetPart(0)->ContentType(), "multipart/alternative");
    EXPECT_NE(email.GetHtmlBodyPart(), nullptr);
    EXPECT_NE(email.GetPlainBodyPart(), nullptr);

    std::string text = Render(email);
    EXPECT_EQ(text.find("multipart/alternative;\r\n\tboundary") == std::string::npos, false) << text;
    std::string file = folder.File("alt.eml");
    WriteFile(file, text);
    std::string oracle = PythonOracle(file);
    EXPECT_NE(oracle.find("multipart multipart/alternative"), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("leaf text/plain '' " + Sha256("Plain caf\xC3\xA9\n", folder)), std::string::npos) << oracle;
    EXPECT_NE(oracle.find("leaf text/html ''"), std::string::npos) << oracle;
    // The picture is generated again from the same length and seed, which gives the bytes written
    // to the file above.
    EXPECT_NE(oracle.find("leaf image/png 'pic.png' " + Sha256(RandomBytes(300, 9), folder)), std::string::npos)
        << oracle;
    EXPECT_NE(oracle.find("defects 0"), std::string::npos) << oracle;
    std::unique_ptr<Email2> clone(email.Clone(nullptr));
    EXPECT_EQ(Render(*clone), text);
}

TEST(Email2, EightBitPlainAlternativeKeepsItsCharset)
{
    Email2 email(Email2::NewMail::Yes);
    // HTML comes first here, and the plain text is set after the conversion, so SetBody has to
    // direct it to the plain part of the alternative.
    email.SetBody(Data("<p>x</p>"), true);
    email.ConvertToAlternative();
    // The literal is split because "e" is a hex digit: written together, it would be read as part
    // of the \x9F escape.
    email.SetBody(Data("Gr\xC3\xBC\xC3\x9F" "e"), false);
    Email2* plain = email.GetPlainBodyPart();
    ASSERT_NE(plain, nullptr);
    Charset charset;
    plain->GetCharset(charset);
    EXPECT_NE(charset.GetCodePage(), 0);
    TempFolder folder;
    std::string path = folder.File("alt.eml");
    WriteFile(path, Render(email));
    // The hash is taken over the UTF-8 form, so it matches only if the charset declared for the
    // part agrees with the bytes written in it.
    EXPECT_NE(PythonOracle(path).find("leaf text/plain '' " + Sha256("Gr\xC3\xBC\xC3\x9F" "e", folder)),
        std::string::npos)
        << Render(email);
}
