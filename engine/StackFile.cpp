// The ".stack" file format: an XML document whose top element ("stack") holds one "action"
// element per action, in stack order, with the action's type key in the attribute "type" and
// one child per property holding its text. Actions come back through the action registry, so
// the format knows no action class.

#include "engine/Action.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionStack.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "engine/ToTvString.h"
#include "engine/UnreadStep.h"

#include "components/foundation/ClsXml.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/TvXml.h"
#include "components/foundation/XmlParser.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/NumberParse.h"
#include "platform/base/RefCounted.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

// Paths are compared in full, with links and "." / ".." resolved where the file exists.
std::string comparablePath(std::u16string_view path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::path(Utf16ToUtf8(path)), error);
    return error ? Utf16ToUtf8(path) : full.string();
}

// Why a file cannot be read, in the system's words.
std::u16string unreadableReason(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return SystemErrorReasonW(ERROR_FILE_NOT_FOUND);
    if (std::filesystem::is_directory(path, error))
        return u"it is a folder";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return SystemErrorReasonW(ErrorCodeFromErrno(errno));
    std::fclose(file);
    return std::u16string();
}

// The bytes of a regular file, or why they could not be read: a read that fails part way (a bad
// sector, a dropped network mount) leaves no part of the file to be taken for all of it.
bool readWholeFile(const std::string& path, std::string& bytes, std::u16string& reason)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    if (ReadEntireFile(path, bytes))
        return true;
    reason = SystemErrorReasonW(::GetLastError());
    return false;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string tagName(std::string_view tag)
{
    std::size_t end = 0;
    while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '/' && tag[end] != '>')
        ++end;
    return std::string(tag.substr(0, end));
}

// UTF-16 by its byte-order mark, as the reader takes it; the byte order, or 0 for other text.
char utf16Mark(std::string_view bytes)
{
    if (bytes.starts_with("\xFF\xFE"))
        return 'L';
    if (bytes.starts_with("\xFE\xFF"))
        return 'B';
    return 0;
}

// Where in the file the first NUL of its text lies: the first zero unit of UTF-16, else the
// first zero byte.
std::size_t nulOffset(std::string_view bytes)
{
    if (utf16Mark(bytes)) {
        for (std::size_t at = 2; at + 1 < bytes.size(); at += 2)
            if (bytes[at] == '\0' && bytes[at + 1] == '\0')
                return at;
    }
    return bytes.find('\0');
}

// UTF-16 text read out of step. A stray (or a lost) byte pairs every later byte with the one
// beside it, until a second puts the text back in step: each ASCII character of that stretch reads
// as the high byte of a unit whose low byte is zero ('=' as U+3D00), and the stray byte shares a
// unit with a character at either end. Markup is ASCII, so a stretch over it holds two such units
// in a row that spell a piece of markup ('="' reads U+3D00 U+2200). Sound text has units ending in
// a zero byte too (U+3000, U+4E00, U+2200, U+2F00), but two that spell markup only where it holds
// U+3C00, U+3D00 or U+3E00, ideographs nobody writes, or U+2200 or U+2700 before a blank and
// after another such unit.

bool endsInZeroByte(char16_t unit) { return unit != 0 && (unit & 0xFF) == 0; }

// The ASCII character or blank a unit holds one byte over, or 0.
char characterOneByteOver(char16_t unit)
{
    const char c = char(unit >> 8);
    if ((unit & 0xFF) != 0 || !((c >= ' ' && c <= '~') || isSpace(c)))
        return 0;
    return c;
}

// Two characters in a row that only markup holds: the signs of a tag and of an attribute
// beside anything, and the end of a quoted value before a blank, where the value's last character
// (`before`) reads one byte over too: "∀" before an en quad is sound text.
bool spellsMarkup(char before, char first, char second)
{
    if (!first || !second)
        return false;
    auto tagSign = [](char c) { return c == '<' || c == '=' || c == '>'; };
    return tagSign(first) || tagSign(second) || (before && (first == '"' || first == '\'') && isSpace(second));
}

