#include "components/net/ftp/ClsFtp2.h"

#include "components/foundation/FileSys.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/XString.h"
#include "components/foundation/ProgressEvent.h"
#include "platform/base/Directory.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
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

// Passes everything on to the call's log and keeps why the last command failed: the server's
// refusal, or the last error line where the server was not asked.
class ReasonLog : public LogBase {
public:
    explicit ReasonLog(LogBase& to)
        : m_to(to)
    {
    }
    const std::string& Reason() const { return m_refusal.empty() ? m_error : m_refusal; }
    bool LogError(const char* text) override
    {
        m_error = text ? text : "";
        return m_to.LogError(text);
    }
    bool LogData(const char* tag, const char* text) override
    {
        if (tag && std::strncmp(tag, "FtpResponse", 11) == 0 && text)
            m_refusal = text;
        return m_to.LogData(tag, text);
    }
    bool LogInfo(const char* text) override { return m_to.LogInfo(text); }
    bool LogRaw(const char* text) override { return m_to.LogRaw(text); }
    bool EnterContext(const char* name, bool b) override { return m_to.EnterContext(name, b); }
    bool LeaveContext() override { return m_to.LeaveContext(); }
    bool LogDataInt(const char* tag, int value) override { return m_to.LogDataInt(tag, value); }
    bool LogDataInt64(const char* tag, std::int64_t value) override { return m_to.LogDataInt64(tag, value); }
    bool LogDataHex(const char* tag, std::uint32_t value) override { return m_to.LogDataHex(tag, value); }
    void LogTickCount(const char* tag) override { m_to.LogTickCount(tag); }

private:
    LogBase& m_to;
    std::string m_error, m_refusal;
};

std::unique_ptr<ProgressMonitor> MonitorFor(ProgressEvent* callback, std::int64_t total)
{
    if (!callback)
        return nullptr;
    return std::make_unique<ProgressMonitor>(callback, total);
}

// A call whose monitor heard a stop, a read's count too, fails though its last answer came: the
// caller learns of the stop, which the next call's monitor would not keep.
bool StopHeard(const std::unique_ptr<ProgressMonitor>& monitor, LogBase& log)
{
    if (!monitor || !monitor->IsAborted())
        return false;
    log.LogError("Aborted by application");
    return true;
}

// A writer's temporary is another run's copy in flight or a killed run's leftover, no file of the
// tree (D731): it may grow, be cut or be renamed away while it is read. The walk, its count of files
// not sent and its progress total all leave it out.
bool IsWritersTemporary(const fs::path& path)
{
    return PathIsWriterTemporaryName(path.filename().string());
}

// A folder's entries a tree's walk takes: its files and the folders it enters, each sorted. A
// listing that fails, at its start or part-way, is no whole folder (D746): `error` says why, and
// nothing of it is to be taken.
struct Listing {
    std::vector<std::string> files, folders;
    std::error_code error;
};

Listing ListFolder(const std::string& dir)
{
    Listing listing;
    fs::directory_iterator it(dir, listing.error), end;
    // The names of a folder that cannot be searched are no files to send: none of them opens.
    if (const int error = listing.error ? 0 : FolderSearchError(dir))
        listing.error = std::error_code(error, std::system_category());
    for (; !listing.error && it != end; it.increment(listing.error)) {
        // A look that fails for the folder's sake (a read error) fails its listing, as the shared
        // lister's does; one that fails for the entry's own (a dead mount there) leaves the entry
        // to the walk as its listing typed it, and the walk names it where it cannot be read.
        std::error_code look;
        it->symlink_status(look);
        if (look) {
            if (const int error = ListingErrorOfLook(dir, it->path().filename().string(), look.value())) {
                listing.error = std::error_code(error, std::system_category());
                break;
            }
        }
        std::error_code ec2;
        bool isDir = it->is_directory(ec2);
        // A link to a folder is never entered (D8): it may lead out of the tree.
        if (isDir && it->is_symlink(ec2))
            continue;
        if (isDir)
            listing.folders.push_back(it->path().string());
        else if (it->is_regular_file(ec2) && !IsWritersTemporary(it->path()))
            listing.files.push_back(it->path().string());
    }
    std::sort(listing.files.begin(), listing.files.end());
    std::sort(listing.folders.begin(), listing.folders.end());
    return listing;
}

