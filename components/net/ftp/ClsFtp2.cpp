#include "components/net/ftp/ClsFtp2.h"

#include "components/foundation/FileSys.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/XString.h"
#include "components/foundation/ProgressEvent.h"
#include "components/foundation/QuotedPrintable.h"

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
std::string TemporaryUploadName(const std::string& name, const char* suffix = ".part")
{
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    std::random_device random;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%08x%08x", unsigned(random()), unsigned(random()));
    return folder + "." + (base.size() <= 160 ? base + "." : std::string("upload.")) + hex + suffix;
}

// A name for a line of the log: as it is when it is UTF-8, else quoted-printable (unfolded).
std::string LoggedName(const std::string& name)
{
    if (ftptext::IsUtf8(name))
        return name;
    return QuotedPrintableEncode(reinterpret_cast<const unsigned char*>(name.data()), unsigned(name.size()), 1 << 20);
}

// What the server answered last, for a reason: "(553 exists)", or nothing when it did not answer
// or did not refuse (a preliminary or positive reply is no reason).
std::string ServerSaid(const Ftp2& engine)
{
    const int code = engine.LastReplyCode();
    return code >= 400 && code < 600 ? " (" + engine.LastReply() + ")" : std::string();
}
} // namespace

namespace {
// The folder part of a remote path ("" for the current folder) and its last name.
void SplitRemotePath(const std::string& path, std::string& folder, std::string& leaf)
{
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : path.substr(0, slash);
    leaf = slash == std::string::npos ? path : path.substr(slash + 1);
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
    m_modeFactAsked = false;
    m_mlstShowsNoMode = false;
    m_chmodRefused = false;
    m_chmodRefusal.clear();
    m_newFileMode = -2;
    m_notes.clear();
    ForgetModes();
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
    DropReplacements("the session ended first");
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
    ForgetModes();
    std::string d = asIs ? dir : Trimmed(dir);
    Log().LogData("dir", d.c_str());
    // A folder whose name is not UTF-8, with no verdict yet: the server's own answers decide. Its
    // working folder's name after the change shows whether it kept the bytes (D482).
    if (!m_engine.NeedsNameBytesVerdict(d))
        return m_engine.ChangeDirectory(d, Log(), monitor.get());
    LogNull quiet;
    std::string before;
    if (!m_engine.PrintWorkingDirectory(before, quiet, monitor.get()) || m_engine.KeepsNameBytes != -1)
        return m_engine.ChangeDirectory(d, Log(), monitor.get());
    m_engine.KeepsNameBytes = 1;
    if (!m_engine.ChangeDirectory(d, Log(), monitor.get())) {
        m_engine.KeepsNameBytes = -1;
        return false;
    }
    std::string after;
    m_engine.KeepsNameBytes = -1;
    if (m_engine.PrintWorkingDirectory(after, quiet, monitor.get()) && m_engine.KeepsNameBytes == 1)
        return true;
    // The server read the name as another one: back to where the session was.
    m_engine.KeepsNameBytes = 1;
    m_engine.ChangeDirectory(before, quiet, monitor.get());
    m_engine.KeepsNameBytes = 0;
    Log().LogError("The name is not UTF-8, and the server takes names in UTF-8 only.");
    return false;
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
    // 100 % says the server confirmed the file, nothing less (D485).
    if (monitor)
        monitor->SetHold100(true);
    m_engine.BytesSent = 0;
    bool ok = UploadReplacing(remoteName, "", localPath, monitor.get(), callback);
    if (monitor && ok)
        monitor->Complete();
    if (!ok)
        log.LogError("Failed.");
    return ok;
}

bool ClsFtp2::UploadReplacing(const std::string& name, const std::string& folder, const std::string& localPath,
    ProgressMonitor* monitor, ProgressEvent* callback)
{
    LogBase& log = Log();
    LogNull quiet;
    // A resumed upload continues the remote file; an empty name fails in the upload itself.
    if (m_engine.RestartNextUpload || name.empty())
        return m_engine.UploadFile(name, localPath, monitor, log);
    // A name that is not UTF-8, for a server that announced UTF8 and was not seen to keep such
    // names yet: the server's listing of the name's folder decides when it shows the name already;
    // otherwise it goes once, and what the server made of it decides (D451, D482).
    bool learning = m_engine.NeedsNameBytesVerdict(name);
    // What the listing showed of the name before the upload (-2 not listed).
    int listedBefore = -2;
    if (learning) {
        m_engine.KeepsNameBytes = 1;
        listedBefore = NameBytesListed(name, false);
        if (listedBefore == 1)
            learning = false;
    }
    if (!m_engine.CheckArgument(name, log)) {
        if (learning)
            m_engine.KeepsNameBytes = -1;
        return false;
    }
    // No earlier copy to keep: the upload goes to the name itself. Otherwise to a temporary name
    // beside it, renamed over it once whole (D450). A refused RNFR does not tell a free name from
    // one the server keeps: the folder's listing, kept for the session, does (D481, D530). A name
    // it shows goes through the temporary name all the same, since an upload over the earlier copy
    // could cut it.
    bool direct = !m_engine.RenameAllowed(name, quiet, monitor)
        && (listedBefore != -2 ? listedBefore : KeptNameKind(name) == 1 ? 1 : 0) != 1;
    const int mode = direct ? -1 : EarlierMode(name);
    std::string stored = direct ? name : TemporaryUploadName(name);
    if (!direct)
        log.LogData("temporaryName", stored.c_str());
    bool uploaded = m_engine.UploadFile(stored, localPath, monitor, log);
    // A server may refuse hidden names (one guarding its ".htaccess" files) while it takes the
    // name itself: the file then goes to its name, as it did before temporary names.
    const int refusal = m_engine.LastReplyCode();
    if (!uploaded && !direct && !m_engine.LastUploadOpened() && refusal >= 500 && refusal < 600 && refusal != 552) {
        log.LogInfo("The temporary name was refused; uploading under the name itself.");
        direct = true;
        stored = name;
        uploaded = m_engine.UploadFile(stored, localPath, monitor, log);
    }
    if (!uploaded) {
        // A server with no room for a second copy: the earlier one stays, and the reason says so
        // when the server said so (452, 552), or that it may be so when the server ended the
        // transfer (426, or vsftpd's failed write 451 on a full disk) (D483). Our data
        // connection's own failure (a reset, our idle timeout) is no word about room: its words.
        const int code = m_engine.LastReplyCode();
        const int ending = m_engine.LastUploadEndReply();
        const bool full = code == 452 || code == 552;
        const bool ended = m_engine.LastUploadOpened() && (ending == 426 || ending == 451);
        if (!direct && !m_engine.LastUploadStopped()) {
            if (full || ended)
                log.LogError(((full ? std::string("The server had no room for the new copy beside the earlier one")
                                    : std::string("The server ended the transfer: it may have had no room for the "
                                                  "new copy beside the earlier one"))
                    + "; the earlier copy stays" + ServerSaid(m_engine) + ".")
                                 .c_str());
            else if (!m_engine.LastUploadLost().empty())
                log.LogError(("The new copy did not reach the server whole: " + m_engine.LastUploadLost()
                    + "; the earlier copy stays.")
                                 .c_str());
        }
        // What arrived of it is no copy of the file.
        if (m_engine.LastUploadOpened() && !RemoveLeftover(stored) && !direct)
            log.LogData("temporaryFileLeft", stored.c_str());
        if (learning)
            m_engine.KeepsNameBytes = -1;
        return false;
    }
    if (learning) {
        // Judged by the name the file lies under in its folder; a hidden temporary name a server
        // does not list leaves the verdict open, and a file that arrived is never removed unless
        // the listing shows it went under another name (D482).
        const int listed = NameBytesListed(stored, false);
        if (listed == 0) {
            // Removed under the name it was stored under, which the server reads the same way again.
            m_engine.DeleteRemoteFile(stored, quiet, nullptr);
            m_engine.KeepsNameBytes = 0;
            log.LogError("The name is not UTF-8, and the server takes names in UTF-8 only.");
            return false;
        }
        if (listed < 0)
            m_engine.KeepsNameBytes = -1;
    }
    if (direct) {
        // A new file the kept listing of its folder does not show, with the mode the server gave
        // it; named as the session's lookups name it (relative in a tree's current folder).
        NoteMode(stored, -1);
        return true;
    }
    PendingReplacement entry { folder + stored, folder + name, mode, localPath };
    if (m_deferReplacements) {
        m_pending.push_back(entry);
        return true;
    }
    std::string reason;
    if (PutInPlace(entry, reason, callback))
        return true;
    log.LogError(("The new copy was not put in place: " + reason).c_str());
    return false;
}


bool ClsFtp2::ListFolderOf(const std::string& path, std::string& leaf)
{
    std::string folder;
    SplitRemotePath(path, folder, leaf);
    // A folder named in the command must reach the server as it is: not cut by a trim, not read
    // as a pattern, and not dropped (a BSD-4.4 server lists its current folder whatever it is given).
    if (!folder.empty()
        && (m_engine.Bsd44Server || folder != ftptext::Trimmed(folder)
            || folder.find_first_of("*?[") != std::string::npos))
        return false;
    LogNull quiet;
    std::string listing;
    // MLSD takes a folder and lists hidden names; LIST is told to show them with "-a".
    if (m_engine.HasMlst)
        return m_engine.ListDir(folder.empty() ? "*" : folder, true, quiet, nullptr, listing);
    return m_engine.ListDir(folder.empty() ? "-a" : "-a " + folder, false, quiet, nullptr, listing);
}

int ClsFtp2::NameListed(const std::string& path, bool folder)
{
    const bool listed = m_engine.ListingValid();
    std::string leaf;
    int result = -1;
    if (ListFolderOf(path, leaf)) {
        result = 0;
        for (int i = 0; i < m_engine.GetEntryCount() && result == 0; ++i)
            if (m_engine.Entry(i).isDirectory == folder && m_engine.Entry(i).name == leaf)
                result = 1;
        // A hidden name the server does not list tells nothing.
        if (result == 0 && !leaf.empty() && leaf[0] == '.')
            result = -1;
    }
    RestoreListing(listed);
    return result;
}

int ClsFtp2::NameBytesListed(const std::string& path, bool folder)
{
    const int result = NameListed(path, folder);
    Log().LogDataInt("serverKeepsNameBytes", result);
    return result;
}

void ClsFtp2::RestoreListing(bool wasValid)
{
    // The listing a tree upload decides by is the folder's whole one.
    m_engine.InvalidateListing();
    if (wasValid) {
        LogNull quiet;
        m_engine.EnsureListing(nullptr, quiet);
    }
}

int ClsFtp2::ListedMode(const std::string& path)
{
    std::string folder, leaf;
    SplitRemotePath(path, folder, leaf);
    // The listing a tree upload keeps of its current folder may know it already.
    if (folder.empty() && m_engine.ListingValid()) {
        const int at = m_engine.FindFileEntry(leaf, true);
        if (at >= 0 && m_engine.Entry(at).mode >= 0)
            return m_engine.Entry(at).mode;
    }
    if (m_engine.HasMlst && !m_mlstShowsNoMode) {
        EnableModeFact();
        // MLST needs no data connection.
        std::string reply;
        LogNull quiet;
        if (m_engine.SendRawCommand("MLST " + path, reply, quiet, nullptr)) {
            const int mode = ftptext::ModeFromMlstReply(reply);
            if (mode >= 0)
                return mode;
        }
        // Not asked again: the folder's listing answers for every file.
        m_mlstShowsNoMode = true;
    }
    // One listing of a folder answers for all its files; a file made since asks again.
    auto it = m_folderModes.find(folder);
    if (it == m_folderModes.end() || (it->second.stale && !it->second.modes.count(leaf))) {
        ListModesOf(path);
        it = m_folderModes.find(folder);
    }
    const auto found = it->second.modes.find(leaf);
    return found == it->second.modes.end() ? -1 : found->second;
}

void ClsFtp2::ListModesOf(const std::string& path)
{
    std::string folder, leaf;
    SplitRemotePath(path, folder, leaf);
    FolderModes& kept = m_folderModes[folder];
    kept = FolderModes();
    const bool listed = m_engine.ListingValid();
    if (ListFolderOf(path, leaf)) {
        kept.listed = true;
        for (int i = 0; i < m_engine.GetEntryCount(); ++i) {
            const std::string& name = m_engine.Entry(i).name;
            if (m_engine.Entry(i).isDirectory) {
                kept.folders.insert(name);
            } else {
                kept.modes[name] = m_engine.Entry(i).mode;
                kept.files.insert(name);
            }
        }
    }
    RestoreListing(listed);
}

int ClsFtp2::KeptNameKind(const std::string& path)
{
    std::string folder, leaf;
    SplitRemotePath(path, folder, leaf);
    auto it = m_folderModes.find(folder);
    if (it == m_folderModes.end()) {
        ListModesOf(path);
        it = m_folderModes.find(folder);
    }
    const FolderModes& kept = it->second;
    if (!kept.listed)
        return -1;
    if (kept.files.count(leaf))
        return 1;
    if (kept.folders.count(leaf))
        return 2;
    // A hidden name the server does not list tells nothing.
    return !leaf.empty() && leaf[0] == '.' ? -1 : 0;
}

void ClsFtp2::NoteMode(const std::string& path, int mode)
{
    std::string folder, leaf;
    SplitRemotePath(path, folder, leaf);
    auto it = m_folderModes.find(folder);
    if (it == m_folderModes.end())
        return;
    // A file of the name is there now, whatever stood there before.
    it->second.files.insert(leaf);
    it->second.folders.erase(leaf);
    if (mode >= 0)
        it->second.modes[leaf] = mode;
    else {
        // Its mode is the server's to show: the next replacement of it lists the folder again.
        it->second.modes.erase(leaf);
        it->second.stale = true;
    }
}

void ClsFtp2::ForgetModes() { m_folderModes.clear(); }

void ClsFtp2::EnableModeFact()
{
    if (m_modeFactAsked)
        return;
    m_modeFactAsked = true;
    // FEAT shows "MLST type*;size*;modify*;unix.mode;": the starred facts are shown, the others
    // only once asked for, along with the ones shown already.
    const std::string& features = m_engine.Features;
    std::size_t at = features.find("MLST ");
    if (at == std::string::npos)
        return;
    at += 5;
    const std::size_t end = features.find_first_of("\r\n", at);
    const std::string facts = features.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::string shown;
    bool offered = false;
    std::size_t from = 0;
    for (std::size_t semi; (semi = facts.find(';', from)) != std::string::npos; from = semi + 1) {
        std::string fact = ftptext::Trimmed(facts.substr(from, semi - from));
        const bool starred = !fact.empty() && fact.back() == '*';
        if (starred)
            fact.pop_back();
        std::string lower = fact;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "unix.mode") {
            if (starred)
                return;
            offered = true;
        } else if (starred)
            shown += fact + ";";
    }
    // A server that stars none would show nothing but the mode after it.
    if (!offered || shown.empty())
        return;
    std::string reply;
    LogNull quiet;
    m_engine.SendRawCommand("OPTS MLST " + shown + "UNIX.mode;", reply, quiet, nullptr);
}

