#pragma once
// Uploads the run's output into one folder of an FTP server: the previous post-process action's
// output when it is on disk (an archive, or a gallery folder as a tree), else every collected
// output file. Upload progress goes to the run's progress window, whose "stop" cancels the
// transfer and the rest of the upload.

#include "components/net/ftp/TvFtp2.h"
#include "components/net/ftp/TvFtpProgress.h"
#include "engine/Action.h"
#include "postprocess/PostProcessDialogs.h"

#include <string>
#include <string_view>
#include <vector>

class CActionFtp : public CPostProcessAction, public TvFtpProgress {
public:
    CActionFtp();

    std::u16string GetTypeKey() const override { return u"builtin_ftp"; }
    std::u16string GetName() const override;
    std::u16string GetDescription() const override;
    bool Validate(std::vector<std::u16string>& problems) override;
    bool ShowPropertyDialog(int targetKind, HWND parent) override;
    // 0; 13 when the connection, the login, the change of folder, or the upload of the previous
    // action's output failed; 2 when that one file is missing; 14 when the user stopped it. Every
    // collected file is tried until a stop, and the result stays 0 whatever their own: each one
    // not uploaded is left out (GetLeftOut) and the run counts it (D569). A file the server did
    // not confirm is no failure either: the run names it apart (D598). With nothing to deliver,
    // it connects, changes folder and disconnects (D570).
    int PostProcess() override;
    // After files not all uploaded: "2 files not uploaded by FTP (<what the server may hold of
    // them>)", "1 file not confirmed by the FTP server (...)"; the detail names each file and why.
    std::u16string UndeliveredSummary() const override { return m_undeliveredSummary; }
    std::u16string UndeliveredDetail() const override { return m_undeliveredDetail; }

    // Relays the percentage to the progress window; its "stop" aborts the transfer.
    void PercentDone(int percent, bool* abort) override;
    // After a stop every further abort check answers abort.
    void AbortCheck(bool* abort) override;
    // The file a tree upload starts (its remote path, UTF-8) names the progress reports.
    void BeginUploadFile(const char* path, bool* skip) override;

    int ConnectAndChangeFolder();
    int UploadFolderTree(std::u16string_view folder);
    // Under `remoteName`, or the file's own name when it is empty.
    int UploadOneFile(std::u16string_view file, std::u16string_view remoteName = {});

protected:
    ~CActionFtp() override;

private:
    FtpDialogValues readSettings();
    void writeSettings(const FtpDialogValues& settings);
    std::u16string hostName();
    std::u16string errorText();
    // After an upload call that did not end with every file confirmed: its line in the log
    // (`reason`, and what the server may hold of each file the call sent), the files' fates, and
    // for a failed call (not `done`) its reason for the run's closing line. Sets m_lastFailure and
    // m_lastUnconfirmed.
    void noteUploadEnd(std::u16string_view local, std::u16string_view reason, bool done, bool sent);
    // Why a file after the connection ended was not tried.
    std::u16string_view notConnected();
    // Why the client's last upload call failed, as its line in the log says it: the stop, or the
    // client's words.
    std::u16string stoppedOrReason();
    // Why the client's last call failed, short: what ended the connection where that failed it.
    std::u16string connectionOrReason();
    // The words for what a file sent without the server's confirmation may have left there.
    std::u16string fateWords(const TvFtpIncompleteUpload& file);
    // The run's words for what the stop or the failures left, with the files named on the server.
    std::u16string namedOnServer() const;
    // Keeps `reason` for the run's closing line unless an earlier failure of this run has one.
    void noteFailure(std::u16string_view reason);
    // Sends a progress report and keeps it, so that an abort check can ask it again.
    void report(std::u16string_view text, int done, int total);

    static constexpr int kHeartbeatMs = 200;
    // Why a transfer ended when the user stopped it.
    static constexpr std::u16string_view kStopped = u"the upload was stopped by the user";
    struct Reported {
        std::u16string text;
        int done = 0;
        int total = 0;
    };
    Reported m_reported;

    TvFtp2 m_ftp;
    std::u16string m_currentFile;
    bool m_cancelled = false;
    bool m_failureNoted = false;
    // What each file sent without the server's confirmation may have left there, in upload
    // order: the one account the log, the row, the closing line and the window's status read
    // (D600). words: "p2.jpg on the server was cut: ...".
    struct ServerCopy {
        TvFtpFate fate;
        std::u16string words;
        // Counted apart as done: its call returned true. A failed one is among those not uploaded.
        bool unconfirmed = false;
        // Told apart within its fate: an unconfirmed file whose data connection was reset before
        // the server's reply, an unread file that changed before it was sent.
        bool apart = false;
    };
    std::vector<ServerCopy> m_serverCopies;
    // The last upload call: whether it ended with a file not confirmed (and none worse), and its
    // reason with what it left.
    bool m_lastUnconfirmed = false;
    std::u16string m_lastFailure;
    std::u16string m_undeliveredSummary;
    std::u16string m_undeliveredDetail;
};
