/*
 * Keeps a registry of keys and typed values in one text file per root. A call resolves its handle
 * to a root and a path, then builds a RootStore, which locks that root's cached tree, takes a file
 * lock for changes, and reads the file again if it differs from the cached version. The call then
 * walks the tree by name, and a change ends with Save, which writes the whole tree. Handles hold
 * paths, not pointers, because a re-read replaces the tree. A root's cache mutex is taken before
 * g_handlesMutex, never while holding it.
 */
#include "platform/base/Registry.h"

#include "platform/base/FileAtomicWriter.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/TextCase.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <pwd.h>
#include <sys/file.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Compared with the whole first line, so changing it makes Parse refuse every file written before.
constexpr const char* kHeader = "vornalt-registry 1";
// Counted in bytes, for each part of a path between backslashes.
constexpr std::size_t kMaxNameLength = 255;
// The index is the one RootIndexOf gives and g_roots uses. The names are also the file names, so
// changing one leaves its stored data behind.
const char* const kRootNames[4] = { "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS" };

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};

// Subkeys are held by pointer, so a Key* stays good while its siblings are added or removed. The
// values vector and valueIndex describe the same set and must change together.
struct Key {
    std::string name;
    std::vector<Value> values; // in the order first set
    std::unordered_map<std::string, std::size_t> valueIndex; // lower-case name -> position in values
    std::vector<std::unique_ptr<Key>> subkeys;
    std::vector<const Key*> sortedSubkeys; // ascending without regard to case; empty when stale

    Key* FindSubkey(const std::string& wanted)
    {
        // A plain search in stored order; names differing only in case are the same key.
        for (auto& subkey : subkeys) {
            if (EqualsNoCase(subkey->name, wanted))
                return subkey.get();
        }
        return nullptr;
    }
    Key* AddSubkey(const std::string& name)
    {
        subkeys.push_back(std::make_unique<Key>());
        subkeys.back()->name = name;
        sortedSubkeys.clear();
        return subkeys.back().get();
    }
    void RemoveSubkey(const Key* subkey)
    {
        // The key must be a direct child of this one, as the result of the search is erased
        // unchecked. Everything below it is freed too.
        subkeys.erase(std::find_if(subkeys.begin(), subkeys.end(), [subkey](const auto& k) { return k.get() == subkey; }));
        sortedSubkeys.clear();
    }
    // The subkeys in enumeration order, sorted once per change rather than once per call.
    const std::vector<const Key*>& SortedSubkeys()
    {
        // Comparing sizes is enough because AddSubkey and RemoveSubkey both empty the list. Code
        // that changes subkeys in another way must empty it as well.
        if (sortedSubkeys.size() != subkeys.size()) {
            sortedSubkeys.clear();
            for (const auto& subkey : subkeys)
                sortedSubkeys.push_back(subkey.get());
            std::sort(sortedSubkeys.begin(), sortedSubkeys.end(), [](const Key* a, const Key* b) {
                int order = CompareNoCase(a->name, b->name);
                // Names equal but for case fall back to an exact comparison, which keeps the order
                // fixed.
                return order != 0 ? order < 0 : a->name < b->name;
            });
        }
        return sortedSubkeys;
    }
    // The pointer leads into the vector, so it is good only until a value is added or removed.
    Value* FindValue(const std::string& wanted)
    {
        auto found = valueIndex.find(AsciiLowerCopy(wanted));
        return found == valueIndex.end() ? nullptr : &values[found->second];
    }
    // A name already present keeps its first value (only a hand-edited file repeats one).
    void AddValue(Value value)
    {
        // The index entry records the position the value is about to take; when the name is
        // already there, emplace fails and nothing is added.
        if (valueIndex.emplace(AsciiLowerCopy(value.name), values.size()).second)
            values.push_back(std::move(value));
    }
    bool RemoveValue(const std::string& wanted)
    {
        auto found = valueIndex.find(AsciiLowerCopy(wanted));
        if (found == valueIndex.end())
            return false;
        std::size_t position = found->second;
        valueIndex.erase(found);
        values.erase(values.begin() + std::ptrdiff_t(position));
        // Closes the gap in the index: with a, b, c at 0, 1, 2, removing b moves c in the vector
        // to 1, so its entry drops from 2 to 1.
        for (auto& entry : valueIndex) {
            if (entry.second > position)
                --entry.second;
        }
        return true;
    }
};

