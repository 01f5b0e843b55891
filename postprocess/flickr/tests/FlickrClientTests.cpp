// The signed client against the fake service: signatures the fake checks on its own, the
// browser sign-in, and single uploads.

#include "FlickrFake.h"

#include "platform/base/Unicode.h"
#include "postprocess/flickr/FlickrAccount.h"
#include "postprocess/flickr/FlickrClient.h"
#include "postprocess/tests/PostProcessTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace flickrtest;
using namespace pptest;

namespace {

// The fake in place of the service, and an opener that fetches the address as the user's browser
// would (which is where the fake approves the frob).
class FlickrClientTest : public ScratchTest {
protected:
    void SetUp() override
    {
        ScratchTest::SetUp();
        ASSERT_GT(FakePort(), 0);
        ResetFake();
        // Records the address before acting on it, so a test with approveInBrowser false can fetch
        // opened[0] later and so approve late. The result is true in that case too, as from a
        // browser that started but where nothing was approved.
        SetAuthorizationPageOpener([this](const std::u16string& address) {
            opened.push_back(Utf16ToUtf8(address));
            return approveInBrowser ? FetchAddress(opened.back()) == 200 : true;
        });
    }
    void TearDown() override
    {
        // The opener is set for the whole process and captures this fixture, so it is cleared
        // before the fixture ends.
        SetAuthorizationPageOpener(nullptr);
        ScratchTest::TearDown();
    }

    // Gives each caller a fresh client with no frob or token, aimed at the fake directly rather
    // than through the endpoint variable.
    FlickrClient Client()
    {
        FlickrClient client;
        client.SetEndpoint(u"127.0.0.1", FakePort());
        return client;
    }

    // The query is taken as it stands, so callers write its fields in the exact order and encoding
    // they expect.
    std::string Address(const std::string& query) const
    {
        return "http://127.0.0.1:" + std::to_string(FakePort()) + "/services/auth/?" + query;
    }

    std::vector<std::string> opened;
    bool approveInBrowser = true;
};

std::string key() { return Utf16ToUtf8(kFlickrApiKey); }

}

TEST_F(FlickrClientTest, TheFrobRequestIsSignedWithTheSecretAndTheSortedFields)
{
    FlickrClient client = Client();
    ASSERT_TRUE(client.GetFrob()) << N(client.GetErrorText());
    // MD5 of secret + "api_key" + key + "method" + "flickr.auth.getFrob", upper-case hexadecimal.
    EXPECT_EQ(client.GetSignature(), u"2768734327B6732F722C20C098C3906B");
    std::vector<FakeRequest> calls = FakeRequestsTo("/services/rest/");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].signature, "ok");
    // The vectors are compared pair by pair, so the expected fields stand in name order, with the
    // signature between api_key and method.
    EXPECT_EQ(calls[0].params, (std::vector<std::pair<std::string, std::string>> { { "api_key", key() },
                                   { "api_sig", "2768734327B6732F722C20C098C3906B" }, { "method", "flickr.auth.getFrob" } }));

    // The fake's own check refuses a signature that does not match the fields.
    CRestRequest tampered;
    // AddParam takes the value first and the name second.
    tampered.AddParam(u"flickr.auth.getFrob", u"method");
    tampered.AddParam(kFlickrApiKey, u"api_key");
    // This is the right signature for these fields except for its last digit, C in place of B, so
    // the refusal can come only from the fake's own calculation.
    tampered.AddParam(u"2768734327B6732F722C20C098C3906C", u"api_sig");
    // The 0 says only that the exchange worked; the refusal is inside the reply, as code 96 on its
    // err element.
    ASSERT_EQ(tampered.SendRequest(u"127.0.0.1", u"/services/rest/", false, FakePort()), 0);
    EXPECT_EQ(tampered.GetReplyElementAttribute(u"err", u"code"), u"96");
    calls = FakeRequestsTo("/services/rest/");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].signature, "bad");
}

