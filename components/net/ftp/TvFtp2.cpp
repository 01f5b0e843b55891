/*
 * Forwards the public client's calls to the ClsFtp2 it owns and converts what crosses the border:
 * C strings to std::string, engine enums to public ones, internal records to public structs. Calls
 * that take a progress object wrap the current m_callback in a TvFtpCb on the stack, so a callback
 * set between two calls takes effect with the next one. Some settings go straight to the engine,
 * others through the implementation's own setters.
 */
#include "components/net/ftp/TvFtp2.h"

#include "components/foundation/TvString.h"
#include "components/foundation/XString.h"
#include "components/net/ftp/ClsFtp2.h"
#include "components/net/ftp/FtpCallback.h"

TvFtp2::TvFtp2()
    : m_impl(std::make_unique<ClsFtp2>())
{
}

// Defined here, where ClsFtp2 is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type. The callback is not deleted, since it belongs to the caller.
TvFtp2::~TvFtp2() { m_callback = nullptr; }

// Null counts as empty. m_utf8 tells the conversion how to read the bytes, and the result is the
// UTF-8 form that host, folder and file names are passed on in.
std::string TvFtp2::Text(const char* text) const
{
    XString x;
    x.SetFromUtf8OrAnsi(text ? text : "", m_utf8);
    return x.GetUtf8();
}

void TvFtp2::SetHostname(const char* host) { m_impl->SetHostname(Text(host)); }

void TvFtp2::GetHostname(TvString& out)
{
    out.Clear();
    out.SetUtf8(m_impl->GetHostname().c_str());
}

void TvFtp2::SetPort(int port) { m_impl->Engine().Port = port; }
// User name and password do not go through Text: their bytes are handed on unconverted, with null
// as empty.
void TvFtp2::SetUsername(const char* user) { m_impl->SetUsername(user ? user : ""); }
void TvFtp2::SetPassword(const char* password) { m_impl->SetPassword(password ? password : ""); }
void TvFtp2::SetPassive(bool passive) { m_impl->SetPassive(passive); }

void TvFtp2::SetAuthTlsWhenOffered(bool on) { m_impl->Engine().AuthTlsWhenOffered = on; }

bool TvFtp2::Connect()
{
    TvFtpCb cb(m_callback);
    return m_impl->Connect(&cb);
}

bool TvFtp2::Disconnect()
{
    TvFtpCb cb(m_callback);
    // The result does not depend on how the closing went: true is returned whenever this call
    // comes back.
    m_impl->Disconnect(&cb);
    return true;
}

bool TvFtp2::IsConnected()
{
    TvFtpCb cb(m_callback);
    return m_impl->IsConnected(&cb);
}

TvFtpConnectionEnd TvFtp2::ConnectionEnd()
{
    switch (m_impl->Engine().LastConnectionEnd()) {
    case Ftp2::ConnectionEnd::kGivenUp:
        return TvFtpConnectionEnd::ReplyGivenUp;
    case Ftp2::ConnectionEnd::kTooLong:
        return TvFtpConnectionEnd::ReplyTooLong;
    case Ftp2::ConnectionEnd::kClosedByServer:
        return TvFtpConnectionEnd::ClosedByServer;
    case Ftp2::ConnectionEnd::kResetByServer:
        return TvFtpConnectionEnd::ResetByServer;
    case Ftp2::ConnectionEnd::kUnknown:
        // Leaves the switch for the common return below, which also serves a value outside the
        // list. With no default label, a compiler can warn when an enumerator is added but not
        // mapped.
        break;
    }
    return TvFtpConnectionEnd::Unknown;
}

bool TvFtp2::FailedForTheConnection() const { return m_impl->FailedForTheConnection(); }

bool TvFtp2::ChangeRemoteDir(const char* dir)
{
    TvFtpCb cb(m_callback);
    return m_impl->ChangeRemoteDir(Text(dir), &cb, false);
}

bool TvFtp2::PutFile(const char* localPath, const char* remoteName)
{
    TvFtpCb cb(m_callback);
    return m_impl->PutFile(Text(localPath), Text(remoteName), &cb, false);
}

bool TvFtp2::PutTree(const char* localDir)
{
    TvFtpCb cb(m_callback);
    std::string plan;
    return m_impl->PutTree(Text(localDir), plan, false, 0, &cb);
}

void TvFtp2::SetHeartbeatMs(int ms) { m_impl->Engine().HeartbeatMs = ms; }
std::vector<TvFtpIncompleteUpload> TvFtp2::IncompleteUploads() const
{
    std::vector<TvFtpIncompleteUpload> files;
    for (const ClsFtp2::IncompleteUpload& file : m_impl->IncompleteUploads()) {
        // Three fates are tested by name and the rest become Cut, so a new engine fate would be
        // shown as Cut until it gets its own branch.
        const TvFtpFate fate = file.fate == Ftp2::UploadFate::kRefused ? TvFtpFate::Refused
            : file.fate == Ftp2::UploadFate::kUnconfirmed             ? TvFtpFate::Unconfirmed
            : file.fate == Ftp2::UploadFate::kNothingSent             ? TvFtpFate::Unread
                                                                      : TvFtpFate::Cut;
        // Filled by position: the order here must follow the member order of
        // TvFtpIncompleteUpload.
        files.push_back({ file.remoteName, file.bytesSent, file.totalBytes, fate, file.dataReset, file.sourceFailure,
            file.sourceChanged });
    }
    return files;
}

int TvFtp2::TreeFilesNotSent() const { return m_impl->TreeFilesNotSent(); }

bool TvFtp2::LastFileRefused() const { return m_impl->LastFileRefused(); }

std::vector<TvFtpUnlistedFolder> TvFtp2::TreeFoldersNotListed() const
{
    std::vector<TvFtpUnlistedFolder> folders;
    for (const ClsFtp2::UnlistedFolder& folder : m_impl->TreeFoldersNotListed())
        folders.push_back({ folder.path, folder.reason });
    return folders;
}

std::optional<TvFtpIncompleteUpload> TvFtp2::LastIncompleteUpload() const
{
    // Builds the whole list to copy out its last entry, so a caller that needs several entries
    // does better with one call of IncompleteUploads.
    std::vector<TvFtpIncompleteUpload> files = IncompleteUploads();
    if (files.empty())
        return std::nullopt;
    return files.back();
}

void TvFtp2::GetLastErrorText(TvString& out)
{
    XString text;
    m_impl->GetErrorLogText(text, false);
    out.SetUtf8(text.GetUtf8());
}
