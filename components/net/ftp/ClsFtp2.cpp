#include "components/net/ftp/ClsFtp2.h"

#include "components/foundation/FileSys.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/XString.h"
#include "components/foundation/ProgressEvent.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ftptext::Trimmed;

// Ends a public call's context on every path out.
class CallScope {
public:
    CallScope(ClsFtp2& owner, const char* name, bool nested)
        : m_owner(owner)
        , m_nested(nested)
    {
        if (!nested)
            owner.BeginPublicCall(name, ClsFtp2::kComponentCode);
        else
            owner.Log().EnterContext(name, true);
    }
    ~CallScope()
    {
        if (!m_nested)
            m_owner.EndPublicCall();
        else
            m_owner.Log().LeaveContext();
    }

private:
    ClsFtp2& m_owner;
    bool m_nested;
};

std::unique_ptr<ProgressMonitor> MonitorFor(ProgressEvent* callback, std::int64_t total)
{
    if (!callback)
        return nullptr;
    return std::make_unique<ProgressMonitor>(callback, total);
}

std::vector<std::string> Children(const std::string& dir, bool directories)
{
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        bool isDir = it->is_directory(ec2);
        // A link to a folder is never entered (D8): it may lead out of the tree.
        if (isDir && it->is_symlink(ec2))
            continue;
        if (isDir == directories && (directories || it->is_regular_file(ec2)))
            out.push_back(it->path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Beside the file it will replace, hidden, and named after it so that one a killed run left is
// known for what it is; the random part keeps two uploads of one name (two runs, two programs)
// apart. A long name is left out rather than cut, which could split a character.
std::string TemporaryUploadName(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::random_device random;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", unsigned(random()), unsigned(random()));
    return folder + "." + (base.size() <= 160 ? base + "." : std::string("upload.")) + hex + ".part";
}

} // namespace

void ClsFtp2::SetHostname(const std::string& text)
{
    std::string h = Trimmed(text);
    h.erase(std::remove(h.begin(), h.end(), '/'), h.end());
    for (auto& c : h)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (h.compare(0, 4, "ftp:") == 0)
        for (size_t at; (at = h.find("ftp:")) != std::string::npos;)
            h.erase(at, 4);
    m_engine.Hostname = h;
}

bool ClsFtp2::Connect(ProgressEvent* callback)
{
    CallScope scope(*this, "Connect", false);
    LogBase& log = Log();
    m_leftoversUnanswered = false;
    auto monitor = MonitorFor(callback, 0);
    if (m_engine.ImplicitSsl)
        log.LogInfo("Using Implicit SSL");
    if (m_proxyMethod != 0) {
        if (!m_engine.ConnectToProxy(m_proxyHost, m_proxyPort, log, monitor.get())) {
            log.LogError("Failed to connect to FTP proxy.");
            return false;
        }
        log.LogDataInt("ProxyMethod", m_proxyMethod);
        log.LogData("ProxyUsername", m_proxyUser.c_str());
        if (!m_engine.ProxyLogin(m_proxyMethod, m_proxyUser, m_proxyPassword, log, monitor.get()))
            return false;
    } else {
        if (!m_engine.ConnectDirect(log, monitor.get())) {
            log.LogError("Failed to connect to FTP server.");
            return false;
        }
        if (m_engine.AuthTlsWhenOffered && !m_engine.SecureControl && !m_engine.ImplicitSsl
            && !m_engine.AuthTlsIfOffered(log, monitor.get()))
            return false;
        log.LogInfo("Logging in...");
        if (!m_engine.Login(log, monitor.get()))
            return false;
    }
    log.LogInfo("Login successful.");
    std::string text;
    if (m_engine.SystAfterLogin) {
        if (m_engine.Syst(text, log, monitor.get()))
            log.LogData("Syst", text.c_str());
        else
            log.LogError("SYST command failed");
    }
    if (m_engine.FeatAfterLogin) {
        if (m_engine.Feat(text, log, monitor.get()))
            log.LogData("Features", text.c_str());
        else
            log.LogError("FEAT command failed");
    }
    log.LogInfo("Connect successful");
    return true;
}

bool ClsFtp2::Disconnect(ProgressEvent* callback)
{
    CallScope scope(*this, "Disconnect", false);
    DropReplacements();
    auto monitor = MonitorFor(callback, 0);
    m_engine.Quit(Log(), monitor.get());
    return true;
}

bool ClsFtp2::IsConnected(ProgressEvent* callback)
{
    auto monitor = MonitorFor(callback, 0);
    return m_engine.IsConnected(monitor.get());
}

bool ClsFtp2::ChangeRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs)
{
    CallScope scope(*this, "ChangeRemoteDir", nested);
    auto monitor = MonitorFor(callback, 0);
    std::string d = asIs ? dir : Trimmed(dir);
    Log().LogData("dir", d.c_str());
    return m_engine.ChangeDirectory(d, Log(), monitor.get());
}

