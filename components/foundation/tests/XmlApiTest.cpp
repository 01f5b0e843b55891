/*
 * Checks the document calls of ClsXml and of TvXml, whose text arguments are read as ANSI or UTF-8
 * according to a flag, with most expectations written as exact text. Objects of both classes act
 * as counted handles on one element of a shared document, so the tests free each handle they are
 * given, by delete or unique_ptr, while the elements stay in the tree. Several tests depend on the
 * order in which handles are dropped, because a document lasts as long as one handle inside it
 * does. The tests with files work in a TempFolder, and those that depend on the ANSI code page set
 * it for their own scope.
 */
#include "components/foundation/ClsXml.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TreeNode.h"
#include "components/foundation/TvString.h"
#include "components/foundation/TvXml.h"
#include "components/foundation/XString.h"
#include "components/foundation/tests/ReadableLog.h"
#include "components/foundation/tests/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// The check inside is non-fatal, so a failed GetXml marks the test as failed and still returns
// whatever text was written.
std::string Xml(ClsXml& xml)
{
    torvane::StringBuffer out;
    EXPECT_TRUE(xml.GetXml(out));
    return out.GetText();
}

TEST(ClsXmlTest, NewDocumentIsUnnamed)
{
    ClsXml xml;
    // The text starts with a line break even without a declaration, and an element with neither
    // content nor children takes the short form.
    EXPECT_EQ(Xml(xml), "\r\n<unnamed />\r\n");
    TvXml tv;
    TvString out;
    EXPECT_TRUE(tv.GetXml(out));
    EXPECT_STREQ(out.GetUtf8(), "\r\n<unnamed />\r\n");
}

TEST(ClsXmlTest, NewChildReplacesSpacesButUpdateSearchesWithThem)
{
    ClsXml xml;
    // NewChild returns a handle that the caller owns. Deleting it at once drops only the handle,
    // and the new element stays in the document. The stored name loses its outer blanks and has
    // the inner one replaced, so " my tag " becomes "my_tag".
    delete xml.NewChild(" my tag ", "1");
    // The search uses "my tag" as given and cannot match the stored "my_tag", so the call adds a
    // child, whose name is then converted. The next call misses in the same way, which makes 1 + 2
    // = 3 children.
    xml.UpdateChildContent("my tag", "2");
    xml.UpdateChildContent("my tag", "3");
    EXPECT_EQ(xml.GetNumChildren(), 3);
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<ClsXml> child(xml.GetChild(i));
        EXPECT_STREQ(child->GetTagText(), "my_tag");
    }
    // Here the name matches what is stored, so an existing child is changed, and with three of the
    // same name it is the first.
    xml.UpdateChildContent("my_tag", "changed");
    std::unique_ptr<ClsXml> first(xml.FirstChild());
    EXPECT_STREQ(first->GetContentText(), "changed");
}

TEST(ClsXmlTest, TrimmingRulesOfNames)
{
    ClsXml xml;
    delete xml.NewChild("name", "v");
    // The buffer starts with text in it to show that a failed lookup empties it rather than
    // leaving an old value for the caller to mistake for a result.
    torvane::StringBuffer out("stale");
    EXPECT_FALSE(xml.GetChildContent(" name", out));
    EXPECT_STREQ(out.GetText(), "");
    // FindChild trims the name it is given, while GetChildContent above compares it as it stands,
    // so the same " name" is found by one and missed by the other.
    std::unique_ptr<ClsXml> found(xml.FindChild(" name"));
    EXPECT_TRUE(found);
    EXPECT_TRUE(xml.GetChildContent("name", out));
    EXPECT_STREQ(out.GetText(), "v");

    xml.AddAttribute(" a ", "1");
    EXPECT_TRUE(xml.GetAttrValue("a", out));
    // AddAttribute stored the name trimmed, but UpdateAttribute does not trim. It finds no " a "
    // and adds a second attribute under that name, so out, read before this call, holds the value
    // of "a".
    xml.UpdateAttribute(" a ", "2");
    EXPECT_TRUE(xml.GetElement()->HasAttribute(" a "));
    EXPECT_STREQ(out.GetText(), "1");
}

