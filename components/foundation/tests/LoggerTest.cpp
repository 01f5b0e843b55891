/*
 * Pins down the exact output of the log: entries go into a tree of nested contexts, which is then
 * rendered as text, XML or HTML, with CR LF line ends in each form. Later tests cover refused
 * entries, pruning of empty contexts, CDATA, quoted-printable values, saving to a file and
 * concurrent writers. The last ones check that LogNull accepts calls without rendering anything,
 * and that ClsBase frames a public call with its own context and header lines.
 */
#include "components/foundation/Logger.h"

#include "components/foundation/ClsBase.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/XString.h"
#include "ReadableLog.h"
#include "TestSupport.h"
#include "platform/base/ProcessInfo.h"

#include <fstream>
#include <sstream>
#include <thread>

using torvane::StringBuffer;

namespace {
// The buffer starts out holding "stale", so a renderer that appended instead of replacing would
// fail every exact comparison. Any form other than 'T' or 'X' means HTML.
std::string Render(Logger& log, char form)
{
    StringBuffer out("stale");
    if (form == 'T')
        log.RenderText(out);
    else if (form == 'X')
        log.RenderXml(out);
    else
        log.RenderHtml(out);
    return std::string(out.GetText(), size_t(out.GetLength()));
}

// Opens two nested contexts with entries of every kind.
void FillNested(Logger& log)
{
    log.EnterContext("WriteZip", true);
    log.LogData("DllDate", "Sep 19 2007");
    log.EnterContext("AddFile", true);
    // The spaces are deliberate: outer ones are trimmed and the inner one becomes an underscore,
    // giving file_size, which can serve as an XML element name.
    log.LogDataInt(" file size ", 42);
    log.LogInfo("a<b");
    log.LeaveContext();
    log.LogError("Failed & stopped");
    // Raw text is written without escaping, and in XML it stands between the elements with no tag
    // of its own.
    log.LogRaw("raw\ttext");
    log.LeaveContext();
}
} // namespace

TEST(LoggerTest, NewLogRenders)
{
    Logger log;
    EXPECT_EQ(Render(log, 'T'), "TorvaneLog:\r\n");
    EXPECT_EQ(Render(log, 'X'), "<TorvaneLog>\r\n</TorvaneLog>\r\n");
    EXPECT_EQ(Render(log, 'H'), "TorvaneLog:<blockquote>\r\n</blockquote>\r\n");
}

TEST(LoggerTest, NestedContextsRenderByteExact)
{
    Logger log;
    FillNested(log);
    EXPECT_EQ(Render(log, 'T'),
        "TorvaneLog:\r\n"
        "  WriteZip:\r\n"
        "    DllDate: Sep 19 2007\r\n"
        "    AddFile:\r\n"
        "      file_size: 42\r\n"
        "      a<b\r\n"
        "    Failed & stopped\r\n"
        "    raw\ttext\r\n");
    // Values with markup characters are wrapped in CDATA, while plain ones such as the date are
    // written bare. The HTML form below escapes the same characters as entities instead.
    EXPECT_EQ(Render(log, 'X'),
        "<TorvaneLog>\r\n"
        "<WriteZip>\r\n"
        "<DllDate>Sep 19 2007</DllDate>\r\n"
        "<AddFile>\r\n"
        "<file_size>42</file_size>\r\n"
        "<info><![CDATA[a<b]]></info>\r\n"
        "</AddFile>\r\n"
        "<error><![CDATA[Failed & stopped]]></error>\r\n"
        "raw\ttext\r\n"
        "</WriteZip>\r\n"
        "</TorvaneLog>\r\n");
    EXPECT_EQ(Render(log, 'H'),
        "TorvaneLog:<blockquote>\r\n"
        "WriteZip:<blockquote>\r\n"
        "DllDate: Sep 19 2007<br>\r\n"
        "AddFile:<blockquote>\r\n"
        "file_size: 42<br>\r\n"
        "a&lt;b<br>\r\n"
        "</blockquote>\r\n"
        "Failed &amp; stopped<br>\r\n"
        "raw\ttext<br>\r\n"
        "</blockquote>\r\n"
        "</blockquote>\r\n");
}

