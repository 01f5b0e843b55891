/*
 * Checks the two response caches, the cookie store, the connection pool and the proxy choice,
 * mostly by calling them and then reading the files they leave. Expected paths, checksums and
 * offsets are worked out here from MD5, CRC and the byte layout, so a change of format shows up
 * even when reading and writing still agree with each other. Tests that touch the disk work in a
 * temporary folder of their own. Two of them also redirect the registry folder there and put it
 * back at the end, because the setting outlives the test.
 */
#include "components/foundation/DateParser.h"
#include "components/foundation/Logger.h"
#include "components/foundation/Md5.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/ZipCRC.h"
#include "components/net/http/ClsCache2.h"
#include "components/net/http/Cookies.h"
#include "components/net/http/HttpCache.h"
#include "components/net/http/HttpClient.h"
#include "components/net/http/HttpControl.h"
#include "components/net/http/tests/HttpTestSupport.h"
#include "components/foundation/TV_Registry.h"
#include "platform/base/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Roots are written as the folder plus '/', as callers add them.
struct TempDir {
    // Must stay above path, which is initialised from it: members are built in the order they are
    // declared.
    httptest::TempFolder folder;
    std::string path = folder.path.substr(0, folder.path.size() - 1);
};

using httptest::ReadFile;

// Reads four bytes, lowest first; the caller makes sure that at + 3 is inside the string. The
// casts to unsigned char keep a byte such as 0xFF from becoming -1 and filling the higher bits.
std::uint32_t Le32(const std::string& b, size_t at)
{
    return (unsigned char)b[at] | (unsigned char)b[at + 1] << 8 | (unsigned char)b[at + 2] << 16 |
        std::uint32_t((unsigned char)b[at + 3]) << 24;
}

std::uint32_t CrcOf(const std::string& s)
{
    ZipCRC crc;
    return crc.CrcOfBytes(s.data(), DWORD(s.size()));
}

// URLs whose cache files coincide, found by trying numbered URLs.
std::vector<std::string> UrlsSharingAFile(HttpCache& cache, size_t n)
{
    // Two folder levels of 256 and 1000 file names make 65,536,000 paths, so by the birthday
    // estimate a pair turns up after some ten thousand URLs. A larger n takes many more.
    std::map<std::string, std::vector<std::string>> byPath;
    for (int i = 0;; ++i) {
        std::string url = "http://site.test/page" + std::to_string(i);
        std::string path;
        cache.GetCacheFilePath(url, path);
        auto& list = byPath[path];
        list.push_back(url);
        if (list.size() == n)
            return list;
    }
}

} // namespace

// Pins down the path and the bytes of an entry, then reads the same entry back through the cache.
TEST(HttpCache, PathLayoutAndRoundTrip)
{
    TempDir dir;
    HttpCache cache;
    std::string path;
    // With no root added there is no folder to build a path in, so the call fails.
    EXPECT_FALSE(cache.GetCacheFilePath("http://a/", path));
    cache.AddRoot((dir.path + "/").c_str());
    std::string url = "http://example.test/index.html";
    ASSERT_TRUE(cache.GetCacheFilePath(url, path));
    unsigned char d[16];
    Md5Digest(url.data(), unsigned(url.size()), d);
    // Digest bytes 1 and 2 name the folders; bytes 3 to 6, lowest first, give a number whose
    // remainder by 1000 names the file.
    std::uint32_t n = d[3] | d[4] << 8 | d[5] << 16 | std::uint32_t(d[6]) << 24;
    EXPECT_EQ(path, dir.path + "/" + std::to_string(d[1]) + "/" + std::to_string(d[2]) + "/" +
            std::to_string(n % 1000) + ".caf");

    // A run of one letter packs well, which the packed flag and the smaller stored length below
    // depend on.
    std::string body(3000, 'b');
    ASSERT_TRUE(cache.StoreEntry(url, "HTTP/1.1 200 OK\r\nETag: \"x\"", body, false, 0, 2, 0, "Nothing"));
    std::string bytes = ReadFile(path);
    // The file head takes 88 bytes: two 32-bit numbers and ten slots of 8, so 8 + 10 * 8. The
    // fixed part of an entry takes 32 more.
    ASSERT_GE(bytes.size(), 88u + 32u);
    // The head holds the capacity, then the count, then the slots; a slot is the entry's offset
    // followed by the CRC of its URL. The first entry starts right behind the head, at 88.
    EXPECT_EQ(Le32(bytes, 0), 10u);
    EXPECT_EQ(Le32(bytes, 4), 1u);
    EXPECT_EQ(Le32(bytes, 8), 88u);
    EXPECT_EQ(Le32(bytes, 12), CrcOf(url));
    EXPECT_EQ(Le32(bytes, 88), CrcOf("Nothing"));
    // The checksum covers the body before packing, so it also checks the unpacking.
    EXPECT_EQ(Le32(bytes, 88 + 4), CrcOf(body));
    EXPECT_EQ(bytes[88 + 8], 0);
    EXPECT_EQ(bytes[88 + 9] & 2, 2);                      // packed body
    EXPECT_EQ(std::memcmp(&bytes[88 + 12], &bytes[88 + 16], 4), 0);  // both stamps for a positive entry
    // The stored URL length counts its closing zero byte.
    EXPECT_EQ(Le32(bytes, 88 + 20), url.size() + 1);
    EXPECT_EQ(bytes.substr(88 + 32, url.size() + 1), url + '\0');
    EXPECT_LT(Le32(bytes, 88 + 28), body.size());

    // Starts as true so that the check below proves the fetch wrote false.
    bool negative = true;
    std::unique_ptr<CacheEntry> entry(cache.FetchEntry(url, &negative));
    ASSERT_TRUE(entry);
    EXPECT_FALSE(negative);
    EXPECT_EQ(entry->GetHeader(), "HTTP/1.1 200 OK\r\nETag: \"x\"");
    EXPECT_EQ(entry->GetBody(), body);
    EXPECT_EQ(entry->url, url);

    // An empty body is stored as nothing and comes back empty.
    std::string empty = "http://example.test/empty";
    ASSERT_TRUE(cache.StoreEntry(empty, "HTTP/1.1 200 OK", "", false, 0, 2, 0, "Nothing"));
    entry.reset(cache.FetchEntry(empty, &negative));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->GetBody(), "");
}

