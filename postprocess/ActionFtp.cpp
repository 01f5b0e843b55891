#include "postprocess/ActionFtp.h"

#include "components/foundation/TvString.h"
#include "engine/ActionStack.h"
#include "engine/LogFile.h"
#include "engine/ProgramData.h"
#include "engine/ResultCodes.h"
#include "engine/ToTvString.h"
#include "postprocess/PostProcessDialogs.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/base/Unicode.h"
#include "resources/MessageBox.h"
#include "resources/StringTable.h"

#include <algorithm>

CActionFtp::CActionFtp()
{
    SetPropertyString(u"kPropPassword", u"");
    MarkSecret(u"kPropPassword");
    SetPropertyString(u"username", u"");
    SetPropertyString(u"destinationdir", u"");
    SetPropertyString(u"ftphost", u"");
    SetPropertyInt(u"ftpport", 21);
    SetPropertyInt(u"passiveftp", 0);
    m_ftp.SetCallback(this);
}

CActionFtp::~CActionFtp() { m_ftp.SetCallback(nullptr); }

std::u16string CActionFtp::GetName() const { return LoadStringText(107); }
std::u16string CActionFtp::GetDescription() const { return LoadStringText(260); }

bool CActionFtp::Validate(std::vector<std::u16string>& problems)
{
    std::u16string user, folder, host;
    GetPropertyString(u"username", user);
    GetPropertyString(u"destinationdir", folder);
    GetPropertyString(u"ftphost", host);
    return AppendValidationProblems({ { user.empty(), 128 }, { folder.empty(), 129 }, { host.empty(), 130 } }, problems);
}

FtpDialogValues CActionFtp::readSettings()
{
    FtpDialogValues values;
    GetPropertyString(u"kPropPassword", values.password);
    GetPropertyString(u"username", values.username);
    GetPropertyString(u"destinationdir", values.destinationDir);
    GetPropertyString(u"ftphost", values.host);
    GetPropertyInt(u"ftpport", values.port);
    GetPropertyInt(u"passiveftp", values.passive);
    return values;
}

void CActionFtp::writeSettings(const FtpDialogValues& values)
{
    SetPropertyString(u"kPropPassword", values.password);
    SetPropertyString(u"username", values.username);
    SetPropertyString(u"destinationdir", values.destinationDir);
    SetPropertyString(u"ftphost", values.host);
    SetPropertyInt(u"ftpport", values.port);
    SetPropertyInt(u"passiveftp", values.passive);
}

bool CActionFtp::ShowPropertyDialog(int, HWND)
{
    FtpDialogValues values = readSettings();
    if (GetPostProcessPropertyDialogs().RunFtpDialog(values) != IDOK)
        return false;
    writeSettings(values);
    return true;
}

void CActionFtp::report(std::u16string_view text, int done, int total)
{
    m_reported = { std::u16string(text), done, total };
    CActionStack* stack = GetStack();
    if (!m_cancelled && stack && !stack->ReportProgress(text, this, done, total))
        m_cancelled = true;
}

void CActionFtp::PercentDone(int percent, bool* abort)
{
    report(m_currentFile, percent, 100);
    if (m_cancelled && abort)
        *abort = true;
}

void CActionFtp::AbortCheck(bool* abort)
{
    // A transfer that makes no headway sends no percentage: the last report is asked again, so a
    // stop reaches an upload to a server that stopped reading.
    if (!m_cancelled) {
        const Reported last = m_reported;
        report(last.text, last.done, last.total);
    }
    if (m_cancelled && abort)
        *abort = true;
}

void CActionFtp::BeginUploadFile(const char* path, bool*)
{
    m_currentFile = Utf8ToUtf16(path ? path : "");
}

std::u16string CActionFtp::hostName()
{
    TvString text;
    m_ftp.GetHostname(text);
    return FromTvString(text);
}

std::u16string CActionFtp::errorText()
{
    TvString text;
    m_ftp.GetLastErrorText(text);
    // Without the component's banner, which means nothing to the user.
    return ComponentErrorText(FromTvString(text));
}