using KeyPath = std::vector<std::string>;

// What a handle stands for. The path is looked up again on every call, so a key removed in the
// meantime is noticed instead of leaving a dangling pointer.
struct OpenKey {
    int root = 0;
    KeyPath path; // the names as stored
    REGSAM access = 0;
};

// Guards the handle table, the next handle number and the test folder.
std::mutex g_handlesMutex;
std::map<UINT_PTR, OpenKey> g_handles;
UINT_PTR g_nextHandle = 0x1000;
std::string g_testFolder;

// The four roots are the fixed values 0x80000000 to 0x80000003; -1 means the key must be looked up
// in the handle table.
int RootIndexOf(HKEY key)
{
    for (int i = 0; i < 4; ++i) {
        if (key == reinterpret_cast<HKEY>(static_cast<UINT_PTR>(0x80000000u + unsigned(i))))
            return i;
    }
    return -1;
}

bool ResolveKey(HKEY key, OpenKey& out)
{
    int root = RootIndexOf(key);
    if (root >= 0) {
        // Roots need no opening and carry full access with an empty path.
        out = OpenKey { root, {}, KEY_ALL_ACCESS };
        return true;
    }
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto found = g_handles.find(reinterpret_cast<UINT_PTR>(key));
    if (found == g_handles.end())
        return false;
    // Copied while locked, so the caller can go on using it even if another thread closes the
    // handle.
    out = found->second;
    return true;
}

HKEY RegisterKey(const OpenKey& key)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    UINT_PTR value = g_nextHandle;
    // The number only goes up, so a handle just closed is not given out again for the next key.
    g_nextHandle += 4;
    g_handles[value] = key;
    return reinterpret_cast<HKEY>(value);
}

// Appends the parts to what `out` already holds, which RegDeleteKeyA relies on. Empty parts are
// dropped, so doubled, leading and trailing backslashes do no harm; null or empty text adds
// nothing.
bool SplitSubKey(const char* subKey, KeyPath& out)
{
    if (!subKey)
        return true;
    std::string name;
    for (const char* p = subKey;; ++p) {
        if (*p == '\\' || *p == 0) {
            // Tested when a part ends, so parts before the long one may already be in `out` when
            // this fails.
            if (name.size() > kMaxNameLength)
                return false;
            if (!name.empty())
                out.push_back(name);
            name.clear();
            if (*p == 0)
                return true;
            continue;
        }
        name += *p;
    }
}

// Hex keeps spaces, line breaks and NUL bytes in names and data from breaking the line format: "a
// b" is written as "612062".
void AppendHex(std::string& out, std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
}

// Takes what AppendHex writes, lower-case digits in pairs; upper-case digits or an odd length
// fail. Empty text is valid and gives empty bytes.
bool FromHex(std::string_view hex, std::string& out)
{
    if (hex.size() % 2)
        return false;
    out.clear();
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (int j = 0; j < 2; ++j) {
            char c = hex[i + std::size_t(j)];
            int digit = AsciiIsDigit(c) ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        out += char(value);
    }
    return true;
}

// Empty fields are kept, which the format depends on. The unnamed value of type 1 with data "41"
// is written "V  1 41" and splits into "V", "", "1" and "41".
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (;;) {
        std::size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos)
            return fields;
        line.remove_prefix(space + 1);
    }
}

bool ParseNumber(std::string_view text, unsigned long long& out)
{
    // Nineteen digits at most reach 9999999999999999999, which still fits in 64 bits, so the sum
    // below cannot overflow.
    if (text.empty() || text.size() > 19)
        return false;
    out = 0;
    for (char c : text) {
        if (!AsciiIsDigit(c))
            return false;
        out = out * 10 + unsigned(c - '0');
    }
    return true;
}