TEST(HttpCache, UnpackedKindsNegativeEntriesAndHosts)
{
    TempDir dir;
    HttpCache cache;
    cache.AddRoot((dir.path + "/").c_str());
    // The first URL has its extension in capitals, the second has it inside the query; both must
    // still count as kinds that are stored unpacked.
    for (const char* url : { "http://x.test/PICTURE.GIF", "http://x.test/get?file=a.pdf" }) {
        ASSERT_TRUE(cache.ReplaceEntry(url, "HTTP/1.1 200 OK", "raw bytes", false, 0, 2, 0, "Nothing"));
        std::string path;
        cache.GetCacheFilePath(url, path);
        std::string bytes = ReadFile(path);
        EXPECT_EQ(bytes[88 + 9] & 2, 0) << url;
        // Finding the text itself in the file shows that the body was not packed, whatever the
        // flag says.
        EXPECT_NE(bytes.find("raw bytes"), std::string::npos) << url;
        std::unique_ptr<CacheEntry> entry(cache.FetchEntry(url, nullptr));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->GetBody(), "raw bytes");
    }

    std::string gone = "http://x.test/gone";
    // A negative entry records that a URL has nothing to serve. The fetch returns null as for a
    // miss, and the flag is what tells the two apart.
    ASSERT_TRUE(cache.StoreEntry(gone, "", "", true, 0, 2, 0, "Nothing"));
    bool negative = false;
    EXPECT_EQ(cache.FetchEntry(gone, &negative), nullptr);
    EXPECT_TRUE(negative);
    CacheEntryHeader head;
    // The header of a negative entry can still be read, although the fetch hands out no entry for
    // it.
    ASSERT_TRUE(cache.ReadEntryHeader(gone, head));
    EXPECT_EQ(head.negative, 1);
    // A negative entry leaves the second stamp at zero, where a positive one has both stamps
    // equal.
    EXPECT_EQ(head.stamp2[2], 0);

    bool marked = true;
    // The return value says whether the host has an entry, and marked says whether the mark is
    // set. An unknown host gives false for both.
    EXPECT_FALSE(cache.IsHostMarked("Bad.Host", &marked));
    EXPECT_FALSE(marked);
    cache.MarkHost("Bad.Host");
    EXPECT_TRUE(cache.IsHostMarked("bad.host", &marked));
    EXPECT_TRUE(marked);
    // Clearing keeps the entry and switches its mark off, so the call still returns true. Host
    // names match in any letter case.
    cache.ClearHostMark("BAD.host");
    EXPECT_TRUE(cache.IsHostMarked("bad.host", &marked));
    EXPECT_FALSE(marked);
    // Marking leaves an unmarked entry alone.
    cache.MarkHost("bad.host");
    EXPECT_TRUE(cache.IsHostMarked("bad.host", &marked));
    EXPECT_FALSE(marked);
}

// Works on CacheFile directly with one fixed path, so eleven entries meet in one file without a
// search for URLs that share it.
TEST(HttpCache, EleventhEntryStartsTheFileOver)
{
    TempDir dir;
    std::string path = dir.path + "/1/2/3.caf";
    auto entry = [](int i, const char* body) {
        CacheEntry e;
        e.url = "http://site.test/page" + std::to_string(i);
        // Lookup goes by the CRC in the slot, so an entry built by hand needs the one that belongs
        // to its URL.
        e.urlCrc = CrcOf(e.url);
        e.header = "HTTP/1.1 200 OK";
        e.body = body;
        e.flags = CacheEntry::kBodyCompressed;
        e.stamp[2] = e.stamp2[2] = 1;
        return e;
    };
    auto fetch = [&path](int i) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        std::uint64_t size = std::uint64_t(std::ftell(f));
        std::uint32_t offset = 0;
        CacheEntryHeader head;
        // The two texts separate an entry that is not found from one that is found but cannot be
        // read.
        std::string body = "(none)";
        if (CacheFile::FindEntry(f, size, "http://site.test/page" + std::to_string(i), offset, head)) {
            std::unique_ptr<CacheEntry> e(CacheFile::ReadEntry(f, size, offset));
            body = e ? e->GetBody() : "(unreadable)";
        }
        std::fclose(f);
        return body;
    };
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(CacheFile::AppendEntry(path, entry(i, ("body " + std::to_string(i)).c_str())));
    // Ten entries fill the slots, and the loop below shows that they are all still readable at
    // that point.
    EXPECT_EQ(Le32(ReadFile(path), 4), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fetch(i), "body " + std::to_string(i));
    ASSERT_TRUE(CacheFile::AppendEntry(path, entry(10, "eleventh")));
    std::string bytes = ReadFile(path);
    // A count of 1 with the entry at 88 shows that the file was begun again, not extended. The ten
    // earlier entries are lost with it.
    EXPECT_EQ(Le32(bytes, 4), 1u);
    EXPECT_EQ(Le32(bytes, 8), 88u);
    EXPECT_EQ(fetch(0), "(none)");
    EXPECT_EQ(fetch(10), "eleventh");
}

