#include "app/SettingsStore.h"

#include "app/tests/AppTestSupport.h"
#include "platform/base/tests/ForeignOwnerSupport.h"
#include "postprocess/flickr/FlickrAccount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace apptest;

namespace {

class SettingsStoreTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfig = old ? old : "";
        m_hadConfig = old != nullptr;
        setenv("XDG_CONFIG_HOME", (Root() / "config").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadConfig)
            setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        ScratchFolderTest::TearDown();
    }
    fs::path File() const { return Root() / "config" / "Vornalt" / "settings.xml"; }

    std::string m_oldConfig;
    bool m_hadConfig = false;
};

} // namespace

TEST_F(SettingsStoreTest, ValuesRoundTripThroughTheFileInTheApplicationDataFolder)
{
    {
        CSettingsStore store;
        ASSERT_TRUE(store.Load()); // no file yet: the folder is made
        EXPECT_EQ(N(store.GetPath()), File().string());
        EXPECT_EQ(store.GetInt(u"regfiletype"), 0);
        store.SetInt(u"SplitterOnePosition", (120 << 16) | 300);
        store.SetInt(u"EnableWeeklyChecks", -1);
        store.SetNextUpdateCheck(46036.75);
        ASSERT_TRUE(store.Save());
    }
    const std::string text = ReadFile(File());
    EXPECT_NE(text.find("<settings"), std::string::npos);
    EXPECT_NE(text.find("regfiletype integerValue=\"\""), std::string::npos) << text; // read, never set
    CSettingsStore store;
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetInt(u"SplitterOnePosition"), (120 << 16) | 300);
    EXPECT_EQ(store.GetInt(u"EnableWeeklyChecks"), -1);
    EXPECT_EQ(store.GetInt(u"regfiletype"), 0);
    EXPECT_EQ(store.GetNextUpdateCheck(), 46036.75);
}

TEST_F(SettingsStoreTest, ForeignFilesReadTheirWayAndBadValuesAreDefaults)
{
    fs::create_directories(File().parent_path());
    WriteFile(File(), "<config>"
                      "<regfiletype integerValue=\"1\"/>"
                      "<EnableWeeklyChecks integerValue=\"eleven\"/>"
                      "<SplitterTwoPosition integerValue=\" 2.5 \"/>"
                      "<NextUpdateCheck doubleValue=\"soon\"/>"
                      "<regfiletype integerValue=\"2\"/>"
                      "</config>");
    CSettingsStore store;
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetInt(u"regfiletype"), 2);        // the later element wins; the root's name is not read
    EXPECT_EQ(store.GetInt(u"EnableWeeklyChecks"), 0); // text is no number
    EXPECT_EQ(store.GetInt(u"SplitterTwoPosition"), 2); // halves round to even
    EXPECT_EQ(store.GetNextUpdateCheck(), 0.0);

    WriteFile(File(), "not a settings file at all");
    CSettingsStore damaged;
    EXPECT_TRUE(damaged.Load());
    EXPECT_TRUE(damaged.Entries().empty());
    EXPECT_TRUE(damaged.Save()); // and a fresh file replaces it
    EXPECT_NE(ReadFile(File()).find("<settings"), std::string::npos);
}

TEST_F(SettingsStoreTest, TypesKeptBySettersAndTheAccountListInOrder)
{
    CSettingsStore store;
    store.SetNextUpdateCheck(1.5);
    EXPECT_EQ(store.Entries().at(u"NextUpdateCheck").values.at(u"doubleValue").kind, CSettingValue::Kind::Real);

    std::vector<CFlickrAccount> accounts(2);
    accounts[0].username = u"first & <one>";
    accounts[0].nsid = u"1@N1";
    accounts[1].username = u"second ]]> one";
    accounts[1].authkey = u"72157-key";
    store.SaveFlickrAccounts(accounts);
    ASSERT_TRUE(store.Load());
    ASSERT_TRUE(store.Save());
    CSettingsStore reread;
    ASSERT_TRUE(reread.Load());
    std::vector<CFlickrAccount> loaded;
    reread.LoadFlickrAccounts(loaded);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(N(loaded[0].username), "first & <one>");
    EXPECT_EQ(N(loaded[0].nsid), "1@N1");
    EXPECT_EQ(N(loaded[1].authkey), "72157-key");

    CSettingsStore empty;
    std::vector<CFlickrAccount> none;
    empty.LoadFlickrAccounts(none);
    EXPECT_TRUE(none.empty());
}

// The store holds the photo-sharing accounts' keys in plain text: it is written readable by its
// owner alone whatever the umask, and a file that is stricter still keeps its mode. The mode is
// the file's at the save (its owner may have made it write-only since the load, which only root
// could read through).
TEST_F(SettingsStoreTest, TheFileHoldingAccountKeysIsReadableByItsOwnerAlone)
{
    const mode_t umaskBefore = ::umask(022);
    auto modeAfterSave = [&](int modeAfterLoad) {
        CSettingsStore store;
        EXPECT_TRUE(store.Load());
        if (modeAfterLoad >= 0) {
            EXPECT_EQ(::chmod(File().c_str(), mode_t(modeAfterLoad)), 0);
        }
        std::vector<CFlickrAccount> accounts(1);
        accounts[0].username = u"ann";
        accounts[0].authkey = u"72157-secret";
        store.SaveFlickrAccounts(accounts);
        EXPECT_TRUE(store.Save());
        struct stat info {};
        EXPECT_EQ(::stat(File().c_str(), &info), 0);
        // Read back by its owner, as root reads any file.
        if (!(info.st_mode & S_IRUSR)) {
            EXPECT_EQ(::chmod(File().c_str(), (info.st_mode & 07777) | S_IRUSR), 0);
        }
        EXPECT_NE(ReadFile(File()).find("72157-secret"), std::string::npos);
        return unsigned(info.st_mode & 07777);
    };
    EXPECT_EQ(modeAfterSave(-1), 0600u) << "a new file";
    EXPECT_EQ(modeAfterSave(0644), 0600u) << "a file readable by others";
    EXPECT_EQ(modeAfterSave(0200), 0200u) << "a stricter file";
    ::umask(umaskBefore);
}

