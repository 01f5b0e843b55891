#include "EncodedText.h"
#include "EngineTestSupport.h"

#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/ResultCodes.h"
#include "engine/ToTvString.h"
#include "engine/UnreadStep.h"
#include "engine/actions/ActionImageResize.h"
#include "engine/actions/ActionSaveFile.h"

#include "components/foundation/TvString.h"
#include "components/foundation/TvXml.h"
#include "platform/base/CodePage.h"
#include "platform/base/FileFaultInjection.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>

using namespace enginetest;

namespace {

template <typename T> RefPtr<T> adopt(T* object) { return RefPtr<T>::Adopt(object); }

std::string xmlOf(TvXml& element)
{
    TvString text;
    element.GetXml(text);
    return text.GetUtf8();
}

std::string property(CAction& action, std::u16string_view name)
{
    std::u16string value;
    if (!action.GetPropertyString(name, value))
        return "<absent>";
    return N(value);
}

std::vector<std::string> typeKeys(const CActionStack& stack)
{
    std::vector<std::string> keys;
    for (int i = 0; i < stack.GetActionCount(); ++i)
        keys.push_back((CUnreadStep::Is(stack.GetAction(i)) ? "unread:" : "") + N(stack.GetAction(i)->GetTypeKey()));
    return keys;
}

RefPtr<CActionStack> resizeAndSaveStack()
{
    auto stack = adopt(new CActionStack);
    auto resize = adopt(static_cast<CAction*>(new CActionImageResize));
    auto save = adopt(static_cast<CAction*>(new CActionSaveFile));
    stack->InsertAction(resize.get(), -1);
    stack->InsertAction(save.get(), -1);
    return stack;
}

const char kResizeAndSaveFile[] = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
                                  "\r\n"
                                  "<stack>\r\n"
                                  "    <action type=\"builtin__resizeimage\">\r\n"
                                  "        <aspectedge>width</aspectedge>\r\n"
                                  "        <height>300</height>\r\n"
                                  "        <width>300</width>\r\n"
                                  "    </action>\r\n"
                                  "    <action type=\"builtin__savefile\">\r\n"
                                  "        <compressionquality>65535</compressionquality>\r\n"
                                  "        <destfiletype>1</destfiletype>\r\n"
                                  "        <destfolder />\r\n"
                                  "        <filenametemplate>%o_%m-%d-%y at %h-%i</filenametemplate>\r\n"
                                  "    </action>\r\n"
                                  "</stack>\r\n";

class StackFile : public ScratchTest { };

// --- One action's element ---------------------------------------------------------------------

TEST_F(StackFile, AnActionSavedTwiceGivesTheSameElementWithOneTypeAttribute)
{
    auto resize = adopt(static_cast<CAction*>(new CActionImageResize));
    std::string first = xmlOf(*resize->SaveToXml());
    std::string second = xmlOf(*resize->SaveToXml());
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, "\r\n<action type=\"builtin__resizeimage\">\r\n"
                     "    <aspectedge>width</aspectedge>\r\n"
                     "    <height>300</height>\r\n"
                     "    <width>300</width>\r\n"
                     "</action>\r\n");
    EXPECT_FALSE(resize->IsDirty());
    EXPECT_EQ(resize->SaveToXml(), resize->SaveToXml()); // the action's own element, kept
}

TEST_F(StackFile, AChangedPropertyRebuildsTheElement)
{
    auto resize = adopt(static_cast<CAction*>(new CActionImageResize));
    resize->SaveToXml();
    resize->SetPropertyInt(u"width", 1024);
    TvXml* element = resize->SaveToXml();
    TvString width;
    ASSERT_TRUE(element->GetChildContent("width", width));
    EXPECT_STREQ(width.GetUtf8(), "1024");
    EXPECT_EQ(element->GetNumChildren(), 3);
}

TEST_F(StackFile, LoadFromXmlTakesKnownPropertiesQuietly)
{
    TvXml element;
    element.SetUtf8Flag(true);
    element.SetTag("action");
    delete element.NewChild("width", "640");
    delete element.NewChild("depth", "7");
    delete element.NewChild("width", "800"); // only the first of a name counts

    auto resize = adopt(static_cast<CAction*>(new CActionImageResize));
    resize->SetDirty(false);
    EXPECT_TRUE(resize->LoadFromXml(&element));
    EXPECT_EQ(property(*resize, u"width"), "640");
    EXPECT_EQ(property(*resize, u"height"), "300");
    EXPECT_EQ(property(*resize, u"depth"), "<absent>");
    EXPECT_FALSE(resize->IsDirty());
}

// --- Whole files --------------------------------------------------------------------------------

TEST_F(StackFile, AStackSavedTwiceWritesIdenticalFilesInPropertyOrder)
{
    auto stack = resizeAndSaveStack();
    fs::path first = Root() / "first.stack";
    fs::path second = Root() / "second.stack";
    ASSERT_EQ(stack->SaveToFile(U(first)), RESULT_SUCCESS);
    ASSERT_EQ(stack->SaveToFile(U(second)), RESULT_SUCCESS);
    EXPECT_EQ(ReadFile(first), kResizeAndSaveFile);
    EXPECT_EQ(ReadFile(second), ReadFile(first));

    // The elements stay the actions' own after the documents that held them are gone.
    stack->GetAction(0)->SetPropertyInt(u"width", 1024);
    ASSERT_EQ(stack->SaveToFile(U(second)), RESULT_SUCCESS);
    EXPECT_NE(ReadFile(second).find("<width>1024</width>"), std::string::npos);
}

TEST_F(StackFile, AnEmptyStackIsAnEmptyElement)
{
    auto stack = adopt(new CActionStack);
    fs::path file = Root() / "empty.stack";
    ASSERT_EQ(stack->SaveToFile(U(file)), RESULT_SUCCESS);
    EXPECT_EQ(ReadFile(file), "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n\r\n<stack />\r\n");

    auto loaded = adopt(new CActionStack);
    EXPECT_EQ(loaded->LoadFromFile(U(file)), RESULT_SUCCESS);
    EXPECT_EQ(loaded->GetActionCount(), 0);
}