bool ClsFtp2::CreateRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs)
{
    CallScope scope(*this, "CreateRemoteDir", nested);
    auto monitor = MonitorFor(callback, 0);
    std::string d = asIs ? dir : Trimmed(dir);
    Log().LogData("dir", d.c_str());
    return m_engine.MakeDirectory(d, Log(), monitor.get());
}

bool ClsFtp2::GetCurrentRemoteDir(std::string& dir, ProgressEvent* callback, bool nested)
{
    CallScope scope(*this, "GetCurrentRemoteDir", nested);
    auto monitor = MonitorFor(callback, 0);
    dir.clear();
    if (!m_engine.PrintWorkingDirectory(dir, Log(), monitor.get())) {
        Log().LogError("Failed to get current remote directory");
        return false;
    }
    return true;
}

int ClsFtp2::GetRemoteEntryCount(ProgressMonitor* monitor)
{
    if (!m_engine.EnsureListing(monitor, Log()))
        return -1;
    return m_engine.GetEntryCount();
}

bool ClsFtp2::PutFile(const std::string& localPathIn, const std::string& remoteNameIn, ProgressEvent* callback,
    bool nested)
{
    CallScope scope(*this, "PutFile", nested);
    LogBase& log = Log();
    LogDataQuotedPrintable(log, "LocalFilename", localPathIn.c_str());
    LogDataQuotedPrintable(log, "RemoteFilename", remoteNameIn.c_str());
    // Either name may begin or end with a blank (D190): a trimmed remote name would land on
    // another file of the same name without them (D327).
    const std::string& localPath = localPathIn;
    const std::string& remoteName = remoteNameIn;
    std::error_code ec;
    auto size = fs::file_size(localPath, ec);
    if (ec) {
        log.LogError("Failed to get file size.");
        return false;
    }
    auto monitor = MonitorFor(callback, std::int64_t(size));
    m_engine.BytesSent = 0;
    bool ok = UploadReplacing(remoteName, "", localPath, monitor.get());
    if (monitor)
        monitor->Complete();
    if (!ok)
        log.LogError("Failed.");
    return ok;
}