// A settings file that another user owns (in our folder) is replaced by one of our own, private:
// its mode cannot be changed by us, and must not be copied onto the file holding the keys.
TEST_F(SettingsStoreTest, ASettingsFileOfAnotherUserIsReplacedByAPrivateOneOfOurs)
{
    const mode_t umaskBefore = ::umask(022);
    {
        CSettingsStore first;
        ASSERT_TRUE(first.Load());
        ASSERT_TRUE(first.Save());
    }
    ASSERT_EQ(::chmod(File().c_str(), 0666), 0);
    if (std::string why = foreign_owner::GiveToAnotherUser(File().string()); !why.empty()) {
        ::umask(umaskBefore);
        GTEST_SKIP() << why;
    }
    bool saved = false;
    const std::string why = foreign_owner::RunAsAnotherUserWould([&] {
        CSettingsStore store;
        EXPECT_TRUE(store.Load());
        std::vector<CFlickrAccount> accounts(1);
        accounts[0].username = u"ann";
        accounts[0].authkey = u"72157-secret";
        store.SaveFlickrAccounts(accounts);
        saved = store.Save();
    });
    ::umask(umaskBefore);
    if (!why.empty())
        GTEST_SKIP() << why;
    EXPECT_TRUE(saved);
    struct stat info {};
    ASSERT_EQ(::stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_NE(ReadFile(File()).find("72157-secret"), std::string::npos);
}

TEST_F(SettingsStoreTest, WithoutAPathNothingIsSaved)
{
    CSettingsStore store;
    store.SetInt(u"regfiletype", 1);
    EXPECT_FALSE(store.Save());
    WriteFile(Root() / "config", "a file where the folder should be");
    EXPECT_FALSE(store.Load());
}

// The words of a save that failed name the file as it is called, whatever its path holds.
TEST_F(SettingsStoreTest, AFailedSaveNamesTheFileWhateverItsPathHolds)
{
    setenv("XDG_CONFIG_HOME", (Root() / "100%s done").c_str(), 1);
    CSettingsStore store;
    ASSERT_TRUE(store.Load());
    fs::create_directories(fs::path(N(store.GetPath())) / "x");
    store.SetInt(u"regfiletype", 1);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(store.GetSaveProblem(), u"it is a folder");
    EXPECT_EQ(store.SaveFailureText(), u"The settings could not be saved to " + store.GetPath() + u":\nit is a folder");
}

// Values that begin or end with blanks or line breaks, hold tabs, carriage returns, references or
// markup come back exactly as they were set, through the file and through the account list in it.
TEST_F(SettingsStoreTest, ValuesComeBackByteForByte)
{
    const std::u16string values[] = { u" Pat ", u"Pat\n", u"\tPat", u"\r\nPat\r\n", u"Pat\r", u"  ", u"\n",
        u"a &#10; b &amp; c", u"&#x41;&#65", u"<x a=\"1\">'</x>", u"]]", u"Gr\u00f6\u00dfe \U0001F600", u"\x01\x1f end",
        u"" };
    std::vector<CFlickrAccount> accounts;
    for (const std::u16string& value : values) {
        CFlickrAccount account;
        account.username = value;
        account.authkey = u" " + value + u"\t";
        account.fullname = value + u"\r\n";
        account.nsid = u"1@N1";
        accounts.push_back(account);
    }
    for (const std::u16string& value : values) {
        SCOPED_TRACE(N(value));
        CSettingsStore store;
        ASSERT_TRUE(store.Load());
        store.SetFlickrAccountsXml(value);
        ASSERT_TRUE(store.Save());
        // Line breaks and tabs inside a value are references, so any XML reader gets them back.
        const std::string file = ReadFile(File());
        const size_t start = file.find("xmlValue=\"");
        ASSERT_NE(start, std::string::npos) << file;
        const std::string written = file.substr(start, file.find('"', start + 10) - start);
        EXPECT_EQ(written.find_first_of("\r\n\t"), std::string::npos) << written;
        CSettingsStore reread;
        ASSERT_TRUE(reread.Load());
        EXPECT_EQ(N(reread.GetFlickrAccountsXml()), N(value));
    }
    CSettingsStore store;
    ASSERT_TRUE(store.Load());
    store.SaveFlickrAccounts(accounts);
    ASSERT_TRUE(store.Save());
    CSettingsStore reread;
    ASSERT_TRUE(reread.Load());
    std::vector<CFlickrAccount> loaded;
    reread.LoadFlickrAccounts(loaded);
    ASSERT_EQ(loaded.size(), accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        SCOPED_TRACE(N(accounts[i].username));
        EXPECT_EQ(N(loaded[i].username), N(accounts[i].username));
        EXPECT_EQ(N(loaded[i].authkey), N(accounts[i].authkey));
        EXPECT_EQ(N(loaded[i].fullname), N(accounts[i].fullname));
        EXPECT_EQ(N(loaded[i].nsid), "1@N1");
    }
}
