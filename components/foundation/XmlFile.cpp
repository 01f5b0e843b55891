// Moving XML documents between files and the tree's UTF-8 text.

#include "components/foundation/XmlParser.h"

#include "components/foundation/CharsetNames.h"
#include "components/foundation/DataBuffer.h"
#include "components/foundation/EncodingConvert.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/ParseEngine.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TreeNode.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/LastError.h"
#include "platform/base/TextCase.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kCodePageUtf16LE = 1200;
constexpr int kCodePageUtf16BE = 1201;
constexpr int kCodePageUtf8 = 65001;

bool StartsWith(const DataBuffer& bytes, const unsigned char* mark, unsigned n)
{
    return bytes.GetSize() >= n && std::memcmp(bytes.GetData(), mark, n) == 0;
}

// The first occurrence of the ASCII text (letters without case) in the bytes, or npos.
size_t FindNoCase(const std::string_view bytes, const char* text, size_t from)
{
    size_t n = std::strlen(text);
    // The sum is compared, not size() - n, which would wrap around for bytes shorter than the
    // text.
    for (size_t i = from; i + n <= bytes.size(); ++i) {
        size_t j = 0;
        while (j < n && AsciiToUpper(bytes[i + j]) == AsciiToUpper(text[j]))
            ++j;
        if (j == n)
            return i;
    }
    return std::string_view::npos;
}

// The encoding named in the XML declaration at the start of the bytes, or "".
std::string DeclaredEncoding(const DataBuffer& bytes)
{
    std::string_view all(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize());
    // The search is not tied to offset 0, so blanks or other bytes before the declaration do not
    // hide it.
    size_t start = FindNoCase(all, "<?xml", 0);
    if (start == std::string_view::npos)
        return "";
    size_t end = all.find('>', start);
    if (end == std::string_view::npos)
        return "";
    std::string declaration;
    for (char c : all.substr(start, end - start)) {
        // Dropping spaces lets one key match both encoding="x" and encoding = "x". Lower case
        // makes the key match however the file spells it, and the returned name is lower case too.
        if (c != ' ')
            declaration += AsciiToLower(c);
    }
    for (char quote : { '"', '\'' }) {
        std::string key = std::string("encoding=") + quote;
        size_t at = declaration.find(key);
        if (at == std::string::npos)
            continue;
        size_t valueStart = at + key.size();
        size_t valueEnd = declaration.find(quote, valueStart);
        // A value without its closing quote runs to the end of the declaration, just before the
        // '>'.
        if (valueEnd == std::string::npos)
            return declaration.substr(valueStart);
        return declaration.substr(valueStart, valueEnd - valueStart);
    }
    return "";
}

// Encodings of two or four bytes per unit cannot be right for bytes in which the declaration was
// readable as single bytes; such files are taken as UTF-8.
bool IsWideEncoding(int codePage)
{
    return codePage == 1200 || codePage == 1201 || codePage == 12000 || codePage == 12001 || codePage == 65005
        || codePage == 65006;
}

// Replaces the bytes with their UTF-8 form, leaving out the first `skip` bytes, such as a 2-byte
// mark. The skip must not exceed the size, since the unsigned subtraction would wrap around. The
// result goes to a separate buffer because the converter is still reading from `bytes`.
void ConvertInPlace(DataBuffer& bytes, int fromCodePage, unsigned skip)
{
    DataBuffer converted;
    EncodingConvert converter;
    converter.Convert(fromCodePage, kCodePageUtf8, bytes.GetData() + skip, bytes.GetSize() - skip, converted);
    bytes.TakeOver(converted);
}

bool EqualsNoCase(const torvane::StringBuffer& text, const char* other) { return text.EqualsNoCase(other); }

// The error code is a parameter, taken by the caller close to the failure, because calls made in
// here could change the thread's last error.
void LogSystemError(LogBase& log, const char* message, const char* path, DWORD error)
{
    torvane::StringBuffer systemText;
    systemText.AppendSystemErrorText(error);
    log.LogError(message);
    log.LogData("filename", path);
    if (systemText.GetLength() > 0)
        log.LogData("osErrorInfo", systemText.GetText());
}

bool WriteFileReplacing(const char* path, const DataBuffer& bytes, LogBase& log, bool ownerOnly)
{
    std::unique_ptr<FileAtomicWriter> writer = FileAtomicWriter::Create(std::string_view(path),
        ownerOnly ? FileAtomicWriter::Permissions::OwnerOnly : FileAtomicWriter::Permissions::Kept);
    if (!writer) {
        LogSystemError(log, "Failed to create file", path, GetLastError());
        return false;
    }
    // Commit runs only after a complete Write; a failure of either leads to Discard.
    if (!writer->Write(bytes.GetData(), bytes.GetSize()) || !writer->Commit()) {
        // Read before Discard, whose own system calls could replace the code that explains the
        // failure.
        DWORD error = GetLastError();
        writer->Discard();
        LogSystemError(log, "Failed to write file", path, error);
        return false;
    }
    return true;
}

} // namespace