TEST(LoggerTest, TagsValuesAndNulls)
{
    Logger log;
    EXPECT_TRUE(log.LogData(" file name ", "x"));
    // A tag that is blank after trimming, or a null value, is refused with false and leaves no
    // line. LogError with null differs: it reports true, yet adds no line either.
    EXPECT_FALSE(log.LogData("  ", "x"));
    EXPECT_FALSE(log.LogData("tag", nullptr));
    EXPECT_FALSE(log.LogDataInt("", 1));
    EXPECT_TRUE(log.LogError(nullptr));
    EXPECT_TRUE(log.LogDataHex("hex", 255));
    EXPECT_TRUE(log.LogDataInt64("big", -1));
    EXPECT_TRUE(log.LogDataInt64("huge", 10000000000LL));
    EXPECT_EQ(Render(log, 'T'), "TorvaneLog:\r\n  file_name: x\r\n  hex: ff\r\n  big: -1\r\n  huge: 10000000000\r\n");
    log.LogTickCount("tick");
    log.LogTickCount(" ");
    // The tick value changes from run to run, so the check stops at the tag.
    EXPECT_NE(Render(log, 'T').find("  tick: "), std::string::npos);
}

TEST(LoggerTest, EmptyContextsArePrunedBelowTheRootOnly)
{
    Logger log;
    log.EnterContext("A", true);
    log.EnterContext("B", true);
    log.LeaveContext();
    log.LeaveContext();
    // B was empty when it was left and has been removed. A is then just as empty, but it sits
    // directly below the root and stays.
    EXPECT_EQ(Render(log, 'T'), "TorvaneLog:\r\n  A:\r\n");
    log.LeaveContext(); // only the root is open: nothing changes
    EXPECT_EQ(Render(log, 'T'), "TorvaneLog:\r\n  A:\r\n");
    log.ClearLog();
    EXPECT_EQ(Render(log, 'T'), "TorvaneLog:\r\n");
}

TEST(LoggerTest, CdataRules)
{
    Logger log;
    log.LogError("a<b");
    // A value that already opens with a CDATA marker is written as it is, including the bare &
    // after the section.
    log.LogData("v", "<![CDATA[x]]> & y");
    // The sequence ]]> would end the section early, so it is split over two: the first closes
    // after "a]]" and the second opens with ">b<c".
    log.LogData("w", "a]]>b<c");
    log.LogData("plain", "text");
    EXPECT_EQ(Render(log, 'X'),
        "<TorvaneLog>\r\n"
        "<error><![CDATA[a<b]]></error>\r\n"
        "<v><![CDATA[x]]> & y</v>\r\n"
        "<w><![CDATA[a]]]]><![CDATA[>b<c]]></w>\r\n"
        "<plain>text</plain>\r\n"
        "</TorvaneLog>\r\n");
}

TEST(LoggerTest, QuotedPrintableAndSaveToFile)
{
    TempFolder folder;
    Logger log;
    // E9 lies outside ASCII and becomes =E9. The equals sign is the escape character itself, so it
    // must become =3D.
    log.LogDataQuotedPrintable("name", "caf\xE9=");
    LogDataQuotedPrintable(log, "other", "x");
    EXPECT_EQ(Render(log, 'T'), "TorvaneLog:\r\n  name: caf=E9=3D\r\n  other: x\r\n");
    std::string path = folder.PathOf("log.xml");
    EXPECT_TRUE(log.SaveToFile(nullptr, path.c_str()));
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    EXPECT_EQ(content.str(), Render(log, 'X'));
    // SaveToFile does not create missing parent folders; it returns false.
    EXPECT_FALSE(log.SaveToFile(nullptr, folder.PathOf("no/such/dir/log.xml").c_str()));
}