TEST_F(StackFile, ValuesSurviveASaveAndALoad)
{
    struct Case {
        const char* name;
        std::u16string value;
        std::u16string loaded;
    };
    const Case cases[] = {
        { "accented folder", u"/home/zo\u00eb/Caf\u00e9 photos", u"/home/zo\u00eb/Caf\u00e9 photos" },
        { "beyond the basic plane", u"/tmp/\U0001F600", u"/tmp/\U0001F600" },
        { "markup characters", u"<a & b> \"q\" 'a' &amp; &#38;", u"<a & b> \"q\" 'a' &amp; &#38;" },
        // Text runs load trimmed of blanks, tabs and line breaks at both ends.
        { "leading and trailing spaces", u"  %o  ", u"%o" },
        { "line break at the end", u"photo\r\n", u"photo" },
        { "line breaks inside", u"a\r\nb", u"a\r\nb" },
        { "empty", u"", u"" },
        // The reader drops text made only of white space: empty, not the default.
        { "only spaces", u"   ", u"" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stack = resizeAndSaveStack();
        stack->GetAction(1)->SetPropertyString(u"destfolder", c.value);
        fs::path file = Root() / "values.stack";
        ASSERT_EQ(stack->SaveToFile(U(file)), RESULT_SUCCESS);

        auto loaded = adopt(new CActionStack);
        ASSERT_EQ(loaded->LoadFromFile(U(file)), RESULT_SUCCESS);
        ASSERT_EQ(typeKeys(*loaded), (std::vector<std::string> { "builtin__resizeimage", "builtin__savefile" }));
        std::u16string value;
        ASSERT_TRUE(loaded->GetAction(1)->GetPropertyString(u"destfolder", value));
        EXPECT_EQ(value, c.loaded);
    }
}

TEST_F(StackFile, FilesLoadAsTheirElementsSay)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> keys;
        std::string firstWidth; // the first action's "width", when it is a resize
    };
    const Case cases[] = {
        { "root that is not stack",
            "<list><action type=\"builtin__resizeimage\"><width>50</width></action>"
            "<item type=\"builtin__flip\"/></list>",
            { "builtin__resizeimage", "builtin__flip" }, "50" },
        { "type key in capitals", "<stack><action type=\"BUILTIN__RESIZEIMAGE\"><width>70</width></action></stack>",
            { "builtin__resizeimage" }, "70" },
        { "unknown type between two known",
            "<stack><action type=\"builtin__resizeimage\"/><action type=\"someone__else\"><width>1</width></action>"
            "<action type=\"builtin__savefile\"/></stack>",
            { "builtin__resizeimage", "unread:someone__else", "builtin__savefile" }, "300" },
        { "action without type or children", "<stack><action/><action type=\"builtin__resizeimage\"/></stack>",
            { "unread:", "builtin__resizeimage" }, "" },
        { "declaration in another case and comments",
            "<?XML version=\"1.0\"?>\n<!-- saved by hand -->\n<stack>\n  <action type=\"builtin__resizeimage\">\n"
            "    <width>640</width>\n  </action>\n</stack>\n",
            { "builtin__resizeimage" }, "640" },
        { "values on their own indented lines",
            "<stack>\n  <action type=\"builtin__resizeimage\">\n    <width>\n      800\n    </width>\n  </action>\n"
            "</stack>\n",
            { "builtin__resizeimage" }, "800" },
        { "no actions at all", "<stack></stack>", {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = Root() / "case.stack";
        WriteText(file, c.text);
        auto stack = adopt(new CActionStack);
        ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
        EXPECT_EQ(typeKeys(*stack), c.keys);
        if (!c.firstWidth.empty()) {
            EXPECT_EQ(property(*stack->GetAction(0), u"width"), c.firstWidth);
        }
        for (int i = 0; i < stack->GetActionCount(); ++i)
            EXPECT_EQ(stack->GetAction(i)->GetStack(), stack.get());
    }
}

TEST_F(StackFile, EncodedFilesLoad)
{
    const std::u16string folder = u"D:/Bilder/Gr\u00fc\u00dfe \u65e5\u672c";
    const std::string body = "<stack><action type=\"builtin__savefile\"><destfolder>" + N(folder)
        + "</destfolder></action></stack>";

    std::string utf16le = "\xFF\xFE";
    for (char16_t unit : U("<?xml version=\"1.0\" encoding=\"utf-16\"?>" + body)) {
        utf16le.push_back(char(unit & 0xFF));
        utf16le.push_back(char(unit >> 8));
    }
    std::string utf16be = "\xFE\xFF";
    for (char16_t unit : U("<?xml version=\"1.0\" encoding=\"utf-16\"?>" + body)) {
        utf16be.push_back(char(unit >> 8));
        utf16be.push_back(char(unit & 0xFF));
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "UTF-16 little-endian with its mark", utf16le },
        { "UTF-16 big-endian with its mark", utf16be },
        // The reader drops a last byte that makes no character; the text before it is whole.
        { "UTF-16 little-endian with a stray byte after its text", utf16le + "\x7F" },
        { "UTF-16 big-endian with a stray byte after its text", utf16be + std::string(1, '\0') },
        { "UTF-8 with its mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body },
        { "UTF-8 without a declaration", body },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = Root() / "encoded.stack";
        WriteText(file, c.bytes);
        auto stack = adopt(new CActionStack);
        ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
        // A well-formed file in any of these encodings has nothing to complain about.
        EXPECT_EQ(stack->GetLoadProblemCount(), 0);
        ASSERT_EQ(typeKeys(*stack), (std::vector<std::string> { "builtin__savefile" }));
        std::u16string value;
        ASSERT_TRUE(stack->GetAction(0)->GetPropertyString(u"destfolder", value));
        EXPECT_EQ(value, folder);
    }
}

// A NUL is no character of XML, and the reader stops at it: a file holding one is not
// well-formed, an error the user hears of, not a stack that lost its later steps. So is markup
// that is wrong, and either reads the same in UTF-8 and in UTF-16 of either byte order. A stray
// byte in UTF-16 pairs with the next into U+0000, or reads the text after it out of step, to the
// end or up to a second stray byte: named so wherever the stretch lies, with the stray byte's
// offset.
TEST_F(StackFile, ANulOrBadMarkupIsNamedAlikeInEveryEncoding)
{
    const std::string resizeOpen = "<action type=\"builtin__resizeimage\">";
    const std::string resize = resizeOpen + "<width>40</width></action>";
    const std::string save = "<action type=\"builtin__savefile\"><destfolder>/out</destfolder></action>";
    const std::string flip = "<action type=\"builtin__flip\"/>";
    const std::string nul(1, '\0');
    const std::size_t second = 7 + resize.size(); // where the second step begins, in characters
    struct Case {
        const char* name;
        Encoding encoding;
        std::string text;
        std::string problem; // after "<file> is "
        std::vector<std::string> keys; // what the reader took
    };
    auto notWellFormed = [](const std::string& what) { return "not well-formed XML: " + what; };
    // `at` counts the characters before the stray byte.
    auto outOfStep = [](std::size_t at) {
        return "read out of step from offset " + std::to_string(2 + 2 * at)
            + ": a stray or missing byte there turns its UTF-16 text into other characters";
    };
    const std::vector<std::string> resizeOnly { "builtin__resizeimage" };
    const std::vector<std::string> both { "builtin__resizeimage", "builtin__savefile" };
    const std::string between = "<stack>" + resize + nul + save + "</stack>";
    const std::string misspelt = "<stack>" + resize + save + "</stakc>";
    // The stretch from inside the first step's start tag to inside the second's.
    const std::string startTags = "<stack><action ty" + std::string(1, kStray) + "pe=\"builtin__resizeimage\"><width>40</width></action><act"
        + kStray + "ion type=\"builtin__flip\"/>" + save + "</stack>";
    // The stretch from the first Save File's folder to the second's, over two steps.
    const std::string saveTo = "<action type=\"builtin__savefile\"><destfolder>/a";
    const std::string values = "<stack>" + saveTo + kStray + "</destfolder></action>" + flip + resize
        + "<action type=\"builtin__savefile\"><destfolder>" + kStray + "/b</destfolder></action></stack>";
    // The stretch holds the '<' of a step alone.
    const std::string stepsOpening = "<stack>" + resize + kStray + "<" + kStray + flip.substr(1) + save + "</stack>";
    // The stretch holds the end of a step's empty tag: the tag runs on over the next step.
    const std::string flipOpen = "<action type=\"builtin__flip\"";
    const std::string tagEnd = "<stack>" + resize + flipOpen + kStray + "/>" + kStray + flip + save + "</stack>";
    // A Rotate step that loses the low byte of its '<' and the zero byte of the blank after "action".
    const std::string rotateWithoutBytes
        = "<stack>" + resize + kLowByteLost + "<action" + kHighByteLost + " type=\"builtin__rotateimage\"/>" + save + "</stack>";
    // A Rotate step with blanks around its '=', stray bytes before its '<' and before the 'p' of "type".
    const std::string rotateWithBlanks
        = "<stack>" + resize + kStray + "<action ty" + kStray + "pe = \"builtin__rotateimage\"/>" + save + "</stack>";
    // The stretch holds the end of an empty tag after a blank.
    const std::string tagEndAfterBlank = "<stack>" + resize + flipOpen + " " + kStray + "/>" + kStray + flip + save + "</stack>";
    // The stretch holds the end of a comment, or of a processing instruction, or the "--" that
    // begins a comment: it runs on over a step.
    const std::string commentEnd = "<stack>" + resize + "<!-- smaller -" + kStray + "->" + kStray + flip + "<!-- then saved -->" + save + "</stack>";
    const std::string instructionEnd = "<stack>" + resize + "<?note a?" + kStray + ">" + kStray + flip + "<?note b?>" + save + "</stack>";
    const std::string commentStart = "<stack>" + resize + "<!-" + kStray + "- smaller -->" + kStray + flip + save + "</stack>";
    const std::vector<std::string> rotateLost { "builtin__resizeimage", "builtin__savefile" };
    // A stray byte just before the first "]]>" and the zero byte of its second ']' lost: the
    // section runs on to the next one's end, over Rotate, Flip and the second Watermark.
    const std::string watermarkOpen = "<action type=\"builtin__watermark\"><text>";
    const std::string cdataEnd = "<stack>" + watermarkOpen + "<![CDATA[Rome & Ostia" + kStray + "]" + kHighByteLost
        + "]></text></action><action type=\"builtin__rotateimage\"/>" + flip + watermarkOpen
        + "<![CDATA[(c) 2026 <us>]]></text></action>" + save + "</stack>";
    const std::vector<std::string> watermarkAndSave { "builtin__watermark", "builtin__savefile" };
    // A stray blank between the two bytes of the '>' of Resize's end tag (big-endian: the zero byte
    // and then the '>'), and one inside Rotate's "action": the end tag reads on over Rotate's tag.
    const std::string endTagEnd = "<stack>" + flip + resizeOpen + "<width>40</width></action" + kStrayNul + kStrayBlank
        + kHighByteLost + "><act" + kStray + "ion type=\"builtin__rotateimage\"/>" + save + "</stack>";
    const Case cases[] = {
        { "U+0000 between two steps", Utf8, between, notWellFormed("a NUL byte at offset " + std::to_string(second)), resizeOnly },
        { "U+0000 between two steps", Utf16LE, between, notWellFormed("a NUL byte at offset " + std::to_string(2 + 2 * second)),
            resizeOnly },
        { "U+0000 between two steps", Utf16BE, between, notWellFormed("a NUL byte at offset " + std::to_string(2 + 2 * second)),
            resizeOnly },
        { "U+0000 after a UTF-8 mark", Utf8Mark, "<stack>" + nul + resize + save + "</stack>",
            notWellFormed("a NUL byte at offset 10"), {} },
        { "U+0000 after the last step", Utf8, "<stack>" + resize + save + nul + "</stack>",
            notWellFormed("a NUL byte at offset " + std::to_string(second + save.size())), both },
        { "U+0000 after the end", Utf8, "<stack>" + resize + save + "</stack>\r\n" + nul,
            notWellFormed("a NUL byte at offset " + std::to_string(second + save.size() + 10)), both },
        { "U+0000 after the end", Utf16LE, "<stack>" + resize + save + "</stack>\r\n" + nul,
            notWellFormed("a NUL byte at offset " + std::to_string(2 + 2 * (second + save.size() + 10))), both },
        // The stray byte goes in before the second step: big-endian, it pairs with the next
        // byte into U+0000; little-endian, it turns every later character into another.
        { "a stray byte before the second step", Utf16LE, "<stack>" + resize + kStrayNul + save + "</stack>", outOfStep(second),
            resizeOnly },
        { "a stray byte before the second step", Utf16BE, "<stack>" + resize + kStrayNul + save + "</stack>",
            notWellFormed("a NUL byte at offset " + std::to_string(2 + 2 * second)), resizeOnly },
        // A second stray byte puts the text back in step: what lay between is text to the reader.
        { "two stray bytes around the second step", Utf16LE, "<stack>" + resize + kStray + save + kStray + "</stack>",
            outOfStep(second), resizeOnly },
        { "two stray bytes around the second step", Utf16BE, "<stack>" + resize + kStray + save + kStray + "</stack>",
            outOfStep(second), resizeOnly },
        { "two stray bytes around a step's value", Utf16LE,
            "<stack>" + resizeOpen + kStray + "<width>40</width>" + kStray + "</action>" + save + "</stack>",
            outOfStep(7 + resizeOpen.size()), both },
        { "two stray bytes around a step's value", Utf16BE,
            "<stack>" + resizeOpen + kStray + "<width>40</width>" + kStray + "</action>" + save + "</stack>",
            outOfStep(7 + resizeOpen.size()), both },
        { "two stray bytes inside two start tags", Utf16LE, startTags, outOfStep(17), { "builtin__flip", "builtin__savefile" } },
        { "two stray bytes inside two start tags", Utf16BE, startTags, outOfStep(17), { "builtin__flip", "builtin__savefile" } },
        { "two stray bytes in the same value of two steps", Utf16LE, values, outOfStep(7 + saveTo.size()),
            { "builtin__savefile" } },
        { "two stray bytes in the same value of two steps", Utf16BE, values, outOfStep(7 + saveTo.size()),
            { "builtin__savefile" } },
        { "two stray bytes around the '<' of a step", Utf16LE, stepsOpening, outOfStep(second), both },
        { "two stray bytes around the '<' of a step", Utf16BE, stepsOpening, outOfStep(second), both },
        { "two stray bytes around the '/>' of a step", Utf16LE, tagEnd, outOfStep(second + flipOpen.size()),
            { "builtin__resizeimage", "builtin__flip", "builtin__savefile" } },
        { "two stray bytes around the '/>' of a step", Utf16BE, tagEnd, outOfStep(second + flipOpen.size()),
            { "builtin__resizeimage", "builtin__flip", "builtin__savefile" } },
        { "a step's '<' and the blank after \"action\" without a byte each", Utf16LE, rotateWithoutBytes, outOfStep(second),
            rotateLost },
        // Big-endian, the zero byte left of the '<' pairs with the next one into U+0000.
        { "a step's '<' and the blank after \"action\" without a byte each", Utf16BE, rotateWithoutBytes,
            notWellFormed("a NUL byte at offset " + std::to_string(2 + 2 * second)), resizeOnly },
        { "stray bytes before a step's '<' and inside \"type = \"", Utf16LE, rotateWithBlanks, outOfStep(second), rotateLost },
        { "stray bytes before a step's '<' and inside \"type = \"", Utf16BE, rotateWithBlanks, outOfStep(second), rotateLost },
        { "two stray bytes around the '/>' of a step after a blank", Utf16LE, tagEndAfterBlank,
            outOfStep(second + flipOpen.size() + 1), { "builtin__resizeimage", "builtin__flip", "builtin__savefile" } },
        { "two stray bytes around the '/>' of a step after a blank", Utf16BE, tagEndAfterBlank,
            outOfStep(second + flipOpen.size() + 1), { "builtin__resizeimage", "builtin__flip", "builtin__savefile" } },
        { "two stray bytes around the end of a comment", Utf16LE, commentEnd, outOfStep(second), both },
        { "two stray bytes around the end of a comment", Utf16BE, commentEnd, outOfStep(second), both },
        { "two stray bytes around the end of a processing instruction", Utf16LE, instructionEnd, outOfStep(second), both },
        { "two stray bytes around the end of a processing instruction", Utf16BE, instructionEnd, outOfStep(second), both },
        { "two stray bytes in the start of a comment", Utf16LE, commentStart, outOfStep(second + 3), both },
        { "two stray bytes in the start of a comment", Utf16BE, commentStart, outOfStep(second + 3), both },
        { "a stray byte before a CDATA section's end and a byte of it lost", Utf16LE, cdataEnd,
            outOfStep(7 + watermarkOpen.size()), watermarkAndSave },
        { "a stray byte before a CDATA section's end and a byte of it lost", Utf16BE, cdataEnd,
            outOfStep(7 + watermarkOpen.size()), watermarkAndSave },
        { "stray bytes inside the '>' of an end tag and inside the next step's name", Utf16BE, endTagEnd,
            outOfStep(7 + flip.size() + resize.size()), { "builtin__flip", "builtin__resizeimage", "builtin__savefile" } },
        { "a misspelt end tag", Utf8, misspelt, notWellFormed("end tag </stakc> where </stack> belongs"), both },
        { "a misspelt end tag", Utf16LE, misspelt, notWellFormed("end tag </stakc> where </stack> belongs"), both },
        { "a misspelt end tag", Utf16BE, misspelt, notWellFormed("end tag </stakc> where </stack> belongs"), both },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + kEncodingNames[c.encoding]);
        fs::path file = Root() / "nul.stack";
        WriteText(file, encoded(c.encoding, c.text));
        auto stack = adopt(new CActionStack);
        ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS) << "the reader takes what it can";
        EXPECT_EQ(typeKeys(*stack), c.keys);
        EXPECT_EQ(stack->GetLoadErrorCount(), 1);
        ASSERT_EQ(stack->GetLoadProblems().size(), 1u) << (stack->GetLoadProblems().empty() ? "" : N(stack->GetLoadProblems().back()));
        EXPECT_EQ(N(stack->GetLoadProblems()[0]), "the file is " + c.problem);
        EXPECT_EQ(LogLines().back(), "ERROR: Stack: " + file.string() + " is " + c.problem);
    }
}

