#pragma once
// One FTP session: the control connection, the reply reader, logins, data connections, uploads
// and the kept listing of the current remote directory. Failures are false results with their
// reasons in the caller's log. One thread at a time.

#include "components/net/Socket2.h"
#include "platform/base/Time.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DataSource;
class LogBase;
class ProgressMonitor;

struct FtpEntry {
    std::string name; // UTF-8
    bool isDirectory = false;
    bool isLink = false;
    std::int64_t size = 0;
    FILETIME lastWrite {};
    FILETIME creation {};
    FILETIME lastAccess {};
};

class Ftp2 {
public:
    // The words a step logs when it finds no working connection.
    static constexpr const char* kNotConnected = "Not connected to the FTP server.";

    Ftp2();
    ~Ftp2();
    Ftp2(const Ftp2&) = delete;
    Ftp2& operator=(const Ftp2&) = delete;

    // Settings.
    std::string Hostname;
    int Port = 21;
    std::string Username = "anonymous";
    std::string Password = "quon";
    std::string Account;
    bool Passive = false;
    bool TransferTypeImage = true;
    bool ImplicitSsl = false;
    bool AuthTls = false;
    bool AuthSsl = false;
    // Before a login over a plain connection: FEAT, and AUTH TLS when the server announces it, so
    // the password never crosses a connection the server offers to protect (certificate verified;
    // a failure ends the connect).
    bool AuthTlsWhenOffered = false;
    const TlsClientCertificate* ClientCertificate = nullptr;
    int ConnectTimeout = 60;
    int IdleTimeoutMs = 60000;
    int HeartbeatMs = 0;
    int ActivePortRangeStart = 0;
    int ActivePortRangeEnd = 0;
    bool SystAfterLogin = true;
    bool FeatAfterLogin = true;
    bool RestartNextUpload = false;
    std::uint32_t AllocateSize = 0;
    std::string CommandCharset = "ansi";
    std::string ListPattern = "*";
    bool SessionLogEnabled = false;

    // Session state.
    bool SecureControl = false;
    bool TypeImageInForce = false;
    std::string SystemType;
    bool Bsd44Server = false;
    std::string Features;
    bool HasMlst = false;
    DWORD UploadRate = 0;
    std::uint64_t BytesSent = 0;
    std::string SessionLog;

    // Certificate checks of the control connection, handed on to every data connection.
    Socket2& Control() { return m_control; }

    bool ConnectDirect(LogBase& log, ProgressMonitor* monitor);
    bool ConnectToProxy(const std::string& proxyHost, int proxyPort, LogBase& log, ProgressMonitor* monitor);
    bool Login(LogBase& log, ProgressMonitor* monitor);
    // Methods 1-5 of logging in through an FTP proxy; the target is Hostname and Port.
    bool ProxyLogin(int method, const std::string& proxyUser, const std::string& proxyPassword, LogBase& log,
        ProgressMonitor* monitor);
    // USER, PASS and on 332 ACCT with the texts given; neither user nor password may be empty.
    // maskAccount keeps the account out of the transcript when it carries a password.
    bool LoginWith(const std::string& user, const std::string& password, const std::string& account, LogBase& log,
        ProgressMonitor* monitor, bool maskAccount = false);
    bool Syst(std::string& out, LogBase& log, ProgressMonitor* monitor);
    bool Feat(std::string& out, LogBase& log, ProgressMonitor* monitor);
    // FEAT, then AUTH TLS when announced; true also when nothing was announced.
    bool AuthTlsIfOffered(LogBase& log, ProgressMonitor* monitor);
    void Quit(LogBase& log, ProgressMonitor* monitor);
    bool IsConnected(ProgressMonitor* monitor);
    // Why the control connection ended, as far as this side knows: kUnknown while it holds, and
    // where nothing said why (a send that failed on it).
    enum class ConnectionEnd {
        kUnknown,
        kGivenUp, // closed here: a reply did not come (or end) in time
        kTooLong, // closed here: a reply was over its limit
        kClosedByServer,
        kResetByServer,
    };
    ConnectionEnd LastConnectionEnd() const { return m_connectionEnd; }

    bool MakeDirectory(const std::string& path, LogBase& log, ProgressMonitor* monitor);
    bool ChangeDirectory(const std::string& path, LogBase& log, ProgressMonitor* monitor);
    bool PrintWorkingDirectory(std::string& path, LogBase& log, ProgressMonitor* monitor);
    bool Noop(LogBase& log, ProgressMonitor* monitor);
    bool Size(const std::string& name, std::string& size, LogBase& log, ProgressMonitor* monitor);
    bool Restart(const std::string& offset, LogBase& log, ProgressMonitor* monitor);
    bool Allo(std::string& reply, LogBase& log, ProgressMonitor* monitor);
    bool SendRawCommand(const std::string& command, std::string& reply, LogBase& log, ProgressMonitor* monitor);
    bool SetTransferType(LogBase& log, ProgressMonitor* monitor);

