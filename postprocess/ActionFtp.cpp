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

void CActionFtp::logFailedUpload(std::u16string_view local, std::u16string_view reason)
{
    LogError(u"%s: Failed to FTP %s to %s because: %s", GetName(), local, hostName(), reason);
    noteFailure(FormatText(u"%s (uploading %s to %s)", m_cancelled ? std::u16string(kStopped) : shortReason(m_ftp), local,
        hostName()));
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
        const std::u16string reason = errorText();
        LogError(u"%s: Failed to connect to %s because: %s", name, hostName(), reason);
        NoteFailureReason(FormatText(u"%s (connecting to %s, port %d)", shortReason(m_ftp), hostName(), settings.port));
        return RESULT_FTP_ERROR;
    }
    if (!m_ftp.ChangeRemoteDir(ToAnsiText(settings.destinationDir).c_str())) {
        const std::u16string reason = errorText();
        LogError(u"%s: Failed to change directory to %s on host %s because: %s", name, settings.destinationDir, hostName(),
            reason);
        NoteFailureReason(
            FormatText(u"%s (changing to the folder %s on %s)", shortReason(m_ftp), settings.destinationDir, hostName()));
        m_ftp.Disconnect();
        return RESULT_FTP_ERROR;
    }
    return RESULT_SUCCESS;
}

int CActionFtp::UploadFolderTree(std::u16string_view folder)
{
    if (!m_ftp.IsConnected()) {
        logFailedUpload(folder, u"the connection to the server is closed");
        return RESULT_FTP_ERROR;
    }
    // Its success is told once its new copies are in place.
    if (m_ftp.PutTree(ToComponentPath(folder).c_str()))
        return RESULT_SUCCESS;
    logFailedUpload(folder, m_cancelled ? std::u16string(kStopped) : errorText());
    return RESULT_FTP_ERROR;
}

int CActionFtp::UploadOneFile(std::u16string_view file, std::u16string_view remoteNameGiven)
{
    if (!m_ftp.IsConnected()) {
        logFailedUpload(file, u"the connection to the server is closed");
        return RESULT_FTP_ERROR;
    }
    std::u16string local(file);
    if (!PathFileExistsW(local.c_str()) || PathIsDirectoryW(local.c_str())) {
        logFailedUpload(file, SingleLineText(SystemErrorTextW(ERROR_FILE_NOT_FOUND)));
        return RESULT_INVALID_FILE;
    }
    // A single file announces no start of its own: its progress is named here.
    std::u16string remoteName = remoteNameGiven.empty() ? GetFileNamePart(local) : std::u16string(remoteNameGiven);
    m_currentFile = remoteName;
    if (m_ftp.PutFile(ToComponentPath(local).c_str(), ToComponentPath(remoteName).c_str()))
        return RESULT_SUCCESS;
    // A transfer ended by a stop failed for no fault of the server's: the protocol's words for
    // the cut (a missing final reply) would read as one (D488).
    logFailedUpload(file, m_cancelled ? std::u16string(kStopped) : errorText());
    return RESULT_FTP_ERROR;
}

int CActionFtp::putInPlace(const std::vector<Upload>& uploads, bool tree)
{
    // After a stop no earlier copy is replaced (D450); the new copies that waited count as not
    // uploaded.
    if (m_cancelled) {
        m_ftp.DropReplacements();
        return int(m_ftp.ReplacementsNotMade().size());
    }
    if (m_ftp.CommitReplacements())
        return 0;
    const std::vector<std::string> notMade = m_ftp.ReplacementsNotMade();
    // Stopped between the files: the rest keep their earlier copies, and the stop's line counts them.
    if (m_cancelled)
        return int(notMade.size());
    // Each file whose new copy did not take the earlier one's place is named, with its own
    // reason, in upload order (D489).
    const std::vector<std::string> lines = m_ftp.ReplacementLinesNotMade();
    for (std::size_t i = 0; i < notMade.size(); ++i) {
        std::u16string shown = tree && !uploads.empty() ? uploads.front().local : Utf8ToUtf16(notMade[i]);
        for (const Upload& upload : uploads)
            if (!tree && ToComponentPath(upload.remote) == notMade[i]) {
                shown = upload.local;
                break;
            }
        // The component's own line for the file, read as its log is.
        TvString line;
        line.SetUtf8(lines[i].c_str());
        const std::u16string reason = SingleLineText(FromTvString(line));
        LogError(u"%s: Failed to FTP %s to %s because: %s", GetName(), shown, hostName(), reason);
        noteFailure(FormatText(u"%s (putting %s in place on %s)", reason, shown, hostName()));
    }
    if (notMade.empty()) {
        // The component named none: the failure is told all the same.
        LogError(u"%s: Failed to put the uploads in place on %s because: %s", GetName(), hostName(), errorText());
        noteFailure(FormatText(u"%s (putting the uploads in place on %s)", shortReason(m_ftp), hostName()));
        return 1;
    }
    return int(notMade.size());
}