// CJK text as people write it, with arrows, math operators, dingbats, Kangxi radicals and
// Extension A beside characters that end in a zero byte (U+3000, U+4E00, U+6700, U+5000, U+2200),
// as a stretch read out of step does, markup's signs among them ('<', '=' and '>' one byte over are
// U+3C00, U+3D00 and U+3E00, a quote U+2200).
const char* const kCaptions[] = { "\u3c00\u4e00", "\u3d00\u6100", "\u6700\u3e00\u2000x", "\u4e00\u2200\u2000\u4e00",
    "\u3c00\u2f00\u4e00",  "\u5199\u771f\u3000\u2192\u3000\u7e2e\u5c0f", "\u5b8c\u4e86\u2713\u3000\u6e08",
    "\u7b2c\u4e00\u2212\u7b2c\u4e8c", "\u4e00\u2192\u4e8c", "\u6700\u5927\u21d2\u6700\u5c0f", "\u2200x\u3000\u2208\u3000A",
    "\u4e00\u3000\u2714\u3000\u6700", "\u7b2c\u2f00\u3000\u2f08", "\u3400\u4e00\u3000\u4dae", "\u5000\u3d58\u3000\u3e1a",
    "\u3000\u3000\u2500\u2500\u898b\u51fa\u3057", "\u2264\u3000\u4e00\u2265\u3000\u6700", "\u2764\u3000\u5000\u3000\u2192",
    "\u2f00\u4e00\u2212\u3000\u2200", "\uac00\u3000\u2200x", "\u2200\u2000\u4e00" };