int ClsFtp2::EarlierMode(const std::string& name)
{
    const int mode = ListedMode(name);
    if (mode >= 0) {
        char octal[16];
        std::snprintf(octal, sizeof octal, "%04o", unsigned(mode));
        Log().LogData("earlierMode", octal);
    }
    return mode;
}

std::string ClsFtp2::KeepMode(const PendingReplacement& entry)
{
    if (entry.mode < 0)
        return "The mode of the earlier copy of " + LoggedName(entry.name)
            + " could not be learned; the new copy has the mode the server gives a new file.";
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", unsigned(entry.mode));
    if (!m_chmodRefused) {
        std::string reply;
        LogNull quiet;
        if (m_engine.SendRawCommand(std::string("SITE CHMOD ") + octal + " " + entry.temporary, reply, quiet, nullptr))
            return "";
        // Refused once, refused for the session: neither asked nor looked at per file again.
        m_chmodRefused = true;
        m_chmodRefusal = reply;
    }
    if (m_newFileMode == -2) {
        std::string folder, leaf;
        SplitRemotePath(entry.temporary, folder, leaf);
        ListModesOf(entry.temporary);
        const auto& modes = m_folderModes[folder].modes;
        const auto found = modes.find(leaf);
        m_newFileMode = found == modes.end() ? -1 : found->second;
    }
    if (m_newFileMode == entry.mode)
        return "";
    // The whole new copy takes the place all the same: a second transfer over the earlier copy,
    // which would keep its mode, is one a stop or a kill could leave cut (D480).
    char now[64] = "the mode the server gives a new file";
    if (m_newFileMode >= 0)
        std::snprintf(now, sizeof now, "%o", unsigned(m_newFileMode));
    return "The mode of " + LoggedName(entry.name) + " could not be kept"
        + (m_chmodRefusal.empty() ? std::string() : " (" + m_chmodRefusal + ")") + ": the earlier copy had " + octal
        + ", the new copy has " + now + ".";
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
    const int listed = NameBytesListed(path, /*folder=*/true);
    if (listed == 1)
        return;
    if (made && listed == 0) {
        LogNull quiet;
        std::string reply;
        m_engine.SendRawCommand("RMD " + path, reply, quiet, nullptr);
    }
    m_engine.KeepsNameBytes = made && listed == 0 ? 0 : -1;
}


