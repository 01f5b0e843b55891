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

// The file the last PutFile or PutTree left possibly cut on the server: its STOR (or APPE) was
// sent but no positive final reply came (a stop, a broken connection, a refusal during the
// transfer). Empty when that call left no such file. bytesTaken counts as D485 does.
struct TvFtpIncompleteUpload {
    std::string remoteName;
    long long bytesTaken = 0;
    long long totalBytes = 0;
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
    bool IsConnected();
    bool ChangeRemoteDir(const char* dir);
    bool PutFile(const char* localPath, const char* remoteName);
    bool PutTree(const char* localDir);
    // How often a transfer that makes no headway (a server that stops reading) still asks the
    // callback's AbortCheck; 0 never.
    void SetHeartbeatMs(int ms);
    // Replacing uploads wait for CommitReplacements, or are removed by DropReplacements (ClsFtp2).
    void DeferReplacements(bool on);
    // Puts each waiting replacement in place, one file at a time, every one tried; before each the
    // callback's AbortCheck may stop it (the rest are dropped, their earlier copies kept). False
    // when any was not put in place; the error text names the first and why.
    bool CommitReplacements();
    void DropReplacements();
    // The remote names, as given to PutFile (or a tree's paths), that the last commit or drop did
    // not put in place, in upload order; the log has a line for each.
    std::vector<std::string> ReplacementsNotMade() const;
    // The log's line for each of them ("<name> was not put in place: <why>"), in the same order.
    std::vector<std::string> ReplacementLinesNotMade() const;
    // Lines of the session its user should read though nothing failed (ClsFtp2).
    std::vector<std::string> SessionNotes() const;
    std::optional<TvFtpIncompleteUpload> LastIncompleteUpload() const;
    void GetLastErrorText(TvString& out);

    // The implementation, for settings the public surface does not carry (tests, TLS).
    ClsFtp2& Impl() { return *m_impl; }

private:
    std::string Text(const char* text) const;

    std::unique_ptr<ClsFtp2> m_impl;
    TvFtpProgress* m_callback = nullptr;
    bool m_utf8 = false;
};