// What people write in a stack reads alike in UTF-8 and UTF-16 of either byte order: characters
// other than blanks between the steps or inside one, a note (one naming a step's type too), a step
// commented out, a processing instruction, values whose characters end in a zero byte (U+4E00,
// U+AC00, U+3000, U+2200) as a stretch read out of step does.
TEST_F(StackFile, SoundTextReadsAlikeInUtf8AndUtf16)
{
    std::string folder = "/out";
    for (const char* caption : kCaptions)
        folder += std::string("/") + caption;
    const std::string name = "%o \u3c00\u4e00";
    const std::string resize = "<action type=\"builtin__resizeimage\"><width>40</width></action>";
    const std::string flip = "<action type=\"builtin__flip\"/>";
    const std::string save = "<action type=\"builtin__savefile\"><destfolder>" + folder + "</destfolder><filenametemplate>" + name
        + "</filenametemplate></action>";
    struct Case {
        std::string name;
        std::string text;
    };
    std::vector<Case> cases {
        { "a no-break space between the steps", "<stack>" + resize + "\u00a0" + flip + save + "</stack>" },
        { "U+FEFF between the steps", "<stack>" + resize + "\ufeff" + flip + save + "</stack>" },
        { "a character reference between the steps", "<stack>" + resize + "&#32;" + flip + "&#x20;" + save + "</stack>" },
        { "a comment inside a step",
            "<stack><action type=\"builtin__resizeimage\"><!-- a note --><width>40</width></action>" + flip + save + "</stack>" },
        { "a note inside a step",
            "<stack><action type=\"builtin__resizeimage\">a note<width>40</width></action>" + flip + save + "</stack>" },
        { "a note between the steps", "<stack>" + resize + "smaller, then flipped" + flip + save + "</stack>" },
        { "a note holding U+043C and '/>'", "<stack>" + resize + "\u0441\u043c a/>b" + flip + save + "</stack>" },
        { "a note holding U+043C, '=\"' and '/>'", "<stack>" + resize + "\u043c=\"a\"/>" + flip + save + "</stack>" },
        { "notes holding \"action\" and \"type\"",
            "<stack><action type=\"builtin__resizeimage\">the action type<width>40</width></action>action" + flip + "type" + save
                + "</stack>" },
        { "a step commented out", "<stack>" + resize + "<!-- <action type=\"builtin__sepia\"/> -->" + flip + save + "</stack>" },
        // Only "?>" ends an instruction.
        { "a processing instruction holding \"<?\"", "<stack>" + resize + "<?note use <?php?> here?>" + flip + save + "</stack>" },
        { "a step set aside in a processing instruction",
            "<stack>" + resize + "<?disabled <action type=\"builtin__sepia\"/> ?>" + flip + save + "</stack>" },
        // Read as one by the reader, and ending where it begins.
        { "a processing instruction \"<?>\"", "<stack>" + resize + "<?>" + flip + save + "</stack>" },
        // A comment ends at the first "-->": the outer one's end is text after it.
        { "a step set aside in a comment that holds a comment",
            "<stack>" + resize + "<!-- set aside for now: <action type=\"builtin__rotateimage\"><rotation>90</rotation></action> "
                "<!-- a quarter turn --> -->" + flip + save + "</stack>" },
        { "a comment that holds a comment", "<stack>" + resize + "<!-- old notes <!-- a quarter turn --> -->" + flip + save + "</stack>" },
        { "a comment that writes \"<!--\" in words",
            "<stack>" + resize + "<!-- a comment begins with <!-- and ends with -->" + flip + save + "</stack>" },
        { "a step set aside in a comment that writes \"<!--\" in words",
            "<stack>" + resize + "<!-- <action type=\"builtin__rotateimage\"/> set aside (write <!-- before a step to set it aside) -->"
                + flip + save + "</stack>" },
        { "a step set aside after \"<!--\" in words",
            "<stack>" + resize + "<!-- set aside, as <!-- does: <action type=\"builtin__rotateimage\"/> -->" + flip + save + "</stack>" },
        // Only "]]>" ends a CDATA section; it may hold the start of another, markup, and the
        // characters a "]]>" read one byte over makes (U+5D00, U+3E00).
        { "a CDATA section holding \"<![CDATA[\" and markup",
            "<stack>" + resize + "<![CDATA[write <![CDATA[ before <b>markup</b> & text]]>" + flip + save + "</stack>" },
        { "a step set aside in a CDATA section",
            "<stack><action type=\"builtin__resizeimage\"><![CDATA[<action type=\"builtin__sepia\"/>]]><width>40</width></action>" + flip
                + save + "</stack>" },
        { "CJK text in a CDATA section",
            "<stack>" + resize + "<![CDATA[\u5d00\u5d5d\u3e00 \u5d7f\u5d00\u3e00\u4e00 \u5d00]\u3e00]]>" + flip + save + "</stack>" },
    };
    // "type" beside a type name, without the '=' or the quote of a start tag.
    for (const char* note : { "then the type builtin__flip turns it", "Type: builtin__flip", "type=builtin__flip",
             "step type = builtin", "prototype builtin__flip", "see type \"builtin__flip\"" })
        cases.push_back({ std::string("the note ") + note, "<stack>" + resize + note + flip + save + "</stack>" });
    for (const Case& c : cases) {
        for (Encoding encoding : { Utf8, Utf16LE, Utf16BE }) {
            SCOPED_TRACE(c.name + ", " + kEncodingNames[encoding]);
            fs::path file = Root() / "sound.stack";
            WriteText(file, encoded(encoding, c.text));
            auto stack = adopt(new CActionStack);
            ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
            EXPECT_EQ(stack->GetLoadProblemCount(), 0) << (stack->GetLoadProblems().empty() ? "" : N(stack->GetLoadProblems()[0]));
            ASSERT_EQ(typeKeys(*stack), (std::vector<std::string> { "builtin__resizeimage", "builtin__flip", "builtin__savefile" }));
            EXPECT_EQ(property(*stack->GetAction(0), u"width"), "40");
            EXPECT_EQ(property(*stack->GetAction(2), u"destfolder"), folder);
            EXPECT_EQ(property(*stack->GetAction(2), u"filenametemplate"), name);
        }
    }
}