TEST(ClsXmlTest, AttributesAndChildContentUpdates)
{
    ClsXml xml;
    xml.AddAttribute("type", "x");
    xml.UpdateAttribute("type", "y");
    // Setting the same value again must not add an attribute: "type" and "n" make the two counted
    // below.
    xml.UpdateAttribute("type", "y");
    xml.UpdateAttributeInt("n", -42);
    EXPECT_EQ(xml.GetElement()->NumAttributes(), 2);
    EXPECT_EQ(xml.GetAttrValueInt("n"), -42);
    // Text that is no number reads as 0, just like a missing attribute, so a caller who must tell
    // these from a stored 0 has to read the text instead.
    EXPECT_EQ(xml.GetAttrValueInt("type"), 0);
    EXPECT_EQ(xml.GetAttrValueInt("missing"), 0);
    EXPECT_TRUE(xml.HasAttrWithValue("type", "y"));
    EXPECT_FALSE(xml.HasAttrWithValue("type", "yy"));

    xml.UpdateChildContentInt("count", 7);
    xml.UpdateChildContentBool("flag", true);
    // The second update finds the child made by the first and overwrites it, so "count" and "flag"
    // remain the only two children. Booleans are stored as digits, false as "0".
    xml.UpdateChildContentBool("flag", false);
    torvane::StringBuffer out;
    EXPECT_TRUE(xml.GetChildContent("count", out));
    EXPECT_STREQ(out.GetText(), "7");
    EXPECT_TRUE(xml.GetChildContent("flag", out));
    EXPECT_STREQ(out.GetText(), "0");
    EXPECT_EQ(xml.GetNumChildren(), 2);
}

TEST(ClsXmlTest, AttributesAreWalkedInDocumentOrderWithTheirEntitiesDecoded)
{
    ClsXml xml;
    // The names are deliberately out of alphabetical order, so a sorted container behind the
    // attributes would fail the walk below.
    ASSERT_TRUE(xml.LoadXml("<e zeta='1' alpha=\"a &amp; b\" empty=''/>"));
    ASSERT_EQ(xml.GetNumAttributes(), 3);
    const char* names[] = { "zeta", "alpha", "empty" };
    const char* values[] = { "1", "a & b", "" };
    for (int i = 0; i < 3; ++i) {
        XString name, value;
        EXPECT_TRUE(xml.GetAttributeName(i, name));
        EXPECT_TRUE(xml.GetAttributeValue(i, value));
        EXPECT_STREQ(name.GetUtf8(), names[i]);
        EXPECT_STREQ(value.GetUtf8(), values[i]);
    }
    XString out;
    // Valid indexes run from 0 to 2 here. One past the end and a negative one both return false.
    EXPECT_FALSE(xml.GetAttributeName(3, out));
    EXPECT_FALSE(xml.GetAttributeValue(-1, out));
}

TEST(ClsXmlTest, LoadXmlReplacesOnlyOnSuccess)
{
    ClsXml xml;
    xml.SetTag("kept");
    // Text without an element counts as a failure for LoadXml, and the handle keeps the document
    // it had.
    EXPECT_FALSE(xml.LoadXml("no element at all"));
    EXPECT_STREQ(xml.GetTagText(), "kept");
    EXPECT_TRUE(xml.LoadXml("<r a='1'><c>  t  </c></r>"));
    EXPECT_STREQ(xml.GetTagText(), "r");
    torvane::StringBuffer out;
    EXPECT_TRUE(xml.GetChildContent("c", out));
    // LoadXml has no trim argument and trims content, so "  t  " arrives as "t".
    EXPECT_STREQ(out.GetText(), "t");
}

TEST(ClsXmlTest, HandlesKeepTheDocumentAlive)
{
    // Bare pointers let the test pick the order of deletion, which is the point here: the root
    // handle goes first, while handles deeper in the tree are still in use.
    auto* root = new ClsXml();
    root->SetTag("r");
    ClsXml* child = root->NewChild("c", "text");
    ClsXml* grandchild = child->NewChild("g", "deep");
    TreeNode* rootElement = root->GetElement();
    // The count belongs to the whole document, not to one element: root, child and grandchild make
    // three. Deleting root leaves 2, GetRoot adds one, and dropping child and then top leaves 1.
    EXPECT_EQ(rootElement->DocumentHandleCount(), 3);
    delete root;
    EXPECT_EQ(child->GetElement()->DocumentHandleCount(), 2);
    // The top element can still be reached by climbing from a child, although the handle that
    // created the document is gone.
    std::unique_ptr<ClsXml> top(child->GetRoot());
    EXPECT_STREQ(top->GetTagText(), "r");
    delete child;
    EXPECT_STREQ(grandchild->GetContentText(), "deep");
    top.reset();
    EXPECT_EQ(grandchild->GetElement()->DocumentHandleCount(), 1);
    delete grandchild;
}