// Writes the key, its values, then its subkeys, depth first. Value lines carry no path: they
// belong to the nearest key line above, so they must come before the subkeys.
void Serialize(const Key& key, const std::string& path, std::string& out)
{
    out += "K ";
    AppendHex(out, path);
    out += '\n';
    for (const Value& value : key.values) {
        out += "V ";
        AppendHex(out, value.name);
        out += ' ';
        out += std::to_string(value.type);
        out += ' ';
        AppendHex(out, value.data);
        out += '\n';
    }
    // The root's own path is empty, so its children start without a leading backslash.
    for (const auto& subkey : key.subkeys)
        Serialize(*subkey, path.empty() ? subkey->name : path + "\\" + subkey->name, out);
}

// The file's text: the header, a line "G <generation>", then a "K <hex path>" line per key
// followed by a "V <hex name> <type> <hex data>" line per value. Files without the generation
// line (older ones) are read as generation 0.
LSTATUS Parse(std::string_view text, Key& tree, unsigned long long& generation)
{
    generation = 0;
    bool first = true;
    bool header = true;
    Key* current = nullptr;
    std::string path;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its line break; find then gives npos and the rest of the text is
        // used up.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (header) {
            if (line != kHeader)
                return ERROR_BADDB;
            header = false;
            continue;
        }
        std::vector<std::string_view> fields = SplitFields(line);
        // The generation is accepted only on the line right after the header; anywhere else a "G"
        // line counts as damage.
        if (first && fields.size() == 2 && fields[0] == "G") {
            first = false;
            if (!ParseNumber(fields[1], generation))
                return ERROR_BADDB;
            continue;
        }
        first = false;
        if (fields.size() == 2 && fields[0] == "K") {
            if (!FromHex(fields[1], path))
                return ERROR_BADDB;
            KeyPath names;
            SplitSubKey(path.c_str(), names);
            // Each path starts from the root again, and missing keys on the way are added. The
            // root's line, "K " with an empty path, leaves `current` at the tree itself.
            current = &tree;
            for (const std::string& name : names) {
                Key* next = current->FindSubkey(name);
                current = next ? next : current->AddSubkey(name);
            }
            continue;
        }
        // A value line before the first key line has nothing to belong to and falls through to the
        // error below.
        if (fields.size() == 4 && fields[0] == "V" && current) {
            Value value;
            unsigned long long type = 0;
            // The type must fit a DWORD, so a larger number is refused rather than cut.
            if (!ParseNumber(fields[2], type) || type > 0xFFFFFFFFu || !FromHex(fields[1], value.name)
                || !FromHex(fields[3], value.data))
                return ERROR_BADDB;
            value.type = DWORD(type);
            current->AddValue(std::move(value));
            continue;
        }
        return ERROR_BADDB;
    }
    // An empty file never passes the header check, so it is reported as damaged, unlike a missing
    // file.
    return header ? ERROR_BADDB : ERROR_SUCCESS;
}

// What a root's file looked like when its tree was read or written. Every write replaces the file
// (a new inode) and raises the generation stored in it, so two versions written within one tick
// of a coarse clock, with the same size and a recycled inode number, still differ.
struct FileIdentity {
    // False is the identity of a missing file, which is a state the cache can hold as well.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    unsigned long long generation = 0;

    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const struct stat& info, unsigned long long generation)
{
    FileIdentity identity;
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    identity.size = info.st_size;
    // Seconds and nanoseconds are joined into one number for comparing: 2 s and 5 ns give
    // 2000000005.
    identity.modifiedNs = (long long)info.st_mtim.tv_sec * 1000000000 + info.st_mtim.tv_nsec;
    identity.changedNs = (long long)info.st_ctim.tv_sec * 1000000000 + info.st_ctim.tv_nsec;
    identity.generation = generation;
    return identity;
}