char16_t unitAt(std::string_view bytes, std::size_t at, char order)
{
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return order == 'L' ? char16_t(first | second << 8) : char16_t(first << 8 | second);
}

// Where the byte that put the text out of step lies, from the unit at `at` of the stretch: at the
// start of the run of units read one byte over, or, little-endian, in the unit before the run that
// pairs it with the stretch's first character.
std::size_t strayByteOffset(std::string_view bytes, char order, std::size_t at)
{
    if (order == 'L' && !endsInZeroByte(unitAt(bytes, at, order)))
        return at;
    while (at >= 4 && endsInZeroByte(unitAt(bytes, at - 2, order)))
        at -= 2;
    return order == 'L' && at >= 4 && unitAt(bytes, at - 2, order) >> 8 != 0 ? at - 2 : at;
}

// The offset of the byte that began the first stretch read out of step, or npos.
std::size_t outOfStepOffset(std::string_view bytes, char order)
{
    for (std::size_t at = 2; at + 3 < bytes.size(); at += 2) {
        const char before = at >= 4 ? characterOneByteOver(unitAt(bytes, at - 2, order)) : 0;
        if (spellsMarkup(before, characterOneByteOver(unitAt(bytes, at, order)), characterOneByteOver(unitAt(bytes, at + 2, order))))
            return strayByteOffset(bytes, order, at);
    }
    return std::string_view::npos;
}

bool holdsAttributeValue(std::string_view bytes, char order, std::size_t from, std::size_t to)
{
    for (std::size_t at = from; at + 2 < to; at += 2)
        if (unitAt(bytes, at, order) == u'=' && (unitAt(bytes, at + 2, order) == u'"' || unitAt(bytes, at + 2, order) == u'\''))
            return true;
    return false;
}

// In text where a stack holds none (directly inside <stack> or a step), between the offsets
// `from` and `to`, the rest of a step whose '<' a stray byte took into a unit of its own: a unit
// holding '<' in either byte, and after it, in step, an attribute's '="' and the end of an empty
// tag. Sound text holds such a unit ("м" is U+043C), but not before a tag.
std::size_t outOfStepOffsetInStepText(std::string_view bytes, char order, std::size_t from, std::size_t to)
{
    to = std::min(to, bytes.size() & ~std::size_t(1));
    std::size_t tagEnd = to;
    while (tagEnd >= from + 4 && !(unitAt(bytes, tagEnd - 4, order) == u'/' && unitAt(bytes, tagEnd - 2, order) == u'>'))
        tagEnd -= 2;
    for (std::size_t at = from; at + 4 < tagEnd; at += 2) {
        const char16_t unit = unitAt(bytes, at, order);
        if ((unit >> 8 == '<' || (unit & 0xFF) == '<') && holdsAttributeValue(bytes, order, at + 2, tagEnd))
            return strayByteOffset(bytes, order, at);
    }
    return std::string_view::npos;
}

// In a start tag (without its '>'), where a character that is not ASCII, or a control character,
// follows a closing quote or a '/' outside quotes: the end of a tag whose '/' or '>' a stray byte
// took, a unit holding that byte standing where a blank, '/' or '>' belongs, and the tag running
// on over what follows. npos if there is none.
std::size_t tagRunsOnAt(std::string_view tag)
{
    char quote = 0;
    for (std::size_t at = 1; at + 1 < tag.size(); ++at) {
        const bool closes = quote && tag[at] == quote;
        if (quote) {
            quote = closes ? 0 : quote;
        } else if (tag[at] == '"' || tag[at] == '\'') {
            quote = tag[at];
            continue;
        }
        const char next = tag[at + 1];
        if ((closes || (!quote && tag[at] == '/')) && ((next & 0x80) || (next < ' ' && !isSpace(next))))
            return at + 1;
    }
    return std::string_view::npos;
}

// The UTF-16 units that the UTF-8 text was decoded from.
std::size_t utf16Length(std::string_view utf8)
{
    return std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }))
        + std::size_t(std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xF8) == 0xF0; }));
}

std::string outOfStepWords(std::size_t offset)
{
    return "read out of step from offset " + std::to_string(offset)
        + ": a stray or missing byte there turns its UTF-16 text into other characters";
}