// A folder of the walk as it is named to the user: without its closing '/'.
std::string FolderShown(std::string dir)
{
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// Why a listing failed, as words that follow others: "Permission denied".
std::string ListingFailure(const std::error_code& error)
{
    std::string text = SystemErrorText(ErrorCodeFromErrno(error.value()));
    return text.substr(0, text.find_last_not_of(". \r\n") + 1);
}

// The files under dir a tree's walk takes, each real folder once (seen holds those already
// taken or walked). A folder that cannot be listed counts none and goes to unlisted: its files
// are not known.
int CountTreeFiles(const std::string& dir, std::set<fs::path>& seen, std::vector<ClsFtp2::UnlistedFolder>& unlisted)
{
    const Listing listing = ListFolder(dir);
    if (listing.error) {
        unlisted.push_back({ FolderShown(dir), ListingFailure(listing.error) });
        return 0;
    }
    int count = int(listing.files.size());
    for (const std::string& sub : listing.folders) {
        std::error_code ec;
        const fs::path real = fs::canonical(sub, ec);
        if (!ec && seen.insert(real).second)
            count += CountTreeFiles(sub, seen, unlisted);
    }
    return count;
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
    auto monitor = MonitorFor(callback, 0);
    m_failedForTheConnection = false;
    // The connection made here ended under a step of the login (a greeting, a command): what ended
    // it is why the connect failed. One never made, or closed here for another cause, has its own.
    struct NoteEnd {
        ClsFtp2& owner;
        bool ok = false;
        ~NoteEnd()
        {
            owner.m_failedForTheConnection = !ok && owner.m_engine.LastConnectionEnd() != Ftp2::ConnectionEnd::kUnknown;
        }
    } noteEnd { *this };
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
    if (StopHeard(monitor, log))
        return false;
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
    if (StopHeard(monitor, log))
        return false;
    log.LogInfo("Connect successful");
    noteEnd.ok = true;
    return true;
}

bool ClsFtp2::Disconnect(ProgressEvent* callback)
{
    CallScope scope(*this, "Disconnect", false);
    auto monitor = MonitorFor(callback, 0);
    m_engine.Quit(Log(), monitor.get());
    return true;
}

bool ClsFtp2::IsConnected(ProgressEvent* callback)
{
    auto monitor = MonitorFor(callback, 0);
    return m_engine.IsConnected(monitor.get());
}

bool ClsFtp2::ChangeRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs,
    std::string* why)
{
    CallScope scope(*this, "ChangeRemoteDir", nested);
    auto monitor = MonitorFor(callback, 0);
    std::string d = asIs ? dir : Trimmed(dir);
    Log().LogData("dir", d.c_str());
    ReasonLog log(Log());
    const bool ok = m_engine.ChangeDirectory(d, log, monitor.get()) && !StopHeard(monitor, log);
    m_stopHeard = m_stopHeard || (monitor && monitor->IsAborted());
    if (why)
        *why = ok ? std::string() : log.Reason();
    // A tree judges its own folder steps.
    if (!nested) {
        m_failedForTheConnection = false;
        if (!ok)
            NoteFailedStep(false);
    }
    return ok;
}

bool ClsFtp2::CreateRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs,
    std::string* why)
{
    CallScope scope(*this, "CreateRemoteDir", nested);
    auto monitor = MonitorFor(callback, 0);
    std::string d = asIs ? dir : Trimmed(dir);
    Log().LogData("dir", d.c_str());
    ReasonLog log(Log());
    const bool ok = m_engine.MakeDirectory(d, log, monitor.get()) && !StopHeard(monitor, log);
    m_stopHeard = m_stopHeard || (monitor && monitor->IsAborted());
    if (why)
        *why = ok ? std::string() : log.Reason();
    return ok;
}