TEST_F(FlickrClientTest, SignInGetsAFrobOpensTheAddressAndTradesTheApprovedFrobForAToken)
{
    // The escaped bytes are the UTF-8 forms of ä, ë and 北, so the name tests character conversion
    // as well as XML escaping.
    ScriptFake({ { "fullname", "Pel & <M\xC3\xA4r> Zo\xC3\xAB \xE5\x8C\x97" } });
    FlickrClient client = Client();
    ASSERT_TRUE(client.GetFrob()) << N(client.GetErrorText());
    std::string frob = N(client.GetFrobText());
    ASSERT_FALSE(frob.empty());

    ASSERT_TRUE(client.OpenAuthorizationPage());
    ASSERT_EQ(opened.size(), 1u);
    // GetSignature follows the latest signed call: after GetFrob it was the signature of that
    // request, and here it is the one in the page address.
    EXPECT_EQ(opened[0], Address("api_key=" + key() + "&api_sig=" + N(client.GetSignature()) + "&frob=" + frob + "&perms=write"));

    ASSERT_TRUE(client.GetToken()) << N(client.GetErrorText());
    EXPECT_NE(client.GetAuthToken(), u"");
    EXPECT_EQ(client.GetUserId(), u"12037949754@N01");
    EXPECT_EQ(client.GetUserName(), u"pelmar");
    EXPECT_EQ(client.GetFullName(), u"Pel & <Mär> Zoë 北");

    // The account as the sign-in fills it, stored and read back.
    CFlickrAccount account;
    account.authkey = client.GetAuthToken();
    account.fullname = client.GetFullName();
    account.nsid = client.GetUserId();
    account.username = client.GetUserName();
    CFlickrAccount stored;
    // The dialog's test loads the bare text of ToXml, while here it sits inside accounts and
    // account elements; FromXml has to find the fields in both.
    EXPECT_TRUE(stored.FromXml(u"<accounts><account>" + account.ToXml() + u"</account></accounts>"));
    EXPECT_EQ(stored.authkey, account.authkey);
    EXPECT_EQ(stored.fullname, u"Pel & <Mär> Zoë 北");
    EXPECT_EQ(stored.nsid, u"12037949754@N01");
    EXPECT_EQ(stored.username, u"pelmar");

    std::vector<FakeRequest> calls = FakeRequests();
    // The calls are the frob request, the page fetched by the opener and the token request, in
    // that order. The page belongs to the sign-in because that fetch is what approves the frob.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Param("method"), "flickr.auth.getFrob");
    EXPECT_EQ(calls[1].path, "/services/auth/");
    EXPECT_EQ(calls[1].ParamNames(), (std::vector<std::string> { "api_key", "api_sig", "frob", "perms" }));
    EXPECT_EQ(calls[1].status, 200);
    EXPECT_EQ(calls[2].Param("method"), "flickr.auth.getToken");
    EXPECT_EQ(calls[2].Param("frob"), frob);
    for (const FakeRequest& call : calls)
        EXPECT_EQ(call.signature, "ok") << call.target;

    // The token works for an upload.
    fs::path photo = Root() / "first.jpg";
    WriteImage(photo, 40, 30);
    // A new client given only the stored token shows that the token survives storage and that an
    // upload needs nothing else from the sign-in.
    FlickrClient uploader = Client();
    uploader.SetAuthToken(stored.authkey);
    EXPECT_TRUE(uploader.UploadPhoto(U(photo), u"", 1, 1, 1, 1, 0));
}

