/*
 * Keeps one section of settings as the values of a registry key. OpenStore opens that key under
 * the root key the first time it is needed, and both ExchangeValue and ExchangeBinary pass through
 * it before they touch a value. On loading, ExchangeValue checks the registry type of what it
 * finds and falls back to ApplyDefault; on storing, it may leave a default out. ClearSection
 * deletes the key tree and resets the open state, so that the next exchange starts with a new key.
 */
#include "toolkit/controls/persist/PropExchangeRegistry.h"

#include "platform/base/CodePage.h"
#include "platform/base/Unicode.h"
#include "platform/framework/WinApp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

IMPLEMENT_DYNAMIC(CJQWPropExchangeRegistry, CJQWPropExchange)

namespace {

// The A functions of the registry take text in the ANSI code page, so names and texts go from
// UTF-16 through UTF-8 to ANSI. A null name becomes an empty one, which in the registry is the
// key's unnamed default value.
std::string Ansi(const WCHAR* text)
{
    return text ? AnsiFromUtf8(Utf16ToUtf8(text)) : std::string();
}

// Deletes a key with everything below it.
LSTATUS DeleteKeyTree(HKEY parent, const std::string& path)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ | KEY_WRITE, &key);
    if (status != ERROR_SUCCESS)
        return status;
    for (;;) {
        char name[256];
        DWORD length = sizeof name;
        // The index stays 0 because each deleted sub-key moves the next one to the front; counting
        // up would skip every second one.
        if (RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // Without this break a child that cannot be deleted would be found at index 0 again and
        // again.
        if (DeleteKeyTree(key, name) != ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    // RegDeleteKeyA takes only a key without sub-keys, so a child left behind by the loop shows up
    // here as a failure status for the caller.
    return RegDeleteKeyA(parent, path.c_str());
}

// The stored value with its type; false when it is missing.
bool QueryValue(HKEY key, const std::string& name, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    // The call without a buffer only asks for the size; the second one below fetches the bytes.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(size, 0);
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    // The second call reports the bytes it delivered, which can be fewer than first announced.
    data.resize(size);
    return true;
}

bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Each item a count announces (a child section, a value, or a byte of a block stored whole) needs
// a sub-key, a value or a byte of the section: a count beyond them is cut to what there is (D300).
void CapCount(HKEY key, LONG& count)
{
    // A negative count turns into a very large one here, -1 into 4294967295, and is therefore cut
    // like any other excess.
    const DWORD wanted = DWORD(count);
    DWORD held = 0;
    char name[256];
    // Each sub-key counts as one item. Both loops stop as soon as the wanted number is reached, so
    // a small count costs only a few calls.
    for (DWORD i = 0; held < wanted; ++i, ++held) {
        DWORD length = sizeof name;
        const LSTATUS status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) // a long name is there all the same
            break;
    }
    for (DWORD i = 0; held < wanted; ++i) {
        DWORD length = sizeof name, bytes = 0;
        const LSTATUS status = RegEnumValueA(key, i, name, &length, nullptr, nullptr, nullptr, &bytes);
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
            break;
        // A value counts by its bytes but at least as one, and at most by what is still wanted, so
        // the sum cannot overflow. With 10 wanted and 3 held, a value of 20 bytes adds 7.
        held += std::max<DWORD>(1, std::min(bytes, wanted - held));
    }
    // A section with two sub-keys and only its own 4-byte count value holds 2 + 4 = 6, so a count
    // of 2000000000 becomes 6 while a count of 2 stays.
    if (held < wanted)
        count = LONG(held);
}

} // namespace

CJQWPropExchangeRegistry::CJQWPropExchangeRegistry(BOOL loading, HKEY rootKey, const WCHAR* sectionName)
    : m_hRootKey(rootKey), m_strSectionName(sectionName ? sectionName : u"")
{
    m_bLoading = loading;
    // A root key given by the caller is used as it is, and m_bOwnsRootKey stays FALSE so that the
    // destructor leaves it open.
    if (m_hRootKey)
        return;
    // The application's own key, made when missing; without its names there is no store.
    const CWinApp* app = AfxGetApp();
    if (!app || !app->m_pszRegistryKey || !*app->m_pszRegistryKey || !app->m_pszProfileName || !*app->m_pszProfileName)
        return;
    const std::string path = "Software\\" + Ansi(app->m_pszRegistryKey) + "\\" + Ansi(app->m_pszProfileName);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
            nullptr, &key, nullptr) == ERROR_SUCCESS) {
        m_hRootKey = key;
        // Only the key opened here is closed by the destructor. If opening fails, the root stays
        // null and OpenStore reports no store.
        m_bOwnsRootKey = TRUE;
    }
}

// Leaves the root null without looking for the application's key. OpenStore then fails, so loading
// gives defaults and storing returns FALSE.
CJQWPropExchangeRegistry::CJQWPropExchangeRegistry(BOOL loading, NoStore, const WCHAR* sectionName)
    : m_strSectionName(sectionName ? sectionName : u"")
{
    m_bLoading = loading;
}

