#include "app/SettingsStore.h"

#include "components/foundation/ClsXml.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TvString.h"
#include "components/foundation/TvXml.h"
#include "components/foundation/XString.h"
#include "components/foundation/XmlParser.h"
#include "platform/base/Directory.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/File.h"
#include "platform/base/Format.h"
#include "platform/base/NameLook.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"
#include "platform/shell/UserFolders.h"
#include "postprocess/flickr/FlickrAccount.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <cmath>
#include <limits>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr char16_t kInteger[] = u"integerValue";
constexpr char16_t kDouble[] = u"doubleValue";
constexpr char16_t kXml[] = u"xmlValue";
constexpr char16_t kCdataOpen[] = u"<![CDATA[";
constexpr char16_t kCdataClose[] = u"]]>";
constexpr UINT IDS_PROGRAM_TITLE = 102;
constexpr UINT IDS_SETTINGS_NOT_SAVED = 323;

void RemoveAll(std::u16string& text, std::u16string_view what)
{
    for (std::size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// A number as the variant conversion reads text: optional blanks and sign, digits with '.' as the
// decimal point, an optional exponent.
bool ParseNumber(const std::u16string& text, double& out)
{
    std::string ascii;
    for (char16_t c : text) {
        if (c > 0x7F)
            return false;
        ascii += char(c);
    }
    const std::size_t first = ascii.find_first_not_of(" \t");
    const std::size_t last = ascii.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    ascii = ascii.substr(first, last - first + 1);
    if (!ascii.empty() && ascii[0] == '+')
        ascii.erase(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value))
        return false;
    out = value;
    return true;
}

// The XML reader keeps attribute bytes as they stand but decodes only the five named references,
// and other XML readers turn line breaks and tabs in attributes into blanks: '&' and every control
// character are written as numeric references, which the XML writer passes through and Decode
// turns back, so a value comes back exactly as it was set.
std::u16string EncodeValue(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        if (c == u'&' || c < 0x20)
            out += u"&#" + Utf8ToUtf16(std::to_string(int(c))) + u";";
        else
            out += c;
    }
    return out;
}

std::u16string DecodeValue(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == u'&' && i + 2 < text.size() && text[i + 1] == u'#') {
            std::size_t at = i + 2;
            const bool hex = text[at] == u'x' || text[at] == u'X';
            at += hex ? 1 : 0;
            char32_t code = 0;
            std::size_t digits = 0;
            for (; at < text.size() && digits < 8; ++at, ++digits) {
                const char16_t c = text[at];
                int value = -1;
                if (c >= u'0' && c <= u'9')
                    value = c - u'0';
                else if (hex && c >= u'a' && c <= u'f')
                    value = c - u'a' + 10;
                else if (hex && c >= u'A' && c <= u'F')
                    value = c - u'A' + 10;
                if (value < 0)
                    break;
                code = code * (hex ? 16 : 10) + char32_t(value);
            }
            if (digits > 0 && at < text.size() && text[at] == u';' && code <= 0x10FFFF
                && (code < 0xD800 || code > 0xDFFF)) {
                if (code >= 0x10000) {
                    out += char16_t(0xD800 + ((code - 0x10000) >> 10));
                    out += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
                } else {
                    out += char16_t(code);
                }
                i = at + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// One account's fields as account text. Not the XML writer's text form: it indents a closing tag
// after text that ends in a line break, which would become part of the field.
std::u16string AccountText(const ClsXml& account)
{
    std::string text;
    for (int i = 0; i < account.GetNumChildren(); ++i) {
        std::unique_ptr<ClsXml> field(account.GetChild(i));
        if (!field)
            continue;
        const char* tag = field->GetTagText();
        const char* content = field->GetContentText();
        torvane::StringBuffer value(content ? content : "");
        value.EscapeEntities();
        text += std::string("<") + (tag ? tag : "") + ">" + value.GetText() + "</" + (tag ? tag : "") + ">";
    }
    return Utf8ToUtf16(text);
}

// A file its owner may not write, which a save does not replace (D180).
bool isReadOnlyFile(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR);
}

std::u16string RealText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Utf8ToUtf16(std::string(buffer, result.ptr));
}

} // namespace

std::u16string CSettingValue::ToText() const
{
    switch (kind) {
    case Kind::Int: return Utf8ToUtf16(std::to_string(integer));
    case Kind::Real:
    case Kind::Date: return RealText(real); // a date as its day number
    case Kind::Text: return text;
    case Kind::Empty: break;
    }
    return u"";
}

bool CSettingValue::ToInt(int& out) const
{
    double value = 0;
    if (kind == Kind::Int) {
        out = integer;
        return true;
    }
    if (!ToReal(value))
        return false;
    value = std::nearbyint(value); // halves to even, as the variant conversion rounds
    if (value < double(std::numeric_limits<int>::min()) || value > double(std::numeric_limits<int>::max()))
        return false;
    out = int(value);
    return true;
}

bool CSettingValue::ToReal(double& out) const
{
    switch (kind) {
    case Kind::Int: out = integer; return true;
    case Kind::Real:
    case Kind::Date: out = real; return true;
    case Kind::Text: return ParseNumber(text, out);
    case Kind::Empty: break;
    }
    return false;
}