TEST(ClsXmlTest, RemoveAllChildrenLeavesSecondHandlesWithTheirSubtree)
{
    ClsXml xml;
    ClsXml* a = xml.NewChild("a", nullptr);
    ClsXml* inner = a->NewChild("inner", "kept");
    // Only the handle on "a" goes. The one on "inner" stays, and it is what keeps the removed
    // subtree alive after RemoveAllChildren.
    delete a;
    delete xml.NewChild("b", nullptr);
    xml.RemoveAllChildren();
    EXPECT_EQ(xml.GetNumChildren(), 0);
    // An element that has lost its children is written with a start and an end tag, unlike the
    // short form of a new document.
    EXPECT_EQ(Xml(xml), "\r\n<unnamed></unnamed>\r\n");
    // The removed "a" lives on as a document of its own while the handle inside it stands.
    std::unique_ptr<ClsXml> top(inner->GetRoot());
    EXPECT_STREQ(top->GetTagText(), "a");
    EXPECT_STREQ(inner->GetContentText(), "kept");
    top.reset();
    delete inner;
}

TEST(ClsXmlTest, AddChildTreeMovesElementsBetweenDocuments)
{
    // As a stack file is saved: each action keeps its own element and lends it to the stack.
    ClsXml action;
    action.SetTag("action");
    action.UpdateAttribute("type", "builtin__resizeimage");
    action.UpdateChildContent("width", "300");
    // In the second round the action is already a child of the first round's stack element, so
    // AddChildTree has to take it out of that document before adding it to the new one.
    for (int round = 0; round < 2; ++round) {
        ClsXml stack;
        stack.SetTag("stack");
        EXPECT_TRUE(stack.AddChildTree(&action));
        EXPECT_EQ(stack.GetNumChildren(), 1);
        std::unique_ptr<ClsXml> root(action.GetRoot());
        // Climbing from action reaches the new stack, which shows that the element itself was
        // moved and no copy was made.
        EXPECT_STREQ(root->GetTagText(), "stack");
        EXPECT_EQ(Xml(stack),
            "\r\n<stack>\r\n    <action type=\"builtin__resizeimage\">\r\n        <width>300</width>\r\n"
            "    </action>\r\n</stack>\r\n");
    }
    // The first stack document went when the action left it; the last one lives on with the
    // action's handle, and the action element is still usable.
    std::unique_ptr<ClsXml> root(action.GetRoot());
    EXPECT_STREQ(root->GetTagText(), "stack");
    EXPECT_EQ(root->GetNumChildren(), 1);
    // The two handles are action and root. The stack object of the last round is gone and no
    // longer counts.
    EXPECT_EQ(root->GetElement()->DocumentHandleCount(), 2);
    EXPECT_FALSE(action.AddChildTree(nullptr));
}

TEST(ClsXmlTest, AddChildTreeWithOwnTopOrAncestor)
{
    ClsXml xml;
    xml.SetTag("top");
    ClsXml* middle = xml.NewChild("middle", nullptr);
    ClsXml* leaf = middle->NewChild("leaf", nullptr);

    std::unique_ptr<ClsXml> top(leaf->GetRoot());
    // Adding the top of its own tree below a leaf would close a loop. The call returns true and
    // leaves the tree unchanged, so true does not prove that anything moved.
    EXPECT_TRUE(leaf->AddChildTree(top.get()));
    EXPECT_EQ(xml.GetNumChildren(), 1);

    // An ancestor below the top is handled differently: "middle" is cut from "top" and becomes the
    // top of its own document, with "leaf" still its child. No loop arises, and xml is left
    // without children.
    EXPECT_TRUE(leaf->AddChildTree(middle));
    EXPECT_EQ(xml.GetNumChildren(), 0);
    std::unique_ptr<ClsXml> newTop(leaf->GetRoot());
    EXPECT_STREQ(newTop->GetTagText(), "middle");
    EXPECT_EQ(middle->GetNumChildren(), 1);
    delete leaf;
    delete middle;
}