bool ClsFtp2::PutInPlace(const PendingReplacement& entry, std::string& reason, ProgressEvent* callback)
{
    // The reason given for a file holds the server's answers; the steps' own lines would stand
    // after it in the log as if they were the failure.
    LogBase& log = Log();
    LogNull quiet;
    // Said once the new copy is in place, of the file that then has it.
    const std::string modeNotKept = KeepMode(entry);
    auto placed = [&] {
        if (!modeNotKept.empty())
            log.LogInfo(modeNotKept.c_str());
        NoteMode(entry.name, modeNotKept.empty() ? entry.mode : m_newFileMode >= 0 ? m_newFileMode : -1);
        return true;
    };
    // Not stopped by a stop asked for meanwhile: the new copy is whole.
    bool sourceTaken = false;
    if (m_engine.Rename(entry.temporary, entry.name, quiet, nullptr, &sourceTaken))
        return placed();
    const std::string kept = "; the new copy stays as " + LoggedName(entry.temporary);
    if (m_engine.LastReplyCode() < 0) {
        reason = "the server did not answer the rename" + kept;
        return false;
    }
    const std::string refusal = ServerSaid(m_engine);
    if (!sourceTaken)
        return SendOverName(entry, refusal, reason, callback);
    // A folder of the name is never moved aside (D532): it stays, and the file fails as the
    // rename did.
    if (KeptNameKind(entry.name) == 2) {
        reason = LoggedName(entry.name) + " is a folder on the server" + refusal;
        if (!RemoveLeftover(entry.temporary))
            reason += kept;
        return false;
    }
    // A server whose rename will not replace an existing name (D481): the earlier copy is moved
    // aside first, and deleted only once the new copy has its name. Nothing is deleted before a
    // rename was seen to work, and no file is ever cut.
    const std::string aside = TemporaryUploadName(entry.name, ".earlier");
    auto deleteAside = [&] {
        if (!m_engine.DeleteRemoteFile(aside, quiet, nullptr))
            LogNote("The new copy of " + LoggedName(entry.name) + " is in place; the earlier copy stays as "
                + LoggedName(aside) + ", which the server would not delete" + ServerSaid(m_engine) + ".");
    };
    if (!m_engine.Rename(entry.name, aside, quiet, nullptr)) {
        if (m_engine.LastReplyCode() < 0) {
            reason = "the server did not answer the rename of the earlier copy" + kept;
            return false;
        }
        return SendOverName(entry, refusal, reason, callback);
    }
    if (m_engine.Rename(entry.temporary, entry.name, quiet, nullptr)) {
        deleteAside();
        return placed();
    }
    const std::string second = ServerSaid(m_engine);
    if (m_engine.Rename(aside, entry.name, quiet, nullptr)) {
        reason = "the server would not rename the new copy to its name" + second
            + "; the earlier copy is back in place" + kept;
        return false;
    }
    // The name is free and the earlier copy aside: sending the file there cuts nothing.
    log.LogInfo(("The earlier copy of " + LoggedName(entry.name) + " is aside as " + LoggedName(aside)
        + "; the server would rename neither copy to the name" + second + ", and the file is sent to it.")
                    .c_str());
    auto monitor = MonitorFor(callback, 0);
    if (!m_engine.UploadFile(entry.name, entry.localPath, monitor.get(), quiet)) {
        reason = "the earlier copy is aside as " + LoggedName(aside)
            + ", and the file could not be sent to its name" + ServerSaid(m_engine) + kept;
        return false;
    }
    deleteAside();
    if (!RemoveLeftover(entry.temporary))
        LogNote("The new copy of " + LoggedName(entry.name) + " is in place; a second copy of it stays as "
            + LoggedName(entry.temporary) + ", which the server would not delete.");
    return true;
}