// Wherever a path's length puts the folds and a '.' that starts a folded line, the log read as a
// person reads it names the path; joined into one line, as the program's log joins it, too.
TEST(LoggerTest, APathOfAnyLengthReadsWholeInTheLog)
{
    // Counts the lengths at which the dot was escaped as =2E. Without the final check on it, the
    // loop could pass while never reaching that case.
    int escapedDots = 0;
    for (size_t length = 1; length <= 160; ++length) {
        const std::string path = "/" + std::string(length, 'd') + "/x.txt";
        Logger log;
        log.LogDataQuotedPrintable("filename", path.c_str());
        const std::string text = Render(log, 'T');
        escapedDots += text.find("=2Etxt") != std::string::npos;
        EXPECT_NE(ReadableLog(text).find("filename: " + path + "\r\n"), std::string::npos) << text;
        std::string joined;
        // Turns each line break and the indentation after it into one space, so "a\r\n  b" becomes
        // "a b". Spaces at the very start are dropped.
        for (char c : text)
            if (c == '\r' || c == '\n') {
                if (!joined.empty() && joined.back() != ' ')
                    joined += ' ';
            } else if (c != ' ' || (!joined.empty() && joined.back() != ' ')) {
                joined += c;
            }
        EXPECT_NE(ReadableLog(joined).find("filename: " + path), std::string::npos) << joined;
    }
    EXPECT_GT(escapedDots, 0) << "no length put the '.' at the start of a folded line";
    // An equals sign is decoded only when two hex digits follow: =3D turns into =, while "= b",
    // "=D," and "=1=" stay as they are.
    EXPECT_EQ(ReadableLog("a = b, c=D, 100%=1=3D1"), "a = b, c=D, 100%=1=1");
}

TEST(LoggerTest, SeveralThreadsWriteOneLog)
{
    Logger log;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i)
                log.LogDataInt("n", t * 1000 + i);
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::string text = Render(log, 'T');
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    // One heading line plus 4 threads times 500 entries makes 2001; a lost entry would lower the
    // count. All threads are joined before rendering, so nothing is still being written.
    EXPECT_EQ(lines, 1u + 2000u);
}

TEST(LogNullTest, AcceptsEverything)
{
    LogNull log;
    LogBase& base = log;
    EXPECT_TRUE(base.LogError("x"));
    EXPECT_TRUE(base.EnterContext("c", true));
    EXPECT_TRUE(base.LogData("t", "v"));
    // In contrast to Logger, which replaces the buffer's content, LogNull must leave it untouched.
    StringBuffer out("kept");
    base.RenderText(out);
    EXPECT_STREQ(out.GetText(), "kept");
}

namespace {
// The smallest public call: BeginPublicCall and EndPublicCall must enclose the work, so that its
// entries land in the context named after the call.
class ApiObject : public ClsBase {
public:
    bool Work(const char* name)
    {
        BeginPublicCall(name, 0);
        m_log.LogInfo("working");
        EndPublicCall();
        return true;
    }
};
} // namespace

TEST(ClsBaseTest, ErrorLogTextDescribesTheLastCall)
{
    ApiObject object;
    XString text;
    object.GetErrorLogText(text, false);
    EXPECT_STREQ(text.GetUtf8(), "TorvaneLog:\r\n");

    object.Work("First");
    object.Work("Second");
    object.GetErrorLogText(text, true);
    // The first call has left no trace, because each public call starts the log afresh. The user
    // name is queried at run time, as it depends on the machine.
    std::string expected = "TorvaneLog:\r\n  Second:\r\n    DllDate: Sep 21 2007\r\n    Username: "
        + GetCurrentUserName() + "\r\n    Component: Visual C++ 8.0\r\n    working\r\n";
    EXPECT_EQ(std::string(text.GetUtf8()), expected);
}

TEST(ClsBaseTest, ComponentNames)
{
    struct Case {
        int code;
        const char* name;
    };
    const Case cases[] = { { 1, ".NET 1.*" }, { 2, ".NET 2.0" }, { 3, "ActiveX" }, { 264, ".NET 2.0 / x64" },
        { 7, "Visual C++ 8.0" }, { 0, "Visual C++ 8.0" } };
    for (const Case& c : cases) {
        // A new object for each code keeps an earlier Component line from satisfying the search.
        ApiObject object;
        object.LogUserAndComponent(c.code);
        StringBuffer text;
        object.RenderLogText(text);
        // The line end is part of the search text; without it ".NET 2.0" would also match ".NET
        // 2.0 / x64".
        EXPECT_TRUE(text.Contains((std::string("Component: ") + c.name + "\r\n").c_str())) << c.code;
    }
}