TEST_F(FlickrClientTest, ATokenAskedForTooEarlyFailsAndAskingAgainUsesTheSameFrob)
{
    approveInBrowser = false;
    FlickrClient client = Client();
    ASSERT_TRUE(client.GetFrob());
    ASSERT_TRUE(client.OpenAuthorizationPage());
    // The page was reported as opened but never fetched, so the fake does not yet accept the frob.
    EXPECT_FALSE(client.GetToken());
    EXPECT_EQ(client.GetErrorText(), u"Flickr answered error 108: Invalid frob");
    EXPECT_EQ(client.GetAuthToken(), u"");

    ASSERT_EQ(FetchAddress(opened.at(0)), 200); // the user approves late
    EXPECT_TRUE(client.GetToken()) << N(client.GetErrorText());
    std::vector<FakeRequest> calls = FakeRequestsTo("/services/rest/");
    // Index 0 is the frob request and the two token requests follow it. The late fetch of the page
    // went to another path and is not counted here.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].Param("method"), "flickr.auth.getToken");
    EXPECT_EQ(calls[2].Param("method"), "flickr.auth.getToken");
    EXPECT_EQ(calls[1].Param("frob"), calls[2].Param("frob"));
}

TEST_F(FlickrClientTest, AFrobWithAwkwardCharactersIsEncodedInTheAddress)
{
    // Each of these characters has a meaning in an address. Sent raw, the first ampersand would
    // end the field, leaving the frob as "a" and starting another field named "b".
    const std::string frob = "a&b=c #d/e?f%g+h";
    ScriptFake({ { "frob", frob } });
    FlickrClient client = Client();
    ASSERT_TRUE(client.GetFrob());
    EXPECT_EQ(N(client.GetFrobText()), frob);
    ASSERT_TRUE(client.OpenAuthorizationPage());
    ASSERT_EQ(opened.size(), 1u);
    // The blank becomes %20 and the plus %2B, so the two cannot be confused when the address is
    // decoded.
    EXPECT_NE(opened[0].find("&frob=a%26b%3Dc%20%23d%2Fe%3Ff%25g%2Bh&perms=write"), std::string::npos) << opened[0];
    // The fake decoded the same frob, checked the signature over it and approved it.
    ASSERT_TRUE(client.GetToken()) << N(client.GetErrorText());
    std::vector<FakeRequest> auth = FakeRequestsTo("/services/auth/");
    ASSERT_EQ(auth.size(), 1u);
    EXPECT_EQ(auth[0].Param("frob"), frob);
    EXPECT_EQ(auth[0].signature, "ok");
}

TEST_F(FlickrClientTest, FailedSignInCallsSayWhy)
{
    struct Case {
        const char* script;
        const char16_t* error; // the start of the error text
    };
    // For a status other than 200 the error text is the status line followed directly by the body,
    // which is why "Not Found" and "scripted" run together. The nofrob reply arrives normally but
    // lacks the element, so its text quotes the start of the reply instead.
    const std::vector<Case> cases = {
        { "404", u"HTTP/1.1 404 Not Foundscripted failure 404" },
        { "500", u"HTTP/1.1 500 Internal Server Errorscripted failure 500" },
        { "nofrob", u"The reply from Flickr holds no frob: <?xml" },
    };
    for (const Case& c : cases) {
        ScriptFake({ { "rest", c.script } });
        FlickrClient client = Client();
        EXPECT_FALSE(client.GetFrob()) << c.script;
        // A search from the end that may start no later than position 0 can match only there, so
        // this tests for a prefix.
        EXPECT_EQ(client.GetErrorText().rfind(c.error, 0), 0u) << c.script << ": " << N(client.GetErrorText());
    }
    FlickrClient closed;
    closed.SetEndpoint(u"127.0.0.1", RefusedLoopbackPort());
    EXPECT_FALSE(closed.GetFrob());
    // The wording for a refused connection is not pinned down, only that there is some.
    EXPECT_NE(closed.GetErrorText(), u"");

    // A browser that cannot be started.
    SetAuthorizationPageOpener([](const std::u16string&) { return false; });
    // Each scripted answer served one request in the loop above, so the fake answers normally
    // again. GetFrob succeeds and only the opener is left to fail.
    FlickrClient client = Client();
    ASSERT_TRUE(client.GetFrob());
    EXPECT_FALSE(client.OpenAuthorizationPage());
}