bool ClsFtp2::SendOverName(const PendingReplacement& entry, const std::string& refusal, std::string& reason,
    ProgressEvent* callback)
{
    // A server that renames nothing: the last resort is what was done before temporary names, the
    // file sent over its name from the local file, where a stop still is heard (D481).
    LogBase& log = Log();
    LogNull quiet;
    const std::string kept = "; the new copy stays as " + LoggedName(entry.temporary);
    auto monitor = MonitorFor(callback, 0);
    if (!m_engine.UploadFile(entry.name, entry.localPath, monitor.get(), quiet)) {
        reason = "the server would rename neither copy" + refusal + ", and the file could not be sent to its name"
            + (m_engine.LastUploadStopped() ? std::string(": stopped") : ServerSaid(m_engine)) + kept;
        return false;
    }
    const bool removed = RemoveLeftover(entry.temporary);
    const std::string line = LoggedName(entry.name) + " was sent to its name from the local file: the server would"
        " rename neither copy" + refusal + (removed ? std::string() : "; the new copy also stays as "
        + LoggedName(entry.temporary) + ", which the server would not delete") + ".";
    // Only a copy left behind is the user's business.
    if (removed)
        log.LogInfo(line.c_str());
    else
        LogNote(line);
    return true;
}

void ClsFtp2::LogNote(const std::string& line)
{
    m_notes.push_back(line);
    Log().LogInfo(line.c_str());
}