bool ClsFtp2::GetCurrentRemoteDir(std::string& dir, ProgressEvent* callback, bool nested)
{
    CallScope scope(*this, "GetCurrentRemoteDir", nested);
    auto monitor = MonitorFor(callback, 0);
    dir.clear();
    if (!m_engine.PrintWorkingDirectory(dir, Log(), monitor.get()) || StopHeard(monitor, Log())) {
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

bool ClsFtp2::PutFile(const std::string& localPath, const std::string& remoteName, ProgressEvent* callback,
    bool nested)
{
    CallScope scope(*this, "PutFile", nested);
    LogBase& log = Log();
    m_incomplete.clear();
    m_lastRefused = false;
    m_failedForTheConnection = false;
    m_treeFilesNotSent = 0;
    m_treeFoldersUnlisted.clear();
    LogDataQuotedPrintable(log, "LocalFilename", localPath.c_str());
    LogDataQuotedPrintable(log, "RemoteFilename", remoteName.c_str());
    // Either name may begin or end with a blank (D190): a trimmed remote name would land on
    // another file of the same name without them (D327).
    std::error_code ec;
    auto size = fs::file_size(localPath, ec);
    if (ec) {
        log.LogError("Failed to get file size.");
        // The file's own reason ends the call: it can vanish after the caller looked (D564).
        log.LogError(SystemErrorText(ErrorCodeFromErrno(ec.value())).c_str());
        return false;
    }
    auto monitor = MonitorFor(callback, std::int64_t(size));
    // 100 % says the server confirmed the file, nothing less (D485).
    if (monitor)
        monitor->SetHold100(true);
    m_engine.BytesSent = 0;
    bool ok = Upload(remoteName, remoteName, localPath, monitor.get());
    // An upload the server did not confirm still counts as done, short of 100 %.
    if (monitor && ok && m_incomplete.empty())
        monitor->Complete();
    if (!ok) {
        NoteFailedStep(!m_incomplete.empty());
        log.LogError("Failed.");
    }
    return ok;
}

void ClsFtp2::NoteFailedStep(bool fileNamed)
{
    m_failedForTheConnection = !fileNamed && !m_engine.Control().IsConnected();
}

bool ClsFtp2::Upload(const std::string& name, const std::string& shownName, const std::string& localPath,
    ProgressMonitor* monitor)
{
    const bool ok = m_engine.UploadFile(name, localPath, monitor, Log());
    const Ftp2::UploadFate fate = m_engine.LastUploadFate();
    m_lastRefused = m_engine.LastUploadRefused();
    // A file not sent because it could not be read is named too: its cause is the user's to mend.
    const bool unread = fate == Ftp2::UploadFate::kNothingSent && !m_engine.LastUploadSourceFailure().empty();
    if ((fate != Ftp2::UploadFate::kUploaded && fate != Ftp2::UploadFate::kNothingSent) || unread)
        m_incomplete.push_back(
            { shownName, m_engine.LastUploadSent(), m_engine.LastUploadSize(), fate, m_engine.LastUploadReset(),
                m_engine.LastUploadSourceFailure(), m_engine.LastUploadSourceChanged() });
    return ok;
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
    m_incomplete.clear();
    m_lastRefused = false;
    m_stopHeard = false;
    m_failedForTheConnection = false;
    m_treeFilesNotSent = 0;
    m_treeFoldersUnlisted.clear();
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
            else if (it->is_regular_file(ec2) && !IsWritersTemporary(it->path())) {
                ++files;
                total += std::int64_t(it->file_size(ec2));
            }
        }
        // Without a total the walk goes on, only without percentages.
        if (ec)
            log.LogError("Failed to get summed size of directory tree.");
        else {
            monitor = std::make_unique<ProgressMonitor>(callback, total);
            monitor->SetHold100(true);
        }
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
    if (!GetCurrentRemoteDir(base, callback, true)) {
        NoteFailedStep(false);
        std::set<fs::path> walked;
        std::error_code ignored;
        walked.insert(fs::canonical(root, ignored));
        m_treeFilesNotSent = CountTreeFiles(root, walked, m_treeFoldersUnlisted);
        return false;
    }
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
    std::vector<std::string> stack { root };
    // Why the server (or this side) refused to make a folder of the tree, by its remote path.
    std::map<std::string, std::string> notMade;
    // Each real directory is walked once: a link back up the tree would otherwise repeat it without end.
    std::set<fs::path> seen;
    {
        std::error_code ignored;
        seen.insert(fs::canonical(root, ignored));
    }
    while (result && !stack.empty()) {
        std::string dir = stack.back();
        stack.pop_back();
        // A folder that cannot be listed is named with why, as a file that cannot be read is, and
        // the tree stops there: its files are not known, and none of them goes (D746).
        const Listing listing = ListFolder(dir);
        if (listing.error) {
            log.LogError(("cannot list " + FolderShown(dir) + ": " + ListingFailure(listing.error) + ".").c_str());
            result = false;
            break;
        }
        std::string remoteDir = remoteFor(dir);
        plan += "c," + remoteDir + "\r\n";
        if (!planOnly) {
            bool skip = false;
            if (callback)
                callback->OnBeginRemoteDir(remoteDir.c_str(), &skip);
            if (skip)
                continue;
            std::string why;
            if (!ChangeRemoteDir(remoteDir, callback, true, true, &why)) {
                log.LogError("ChangeRemoteDir failed...");
                NoteFailedStep(false);
                // A step on a connection that ended was refused by nobody: that end is its reason.
                if (m_failedForTheConnection)
                    why = Ftp2::kNotConnected;
                // The folder and why it was refused, its making too where that failed (D564).
                const auto made = notMade.find(remoteDir);
                std::string text = "The folder " + remoteDir;
                if (made == notMade.end())
                    text += " could not be entered: " + why;
                else if (made->second == why)
                    text += " could not be made nor entered: " + why;
                else
                    text += " could not be made (" + made->second + ") nor entered: " + why;
                log.LogError(text.c_str());
                // None of its files went, nor any below it.
                m_treeFilesNotSent += CountTreeFiles(dir, seen, m_treeFoldersUnlisted);
                result = false;
                break;
            }
            if (mode != 0) {
                m_engine.SetListPattern("*");
                GetRemoteEntryCount(monitor.get());
            }
        }
        const std::vector<std::string>& files = listing.files;
        for (std::size_t at = 0; at < files.size(); ++at) {
            const std::string& file = files[at];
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
            const std::size_t named = m_incomplete.size();
            if (!Upload(name, remotePath, file, monitor.get())) {
                const bool fileNamed = m_incomplete.size() > named;
                // A file the server refused, or that could not be read, is to blame for the step; one
                // cut or left unconfirmed as the connection ended is not: that end is, and the file's
                // own words follow it (D720).
                const bool fileToBlame = fileNamed
                    && (m_incomplete.back().fate == Ftp2::UploadFate::kRefused
                        || !m_incomplete.back().sourceFailure.empty());
                NoteFailedStep(fileToBlame);
                // The tree stops here (the folders right below this one's are still made): the
                // files after this one are not sent, nor this one where none of it went.
                const bool noneSent = !fileNamed || m_incomplete.back().fate == Ftp2::UploadFate::kNothingSent;
                m_treeFilesNotSent += int(files.size() - at - 1) + (noneSent ? 1 : 0);
                result = false;
                break;
            }
            if (callback)
                callback->OnEndUploadFile(remotePath.c_str(), std::uint32_t(m_engine.BytesSent - before));
        }
        size_t pushed = 0;
        for (std::string sub : listing.folders) {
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
            std::string why;
            if (!skip && !CreateRemoteDir(remoteSub, callback, true, true, &why))
                notMade[remoteSub] = m_engine.Control().IsConnected() ? why : Ftp2::kNotConnected;
            // A stop heard by a folder's step ends the tree: the next step's monitor would not keep it.
            if (m_stopHeard) {
                result = false;
                break;
            }
        }
        // Depth first, in the listed order of the subdirectories.
        std::reverse(stack.end() - long(pushed), stack.end());
    }
    // The folders a stop left unwalked.
    for (const std::string& left : result ? std::vector<std::string> {} : stack)
        m_treeFilesNotSent += CountTreeFiles(left, seen, m_treeFoldersUnlisted);
    m_engine.SetListPattern(savedPattern);
    if (monitor && result && m_incomplete.empty())
        monitor->Complete();
    return result;
}