// Generated stacks, of the steps, values and notes above and the forms a stack is written in by
// hand (either quote, blanks around '=' and in tags, self-closing steps, a step commented out, a
// step of a type this version does not know, notes holding "action" and "type", a caption holding
// a type name, CDATA sections in values and notes, comments holding "<!--"): each reads alike in
// UTF-8 and in UTF-16 of either byte order, and a byte put in or taken out at two places of its
// UTF-16 text, anywhere, or a few units from a step's '<', '=' or quotes, or at the end of any
// markup (a tag's, a comment's, an instruction's, a CDATA section's '>') and a few units after it,
// never loses a step without a word. A step whose type the damage changed is kept unread and told,
// as one of an unknown type is.
//
// VORNALT_GENERATED_STACKS=N (and VORNALT_GENERATED_SEED) runs N stacks in place of 200 and
// prints the figures, for a long run by hand.
TEST_F(StackFile, GeneratedStacksReadAlikeAndStrayOrLostBytesLoseNoStepUnnamed)
{
    const char* const stacksWanted = std::getenv("VORNALT_GENERATED_STACKS");
    const char* const seedWanted = std::getenv("VORNALT_GENERATED_SEED");
    const int stackCount = stacksWanted ? std::atoi(stacksWanted) : 200;
    std::vector<std::string> folders { "/out", "/out/\u4e00\u6700 \u5f00", "/\uac00/\u3000x", "/a b/c&amp;d", "/out/builtin__flip",
        "/out/action type", "<![CDATA[/out/<a> & b]]>", "<![CDATA[/out/\u5d00\u3e00]]>", "<![CDATA[/out/<![CDATA[]]>" };
    std::vector<std::string> between { "", "\n  ", "\u00a0", "\ufeff", "&#32;", "<!-- note -->", "a note", "\u4e00\u4e00 \uac00",
        "<!-- <action type=\"builtin__flip\"/> -->", "<?note here?>", "action", "type", "the action's type: flip", "\u043c=\"a\"/>",
        "Type: builtin__flip", "type=builtin__flip", "see type \"builtin__flip\"", "<?note use <?php?> here?>",
        "<![CDATA[a note: write <![CDATA[ before <b>markup</b> & text]]>", "<![CDATA[\u5d00\u5d5d\u3e00 \u5d7f\u5d00]]>",
        "<![CDATA[<action type=\"builtin__flip\"/>]]>", "<!-- <action type=\"builtin__flip\"/> <!-- a note --> -->",
        "<!-- old <!-- a note --> -->", "<!-- write <!-- before a step -->",
        "<!-- <action type=\"builtin__flip\"/> set aside (write <!-- before it) -->" };
    const std::vector<std::string> names { "%o", "%o \u3c00\u4e00", "%o_%m-%d", "builtin__flip" };
    const std::vector<std::string> cdataTexts { "Rome & Ostia", "(c) 2026 <us>", "\u5d00\u5d5d\u3e00\u4e00", "<!-- a -->", "<?a?>",
        "a <![CDATA[ b", "<action type=\"builtin__flip\"/>", "\u5199\u771f ]] >" };
    std::mt19937 random(seedWanted ? unsigned(std::atoi(seedWanted)) : 136u);
    auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // Captions of a few words, each beside a sign or a blank.
    const std::vector<std::string> words { "\u5199\u771f", "\u7e2e\u5c0f", "\u5b8c\u4e86", "\u6e08", "\u7b2c\u4e00", "\u4e00",
        "\u6700", "\u6700\u5927", "\u5000", "\u2f00", "\u2f08\u2f00", "\u3400", "\u4dae", "\u3d58", "\u3e1a", "\u898b\u51fa\u3057",
        "\uac00", "x", "A1", "\u3000", "\u3c00", "\u3d00", "\u3e00", "\u6100", "\u2200" };
    const std::vector<std::string> signs { "", "\u3000", "\u3000\u3000", "\u2192", "\u21d2", "\u2212", "\u2200", "\u2264", "\u2713",
        "\u2714", "\u2764", "\u2500\u2500", " ", "\u30fb", "\u0900", "\u2000" };
    for (const char* caption : kCaptions) {
        folders.push_back(std::string("/out/") + caption);
        between.push_back(caption);
    }
    for (int n = 0; n < 40; ++n) {
        std::string caption = pick(words);
        for (int more = int(random() % 4); more > 0; --more)
            caption += pick(signs) + pick(words);
        (n % 2 ? folders : between).push_back((n % 2 ? "/out/" : "") + caption);
    }
    auto blanks = [&] { return std::string(random() % 3 ? "" : random() % 2 ? " " : "\n\t"); };
    auto startTag = [&](const std::string& type) {
        const char quote = random() % 2 ? '"' : '\'';
        return "<action type" + blanks() + "=" + blanks() + quote + type + quote + blanks();
    };
    auto generated = [&] {
        std::string text = "<stack>" + pick(between);
        const int steps = 1 + int(random() % 5);
        for (int i = 0; i < steps; ++i) {
            switch (random() % 5) {
            case 0:
                text += startTag("builtin__flip") + "/>";
                break;
            case 1:
                text += startTag(random() % 4 ? "builtin__rotateimage" : "builtin__later") + "/>";
                break;
            case 2:
                text += startTag("builtin__resizeimage") + ">" + pick(between) + "<width>" + std::to_string(1 + random() % 999)
                    + "</width></action>";
                break;
            case 3:
                if (random() % 2) {
                    text += startTag("builtin__watermark") + "><text><![CDATA[" + pick(cdataTexts) + "]]></text>" + pick(between)
                        + "</action>";
                    break;
                }
                [[fallthrough]];
            default:
                text += startTag("builtin__savefile") + "><destfolder>" + pick(folders) + "</destfolder>" + pick(between)
                    + "<filenametemplate>" + pick(names) + "</filenametemplate></action>";
            }
            text += pick(between);
        }
        return text + "</stack>\r\n";
    };
    // Each step's type and every value it holds.
    struct Reading {
        int problems = -1; // -1: the file was not read
        int errors = 0;
        std::vector<std::string> steps;
    };
    auto read = [&](const std::string& bytes) {
        fs::path file = Root() / "generated.stack";
        WriteText(file, bytes);
        auto stack = adopt(new CActionStack);
        Reading reading;
        if (stack->LoadFromFile(U(file)) == RESULT_SUCCESS) {
            reading.problems = stack->GetLoadProblemCount();
            reading.errors = stack->GetLoadErrorCount();
        }
        for (int i = 0; i < stack->GetActionCount(); ++i) {
            std::vector<std::u16string> names;
            std::vector<std::u16string> values;
            stack->GetAction(i)->EnumerateProperties(names, values);
            std::string step = (CUnreadStep::Is(stack->GetAction(i)) ? "unread:" : "") + N(stack->GetAction(i)->GetTypeKey());
            for (std::size_t k = 0; k < names.size(); ++k)
                step += " " + N(names[k]) + "=" + N(values[k]);
            reading.steps.push_back(step);
        }
        return reading;
    };
    // Every step there, in its order, each of its own type or kept unread; `gained` when there are
    // more, a step set aside that the damage brought back.
    auto keepsEveryStep = [](const std::vector<std::string>& damaged, const std::vector<std::string>& sound, bool& gained) {
        auto typeOf = [](const std::string& step) { return step.substr(0, step.find(' ')); };
        std::size_t kept = 0;
        for (const std::string& step : damaged)
            if (kept < sound.size() && (typeOf(step) == typeOf(sound[kept]) || step.starts_with("unread:")))
                ++kept;
        gained = damaged.size() > kept;
        return kept == sound.size();
    };
    // The units of each step's '<', and of the '=' and quotes of its start tag; not those of a step
    // in a comment.
    auto markupOfSteps = [](const std::u16string& text) {
        std::vector<std::size_t> units;
        for (std::size_t at = text.find(u"<action"); at != std::u16string::npos; at = text.find(u"<action", at + 1)) {
            const std::size_t comment = text.rfind(u"<!--", at);
            if (comment != std::u16string::npos && text.find(u"-->", comment) > at)
                continue;
            for (std::size_t k = at; k < text.size() && text[k] != u'>'; ++k)
                if (k == at || text[k] == u'=' || text[k] == u'"' || text[k] == u'\'')
                    units.push_back(k);
        }
        return units;
    };
    // The units of every '>' that ends markup.
    auto endsOfMarkup = [](const std::u16string& text) {
        std::vector<std::size_t> units;
        for (std::size_t at = text.find(u'>'); at != std::u16string::npos; at = text.find(u'>', at + 1))
            units.push_back(at);
        return units;
    };
    struct Figures {
        long sound = 0, soundRefused = 0, damaged = 0, named = 0, keptEveryStep = 0, lostUnnamed = 0, gainedUnnamed = 0;
    } figures;
    for (int n = 0; n < stackCount; ++n) {
        const std::string text = generated();
        SCOPED_TRACE(text);
        const Reading sound = read(encoded(Utf8, text));
        ASSERT_EQ(sound.errors, 0);
        const std::vector<std::size_t> aims = markupOfSteps(U(text));
        const std::vector<std::size_t> ends = endsOfMarkup(U(text));
        for (Encoding encoding : { Utf16LE, Utf16BE }) {
            SCOPED_TRACE(kEncodingNames[encoding]);
            const std::string bytes = encoded(encoding, text);
            const Reading twin = read(bytes);
            EXPECT_EQ(twin.steps, sound.steps);
            EXPECT_EQ(twin.problems, sound.problems);
            ++figures.sound;
            figures.soundRefused += twin.steps != sound.steps || twin.problems != sound.problems;
            // Anywhere after the mark, or within three units of a step's markup.
            auto place = [&](bool aimed) {
                if (!aimed)
                    return 2 + random() % (bytes.size() - 1);
                const std::size_t unit = 2 + 2 * aims[random() % aims.size()];
                return std::min(std::max<std::size_t>(unit + random() % 13, 8) - 6, bytes.size() - 1);
            };
            // Within three units before the end of some markup, or on it, and the second place a
            // few units after the first: a stretch that holds the end and little else.
            auto placeAtAnEnd = [&] {
                const std::size_t unit = 2 + 2 * ends[random() % ends.size()];
                return std::min(std::max<std::size_t>(unit + random() % 9, 6) - 6, bytes.size() - 1);
            };
            for (int trial = 0; trial < 20; ++trial) {
                std::size_t first = trial < 12 ? place(trial >= 4) : placeAtAnEnd();
                std::size_t second = trial < 12 ? place(trial >= 8) : std::min(first + 1 + random() % 24, bytes.size() - 1);
                if (first > second)
                    std::swap(first, second);
                // Two stray bytes; aimed, each place may lose its byte instead.
                std::string damaged = bytes;
                std::string how;
                for (std::size_t at : { second, first }) {
                    if (trial >= 4 && random() % 2 && at < damaged.size()) {
                        damaged.erase(at, 1);
                        how = " the byte at " + std::to_string(at) + " lost" + how;
                    } else {
                        const char stray = char(random() % 256);
                        damaged.insert(at, 1, stray);
                        how = " " + std::to_string(static_cast<unsigned char>(stray)) + " put in at " + std::to_string(at) + how;
                    }
                }
                const Reading reading = read(damaged);
                ++figures.damaged;
                if (reading.problems < 0 || reading.errors > 0) {
                    ++figures.named;
                    continue;
                }
                bool gained = false;
                const bool kept = keepsEveryStep(reading.steps, sound.steps, gained);
                EXPECT_TRUE(kept) << "with" << how << " (in the file before)";
                ++(kept ? figures.keptEveryStep : figures.lostUnnamed);
                figures.gainedUnnamed += kept && gained;
            }
        }
    }
    if (stacksWanted)
        std::printf("%d stacks: %ld sound UTF-16 twins, %ld refused; %ld damaged twins: %ld named, %ld unnamed with every step "
                    "kept (%ld of them with a step set aside brought back), %ld lost a step unnamed\n",
            stackCount, figures.sound, figures.soundRefused, figures.damaged, figures.named, figures.keptEveryStep,
            figures.gainedUnnamed, figures.lostUnnamed);
}

