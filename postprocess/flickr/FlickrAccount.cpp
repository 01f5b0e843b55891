#include "postprocess/flickr/FlickrAccount.h"

#include "components/foundation/ClsXml.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/XmlParser.h"
#include "platform/base/Unicode.h"

#include <memory>

namespace {

// A name with "&" or "<" written as it is would make the whole stored account list unreadable.
std::u16string escaped(const std::u16string& value)
{
    torvane::StringBuffer text;
    text.Append(Utf16ToUtf8(value).c_str());
    text.EscapeEntities();
    return Utf8ToUtf16(text.GetText());
}

std::u16string element(const char16_t* tag, const std::u16string& value)
{
    // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    return u"<" + std::u16string(tag) + u">" + escaped(value) + u"</" + std::u16string(tag) + u">";
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
}

}

std::u16string CFlickrAccount::ToXml() const
{
    return element(u"authkey", authkey) + element(u"username", username) + element(u"fullname", fullname)
        + element(u"nsid", nsid);
}

bool CFlickrAccount::FromXml(std::u16string_view text)
{
    // The account text is a run of sibling elements, which the reader takes as one document only
    // under a common root; a text that brings its own prolog is read as it stands. Text runs keep
    // their blanks: a field may begin or end with any character.
    const std::string utf8 = Utf16ToUtf8(std::u16string(text));
    auto parse = [](const std::string& xml) {
        TreeNode* top = nullptr;
        ParseXmlText(torvane::StringBuffer(xml.c_str()), nullptr, nullptr, &top, /*trim=*/false);
        return std::unique_ptr<ClsXml>(ClsXml::WrapElement(top));
    };
    std::unique_ptr<ClsXml> document = parse("<flickraccount>" + utf8 + "</flickraccount>");
    if (!document)
        document = parse(utf8);
    if (!document)
        return true;
    struct Field {
        const char* tag;
        std::u16string* value;
    };
    for (const Field& field : { Field { "authkey", &authkey }, Field { "username", &username },
             Field { "fullname", &fullname }, Field { "nsid", &nsid } }) {
        std::unique_ptr<ClsXml> found(document->SearchForTag(nullptr, field.tag));
        if (found) {
            const char* content = found->GetContentText();
            *field.value = Utf8ToUtf16(content ? content : "");
        }
    }
    return true;
}