// Forges a CRC collision to show that a matching slot is not enough: the URL stored in the entry
// has to match too.
TEST(HttpCache, UrlWithTheSameCrcIsNeverServedAnotherUrlsResponse)
{
    TempDir dir;
    HttpCache cache;
    cache.AddRoot((dir.path + "/").c_str());
    // Both URLs must lead to one file, otherwise the second lookup would never see the altered
    // slot.
    std::vector<std::string> urls = UrlsSharingAFile(cache, 2);
    ASSERT_TRUE(cache.StoreEntry(urls[0], "HTTP/1.1 200 OK", "private to the first", false, 0, 2, 0, "Nothing"));
    // Give the first URL's slot the second URL's CRC, as a colliding URL would have it.
    std::string path;
    cache.GetCacheFilePath(urls[0], path);
    std::uint32_t crc = CrcOf(urls[1]);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 12 is the CRC of the first slot, behind the capacity, the count and the entry's
        // offset. It is written lowest byte first, as Le32 reads it.
        f.seekp(12);
        for (int i = 0; i < 4; ++i)
            f.put(char((crc >> (8 * i)) & 0xFF));
    }
    bool negative = false;
    // The slot now matches the second URL while the entry still names the first, so this must be a
    // miss.
    EXPECT_EQ(cache.FetchEntry(urls[1], &negative), nullptr);
    CacheEntryHeader head;
    EXPECT_FALSE(cache.ReadEntryHeader(urls[1], head));
    // The second URL's own entry, stored after it, is found behind the colliding slot.
    ASSERT_TRUE(cache.StoreEntry(urls[1], "HTTP/1.1 200 OK", "second", false, 0, 2, 0, "Nothing"));
    std::unique_ptr<CacheEntry> e(cache.FetchEntry(urls[1], nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetBody(), "second");
}

// Damages one number at a time in a good file and expects a miss, not a read outside the file.
TEST(HttpCache, DamagedFilesAreNotCached)
{
    TempDir dir;
    HttpCache cache;
    cache.AddRoot((dir.path + "/").c_str());
    std::string url = "http://x.test/a";
    ASSERT_TRUE(cache.StoreEntry(url, "HTTP/1.1 200 OK", std::string(500, 'q'), false, 0, 2, 0, "Nothing"));
    std::string path;
    cache.GetCacheFilePath(url, path);
    std::string good = ReadFile(path);
    auto write = [&path](const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
    };
    // at is the offset of a 32-bit number in the file and value is what replaces it. The count of
    // 11 is one more than the ten slots; the other three point or reach far beyond the end.
    struct Case {
        const char* what;
        size_t at;
        std::uint32_t value;
    } cases[] = {
        { "count above capacity", 4, 11 },
        { "slot past the end", 8, 0x7FFFFFF0 },
        { "header length past the end", 88 + 24, 0xFFFFFFF0 },
        { "body length past the end", 88 + 28, 0x7FFFFFFF },
    };
    for (const Case& c : cases) {
        // Each case starts again from the good bytes, so a refusal comes from that one change.
        std::string bad = good;
        for (int i = 0; i < 4; ++i)
            bad[c.at + i] = char((c.value >> (8 * i)) & 0xFF);
        write(bad);
        EXPECT_EQ(cache.FetchEntry(url, nullptr), nullptr) << c.what;
    }
    // Here the numbers are intact and the data is too short for them: the last 5 bytes of the body
    // are gone.
    write(good.substr(0, good.size() - 5));
    EXPECT_EQ(cache.FetchEntry(url, nullptr), nullptr) << "cut short";
    // The undamaged bytes are served again, which shows that the misses above came from the
    // damage.
    write(good);
    std::unique_ptr<CacheEntry> e(cache.FetchEntry(url, nullptr));
    EXPECT_TRUE(e);
}

TEST(HttpCache, EmptyRootMeansTheConfigurationFolder)
{
    TempDir dir;
    // The configuration folder is moved into the temporary one, so the test does not write to the
    // user's own.
    SetRegistryFolderForTesting(dir.path + "/config");
    HttpCache cache;
    cache.AddRoot("");
    std::string path;
    ASSERT_TRUE(cache.GetCacheFilePath("http://x.test/", path));
    // rfind from position 0 tests for a prefix: an empty root stands for "httpcache" below the
    // configuration folder.
    EXPECT_EQ(path.rfind(dir.path + "/config/httpcache/", 0), 0u) << path;
    EXPECT_EQ(path.find('\\'), std::string::npos);
    ASSERT_TRUE(cache.StoreEntry("http://x.test/", "HTTP/1.1 200 OK", "here", false, 0, 2, 0, "Nothing"));
    EXPECT_TRUE(fs::exists(path));
    // Undone here because later tests run in the same process.
    SetRegistryFolderForTesting("");
}

