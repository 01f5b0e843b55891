/*
 * Gives callers handles on tree elements and turns each call into work on the TreeNode underneath.
 * Every handle adds one count to its element when it is made and gives it back in ReleaseElement,
 * where the last one out deletes the document. Searches and child calls pass their result through
 * WrapElement, which makes the new handle or gives null. Loading and moving instead shift the
 * present handle, and both go through StandOn so that the counts stay right.
 */
#include "components/foundation/ClsXml.h"

#include "components/foundation/AttributeSet.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TreeNode.h"
#include "components/foundation/XString.h"
#include "components/foundation/XmlParser.h"

namespace {

// Tags and attribute names are taken without surrounding whitespace unless an operation says not.
torvane::StringBuffer Trimmed(const char* text)
{
    torvane::StringBuffer trimmed(text ? text : "");
    trimmed.Trim();
    return trimmed;
}

} // namespace

ClsXml::ClsXml()
    : m_element(TreeNode::CreateRoot("unnamed"))
{
    m_element->AddHandle();
}

ClsXml::ClsXml(TreeNode* element)
    : m_element(element)
{
    m_element->AddHandle();
}

ClsXml::~ClsXml() { ReleaseElement(); }

ClsXml* ClsXml::WrapElement(TreeNode* element)
{
    // A dead element gets no handle, so callers can pass on a search result unchecked.
    if (!element || !element->IsAlive())
        return nullptr;
    return new ClsXml(element);
}

void ClsXml::ReleaseElement()
{
    TreeNode* element = m_element;
    // Cleared before anything is deleted, so the handle is left without an element; StandOn must
    // set a new one afterwards.
    m_element = nullptr;
    // A dead element is left alone: there is no count to give back and no document to delete
    // through it.
    if (!element || !element->IsAlive())
        return;
    element->ReleaseHandle();
    // Asked only after this handle's own count is gone, so zero means that no handle stands
    // anywhere in the document.
    if (element->DocumentHandleCount() == 0)
        element->DeleteDocument();
}

void ClsXml::StandOn(TreeNode* element)
{
    // Counting on the new element first keeps a shared document alive through the move.
    element->AddHandle();
    // For a document's only handle moving to a parent, the document count goes 1, 2, 1. In the
    // other order it would reach 0 and the new element would be deleted with the tree.
    ReleaseElement();
    m_element = element;
}

bool ClsXml::ReplaceDocument(TreeNode* top)
{
    // With no new top the handle stays on its old document, so a failed load loses nothing.
    if (!top)
        return false;
    StandOn(top);
    return true;
}

// --- Document -----------------------------------------------------------------------------------

bool ClsXml::LoadXml(const char* text, bool unused)
{
    (void)unused;
    BeginPublicCall("LoadXml", 0);
    torvane::StringBuffer copy(text ? text : "");
    TreeNode* top = nullptr;
    ParseXmlText(copy, &m_log, nullptr, &top, /*trim=*/true);
    // The parser's own result is not used: success is judged by whether it delivered a top
    // element.
    bool loaded = ReplaceDocument(top);
    EndPublicCall();
    return loaded;
}

bool ClsXml::LoadXml(const XString& text) { return LoadXml(text.GetUtf8()); }

bool ClsXml::LoadXmlFile(const char* utf8Path, bool trim)
{
    BeginPublicCall("LoadXmlFile", 0);
    TreeNode* top = nullptr;
    // The move is tried only after a successful load, and both must succeed for a true result.
    bool loaded = LoadXmlFileToTree(utf8Path ? utf8Path : "", &m_log, nullptr, &top, trim) && ReplaceDocument(top);
    EndPublicCall();
    return loaded;
}

bool ClsXml::SaveXml(const char* utf8Path, bool ownerOnly)
{
    BeginPublicCall("SaveXml", 0);
    bool saved = SaveXmlTreeToFile(m_element, utf8Path, m_log, ownerOnly);
    EndPublicCall();
    return saved;
}

bool ClsXml::GetXml(torvane::StringBuffer& out)
{
    out.Clear();
    if (m_element->WriteXml(out, 0, 0))
        return true;
    // Drops what was written before the failure, so the caller gets either the full text or none.
    out.Clear();
    return false;
}