// Brings the bytes to UTF-8 in place, and is false only for empty input. A byte-order mark decides
// first, and the declaration is consulted only when there is none. The declaration's own text is
// not edited, so it can still name the old charset after the conversion.
bool DecodeXmlBytes(DataBuffer& bytes, LogBase* log)
{
    (void)log;
    if (bytes.GetSize() == 0)
        return false;
    static const unsigned char kUtf16LE[] = { 0xFF, 0xFE };
    static const unsigned char kUtf16BE[] = { 0xFE, 0xFF };
    static const unsigned char kUtf8[] = { 0xEF, 0xBB, 0xBF };
    if (StartsWith(bytes, kUtf16LE, 2)) {
        ConvertInPlace(bytes, kCodePageUtf16LE, 2);
        return true;
    }
    if (StartsWith(bytes, kUtf16BE, 2)) {
        ConvertInPlace(bytes, kCodePageUtf16BE, 2);
        return true;
    }
    // These bytes are UTF-8 already, so only the mark goes; left in, it would stand before the
    // first '<'.
    if (StartsWith(bytes, kUtf8, 3)) {
        bytes.RemoveFront(3);
        return true;
    }
    std::string charset = DeclaredEncoding(bytes);
    // With no usable name the bytes pass through unchanged and are parsed as UTF-8.
    if (charset.empty() || !IsKnownCharsetName(charset.c_str()))
        return true;
    int codePage = CodePageFromCharsetName(charset.c_str());
    if (codePage == kCodePageUtf8 || IsWideEncoding(codePage))
        return true;
    ConvertInPlace(bytes, codePage, 0);
    return true;
}

// Clears *out before reading, so a file that cannot be loaded leaves null there and not an old
// pointer.
bool LoadXmlFileToTree(const char* utf8Path, LogBase* log, ProgressMonitor* monitor, TreeNode** out, bool trim)
{
    if (out)
        *out = nullptr;
    DataBuffer bytes;
    if (!bytes.LoadFile(utf8Path, log))
        return false;
    return LoadXmlBytesToTree(bytes, log, monitor, out, trim);
}

// Consumes the caller's buffer: it is decoded in place and then released, so its contents must not
// be used afterwards. True does not promise a tree, because text without any element parses to a
// null *out.
bool LoadXmlBytesToTree(DataBuffer& bytes, LogBase* log, ProgressMonitor* monitor, TreeNode** out, bool trim)
{
    if (out)
        *out = nullptr;
    if (!DecodeXmlBytes(bytes, log))
        return false;
    ParseEngine engine;
    engine.ConstructFromData(bytes);
    bytes.Release();
    // ParseXml is false only when `out` is null, so past this point *out can be read.
    if (!ParseXml(engine, log, monitor, out, trim))
        return false;
    TreeNode* top = *out;
    torvane::StringBuffer encoding;
    // The tree now holds UTF-8, so these wide names no longer describe it. The change also decides
    // later saves: a tree loaded from a file declared "utf-16" is written back as UTF-8 without a
    // mark. Other names, such as a single-byte charset, stay and are used again when saving.
    if (top && top->GetDeclaredEncoding(encoding)
        && (EqualsNoCase(encoding, "utf-16") || EqualsNoCase(encoding, "ucs-2") || EqualsNoCase(encoding, "unicode")))
        top->SetDeclaredEncoding("utf-8");
    return true;
}

// Builds the complete output in memory first and touches the file only in the last step, so a
// failure in writing the XML text or converting it leaves an existing file as it was.
bool SaveXmlTreeToFile(TreeNode* element, const char* utf8Path, LogBase& log, bool ownerOnly)
{
    if (!element || !element->IsAlive())
        return false;
    // Blanks at the ends of a name are part of it (D190, D463): trimmed, "trip.stack " was
    // written as another file, "trip.stack".
    torvane::StringBuffer path(utf8Path ? utf8Path : "");
    if (path.GetLength() == 0) {
        log.LogError("No file name given");
        return false;
    }

    torvane::StringBuffer encoding;
    // Saving can change the tree: a missing encoding is set to "utf-8" on it. This must come
    // before WriteXml, so that the text is produced from a tree that already carries the encoding
    // used for the bytes.
    if (!element->GetDeclaredEncoding(encoding)) {
        element->SetDeclaredEncoding("utf-8");
        encoding.SetText("utf-8");
    }
    torvane::StringBuffer text;
    if (!element->WriteXml(text, 0, 0)) {
        log.LogError("Out of memory while writing the XML text");
        return false;
    }

    DataBuffer bytes;
    if (encoding.EqualsNoCase("utf-8")) {
        bytes.Append(text.GetText(), unsigned(text.GetLength()));
    } else {
        // A charset that cannot be written must never leave an empty or half-converted file.
        if (!IsKnownCharsetName(encoding.GetText())) {
            log.LogError("The declared encoding is not a known charset");
            log.LogData("encoding", encoding.GetText());
            return false;
        }
        // D251: UTF-16 goes out with its byte-order mark, by which the loader (and XML) finds it.
        const int codePage = CodePageFromCharsetName(encoding.GetText());
        if (codePage == 1200)
            bytes.Append("\xFF\xFE", 2);
        else if (codePage == 1201)
            bytes.Append("\xFE\xFF", 2);
        // The mark alone makes the buffer non-empty, so success is measured against this size: 2
        // after a UTF-16 mark, 0 for other charsets.
        const unsigned markSize = bytes.GetSize();
        EncodingConvert converter;
        bool exact = converter.ConvertToNamedCharset(kCodePageUtf8, encoding.GetText(),
            reinterpret_cast<const unsigned char*>(text.GetText()), unsigned(text.GetLength()), bytes);
        // Nothing was added behind the mark, so the save stops here instead of writing a file that
        // holds at most a mark.
        if (bytes.GetSize() == markSize) {
            log.LogError("Failed to convert the XML text to the declared encoding");
            log.LogData("encoding", encoding.GetText());
            return false;
        }
        // An inexact conversion is only logged; the file is still written without those
        // characters, and the save can return true.
        if (!exact) {
            log.LogInfo("Characters without a form in the declared encoding were dropped");
            log.LogData("encoding", encoding.GetText());
        }
    }
    return WriteFileReplacing(path.GetText(), bytes, log, ownerOnly);
}