namespace {
// Why the client's last call failed, short, for the window.
std::u16string shortReason(TvFtp2& ftp)
{
    TvString text;
    ftp.GetLastErrorText(text);
    std::u16string reason = ComponentFailureReason(FromTvString(text));
    return reason.empty() ? ComponentErrorText(FromTvString(text)) : reason;
}
}

void CActionFtp::noteFailure(std::u16string_view reason)
{
    // The closing line names the first file that failed, as the log's first line does.
    if (m_failureNoted)
        return;
    m_failureNoted = true;
    NoteFailureReason(reason);
}

namespace {
// 131072 -> "131,072".
std::u16string groupedDigits(long long value)
{
    const std::u16string digits = Utf8ToUtf16(std::to_string(value < 0 ? 0 : value));
    std::u16string text;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += u',';
        text += digits[i];
    }
    return text;
}
}

std::u16string_view CActionFtp::notConnected()
{
    // Why a file was not tried: what ended the connection before it, as the client knew it.
    switch (m_ftp.ConnectionEnd()) {
    case TvFtpConnectionEnd::ReplyGivenUp:
        return u"no working connection: it was closed here when a reply of the server did not come in time";
    case TvFtpConnectionEnd::ReplyTooLong:
        return u"no working connection: it was closed here when a reply of the server was too long";
    case TvFtpConnectionEnd::ResetByServer:
        return u"no working connection: the server reset it";
    case TvFtpConnectionEnd::ClosedByServer:
    case TvFtpConnectionEnd::Unknown:
        break;
    }
    return u"the connection to the server is closed";
}

std::u16string CActionFtp::stoppedOrReason()
{
    // A transfer ended by a stop failed for no fault of the server's: the protocol's words for the
    // cut (a missing final reply) would read as one (D488). A file the server refused at its STOR
    // is told in the server's words all the same: the stop did not keep it from the server.
    return m_cancelled && !m_ftp.LastFileRefused() ? std::u16string(kStopped) : errorText();
}

std::u16string CActionFtp::connectionOrReason()
{
    // A step the connection's end failed was refused by nobody: that end is its reason (D720).
    return m_ftp.FailedForTheConnection() ? std::u16string(notConnected()) : shortReason(m_ftp);
}

std::u16string CActionFtp::fateWords(const TvFtpIncompleteUpload& file)
{
    const std::u16string remote = SystemNameToUtf16(file.remoteName);
    // A file that could not be read whole says so with every verdict: that cause is the user's to
    // mend, not the server's.
    const std::u16string local = SystemNameToUtf16(file.sourceFailure);
    std::u16string text;
    switch (file.fate) {
    case TvFtpFate::Unread:
        return FormatText(u"%s was not sent: %s", remote, local);
    case TvFtpFate::Refused:
        text = FormatText(u"%s was refused by the server after its data: %s", remote, shortReason(m_ftp));
        break;
    case TvFtpFate::Unconfirmed:
        // Whatever the server answered, the reads that failed are why nobody can say it is whole.
        if (!local.empty())
            return FormatText(u"%s may be incomplete on the server: %s", remote, local);
        // A yes after a reset confirms nothing; the words say what happened.
        if (file.dataReset)
            return FormatText(u"%s may be incomplete on the server: its data connection was reset before the "
                              u"server's reply",
                remote);
        return FormatText(u"%s may be incomplete on the server: the server did not confirm it", remote);
    case TvFtpFate::Cut:
        // A file that changed while it was sent has no size to count against.
        text = file.totalBytes < 0
            ? FormatText(u"%s on the server was cut: at most %s bytes were sent", remote, groupedDigits(file.bytesSent))
            : FormatText(u"%s on the server was cut: at most %s of %s bytes were sent", remote,
                  groupedDigits(file.bytesSent), groupedDigits(file.totalBytes));
        break;
    }
    if (!local.empty())
        text += FormatText(u" (%s)", local);
    return text;
}

