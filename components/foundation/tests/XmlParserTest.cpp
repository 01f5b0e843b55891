/*
 * Pins down what the XML parser makes of good, broken and very large texts. Most tests send a
 * string through the Parse helper and look at the tree, the prolog or the log. The parser is
 * lenient: malformed input yields whatever tree could be built, and text without a usable element
 * yields a null top and still returns true. The tables of cases therefore record exact results for
 * broken input as well, and a change in the parser that alters one of them changes behaviour. The
 * last tests are about the amount of work, with texts whose size would expose recursion or
 * repeated scanning.
 */
#include "components/foundation/Logger.h"
#include "components/foundation/ParseEngine.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/TreeNode.h"
#include "components/foundation/XmlParser.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// Releases the whole document through its top node. Parsed trees have no handle to own them here,
// so each one is put into a Document.
struct DocumentDeleter {
    void operator()(TreeNode* node) const
    {
        if (node)
            node->DeleteDocument();
    }
};
using Document = std::unique_ptr<TreeNode, DocumentDeleter>;

// A null Document means that the text held no usable element, not that the call failed:
// ParseXmlText is expected to return true for every text. The text is passed with its length, so
// its end does not depend on a terminator.
Document Parse(const std::string& text, bool trim = true, LogBase* log = nullptr)
{
    torvane::StringBuffer buffer;
    buffer.AppendBytes(text.data(), int(text.size()));
    TreeNode* top = nullptr;
    EXPECT_TRUE(ParseXmlText(buffer, log, nullptr, &top, trim));
    return Document(top);
}

std::string LogText(Logger& log)
{
    torvane::StringBuffer out;
    log.RenderText(out);
    return out.GetText();
}

TEST(XmlParserTest, NullOutPlaceIsTheOnlyFalse)
{
    ParseEngine engine;
    engine.SetText("<a/>");
    EXPECT_FALSE(ParseXml(engine, nullptr, nullptr, nullptr, true));
    // Starts as a non-null value that is never dereferenced, so the null found later must have
    // been written by the call.
    TreeNode* top = reinterpret_cast<TreeNode*>(1);
    engine.SetText("no element here");
    EXPECT_TRUE(ParseXml(engine, nullptr, nullptr, &top, true));
    EXPECT_EQ(top, nullptr);
}

TEST(XmlParserTest, TextRunsJoinedWithOneSpace)
{
    // With trimming, the runs "x" and "y" are joined by one blank. Without it the same blank is
    // still added: two after x, one as joiner and two before y make the five in the expected text.
    // Blank runs next to a child element are dropped in both modes.
    struct Case {
        const char* text;
        bool trim;
        const char* content;
    } cases[] = {
        { "<a>  x  <b/>  y  </a>", true, "x y" },
        { "<a>  x  <b/>  y  </a>", false, "  x     y  " },
        { "<a> <b/> \r\n\t</a>", true, "" },
        { "<a> <b/> \r\n\t</a>", false, "" },
        // Blanks that are all an element holds are its text when kept (D342).
        { "<a> \t </a>", false, " \t " },
        { "<a> \t </a>", true, "" },
        { "<a>one<b/>two<c/>three</a>", true, "one two three" },
    };
    for (const Case& c : cases) {
        Document top = Parse(c.text, c.trim);
        ASSERT_TRUE(top) << c.text;
        EXPECT_STREQ(top->GetContent(), c.content) << c.text << " trim " << c.trim;
    }
}