int CActionFtp::PostProcess()
{
    if (GetStack() && GetStack()->IsPreview())
        return RESULT_SUCCESS;
    m_cancelled = false;
    m_failureNoted = false;
    const std::u16string name = GetName();

    PostProcessOutput output = SelectPostProcessOutput(*this);
    if (output.kind == PostProcessOutput::COLLECTED_FILES && output.files.empty())
        return NothingToDeliver();
    if (output.kind == PostProcessOutput::COLLECTED_FILES)
        LogMessage(u"%s: FTPing all in-process actions output files", name);
    report(LoadStringText(238), 0, 0);
    // The reply to that report is not looked at.
    m_cancelled = false;
    int result = ConnectAndChangeFolder();
    if (result != RESULT_SUCCESS)
        return result;
    // Earlier copies on the server are replaced once the uploads are through, and not at all after
    // a stop (D450).
    m_ftp.DeferReplacements(true);

    // What goes up: the previous action's output alone (a folder as one tree), else every
    // collected file under a name of its own (D191).
    std::vector<Upload> uploads;
    bool tree = false;
    if (output.kind == PostProcessOutput::PREVIOUS_FOLDER) {
        LogMessage(u"%s: FTPing directory from previous Post-Process action: %s", name, output.path);
        uploads.push_back({ output.path, std::u16string() });
        tree = true;
    } else if (output.kind == PostProcessOutput::PREVIOUS_FILE) {
        LogMessage(u"%s: FTPing file from previous Post-Process action: %s", name, output.path);
        uploads.push_back({ output.path, GetFileNamePart(output.path) });
    } else {
        const std::vector<DeliveryName> remoteNames = DistinctDeliveryNames(output.files);
        for (std::size_t i = 0; i < output.files.size(); ++i) {
            const DeliveryName& remote = remoteNames[i];
            if (remote.sameNameAs >= 0 && PathFileExistsW(output.files[i].c_str()))
                LogMessage(u"%s: %s has the file name of %s; it is uploaded as %s", name, output.files[i],
                    output.files[std::size_t(remote.sameNameAs)], remote.name);
            uploads.push_back({ output.files[i], remote.name });
        }
    }

    // Every file is tried, so one bad file costs only itself; the action fails when any is missing.
    int notUploaded = 0;
    int firstResult = RESULT_SUCCESS;
    for (std::size_t i = 0; i < uploads.size() && !m_cancelled; ++i) {
        const int code = tree ? UploadFolderTree(uploads[i].local) : UploadOneFile(uploads[i].local, uploads[i].remote);
        if (code == RESULT_SUCCESS)
            continue;
        ++notUploaded;
        if (firstResult == RESULT_SUCCESS)
            firstResult = code;
        if (m_cancelled)
            notUploaded += int(uploads.size() - i - 1);
    }
    int notInPlace = 0;
    if (firstResult != RESULT_SUCCESS && uploads.size() == 1) {
        // A tree that failed replaces none of its earlier copies (D450).
        m_ftp.DropReplacements();
    } else {
        notInPlace = putInPlace(uploads, tree);
        // A tree is one upload here: any of its files left out of place leaves it not whole.
        notUploaded += tree ? std::min(notInPlace, 1) : notInPlace;
    }
    // Hidden copies the server would not delete: the user's to know though nothing failed (D531).
    for (const std::string& note : m_ftp.SessionNotes())
        LogMessage(u"%s: %s", name, Utf8ToUtf16(note));
    m_ftp.Disconnect();

    // A stop reads the same whatever the number of files, and whether it was heard during a
    // transfer or between the files of the commit: the run was stopped, nothing failed (D488).
    if (m_cancelled) {
        if (tree)
            LogError(notUploaded > 0 ? u"%s: Upload stopped by the user; %s was not uploaded whole"
                                     : u"%s: Upload stopped by the user; %s was uploaded whole before the stop",
                name, uploads.front().local);
        else
            LogError(u"%s: Upload stopped by the user; %d of %d files were not uploaded", name, notUploaded,
                int(uploads.size()));
        noteFailure(u"upload stopped by the user");
        return RESULT_USER_CANCELLED;
    }
    if (notUploaded == 0) {
        if (tree)
            LogMessage(u"%s: Successul FTP of %s", name, uploads.front().local);
        return RESULT_SUCCESS;
    }
    // Files that went up but not in place are counted with the others, as after a stop (D489).
    if (notInPlace > 0 && !tree)
        LogError(u"%s: %d of %d files were not uploaded", name, notUploaded, int(uploads.size()));
    return firstResult != RESULT_SUCCESS && uploads.size() == 1 ? firstResult : RESULT_FTP_ERROR;
}