TEST(HttpCache, BodyCachedByOneProcessIsServedToAnother)
{
    TempDir dir;
    std::string root = dir.path + "/";
    // The child writes and the parent reads, so nothing can be served from memory the two objects
    // share.
    pid_t pid = fork();
    if (pid == 0) {
        HttpCache writer;
        writer.AddRoot(root.c_str());
        ClsCache2 dat;
        dat.AddRoot(root.c_str());
        LogBase quiet;
        // A zeroed time means that the entry has no expiry.
        SYSTEMTIME none {};
        bool ok = writer.StoreEntry("http://x.test/shared", "HTTP/1.1 200 OK", "from the writer", false, 0, 2, 0,
                      "Nothing") &&
            dat.SaveToCache("http://x.test/shared", none, "\"t1\"", "dat body", quiet);
        // _exit ends the child without running the test framework's exit code a second time; the
        // result travels in the exit status.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child also makes sure the files are complete before they are read.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    HttpCache reader;
    reader.AddRoot(root.c_str());
    std::unique_ptr<CacheEntry> e(reader.FetchEntry("http://x.test/shared", nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetBody(), "from the writer");
    // Both caches can use one root, since their files end in ".caf" and ".dat".
    ClsCache2 dat;
    dat.AddRoot(root.c_str());
    std::string out;
    Logger log;
    ASSERT_TRUE(dat.FetchFromCache("http://x.test/shared", out, log));
    EXPECT_EQ(out, "dat body");
}

TEST(ClsCache2, FileLayoutRootsAndLevels)
{
    TempDir dir;
    ClsCache2 cache;
    std::string path;
    // As with HttpCache, a cache without a root has no file names to give.
    EXPECT_FALSE(cache.GetFilename("k", path));
    // One root ends in a slash and two do not; the file name must come out with exactly one either
    // way.
    std::string roots[3] = { dir.path + "/r0", dir.path + "/r1/", dir.path + "/r2" };
    for (const auto& r : roots)
        cache.AddRoot(r.c_str());
    std::string key = "http://example.test/resource";
    unsigned char d[16];
    Md5Digest(key.data(), unsigned(key.size()), d);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", d[i]);
    // The first digest byte picks the root, so a key stays with the same root as long as their
    // number and order stay the same.
    std::string root = roots[d[0] % 3];
    if (root.back() != '/')
        root += '/';
    ASSERT_TRUE(cache.GetFilename(key, path));
    EXPECT_EQ(path, root + hex + ".dat");
    // Level 2 puts two folders, named by the next two digest bytes, between the root and the file.
    cache.SetLevel(2);
    ASSERT_TRUE(cache.GetFilename(key, path));
    EXPECT_EQ(path, root + std::to_string(d[1]) + "/" + std::to_string(d[2]) + "/" + hex + ".dat");

    // Header bytes: length, version, magic, two zero bytes, expiry, tag length, tag (UTF-8).
    Logger log;
    SYSTEMTIME expiry {};
    expiry.wYear = 2031;
    expiry.wMonth = 5;
    expiry.wDay = 6;
    expiry.wHour = 12;
    // Five characters but 7 bytes in UTF-8, so a length counted in characters would fail the
    // checks below.
    std::string tag = "\"\xC3\xA9t\xC3\xA9\"";
    ASSERT_TRUE(cache.SaveToCache(key, expiry, tag, "payload", log));
    std::string bytes = ReadFile(path);
    // 20 fixed bytes, 7 of tag and 7 of payload make 34.
    ASSERT_EQ(bytes.size(), 20 + tag.size() + 7);
    // The header length is 27 here, which is also where the payload starts.
    EXPECT_EQ(Le32(bytes, 0), 20 + tag.size());
    EXPECT_EQ((unsigned char)bytes[4], 1);
    EXPECT_EQ((unsigned char)bytes[6], 0xFE);
    EXPECT_EQ((unsigned char)bytes[7], 0x9A);
    double ole;
    // Copied out because offset 10 is not aligned for a double.
    std::memcpy(&ole, &bytes[10], 8);
    EXPECT_DOUBLE_EQ(ole, DateParser::SystemTimeToVariant(expiry));
    EXPECT_EQ((unsigned char)bytes[18], tag.size());
    EXPECT_EQ(bytes.substr(20, tag.size()), tag);
    EXPECT_EQ(bytes.substr(20 + tag.size()), "payload");

    std::string out, etag;
    SYSTEMTIME got;
    // Saving does not count as a fetch, so there is no last tag yet.
    EXPECT_FALSE(cache.GetLastEtag(etag));
    ASSERT_TRUE(cache.FetchFromCache(key, out, log));
    EXPECT_EQ(out, "payload");
    ASSERT_TRUE(cache.GetLastEtag(etag));
    EXPECT_EQ(etag, tag);
    ASSERT_TRUE(cache.GetLastExpiration(got));
    EXPECT_EQ(got.wYear, 2031);
    EXPECT_EQ(got.wHour, 12);
    EXPECT_FALSE(cache.IsLastFetchExpired());
    EXPECT_TRUE(cache.IsCached(key));
    EXPECT_FALSE(cache.IsCached("other"));

    // Only the eight expiry bytes change.
    SYSTEMTIME past {};
    past.wYear = 2001;
    past.wMonth = 1;
    past.wDay = 1;
    ASSERT_TRUE(cache.UpdateExpiration(key, past, log));
    std::string after = ReadFile(path);
    ASSERT_EQ(after.size(), bytes.size());
    for (size_t i = 0; i < after.size(); ++i)
        if (i < 10 || i >= 18) {
            EXPECT_EQ(after[i], bytes[i]) << i;
        }
    ASSERT_TRUE(cache.FetchFromCache(key, out, log));
    EXPECT_TRUE(cache.IsLastFetchExpired());

    // No expiry never expires.
    SYSTEMTIME none {};
    ASSERT_TRUE(cache.SaveToCache(key, none, "", "x", log));
    ASSERT_TRUE(cache.FetchFromCache(key, out, log));
    EXPECT_FALSE(cache.IsLastFetchExpired());
    ASSERT_TRUE(cache.GetLastExpiration(got));
    EXPECT_EQ(got.wYear, 0);

    // A different magic is refused; a header length past the file too.
    std::string bad = after;
    bad[6] = 0;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    // A log of its own, so the message found below must come from this fetch.
    Logger badLog;
    EXPECT_FALSE(cache.FetchFromCache(key, out, badLog));
    torvane::StringBuffer text;
    badLog.RenderText(text);
    EXPECT_NE(std::string(text.GetText()).find("Not a valid cache file."), std::string::npos);
    // The failed fetch also drops the tag of the earlier one, so a caller cannot use it for the
    // wrong response.
    EXPECT_FALSE(cache.GetLastEtag(etag));
    bad = after;
    // The two low bytes make 0x1F40, a header length of 8000 in a file of 34 bytes.
    bad[0] = char(0x40);
    bad[1] = char(0x1F);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
    EXPECT_FALSE(cache.FetchFromCache(key, out, log));
}

// Hosts below one base domain share a file, whatever their depth, letter case, leading dot or
// surrounding blanks. Dots turn into underscores in its name.
TEST(Cookies, FileNamesShareTheBaseDomain)
{
    std::string a, b, c, d;
    ASSERT_TRUE(CookieMgr::GetCookieFileName("www.example.com", a));
    ASSERT_TRUE(CookieMgr::GetCookieFileName(".www.example.com", b));
    ASSERT_TRUE(CookieMgr::GetCookieFileName(" WWW.EXAMPLE.COM ", c));
    ASSERT_TRUE(CookieMgr::GetCookieFileName("deep.www.example.com", d));
    EXPECT_EQ(a, "example_com.xml");
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, a);
    EXPECT_EQ(d, a);
    std::string e;
    // A blank host has no base domain and so no file.
    EXPECT_FALSE(CookieMgr::GetCookieFileName("  ", e));
    std::string path;
    // The folder may be given with or without its closing slash.
    ASSERT_TRUE(CookieMgr::GetCookieFilePath("/tmp/jar", "example.com", path));
    EXPECT_EQ(path, "/tmp/jar/example_com.xml");
    ASSERT_TRUE(CookieMgr::GetCookieFilePath("/tmp/jar/", "example.com", path));
    EXPECT_EQ(path, "/tmp/jar/example_com.xml");
}

TEST(Cookies, SaveLoadMatchAndHeader)
{
    TempDir dir;
    Logger log;
    const char* folder = dir.path.c_str();
    // Two cookies of one domain that differ in path. Both carry "lang", to show which value is
    // sent when both match.
    Cookie everywhere;
    everywhere.domain = ".example.com";
    everywhere.path = "/";
    everywhere.SetPair("session", "one two");
    everywhere.SetPair("lang", "en");
    Cookie docs;
    docs.domain = ".example.com";
    docs.path = "/docs";
    docs.SetPair("lang", "de");
    docs.SetPair("view", "list");
    ASSERT_TRUE(CookieMgr::SaveCookie(folder, nullptr, "www.example.com", everywhere, log));
    ASSERT_TRUE(CookieMgr::SaveCookie(folder, nullptr, "www.example.com", docs, log));
    // Saving the same domain and path again updates its element.
    docs.SetPair("view", "grid");
    ASSERT_TRUE(CookieMgr::SaveCookie(folder, nullptr, "www.example.com", docs, log));
    std::string xml = ReadFile(dir.path + "/example_com.xml");
    size_t elements = 0;
    // The blank after "<cookie" keeps the enclosing "<cookies" from being counted, and ++p moves
    // past the last hit so that the search ends.
    for (size_t p = 0; (p = xml.find("<cookie ", p)) != std::string::npos; ++p)
        ++elements;
    EXPECT_EQ(elements, 2u) << xml;

    // Another host than the one that saved them: both belong to example.com and so use the same
    // file.
    std::unique_ptr<CookieJar> jar(CookieMgr::LoadCookieJar(folder, nullptr, "shop.example.com", "/", log));
    ASSERT_TRUE(jar);
    ASSERT_EQ(jar->Cookies().size(), 2u);
    std::string header;
    jar->BuildCookieHeader("shop.example.com", "/docs/page", header);
    // The value with a blank is quoted. "lang" is sent once, with the value of the cookie saved
    // first, and "view" has the value from the second save.
    EXPECT_EQ(header, "session=\"one two\"; lang=en; view=grid");
    jar->BuildCookieHeader("shop.example.com", "/docsearch", header);  // a plain prefix
    EXPECT_EQ(header, "session=\"one two\"; lang=en; view=grid");
    jar->BuildCookieHeader("shop.example.com", "/other", header);
    EXPECT_EQ(header, "session=\"one two\"; lang=en");
    // A host that only ends with the same letters is another site.
    jar->BuildCookieHeader("badexample.com", "/", header);
    EXPECT_EQ(header, "");

    // A missing file and an empty document give no jar.
    EXPECT_EQ(CookieMgr::LoadCookieJar(folder, nullptr, "other.org", "/", log), nullptr);
    std::ofstream(dir.path + "/empty_org.xml") << "<cookies/>";
    EXPECT_EQ(CookieMgr::LoadCookieJar(folder, nullptr, "empty.org", "/", log), nullptr);
}

// Names that cannot be XML tags are kept as any other, in the file and in memory, and replaced in place.
TEST(Cookies, NamesThatCannotBeTagsAreKept)
{
    TempDir dir;
    Logger log;
    CookieMemory memory;
    // Both stores go through the same steps and must give the same header.
    for (const char* folder : { dir.path.c_str(), "memory" }) {
        SCOPED_TRACE(folder);
        Cookie cookie;
        cookie.domain = ".example.com";
        cookie.path = "/";
        cookie.SetPair("1P_JAR", "2026-12-12");
        cookie.SetPair("pair", "plain");
        cookie.SetPair("__Host-x:y", "z");
        cookie.SetPair("caf\xC3\xA9", "au lait");
        ASSERT_TRUE(CookieMgr::SaveCookie(folder, &memory, "www.example.com", cookie, log));
        // The name saved first gets a new value; it must keep its place at the front of the
        // header.
        cookie.SetPair("1P_JAR", "2026-12-13");
        ASSERT_TRUE(CookieMgr::SaveCookie(folder, &memory, "www.example.com", cookie, log));
        std::unique_ptr<CookieJar> jar(CookieMgr::LoadCookieJar(folder, &memory, "www.example.com", "/", log));
        ASSERT_TRUE(jar);
        std::string header;
        jar->BuildCookieHeader("www.example.com", "/", header);
        EXPECT_EQ(header, "1P_JAR=2026-12-13; pair=plain; __Host-x:y=z; caf\xC3\xA9=\"au lait\"");
    }
}

TEST(Cookies, ResponseFieldsBecomeCookies)
{
    HttpResponseHeader header;
    header.ParseText("HTTP/1.1 200 OK\r\n"
                     "Set-Cookie: a=\"x; y\"; Path=/p; secure; Max-Age=60; Version=2; HttpOnly; SameSite=Lax\r\n"
                     "Set-Cookie2: b=2; Version=\"1\"; Discard; extra; Port=\"80\"; Comment=c\r\n"
                     "Set-Cookie: c=3; c=4; C=5; Domain=Site.Test\r\n"
                     "Set-Cookie: d=\"a\\\"b;c\"\r\n"
                     "Set-CookieX: e=5\r\n\r\n");
    // The input mixes quoted separators, attributes in odd forms, a repeated name, an escaped
    // quote and a field whose name merely begins like the right one.
    std::vector<std::unique_ptr<Cookie>> cookies;
    header.GetCookies(cookies, nullptr);
    // Without a default domain only the cookie that names its own is kept.
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0]->domain, "Site.Test");
    ASSERT_EQ(cookies[0]->Pairs().size(), 1u);
    // "c=3; c=4; C=5" leaves one pair: names match in any letter case and the last value wins.
    EXPECT_EQ(cookies[0]->Pairs()[0].second, "5");

    cookies.clear();
    header.GetCookies(cookies, ".site.test");
    // Four fields count; "Set-CookieX" is not among them.
    ASSERT_EQ(cookies.size(), 4u);
    const Cookie& a = *cookies[0];
    EXPECT_EQ(a.domain, ".site.test");
    EXPECT_EQ(a.path, "/p");
    EXPECT_TRUE(a.secure);
    EXPECT_EQ(a.maxAge, 60);
    // Version=2 is read as 0, while the quoted "1" of the next cookie is read as 1.
    EXPECT_EQ(a.version, 0);
    // One pair shows that HttpOnly and SameSite were not taken for cookie names.
    ASSERT_EQ(a.Pairs().size(), 1u);
    // The quotes are gone, and the ';' between them did not split the value.
    EXPECT_EQ(a.Pairs()[0], (std::pair<std::string, std::string>("a", "x; y")));
    const Cookie& b = *cookies[1];
    EXPECT_EQ(b.version, 1);
    EXPECT_TRUE(b.discard);
    EXPECT_EQ(b.path, "");
    ASSERT_EQ(b.Pairs().size(), 2u);
    // A word that is no known attribute is kept as a pair with an empty value.
    EXPECT_EQ(b.Pairs()[1], (std::pair<std::string, std::string>("extra", "")));
    ASSERT_EQ(cookies[3]->Pairs().size(), 1u);
    // An escaped quote does not end the quoted run, so its ';' does not split.
    EXPECT_EQ(cookies[3]->Pairs()[0].second, "a\\\"b;c");

    // What the client stores: a cookie without a domain belongs to the host's base domain; one
    // for another domain is refused.
    header.ParseText("HTTP/1.1 200 OK\r\nSet-Cookie: k=1\r\nSet-Cookie: o=1; Domain=other.test\r\n\r\n");
    std::vector<std::unique_ptr<Cookie>> stored = ResponseCookies(header, "app.site.test");
    ASSERT_EQ(stored.size(), 1u);
    // The host is app.site.test, and the cookie is filed under its base domain with a leading dot.
    EXPECT_EQ(stored[0]->domain, ".site.test");
    EXPECT_EQ(stored[0]->path, "");
}