TEST_F(FlickrClientTest, AnUploadSendsEveryFieldSignedWithThePhotoAsAFilePart)
{
    fs::path photo = Root() / "sunset over the bay.jpg";
    WriteImage(photo, 64, 48);
    FlickrClient client = Client();
    client.SetAuthToken(Utf8ToUtf16(kPresetToken));
    // The numbers can be followed into the fields checked below: the middle one of the first three
    // is is_friend, the 2 is content_type and the last 0 is hidden. The tags hold a double blank,
    // quotation marks and an ö to show that they arrive unchanged.
    ASSERT_TRUE(client.UploadPhoto(U(photo), u"beach  \"summer 2026\" K\u00f6ln", 1, 0, 1, 2, 0));
    std::vector<FakeRequest> uploads = FakeRequestsTo("/services/upload");
    ASSERT_EQ(uploads.size(), 1u);
    const FakeRequest& upload = uploads[0];
    EXPECT_EQ(upload.verb, "POST");
    EXPECT_EQ(upload.signature, "ok");
    EXPECT_EQ(upload.status, 200);
    // The photo is not among these fields; it is listed under files, and the fake accepts the
    // signature made without it.
    EXPECT_EQ(upload.params, (std::vector<std::pair<std::string, std::string>> { { "api_key", key() },
                                 { "api_sig", N(client.GetSignature()) }, { "auth_token", kPresetToken }, { "content_type", "2" }, { "hidden", "0" },
                                 { "is_family", "1" }, { "is_friend", "0" }, { "is_public", "1" },
                                 { "tags", "beach  \"summer 2026\" K\xc3\xb6ln" } }));
    ASSERT_EQ(upload.files.size(), 1u);
    EXPECT_EQ(upload.files[0].field, "photo");
    EXPECT_EQ(upload.files[0].fileName, "sunset over the bay.jpg");
    EXPECT_EQ(upload.files[0].size, long(fs::file_size(photo)));
    // Size and digest are taken from the file on disk, so a photo cut short or altered on its way
    // would show here.
    EXPECT_EQ(upload.files[0].sha1, Sha1OfFile(photo.string()));
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Uploaded file " + photo.string() + " to Flickr" }));
}

// The service's answer on a connection it keeps open, its status line ending after the code: read
// by its length, the upload succeeds.
TEST_F(FlickrClientTest, AnAnswerWhoseStatusLineHasNoReasonIsReadByItsLength)
{
    fs::path photo = Root() / "p.jpg";
    WriteImage(photo, 16, 16);
    // Scripts the status line without a reason phrase for the next upload.
    ScriptFake({ { "upload", "bare" } });
    FlickrClient client = Client();
    client.SetAuthToken(Utf8ToUtf16(kPresetToken));
    EXPECT_TRUE(client.UploadPhoto(U(photo), u"", 1, 1, 1, 1, 0)) << N(client.GetErrorText());
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { "MESSAGE: Uploaded file " + photo.string() + " to Flickr" }));
}

TEST_F(FlickrClientTest, AnUploadTheServiceRefusesFailsWhateverTheStatus)
{
    fs::path photo = Root() / "p.jpg";
    WriteImage(photo, 16, 16);
    // Answers are separated by commas and used one per upload: the first is refused, the second
    // gets status 500. After that the fake answers on its own, which lets the third upload be
    // judged by its token.
    ScriptFake({ { "upload", "refuse,500" } });
    FlickrClient client = Client();
    client.SetAuthToken(Utf8ToUtf16(kPresetToken));
    EXPECT_FALSE(client.UploadPhoto(U(photo), u"", 1, 1, 1, 1, 0));
    // The number and message come from the service's reply and not from the HTTP status.
    EXPECT_EQ(client.GetErrorText(), u"Flickr answered error 5: Filetype was not recognised");
    EXPECT_FALSE(client.UploadPhoto(U(photo), u"", 1, 1, 1, 1, 0));
    // A token the service does not know.
    client.SetAuthToken(u"not-a-token");
    EXPECT_FALSE(client.UploadPhoto(U(photo), u"", 1, 1, 1, 1, 0));
    client.SetEndpoint(u"127.0.0.1", RefusedLoopbackPort());
    EXPECT_FALSE(client.UploadPhoto(U(photo), u"", 1, 1, 1, 1, 0));
    const std::string unable = "ERROR: Unable to upload file " + photo.string() + " to Flickr due to error #";
    // Four failed uploads leave five lines, because a status other than 200 is logged as error 6
    // and followed by a line with the status and body. The unknown token gives 98 from the
    // service, and the refused connection gives 1.
    EXPECT_EQ(ActionLogLines(), (std::vector<std::string> { unable + "5: Filetype was not recognised", unable + "6",
                                    "ERROR: Flickr Upload: HTTP/1.1 500 Internal Server Error: scripted server error",
                                    unable + "98: Invalid auth token", unable + "1" }));
}