TEST_F(StackFile, LoadingAppendsToTheActionsAlreadyThere)
{
    fs::path file = Root() / "two.stack";
    ASSERT_EQ(resizeAndSaveStack()->SaveToFile(U(file)), RESULT_SUCCESS);
    auto stack = adopt(new CActionStack);
    auto flip = adopt(CreateActionByType(u"builtin__flip"));
    stack->InsertAction(flip.get(), -1);
    ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
    EXPECT_EQ(typeKeys(*stack),
        (std::vector<std::string> { "builtin__flip", "builtin__resizeimage", "builtin__savefile" }));
}

// --- Files that cannot be loaded, and failed saves ------------------------------------------------

TEST_F(StackFile, UnloadableFilesFailAndLeaveTheStackAsItWas)
{
    struct Case {
        const char* name;
        std::optional<std::string> bytes; // none: no file at all
        int expected;
    };
    // Text in units of two or four bytes that the reader does not take as such.
    auto wide = [](std::string mark, int unit, bool bigEndian) {
        for (char c : std::string("<stack><action type=\"builtin__flip\"/></stack>")) {
            std::string one(std::size_t(unit), '\0');
            one[bigEndian ? one.size() - 1 : 0] = c;
            mark += one;
        }
        return mark;
    };
    const Case cases[] = {
        { "missing file", std::nullopt, RESULT_INVALID_FILE },
        { "empty file", "", RESULT_XML_PARSE_ERROR },
        { "plain text", "width=300 height=300\r\n", RESULT_XML_PARSE_ERROR },
        { "only a declaration and a comment", "<?xml version=\"1.0\"?><!-- nothing -->", RESULT_XML_PARSE_ERROR },
        { "UTF-16LE without its mark", wide("", 2, false), RESULT_XML_PARSE_ERROR },
        { "UTF-16BE without its mark", wide("", 2, true), RESULT_XML_PARSE_ERROR },
        { "UTF-32LE with its mark", wide(std::string("\xFF\xFE\0\0", 4), 4, false), RESULT_XML_PARSE_ERROR },
        { "UTF-32BE with its mark", wide(std::string("\0\0\xFE\xFF", 4), 4, true), RESULT_XML_PARSE_ERROR },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = Root() / "bad.stack";
        fs::remove(file);
        if (c.bytes)
            WriteText(file, *c.bytes);
        auto stack = adopt(new CActionStack);
        auto flip = adopt(CreateActionByType(u"builtin__flip"));
        stack->InsertAction(flip.get(), -1);
        EXPECT_EQ(stack->LoadFromFile(U(file)), c.expected);
        EXPECT_EQ(typeKeys(*stack), (std::vector<std::string> { "builtin__flip" }));
        EXPECT_NE(ErrorCodeText(c.expected), u"");
    }
}

