/*
 * Reads and changes INI files by parsing the whole file into a list of sections, each with its
 * entries in file order. A query parses the file and copies the answer out as UTF-16. A change
 * parses it, edits the list and writes everything to a second file that is then renamed over the
 * first. Nothing is cached between calls, and no lock is held from the read to the write. A file
 * that cannot be read gives a query its default, but stops a change before anything is written.
 */
#include "platform/base/Profile.h"

#include "platform/base/FileSystemInternal.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/Unicode.h"
#include "platform/base/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
    std::string key;
    std::string value;
};
struct Section {
    std::string name;
    std::vector<Entry> entries;
};

// Also drops the carriage return that std::getline leaves on lines ending in CR LF.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Folds only A to Z, so the result does not depend on the locale; other UTF-8 bytes must match
// exactly.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Lines before the first section are kept in a section without a name. False when the file is
// there and could not be read whole (the last error says why): a write must not replace it with
// the part that was read. A missing file holds no section.
bool ReadFile(const WCHAR* fileName, std::vector<Section>& sections)
{
    // The unnamed section is put in first, so there is always a last section to add entries to,
    // and the named ones start at index 1.
    sections.assign(1, Section {});
    std::string bytes;
    const std::string path = Utf16ToUtf8(fileName);
    switch (ReadEntireRegularFile(path, bytes)) {
    case WholeFileRead::Whole:
        break;
    case WholeFileRead::NotARegularFile: {
        // Neither read (a named pipe's open would wait for a writer) nor replaced (D743).
        const int kind = file_internal::NotAFileAt(path);
        SetLastErrorFromErrno(kind ? kind : EISDIR);
        return false;
    }
    case WholeFileRead::Failed:
        // A missing file counts as read, with no entries, which lets a write create it.
        return IsNoSuchNameError(GetLastError());
    }
    std::istringstream in(bytes);
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            sections.push_back({ Trim(text.substr(1, text.size() - 2)), {} });
            continue;
        }
        const auto equals = text.find('=');
        // Blank lines, comments and lines without "=" are not stored, so WriteFile does not write
        // them back.
        if (equals == std::string::npos || text.empty() || text[0] == ';')
            continue;
        // Splits at the first "=": "a=b=c" gives key "a" and value "b=c".
        sections.back().entries.push_back({ Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)) });
    }
    return true;
}

// For queries, where an unreadable file counts as an empty one.
std::vector<Section> ReadFile(const WCHAR* fileName)
{
    std::vector<Section> sections;
    if (!ReadFile(fileName, sections))
        sections.assign(1, Section {});
    return sections;
}

bool WriteFile(const WCHAR* fileName, const std::vector<Section>& sections)
{
    std::ostringstream out;
    for (const Section& section : sections) {
        if (section.name.empty() && section.entries.empty())
            continue;
        // The leading unnamed section gets no header line. A later section without a name came
        // from "[]" and keeps its header, so its entries stay apart from the leading ones.
        if (!section.name.empty() || &section != &sections.front())
            out << '[' << section.name << "]\n";
        for (const Entry& entry : section.entries)
            out << entry.key << '=' << entry.value << '\n';
    }
    const std::string path = Utf16ToUtf8(fileName);
    // Beside the target, so the rename stays within one file system.
    const std::string temporary = path + ".new";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!(file << out.str()) || !file.flush())
            return false;
    }
    // Never over a device, a named pipe or a socket at the name (D743).
    if (file_internal::RenameReplacing(temporary, path) != 0) {
        // Saved first, because removing the temporary file can change errno.
        const int error = errno;
        std::remove(temporary.c_str());
        SetLastErrorFromErrno(error);
        return false;
    }
    return true;
}

// Cuts to size - 1 characters and ends with NUL: "hello" with size 4 gives "hel" and returns 3.
DWORD Copy(const std::u16string& text, WCHAR* buffer, DWORD size)
{
    if (!buffer || size == 0)
        return 0;
    const DWORD count = std::min<DWORD>(DWORD(text.size()), size - 1);
    std::copy_n(text.data(), count, buffer);
    buffer[count] = 0;
    return count;
}

} // namespace

DWORD GetPrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* defaultValue, WCHAR* buffer,
    DWORD size, const WCHAR* fileName)
{
    if (section && key && fileName) {
        const std::string sectionName = Utf16ToUtf8(section), keyName = Utf16ToUtf8(key);
        // The search goes on through later sections of the same name when the first lacks the key.
        for (const Section& s : ReadFile(fileName)) {
            if (!SameName(s.name, sectionName))
                continue;
            for (const Entry& entry : s.entries)
                if (SameName(entry.key, keyName))
                    return Copy(Utf8ToUtf16(entry.value), buffer, size);
        }
    }
    return Copy(defaultValue ? defaultValue : u"", buffer, size);
}

BOOL WritePrivateProfileStringW(const WCHAR* section, const WCHAR* key, const WCHAR* value, const WCHAR* fileName)
{
    if (!section || !fileName)
        return FALSE;
    std::vector<Section> sections;
    if (!ReadFile(fileName, sections))
        return FALSE;
    const std::string sectionName = Utf16ToUtf8(section);
    // Starts after the unnamed section, which therefore cannot be picked by passing an empty name.
    auto found = std::find_if(sections.begin() + 1, sections.end(),
        [&](const Section& s) { return SameName(s.name, sectionName); });
    if (!key) {
        if (found != sections.end())
            sections.erase(found);
        return WriteFile(fileName, sections);
    }
    const std::string keyName = Utf16ToUtf8(key);
    if (found == sections.end()) {
        // Removing a key from a section that is not there succeeds without touching the file.
        if (!value)
            return TRUE;
        sections.push_back({ sectionName, {} });
        // push_back can move the sections, so the iterator is taken anew.
        found = sections.end() - 1;
    }
    auto& entries = found->entries;
    auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return SameName(e.key, keyName); });
    if (!value) {
        if (entry == entries.end())
            return TRUE;
        entries.erase(entry);
    } else {
        // A value is one line: line breaks would start new entries.
        std::string text = Utf16ToUtf8(value);
        std::replace(text.begin(), text.end(), '\n', ' ');
        std::replace(text.begin(), text.end(), '\r', ' ');
        if (entry == entries.end())
            entries.push_back({ keyName, text });
        else
            entry->value = text;
    }
    return WriteFile(fileName, sections);
}

DWORD GetPrivateProfileSectionNamesW(WCHAR* buffer, DWORD size, const WCHAR* fileName)
{
    if (!buffer || size < 2)
        return 0;
    std::u16string list;
    for (const Section& s : ReadFile(fileName))
        if (!s.name.empty())
            list += Utf8ToUtf16(s.name) + u'\0';
    // Sections "A" and "BC" make a list of 5 characters and need a size of 6. With size 5, the
    // first 3 characters and two NULs are stored and 3 is returned.
    if (list.size() + 1 > size) {
        std::copy_n(list.data(), size - 2, buffer);
        buffer[size - 2] = 0;
        buffer[size - 1] = 0;
        return size - 2;
    }
    std::copy(list.begin(), list.end(), buffer);
    buffer[list.size()] = 0;
    return DWORD(list.size());
}