    bool UploadFile(const std::string& remoteName, const std::string& localPath, ProgressMonitor* monitor,
        LogBase& log);
    // What the last upload left on the server, as far as this side can know.
    enum class UploadFate {
        kNothingSent, // no STOR (or APPE) was sent, or the server refused it or its data connection
        kUploaded, // the server confirmed it
        kRefused, // every byte left, and the server refused it after its data
        kCut, // fewer bytes than the file's may have left: at most LastUploadSent
        kUnconfirmed, // it may be whole or not: the server did not confirm it
    };
    // kNoDataConnection: a no saying the data connection was never opened or secured (425, 522):
    // none of the data reached the file where none left, else it counts as any other no.
    enum class FinalReply { kNone, kPositive, kNegative, kNoDataConnection };
    // The one rule (D596): from the most bytes that can have left (sent), the file's size (-1
    // when not known), whether every byte is known to have left (the socket's queue read empty)
    // and the final reply read after an orderly close of the data connection (a yes after a
    // reset confirms nothing; a no answers the transfer only where every byte left).
    static UploadFate JudgeUpload(std::int64_t sent, std::int64_t size, bool allLeft, FinalReply reply);
    UploadFate LastUploadFate() const { return m_uploadFate; }
    // The server's first answer to the last upload's STOR (or APPE) refused it: it made no file of
    // it.
    bool LastUploadRefused() const { return m_uploadRefused; }
    // The last upload's data connection was reset (or broke) before the server's final reply.
    bool LastUploadReset() const { return m_uploadReset; }
    // The bytes of the last upload that left this side (over TLS, in whole records), never below
    // what the server holds (D560), and the file's size (-1 when not known, and for a file that
    // changed while it was sent: the size it began with describes no file the bytes came from).
    std::int64_t LastUploadSent() const { return m_uploadSent; }
    std::int64_t LastUploadSize() const { return m_uploadSourceChanged ? -1 : m_uploadSize; }
    // Why the last upload's source could not be sent whole ("cannot read <path>: <reason>", "<path>
    // changed while it was sent", "<path> changed before it was sent" for one not sent at all),
    // empty when its reads did not fail and the file was as at their start when they ended.
    const std::string& LastUploadSourceFailure() const { return m_uploadSourceFailure; }
    // The last upload's source changed before or while it was sent (LastUploadSourceFailure says which).
    bool LastUploadSourceChanged() const { return m_uploadSourceChanged; }
    bool UploadFromSource(bool append, const std::string& remoteName, DataSource& source, ProgressMonitor* monitor,
        LogBase& log);
    bool ListDir(const std::string& pattern, bool allowMlsd, LogBase& log, ProgressMonitor* monitor,
        std::string& listing);

    // Reply reader. Discard flags: 1 "STOR ", 2 "APPE ", 4 "RETR ", 8 "LIST ". A reply given up
    // on its way (a time-out, its deadline) closes the connection; one a stop kept from being read
    // is read before the next command.
    bool ReadReply(int& code, std::string& text, LogBase& log, bool& positive, ProgressMonitor* monitor,
        int discardFlags);
    int LastReplyCode() const { return m_lastCode; }
    const std::string& LastReply() const { return m_lastReply; }

    // Listing cache.
    bool EnsureListing(ProgressMonitor* monitor, LogBase& log);
    void SetListPattern(const std::string& pattern);
    int GetEntryCount() const { return int(m_entries.size()); }
    const FtpEntry& Entry(int i) const { return m_entries[size_t(i)]; }
    int FindFileEntry(const std::string& name, bool caseSensitive) const;
    bool GetRemoteLastModified(const std::string& name, SYSTEMTIME& out) const;
    bool ListingValid() const { return m_listingValid; }
    // Detects the listing's format and parses it with that format's parser.
    void ParseListing(std::vector<std::string>& lines, LogBase& log);
    void ParseMlsdListing(const std::vector<std::string>& lines, LogBase& log);
    // The LIST formats this client reads. Detection may normalise the lines' blanks.
    enum ListingFormat { kUnknown, kUnix, kDos, kNetware, kVms, kBatches, kEdi };
    static ListingFormat DetectListingFormat(std::vector<std::string>& lines);
    void ParseUnixListing(const std::vector<std::string>& lines);
    void ParseDosListing(const std::vector<std::string>& lines);
    void ParseNetwareListing(const std::vector<std::string>& lines);
    void ParseVmsListing(const std::vector<std::string>& lines);
    void ParseBatchListing(const std::vector<std::string>& lines, LogBase& log);
    void ParseEdiListing(const std::vector<std::string>& lines, LogBase& log);