TEST(XmlParserTest, ReferencesDecodedOverWholeTextAfterEachRun)
{
    // Each new run causes the whole text so far to be decoded again. "&amp;lt;" alone becomes
    // "&lt;", but a second run x makes it "&lt; x" and then "< x". In the last row three runs take
    // off three levels. Only the five predefined names are decoded, so "&copy;" and "&#169;" stay
    // as written.
    struct Case {
        const char* text;
        const char* content;
    } cases[] = {
        { "<a>&lt;&gt;&quot;&apos;&amp;</a>", "<>\"'&" },
        { "<a>&amp;lt;</a>", "&lt;" },
        { "<a>&amp;lt;<b/>x</a>", "< x" },
        { "<a>&copy; &#169;</a>", "&copy; &#169;" },
        { "<a>&amp;amp;amp;<b/>1<b/>2</a>", "& 1 2" },
    };
    for (const Case& c : cases) {
        Document top = Parse(c.text);
        ASSERT_TRUE(top) << c.text;
        EXPECT_STREQ(top->GetContent(), c.content) << c.text;
    }
}

TEST(XmlParserTest, CdataSections)
{
    // A section is appended without a joining blank and without decoding, and plain text after it
    // is dropped, as "tail" shows. The section ends at the first "]]>", so "x]y]]]>" keeps "x]y]".
    // Without an end mark it takes the rest of the text.
    struct Case {
        const char* text;
        const char* content;
    } cases[] = {
        { "<a>x<![CDATA[1<2]]>tail</a>", "x1<2" },
        { "<a><![CDATA[a]]><![CDATA[b]]></a>", "ab" },
        { "<a><![CDATA[x]y]]]></a>", "x]y]" },
        { "<a><![CDATA[unterminated <b>", "unterminated <b>" },
        { "<a><![CDATA[&lt;]]></a>", "&lt;" },
    };
    for (const Case& c : cases) {
        Document top = Parse(c.text);
        ASSERT_TRUE(top) << c.text;
        EXPECT_STREQ(top->GetContent(), c.content) << c.text;
        EXPECT_TRUE(top->IsCdata()) << c.text;
    }
}

TEST(XmlParserTest, AttributesQuotedEitherWay)
{
    // One tag covers both kinds of quotes, the other kind inside a value, blanks around '=',
    // decoded references, a name without a value and an empty value. The last two both read back
    // as empty text.
    Document top = Parse("<a one='say \"hi\"' two=\"it's\" three = \"&lt;x&gt;\" four five=''/>");
    ASSERT_TRUE(top);
    struct Expected {
        const char* name;
        const char* value;
    } expected[] = { { "one", "say \"hi\"" }, { "two", "it's" }, { "three", "<x>" }, { "four", "" }, { "five", "" } };
    EXPECT_EQ(top->NumAttributes(), 5);
    for (const Expected& e : expected) {
        torvane::StringBuffer value;
        EXPECT_TRUE(top->GetAttribute(e.name, value)) << e.name;
        EXPECT_STREQ(value.GetText(), e.value) << e.name;
    }
}

// Standard XML forbids repeated names in one tag, but the parser keeps both entries and neither
// rejects nor merges them.
TEST(XmlParserTest, DuplicateAttributesAreKept)
{
    Document top = Parse("<a k=\"1\" k=\"2\"/>");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->NumAttributes(), 2);
}

TEST(XmlParserTest, ForgivingStructure)
{
    // Names in closing tags are not compared: "</b>" closes a. A second element at top level
    // replaces the first once it is closed, so "<a/><b/>" gives b, while the unclosed b in
    // "<a/><b><c>" leaves a in place.
    struct Case {
        const char* text;
        const char* topTag;
        int children;
    } cases[] = {
        { "<a></b>", "a", 0 },
        { "<a><b></a>", "a", 1 },
        { "<a/><b/>", "b", 0 },
        { "junk before <a><b/><c/></a> junk after", "a", 2 },
        { "<a><b>", "a", 1 },
        { "<a/><b><c>", "a", 0 },
        { "<a x='1'", "a", 0 },
    };
    for (const Case& c : cases) {
        Document top = Parse(c.text);
        ASSERT_TRUE(top) << c.text;
        EXPECT_STREQ(top->GetTag(), c.topTag) << c.text;
        EXPECT_EQ(top->NumChildren(), c.children) << c.text;
    }
    // The tag breaks off right after its name, and nothing is kept of it. With a complete
    // attribute behind the name, as in the last row above, the element does count.
    EXPECT_FALSE(Parse("<a"));
    EXPECT_FALSE(Parse(""));
    EXPECT_FALSE(Parse("   "));
    EXPECT_FALSE(Parse("<!-- only a comment -->"));
}