TEST_F(StackFile, AFileThatFailedToLoadIsNeverSavedOver)
{
    fs::path file = Root() / "corrupt.stack";
    const std::string corrupt("\0\0\x01garbage, not a stack", 22);
    WriteText(file, corrupt);
    auto stack = adopt(new CActionStack);
    ASSERT_NE(stack->LoadFromFile(U(file)), RESULT_SUCCESS);

    auto flip = adopt(CreateActionByType(u"builtin__flip"));
    stack->InsertAction(flip.get(), -1);
    EXPECT_EQ(stack->SaveToFile(U(file)), RESULT_FILE_SAVE_FAILED);
    EXPECT_EQ(stack->SaveToFile(U(Root() / "." / "corrupt.stack")), RESULT_FILE_SAVE_FAILED);
    EXPECT_EQ(ReadFile(file), corrupt);
    EXPECT_EQ(LogLines().back().rfind("ERROR: Stack: Refusing to save over ", 0), 0u) << LogLines().back();

    // Another file is fine, and so is a stack that never tried to read this one.
    EXPECT_EQ(stack->SaveToFile(U(Root() / "other.stack")), RESULT_SUCCESS);
    EXPECT_EQ(resizeAndSaveStack()->SaveToFile(U(file)), RESULT_SUCCESS);
}

