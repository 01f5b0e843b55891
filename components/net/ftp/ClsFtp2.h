#pragma once
// The API-level FTP client: each public operation logged in its own context, with a progress
// monitor over the caller's callback; also the upload of a whole local directory tree.

#include "components/foundation/ClsBase.h"
#include "components/net/ftp/Ftp2.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ProgressEvent;

class ClsFtp2 : public ClsBase {
public:
    ClsFtp2() = default;

    Ftp2& Engine() { return m_engine; }

    void SetHostname(const std::string& text);
    std::string GetHostname() const { return m_engine.Hostname; }
    void SetUsername(const std::string& text) { m_engine.Username = text; }
    void SetPassword(const std::string& text) { m_engine.Password = text; }
    void SetPassive(bool on) { m_engine.Passive = on; }

    // Connect through an FTP proxy: method 1-5 (0 connects directly).
    void SetProxyMethod(int method) { m_proxyMethod = method; }
    void SetProxyHostname(const std::string& host) { m_proxyHost = host; }
    void SetProxyPort(int port) { m_proxyPort = port; }
    void SetProxyUsername(const std::string& user) { m_proxyUser = user; }
    void SetProxyPassword(const std::string& password) { m_proxyPassword = password; }

    bool Connect(ProgressEvent* callback);
    bool Disconnect(ProgressEvent* callback);
    bool IsConnected(ProgressEvent* callback);
    // A folder typed by the user is trimmed; one named after a local folder (asIs) is not (D190).
    bool ChangeRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs = false);
    bool CreateRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs = false);
    bool GetCurrentRemoteDir(std::string& dir, ProgressEvent* callback, bool nested);
    int GetRemoteEntryCount(ProgressMonitor* monitor);
    // A file the server already has is replaced only by a whole new copy: the upload goes to a
    // temporary name beside it and is renamed over it after the server confirmed the transfer
    // (D450), with the earlier copy's mode (D480). A resumed upload continues the remote file
    // itself. Progress reaches 100 only once the server confirmed the file (D485).
    bool PutFile(const std::string& localPath, const std::string& remoteName, ProgressEvent* callback, bool nested);
    // Modes: 0 upload every file, 1 only missing ones, 2 missing or not older, 3 only existing ones.
    // Earlier copies are replaced once every file of the tree went up; a tree upload that fails
    // or is stopped replaces none.
    bool PutTree(const std::string& localDir, std::string& plan, bool planOnly, int mode, ProgressEvent* callback);

    // While on, uploads that replace a file wait under their temporary names (remote names as
    // given, so relative ones stay relative to the remote folder) until CommitReplacements puts
    // them in place, or DropReplacements removes them; Disconnect drops what is still waiting.
    void DeferReplacements(bool on) { m_deferReplacements = on; }
    // One file at a time, every one tried; before each the callback is asked whether to stop (a
    // stop drops the rest: their temporary copies go, their earlier copies stay). False when any
    // was not put in place; the log has a line for each, the first one's last.
    bool CommitReplacements(ProgressEvent* callback = nullptr);
    void DropReplacements();
    // The remote names (as given) the last commit, or a drop, did not put in place, in upload order.
    std::vector<std::string> ReplacementsNotMade() const;
    // The log's line for each of them ("<name> was not put in place: <why>"), in the same order.
    std::vector<std::string> ReplacementLinesNotMade() const;
    // The session's lines for its user though nothing failed: copies the server kept that it
    // would not delete (D531).
    std::vector<std::string> SessionNotes() const { return m_notes; }

    // The file the last PutFile or PutTree may have left cut on the server (TvFtp2.h).
    struct IncompleteUpload {
        std::string remoteName;
        long long bytesTaken = 0, totalBytes = 0;
    };
    const std::optional<IncompleteUpload>& LastIncompleteUpload() const { return m_incomplete; }

    static constexpr int kComponentCode = 0;