TEST(XmlParserTest, UnclosedCommentEndsParsingWithTheTreeSoFar)
{
    Logger log;
    Document top = Parse("<a><b/><!-- never closed <c/></a>", true, &log);
    // The comment swallows the rest, including c and the closing tag, but a and the child b read
    // before it are kept.
    ASSERT_TRUE(top);
    EXPECT_STREQ(top->GetTag(), "a");
    EXPECT_EQ(top->NumChildren(), 1);
    EXPECT_NE(LogText(log).find("Unclosed comment"), std::string::npos);
}

TEST(XmlParserTest, LessThanInClosingTagIsLoggedAndClosesTheElement)
{
    Logger log;
    Document top = Parse("<a><b>x</b <c/></a>", true, &log);
    ASSERT_TRUE(top);
    std::string text = LogText(log);
    EXPECT_NE(text.find("Error in closing tag"), std::string::npos);
    EXPECT_NE(text.find("error_tag"), std::string::npos);
    // b was closed at the '<', so c is a child of a.
    ASSERT_EQ(top->NumChildren(), 2);
    EXPECT_STREQ(top->ChildAt(1)->GetTag(), "c");
}

TEST(XmlParserTest, DoctypeAndInstructionsGoToTheProlog)
{
    Logger log;
    Document top = Parse("<!DOCTYPE r [<!ENTITY e 'v'>]><?app one?><?XML version='1.0'?>"
                         "<?xml-stylesheet type=\"text/xsl\" href=\"a.xsl\"?><r>&e;</r>",
        true, &log);
    ASSERT_TRUE(top);
    TreeInfo* document = top->GetDocument();
    ASSERT_NE(document->m_prolog, nullptr);
    // Only the DOCTYPE and the ordinary instruction are in this text, each ended by a line feed.
    // The declaration, recognised in capitals too, and the stylesheet instruction are held
    // separately and checked below.
    EXPECT_STREQ(document->m_prolog->GetText(), "<!DOCTYPE r [<!ENTITY e 'v'>]>\n<?app one?>\n");
    ASSERT_NE(document->m_declaration, nullptr);
    torvane::StringBuffer version;
    EXPECT_TRUE(document->m_declaration->GetAttribute("version", version));
    EXPECT_STREQ(version.GetText(), "1.0");
    ASSERT_EQ(document->StylesheetCount(), 1);
    EXPECT_EQ(document->StylesheetAt(0)->NumAttributes(), 2);
    // The entity is declared in the DOCTYPE but not expanded, so the reference stays in the
    // content as written.
    EXPECT_STREQ(top->GetContent(), "&e;");
    EXPECT_EQ(LogText(log).find("Failed to parse DTD"), std::string::npos);
}

TEST(XmlParserTest, UnbalancedDoctypeIsLogged)
{
    Logger log;
    // The inner declaration is closed but the DOCTYPE is not, so the scan for its end runs over
    // the r element as well and no element remains.
    Document top = Parse("<!DOCTYPE r [<!ENTITY e 'v'> <r/>", true, &log);
    EXPECT_FALSE(top);
    EXPECT_NE(LogText(log).find("Failed to parse DTD"), std::string::npos);
}

TEST(XmlParserTest, InstructionWithoutEndKeepsParsing)
{
    // With no "?>" anywhere, the opening is passed over and parsing goes on behind it, so a is
    // still found.
    Document top = Parse("<?pi without end <a>x</a>");
    ASSERT_TRUE(top);
    EXPECT_STREQ(top->GetTag(), "a");
    // Nothing of the open instruction is kept for the prolog.
    EXPECT_EQ(top->GetDocument()->m_prolog, nullptr);
}