// Follows two cookies from the server's text through saving, sending, deletion by the server and a
// record that expired in the file.
TEST(Cookies, SecureAndExpiryAreHonoured)
{
    TempDir dir;
    Logger log;
    const char* folder = dir.path.c_str();
    std::unique_ptr<Cookie> secure = ParseSetCookie("token=abc; Secure; Path=/", "app.site.test");
    std::unique_ptr<Cookie> lasting = ParseSetCookie("lasting=yes; Max-Age=3600; Domain=site.test; Path=/a", "app.site.test");
    ASSERT_TRUE(secure && lasting);
    EXPECT_TRUE(secure->secure);
    // A domain given without a leading dot gets one.
    EXPECT_EQ(lasting->domain, ".site.test");
    EXPECT_EQ(lasting->path, "/a");
    EXPECT_EQ(lasting->maxAge, 3600);
    EXPECT_FALSE(lasting->IsExpired());
    // A server cannot set cookies for a domain it is not within.
    EXPECT_FALSE(ParseSetCookie("x=1; Domain=other.test", "app.site.test"));
    // A pair without a name is no cookie.
    EXPECT_FALSE(ParseSetCookie("=novalue", "app.site.test"));
    for (Cookie* c : { secure.get(), lasting.get() })
        ASSERT_TRUE(CookieMgr::SaveCookie(folder, nullptr, "app.site.test", *c, log));

    std::unique_ptr<CookieJar> jar(CookieMgr::LoadCookieJar(folder, nullptr, "app.site.test", "/", log));
    ASSERT_TRUE(jar);
    std::string header;
    // The last argument says whether the connection is secure. Without it the token is held back,
    // and "/a/x" still matches the path "/a".
    jar->BuildCookieHeader("app.site.test", "/a/x", header, false);
    EXPECT_EQ(header, "lasting=yes");
    jar->BuildCookieHeader("app.site.test", "/a/x", header, true);
    EXPECT_EQ(header, "token=abc; lasting=yes");

    // A cookie set again already expired (a past date, or Max-Age 0) is the server deleting it.
    std::unique_ptr<Cookie> gone = ParseSetCookie("token=; Path=/; Expires=Thu, 01 Jan 2004 00:00:00 GMT",
        "app.site.test");
    std::unique_ptr<Cookie> dropped = ParseSetCookie("lasting=x; Max-Age=0; Domain=site.test; Path=/a", "app.site.test");
    ASSERT_TRUE(gone && dropped);
    EXPECT_TRUE(gone->IsExpired());
    EXPECT_TRUE(dropped->IsExpired());
    // Saving an expired cookie removes the stored one with that domain and path. After both are
    // gone nothing is left to load, so the jar is null.
    ASSERT_TRUE(CookieMgr::SaveCookie(folder, nullptr, "app.site.test", *gone, log));
    ASSERT_TRUE(CookieMgr::SaveCookie(folder, nullptr, "app.site.test", *dropped, log));
    EXPECT_EQ(CookieMgr::LoadCookieJar(folder, nullptr, "app.site.test", "/", log), nullptr);

    // A stored record whose time has passed is not sent.
    std::ofstream(dir.path + "/site_test.xml") << "<cookies><cookie key=\"app.site.test,/\" v=\"0\" "
                                                  "expire=\"Mon, 01 Jan 2001 00:00:00 GMT\"><old>1</old></cookie>"
                                                  "<cookie key=\"app.site.test,/\" v=\"0\"><new>2</new></cookie></cookies>";
    // The stream above was a temporary, closed at the end of its statement, so the whole text is
    // on disk by now.
    jar.reset(CookieMgr::LoadCookieJar(folder, nullptr, "app.site.test", "/", log));
    ASSERT_TRUE(jar);
    jar->BuildCookieHeader("app.site.test", "/", header);
    EXPECT_EQ(header, "new=2");
}