TEST_F(FlickrClientTest, WithoutAnOpenerOfItsOwnTheDesktopOpenerGetsTheAddress)
{
    // Removes the fixture's opener, so the client falls back to running xdg-open from the search
    // path.
    SetAuthorizationPageOpener(nullptr);
    fs::path bin = Root() / "bin";
    fs::path received = Root() / "received";
    // The script writes to a ".part" file and then renames it, so once the awaited file exists its
    // content is complete. It calls mv by its full path because PATH will hold only the test's own
    // folder.
    WriteFile(bin / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + Quote(received.string() + ".part") + "\n/bin/mv "
            + Quote(received.string() + ".part") + " " + Quote(received.string()) + "\n");
    // Without the execute permission the script could not be started as a program.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
    // With only this folder on the path, a real xdg-open on the machine cannot be found and no
    // browser starts.
    setenv("PATH", bin.c_str(), 1);

    FlickrClient client = Client();
    ASSERT_TRUE(client.GetFrob());
    EXPECT_TRUE(client.OpenAuthorizationPage());
    // The opener runs on its own; wait for what it was given.
    for (int i = 0; i < 500 && !fs::exists(received); ++i)
        usleep(10000);
    // The wait is at most 500 turns of 10 ms, about 5 seconds; if the file has not come by then,
    // the comparison fails instead of the test hanging.
    EXPECT_EQ(ReadFile(received), N(client.BuildAuthorizationUrl()));

    // No opener installed on the system: the address cannot be opened.
    fs::remove(bin / "xdg-open");
    // The path still names only the test's folder, now without an opener, so the failure is the
    // same on a machine that has one installed.
    EXPECT_FALSE(client.OpenAuthorizationPage());
    setenv("PATH", savedPath.c_str(), 1);
}

// A photo whose name is not UTF-8 (from another system's code page) is read under its own bytes.
TEST_F(FlickrClientTest, APhotoWhoseNameIsNotUtf8IsUploaded)
{
    // The byte E9 is é in Latin-1, but followed by a dot it is not valid UTF-8.
    fs::path photo = Root() / "caf\xe9.jpg";
    WriteImage(photo, 16, 16);
    FlickrClient client = Client();
    client.SetAuthToken(Utf8ToUtf16(kPresetToken));
    // The name goes through SystemNameToUtf16 so that the client can get back to the original byte
    // and open the right file.
    ASSERT_TRUE(client.UploadPhoto(SystemNameToUtf16(photo.string()), u"", 1, 0, 1, 2, 0)) << N(client.GetErrorText());
    std::vector<FakeRequest> uploads = FakeRequestsTo("/services/upload");
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].files.size(), 1u);
    EXPECT_EQ(uploads[0].files[0].size, long(fs::file_size(photo)));
    EXPECT_EQ(uploads[0].files[0].sha1, Sha1OfFile(photo.string()));
    // The service is sent valid UTF-8: EF BF BD is the replacement character U+FFFD in place of
    // the stray byte. Only the name sent changes, as the size and digest above match the file.
    EXPECT_EQ(uploads[0].files[0].fileName, "caf\xef\xbf\xbd.jpg");
}