void CActionFtp::noteUploadEnd(std::u16string_view local, std::u16string_view reason, bool done, bool sent)
{
    // Bytes already sent stay on the server: what they may have left there is the user's to know.
    // The client decided each file's fate once; the words here only tell it (D596).
    std::u16string after;
    bool refused = false;
    m_lastUnconfirmed = false;
    for (const TvFtpIncompleteUpload& file : sent ? m_ftp.IncompleteUploads() : std::vector<TvFtpIncompleteUpload> {}) {
        const std::u16string words = fateWords(file);
        // Only a call that returned true counts its file as not confirmed and as done.
        m_lastUnconfirmed = done && file.fate == TvFtpFate::Unconfirmed;
        const bool apart = file.fate == TvFtpFate::Unconfirmed ? file.dataReset
            : file.fate == TvFtpFate::Unread                 ? file.sourceChanged
                                                             : false;
        m_serverCopies.push_back({ file.fate, words, m_lastUnconfirmed, apart });
        after += u"; " + words;
        refused = file.fate == TvFtpFate::Refused;
    }
    // A tree ends at its first failed step; the files it did not send for that are counted, as a
    // file left out is.
    const int notSent = sent && !done && !m_cancelled ? m_ftp.TreeFilesNotSent() : 0;
    std::u16string stoppedThere = notSent == 0 ? std::u16string()
        : notSent == 1 ? std::u16string(u"; the upload of the folder stopped there: 1 of its files was not sent")
                       : FormatText(u"; the upload of the folder stopped there: %d of its files were not sent", notSent);
    // A folder the count could not list gives no number: it is named with why (D746).
    for (const TvFtpUnlistedFolder& folder :
        sent && !done && !m_cancelled ? m_ftp.TreeFoldersNotListed() : std::vector<TvFtpUnlistedFolder> {}) {
        const std::u16string path = SystemNameToUtf16(folder.path);
        const std::u16string why = SystemNameToUtf16(folder.reason);
        stoppedThere += stoppedThere.empty()
            ? FormatText(u"; the upload of the folder stopped there: the files in %s were not sent, as it could not be "
                         u"listed (%s)",
                  path, why)
            : FormatText(u", nor those in %s, as it could not be listed (%s)", path, why);
    }
    // A call that returned true sent every file it tried: only the server's word is missing.
    if (done)
        LogError(u"%s: Sent %s to %s, not confirmed by the server because: %s%s", GetName(), local, hostName(), reason,
            after);
    else
        LogError(u"%s: Failed to FTP %s to %s because: %s%s%s", GetName(), local, hostName(), reason, after,
            stoppedThere);
    // The client's reason, short, where its call failed; else the one given. A refusal after the
    // data is said in the server's words once. A call that failed at a step that found the
    // connection ended, or ended it, says what ended it: the client's verdict, for a file's step
    // and a tree's folder step alike.
    std::u16string why = sent && !m_cancelled ? connectionOrReason() : std::u16string(reason);
    if (refused) {
        why = after.substr(2);
        after.clear();
    }
    m_lastFailure = why + after + stoppedThere;
    if (!m_cancelled && !done)
        noteFailure(FormatText(u"%s (uploading %s to %s)%s%s", why, local, hostName(), after, stoppedThere));
}