// Shows that the name "memory" in any letter case, and a missing folder, keep cookies in the map
// alone.
TEST(Cookies, MemoryModeWritesNothingToDisk)
{
    TempDir dir;
    Logger log;
    CookieMemory memory;
    Cookie c;
    c.domain = "example.com";
    c.path = "/";
    c.SetPair("a", "1");
    fs::path before = fs::current_path();
    // If "MEMORY" were taken for a relative folder, it would be created in here and the emptiness
    // check would find it.
    fs::current_path(dir.path);
    ASSERT_TRUE(CookieMgr::SaveCookie("MEMORY", &memory, "example.com", c, log));
    ASSERT_TRUE(CookieMgr::SaveCookie(nullptr, &memory, "example.com", c, log));
    // Both saves were for the same site and path, so they share one document, kept under the name
    // its file would have.
    EXPECT_EQ(memory.size(), 1u);
    EXPECT_TRUE(memory.count("example_com.xml"));
    EXPECT_TRUE(fs::is_empty(dir.path));
    // The working folder belongs to the whole process, so it is restored for the tests that
    // follow.
    fs::current_path(before);
    std::unique_ptr<CookieJar> jar(CookieMgr::LoadCookieJar("memory", &memory, "www.example.com", "/", log));
    ASSERT_TRUE(jar);
    std::string header;
    jar->BuildCookieHeader("www.example.com", "/", header);
    EXPECT_EQ(header, "a=1");
}