// The generation from the start of a file, 0 when it has none (or the start is damaged, which the
// full read then reports).
unsigned long long GenerationIn(std::string_view start)
{
    std::size_t headerEnd = start.find('\n');
    if (headerEnd == std::string_view::npos || start.substr(0, headerEnd) != kHeader)
        return 0;
    start.remove_prefix(headerEnd + 1);
    std::size_t lineEnd = start.find('\n');
    unsigned long long generation = 0;
    // The line must be complete within the bytes given, so a number cut off at their end is not
    // taken for a shorter one.
    if (lineEnd == std::string_view::npos || start.substr(0, 2) != "G " || !ParseNumber(start.substr(2, lineEnd - 2), generation))
        return 0;
    return generation;
}

// A new file's first generation is random, so a file deleted and made again never passes for
// the one a process has cached.
unsigned long long FreshGeneration()
{
    std::random_device device;
    unsigned long long value = (static_cast<unsigned long long>(device()) << 32) ^ device();
    // The shift keeps the value at or below 2^60, which has 19 digits and so passes ParseNumber.
    // Adding 1 avoids 0, which stands for no generation.
    return (value >> 4) + 1;
}

// A root's tree as this process last read or wrote it, kept between calls: a call re-reads the
// file only when it is not the version the tree came from.
struct RootCache {
    std::mutex mutex;
    bool valid = false;
    std::string path;
    FileIdentity identity;
    Key tree;
};
RootCache g_roots[4];

// One call's access to a root's tree: holds the root's cache for the call and, for changes, the
// lock on the root's lock file, so the tree is the file's latest version while the call runs.
class RootStore {
public:
    // Leaves its outcome in m_status; when that is not ERROR_SUCCESS the tree must not be used,
    // which FindOpened checks for its callers.
    RootStore(int root, bool forChange)
        : m_cache(g_roots[root])
        , m_guard(m_cache.mutex)
        , m_root(root)
    {
        std::string folder = GetRegistryFolder();
        m_path = folder + "/" + kRootNames[root];
        if (forChange) {
            if (!MakeFolders(folder)) {
                m_status = LSTATUS(ErrorCodeFromErrno(errno, true));
                return;
            }
            // A file of its own, because Save replaces the data file: a lock on that would stay
            // with the old inode and not stop a process that opens the new one.
            std::string lockPath = folder + "/" + kRootNames[root] + ".lock";
            m_lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (m_lockFd < 0) {
                m_status = LSTATUS(ErrorCodeFromErrno(errno));
                return;
            }
            // A signal can interrupt the wait, which is then simply started again.
            while (flock(m_lockFd, LOCK_EX) != 0) {
                if (errno != EINTR) {
                    m_status = LSTATUS(ErrorCodeFromErrno(errno));
                    return;
                }
            }
        }
        // Comes after the lock, so a change builds on the last version another process saved and
        // does not undo it.
        m_status = Refresh();
    }
    ~RootStore()
    {
        // Closing the descriptor releases the file lock. The mutex guard is a member and goes
        // after this body, so the next thread finds the file lock already free.
        if (m_lockFd >= 0)
            close(m_lockFd);
    }
    RootStore(const RootStore&) = delete;
    RootStore& operator=(const RootStore&) = delete;

    LSTATUS Status() const { return m_status; }

    // An empty path gives the root itself. The pointer is good only while this store lives, as a
    // later call may replace the tree.
    Key* Find(const KeyPath& path)
    {
        Key* key = &m_cache.tree;
        for (const std::string& name : path) {
            key = key->FindSubkey(name);
            if (!key)
                return nullptr;
        }
        return key;
    }

    // The key an open handle names: the store's status when the root could not be read or locked,
    // ERROR_KEY_DELETED when another process removed the key.
    LSTATUS FindOpened(const KeyPath& path, Key*& out)
    {
        if (m_status != ERROR_SUCCESS)
            return m_status;
        out = Find(path);
        return out ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    }