std::u16string CActionFtp::namedOnServer() const
{
    // The first few are named, the rest counted by what they left: a full disk cuts or refuses
    // every file of a run (D568).
    constexpr std::size_t kNamed = 3;
    std::u16string text;
    auto add = [&text](std::u16string_view part) { text += (text.empty() ? u"" : u"; ") + std::u16string(part); };
    for (std::size_t i = 0; i < m_serverCopies.size() && i < kNamed; ++i)
        add(m_serverCopies[i].words);
    struct Kind {
        TvFtpFate fate;
        bool apart;
        const char16_t* one;
        const char16_t* more;
    };
    static const Kind kinds[] = {
        { TvFtpFate::Cut, false, u"1 more on the server was cut", u"%d more on the server were cut" },
        { TvFtpFate::Unread, false, u"1 more was not sent: it could not be read",
            u"%d more were not sent: they could not be read" },
        { TvFtpFate::Unread, true, u"1 more was not sent: it changed before it was sent",
            u"%d more were not sent: they changed before they were sent" },
        { TvFtpFate::Refused, false, u"1 more was refused by the server after its data",
            u"%d more were refused by the server after their data" },
        { TvFtpFate::Unconfirmed, false, u"1 more may be incomplete on the server: the server did not confirm it",
            u"%d more may be incomplete on the server: the server did not confirm them" },
        { TvFtpFate::Unconfirmed, true,
            u"1 more may be incomplete on the server: its data connection was reset before the server's reply",
            u"%d more may be incomplete on the server: their data connections were reset before the server's "
            u"replies" },
    };
    for (const Kind& kind : kinds) {
        int more = 0;
        for (std::size_t i = kNamed; i < m_serverCopies.size(); ++i) {
            const ServerCopy& copy = m_serverCopies[i];
            more += copy.fate == kind.fate && copy.apart == kind.apart ? 1 : 0;
        }
        if (more > 0)
            add(more == 1 ? std::u16string(kind.one) : FormatText(kind.more, more));
    }
    return text;
}

int CActionFtp::ConnectAndChangeFolder()
{
    const FtpDialogValues settings = readSettings();
    m_ftp.SetHostname(ToAnsiText(settings.host).c_str());
    m_ftp.SetPort(settings.port);
    m_ftp.SetUsername(ToAnsiText(settings.username).c_str());
    m_ftp.SetPassword(ToAnsiText(settings.password).c_str());
    m_ftp.SetPassive(settings.passive != 0);
    m_ftp.SetHeartbeatMs(kHeartbeatMs);
    // The password never crosses a plain connection the server offers to protect (D45).
    m_ftp.SetAuthTlsWhenOffered(true);

    const std::u16string name = GetName();
    if (!m_ftp.Connect()) {
        // A stop heard while connecting ends the call as a failure of its own (D567).
        if (m_cancelled) {
            LogError(u"%s: Failed to connect to %s because: %s", name, hostName(), kStopped);
            return RESULT_USER_CANCELLED;
        }
        const std::u16string reason = errorText();
        LogError(u"%s: Failed to connect to %s because: %s", name, hostName(), reason);
        NoteFailureReason(FormatText(u"%s (connecting to %s, port %d)", connectionOrReason(), hostName(), settings.port));
        return RESULT_FTP_ERROR;
    }
    if (!m_ftp.ChangeRemoteDir(ToAnsiText(settings.destinationDir).c_str())) {
        if (m_cancelled) {
            LogError(u"%s: Failed to change directory to %s on host %s because: %s", name, settings.destinationDir,
                hostName(), kStopped);
            m_ftp.Disconnect();
            return RESULT_USER_CANCELLED;
        }
        const std::u16string reason = errorText();
        LogError(u"%s: Failed to change directory to %s on host %s because: %s", name, settings.destinationDir, hostName(),
            reason);
        NoteFailureReason(
            FormatText(u"%s (changing to the folder %s on %s)", connectionOrReason(), settings.destinationDir, hostName()));
        m_ftp.Disconnect();
        return RESULT_FTP_ERROR;
    }
    return RESULT_SUCCESS;
}

int CActionFtp::UploadFolderTree(std::u16string_view folder)
{
    if (!m_ftp.IsConnected()) {
        noteUploadEnd(folder, m_cancelled ? kStopped : notConnected(), false, false);
        return RESULT_FTP_ERROR;
    }
    const bool done = m_ftp.PutTree(ToComponentPath(folder).c_str());
    if (done && m_ftp.IncompleteUploads().empty()) {
        LogMessage(u"%s: Successul FTP of %s", GetName(), folder);
        return RESULT_SUCCESS;
    }
    noteUploadEnd(folder, stoppedOrReason(), done, true);
    // A tree that failed after a file not confirmed failed for a later one.
    if (!done)
        m_lastUnconfirmed = false;
    return done ? RESULT_SUCCESS : RESULT_FTP_ERROR;
}