TEST(HttpConnPool, ElevenHostsKeepTenAndProxyKeys)
{
    HttpControl settings;
    LogBase log;
    HttpConnPool pool;
    // The address is kept to tell later whether the pool returns the same client or a new one for
    // that host.
    HttpClient* first = &pool.GetClient("h0.test", 80, settings, log);
    pool.GetClient("h1.test", 80, settings, log);
    for (int i = 2; i < 10; ++i)
        pool.GetClient(("h" + std::to_string(i) + ".test").c_str(), 80, settings, log);
    EXPECT_EQ(pool.Size(), 10u);
    // Using the first again makes it the last to go; the second is evicted by the eleventh host.
    EXPECT_EQ(&pool.GetClient("H0.TEST", 80, settings, log), first);
    pool.GetClient("h10.test", 80, settings, log);
    EXPECT_EQ(pool.Size(), 10u);
    // h0 was created first but has survived the eviction, so the order goes by last use and not by
    // age.
    EXPECT_EQ(&pool.GetClient("h0.test", 80, settings, log), first);
    EXPECT_EQ(pool.Size(), 10u);

    // With a proxy every host shares the proxy's client.
    HttpControl proxied;
    proxied.proxyDomain = "proxy.test";
    proxied.proxyPort = 3128;
    HttpConnPool viaProxy;
    // Hosts and ports differ, yet the address is the same: with a proxy set, the client is chosen
    // by the proxy.
    EXPECT_EQ(&viaProxy.GetClient("a.test", 80, proxied, log), &viaProxy.GetClient("b.test", 443, proxied, log));
    std::string domain;
    int port = 0;
    proxied.GetProxyFor("https://a.test/", domain, port, log);
    EXPECT_EQ(domain, "proxy.test");
    EXPECT_EQ(port, 3128);

    std::string body;
    HttpRequest request;
    HttpResult result;
    Logger errors;
    // A null host is reported through the return value and the log, without a crash.
    EXPECT_FALSE(pool.Request(settings, nullptr, 80, false, request, result, body, errors, nullptr));
    torvane::StringBuffer text;
    errors.RenderText(text);
    EXPECT_NE(std::string(text.GetText()).find("No domain"), std::string::npos);
}

