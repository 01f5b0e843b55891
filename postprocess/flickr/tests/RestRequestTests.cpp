// The REST request builder: field order, the outcome of a call against the fake service, and the
// reply readers.

#include "FlickrFake.h"

#include "platform/base/Unicode.h"
#include "postprocess/flickr/FlickrClient.h"
#include "postprocess/flickr/RestRequest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace flickrtest;

namespace {

// Flattens each field to "name=value" in the order the request holds it, so comparing one vector
// checks names, values and order together.
std::vector<std::string> names(const CRestRequest& request)
{
    std::vector<std::string> out;
    for (const DataParam& param : request.GetParams())
        out.push_back(Utf16ToUtf8(param.name) + "=" + Utf16ToUtf8(param.value));
    return out;
}

// Lets a test put a reply in place without a call.
class ReplyHolder : public CRestRequest {
public:
    // Going through SetReplyText puts the text where the reply readers look, so they can be tested
    // on any text without a server.
    explicit ReplyHolder(std::u16string reply) { SetReplyText(std::move(reply)); }
};

}

// Sorting is by name alone and stable. In the second case "a", "a" and "A" compare equal, so they
// stay as 1, 3, 4 in the order added, and "b=2" moves behind them.
TEST(RestRequest, FieldsStaySortedByNameWithoutCaseAndEqualNamesKeepTheirOrder)
{
    struct Case {
        std::vector<std::string> added; // name=value, in the order added
        std::vector<std::string> listed;
    };
    const std::vector<Case> cases = {
        { { "tags=t", "api_key=k", "Hidden=1", "auth_token=a" }, { "api_key=k", "auth_token=a", "Hidden=1", "tags=t" } },
        { { "a=1", "b=2", "a=3", "A=4" }, { "a=1", "a=3", "A=4", "b=2" } },
        // Only A-Z fold: "_" (0x5F) sorts before every lower-case letter, and so before "A" folded.
        { { "ab=1", "a_=2", "A=3", "a=4", "B=5", "_=6" }, { "_=6", "A=3", "a=4", "a_=2", "ab=1", "B=5" } },
        { { "perms=write", "frob=f", "api_sig=s", "api_key=k" }, { "api_key=k", "api_sig=s", "frob=f", "perms=write" } },
    };
    for (const Case& c : cases) {
        CRestRequest request;
        for (const std::string& field : c.added) {
            // The split is at the first '=', so a value could hold more of them. AddParam takes
            // the value first and the name second, the reverse of the text form.
            std::size_t equals = field.find('=');
            request.AddParam(Utf8ToUtf16(field.substr(equals + 1)), Utf8ToUtf16(field.substr(0, equals)));
        }
        EXPECT_EQ(names(request), c.listed);
    }
    // A photo file is kept in a list of its own under the fixed field name "photo", and
    // ClearParams must empty both lists, or a reused request would send the old file again.
    CRestRequest request;
    request.AddParam(u"v", u"n");
    request.AddPhotoFile(u"/tmp/x.jpg");
    ASSERT_EQ(request.GetFiles().size(), 1u);
    EXPECT_EQ(request.GetFiles()[0].name, u"photo");
    request.ClearParams();
    EXPECT_TRUE(request.GetParams().empty());
    EXPECT_TRUE(request.GetFiles().empty());
}

TEST(RestRequest, EachOutcomeKeepsItsOwnTextAndA404CarriesItsStatusLineAndBody)
{
    ASSERT_GT(FakePort(), 0);
    ResetFake();
    CRestRequest request;
    request.AddParam(u"flickr.test.echo", u"method");
    // The fake refuses the unsigned call with status 200: a reply for the builder.
    ASSERT_EQ(request.SendRequest(u"127.0.0.1", u"/services/rest/", false, FakePort()), 0);
    // Kept to compare with later: a failed call must leave the last good reply in place.
    std::u16string firstReply = request.GetReplyText();
    EXPECT_NE(firstReply.find(u"stat=\"fail\""), std::u16string::npos);
    EXPECT_EQ(request.GetErrorText(), u"");

    ScriptFake({ { "rest", "404" } });
    // An HTTP error status gives code 6. The error text is the status line with the body joined
    // directly to it, with no separator, which is why the expected text is two adjacent literals.
    EXPECT_EQ(request.SendRequest(u"127.0.0.1", u"/services/rest/", false, FakePort()), 6);
    EXPECT_EQ(request.GetErrorText(), u"HTTP/1.1 404 Not Found" u"scripted failure 404");
    EXPECT_EQ(request.GetReplyText(), firstReply);

    // The second failure replaces the error text of the first instead of adding to it.
    EXPECT_EQ(request.SendRequest(u"127.0.0.1", u"/services/nothing-here", false, FakePort()), 6);
    EXPECT_EQ(request.GetErrorText(), u"HTTP/1.1 404 Not Found" u"no such page");

    int closed = RefusedLoopbackPort();
    ASSERT_GT(closed, 0);
    // A refused connection gives 1, not 6, because no HTTP status ever came back.
    EXPECT_EQ(request.SendRequest(u"127.0.0.1", u"/services/rest/", false, closed), 1);
    EXPECT_NE(request.GetErrorText(), u"");
    // Leaving out the first letter lets both "Connect" and "connect" match.
    EXPECT_NE(request.GetErrorText().find(u"onnect"), std::u16string::npos) << Utf16ToUtf8(request.GetErrorText());
    EXPECT_EQ(request.GetReplyText(), firstReply);

    // A success replaces the reply and leaves the last error text.
    std::u16string lastError = request.GetErrorText();
    // The request was not cleared, so this field joins "method". The scripted 404 was used up by
    // the first call after it was set, and the fake answers normally again.
    request.AddParam(kFlickrApiKey, u"api_key");
    ASSERT_EQ(request.SendRequest(u"127.0.0.1", u"/services/rest/", false, FakePort()), 0);
    EXPECT_NE(request.GetReplyText(), firstReply);
    EXPECT_NE(request.GetReplyText().find(u"Invalid signature"), std::u16string::npos);
    EXPECT_EQ(request.GetErrorText(), lastError);

    // Three calls reached this path: the first, the scripted 404 and the last. The one to the
    // closed port never arrived, and "nothing-here" is another path.
    std::vector<FakeRequest> seen = FakeRequestsTo("/services/rest/");
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].params, (std::vector<std::pair<std::string, std::string>> { { "method", "flickr.test.echo" } }));
    EXPECT_EQ(seen[0].signature, "none");
}

