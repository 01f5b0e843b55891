/*
 * Carries calls from the public class down to the archive object. TvZip turns its char text into
 * XString according to the UTF-8 flag and hands it to ZipDn, which finds its ClsZip2 through
 * ZipSystem on each call and forwards the work. Progress events travel the other way, through a
 * TvZipCb that exists for the length of one call. When the archive cannot be found, the methods
 * that return a result report false or 0.
 */
#include "components/zip/TvZip.h"

#include "components/foundation/TvString.h"
#include "components/foundation/XString.h"
#include "components/zip/ClsZip2.h"
#include "components/zip/TvZipCb.h"
#include "components/zip/ZipDn.h"
#include "components/zip/ZipSystem.h"

// ---- TvZipCb ----

void TvZipCb::AbortCheck(bool* abort)
{
    // Unlike the other forwards, this one also drops the call when the flag pointer is null, so a
    // target may write through `abort` without testing it.
    if (m_target && abort) m_target->AbortCheck(abort);
}
void TvZipCb::WritePercentDone(int percent, bool* abort)
{
    if (m_target) m_target->WritePercentDone(percent, abort);
}
void TvZipCb::PercentDone(int percent, bool* abort)
{
    if (m_target) m_target->PercentDone(percent, abort);
}
void TvZipCb::ToBeAdded(const char* path, unsigned size, bool* skip)
{
    if (m_target) m_target->ToBeAdded(path, size, skip);
}
void TvZipCb::DirToBeAdded(const char* path, bool* skip)
{
    if (m_target) m_target->DirToBeAdded(path, skip);
}
void TvZipCb::FileAdded(const char* path, unsigned size, bool* abort)
{
    if (m_target) m_target->FileAdded(path, size, abort);
}
void TvZipCb::ToBeZipped(const char* name, unsigned size, bool* skip)
{
    if (m_target) m_target->ToBeZipped(name, size, skip);
}
void TvZipCb::FileZipped(const char* name, unsigned size, unsigned compressedSize, bool* abort)
{
    if (m_target) m_target->FileZipped(name, size, compressedSize, abort);
}
void TvZipCb::AddFilesBegin()
{
    if (m_target) m_target->AddFilesBegin();
}
void TvZipCb::AddFilesEnd()
{
    if (m_target) m_target->AddFilesEnd();
}
void TvZipCb::WriteZipBegin()
{
    if (m_target) m_target->WriteZipBegin();
}
void TvZipCb::WriteZipEnd()
{
    if (m_target) m_target->WriteZipEnd();
}

// ---- ZipDn ----

ZipDn::ZipDn(int componentCode)
    : m_system(new ZipSystem())
{
    // This reference is paired with the one Release in the destructor.
    m_system->AddRef();
    auto* zip = new ClsZip2(m_system);
    // The id and the index hint are kept instead of the pointer; later calls get the archive from
    // Archive().
    m_archiveId = zip->GetId();
    m_indexHint = m_system->RegisterZip(zip);
    zip->SetComponentCode(componentCode);
}

ZipDn::~ZipDn()
{
    if (m_system) m_system->Release();
    m_system = nullptr;
}

// Looks the archive up anew each time, so callers must be ready for null. The hint goes in by
// address, which lets FindZip update it for the next lookup.
ClsZip2* ZipDn::Archive() { return m_system ? m_system->FindZip(m_archiveId, &m_indexHint) : nullptr; }

bool ZipDn::NewZip(const XString& path)
{
    ClsZip2* zip = Archive();
    return zip != nullptr && zip->NewZip(path);
}

bool ZipDn::SetPassword(const XString& password)
{
    ClsZip2* zip = Archive();
    if (zip == nullptr) return false;
    zip->SetPassword(password.GetUtf8());
    // Decided from the password the archive now holds, not from the argument.
    const bool protect = zip->GetPassword().GetLength() > 0;
    // Encryption and key length change together: a non-empty password gives 4 and 256, an empty
    // one 0 and 128, so setting an empty password undoes an earlier one.
    zip->SetEncryption(protect ? 4 : 0);
    zip->SetKeyLength(protect ? 256 : 128);
    if (!protect) zip->SetTraditional(false);
    return true;
}

bool ZipDn::AppendFiles(const XString& pattern, bool recurse, ZipCallback* callback, int* added)
{
    ClsZip2* zip = Archive();
    return zip != nullptr && zip->AppendFiles(pattern, recurse, callback, added);
}