private:
    bool UploadDecision(int mode, const std::string& name, const std::string& localPath);
    // `name` relative to the remote folder (or absolute); `folder` is what a deferred
    // replacement keeps before it ("" or the remote folder with its '/').
    bool UploadReplacing(const std::string& name, const std::string& folder, const std::string& localPath,
        ProgressMonitor* monitor, ProgressEvent* callback);
    struct PendingReplacement {
        // As sent: relative to the remote folder, or absolute.
        std::string temporary, name;
        // The earlier copy's permission bits, -1 when they could not be learned.
        int mode = -1;
        // Sent from again only where the server renames nothing.
        std::string localPath;
    };
    // False with the reason (for the log line naming the file) when the new copy is not in place.
    bool PutInPlace(const PendingReplacement& entry, std::string& reason, ProgressEvent* callback);
    // The last resort where no rename works: the file sent to its name from the local file.
    bool SendOverName(const PendingReplacement& entry, const std::string& refusal, std::string& reason,
        ProgressEvent* callback);
    bool PutPendingInPlace(ProgressEvent* callback);
    void NoteNotMade(const PendingReplacement& entry, const std::string& reason);
    // `why` the files are not put in place, for their lines in the log.
    void DropReplacements(const char* why);
    void DropPending(const char* why);
    // Gives the new copy the earlier copy's mode; when it cannot, the line for the log that says so.
    std::string KeepMode(const PendingReplacement& entry);
    int EarlierMode(const std::string& name);
    // The mode the server shows for a remote path, -1 when it shows none: by MLST where it shows
    // modes, else from the listing of its folder, listed once in the session (D480).
    int ListedMode(const std::string& path);
    void EnableModeFact();
    // Lists the folder of a remote path afresh and keeps what it shows of modes.
    void ListModesOf(const std::string& path);
    // A remote path's mode as the kept listing of its folder has it (-1 unknown).
    void NoteMode(const std::string& path, int mode);
    void ForgetModes();
    bool m_modeFactAsked = false;
    bool m_mlstShowsNoMode = false;
    struct FolderModes {
        std::map<std::string, int> modes;
        // Files were made in it since it was listed.
        bool stale = false;
        // The names it showed, with the files the session sent since (D530); not listed, none.
        bool listed = false;
        std::set<std::string> files, folders;
    };
    // What the kept listing of its folder shows of a remote path: 1 a file, 2 a folder, 0 neither,
    // -1 it cannot tell. The folder is listed once in the session.
    int KeptNameKind(const std::string& path);
    // Copies the server keeps that the user should know of (D531).
    std::vector<std::string> m_notes;
    void LogNote(const std::string& line);
    // By folder as named ("" the current one); forgotten when the current folder changes.
    std::map<std::string, FolderModes> m_folderModes;
    // Once the server refused SITE CHMOD, it is not asked again in the session (D480); the mode
    // it gives a new file is looked at once (-2 not yet, -1 not shown).
    bool m_chmodRefused = false;
    std::string m_chmodRefusal;
    int m_newFileMode = -2;
    // Lists the folder a remote path lies in (hidden names too); `leaf` is its last name.
    bool ListFolderOf(const std::string& path, std::string& leaf);
    // Whether the listing of its folder shows the path (1), does not (0), or cannot tell (-1).
    int NameListed(const std::string& path, bool folder);
    // The same, for the verdict on names that are not UTF-8 (KeepsNameBytes 1 while it is asked).
    int NameBytesListed(const std::string& path, bool folder);
    void RestoreListing(bool wasValid);
    // Makes a folder of a tree upload (a remote path in the current remote folder), learning
    // from it whether the server keeps names that are not UTF-8.
    void CreateTreeFolder(const std::string& path, ProgressEvent* callback);

    // Removes an upload's leftover after a failure or a stop: a server that stopped answering is
    // waited on briefly, and once only in the session. False when the file stays.
    bool RemoveLeftover(const std::string& name);
    bool m_leftoversUnanswered = false;

    std::vector<PendingReplacement> m_pending;
    struct NotMade {
        std::string name, line;
    };
    std::vector<NotMade> m_notMade;
    bool m_deferReplacements = false;

    std::optional<IncompleteUpload> m_incomplete;
    Ftp2 m_engine;
    int m_proxyMethod = 0;
    int m_proxyPort = 21;
    std::string m_proxyHost;
    std::string m_proxyUser;
    std::string m_proxyPassword;
};