bool ClsFtp2::UploadReplacing(const std::string& name, const std::string& folder, const std::string& localPath,
    ProgressMonitor* monitor)
{
    LogBase& log = Log();
    LogNull quiet;
    // A resumed upload continues the remote file; an empty name fails in the upload itself.
    if (m_engine.RestartNextUpload || name.empty())
        return m_engine.UploadFile(name, localPath, monitor, log);
    // A name that is not UTF-8, for a server that announced UTF8 and was not seen to keep such
    // names yet: it goes once, and what the server made of it decides (D451).
    const bool learning = m_engine.NeedsNameBytesVerdict(name);
    if (learning)
        m_engine.KeepsNameBytes = 1;
    if (!m_engine.CheckArgument(name, log)) {
        if (learning)
            m_engine.KeepsNameBytes = -1;
        return false;
    }
    // No earlier copy to keep (or none the server would let us rename): the upload goes to the name
    // itself. Otherwise to a temporary name beside it, renamed over it once whole (D450).
    bool direct = !m_engine.RenameAllowed(name, quiet, monitor);
    std::string stored = direct ? name : TemporaryUploadName(name);
    if (!direct)
        log.LogData("temporaryName", stored.c_str());
    bool uploaded = m_engine.UploadFile(stored, localPath, monitor, log);
    // A server may refuse hidden names (one guarding its ".htaccess" files) while it takes the
    // name itself: the file then goes to its name, as it did before temporary names.
    const int refusal = m_engine.LastReplyCode();
    if (!uploaded && !direct && !m_engine.LastUploadOpened() && refusal >= 500 && refusal < 600) {
        log.LogInfo("The temporary name was refused; uploading under the name itself.");
        direct = true;
        stored = name;
        uploaded = m_engine.UploadFile(stored, localPath, monitor, log);
    }
    if (!uploaded) {
        // What arrived of it is no copy of the file.
        if (m_engine.LastUploadOpened() && !RemoveLeftover(stored) && !direct)
            log.LogData("temporaryFileLeft", stored.c_str());
        if (learning)
            m_engine.KeepsNameBytes = -1;
        return false;
    }
    if (learning && !LearnWhetherNameBytesKept(stored)) {
        // Removed under the name it was stored under, which the server reads the same way again.
        m_engine.DeleteRemoteFile(stored, quiet, nullptr);
        m_engine.KeepsNameBytes = 0;
        log.LogError("The name is not UTF-8, and the server takes names in UTF-8 only.");
        return false;
    }
    if (direct)
        return true;
    if (m_deferReplacements) {
        m_pending.push_back({ folder + stored, folder + name, localPath });
        return true;
    }
    return PutInPlace(stored, name, localPath);
}

bool ClsFtp2::LearnWhetherNameBytesKept(const std::string& stored, bool folder)
{
    LogNull quiet;
    const bool listed = m_engine.ListingValid();
    std::string listing;
    // "-a": the temporary names are hidden ones.
    bool kept = false;
    if (m_engine.ListDir("-a", false, quiet, nullptr, listing))
        for (int i = 0; i < m_engine.GetEntryCount() && !kept; ++i)
            kept = m_engine.Entry(i).isDirectory == folder && m_engine.Entry(i).name == stored;
    Log().LogDataInt("serverKeepsNameBytes", kept ? 1 : 0);
    // The listing a tree upload decides by is the folder's whole one.
    m_engine.InvalidateListing();
    if (listed)
        m_engine.EnsureListing(nullptr, quiet);
    return kept;
}

void ClsFtp2::CreateTreeFolder(const std::string& path, ProgressEvent* callback)
{
    // A name that is not UTF-8, with no verdict yet: the folder is made once, and the listing of
    // the folder it was made in decides, as for a file's name (D451). One that is there already
    // is judged the same way.
    const bool learning = m_engine.NeedsNameBytesVerdict(path);
    if (learning)
        m_engine.KeepsNameBytes = 1;
    const bool made = CreateRemoteDir(path, callback, true, true);
    if (!learning)
        return;
    const std::string leaf = path.substr(path.rfind('/') + 1);
    if (LearnWhetherNameBytesKept(leaf, /*folder=*/true))
        return;
    if (made) {
        LogNull quiet;
        std::string reply;
        m_engine.SendRawCommand("RMD " + path, reply, quiet, nullptr);
    }
    m_engine.KeepsNameBytes = made ? 0 : -1;
}

bool ClsFtp2::PutInPlace(const std::string& temporary, const std::string& name, const std::string& localPath)
{
    LogBase& log = Log();
    // Not stopped by a stop asked for meanwhile: the new copy is whole.
    if (m_engine.Rename(temporary, name, log, nullptr))
        return true;
    // A server that took the upload but does not rename it over the earlier copy gets the file
    // under its name, as before.
    LogNull quiet;
    if (!m_engine.DeleteRemoteFile(temporary, quiet, nullptr))
        log.LogData("temporaryFileLeft", temporary.c_str());
    log.LogInfo("Uploading again under the name itself.");
    return m_engine.UploadFile(name, localPath, nullptr, log);
}

bool ClsFtp2::CommitReplacements()
{
    CallScope scope(*this, "CommitReplacements", false);
    return PutPendingInPlace();
}