// A step the reader took from damaged markup is kept and passed over, and the stack runs; a save
// that could not write it so that it reads back as it was read writes nothing and names it, so
// that a stack that ran never becomes one that fails. Steps of a type this version does not know,
// and elements that are no action, written as XML has them, save and read back as before.
TEST_F(StackFile, ASaveWritesNothingThatWouldNotReadBackAsItWasRead)
{
    const std::string rotate = "<action type=\"builtin__rotateimage\"/>";
    struct Case {
        const char* name;
        std::string text;
        std::string refusal; // empty: the save succeeds
    };
    const Case cases[] = {
        { "an element named x\" that holds an unclosed tag", "<stack>" + rotate + "<x\"><y a=\"/></stack>",
            "step 2 (Unreadable step <x\">), which was kept as the file had it, would not read back as it was read; remove it to save "
            "the stack" },
        { "a start tag whose name ends in a quote", "<stack><tin__savefile\"/></stacuiltin__savefile=\"/></stack>",
            "step 1 (Unreadable step <tin__savefile\">), which was kept as the file had it, would not read back as it was read; remove "
            "it to save the stack" },
        { "a step of a type this version does not know and an element that is no action",
            "<stack>" + rotate + "<action type=\"someone__else\"><a b=\"&lt;c&gt;\">]]&gt;</a></action><note kind=\"hand\"/></stack>", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Root() / "damaged.stack";
        const fs::path saved = Root() / "saved.stack";
        fs::remove(saved);
        WriteText(file, c.text);
        auto stack = adopt(new CActionStack);
        ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
        ASSERT_EQ(stack->GetLoadErrorCount(), 0) << "the stack runs";
        const int result = stack->SaveToFile(U(saved));
        if (!c.refusal.empty()) {
            EXPECT_EQ(result, RESULT_FILE_SAVE_FAILED);
            EXPECT_EQ(N(stack->GetFileProblem()), c.refusal);
            EXPECT_FALSE(fs::exists(saved));
            EXPECT_EQ(LogLines().back(), "ERROR: Stack: Failed to save the stack file " + saved.string() + ": " + c.refusal);
            continue;
        }
        ASSERT_EQ(result, RESULT_SUCCESS);
        auto again = adopt(new CActionStack);
        ASSERT_EQ(again->LoadFromFile(U(saved)), RESULT_SUCCESS);
        EXPECT_EQ(typeKeys(*again), typeKeys(*stack));
        EXPECT_EQ(again->GetLoadProblems(), stack->GetLoadProblems());
    }
}

TEST_F(StackFile, AFailedSaveLeavesTheOldFileAndNoLeftovers)
{
    fs::path file = Root() / "kept.stack";
    WriteText(file, "old contents");
    auto stack = resizeAndSaveStack();

    InjectFileFaultForTesting(FileFaultPoint::Write, ENOSPC);
    EXPECT_EQ(stack->SaveToFile(U(file)), RESULT_FILE_SAVE_FAILED);
    ClearFileFaultsForTesting();
    EXPECT_EQ(ReadFile(file), "old contents");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Root()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> { "kept.stack", "vornalt.log" }));

    EXPECT_EQ(stack->SaveToFile(U(Root() / "no-such-folder" / "x.stack")), RESULT_FILE_SAVE_FAILED);
    EXPECT_FALSE(fs::exists(Root() / "no-such-folder"));

    EXPECT_EQ(stack->SaveToFile(U(file)), RESULT_SUCCESS);
    EXPECT_EQ(ReadFile(file), kResizeAndSaveFile);
}

// Paths and values go to the XML layer as UTF-8, never through a narrower ANSI code page.
TEST_F(StackFile, NothingIsLostWhenTheAnsiCodePageIsNarrow)
{
    SetAnsiCodePageForTesting(1252);
    fs::path folder = Root() / "\xe6\x97\xa5\xe6\x9c\xac"; // two CJK characters
    fs::create_directories(folder);
    fs::path file = folder / "stapel.stack";
    auto stack = resizeAndSaveStack();
    stack->GetAction(1)->SetPropertyString(u"destfolder", u"/\u65e5\u672c/\u00e9");
    int saved = stack->SaveToFile(U(file));
    auto loaded = adopt(new CActionStack);
    int read = loaded->LoadFromFile(U(file));
    SetAnsiCodePageForTesting(CP_UTF8);

    ASSERT_EQ(saved, RESULT_SUCCESS);
    ASSERT_EQ(read, RESULT_SUCCESS);
    ASSERT_EQ(loaded->GetActionCount(), 2);
    EXPECT_EQ(property(*loaded->GetAction(1), u"destfolder"), "/\xe6\x97\xa5\xe6\x9c\xac/\xc3\xa9");
}

TEST(ToTvStringTest, HoldsTheTextInBothForms)
{
    ToTvString utf8(u"Caf\u00e9", true);
    EXPECT_STREQ(utf8.GetString(), "Caf\xC3\xA9");
    EXPECT_EQ(std::u16string(utf8.GetUtf16()), u"Caf\u00e9");
    ToTvString plain(u"stack");
    EXPECT_FALSE(plain.GetUtf8Flag());
    EXPECT_STREQ(plain.GetString(), "stack");
}

} // namespace

TEST_F(StackFile, HandFormattedValuesAreStableOverSavesAndLoads)
{
    fs::path file = Root() / "hand.stack";
    WriteText(file, "<stack>\n  <action type=\"builtin__savefile\">\n    <destfolder>\n      /tmp/out\n"
                    "    </destfolder>\n  </action>\n</stack>\n");
    std::string saved;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto stack = adopt(new CActionStack);
        ASSERT_EQ(stack->LoadFromFile(U(file)), RESULT_SUCCESS);
        ASSERT_EQ(stack->GetActionCount(), 1);
        std::u16string value;
        ASSERT_TRUE(stack->GetAction(0)->GetPropertyString(u"destfolder", value));
        EXPECT_EQ(value, u"/tmp/out");
        stack->GetAction(0)->SetPropertyString(u"destfolder", value);
        ASSERT_EQ(stack->SaveToFile(U(file)), RESULT_SUCCESS);
        if (round > 0) {
            EXPECT_EQ(ReadFile(file), saved);
        }
        saved = ReadFile(file);
    }
}