void ClsFtp2::NoteNotMade(const PendingReplacement& entry, const std::string& reason)
{
    m_notMade.push_back({ entry.name, LoggedName(entry.name) + " was not put in place: " + reason });
    Log().LogError(m_notMade.back().line.c_str());
}

bool ClsFtp2::CommitReplacements(ProgressEvent* callback)
{
    CallScope scope(*this, "CommitReplacements", false);
    return PutPendingInPlace(callback);
}

bool ClsFtp2::PutPendingInPlace(ProgressEvent* callback)
{
    m_notMade.clear();
    std::vector<PendingReplacement> pending;
    pending.swap(m_pending);
    std::string first;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Asked as a transfer's heartbeat asks: a stop is heard between files (D484).
        bool stop = false;
        if (callback)
            callback->OnAbortCheck(&stop);
        if (stop) {
            Log().LogError("Stopped by the application; the files not yet put in place keep their earlier copies.");
            m_pending.assign(pending.begin() + long(i), pending.end());
            DropPending("stopped before its turn");
            if (first.empty() && !m_notMade.empty())
                first = LoggedName(m_notMade.front().name) + ": stopped before its turn";
            break;
        }
        std::string reason;
        if (!PutInPlace(pending[i], reason, callback)) {
            if (first.empty())
                first = LoggedName(pending[i].name) + ": " + reason;
            NoteNotMade(pending[i], reason);
        }
    }
    if (m_notMade.empty())
        return true;
    // Last, where a reader of the log's end looks for the reason.
    if (!first.empty() && m_notMade.size() > 1)
        Log().LogError(("The first file not put in place: " + first).c_str());
    return false;
}