TEST(XmlParserTest, TruncatedPrologItemsAreWrittenSoTheyReadBack)
{
    // A cut-off DOCTYPE is kept and given one '>' for each '<' still open, so "<!DOCTYPE x
    // [<!ENTITY a 'b'" gets two. A cut-off instruction is dropped. In the CDATA row the "?>"
    // stands before the instruction and must not be taken for its end.
    struct Case {
        const char* text;
        const char* prolog; // null: none
    } cases[] = {
        { "<r>x<!DOCTYPE x", "<!DOCTYPE x>\n" },
        { "<r><b>y</b><!DOCTYPE", "<!DOCTYPE>\n" },
        { "<r>x<!DOCTYPE x [<!ENTITY a 'b'", "<!DOCTYPE x [<!ENTITY a 'b'>>\n" },
        { "<!DOCTYPE q [ ]><r>x<!DOCTYPE x [<!ENTITY", "<!DOCTYPE q [ ]>\n<!DOCTYPE x [<!ENTITY>>\n" },
        { "<r>x<?p", nullptr },
        { "<r><![CDATA[?>]]><?p", nullptr },
        { "<?app one?><r>x<?p", "<?app one?>\n" },
    };
    for (const Case& c : cases) {
        Logger log;
        Document first = Parse(c.text, true, &log);
        ASSERT_TRUE(first) << c.text;
        TreeInfo* document = first->GetDocument();
        if (c.prolog) {
            ASSERT_NE(document->m_prolog, nullptr) << c.text;
            EXPECT_STREQ(document->m_prolog->GetText(), c.prolog) << c.text;
        } else {
            EXPECT_EQ(document->m_prolog, nullptr) << c.text;
        }
        torvane::StringBuffer written;
        // Writing, parsing and writing again must give the same text. Without the added brackets
        // the DOCTYPE would swallow the elements written after it.
        first->WriteXml(written, 0, 0);
        Document second = Parse(written.GetText());
        ASSERT_TRUE(second) << c.text << " written as " << written.GetText();
        EXPECT_STREQ(second->GetTag(), first->GetTag()) << c.text;
        torvane::StringBuffer again;
        second->WriteXml(again, 0, 0);
        EXPECT_STREQ(again.GetText(), written.GetText()) << c.text;
    }
}

TEST(XmlParserTest, LessThanInTagNameIsRemoved)
{
    // The second '<' is dropped and the letters around it are joined into one name, so no nested
    // element b arises.
    Document top = Parse("<a<b>x</a>");
    ASSERT_TRUE(top);
    EXPECT_STREQ(top->GetTag(), "ab");
}

// A start tag whose name would begin with '?' or '!' ("< ?x", "<<!x") is passed over: written back
// it would read as an instruction or a declaration and take the document with it (D342).
TEST(XmlParserTest, TagNamesThatWouldWriteBackAsMarkupArePassedOver)
{
    Document top = Parse("<r>< ?x a='1'/><<!y/><b>t</b></r>");
    ASSERT_TRUE(top);
    // The count shows that both odd tags vanish entirely, attribute included, without disturbing
    // the element after them.
    ASSERT_EQ(top->NumChildren(), 1);
    EXPECT_STREQ(top->FirstChild()->GetTag(), "b");
    EXPECT_STREQ(top->FirstChild()->GetContent(), "t");
}

TEST(XmlParserTest, MonitorIsCompleted)
{
    ProgressMonitor monitor;
    ParseEngine engine;
    engine.SetText("<a><b/></a>");
    TreeNode* top = nullptr;
    EXPECT_TRUE(ParseXml(engine, nullptr, &monitor, &top, true));
    Document owned(top);
    // The total is the length of the text: "<a>", "<b/>" and "</a>" are 3 + 4 + 4 = 11 characters.
    EXPECT_EQ(monitor.GetTotal(), 11);
    EXPECT_EQ(monitor.GetDone(), 11);
}

