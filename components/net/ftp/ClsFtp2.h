#pragma once
// The API-level FTP client: each public operation logged in its own context, with a progress
// monitor over the caller's callback; also the upload of a whole local directory tree.

#include "components/foundation/ClsBase.h"
#include "components/net/ftp/Ftp2.h"

#include <optional>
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
    // why (when given): the server's refusal, or this side's reason where nothing was asked.
    bool ChangeRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs = false,
        std::string* why = nullptr);
    bool CreateRemoteDir(const std::string& dir, ProgressEvent* callback, bool nested, bool asIs = false,
        std::string* why = nullptr);
    bool GetCurrentRemoteDir(std::string& dir, ProgressEvent* callback, bool nested);
    int GetRemoteEntryCount(ProgressMonitor* monitor);
    // STOR of the name itself: what arrived stays, also after a failure or a stop. Progress
    // reaches 100 only once the server confirmed the file (D485).
    bool PutFile(const std::string& localPath, const std::string& remoteName, ProgressEvent* callback, bool nested);
    // Modes: 0 upload every file, 1 only missing ones, 2 missing or not older, 3 only existing ones.
    // Ends at the first failed upload, or at a folder it cannot list; what went up before stays.
    bool PutTree(const std::string& localDir, std::string& plan, bool planOnly, int mode, ProgressEvent* callback);

    // A file the last PutFile or PutTree sent without the server's confirmation: its STOR was
    // sent and not refused by the server's first reply nor its data connection refused, and no
    // positive final reply came after an orderly end of its data. fate says what it may have
    // left (never kUploaded; kNothingSent only for a file not sent because its first read failed,
    // sourceFailure saying why); bytesSent is never below what the server holds.
    struct IncompleteUpload {
        std::string remoteName;
        long long bytesSent = 0, totalBytes = 0;
        Ftp2::UploadFate fate = Ftp2::UploadFate::kCut;
        bool dataReset = false; // its data connection was reset before the server's reply
        std::string sourceFailure; // why its source could not be read, when it could not
        bool sourceChanged = false; // it changed before or while it was sent
    };
    // Every such file of the last call, in upload order (a tree goes on after one not confirmed
    // while its connection holds).
    const std::vector<IncompleteUpload>& IncompleteUploads() const { return m_incomplete; }
    std::optional<IncompleteUpload> LastIncompleteUpload() const
    {
        return m_incomplete.empty() ? std::nullopt : std::optional<IncompleteUpload>(m_incomplete.back());
    }
    // The server's first answer refused the last file the last PutFile or PutTree sent the STOR of:
    // it made no file of it, and a copy it had is untouched (also where a stop came meanwhile).
    bool LastFileRefused() const { return m_lastRefused; }
    // The last Connect, ChangeRemoteDir, PutFile or PutTree failed at a step that found the control
    // connection ended, or ended it, with no file of its own to blame (a file cut, refused or not
    // read is one of IncompleteUploads): what ended the connection (Ftp2::LastConnectionEnd) is why
    // it failed. A Connect only where that end was recorded: a connection never made, or closed
    // here for another cause (a TLS handshake, a greeting), has its own reason.
    bool FailedForTheConnection() const { return m_failedForTheConnection; }
    // The files the last PutTree did not send because it stopped at a failed step: the file it
    // stopped at where none of it was sent, and every file after that step in its walk.
    int TreeFilesNotSent() const { return m_treeFilesNotSent; }
    // A folder the count of TreeFilesNotSent could not list: none of its files is counted, as none
    // is known (D746). The folder (without a closing '/') and why, as words that follow others.
    struct UnlistedFolder {
        std::string path;
        std::string reason;
    };
    const std::vector<UnlistedFolder>& TreeFoldersNotListed() const { return m_treeFoldersUnlisted; }

    static constexpr int kComponentCode = 0;

private:
    bool UploadDecision(int mode, const std::string& name, const std::string& localPath);
    // The engine's upload, noting the file it may have left cut (`shownName` as the caller names it).
    bool Upload(const std::string& name, const std::string& shownName, const std::string& localPath,
        ProgressMonitor* monitor);
    // After a failed step: whether the connection's end failed it (FailedForTheConnection).
    void NoteFailedStep(bool fileNamed);

    std::vector<IncompleteUpload> m_incomplete;
    bool m_lastRefused = false;
    // A folder step of the tree under way heard a stop.
    bool m_stopHeard = false;
    bool m_failedForTheConnection = false;
    int m_treeFilesNotSent = 0;
    std::vector<UnlistedFolder> m_treeFoldersUnlisted;
    Ftp2 m_engine;
    int m_proxyMethod = 0;
    int m_proxyPort = 21;
    std::string m_proxyHost;
    std::string m_proxyUser;
    std::string m_proxyPassword;
};