    // Writes the changed tree, durable when this returns. On failure the cached tree (changed
    // already) no longer matches the file, so the next call reads the file again.
    LSTATUS Save()
    {
        // Counts up from the version the tree came from; a new file, or one without a generation,
        // starts at a random one.
        unsigned long long generation
            = m_cache.identity.generation ? m_cache.identity.generation + 1 : FreshGeneration();
        std::string text;
        // Only a guess to save reallocations: the old size plus some room for the change.
        text.reserve(std::size_t(m_cache.identity.size) + 256);
        text += kHeader;
        text += "\nG ";
        text += std::to_string(generation);
        text += '\n';
        Serialize(m_cache.tree, "", text);
        // Cleared before writing, so each early return below leaves the cache to be read again.
        m_cache.valid = false;
        // A stored file: a link at its name is kept whatever stands where it leads (D729).
        auto writer = FileAtomicWriter::Create(m_path, FileAtomicWriter::Permissions::Kept, FileAtomicWriter::Link::Kept);
        if (!writer)
            return LSTATUS(GetLastError());
        if (!writer->Write(text.data(), text.size()) || !writer->Commit())
            return LSTATUS(GetLastError());
        // Taken from the finished file, so this process's next call recognizes its own write. If
        // stat fails the save still counts, and the next call reads the file.
        struct stat info;
        if (stat(m_path.c_str(), &info) == 0) {
            m_cache.identity = IdentityOf(info, generation);
            m_cache.valid = true;
        }
        return ERROR_SUCCESS;
    }

private:
    static bool MakeFolders(const std::string& folder)
    {
        // Starts after the leading slash and makes one level at a time: "/a/b" makes "/a" and then
        // "/a/b". Levels already there are accepted, and new ones are open to their owner only.
        for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
            std::string part = folder.substr(0, slash);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
            if (slash == std::string::npos)
                return true;
        }
    }

    // Brings the cached tree to the file's current version, reading the file only when it changed.
    LSTATUS Refresh()
    {
        // An open that cannot wait: a named pipe there would hold every call (the window's start)
        // for a writer. A regular file under a lease held elsewhere is opened the usual way, which
        // waits for the lease alone.
        int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno == EWOULDBLOCK)
            fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            int error = errno;
            if (!IsNoSuchNameError(ErrorCodeFromErrno(error))) {
                m_cache.valid = false;
                return LSTATUS(ErrorCodeFromErrno(error));
            }
            // A missing file is an empty root. The tree is built anew unless the cache already
            // stands for this missing file, as it must forget keys from a file since deleted or
            // from another folder.
            if (!m_cache.valid || m_cache.path != m_path || m_cache.identity.exists) {
                m_cache.tree = Key();
                AddStandardKeys(m_cache.tree);
                m_cache.identity = FileIdentity();
                m_cache.path = m_path;
                m_cache.valid = true;
            }
            return ERROR_SUCCESS;
        }
        LSTATUS status = RefreshFrom(fd);
        close(fd);
        return status;
    }

    LSTATUS RefreshFrom(int fd)
    {
        struct stat info;
        // Enough for the header and generation lines: 18 characters and a line break, then "G ",
        // up to 19 digits and a line break, 41 bytes in all.
        char start[64];
        ssize_t startLength = 0;
        if (fstat(fd, &info) != 0) {
            m_cache.valid = false;
            return LSTATUS(ErrorCodeFromErrno(errno));
        }
        // Only a regular file is read (D729): a device such as /dev/zero never ends. It is kept
        // as a folder there is: every call on the root is refused.
        if (!S_ISREG(info.st_mode)) {
            m_cache.valid = false;
            return ERROR_ACCESS_DENIED;
        }
        // Once it is known to be a file, its reads block as usual.
        const int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            m_cache.valid = false;
            return LSTATUS(ErrorCodeFromErrno(errno));
        }
        if ((startLength = pread(fd, start, sizeof(start), 0)) < 0) {
            m_cache.valid = false;
            return LSTATUS(ErrorCodeFromErrno(errno));
        }
        FileIdentity identity = IdentityOf(info, GenerationIn(std::string_view(start, std::size_t(startLength))));
        // The usual case: one open and one short read show that the tree is current, and the rest
        // of the file is not read.
        if (m_cache.valid && m_cache.path == m_path && m_cache.identity == identity)
            return ERROR_SUCCESS;
        // From here until the new tree is in place a failure must not leave the old one looking
        // current.
        m_cache.valid = false;
        std::string text;
        char buffer[65536];
        for (off_t offset = 0;;) {
            ssize_t got = pread(fd, buffer, sizeof(buffer), offset);
            if (got < 0) {
                if (errno == EINTR)
                    continue;
                return LSTATUS(ErrorCodeFromErrno(errno));
            }
            if (got == 0)
                break;
            text.append(buffer, std::size_t(got));
            offset += got;
        }
        // Parsed into a tree of its own, so a damaged file never leaves a half-built one in the
        // cache.
        Key tree;
        unsigned long long generation = 0;
        if (Parse(text, tree, generation) != ERROR_SUCCESS)
            return ERROR_BADDB;
        AddStandardKeys(tree);
        m_cache.tree = std::move(tree);
        m_cache.identity = identity;
        m_cache.identity.generation = generation;
        m_cache.path = m_path;
        m_cache.valid = true;
        return ERROR_SUCCESS;
    }

    // As on the platform this layer stands in for, the user's root always holds "Software":
    // programs open it and make their own keys below it.
    void AddStandardKeys(Key& tree) const
    {
        // Index 1 is the user's root. The key is added in memory and reaches the file with the
        // next Save.
        if (m_root == 1 && !tree.FindSubkey("Software"))
            tree.AddSubkey("Software");
    }

    RootCache& m_cache;
    // Declared right after the cache reference and before the other members, so the lock is taken
    // first and given back last among them.
    std::lock_guard<std::mutex> m_guard;
    int m_root;
    std::string m_path;
    int m_lockFd = -1;
    LSTATUS m_status = ERROR_SUCCESS;
};