// What is wrong with the text as the reader decoded it, so that a file reads alike in every
// encoding: markup that is not well-formed as far as a stack file needs it to be (one top
// element, every element closed by an end tag of its name, nothing but white space outside the
// top element, no NUL), or UTF-16 text read out of step.
struct TextProblem {
    enum class Kind { None, NotWellFormed, OutOfStep };
    Kind kind = Kind::None;
    std::string words; // for "<file> is not well-formed XML: ..." or "<file> is ..."
};

TextProblem notWellFormed(std::string words) { return { TextProblem::Kind::NotWellFormed, std::move(words) }; }

TextProblem textProblem(const std::string& bytes)
{
    DataBuffer buffer;
    buffer.Append(bytes.data(), unsigned(bytes.size()));
    DecodeXmlBytes(buffer, nullptr);
    std::string_view text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    // The reader stops at a NUL: whatever follows it would be lost without a word.
    if (text.find('\0') != std::string_view::npos) {
        const std::size_t offset = nulOffset(bytes);
        // A NUL the declared encoding spells in other bytes has no offset of its own.
        return notWellFormed(offset == std::string_view::npos ? "a NUL character" : "a NUL byte at offset " + std::to_string(offset));
    }
    // A step or a property in a stretch read out of step becomes text, an attribute or a part of a
    // value to the reader, and is lost without a word. A stray byte after the text is dropped by
    // the reader and loses nothing.
    const char order = utf16Mark(bytes);
    if (order) {
        const std::size_t stray = outOfStepOffset(bytes, order);
        if (stray != std::string_view::npos)
            return { TextProblem::Kind::OutOfStep, outOfStepWords(stray) };
    }
    std::vector<std::string> open;
    int topElements = 0;
    std::size_t at = 0;
    std::size_t unitsBefore = 0; // UTF-16 units before `counted` in the text
    std::size_t counted = 0;
    while (at < text.size()) {
        std::size_t lt = text.find('<', at);
        std::string_view between = text.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at);
        const bool blank = std::all_of(between.begin(), between.end(), isSpace);
        if (open.empty() && !blank)
            return notWellFormed("text outside the top element");
        const bool stepLevel = open.size() == 1 || (open.size() == 2 && open.back() == "action");
        if (order && !blank && stepLevel && open.front() == "stack") {
            unitsBefore += utf16Length(text.substr(counted, at - counted));
            counted = at;
            const std::size_t from = 2 + 2 * unitsBefore;
            const std::size_t stray = outOfStepOffsetInStepText(bytes, order, from, from + 2 * utf16Length(between));
            if (stray != std::string_view::npos)
                return { TextProblem::Kind::OutOfStep, outOfStepWords(stray) };
        }
        if (lt == std::string_view::npos)
            break;
        std::string_view rest = text.substr(lt);
        auto skipTo = [&](std::string_view end, const char* what) -> std::string {
            std::size_t found = rest.find(end);
            if (found == std::string_view::npos)
                return std::string("unterminated ") + what;
            at = lt + found + end.size();
            return std::string();
        };
        std::string problem;
        if (rest.starts_with("<?")) {
            problem = skipTo("?>", "processing instruction");
        } else if (rest.starts_with("<!--")) {
            problem = skipTo("-->", "comment");
        } else if (rest.starts_with("<![CDATA[")) {
            if (open.empty())
                return notWellFormed("text outside the top element");
            problem = skipTo("]]>", "CDATA section");
        } else if (rest.starts_with("<!")) {
            problem = skipTo(">", "declaration");
        } else if (rest.starts_with("</")) {
            problem = skipTo(">", "end tag");
            std::string name = tagName(rest.substr(2));
            if (problem.empty() && (open.empty() || open.back() != name))
                return notWellFormed(open.empty() ? "end tag </" + name + "> without a start tag"
                                                  : "end tag </" + name + "> where </" + open.back() + "> belongs");
            if (problem.empty())
                open.pop_back();
        } else {
            // A '>' inside a quoted attribute value does not end the tag.
            char quote = 0;
            std::size_t end = 1;
            for (; end < rest.size(); ++end) {
                if (quote) {
                    if (rest[end] == quote)
                        quote = 0;
                } else if (rest[end] == '"' || rest[end] == '\'') {
                    quote = rest[end];
                } else if (rest[end] == '>') {
                    break;
                }
            }
            if (end >= rest.size())
                return notWellFormed("unterminated start tag");
            const std::size_t runsOn = order ? tagRunsOnAt(rest.substr(0, end)) : std::string_view::npos;
            if (runsOn != std::string_view::npos) {
                const std::size_t from = 2 + 2 * utf16Length(text.substr(0, lt + runsOn));
                return { TextProblem::Kind::OutOfStep, outOfStepWords(strayByteOffset(bytes, order, from)) };
            }
            std::string name = tagName(rest.substr(1));
            if (name.empty())
                return notWellFormed("a '<' that starts no tag");
            if (open.empty() && ++topElements > 1)
                return notWellFormed("a second top element <" + name + ">");
            if (rest[end - 1] != '/')
                open.push_back(name);
            at = lt + end + 1;
        }
        if (!problem.empty())
            return notWellFormed(problem);
    }
    if (!open.empty())
        return notWellFormed("missing end tag of <" + open.back() + ">");
    if (topElements == 0)
        return notWellFormed("no element");
    return {};
}