TEST(RestRequest, AFileThatCannotBeReadSendsNothing)
{
    // The fake must be running, or the empty request list at the end would prove nothing.
    ASSERT_GT(FakePort(), 0);
    ResetFake();
    CRestRequest request;
    request.AddParam(u"t", u"tags");
    request.AddPhotoFile(u"/nonexistent/folder/photo.jpg");
    // The code is the same 1 as for a refused connection; the file's path in the error text tells
    // the two apart.
    EXPECT_EQ(request.SendRequest(u"127.0.0.1", u"/services/upload", true, FakePort()), 1);
    EXPECT_NE(request.GetErrorText().find(u"/nonexistent/folder/photo.jpg"), std::u16string::npos);
    EXPECT_TRUE(FakeRequestsTo("/services/upload").empty());
}

TEST(RestRequest, RepliesAreReadBreadthFirstAndAnythingElseGivesEmptyText)
{
    // The inner frob comes first in the text but lies one level deeper, so a depth-first search
    // would return "inner". A missing element or attribute reads as empty text, which a caller
    // cannot tell from one that is there but empty.
    ReplyHolder reply(u"<rsp stat=\"ok\"><deep><frob>inner</frob></deep><frob>outer</frob>"
                      u"<user nsid=\"1@N0\" username=\"u &amp; me\"/></rsp>");
    EXPECT_EQ(reply.GetReplyElementText(u"frob"), u"outer");
    EXPECT_EQ(reply.GetReplyUserAttribute(u"nsid"), u"1@N0");
    EXPECT_EQ(reply.GetReplyUserAttribute(u"username"), u"u & me");
    EXPECT_EQ(reply.GetReplyUserAttribute(u"fullname"), u"");
    EXPECT_EQ(reply.GetReplyElementAttribute(u"rsp", u"stat"), u"ok");
    EXPECT_EQ(reply.GetReplyElementText(u"token"), u"");

    for (const char16_t* text : { u"", u"not xml at all", u"<<<>>>" }) {
        ReplyHolder broken(text);
        EXPECT_EQ(broken.GetReplyElementText(u"frob"), u"") << Utf16ToUtf8(text);
        EXPECT_EQ(broken.GetReplyUserAttribute(u"nsid"), u"") << Utf16ToUtf8(text);
    }
}

TEST(RestRequest, ASuccessfulCallWritesNothingToStandardOutput)
{
    ASSERT_GT(FakePort(), 0);
    std::string path = (std::filesystem::temp_directory_path() / "rest-stdout-XXXXXX").string();
    // mkstemp writes the name it chose over the X's in the string itself, so `path` names the real
    // file from here on.
    int capture = mkstemp(path.data());
    ASSERT_GE(capture, 0);
    // Text still buffered from before must go to the real output, not into the capture file.
    std::fflush(stdout);
    int saved = dup(1);
    dup2(capture, 1);
    CRestRequest request;
    request.AddParam(u"x", u"method");
    // The result is only stored here and checked after the restore: a fatal assertion would return
    // with standard output still redirected.
    int result = request.SendRequest(u"127.0.0.1", u"/services/rest/", false, FakePort());
    // Flushed before the restore, so that anything the call left in the buffer lands in the file
    // and is noticed.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(capture);
    std::ifstream in(path);
    std::stringstream written;
    written << in.rdbuf();
    std::remove(path.c_str());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(written.str(), "");
}