CJQWPropExchangeRegistry::~CJQWPropExchangeRegistry()
{
    CloseSectionKey();
    if (m_bOwnsRootKey)
        RegCloseKey(m_hRootKey);
}

void CJQWPropExchangeRegistry::CloseSectionKey()
{
    if (m_hSectionKey)
        RegCloseKey(m_hSectionKey);
    // The null handle makes a second call harmless and tells OpenStore that no section is open.
    m_hSectionKey = nullptr;
}

BOOL CJQWPropExchangeRegistry::OpenStore()
{
    // Later calls skip this block and answer from m_hSectionKey, whether the first attempt worked
    // or not. ClearSection resets m_bOpenTried to allow another attempt.
    if (!m_bOpenTried && m_hRootKey) {
        m_bOpenTried = TRUE;
        HKEY key = nullptr;
        // Loading creates a missing key too: a later save then finds it.
        if (RegCreateKeyExA(m_hRootKey, Ansi(m_strSectionName.GetString()).c_str(), 0, nullptr,
                REG_OPTION_NON_VOLATILE, IsLoading() ? KEY_READ : KEY_WRITE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
            m_hSectionKey = key;
    }
    m_bStoreOpen = m_hSectionKey != nullptr;
    return m_bStoreOpen;
}

BOOL CJQWPropExchangeRegistry::ExchangeValue(const WCHAR* name, WORD type, void* value, const void* defaultValue)
{
    const std::string valueName = Ansi(name);
    if (IsLoading()) {
        if (!OpenStore())
            return ApplyDefault(type, value, defaultValue);
        // A value of another registry type (or size) than this code stores is foreign data: the
        // default applies rather than its bytes read as something they are not (D301).
        DWORD stored = REG_NONE;
        std::vector<BYTE> data;
        const bool found = QueryValue(m_hSectionKey, valueName, stored, data);
        switch (type) {
        case jqwExchangeShort:
        case jqwExchangeLong:
        case jqwExchangeBool:
        case jqwExchangeByte:
            // All four integer kinds are stored as a full DWORD, so any other size is refused
            // whatever the width of the target.
            if (!found || stored != REG_DWORD || data.size() != sizeof(DWORD))
                return ApplyDefault(type, value, defaultValue);
            // Only as many bytes as the type has are copied, the low ones on a little-endian
            // machine: 0x0000FFFF gives a 16-bit -1 back.
            std::memcpy(value, data.data(), std::size_t(GetExchangeValueSize(type)));
            // Only a long with exactly the name "Count" is capped; other numbers are returned as
            // stored.
            if (type == jqwExchangeLong && std::u16string_view(name ? name : u"") == u"Count")
                CapCount(m_hSectionKey, *static_cast<LONG*>(value));
            return TRUE;
        case jqwExchangeFloat:
        case jqwExchangeDouble:
            // The size check also tells the two reals apart: a stored 8-byte double is not
            // accepted for a 4-byte float.
            if (!found || stored != REG_BINARY || data.size() != std::size_t(GetExchangeValueSize(type)))
                return ApplyDefault(type, value, defaultValue);
            std::memcpy(value, data.data(), data.size());
            return TRUE;
        case jqwExchangeString:
        case jqwExchangeRect:
        case jqwExchangeSize: {
            if (!found || !IsText(stored))
                return ApplyDefault(type, value, defaultValue);
            // Registry text need not end in a NUL, so one is added before the bytes are read as a
            // C string.
            data.push_back(0);
            const std::string text(reinterpret_cast<const char*>(data.data())); // up to the first NUL
            if (type == jqwExchangeString) {
                *static_cast<CString*>(value) = Utf8ToUtf16(Utf8FromAnsi(text)).c_str();
                return TRUE;
            }
            if (type == jqwExchangeRect) {
                RECT rect {};
                // All four sides must be read; "1, 2, 3" gives 3 and so the default. Reading into
                // a local keeps a partial result away from the caller. %i also takes hexadecimal,
                // 0x10 as 16.
                if (std::sscanf(text.c_str(), "%i, %i, %i, %i", &rect.left, &rect.top, &rect.right, &rect.bottom) != 4)
                    return ApplyDefault(type, value, defaultValue);
                *static_cast<RECT*>(value) = rect;
                return TRUE;
            }
            SIZE size {};
            if (std::sscanf(text.c_str(), "%i, %i", &size.cx, &size.cy) != 2)
                return ApplyDefault(type, value, defaultValue);
            *static_cast<SIZE*>(value) = size;
            return TRUE;
        }
        // A type without a case here is refused, and the caller's value stays as it was.
        default: return FALSE;
        }
    }

    // Unlike loading, storing has no fallback: without a key nothing is written.
    if (!OpenStore())
        return FALSE;
    if (CanSkipAsDefault(type, value, defaultValue)) {
        // An older value has to go, or the next load would find it instead of the default. After
        // ClearSection the key starts empty and there is nothing to delete. The result is not
        // checked, as the value may not exist.
        if (!m_bSectionEmptied)
            RegDeleteValueA(m_hSectionKey, valueName.c_str());
        return TRUE;
    }
    DWORD registryType = REG_NONE;
    std::vector<BYTE> data;
    switch (type) {
    case jqwExchangeShort:
    case jqwExchangeLong:
    case jqwExchangeBool:
    case jqwExchangeByte: {
        DWORD stored = 0; // zero-extended: a 16-bit -1 is 0x0000FFFF
        std::memcpy(&stored, value, std::size_t(GetExchangeValueSize(type)));
        registryType = REG_DWORD;
        data.resize(sizeof stored);
        std::memcpy(data.data(), &stored, sizeof stored);
        break;
    }
    case jqwExchangeFloat:
    case jqwExchangeDouble:
        registryType = REG_BINARY;
        data.assign(static_cast<const BYTE*>(value), static_cast<const BYTE*>(value) + GetExchangeValueSize(type));
        break;
    case jqwExchangeString:
    case jqwExchangeRect:
    case jqwExchangeSize: {
        std::string text;
        if (type == jqwExchangeString) {
            text = Ansi(static_cast<const CString*>(value)->GetString());
        } else {
            // Four numbers of at most 11 characters, three separators of 2 and the NUL make 51
            // characters, so 64 are enough.
            char buffer[64];
            if (type == jqwExchangeRect) {
                const RECT& rect = *static_cast<const RECT*>(value);
                std::snprintf(buffer, sizeof buffer, "%i, %i, %i, %i", int(rect.left), int(rect.top), int(rect.right),
                    int(rect.bottom));
            } else {
                const SIZE& size = *static_cast<const SIZE*>(value);
                std::snprintf(buffer, sizeof buffer, "%i, %i", int(size.cx), int(size.cy));
            }
            text = buffer;
        }
        registryType = REG_SZ;
        data.assign(text.begin(), text.end());
        // The NUL is part of the stored length: "640, 480" has 8 characters and is stored as 9
        // bytes.
        data.push_back(0);
        break;
    }
    default: return FALSE;
    }
    return RegSetValueExA(m_hSectionKey, valueName.c_str(), 0, registryType, data.data(), DWORD(data.size())) ==
        ERROR_SUCCESS;
}

BOOL CJQWPropExchangeRegistry::ExchangeBinary(const WCHAR* name, BYTE** data, DWORD* size)
{
    if (!OpenStore())
        return FALSE;
    const std::string valueName = Ansi(name);
    if (IsStoring())
        return RegSetValueExA(m_hSectionKey, valueName.c_str(), 0, REG_BINARY, *data, *size) == ERROR_SUCCESS;
    DWORD stored = 0;
    if (RegQueryValueExA(m_hSectionKey, valueName.c_str(), nullptr, nullptr, nullptr, &stored) != ERROR_SUCCESS)
        return FALSE;
    // With a buffer from the caller, *size is its capacity on entry and the length of the block on
    // return.
    if (*data) {
        // A stored block larger than the caller's buffer is refused, not cut.
        if (*size < stored)
            return FALSE;
        DWORD got = *size;
        if (RegQueryValueExA(m_hSectionKey, valueName.c_str(), nullptr, nullptr, *data, &got) != ERROR_SUCCESS)
            return FALSE;
        *size = got;
        return TRUE;
    }
    // Without a buffer the block is allocated with malloc and passes to the caller, who frees it
    // with free. An empty block still gets one byte, so that a null result can only mean lack of
    // memory.
    BYTE* block = static_cast<BYTE*>(std::malloc(stored ? stored : 1));
    if (!block)
        return FALSE;
    DWORD got = stored;
    if (RegQueryValueExA(m_hSectionKey, valueName.c_str(), nullptr, nullptr, block, &got) != ERROR_SUCCESS) {
        // *data and *size are set only after a successful read, so on failure the caller keeps
        // what it had.
        std::free(block);
        return FALSE;
    }
    *data = block;
    *size = got;
    return TRUE;
}

// The child uses this section's open key as its root without owning it. That key must therefore
// stay open as long as the child may still open or clear its own section.
CJQWPropExchange* CJQWPropExchangeRegistry::OpenChildSection(const WCHAR* name)
{
    // Without this section's key the child has no store: a null root would be the application's
    // own key, another place altogether (D302).
    auto* child = OpenStore() ? new CJQWPropExchangeRegistry(m_bLoading, m_hSectionKey, name)
                              : new CJQWPropExchangeRegistry(m_bLoading, NoStore {}, name);
    child->InheritSettings(this);
    return child;
}

void CJQWPropExchangeRegistry::ClearSection()
{
    m_bSectionEmptied = TRUE;
    // The handle is closed first, since it would otherwise refer to a deleted key.
    CloseSectionKey();
    if (m_hRootKey)
        DeleteKeyTree(m_hRootKey, Ansi(m_strSectionName.GetString()));
    // Allows OpenStore to try again, which creates the section anew and empty.
    m_bOpenTried = FALSE;
    m_bStoreOpen = FALSE;
}