bool isWholeNumber(std::u16string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return false;
    return true;
}

bool isNumber(std::u16string_view text)
{
    if (text.empty() || text.size() > 64)
        return false;
    std::u16string copy(text);
    const WCHAR* end = nullptr;
    double value = WideToDouble(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(value) && copy[0] != u' ';
}

// Without `unreadSteps`, only the secrets actions declare: an unread step's is presumed from the
// mode of its file (D535).
bool holdsSecret(const std::vector<CAction*>& actions, bool unreadSteps = true)
{
    return std::any_of(actions.begin(), actions.end(), [unreadSteps](const CAction* action) {
        return action->HoldsSecret() && (unreadSteps || !CUnreadStep::Is(action));
    });
}

} // namespace

TvXml* CAction::SaveToXml()
{
    if (!m_pXml) {
        m_pXml = new TvXml();
        m_pXml->SetUtf8Flag(true);
    }
    m_pXml->SetTag("action");
    m_pXml->UpdateAttribute("type", ToTvString(GetTypeKey(), true).GetString());
    if (!IsDirty() && m_pXml->GetNumChildren() > 0)
        return m_pXml;

    m_pXml->RemoveAllChildren();
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;
    EnumerateProperties(names, values);
    for (std::size_t i = 0; i < names.size(); ++i)
        delete m_pXml->NewChild(ToTvString(names[i], true).GetString(), ToTvString(values[i], true).GetString());
    SetDirty(false);
    return m_pXml;
}

bool CAction::LoadFromXml(TvXml* element)
{
    if (!element)
        return true;
    std::vector<std::u16string> names;
    std::vector<std::u16string> values;
    EnumerateProperties(names, values);
    for (const std::u16string& name : names) {
        TvString content;
        if (element->GetChildContent(Utf16ToUtf8(name).c_str(), content))
            StorePropertyQuietly(name, FromTvString(content));
    }
    return true;
}