CSettingValue& CSettingsStore::Value(const std::u16string& name, const char16_t* kind)
{
    CSettingEntry& entry = m_entries[name];
    entry.name = name;
    return entry.values[kind];
}

int CSettingsStore::GetInt(const std::u16string& name)
{
    int value = 0;
    return Value(name, kInteger).ToInt(value) ? value : 0;
}

void CSettingsStore::SetInt(const std::u16string& name, int value)
{
    CSettingValue& v = Value(name, kInteger);
    if (v.kind != CSettingValue::Kind::Int)
        v = CSettingValue { CSettingValue::Kind::Int, 0, 0, {} };
    v.integer = value;
}

double CSettingsStore::GetNextUpdateCheck()
{
    double value = 0;
    return Value(u"NextUpdateCheck", kDouble).ToReal(value) ? value : 0.0;
}

void CSettingsStore::SetNextUpdateCheck(double date)
{
    CSettingValue& v = Value(u"NextUpdateCheck", kDouble);
    if (v.kind != CSettingValue::Kind::Real && v.kind != CSettingValue::Kind::Date)
        v = CSettingValue { CSettingValue::Kind::Real, 0, 0, {} };
    v.real = date;
}

std::u16string CSettingsStore::GetFlickrAccountsXml()
{
    std::u16string text = Value(u"flickraccounts", kXml).ToText();
    RemoveAll(text, kCdataOpen);
    RemoveAll(text, kCdataClose);
    return text;
}

void CSettingsStore::SetFlickrAccountsXml(const std::u16string& xml)
{
    CSettingValue& v = Value(u"flickraccounts", kXml);
    v = CSettingValue { CSettingValue::Kind::Text, 0, 0, {} };
    v.text = kCdataOpen + xml + kCdataClose;
}

void CSettingsStore::SaveFlickrAccounts(const std::vector<CFlickrAccount>& accounts)
{
    std::u16string xml = u"<accounts>";
    for (const CFlickrAccount& account : accounts)
        xml += u"<account>" + account.ToXml() + u"</account>";
    xml += u"</accounts>";
    SetFlickrAccountsXml(xml);
}

void CSettingsStore::LoadFlickrAccounts(std::vector<CFlickrAccount>& accounts)
{
    const std::u16string xml = GetFlickrAccountsXml();
    if (xml.empty())
        return;
    // Read without trimming: a user name or token may begin or end with blanks or a line break.
    TreeNode* top = nullptr;
    ParseXmlText(torvane::StringBuffer(Utf16ToUtf8(xml).c_str()), nullptr, nullptr, &top, /*trim=*/false);
    std::unique_ptr<ClsXml> document(ClsXml::WrapElement(top));
    if (!document)
        return;
    std::unique_ptr<ClsXml> list(document->SearchForTag(nullptr, "accounts"));
    if (!list)
        return;
    for (int i = 0;; ++i) {
        std::unique_ptr<ClsXml> item(list->GetNthChildWithTag("account", i));
        if (!item)
            break;
        CFlickrAccount account;
        account.FromXml(AccountText(*item));
        accounts.push_back(account);
    }
}

bool CSettingsStore::Load()
{
    if (m_path.empty()) {
        WCHAR folder[260] {};
        if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder)))
            return false;
        m_path = std::u16string(folder) + u"/" + LoadStringText(IDS_PROGRAM_TITLE);
        if (GetFileAttributesW(m_path.c_str()) == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(m_path.c_str(), nullptr))
            return false;
        m_path += u"/settings.xml";
    }
    m_readProblem.clear();
    m_ownFile = {};
    // A missing file or one that is not XML leaves the store as it is: the program runs on
    // defaults. A file that is there and could not be read (a failed read, another user's file,
    // something other than a file, which may wait for ever or never end) may hold accounts and
    // choices: it is never saved over (Save refuses).
    std::string bytes;
    const std::string path = Utf16ToUtf8(m_path);
    std::error_code ignored;
    switch (ReadEntireRegularFile(path, bytes, &m_ownFile)) {
    case WholeFileRead::Whole:
        break;
    case WholeFileRead::NotARegularFile:
        if (!std::filesystem::is_directory(path, ignored))
            m_readProblem = u"not a regular file";
        return true;
    case WholeFileRead::Failed:
        m_readProblem = UnreachableReason(::GetLastError());
        return true;
    }
    DataBuffer data;
    TreeNode* top = nullptr;
    if (bytes.size() > std::numeric_limits<unsigned>::max() || !data.Append(bytes.data(), unsigned(bytes.size()))
        || !LoadXmlBytesToTree(data, nullptr, nullptr, &top, /*trim=*/false))
        return true;
    std::unique_ptr<ClsXml> document(ClsXml::WrapElement(top));
    if (!document)
        return true;
    for (int i = 0; i < document->GetNumChildren(); ++i) {
        std::unique_ptr<ClsXml> element(document->GetChild(i));
        if (!element)
            continue;
        CSettingEntry entry;
        const char* name = element->GetTagText();
        entry.name = Utf8ToUtf16(name ? name : "");
        for (int a = 0; a < element->GetNumAttributes(); ++a) {
            XString attribute, value;
            element->GetAttributeName(a, attribute);
            element->GetAttributeValue(a, value);
            CSettingValue v { CSettingValue::Kind::Text, 0, 0, {} };
            v.text = DecodeValue(Utf8ToUtf16(value.GetUtf8()));
            entry.values[Utf8ToUtf16(attribute.GetUtf8())] = v;
        }
        m_entries[entry.name] = entry; // a later element of the same name wins
    }
    return true;
}