bool ClsXml::GetXml(XString& out)
{
    torvane::StringBuffer text;
    bool written = GetXml(text);
    out.SetFromUtf8(text.GetText());
    return written;
}

bool ClsXml::SetEncoding(const char* charset)
{
    torvane::StringBuffer cleaned = Trimmed(charset);
    // Blanks inside the name go too, along with characters that have a meaning in markup: "utf
    // 8/>" becomes "utf8".
    for (char c : { ' ', '\r', '\n', '<', '>', '/' })
        cleaned.RemoveChar(c);
    m_element->SetDeclaredEncoding(cleaned.GetText());
    return true;
}

// --- Element ------------------------------------------------------------------------------------

bool ClsXml::SetTag(const char* tag)
{
    m_element->SetTag(tag);
    return true;
}

const char* ClsXml::GetTagText() const { return m_element->GetTag(); }

const char* ClsXml::GetContentText() const { return m_element->GetContent(); }

void ClsXml::GetContent(XString& out) const { out.SetFromUtf8(m_element->GetContent()); }

bool ClsXml::SetContent(const char* text)
{
    m_element->SetContent(text);
    return true;
}

int ClsXml::GetNumChildren() const { return m_element->NumChildren(); }

// --- Attributes ---------------------------------------------------------------------------------

bool ClsXml::AddAttribute(const char* name, const char* value)
{
    // The trimmed temporary lives until the end of the full statement, so its text stays valid
    // during the call.
    m_element->AddAttribute(Trimmed(name).GetText(), value);
    return true;
}

bool ClsXml::UpdateAttribute(const char* name, const char* value)
{
    // The name is passed as given here, without the trimming done in AddAttribute.
    m_element->UpdateAttribute(name, value);
    return true;
}

bool ClsXml::UpdateAttributeInt(const char* name, int value)
{
    return UpdateAttribute(name, torvane::StringBuffer::IntToStaticText(value));
}

bool ClsXml::GetAttrValue(const char* name, torvane::StringBuffer& out) const
{
    out.Clear();
    // When the attribute is missing the result is false and out stays empty, which tells it from
    // an attribute with an empty value.
    return m_element->GetAttribute(Trimmed(name).GetText(), out);
}

int ClsXml::GetNumAttributes() const { return m_element->NumAttributes(); }

bool ClsXml::GetAttributeName(int index, XString& out) const
{
    out.Clear();
    // With no attributes every index fails this test, so the attribute set is not touched below.
    if (index < 0 || index >= GetNumAttributes())
        return false;
    int length = 0;
    const char* name = m_element->Attributes()->NameAt(index, &length);
    // The length goes along with the pointer, so the name need not end at a zero byte.
    out.SetFromUtf8N(name, length);
    return true;
}

bool ClsXml::GetAttributeValue(int index, XString& out) const
{
    out.Clear();
    if (index < 0 || index >= GetNumAttributes())
        return false;
    int length = 0;
    const char* value = m_element->Attributes()->ValueAt(index, &length);
    out.SetFromUtf8N(value, length);
    return true;
}

bool ClsXml::GetAttrValue(const char* name, XString& out) const
{
    torvane::StringBuffer value;
    bool found = GetAttrValue(name, value);
    out.SetFromUtf8(value.GetText());
    return found;
}

int ClsXml::GetAttrValueInt(const char* name) const
{
    torvane::StringBuffer value;
    // A missing attribute gives 0, the same as a stored "0"; use GetAttrValue where the difference
    // matters.
    if (!GetAttrValue(name, value))
        return 0;
    return value.IntValue();
}

bool ClsXml::HasAttrWithValue(const char* name, const char* value) const
{
    return m_element->HasAttributeValue(Trimmed(name).GetText(), value);
}

// --- Children -----------------------------------------------------------------------------------

ClsXml* ClsXml::GetChild(int index) const { return WrapElement(m_element->ChildAt(index)); }

ClsXml* ClsXml::FirstChild() const { return WrapElement(m_element->FirstChild()); }

ClsXml* ClsXml::GetRoot() const { return WrapElement(m_element->GetDocumentRoot()); }

ClsXml* ClsXml::FindChild(const char* tag) const { return WrapElement(m_element->FindChild(Trimmed(tag).GetText())); }

ClsXml* ClsXml::GetNthChildWithTag(const char* tag, int n) const
{
    return WrapElement(m_element->NthChildWithTag(n, Trimmed(tag).GetText()));
}