int CActionStack::SaveToFile(std::u16string_view path)
{
    std::string key = comparablePath(path);
    m_fileProblem.clear();
    if (std::find(m_unreadableFiles.begin(), m_unreadableFiles.end(), key) != m_unreadableFiles.end()) {
        LogError(u"Stack: Refusing to save over %s: the file could not be read as a stack", path);
        m_fileProblem = u"the file there could not be read as a stack, and is kept";
        return RESULT_FILE_SAVE_FAILED;
    }

    TvXml document;
    document.SetUtf8Flag(true);
    document.SetTag("stack");
    // Each action's own element moves into this document; the action keeps using it afterwards.
    for (CAction* action : m_actions)
        document.AddChildTree(action->SaveToXml());
    ::SetLastError(0);
    // Nobody but the owner reads the passwords the stack holds (D331, D461).
    const bool secret = holdsSecret(m_actions);
    if (!document.SaveXml(Utf16ToUtf8(path).c_str(), secret)) {
        const DWORD error = ::GetLastError();
        std::error_code ignored;
        if (std::filesystem::is_directory(Utf16ToUtf8(path), ignored))
            m_fileProblem = u"it is a folder";
        else if (secret && error == ERROR_NOT_SUPPORTED)
            m_fileProblem = u"the file system there cannot keep a file from other users, and the stack holds "
                + std::u16string(holdsSecret(m_actions, /*unreadSteps=*/false)
                        ? u"a password"
                        : u"a step this version cannot read, from a file only its owner could read");
        else
            m_fileProblem = error != 0 ? SystemErrorReasonW(error) : std::u16string(u"the file could not be written");
        LogError(u"Stack: Failed to save the stack file %s: %s", path, m_fileProblem);
        return RESULT_FILE_SAVE_FAILED;
    }
    return RESULT_SUCCESS;
}

template <typename... Args>
void CActionStack::noteLoadProblem(bool passedOver, std::u16string_view format, const Args&... args)
{
    ++m_loadProblems;
    std::u16string line = FormatLogText(format, args...);
    if (passedOver) {
        LogMessageText(line);
    } else {
        ++m_loadErrors;
        LogErrorText(line);
    }
    // The window lists them under the file's name: each without the "Stack: <path>" it begins
    // with, and a line whose subject it was still has one.
    const std::u16string prefix = u"Stack: " + EscapeLogValue(m_loadingPath);
    if (line.starts_with(prefix)) {
        line.erase(0, prefix.size());
        if (line.starts_with(u": "))
            line.erase(0, 2);
        else if (line.starts_with(u" "))
            line.insert(0, u"the file");
    }
    m_loadProblemTexts.push_back(std::move(line));
}

int CActionStack::LoadFromFile(std::u16string_view path)
{
    std::string file = Utf16ToUtf8(path);
    TvXml document;
    document.SetUtf8Flag(true);
    // Every text run trimmed: a value on its own indented line of a hand-formatted file reads
    // as the value, and a value never gains the writer's indentation over a save and a load.
    m_fileProblem.clear();
    const bool parsed = document.Handle()->LoadXmlFile(file.c_str(), /*trim=*/true);
    std::string bytes;
    std::u16string unread;
    const bool readable = readWholeFile(file, bytes, unread);
    if (!parsed || !readable) {
        std::error_code error;
        if (std::filesystem::exists(file, error))
            m_unreadableFiles.push_back(comparablePath(path));
        if (readable) {
            const TextProblem problem = textProblem(bytes);
            if (problem.kind == TextProblem::Kind::OutOfStep) {
                m_fileProblem = u"it is " + Utf8ToUtf16(problem.words);
            } else {
                m_fileProblem = u"it is not a stack file (XML)";
                if (!problem.words.empty())
                    m_fileProblem += u": " + Utf8ToUtf16(problem.words);
            }
        } else {
            m_fileProblem = unread.empty() ? unreadableReason(file) : unread;
        }
        return readable ? RESULT_XML_PARSE_ERROR : RESULT_INVALID_FILE;
    }
    m_loadProblems = 0;
    m_loadErrors = 0;
    m_loadProblemTexts.clear();
    m_loadingPath = path;
    // The reader takes what it can out of a damaged file; the user still hears that it is one.
    const TextProblem problem = textProblem(bytes);
    if (problem.kind == TextProblem::Kind::NotWellFormed)
        noteLoadProblem(false, u"Stack: %s is not well-formed XML: %s", path, problem.words);
    if (problem.kind == TextProblem::Kind::OutOfStep)
        noteLoadProblem(false, u"Stack: %s is %s", path, problem.words);
    const char* rootTag = document.Handle()->GetTagText();
    if (problem.kind == TextProblem::Kind::None && rootTag && std::string_view(rootTag) != "stack")
        noteLoadProblem(false, u"Stack: %s: the top element is <%s>, not <stack>", path, rootTag);

    int count = document.GetNumChildren();
    bool afterPostProcess = false;
    struct stat info {};
    const bool privateFile = ::stat(file.c_str(), &info) == 0 && (info.st_mode & 077) == 0;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<TvXml> element(document.GetChild(i));
        if (!element)
            continue;
        TvString type;
        element->GetAttrValue("type", type);
        std::u16string typeKey = FromTvString(type);
        RefPtr<CAction> action = RefPtr<CAction>::Adopt(CreateActionByType(typeKey));
        if (!action) {
            // Kept as it was read, so that a save does not drop what the user never removed (D502).
            const char* tag = element->Handle()->GetTagText();
            const std::u16string tagText = Utf8ToUtf16(tag ? tag : "");
            if (typeKey.empty() && tagText != u"action")
                noteLoadProblem(true, u"Stack: %s: element %d <%s> is not an action; it is kept as it stands and not run",
                    path, i + 1, tagText);
            else
                noteLoadProblem(true, u"Stack: %s: action %d: no action has the type \"%s\"; it is kept as it stands and not run",
                    path, i + 1, typeKey);
            RefPtr<CAction> unread = RefPtr<CAction>::Adopt(
                new CUnreadStep(element.release(), typeKey, tagText, afterPostProcess, privateFile));
            InsertAction(unread.get(), -1);
            continue;
        }
        afterPostProcess = afterPostProcess || action->IsPostProcess();
        checkProperties(*action, *element, path, i + 1);
        action->LoadFromXml(element.get());
        InsertAction(action.get(), -1);
    }
    return RESULT_SUCCESS;
}

