/*
 * Answers library loading from a table of named function sets, with nothing read from disk. A
 * handle is the address of a Module record, and a name leads to at most one current record.
 * Replacing, removing or resetting modules changes the name map while the old records stay
 * allocated, so an old handle stops resolving but its address is never reused. The registry is
 * built with its default set on first use, and its lock covers every later access.
 */
#include "platform/base/Modules.h"

#include "platform/base/LastError.h"
#include "platform/base/TextCase.h"
#include "platform/base/Unicode.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

using namespace platform::modules;

struct Module {
    // The normalized name, kept so that Find can check whether this record is still the one its
    // name leads to.
    std::u16string key;
    Exports exports;
    // Loads not yet matched by FreeLibrary. Reaching 0 does not remove the module.
    int loads = 0;
};

// "GDI32.DLL" and "gdi32" both become "gdi32". The length test keeps a bare ".dll" from shrinking
// to an empty key; other endings, such as ".exe", stay.
std::u16string KeyOf(std::u16string_view name)
{
    std::u16string key = AsciiLowerCopy(name);
    if (key.size() > 4 && key.compare(key.size() - 4, 4, u".dll") == 0)
        key.resize(key.size() - 4);
    return key;
}

// The methods take no lock themselves: callers hold `lock`, except during construction, when no
// other thread can see the object.
struct Registry {
    std::mutex lock;
    // Modules are never freed: handles stay unique for the process's life.
    std::vector<std::unique_ptr<Module>> all;
    std::map<std::u16string, Module*> byName;
    Module* program = nullptr;
    std::vector<std::pair<std::u16string, Exports>> extraDefaults;

    // A record already under this name loses its place in the map, and the new one starts with no
    // loads.
    Module* Add(const std::u16string& name, Exports exports)
    {
        auto module = std::make_unique<Module>();
        module->key = KeyOf(name);
        module->exports = std::move(exports);
        Module* raw = module.get();
        all.push_back(std::move(module));
        byName[raw->key] = raw;
        return raw;
    }

    // Builds new records, so handles from before a reset go dead, the program's own included.
    // Exports are copied from extraDefaults, which keeps later AddExport and RemoveExport calls
    // from altering the default set.
    void Defaults()
    {
        byName.clear();
        program = Add(u"vornalt.exe", {});
        for (const auto& [name, exports] : extraDefaults)
            Add(name, exports);
    }

    Module* Find(HMODULE handle)
    {
        // Compares addresses without dereferencing the caller's handle, then requires the name to
        // lead to this very record. count comes first because operator[] would insert an entry for
        // a missing name.
        for (const auto& m : all)
            if (reinterpret_cast<HMODULE>(m.get()) == handle)
                return byName.count(m->key) && byName[m->key] == m.get() ? m.get() : nullptr;
        return nullptr;
    }
};

Registry& GetRegistry()
{
    static Registry* registry = [] {
        auto* r = new Registry();
        r->Defaults();
        return r;
    }();
    return *registry;
}

HMODULE Lookup(std::u16string_view name, bool load)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    auto found = r.byName.find(KeyOf(name));
    if (found == r.byName.end()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Only LoadLibraryW counts. FreeLibrary therefore refuses a module that was merely looked up
    // with GetModuleHandleW.
    if (load)
        ++found->second->loads;
    return reinterpret_cast<HMODULE>(found->second);
}

} // namespace

HMODULE LoadLibraryW(const WCHAR* name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Lookup(name, true);
}

HMODULE GetModuleHandleW(const WCHAR* name)
{
    if (!name) {
        Registry& r = GetRegistry();
        std::lock_guard guard(r.lock);
        return reinterpret_cast<HMODULE>(r.program);
    }
    return Lookup(name, false);
}

HMODULE GetModuleHandleA(const char* name)
{
    if (!name)
        return GetModuleHandleW(nullptr);
    return Lookup(Utf8ToUtf16(name), false);
}

BOOL FreeLibrary(HMODULE handle)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    Module* module = r.Find(handle);
    if (!module || module->loads <= 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    --module->loads;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE handle, const char* name)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    Module* module = r.Find(handle);
    if (!module || !name) {
        SetLastError(module ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Export names must match exactly, case included, unlike module names.
    auto found = module->exports.find(name);
    if (found == module->exports.end()) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return found->second;
}

namespace platform::modules {

HMODULE Register(const std::u16string& name, Exports exports)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    return reinterpret_cast<HMODULE>(r.Add(name, std::move(exports)));
}

bool Remove(const std::u16string& name)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    // Drops only the name. A default module comes back at the next Reset.
    return r.byName.erase(KeyOf(name)) > 0;
}

bool RemoveExport(const std::u16string& name, const std::string& exportName)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    auto found = r.byName.find(KeyOf(name));
    return found != r.byName.end() && found->second->exports.erase(exportName) > 0;
}

bool AddExport(const std::u16string& name, const std::string& exportName, FARPROC entry)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    auto found = r.byName.find(KeyOf(name));
    if (found == r.byName.end())
        return false;
    found->second->exports[exportName] = entry;
    return true;
}

void AddDefault(const std::u16string& name, Exports exports)
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    // This copy must be taken before the next line moves the exports away.
    r.extraDefaults.emplace_back(name, exports);
    r.Add(name, std::move(exports));
}

void Reset()
{
    Registry& r = GetRegistry();
    std::lock_guard guard(r.lock);
    r.Defaults();
}

} // namespace platform::modules