// Every needed bit must be there, not just one of them.
bool Allows(const OpenKey& key, REGSAM needed) { return (key.access & needed) == needed; }

LSTATUS ResolveKeyFor(HKEY key, REGSAM needed, OpenKey& out)
{
    if (!ResolveKey(key, out))
        return ERROR_INVALID_HANDLE;
    return Allows(out, needed) ? LSTATUS(ERROR_SUCCESS) : LSTATUS(ERROR_ACCESS_DENIED);
}

// Follows the platform's size rules: a null `data` asks for the size only, and a buffer too small
// gives ERROR_MORE_DATA. In both cases `size` receives the number of bytes needed.
LSTATUS CopyOut(const std::string& bytes, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    if (!size)
        return ERROR_SUCCESS;
    DWORD available = *size;
    *size = DWORD(bytes.size());
    if (!data)
        return ERROR_SUCCESS;
    if (available < bytes.size())
        return ERROR_MORE_DATA;
    std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

// On entry `length` counts the terminator, on return it does not: a 4-character name needs 5 and
// gives back 4. When the name does not fit, `length` is left unchanged.
LSTATUS CopyName(const std::string& name, char* buffer, DWORD* length)
{
    if (!buffer || !length)
        return ERROR_INVALID_PARAMETER;
    if (*length <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = DWORD(name.size());
    return ERROR_SUCCESS;
}

} // namespace

// The folder set for testing comes first, then the user's configuration folder, then the home
// folder from the environment or the password database.
std::string GetRegistryFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_handlesMutex);
        if (!g_testFolder.empty())
            return g_testFolder;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is passed over, so the folder does not depend on the current directory.
    if (config && config[0] == '/')
        return std::string(config) + "/vornalt";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        struct passwd* entry = getpwuid(getuid());
        home = entry ? entry->pw_dir : "/tmp";
    }
    return std::string(home) + "/.config/vornalt";
}

void SetRegistryFolderForTesting(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    // Takes effect with the next call: its path no longer matches the cached one, so each root is
    // read again from the new folder. An empty string restores the usual folder.
    g_testFolder = folder;
}

