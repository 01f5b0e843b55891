#pragma once
// The public FTP client: connect, change to a remote folder, upload a file or a folder tree.

#include "components/foundation/TvObject.h"
#include "components/net/ftp/TvFtpProgress.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ClsFtp2;
class TvString;

// What a file the last PutFile or PutTree sent may have left on the server, when the server did
// not confirm it (its STOR or APPE was sent, and no positive final reply came after an orderly
// end of its data):
//   Cut: fewer bytes than the file's may have left, or the file changed while it was sent
//        (sourceFailure says so; totalBytes is then -1, as for a size not known: no size
//        describes what left); bytesSent is the most the server can hold, never below it.
//   Refused: every byte left, and the server refused the file after its data.
//   Unconfirmed: every byte may be there, but the server did not confirm it. Where every byte
//        was sent and only the final reply is missing (or its yes came after the data
//        connection's reset: dataReset), PutFile counts the upload as done (true), and a tree goes
//        on with the next file unless the reply was given up, which ends the connection; a send
//        cut short still fails.
//   Unread: nothing was sent, not even its STOR: it could not be opened, its first read failed,
//        or it had changed by then (sourceFailure says why; totalBytes is then -1), and a copy
//        the server had is untouched.
// A STOR refused by the server's first reply (4xx, 5xx, before any data), or whose data connection
// the server refused as it opened (425, 522), leaves none, and so does a file refused before its
// STOR. remoteName is PutFile's remote name as given, or the
// file's remote path in a tree.
enum class TvFtpFate { Cut, Refused, Unconfirmed, Unread };
// Why the connection to the server ended, as far as this side knows (Unknown while it holds, and
// where nothing said why).
enum class TvFtpConnectionEnd { Unknown, ReplyGivenUp, ReplyTooLong, ClosedByServer, ResetByServer };
struct TvFtpIncompleteUpload {
    std::string remoteName;
    long long bytesSent = 0;
    long long totalBytes = 0; // -1 where no size is known to describe the file (see Cut)
    TvFtpFate fate = TvFtpFate::Cut;
    bool dataReset = false; // its data connection was reset before the server's reply
    // Why the local file could not be sent whole ("cannot read ...", "... changed while it was
    // sent", "... changed before it was sent"), if so.
    std::string sourceFailure;
    bool sourceChanged = false; // it changed before or while it was sent (sourceFailure says which)
};

// A folder of a tree that could not be listed (its path without a closing '/'), and why.
struct TvFtpUnlistedFolder {
    std::string path;
    std::string reason;
};

class TvFtp2 : public TvObject {
public:
    TvFtp2();
    ~TvFtp2() override;

    void SetCallback(TvFtpProgress* callback) { m_callback = callback; }
    void SetHostname(const char* host);
    void GetHostname(TvString& out);
    void SetPort(int port);
    void SetUsername(const char* user);
    void SetPassword(const char* password);
    void SetPassive(bool passive);
    // AUTH TLS before the login when the server announces it in FEAT (off by default).
    void SetAuthTlsWhenOffered(bool on);
    bool Connect();
    bool Disconnect();
    // Asks the server (NOOP); the callback's AbortCheck can stop the wait for its answer.
    bool IsConnected();
    TvFtpConnectionEnd ConnectionEnd();
    // The last Connect, ChangeRemoteDir, PutFile or PutTree failed at a step that found the
    // connection ended, or ended it, with no file of its own to blame (a file cut, refused or not
    // read is one of IncompleteUploads): ConnectionEnd says why it failed.
    bool FailedForTheConnection() const;
    bool ChangeRemoteDir(const char* dir);
    bool PutFile(const char* localPath, const char* remoteName);
    bool PutTree(const char* localDir);
    // How often a transfer that makes no headway (a server that stops reading) still asks the
    // callback's AbortCheck; 0 never.
    void SetHeartbeatMs(int ms);
    // The last of IncompleteUploads, if any.
    std::optional<TvFtpIncompleteUpload> LastIncompleteUpload() const;
    // Each file of the last PutFile or PutTree the server did not confirm, in upload order.
    std::vector<TvFtpIncompleteUpload> IncompleteUploads() const;
    // The server's first answer refused the last file whose STOR the last PutFile or PutTree sent:
    // none of it reached the server, whose copy is untouched, also where a stop came meanwhile.
    bool LastFileRefused() const;
    // A tree ends at its first failed step: the files the last PutTree did not send for it (the
    // file it stopped at where none of it was sent, and every file after that step in its walk).
    int TreeFilesNotSent() const;
    // The folders that count could not list, none of whose files it holds: each folder and why.
    std::vector<TvFtpUnlistedFolder> TreeFoldersNotListed() const;
    void GetLastErrorText(TvString& out);

    // The implementation, for settings the public surface does not carry (tests, TLS).
    ClsFtp2& Impl() { return *m_impl; }

private:
    std::string Text(const char* text) const;

    std::unique_ptr<ClsFtp2> m_impl;
    TvFtpProgress* m_callback = nullptr;
    bool m_utf8 = false;
};