TEST(HttpCache, FilesWrittenByAnIndependentScriptAreRead)
{
    // fuzz/seeds.py writes these with Python's bz2 and struct, from the layout alone.
    std::string folder = std::string(VORNALT_SOURCE_DIR) + "/fuzz/corpus/http_cache_file/";
    std::string caf = ReadFile(folder + "caf_one_entry.bin");
    ASSERT_FALSE(caf.empty());
    // The first line of the seed file is the URL; the bytes of the cache file follow it.
    size_t nl = caf.find('\n');
    EXPECT_TRUE(HttpCacheParseFileBytes(caf.substr(nl + 1), caf.substr(0, nl), kCacheMaxBody));
    // The same bytes under another URL must give no entry.
    EXPECT_FALSE(HttpCacheParseFileBytes(caf.substr(nl + 1), "http://site.test/other", kCacheMaxBody));

    TempDir dir;
    HttpCache cache;
    cache.AddRoot((dir.path + "/").c_str());
    std::string path;
    cache.GetCacheFilePath(caf.substr(0, nl), path);
    // An ofstream does not create folders, so the two levels have to exist before the file is
    // written.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << caf.substr(nl + 1);
    std::unique_ptr<CacheEntry> e(cache.FetchEntry(caf.substr(0, nl), nullptr));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetHeader(), "HTTP/1.1 200 OK\r\nETag: \"x\"");
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += "cached body ";
    EXPECT_EQ(e->GetBody(), body);

    std::string dat = ReadFile(folder + "dat_tagged.bin");
    std::string tag, data;
    double expiry = 0;
    // This seed also begins with a line of its own, which is cut off before parsing.
    ASSERT_TRUE(ClsCache2::ParseFile(dat.substr(dat.find('\n') + 1), tag, expiry, data));
    EXPECT_EQ(tag, "\"\xC3\xA9t\xC3\xA9\"");
    EXPECT_DOUBLE_EQ(expiry, 47000.5);
    EXPECT_EQ(data.substr(4), "resource");
}

TEST(HttpControl, ProxyFromTheSystemOrTheSettings)
{
    TempDir dir;
    // The system settings written below go to the temporary folder, not to those of the user.
    SetRegistryFolderForTesting(dir.path);
    // Stores a proxy text and its on/off switch where GetProxyFor looks for the system's settings;
    // both are written as strings.
    auto setSystem = [](const char* server, const char* enable) {
        TV_Registry registry;
        HKEY key = registry.CreateKeyPath(HKEY_CURRENT_USER,
            "/Software/Microsoft/Windows/CurrentVersion/Internet Settings", nullptr);
        registry.SetStringValue(key, "ProxyServer", server);
        registry.SetStringValue(key, "ProxyEnable", enable);
        registry.CloseKey(key);
    };
    HttpControl settings;
    settings.useSystemProxy = true;
    settings.proxyDomain = "configured.test";
    settings.proxyPort = 3128;
    Logger log;
    std::string domain;
    int port = 0;
    // The first three cases give port 8080 as written, and 80 when the port is missing or not a
    // number. The fourth has one proxy per scheme and a URL in capitals, which must pick the https
    // one. The last is switched off, so the configured proxy applies.
    struct Case {
        const char* server;
        const char* enable;
        const char* url;
        const char* domain;
        int port;
    } cases[] = {
        { "proxy.test:8080", "1", "http://x/", "proxy.test", 8080 },
        { "proxy.test", "1", "http://x/", "proxy.test", 80 },
        { "proxy.test:abc", "1", "http://x/", "proxy.test", 80 },
        { "http=plain.test:81;https=tls.test:8443", "1", "HTTPS://x/", "tls.test", 8443 },
        { "proxy.test:8080", "0", "http://x/", "configured.test", 3128 },
    };
    for (const Case& c : cases) {
        setSystem(c.server, c.enable);
        settings.GetProxyFor(c.url, domain, port, log);
        EXPECT_EQ(domain, c.domain) << c.server;
        EXPECT_EQ(port, c.port) << c.server;
    }
    settings.useSystemProxy = false;
    // With neither source left the domain is empty, which means a direct connection.
    settings.proxyDomain.clear();
    settings.GetProxyFor("http://x/", domain, port, log);
    EXPECT_EQ(domain, "");
    SetRegistryFolderForTesting({});
}
