/*
 * Walks '/'-separated paths one registry key at a time, opening or creating each segment under the
 * previous one and closing the parent as soon as the child has been tried. Creation first attempts
 * a plain open and walks the path again only when that fails. Values are read with a size query
 * followed by the read itself; the string reader chains open, query, close and append.
 */
#include "components/foundation/TV_Registry.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/StringBuffer.h"
#include "platform/base/LastError.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr REGSAM kCreateAccess = 0x2001F;

bool IsPredefinedRoot(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

// The non-empty segments of a '/'-separated path; false when the path yields no pieces at all.
bool SplitPath(const char* path, std::vector<std::string>& segments, bool& hadPieces)
{
    hadPieces = false;
    if (!path)
        return false;
    std::string segment;
    for (const char* p = path;; ++p) {
        // The end of the text closes a segment just as '/' does: "a//b/" gives a and b, while "/"
        // gives no segments yet still succeeds, which makes the callers return the root itself.
        if (*p == '/' || *p == 0) {
            hadPieces = true;
            if (!segment.empty())
                segments.push_back(segment);
            segment.clear();
            if (*p == 0)
                break;
            continue;
        }
        segment += *p;
    }
    return *path != 0;
}

} // namespace

// The caller's root stays open whatever happens: only keys opened along the path are closed (D259).
void TV_Registry::CloseIntermediate(HKEY key, HKEY root)
{
    // Compared by handle, because the root handed in may be an ordinary opened key, which CloseKey
    // would close.
    if (key != root)
        CloseKey(key);
}

void TV_Registry::CloseKey(HKEY key)
{
    // A path of slashes returns the root itself, so a caller may pass a predefined key here; it is
    // left open.
    if (key && !IsPredefinedRoot(key))
        RegCloseKey(key);
}

HKEY TV_Registry::OpenKeyPath(HKEY root, const char* path, bool readOnly, LogBase*)
{
    std::vector<std::string> segments;
    bool hadPieces = false;
    if (!SplitPath(path, segments, hadPieces) || !hadPieces)
        return nullptr;
    HKEY current = root;
    for (const std::string& segment : segments) {
        HKEY next = nullptr;
        // Each key on the way is asked for the same access as the last one, so a parent that
        // refuses it ends the walk.
        LSTATUS status = RegOpenKeyExA(current, segment.c_str(), 0, readOnly ? KEY_READ : m_access, &next);
        // Closed before the status is looked at, so a failure leaves no key open; the child handle
        // does not depend on its parent staying open.
        CloseIntermediate(current, root);
        if (status != ERROR_SUCCESS)
            return nullptr;
        current = next;
    }
    return current;
}

HKEY TV_Registry::CreateKeyPath(HKEY root, const char* path, LogBase*)
{
    if (HKEY existing = OpenKeyPath(root, path, false, nullptr))
        return existing;
    std::vector<std::string> segments;
    bool hadPieces = false;
    if (!SplitPath(path, segments, hadPieces) || !hadPieces)
        return nullptr;
    HKEY current = root;
    for (const std::string& segment : segments) {
        HKEY next = nullptr;
        // RegCreateKeyExA also opens a key that exists, so a segment that refuses m_access gets a
        // second try with kCreateAccess. A handle obtained that way carries kCreateAccess, not
        // m_access.
        if (RegOpenKeyExA(current, segment.c_str(), 0, m_access, &next) != ERROR_SUCCESS
            && RegCreateKeyExA(current, segment.c_str(), 0, const_cast<char*>(""), 0, kCreateAccess, nullptr, &next,
                   nullptr)
                != ERROR_SUCCESS) {
            CloseIntermediate(current, root);
            return nullptr;
        }
        CloseIntermediate(current, root);
        current = next;
    }
    return current;
}

HKEY TV_Registry::OpenCurrentUserKey(const char* path, bool readOnly, LogBase* log)
{
    return OpenKeyPath(HKEY_CURRENT_USER, path, readOnly, log);
}

HKEY TV_Registry::OpenLocalMachineKey(const char* path, bool readOnly, LogBase* log)
{
    return OpenKeyPath(HKEY_LOCAL_MACHINE, path, readOnly, log);
}

HKEY TV_Registry::CreateLocalMachineKey(const char* path, LogBase* log)
{
    return CreateKeyPath(HKEY_LOCAL_MACHINE, path, log);
}

int TV_Registry::SetStringValue(HKEY key, const char* valueName, const char* text)
{
    if (!text)
        text = "";
    // The size counts the terminating NUL, as REG_SZ data requires: "abc" is stored as 4 bytes, a
    // null text as 1.
    LSTATUS status = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
        DWORD(std::strlen(text) + 1));
    return status == ERROR_SUCCESS ? 0 : -1;
}

DataBuffer* TV_Registry::QueryValue(HKEY key, const char* valueName, LogBase* log)
{
    DWORD size = 0;
    DWORD type = 0;
    LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, nullptr, &size);
    if (size == 0) {
        if (status != ERROR_SUCCESS && log) {
            torvane::StringBuffer message;
            // Registry calls return their error code instead of setting the last error, so status
            // is the code to translate.
            message.AppendSystemErrorText(DWORD(status));
            log->LogData("RegistryQueryError", message.GetText());
            log->LogData("ValueName", valueName ? valueName : "");
        }
        return nullptr;
    }
    auto* block = new DataBuffer;
    if (!block->EnsureCapacity(size)) {
        delete block;
        return nullptr;
    }
    RegQueryValueExA(key, valueName, nullptr, &type, block->GetData(), &size);
    block->SetSize(size);
    return block;
}

bool TV_Registry::GetCurrentUserString(const char* keyPath, const char* valueName, torvane::StringBuffer& out,
    LogBase* log)
{
    if (!keyPath || !valueName)
        return false;
    HKEY key = OpenCurrentUserKey(keyPath, true, log);
    if (!key)
        return false;
    DataBuffer* value = QueryValue(key, valueName, log);
    // Closed before the null check so that both outcomes release the key.
    CloseKey(key);
    if (!value)
        return false;
    // The stored bytes need not end with a NUL: never read past them.
    const unsigned char* bytes = value->GetData();
    const void* nul = std::memchr(bytes, 0, value->GetSize());
    // The bytes 'a' 'b' 0 'c' give length 2; 'a' 'b' with no NUL gives the stored size, also 2.
    int length = nul ? int(static_cast<const unsigned char*>(nul) - bytes) : int(value->GetSize());
    out.AppendBytes(bytes, length);
    delete value;
    return true;
}