bool ClsFtp2::PutPendingInPlace()
{
    std::vector<PendingReplacement> pending;
    pending.swap(m_pending);
    bool ok = true;
    for (const PendingReplacement& entry : pending)
        if (!PutInPlace(entry.temporary, entry.name, entry.localPath)) {
            LogDataQuotedPrintable(Log(), "notReplaced", entry.name.c_str());
            ok = false;
        }
    return ok;
}

void ClsFtp2::DropReplacements()
{
    std::vector<PendingReplacement> pending;
    pending.swap(m_pending);
    LogNull quiet;
    for (const PendingReplacement& entry : pending)
        if (!RemoveLeftover(entry.temporary))
            Log().LogData("temporaryFileLeft", entry.temporary.c_str());
}

bool ClsFtp2::RemoveLeftover(const std::string& name)
{
    // A stop must not wait out the idle timeout for every file the silent server still holds.
    if (m_leftoversUnanswered)
        return false;
    LogNull quiet;
    const int saved = m_engine.IdleTimeoutMs;
    m_engine.IdleTimeoutMs = std::min(saved, 5000);
    bool answered = true;
    const bool removed = m_engine.DeleteRemoteFile(name, quiet, nullptr, &answered);
    m_engine.IdleTimeoutMs = saved;
    m_leftoversUnanswered = !answered;
    return removed;
}