bool ZipDn::AppendFileAs(const XString& path, const XString& entryName)
{
    ClsZip2* zip = Archive();
    return zip != nullptr && zip->AppendFileAs(path, entryName);
}

bool ZipDn::GetErrorText(XString& out, bool crlf)
{
    ClsZip2* zip = Archive();
    if (zip == nullptr) return false;
    zip->GetErrorLogText(out, crlf);
    return true;
}

bool ZipDn::WriteZip(ZipCallback* callback)
{
    ClsZip2* zip = Archive();
    if (zip == nullptr) return false;
    zip->BeginPublicCall("WriteZip", zip->GetComponentCode(), false, kZipBuildDate);
    if (callback) callback->WriteZipBegin();
    // The result is held rather than returned at once, so WriteZipEnd and EndPublicCall also
    // follow a write that failed.
    const bool ok = zip->WriteZip(true, callback, nullptr);
    if (callback) callback->WriteZipEnd();
    zip->EndPublicCall();
    return ok;
}

// ---- TvZip ----

TvZip::TvZip()
    : m_string(new TvString())
    , m_handle(new ZipDn(0))
{
}

TvZip::~TvZip()
{
    delete m_handle;
    delete m_string;
}

bool TvZip::NewZip(const char* zipPath)
{
    XString path;
    path.SetFromUtf8OrAnsi(zipPath, m_utf8);
    return m_handle->NewZip(path);
}

void TvZip::SetPassword(const char* password)
{
    XString text;
    text.SetFromUtf8OrAnsi(password, m_utf8);
    m_handle->SetPassword(text);
}

bool TvZip::AppendFiles(const char* pattern, bool recurse) { return AppendFilesWithProgress(pattern, recurse, nullptr); }

bool TvZip::AppendFilesWithProgress(const char* pattern, bool recurse, TvZipProgress* progress)
{
    XString text;
    text.SetFromUtf8OrAnsi(pattern, m_utf8);
    int added = 0;
    // Without a progress object the archive gets a null callback instead of an adapter with no
    // target. The number of files added is not passed on to the caller.
    if (progress == nullptr) return m_handle->AppendFiles(text, recurse, nullptr, &added);
    // Lives on this stack frame, so the pointer to it is valid only until AppendFiles returns.
    TvZipCb callback(progress);
    return m_handle->AppendFiles(text, recurse, &callback, &added);
}

bool TvZip::AppendFileAs(const char* path, const char* entryName)
{
    XString file, name;
    file.SetFromUtf8OrAnsi(path, m_utf8);
    name.SetFromUtf8OrAnsi(entryName, m_utf8);
    return m_handle->AppendFileAs(file, name);
}

bool TvZip::WriteZip() { return m_handle->WriteZip(nullptr); }

bool TvZip::WriteZipWithProgress(TvZipProgress* progress)
{
    if (progress == nullptr) return m_handle->WriteZip(nullptr);
    TvZipCb callback(progress);
    return m_handle->WriteZip(&callback);
}

int TvZip::GetLeftOutCount()
{
    ClsZip2* zip = m_handle->Archive();
    return zip ? int(zip->GetLeftOutAtWrite().size()) : 0;
}

bool TvZip::GetLeftOut(int index, TvString& path, TvString& reason)
{
    ClsZip2* zip = m_handle->Archive();
    // With three files left out, indexes 0 to 2 are accepted; -1 and 3 return false and leave both
    // strings as they were.
    if (!zip || index < 0 || std::size_t(index) >= zip->GetLeftOutAtWrite().size()) return false;
    // The text goes back as UTF-8 whatever the flag for input text says.
    path.SetUtf8(zip->GetLeftOutAtWrite()[std::size_t(index)].path.c_str());
    reason.SetUtf8(zip->GetLeftOutAtWrite()[std::size_t(index)].reason.c_str());
    return true;
}

bool TvZip::GetFailedFile(TvString& path, TvString& reason)
{
    ClsZip2* zip = m_handle->Archive();
    // An empty path is the mark for "no source failed"; the outputs then stay unchanged.
    if (!zip || zip->GetFailedSource().path.empty()) return false;
    path.SetUtf8(zip->GetFailedSource().path.c_str());
    reason.SetUtf8(zip->GetFailedSource().reason.c_str());
    return true;
}

void TvZip::LastErrorText(TvString& out)
{
    XString text;
    // When the archive cannot be found, `out` keeps its earlier content.
    if (m_handle->GetErrorText(text, false)) out.SetUtf8(text.GetUtf8());
}