TEST(ClsXmlTest, MovingAndSearching)
{
    ClsXml xml;
    ASSERT_TRUE(xml.LoadXml("<r><a><t>1</t></a><t>2</t><a x='k9'/></r>"));
    // Direct children are tried before deeper levels, so the "2" directly under r comes before the
    // "1" inside the first a, although "1" stands earlier in the text. Passing the last hit
    // continues the search after it, and null marks the end.
    std::unique_ptr<ClsXml> first(xml.SearchForTag(nullptr, "t"));
    EXPECT_STREQ(first->GetContentText(), "2");
    std::unique_ptr<ClsXml> second(xml.SearchForTag(first.get(), "t"));
    EXPECT_STREQ(second->GetContentText(), "1");
    EXPECT_EQ(xml.SearchForTag(second.get(), "t"), nullptr);
    // The index counts from 0 among children with that tag, so 1 means the second a, the one with
    // x='k9'. The attribute value below is matched as a pattern.
    std::unique_ptr<ClsXml> nth(xml.GetNthChildWithTag("a", 1));
    EXPECT_TRUE(nth->HasAttrWithValue("x", "k9"));
    std::unique_ptr<ClsXml> matched(xml.FindChildWithAttribute("a", "x", "k*"));
    EXPECT_EQ(matched->GetElement(), nth->GetElement());

    // The Move calls point this same handle at another element instead of returning a new one.
    // When there is nowhere to go they return false and the handle stays where it was.
    EXPECT_FALSE(xml.MoveToParent());
    EXPECT_TRUE(xml.MoveToFirstChild());
    EXPECT_STREQ(xml.GetTagText(), "a");
    EXPECT_TRUE(xml.MoveToNextSibling());
    EXPECT_TRUE(xml.MoveToNextSibling());
    EXPECT_FALSE(xml.MoveToNextSibling());
    EXPECT_TRUE(xml.MoveToParent());
    EXPECT_STREQ(xml.GetTagText(), "r");
    // The five handles are xml, first, second, nth and matched. Moving xml about did not change
    // the count, and the search that returned null made no handle.
    EXPECT_EQ(xml.GetElement()->DocumentHandleCount(), 5);
}

TEST(ClsXmlTest, DeclaredEncodingIsCleanedAndLoadXmlReadsUtf8)
{
    ClsXml xml;
    // Blanks, angle brackets, the slash and line breaks are taken out, since the value is written
    // inside the quotes of the declaration.
    EXPECT_TRUE(xml.SetEncoding(" <iso-8859-1\r\n/> "));
    EXPECT_NE(Xml(xml).find("encoding=\"iso-8859-1\""), std::string::npos) << Xml(xml);

    // LoadXml takes its argument as UTF-8 whatever the declaration says. Were iso-8859-1 applied,
    // the two bytes of the last letter would turn into two letters.
    ASSERT_TRUE(xml.LoadXml("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r>caf\xC3\xA9</r>"));
    EXPECT_STREQ(xml.GetContentText(), "caf\xC3\xA9");
}

TEST(ClsXmlTest, OnlyTheLoggedCallsClearTheLog)
{
    TempFolder folder;
    TvXml xml;
    EXPECT_FALSE(xml.LoadXmlFile(folder.PathOf("absent.xml").c_str()));
    // This and the next calls do not start a new log, so the failed load can still be read after
    // them. LoadXml further down does start one, and the file name disappears.
    xml.SetTag("t");
    delete xml.NewChild("c", "x");
    TvString out;
    xml.GetXml(out);
    TvString text;
    xml.LastErrorText(text);
    EXPECT_NE(ReadableLog(text.GetUtf8()).find("absent.xml"), std::string::npos) << text.GetUtf8();
    EXPECT_TRUE(xml.LoadXml("<r/>"));
    xml.LastErrorText(text);
    EXPECT_EQ(ReadableLog(text.GetUtf8()).find("absent.xml"), std::string::npos) << text.GetUtf8();
    EXPECT_NE(std::string(text.GetUtf8()).find("LoadXml"), std::string::npos);
}