int CActionStack::GetReadableActionCount() const
{
    return int(std::count_if(m_actions.begin(), m_actions.end(), [](const CAction* action) { return !CUnreadStep::Is(action); }));
}

// Each child of an action element names one of the action's properties and holds a value the
// property takes. A value that is not taken is dropped, so the action runs with its default.
void CActionStack::checkProperties(CAction& action, TvXml& element, std::u16string_view path, int number)
{
    std::vector<std::u16string> names;
    std::vector<std::u16string> defaults;
    action.EnumerateProperties(names, defaults);
    ClsXml* handle = element.Handle();
    const int children = handle->GetNumChildren();
    for (int j = 0; j < children; ++j) {
        std::unique_ptr<ClsXml> child(handle->GetChild(j));
        if (!child)
            continue;
        std::u16string name = Utf8ToUtf16(child->GetTagText() ? child->GetTagText() : "");
        auto known = std::find(names.begin(), names.end(), name);
        if (known == names.end()) {
            noteLoadProblem(true, u"Stack: %s: action %d (%s) has no property \"%s\"; it is ignored", path, number,
                action.GetTypeKey(), name);
            continue;
        }
        const std::u16string& defaultValue = defaults[std::size_t(known - names.begin())];
        std::u16string value = Utf8ToUtf16(child->GetContentText() ? child->GetContentText() : "");
        std::u16string expected;
        if (AcceptsPropertyValue(action, name, defaultValue, value, expected))
            continue;
        noteLoadProblem(false, u"Stack: %s: action %d (%s): property %s: \"%s\" is not %s; the default \"%s\" is kept", path,
            number, action.GetTypeKey(), name, value, expected, defaultValue);
        // Taken out so that LoadFromXml leaves the default in place.
        child->SetTag("");
    }
}

bool AcceptsPropertyValue(const CAction& action, std::u16string_view name, std::u16string_view defaultValue,
    std::u16string_view value, std::u16string& expected)
{
    std::vector<std::u16string> choices = action.GetAcceptedValues(name);
    if (!choices.empty()) {
        if (std::find(choices.begin(), choices.end(), value) != choices.end())
            return true;
        expected = u"one of";
        for (std::size_t k = 0; k < choices.size(); ++k)
            expected += (k == 0 ? u" " : u", ") + choices[k];
        return false;
    }
    if (isWholeNumber(defaultValue)) {
        expected = u"a whole number";
        return isWholeNumber(value);
    }
    if (isNumber(defaultValue)) {
        expected = u"a number";
        return isNumber(value);
    }
    return true;
}