    // The six numbers of a PASV reply; false when malformed.
    static bool ParsePasvReply(const std::string& reply, std::string& host, int& port);
    // The port of an EPSV reply ("229 ... (|||port|)"); false when the reply holds none.
    static bool ParseEpsvReply(const std::string& reply, int& port);

private:
    // left: the whole line went to the server, also where a stop heard after it failed the send
    // (its answer is then read before the next command).
    bool SendCommand(const std::string& line, LogBase& log, ProgressMonitor* monitor, bool* left = nullptr);
    // The server's answer to a transfer cut short or to a command a stop left, read at most 5 s
    // (false when none came, and the connection is then closed, which the log tells as any read's);
    // a preliminary answer's final one is read after it, or with firstOnly left owed.
    bool ReadOwedReply(int& code, std::string& reply, LogBase& log, ProgressMonitor* monitor, bool firstOnly = false);
    // Closes the control connection without a word: a reply was given up on its way, or the
    // connection failed under it.
    void EndOutOfStep(LogBase& log, ConnectionEnd why);
    bool Command(const std::string& line, int& code, std::string& reply, LogBase& log, ProgressMonitor* monitor,
        int discardFlags = 15);
    // A failed command's reply (code) was the server's refusal: not none, and not its close (a 221,
    // D721), which refused nothing.
    bool Refused(int code) const { return code != -1 && m_control.IsConnected(); }
    bool ReadLine(Socket2& connection, const char* charset, std::string& line, LogBase& log,
        ProgressMonitor* monitor, bool* timedOut = nullptr, bool* aborted = nullptr, bool* closed = nullptr);
    bool HeartbeatAborted(LogBase& log, ProgressMonitor* monitor);
    // False, with the reason in the log, for a path the server would not get exactly as it is.
    bool EncodeArgument(const std::string& utf8, std::string& out, LogBase& log);
    void ParseFeatures(const std::string& text);
    bool AuthUpgrade(LogBase& log, ProgressMonitor* monitor);
    bool IsSecure() const { return SecureControl || ImplicitSsl; }
    bool FilezillaProtection(LogBase& log, ProgressMonitor* monitor);
    // Data connections check the server's certificate as the control connection does.
    void InheritCertificateChecks(Socket2& data) const;
    bool SetupDataConnection(std::unique_ptr<Socket2>& data, LogBase& log, ProgressMonitor* monitor);
    bool SetupPassiveDataConnection(std::unique_ptr<Socket2>& data, LogBase& log, ProgressMonitor* monitor);
    bool ConnectPassiveData(std::unique_ptr<Socket2>& data, const std::string& host, int port, LogBase& log,
        ProgressMonitor* monitor);
    bool SetupActiveDataConnection(LogBase& log, ProgressMonitor* monitor);
    // Waits for the server's active data connection, hearing the control connection meanwhile: the
    // preliminary reply is read as it comes (haveReply), a final one in place of the data
    // connection fails the wait (answered, the reply in code), and so does the connection's end.
    bool AcceptActive(std::unique_ptr<Socket2>& data, int discardFlags, bool listing, bool& haveReply,
        bool& answered, int& code, std::string& reply, LogBase& log, ProgressMonitor* monitor);
    bool ReceiveListing(const std::string& command, LogBase& log, ProgressMonitor* monitor, std::string& listing);
    // Forgets what the last upload left.
    void BeginUpload(std::int64_t sourceSize);
    // A file's source that knows, once its reads ended, whether the file was written meanwhile.
    class WatchedFile;
    // sourceSize is the source's length when known (a file), else -1: reads that end short of it
    // fail the upload, as does a file that changed while it was read (file, when the source is one).
    bool Upload(bool append, const std::string& remoteName, DataSource& source, std::int64_t sourceSize,
        const WatchedFile* file, ProgressMonitor* monitor, LogBase& log);
    void AddEntry(FtpEntry entry);
    void ClearListing();

    Socket2 m_control;
    Socket2 m_listen;
    UploadFate m_uploadFate = UploadFate::kNothingSent;
    bool m_uploadRefused = false;
    bool m_uploadReset = false;
    // A reply a stop kept from being read was not read yet.
    bool m_replyOwed = false;
    // Not 0: the reply is only looked for this long, and read again later when it has not begun;
    // one that has begun is read on with the idle time-out.
    DWORD m_lookMs = 0;
    // A reply the idle time-out found not begun is left owed, not given up: its caller waits for
    // it as an owed answer before the connection ends.
    bool m_graceOnIdle = false;
    ConnectionEnd m_connectionEnd = ConnectionEnd::kUnknown;
    // The verb of the last command sent on this connection, empty before the first: a 221 answers
    // only QUIT, or greets.
    std::string m_verbSent;
    std::int64_t m_uploadSent = 0;
    std::int64_t m_uploadSize = -1;
    std::string m_uploadSourceFailure;
    // The last upload's file changed while it was sent (its reads ended short of the size it began
    // with, or at a size or last write other than those).
    bool m_uploadSourceChanged = false;
    int m_lastCode = -1;
    std::string m_lastReply;
    std::vector<FtpEntry> m_entries;
    std::map<std::string, int> m_index;
    bool m_listingValid = false;
};

namespace ftptext {
// The text without white space at either end.
std::string Trimmed(const std::string& text);
// Well-formed UTF-8: no stray or overlong bytes, no surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string& text);
} // namespace ftptext