bool CSettingsStore::Save()
{
    m_saveProblem.clear();
    if (m_path.empty()) {
        m_saveProblem = u"there is no folder for them";
        return false;
    }
    m_keptCameSince = false;
    if (!m_readProblem.empty()) {
        m_saveProblem = u"the file there could not be read (" + m_readProblem + u"), so it is kept as it was";
        return false;
    }
    // Only the file this store read or wrote is saved over: one that came at the name since (a
    // dotfiles folder away at the start and back now, through a link; a file a checkout made
    // anew, which may have the old one's number) holds settings it never read (D744). A missing
    // name is made; a folder there is told by the save below.
    const std::string path = Utf16ToUtf8(m_path);
    unsigned mode = 0;
    const FileInstance there = FileInstanceAt(path, &mode);
    if (there.known && !S_ISDIR(mode) && !there.IsSameAs(m_ownFile)) {
        m_keptCameSince = true;
        m_saveProblem = u"the file there came after the settings were read, so it is kept as it was";
        return false;
    }
    torvane::StringBuffer text;
    TvXml document;
    document.SetUtf8Flag(true);
    document.SetTag("settings");
    for (const auto& [name, entry] : m_entries) {
        std::unique_ptr<TvXml> element(document.NewChild(Utf16ToUtf8(name).c_str(), ""));
        if (!element)
            return false;
        for (const auto& [kind, value] : entry.values)
            element->AddAttribute(Utf16ToUtf8(kind).c_str(), Utf16ToUtf8(EncodeValue(value.ToText())).c_str());
    }
    if (!document.Handle() || !document.Handle()->SetEncoding("utf-8") || !document.Handle()->GetXml(text)) {
        m_saveProblem = u"the file could not be written";
        return false;
    }
    // A save killed before its rename left its temporary file beside the file, with the account
    // keys of that moment: the next save removes those no writer holds (another instance may be
    // saving), as the outputs' folders are swept (D183, D727).
    SweepAbandonedTemporariesOf(m_path, std::string_view());
    // A store that holds a photo-sharing account's key in plain text is read by its owner alone
    // (D322, D461); one without a key is a plain file, as any other settings file (D503). A link at
    // its name (a dotfiles set-up) is never replaced, even where it leads into a folder that is not
    // there now (D725).
    const bool secret = HoldsKey();
    ::SetLastError(0);
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(m_path,
        secret ? FileAtomicWriter::Permissions::OwnerOnly : FileAtomicWriter::Permissions::Kept,
        FileAtomicWriter::Link::Kept);
    if (writer && writer->Write(text.GetText(), text.GetLength()) && writer->Commit()) {
        // The file written, as it is once it has the name (where a link leads): the next save
        // may replace it.
        m_ownFile = writer->GetCommitted();
        return true;
    }
    const DWORD error = ::GetLastError();
    const std::u16string reason = error != 0 ? SystemErrorReasonW(error) : std::u16string();
    const std::string written = FileAtomicWriter::WrittenPathOf(path, FileAtomicWriter::Link::Kept);
    std::error_code ignored;
    if (secret && error == ERROR_NOT_SUPPORTED)
        m_saveProblem = u"the file system there cannot keep a file from other users, and the settings hold the key "
                        u"of a photo-sharing account";
    else if (std::filesystem::is_directory(path, ignored))
        m_saveProblem = u"it is a folder";
    else if (!writer && written != path && !isReadOnlyFile(written))
        m_saveProblem = u"cannot create a file beside " + Utf8ToUtf16(written) + u", where the link leads: " + reason;
    else if (error != 0)
        m_saveProblem = reason;
    else
        m_saveProblem = u"the file could not be written";
    return false;
}

bool CSettingsStore::HoldsKey()
{
    std::vector<CFlickrAccount> accounts;
    LoadFlickrAccounts(accounts);
    return std::any_of(accounts.begin(), accounts.end(), [](const CFlickrAccount& a) { return !a.authkey.empty(); });
}

std::u16string CSettingsStore::TakeSaveFailureText()
{
    if (!m_readProblem.empty() || m_keptCameSince) {
        if (m_keptFileTold)
            return std::u16string();
        m_keptFileTold = true;
    }
    return SaveFailureText();
}

std::u16string CSettingsStore::SaveFailureText() const
{
    std::u16string text = LoadStringText(IDS_SETTINGS_NOT_SAVED);
    if (text.empty())
        text = u"The settings could not be saved to %s:\n%s";
    return FormatText(text, m_path, m_saveProblem);
}