std::vector<std::string> ClsFtp2::ReplacementsNotMade() const
{
    std::vector<std::string> names;
    for (const NotMade& entry : m_notMade)
        names.push_back(entry.name);
    return names;
}

std::vector<std::string> ClsFtp2::ReplacementLinesNotMade() const
{
    std::vector<std::string> lines;
    for (const NotMade& entry : m_notMade)
        lines.push_back(entry.line);
    return lines;
}

void ClsFtp2::DropReplacements() { DropReplacements("it was dropped"); }

void ClsFtp2::DropReplacements(const char* why)
{
    // A drop with nothing waiting still ends what an earlier commit reported.
    m_notMade.clear();
    if (m_pending.empty())
        return;
    DropPending(why);
}

void ClsFtp2::DropPending(const char* why)
{
    std::vector<PendingReplacement> pending;
    pending.swap(m_pending);
    for (const PendingReplacement& entry : pending) {
        std::string reason = std::string(why) + "; the earlier copy stays";
        if (!entry.temporary.empty() && !RemoveLeftover(entry.temporary)) {
            Log().LogData("temporaryFileLeft", entry.temporary.c_str());
            reason += ", and the new copy stays as " + LoggedName(entry.temporary);
        }
        NoteNotMade(entry, reason);
    }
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
            if (!UploadReplacing(name, remoteDir + (remoteDir == "/" ? "" : "/"), file, monitor.get(), callback)) {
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
    m_engine.SetListPattern(savedPattern);
    if (ownReplacements) {
        m_deferReplacements = false;
        if (!result)
            DropReplacements("the tree was not uploaded whole");
        else if (!PutPendingInPlace(callback))
            result = false;
    }
    if (monitor && result)
        monitor->Complete();
    return result;
}
