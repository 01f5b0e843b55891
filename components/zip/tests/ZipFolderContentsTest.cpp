// A folder zipped whole through the public class: every file in it becomes an entry whatever its
// name holds, and what is no file (a named pipe) neither holds the write up nor enters the archive.

#include "components/zip/TvZip.h"

#include "components/foundation/TvString.h"
#include "components/foundation/tests/ReadableLog.h"

#include "ArchiveTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace archive_test;
using pipeline_test::TempDir;

namespace fs = std::filesystem;

namespace {

std::string LogOf(TvZip& zip)
{
    TvString text;
    zip.LastErrorText(text);
    return text.GetUtf8() ? text.GetUtf8() : "";
}

// The file entries of the archive as Python reads them, with "testzip=..." last.
std::vector<std::string> Names(const fs::path& zip)
{
    std::istringstream in(PythonListing(zip.string()));
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        std::string name = line.substr(0, line.find('|'));
        if (name.empty() || name.back() != '/')
            names.push_back(name);
    }
    return names;
}

// Runs `work` on another thread; should it still wait after a minute, the pipes get a writer for
// a moment, so that the work can end, and the test fails instead of hanging.
template <typename Work> auto UnlessItWaitsOnPipes(Work work, const std::vector<fs::path>& pipes)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            for (const fs::path& pipe : pipes)
                if (int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
                    ::close(writer);
        ADD_FAILURE() << "the work waited on a named pipe";
    }
    return done.get();
}

} // namespace

TEST(ZipFolderContents, NamesHoldingWildcardCharactersAreZippedLikeAnyOther)
{
    TempDir temp;
    const fs::path tree = temp.Path() / "photos";
    const std::vector<std::string> files = { "plain.jpg", "*a.jpg", "x.*y.jpg", "*", "a?b.jpg", "?", "a*b*c.jpg",
        "*dir/in.jpg", "?dir/*deeper/deep.jpg", "**/alone.jpg" };
    for (const std::string& name : files)
        MakeFile(tree / name, "content of " + name);
    struct Case {
        const char* pattern;
        bool recurse;
        std::vector<std::string> entries;
    };
    // A pattern's own wildcards still pick names out, those holding '*' and '?' among them.
    const Case cases[] = {
        { "*", true, files },
        { "*.jpg", false, { "plain.jpg", "*a.jpg", "x.*y.jpg", "a?b.jpg", "a*b*c.jpg" } },
        { "a*b*c*", false, { "a*b*c.jpg" } },
        { "?", false, { "*", "?" } },
        { "x.*", false, { "x.*y.jpg" } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const fs::path zipPath = temp.Path() / ("photos-" + std::to_string(++n) + ".zip");
        TvZip zip;
        ASSERT_TRUE(zip.NewZip(zipPath.string().c_str()));
        ASSERT_TRUE(zip.AppendFiles((tree.string() + "/" + c.pattern).c_str(), c.recurse)) << LogOf(zip);
        ASSERT_TRUE(zip.WriteZip()) << LogOf(zip);
        std::vector<std::string> expected = c.entries;
        expected.push_back("testzip=None");
        EXPECT_THAT(Names(zipPath), ::testing::UnorderedElementsAreArray(expected));
    }
}

// A named pipe would make every open of it wait for a writer; it stores nothing, and is left out
// with a line in the log that names it, the rest of the folder zipped whole.
TEST(ZipFolderContents, ANamedPipeInTheFolderIsLeftOutWithoutWaiting)
{
    TempDir temp;
    const fs::path tree = temp.Path() / "gallery";
    MakeFile(tree / "index.html", "<html>");
    MakeFile(tree / "images" / "a.jpg", "picture");
    const std::vector<fs::path> pipes = { tree / "stray", tree / "images" / "b.jpg" };
    for (const fs::path& pipe : pipes)
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path zipPath = temp.Path() / "gallery.zip";

    TvZip zip;
    ASSERT_TRUE(zip.NewZip(zipPath.string().c_str()));
    ASSERT_TRUE(zip.AppendFiles(tree.string().c_str(), true)) << LogOf(zip);
    EXPECT_TRUE(UnlessItWaitsOnPipes([&] { return zip.WriteZip(); }, pipes)) << LogOf(zip);

    EXPECT_THAT(Names(zipPath), ::testing::UnorderedElementsAre("index.html", "images/a.jpg", "testzip=None"));
    const std::string log = ReadableLog(LogOf(zip));
    for (const fs::path& pipe : pipes)
        EXPECT_THAT(log, ::testing::HasSubstr(pipe.string())) << "the log does not name the pipe";
    EXPECT_THAT(log, ::testing::HasSubstr("Not a regular file"));
}