TEST(TvXmlTest, FlagDecidesHowTextArgumentsAreRead)
{
    {
        // With code page 1252 in force the single byte E9 is the letter that UTF-8 writes as C3
        // A9, so both children should end up with equal content.
        AnsiCodePageScope ansi(1252);
        TvXml xml;
        xml.SetTag("r");
        std::unique_ptr<TvXml> ansiChild(xml.NewChild("name", "caf\xE9"));
        // A child handle takes the flag its parent has at the time of creation, as the second
        // child shows once the flag is set.
        EXPECT_FALSE(ansiChild->GetUtf8Flag());
        xml.SetUtf8Flag(true);
        std::unique_ptr<TvXml> utf8Child(xml.NewChild("name", "caf\xC3\xA9"));
        EXPECT_TRUE(utf8Child->GetUtf8Flag());
        TvString first;
        TvString second;
        EXPECT_TRUE(ansiChild->GetContent(first));
        EXPECT_TRUE(utf8Child->GetContent(second));
        EXPECT_STREQ(first.GetUtf8(), "caf\xC3\xA9");
        EXPECT_STREQ(second.GetUtf8(), "caf\xC3\xA9");
        TvString viaChild;
        EXPECT_TRUE(xml.GetChildContent("name", viaChild));
        EXPECT_STREQ(viaChild.GetAnsi(), "caf\xE9");
    }
}

TEST(TvXmlTest, StackFileRoundTrip)
{
    TempFolder folder;
    std::string path = folder.PathOf("stack.stack");
    TvXml action;
    action.SetUtf8Flag(true);
    action.SetTag("action");
    action.UpdateAttribute("type", "builtin__savefile");
    action.UpdateAttribute("type", "builtin__savefile");
    // Content is plain text, so "&amp;" here means those five characters. Saving has to escape the
    // ampersand and loading has to decode it once for the same five characters to come back.
    delete action.NewChild("destfolder", "/tmp/R&amp;D caf\xC3\xA9");
    delete action.NewChild("filenametemplate", "%o_%m-%d-%y at %h-%i");
    {
        // The inner scope ends the stack handle before the file is read, so the checks below rest
        // on the file alone.
        TvXml stack;
        stack.SetTag("stack");
        EXPECT_TRUE(stack.AddChildTree(&action));
        EXPECT_TRUE(stack.SaveXml(path.c_str()));
    }
    TvXml loaded;
    loaded.SetUtf8Flag(true);
    ASSERT_TRUE(loaded.LoadXmlFile(path.c_str()));
    EXPECT_EQ(loaded.GetNumChildren(), 1);
    std::unique_ptr<TvXml> first(loaded.GetChild(0));
    TvString type;
    EXPECT_TRUE(first->GetAttrValue("type", type));
    EXPECT_STREQ(type.GetUtf8(), "builtin__savefile");
    TvString folderText;
    EXPECT_TRUE(first->GetChildContent("destfolder", folderText));
    EXPECT_STREQ(folderText.GetUtf8(), "/tmp/R&amp;D caf\xC3\xA9");
    std::unique_ptr<TvXml> missing(loaded.FindChild("nothing"));
    EXPECT_FALSE(missing);
}

TEST(TvXmlTest, LoadPathIsAlwaysAnsi)
{
    TempFolder folder;
    folder.WriteFile("caf\xC3\xA9.xml", "<r>ok</r>");
    AnsiCodePageScope ansi(1252);
    TvXml xml;
    xml.SetUtf8Flag(true);
    // The path carries the ANSI byte E9 although the flag says UTF-8. The load succeeds only if
    // the path is converted through the code page to the UTF-8 name written above.
    EXPECT_TRUE(xml.LoadXmlFile((folder.Path() + "/caf\xE9.xml").c_str()));
    TvString content;
    xml.GetContent(content);
    EXPECT_STREQ(content.GetUtf8(), "ok");
    // Saving takes the path by the flag.
    EXPECT_TRUE(xml.SaveXml((folder.Path() + "/na\xC3\xAFve.xml").c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder.Path() + "/na\xC3\xAFve.xml"));
}

TEST(TvXmlTest, LastErrorTextCarriesTheLog)
{
    TempFolder folder;
    TvXml xml;
    EXPECT_FALSE(xml.LoadXmlFile(folder.PathOf("absent.xml").c_str()));
    TvString text;
    xml.LastErrorText(text);
    const std::string log = ReadableLog(text.GetUtf8());
    EXPECT_NE(log.find("LoadXmlFile"), std::string::npos);
    EXPECT_NE(log.find("absent.xml"), std::string::npos) << text.GetUtf8();
}

} // namespace