// Counts handles not yet closed; the predefined roots are not in the table.
std::size_t CountOpenRegistryKeys()
{
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    return g_handles.size();
}

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM desired, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!ResolveKey(key, parent))
        return ERROR_INVALID_HANDLE;
    KeyPath names;
    if (!SplitSubKey(subKey, names))
        return ERROR_INVALID_PARAMETER;
    // Opening changes nothing, so only the in-process lock is taken and no folder or lock file is
    // made.
    RootStore store(parent.root, false);
    Key* current = nullptr;
    if (LSTATUS status = store.FindOpened(parent.path, current); status != ERROR_SUCCESS)
        return status;
    // The wanted access is kept with the handle and checked by later calls through ResolveKeyFor.
    OpenKey opened { parent.root, parent.path, desired };
    for (const std::string& name : names) {
        current = current->FindSubkey(name);
        if (!current)
            return ERROR_FILE_NOT_FOUND;
        // Takes the stored spelling rather than the caller's, so the handle's path matches the
        // tree exactly.
        opened.path.push_back(current->name);
    }
    *result = RegisterKey(opened);
    return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM desired,
    const SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!ResolveKey(key, parent))
        return ERROR_INVALID_HANDLE;
    KeyPath names;
    if (!SplitSubKey(subKey, names))
        return ERROR_INVALID_PARAMETER;
    // The file lock is taken even if the key turns out to exist, because that is known only once
    // the tree has been read under it.
    RootStore store(parent.root, true);
    Key* current = nullptr;
    if (LSTATUS status = store.FindOpened(parent.path, current); status != ERROR_SUCCESS)
        return status;
    OpenKey opened { parent.root, parent.path, desired };
    bool created = false;
    for (const std::string& name : names) {
        Key* next = current->FindSubkey(name);
        if (!next) {
            // The right to create is asked for only at the first missing key, before anything is
            // added, so a refusal leaves the cached tree unchanged. Keys below a new one need no
            // further check.
            if (!Allows(parent, KEY_CREATE_SUB_KEY) && !created)
                return ERROR_ACCESS_DENIED;
            next = current->AddSubkey(name);
            created = true;
        }
        current = next;
        opened.path.push_back(current->name);
    }
    // One write covers all the levels added; when every key was there already, the file is not
    // touched.
    if (created) {
        LSTATUS saved = store.Save();
        if (saved != ERROR_SUCCESS)
            return saved;
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = RegisterKey(opened);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    // Closing a root does nothing and succeeds, since it never had an entry in the table.
    if (RootIndexOf(key) >= 0)
        return ERROR_SUCCESS;
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    return g_handles.erase(reinterpret_cast<UINT_PTR>(key)) ? ERROR_SUCCESS : LSTATUS(ERROR_INVALID_HANDLE);
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    OpenKey opened;
    if (LSTATUS status = ResolveKeyFor(key, KEY_SET_VALUE, opened); status != ERROR_SUCCESS)
        return status;
    if (!data && size)
        return ERROR_INVALID_PARAMETER;
    // A null name means the unnamed default value, the same one as an empty string.
    std::string name = valueName ? valueName : "";
    if (name.size() > 16383)
        return ERROR_INVALID_PARAMETER;
    RootStore store(opened.root, true);
    Key* target = nullptr;
    if (LSTATUS status = store.FindOpened(opened.path, target); status != ERROR_SUCCESS)
        return status;
    std::string bytes(reinterpret_cast<const char*>(data), data ? size : 0);
    if (Value* existing = target->FindValue(name)) {
        // Replacing keeps the value's position and the spelling of its first name; a new value
        // goes to the end, which is the order RegEnumValueA follows.
        existing->type = type;
        existing->data = std::move(bytes);
    } else {
        target->AddValue(Value { name, type, std::move(bytes) });
    }
    return store.Save();
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    OpenKey opened;
    if (LSTATUS status = ResolveKeyFor(key, KEY_QUERY_VALUE, opened); status != ERROR_SUCCESS)
        return status;
    RootStore store(opened.root, false);
    Key* target = nullptr;
    if (LSTATUS status = store.FindOpened(opened.path, target); status != ERROR_SUCCESS)
        return status;
    // The names follow the same rule as in RegSetValueExA: null finds the unnamed value.
    Value* value = target->FindValue(valueName ? valueName : "");
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    // Stored before the data is copied, so the type is known even when the buffer is too small.
    if (type)
        *type = value->type;
    return CopyOut(value->data, data, size);
}