ClsXml* ClsXml::FindChildWithAttribute(const char* tag, const char* attributeName, const char* pattern) const
{
    // Only the tag is trimmed; the attribute name and the pattern are matched as passed.
    return WrapElement(m_element->FindChildByAttributeMatch(Trimmed(tag).GetText(), attributeName, pattern));
}

ClsXml* ClsXml::SearchForTag(const ClsXml* after, const char* tag) const
{
    // A null handle starts the search from the beginning. Passing each result back as `after`
    // steps through the matches one by one, and the caller deletes each handle.
    const TreeNode* afterElement = after ? after->m_element : nullptr;
    return WrapElement(m_element->SearchForTag(afterElement, Trimmed(tag).GetText()));
}

bool ClsXml::GetChildContent(const char* tag, torvane::StringBuffer& out) const
{
    out.Clear();
    TreeNode* child = m_element->FindChild(tag);
    // False means there is no such child; a child with empty text gives true and an empty out. The
    // tag is used here without trimming.
    if (!child)
        return false;
    out.Append(child->GetContent());
    return true;
}

bool ClsXml::GetChildContent(const char* tag, XString& out) const
{
    torvane::StringBuffer text;
    bool found = GetChildContent(tag, text);
    out.SetFromUtf8(text.GetText());
    return found;
}

// --- Building -----------------------------------------------------------------------------------

ClsXml* ClsXml::NewChild(const char* tag, const char* text)
{
    torvane::StringBuffer cleaned = Trimmed(tag);
    // A tag cannot contain blanks, so those left inside after trimming are replaced: " first name
    // " becomes "first_name".
    cleaned.ReplaceChar(' ', '_');
    TreeNode* child = TreeNode::CreateChild(m_element, cleaned.GetText());
    child->SetContent(text);
    // CreateChild links the child in by itself and reports no failure, so the parent pointer is
    // what shows whether it worked.
    if (child->GetParent() != m_element) {
        // The child list could not grow; the lone element is not part of the tree.
        delete child;
        return nullptr;
    }
    return WrapElement(child);
}

// Deletes only the handle. The new element stays in the tree, because this object's own handle
// keeps the document alive.
void ClsXml::NewChild2(const char* tag, const char* text) { delete NewChild(tag, text); }

void ClsXml::UpdateChildContent(const char* tag, const char* text)
{
    TreeNode* child = m_element->FindChild(Trimmed(tag).GetText());
    if (child) {
        child->SetContent(text);
        return;
    }
    NewChild2(tag, text);
}

void ClsXml::UpdateChildContentInt(const char* tag, int value)
{
    UpdateChildContent(tag, torvane::StringBuffer::IntToStaticText(value));
}

void ClsXml::UpdateChildContentBool(const char* tag, bool value) { UpdateChildContent(tag, value ? "1" : "0"); }

bool ClsXml::AddChildTree(ClsXml* other)
{
    if (!other || !other->m_element)
        return false;
    TreeNode* element = other->m_element;
    // Taken from its old parent before it is adopted, so it is not in two child lists at once.
    element->Detach();
    m_element->AdoptChild(element);
    return true;
}

void ClsXml::RemoveAllChildren()
{
    // Each turn detaches the first child, so the loop ends when none is left.
    while (TreeNode* child = m_element->FirstChild()) {
        ClsXml* handle = WrapElement(child);
        // A child that gets no handle would stay first for ever, so the loop stops instead of
        // spinning.
        if (!handle)
            break;
        child->Detach();
        // Once the child is detached, deleting this handle frees its subtree, unless another
        // handle still stands in it.
        delete handle;
    }
}

// --- Moving -------------------------------------------------------------------------------------

bool ClsXml::MoveToParent()
{
    TreeNode* parent = m_element->GetParent();
    if (!parent)
        return false;
    StandOn(parent);
    return true;
}

bool ClsXml::MoveToFirstChild()
{
    TreeNode* child = m_element->FirstChild();
    if (!child)
        return false;
    StandOn(child);
    return true;
}

bool ClsXml::MoveToNextSibling()
{
    TreeNode* sibling = m_element->NextSibling();
    if (!sibling)
        return false;
    StandOn(sibling);
    return true;
}