int CActionFtp::UploadOneFile(std::u16string_view file, std::u16string_view remoteNameGiven)
{
    if (!m_ftp.IsConnected()) {
        noteUploadEnd(file, m_cancelled ? kStopped : notConnected(), false, false);
        return RESULT_FTP_ERROR;
    }
    std::u16string local(file);
    // A look refused (inside a folder that cannot be searched) says why, not "no such file" (D763).
    const DWORD attributes = GetFileAttributesW(local.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        const DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_NOT_FOUND;
        noteUploadEnd(file, SingleLineText(SystemErrorTextW(error)), false, false);
        return RESULT_INVALID_FILE;
    }
    // A single file announces no start of its own: its progress is named here.
    std::u16string remoteName = remoteNameGiven.empty() ? GetFileNamePart(local) : std::u16string(remoteNameGiven);
    m_currentFile = remoteName;
    const bool done = m_ftp.PutFile(ToComponentPath(local).c_str(), ToComponentPath(remoteName).c_str());
    if (done && m_ftp.IncompleteUploads().empty())
        return RESULT_SUCCESS;
    noteUploadEnd(file, stoppedOrReason(), done, true);
    return done ? RESULT_SUCCESS : RESULT_FTP_ERROR;
}

int CActionFtp::PostProcess()
{
    if (GetStack() && GetStack()->IsPreview())
        return RESULT_SUCCESS;
    m_cancelled = false;
    m_failureNoted = false;
    m_serverCopies.clear();
    m_lastUnconfirmed = false;
    m_undeliveredSummary.clear();
    m_undeliveredDetail.clear();
    const std::u16string name = GetName();

    // With nothing to deliver it still connects and changes folder, and replaces nothing (D570).
    PostProcessOutput output = SelectPostProcessOutput(*this);
    const bool collected = output.kind == PostProcessOutput::COLLECTED_FILES;
    if (collected)
        LogMessage(u"%s: FTPing all in-process actions output files", name);
    report(LoadStringText(238), 0, 0);
    // The reply to that report is not looked at.
    m_cancelled = false;

    // The previous action's output alone (a folder as one tree), else every collected file under
    // a name of its own (D191).
    struct Upload {
        std::u16string local;
        std::u16string remote;
    };
    std::vector<Upload> uploads;
    const bool tree = output.kind == PostProcessOutput::PREVIOUS_FOLDER;
    const std::vector<DeliveryName> remoteNames = DistinctDeliveryNames(output.files);
    if (tree)
        uploads.push_back({ output.path, std::u16string() });
    else if (!collected)
        uploads.push_back({ output.path, GetFileNamePart(output.path) });
    for (std::size_t i = 0; i < remoteNames.size() && collected; ++i)
        uploads.push_back({ output.files[i], remoteNames[i].name });
    // What a stop leaves untold without it: how many of the files did not go up (D488, D566).
    auto stopped = [&](int uploaded, int unconfirmed) {
        const int notUploaded = int(uploads.size()) - uploaded - unconfirmed;
        std::u16string left = !tree ? FormatText(u"%d of %d files were not uploaded", notUploaded, int(uploads.size()))
            : uploaded == 0         ? FormatText(u"%s was not uploaded whole", uploads.front().local)
                                    : FormatText(u"%s was uploaded whole before the stop", uploads.front().local);
        if (!tree && unconfirmed > 0)
            left += FormatText(u"; %d %s not confirmed by the server", unconfirmed, unconfirmed == 1 ? u"was" : u"were");
        LogError(u"%s: Upload stopped by the user; %s", name, left);
        const std::u16string named = namedOnServer();
        NoteFailureReason(named.empty() ? left : left + u"; " + named);
        return RESULT_USER_CANCELLED;
    };

    int result = ConnectAndChangeFolder();
    if (result == RESULT_USER_CANCELLED)
        return stopped(0, 0);
    if (result != RESULT_SUCCESS)
        return result;

    if (tree)
        LogMessage(u"%s: FTPing directory from previous Post-Process action: %s", name, output.path);
    else if (!collected)
        LogMessage(u"%s: FTPing file from previous Post-Process action: %s", name, output.path);
    for (std::size_t i = 0; i < remoteNames.size() && collected; ++i)
        if (remoteNames[i].sameNameAs >= 0 && PathFileExistsW(output.files[i].c_str()))
            LogMessage(u"%s: %s has the file name of %s; it is uploaded as %s", name, output.files[i],
                output.files[std::size_t(remoteNames[i].sameNameAs)], remoteNames[i].name);

    // Every file is tried, so one bad file costs only itself, until a stop: each later file would
    // be cut at its first byte (D488).
    int uploaded = 0;
    int unconfirmed = 0;
    int firstResult = RESULT_SUCCESS;
    for (std::size_t i = 0; i < uploads.size() && !m_cancelled; ++i) {
        m_lastUnconfirmed = false;
        const int code = tree ? UploadFolderTree(uploads[i].local) : UploadOneFile(uploads[i].local, uploads[i].remote);
        if (code == RESULT_SUCCESS) {
            // A file the server did not confirm is told apart: it may well be there (D598).
            ++(m_lastUnconfirmed ? unconfirmed : uploaded);
            continue;
        }
        if (firstResult == RESULT_SUCCESS)
            firstResult = code;
        if (collected && !m_cancelled)
            LeaveOut(uploads[i].local, m_lastFailure);
    }
    m_ftp.Disconnect();

    // A stop reads the same whatever the number of files: the run was stopped, nothing failed
    // (D488). What it may have left on the server is named with it (D565).
    if (m_cancelled)
        return stopped(uploaded, unconfirmed);
    if (!collected && firstResult != RESULT_SUCCESS)
        return firstResult;
    // The result of a single collected file does not change the action's: the run counts those
    // not uploaded as its problems, and the deliveries after it still run (D569). Nor does a
    // file the server did not confirm, the previous action's output too (D598).
    const int notUploaded = int(GetLeftOut().size());
    if (notUploaded == 0 && unconfirmed == 0)
        return RESULT_SUCCESS;
    // Files, not calls: a tree's call may leave several of them.
    const int unconfirmedFiles = int(std::count_if(
        m_serverCopies.begin(), m_serverCopies.end(), [](const ServerCopy& copy) { return copy.unconfirmed; }));
    std::u16string named = namedOnServer();
    // Files never tried because the connection had ended are told why, as the one before them is.
    const std::u16string_view why = notConnected();
    const int notTried = int(std::count_if(GetLeftOut().begin(), GetLeftOut().end(),
        [why](const LeftOutFile& file) { return file.reason == why; }));
    if (notTried > 0)
        named += (named.empty() ? u"" : u"; ")
            + (notTried == 1 ? FormatText(u"1 was not sent: %s", why) : FormatText(u"%d were not sent: %s", notTried, why));
    std::u16string summary;
    auto files = [](int count) { return FormatText(count == 1 ? u"%d file" : u"%d files", count); };
    if (notUploaded > 0)
        summary = FormatText(u"%s not uploaded by %s", files(notUploaded), name);
    if (unconfirmedFiles > 0)
        summary += (summary.empty() ? u"" : u", ") + FormatText(u"%s not confirmed by the %s server", files(unconfirmedFiles), name);
    m_undeliveredSummary = named.empty() ? summary : summary + u" (" + named + u")";
    std::u16string detail;
    for (const LeftOutFile& file : GetLeftOut())
        detail += (detail.empty() ? u"Not uploaded: " : u"; ") + file.path + u": " + file.reason;
    for (const ServerCopy& copy : m_serverCopies)
        if (copy.unconfirmed)
            detail += (detail.empty() ? u"" : u"; ") + copy.words;
    m_undeliveredDetail = detail;
    return RESULT_SUCCESS;
}