LSTATUS RegDeleteValueA(HKEY key, const char* valueName)
{
    OpenKey opened;
    if (LSTATUS status = ResolveKeyFor(key, KEY_SET_VALUE, opened); status != ERROR_SUCCESS)
        return status;
    RootStore store(opened.root, true);
    Key* target = nullptr;
    if (LSTATUS status = store.FindOpened(opened.path, target); status != ERROR_SUCCESS)
        return status;
    // A missing value returns before Save, so the file is written only when something was removed.
    if (!target->RemoveValue(valueName ? valueName : ""))
        return ERROR_FILE_NOT_FOUND;
    return store.Save();
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey)
{
    OpenKey opened;
    if (!ResolveKey(key, opened))
        return ERROR_INVALID_HANDLE;
    KeyPath names = opened.path;
    std::size_t ownLength = names.size();
    // The subkey must name at least one part, so a handle cannot delete the very key it stands
    // for.
    if (!SplitSubKey(subKey, names) || names.size() == ownLength)
        return ERROR_INVALID_PARAMETER;
    RootStore store(opened.root, true);
    if (store.Status() != ERROR_SUCCESS)
        return store.Status();
    // Splits off the last name to reach the parent, as the key is removed from the parent's list.
    std::string last = names.back();
    names.pop_back();
    Key* parent = store.Find(names);
    Key* target = parent ? parent->FindSubkey(last) : nullptr;
    if (!target)
        return ERROR_FILE_NOT_FOUND;
    // Only a key without subkeys can go, so a branch must be removed from its leaves upward.
    // Values are no hindrance and are lost with the key.
    if (!target->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    // The key is freed here, so `target` must not be used afterwards.
    parent->RemoveSubkey(target);
    return store.Save();
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char* keyClass,
    DWORD* classLength, FILETIME* lastWriteTime)
{
    OpenKey opened;
    if (LSTATUS status = ResolveKeyFor(key, KEY_ENUMERATE_SUB_KEYS, opened); status != ERROR_SUCCESS)
        return status;
    RootStore store(opened.root, false);
    Key* target = nullptr;
    if (LSTATUS status = store.FindOpened(opened.path, target); status != ERROR_SUCCESS)
        return status;
    // The index follows the sorted names, not the order of creation. Deleting a key moves the
    // later ones down: once index 0 is gone, the former index 1 answers to 0.
    const std::vector<const Key*>& sorted = target->SortedSubkeys();
    if (index >= sorted.size())
        return ERROR_NO_MORE_ITEMS;
    LSTATUS copied = CopyName(sorted[index]->name, name, nameLength);
    if (copied != ERROR_SUCCESS)
        return copied;
    // Key classes are not stored, so the class is reported as empty.
    if (keyClass && classLength && *classLength > 0)
        keyClass[0] = 0;
    if (classLength)
        *classLength = 0;
    // No write times are stored either; both halves of the time are set to zero.
    if (lastWriteTime)
        std::memset(lastWriteTime, 0, sizeof(DWORD) * 2);
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameLength, DWORD*, DWORD* type,
    BYTE* data, DWORD* dataSize)
{
    OpenKey opened;
    if (LSTATUS status = ResolveKeyFor(key, KEY_QUERY_VALUE, opened); status != ERROR_SUCCESS)
        return status;
    RootStore store(opened.root, false);
    Key* target = nullptr;
    if (LSTATUS status = store.FindOpened(opened.path, target); status != ERROR_SUCCESS)
        return status;
    if (index >= target->values.size())
        return ERROR_NO_MORE_ITEMS;
    // The index follows the order in which the values were first set, and removing one moves the
    // later ones down.
    const Value& value = target->values[index];
    LSTATUS copied = CopyName(value.name, valueName, valueNameLength);
    if (copied != ERROR_SUCCESS)
        return copied;
    if (type)
        *type = value.type;
    // Comes after the name and type, so ERROR_MORE_DATA from here still leaves both filled in.
    return CopyOut(value.data, data, dataSize);
}