bool ClsFtp2::UploadDecision(int mode, const std::string& name, const std::string& localPath)
{
    if (mode == 0)
        return true;
    bool present = m_engine.FindFileEntry(name, true) >= 0;
    if (mode == 1)
        return !present;
    if (mode == 3)
        return present;
    if (!present)
        return true;
    SYSTEMTIME remote;
    if (!m_engine.GetRemoteLastModified(name, remote)) {
        Log().LogError("Failed to get remote last-mod time.");
        Log().LogData("filename", name.c_str());
        return false;
    }
    FILETIME remoteTime, localTime;
    SystemTimeToFileTime(&remote, &remoteTime);
    if (!FileSys::GetLastWriteTimeLocalUtf8(localPath.c_str(), &localTime, &Log())) {
        Log().LogError("Failed to get local last-mod time.");
        LogDataQuotedPrintable(Log(), "filename", name.c_str());
        return false;
    }
    auto ticks = [](const FILETIME& f) { return (std::uint64_t(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return ticks(localTime) >= ticks(remoteTime);
}

bool ClsFtp2::PutTree(const std::string& localDir, std::string& plan, bool planOnly, int mode, ProgressEvent* callback)
{
    CallScope scope(*this, planOnly ? "CreatePlan" : "PutTree", false);
    LogBase& log = Log();
    log.LogDataInt("PlanOnly", planOnly ? 1 : 0);
    log.LogDataInt("Mode", mode);
    std::string savedPattern = m_engine.ListPattern;
    plan.clear();

    std::unique_ptr<ProgressMonitor> monitor;
    if (callback) {
        std::int64_t total = 0;
        int files = 0, dirs = 0;
        std::error_code ec;
        // The walk that sums the sizes answers heartbeats before the total is known.
        ProgressMonitor sizing(callback, 0);
        const DWORD interval = DWORD(m_engine.HeartbeatMs > 0 ? m_engine.HeartbeatMs : 0);
        for (fs::recursive_directory_iterator it(localDir, ec), end; !ec && it != end; it.increment(ec)) {
            if (sizing.CheckHeartbeat(interval)) {
                log.LogError("Aborted by application");
                return false;
            }
            std::error_code ec2;
            if (it->is_directory(ec2))
                ++dirs;
            else if (it->is_regular_file(ec2)) {
                ++files;
                total += std::int64_t(it->file_size(ec2));
            }
        }
        // Without a total the walk goes on, only without percentages.
        if (ec)
            log.LogError("Failed to get summed size of directory tree.");
        else
            monitor = std::make_unique<ProgressMonitor>(callback, total);
        log.LogDataInt("FileCount", files);
        log.LogDataInt("DirCount", dirs);
        log.LogDataInt64("TotalSizeInBytes", total);
    }
    std::error_code ec;
    if (!fs::is_directory(localDir, ec)) {
        log.LogError("Directory not accessible. Check to make sure the local directory exists.");
        LogDataQuotedPrintable(log, "dir", localDir.c_str());
        return false;
    }
    // Blanks at either end belong to the folder's name (D190).
    std::string root = localDir;
    std::replace(root.begin(), root.end(), '\\', '/');
    if (root.empty() || root.back() != '/')
        root += '/';
    log.LogData("rootDir", root.c_str());
    std::string base;
    if (!GetCurrentRemoteDir(base, callback, true))
        return false;
    log.LogData("currentRemoteDir", base.c_str());

    auto remoteFor = [&](const std::string& localDirPath) {
        std::string rel = localDirPath.compare(0, root.size(), root) == 0 ? localDirPath.substr(root.size())
                                                                          : localDirPath;
        std::string r = base;
        if (r.empty() || r.back() != '/')
            r += '/';
        while (!rel.empty() && rel.front() == '/')
            rel.erase(0, 1);
        r += rel;
        if (r.size() > 1 && r.back() == '/')
            r.pop_back();
        return r;
    };

    bool result = true;
    // The tree's earlier copies are replaced together at its end, or not at all.
    const bool ownReplacements = !m_deferReplacements;
    m_deferReplacements = true;
    std::vector<std::string> stack { root };
    // Each real directory is walked once: a link back up the tree would otherwise repeat it without end.
    std::set<fs::path> seen;
    {
        std::error_code ignored;
        seen.insert(fs::canonical(root, ignored));
    }
    while (result && !stack.empty()) {
        std::string dir = stack.back();
        stack.pop_back();
        std::string remoteDir = remoteFor(dir);
        plan += "c," + remoteDir + "\r\n";
        if (!planOnly) {
            bool skip = false;
            if (callback)
                callback->OnBeginRemoteDir(remoteDir.c_str(), &skip);
            if (skip)
                continue;
            if (!ChangeRemoteDir(remoteDir, callback, true, true)) {
                log.LogError("ChangeRemoteDir failed...");
                result = false;
                break;
            }
            if (mode != 0) {
                m_engine.SetListPattern("*");
                GetRemoteEntryCount(monitor.get());
            }
        }
        for (const std::string& file : Children(dir, false)) {
            std::string name = fs::path(file).filename().string();
            plan += "p," + file + "," + name + "\r\n";
            if (planOnly || !UploadDecision(mode, name, file))
                continue;
            std::string remotePath = remoteDir + (remoteDir == "/" ? "" : "/") + name;
            bool skip = false;
            if (callback)
                callback->OnBeginUploadFile(remotePath.c_str(), &skip);
            if (skip)
                continue;
            std::uint64_t before = m_engine.BytesSent;
            if (!UploadReplacing(name, remoteDir + (remoteDir == "/" ? "" : "/"), file, monitor.get())) {
                result = false;
                break;
            }
            if (callback)
                callback->OnEndUploadFile(remotePath.c_str(), std::uint32_t(m_engine.BytesSent - before));
        }
        size_t pushed = 0;
        for (std::string sub : Children(dir, true)) {
            std::replace(sub.begin(), sub.end(), '\\', '/');
            if (sub.back() != '/')
                sub += '/';
            std::error_code canonicalError;
            fs::path real = fs::canonical(sub, canonicalError);
            if (canonicalError || !seen.insert(real).second) {
                log.LogData("skippedLoopDir", sub.c_str());
                continue;
            }
            stack.push_back(sub);
            ++pushed;
            std::string remoteSub = remoteFor(sub);
            plan += "d," + remoteSub + "\r\n";
            if (planOnly)
                continue;
            bool skip = false;
            if (callback)
                callback->OnBeginRemoteDir(remoteSub.c_str(), &skip);
            if (!skip)
                CreateTreeFolder(remoteSub, callback);
        }
        // Depth first, in the listed order of the subdirectories.
        std::reverse(stack.end() - long(pushed), stack.end());
    }
    if (monitor)
        monitor->Complete();
    m_engine.SetListPattern(savedPattern);
    if (ownReplacements) {
        m_deferReplacements = false;
        if (!result)
            DropReplacements();
        else if (!PutPendingInPlace())
            result = false;
    }
    return result;
}