// Hostile texts: each must finish promptly and without a crash.
TEST(XmlParserTest, HostileTextsFailCleanly)
{
    const int n = 200000;
    std::string deep;
    for (int i = 0; i < n; ++i)
        deep += "<d>";
    // None of the 200000 elements is closed, and each is the child of the one before. Parsing such
    // a tree, and releasing it at the end of the test, would exhaust the stack if done with one
    // call per level.
    Document deepTop = Parse(deep);
    ASSERT_TRUE(deepTop);
    int depth = 0;
    // Walks down in a loop so that the test does not recurse either.
    for (TreeNode* node = deepTop.get(); node; node = node->FirstChild())
        ++depth;
    EXPECT_EQ(depth, n);

    std::string attributes = "<a";
    for (int i = 0; i < n; ++i)
        attributes += " n" + std::to_string(i) + "='v'";
    attributes += "/>";
    Document wide = Parse(attributes);
    ASSERT_TRUE(wide);
    // Comparing each new name with all earlier ones would take about 20 billion comparisons for
    // this many attributes.
    EXPECT_EQ(wide->NumAttributes(), n);

    // Each text repeats a character on which a search for an end mark could start over and over.
    // Only completion matters, so the trees are thrown away at once.
    std::string unterminated[] = {
        "<a b=\"" + std::string(n, 'x'),
        "<a><!--" + std::string(n, '-'),
        "<!DOCTYPE " + std::string(n, '<'),
        std::string(n, '<'),
        "<a>" + std::string(n, '&'),
        "<a><![CDATA[" + std::string(n, ']'),
        "</" + std::string(n, '/'),
        "<?xml " + std::string(n, '='),
        "<?xml-stylesheet " + std::string(n, '?'),
        "<a " + std::string(n, '/') + ">",
        "<a " + std::string(n, '=') + ">",
    };
    for (const std::string& text : unterminated)
        Parse(text);

    std::string instructions;
    // None of these 66666 openings has an end, so looking for "?>" from each one to the end of the
    // text would grow with the square of their number.
    for (int i = 0; i < n / 3; ++i)
        instructions += "<?p";
    Parse(instructions);
}

TEST(XmlParserTest, NestedEscapesCannotMakeWorkQuadratic)
{
    // A long chain of escaped ampersands followed by many text runs: each run would decode the
    // whole text again. The work is bounded, and the text still starts with one level decoded.
    std::string text = "<a>&amp;";
    // Builds an ampersand escaped 200001 times over, from which one decoding pass takes a single
    // level.
    for (int i = 0; i < 200000; ++i)
        text += "amp;";
    for (int i = 0; i < 100000; ++i)
        text += "<b/>x";
    text += "</a>";
    Logger log;
    Document top = Parse(text, true, &log);
    ASSERT_TRUE(top);
    std::string content = top->GetContent();
    // Content that still begins with an escaped ampersand shows that decoding stopped early
    // instead of taking off a level for each of the 100000 later runs. The log entry checked below
    // tells the user about the limit.
    EXPECT_EQ(content.compare(0, 5, "&amp;"), 0);
    EXPECT_LT(content.size(), text.size());
    EXPECT_NE(LogText(log).find("Too many levels of escaped references"), std::string::npos);
}

TEST(XmlParserTest, DeclarationAttributes)
{
    ParseEngine engine;
    // The text starts behind the word xml, where the function expects the engine to stand. It must
    // stop right after "?>" so that the caller can go on with "rest".
    engine.SetText(" version = \"1.0\" encoding='utf-8' standalone=\"&quot;yes\" ?>rest");
    Document element(TreeNode::CreateRoot("xml"));
    ParseDeclarationAttributes(engine, element.get(), nullptr);
    EXPECT_STREQ(engine.CurrentPointer(), "rest");
    EXPECT_EQ(element->NumAttributes(), 3);
    torvane::StringBuffer value;
    element->GetAttribute("encoding", value);
    EXPECT_STREQ(value.GetText(), "utf-8");
    element->GetAttribute("standalone", value);
    // References are decoded in declaration values too, just as in ordinary attributes.
    EXPECT_STREQ(value.GetText(), "\"yes");
}

} // namespace
