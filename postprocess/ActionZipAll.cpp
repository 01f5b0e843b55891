#include "postprocess/ActionZipAll.h"

#include "components/foundation/TvString.h"
#include "components/zip/TvZip.h"
#include "engine/ActionStack.h"
#include "engine/LogFile.h"
#include "engine/ProgramData.h"
#include "engine/ResultCodes.h"
#include "engine/ToTvString.h"
#include "postprocess/PostProcessDialogs.h"
#include "postprocess/PostProcessOutput.h"
#include "platform/base/ErrorText.h"
#include "platform/base/File.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/base/FileHandle.h"
#include "platform/base/LastError.h"
#include "platform/base/Path.h"
#include "platform/base/Unicode.h"
#include "resources/MessageBox.h"
#include "resources/StringTable.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace {

// Passes the run's stop request (a Cancel, a signal) on to the archive: a stopped run must not go on
// to replace the archive of an earlier one.
class ZipSteps : public TvZipProgress {
public:
    ZipSteps(const CAction& action, std::u16string archiveName) : m_action(action), m_archiveName(std::move(archiveName)) { }

    // Before the files are added: a file is taken as the run goes on, `total` of them in all.
    void Adding(const std::u16string& fileName, int done, int total) { report(fileName, done, total); }

    void FileAdded(const char*, unsigned, bool* abort) override { heed(abort); }
    void AbortCheck(bool* abort) override { heed(abort); }
    void WritePercentDone(int percent, bool* abort) override
    {
        report(m_archiveName, percent, 100);
        heed(abort);
    }
    void FileZipped(const char*, unsigned, unsigned, bool* abort) override { heed(abort); }
    // A writer's temporary in a folder zipped whole is a copy in flight (another run's into the
    // same gallery) or a killed one's leftover, no file of the folder: it may be renamed away or
    // cut before the archive reads it (D731).
    void ToBeAdded(const char* path, unsigned, bool* skip) override
    {
        const std::string_view name(path);
        const std::size_t slash = name.find_last_of('/');
        if (skip && PathIsWriterTemporaryName(slash == std::string_view::npos ? name : name.substr(slash + 1)))
            *skip = true;
    }

    bool stopped = false;

private:
    void report(const std::u16string& text, int done, int total)
    {
        CActionStack* stack = m_action.GetStack();
        if (!stopped && stack && !stack->ReportProgress(text, &m_action, done, total))
            stopped = true;
    }
    void heed(bool* abort)
    {
        if (stopped && abort)
            *abort = true;
    }

    const CAction& m_action;
    std::u16string m_archiveName;
};

// What the archive's write left out (each file gone, or no regular file, by then) and the file
// whose reading failed the write, with the paths the collected files were added by.
struct WriteProblems {
    std::vector<std::pair<std::u16string, std::u16string>> leftOut;
    std::u16string failedFile;
    std::u16string failedReason;
};

WriteProblems writeProblems(TvZip& zip, const std::vector<std::u16string>& files)
{
    auto original = [&files](const char* componentPath) {
        for (const std::u16string& file : files)
            if (ToComponentPath(file) == componentPath)
                return file;
        return Utf8ToUtf16(componentPath);
    };
    WriteProblems problems;
    for (int i = 0; i < zip.GetLeftOutCount(); ++i) {
        TvString path, reason;
        if (zip.GetLeftOut(i, path, reason))
            problems.leftOut.emplace_back(original(path.GetUtf8()), SingleLineText(Utf8ToUtf16(reason.GetUtf8())));
    }
    TvString path, reason;
    if (zip.GetFailedFile(path, reason)) {
        problems.failedFile = original(path.GetUtf8());
        problems.failedReason = SingleLineText(Utf8ToUtf16(reason.GetUtf8()));
    }
    return problems;
}

std::u16string zipErrorText(TvZip& zip)
{
    TvString text;
    zip.LastErrorText(text);
    return SingleLineText(FromTvString(text));
}

// The system's words for why the archive could not be written ("No space left on device."), the
// last the zip's log names; empty when it names none.
std::u16string systemReason(TvZip& zip)
{
    TvString text;
    zip.LastErrorText(text);
    const std::u16string log = FromTvString(text);
    const std::u16string tag = u"osError: ";
    std::u16string reason;
    for (std::size_t start = 0; start < log.size();) {
        std::size_t end = log.find(u'\n', start);
        if (end == std::u16string::npos)
            end = log.size();
        const std::u16string line = SingleLineText(std::u16string_view(log).substr(start, end - start));
        if (line.rfind(tag, 0) == 0 && line.size() > tag.size())
            reason = line.substr(tag.size());
        start = end + 1;
    }
    return reason;
}

// Why the file cannot go into the archive, empty when it can. The archive reads its files only as
// it is written, and one it cannot read then (gone, a link that leads nowhere, no permission)
// would fail the whole archive; a pipe or a device would go in empty, or hold the write up.
std::u16string whyNotZippable(const std::u16string& file)
{
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SingleLineText(SystemErrorTextW(GetLastError()));
    CloseHandle(handle);
    // Links are followed: a regular file is "archive", a folder, pipe or device is not. A file
    // gone since the open says so in the system's words.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return SingleLineText(SystemErrorTextW(GetLastError()));
    if (!(attributes & FILE_ATTRIBUTE_ARCHIVE))
        return u"not a regular file";
    return std::u16string();
}

bool isFolder(const std::string& path)
{
    struct stat info;
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The value of XDG_DESKTOP_DIR in the user-dirs file, with "$HOME" expanded; empty when absent.
std::string desktopFromUserDirs(const std::string& home)
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string configHome = config && *config ? std::string(config) : home + "/.config";
    std::ifstream file(configHome + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_DESKTOP_DIR=";
    while (std::getline(file, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        return value;
    }
    return std::string();
}

}

std::u16string GetDesktopFolder()
{
    const char* homeVariable = std::getenv("HOME");
    if (!homeVariable || !*homeVariable)
        return std::u16string();
    std::string home(homeVariable);
    std::string desktop = desktopFromUserDirs(home);
    if (desktop.empty())
        desktop = home + "/Desktop";
    while (desktop.size() > 1 && desktop.back() == '/')
        desktop.pop_back();
    return isFolder(desktop) ? Utf8ToUtf16(desktop) : std::u16string();
}

CActionZipAll::CActionZipAll()
{
    SetPropertyInt(u"password_protect", 0);
    SetPropertyString(u"kPropPassword", u"");
    MarkSecret(u"kPropPassword");
    std::u16string desktop = GetDesktopFolder();
    SetPropertyString(u"zippath", desktop.empty() ? std::u16string() : desktop + u"/Output.zip");
}

std::u16string CActionZipAll::GetName() const { return LoadStringText(126); }
std::u16string CActionZipAll::GetDescription() const { return LoadStringText(259); }

bool CActionZipAll::Validate(std::vector<std::u16string>& problems)
{
    std::u16string zipPath, password;
    int protect = 0;
    GetPropertyString(u"zippath", zipPath);
    GetPropertyInt(u"password_protect", protect);
    GetPropertyString(u"kPropPassword", password);
    return AppendValidationProblems({ { zipPath.empty(), 109 }, { protect != 0 && password.empty(), 277 } }, problems);
}

bool CActionZipAll::ShowPropertyDialog(int, HWND)
{
    ZipAllDialogValues values;
    GetPropertyInt(u"password_protect", values.passwordProtect);
    GetPropertyString(u"kPropPassword", values.password);
    GetPropertyString(u"zippath", values.zipPath);
    if (GetPostProcessPropertyDialogs().RunZipAllDialog(values) != IDOK)
        return false;
    SetPropertyInt(u"password_protect", values.passwordProtect);
    SetPropertyString(u"kPropPassword", values.password);
    SetPropertyString(u"zippath", values.zipPath);
    return true;
}

int CActionZipAll::PostProcess()
{
    // A failed run publishes nothing, not even the archive of an earlier run.
    m_outputPath.clear();
    std::u16string zipPath;
    if (!GetPropertyString(u"zippath", zipPath))
        return RESULT_ACTION_FAILED;
    const std::u16string name = GetName();

    int protect = 0;
    std::u16string password;
    GetPropertyInt(u"password_protect", protect);
    bool hasPassword = GetPropertyString(u"kPropPassword", password);
    // Protection asked for without a password would give an archive anybody can open.
    if (protect != 0 && (!hasPassword || password.empty())) {
        LogError(u"%s: %s", name, LoadStringText(277));
        LogError(u"%s: Failed to create zip file %s", name, zipPath);
        return 18;
    }

    // Said as the window's check says it, not as a file of no name.
    if (zipPath.empty()) {
        LogError(u"%s: %s", name, LoadStringText(109));
        return 18;
    }
    TvZip zip;
    const std::string componentZipPath = ToComponentPath(zipPath);
    if (isFolder(Utf16ToUtf8(zipPath)) || !zip.NewZip(componentZipPath.c_str())) {
        LogError(u"%s: Failed to create zip file %s", name, zipPath);
        return 18;
    }
    m_outputPath = zipPath;
    if (protect != 0)
        zip.SetPassword(ToAnsiText(password).c_str());

    PostProcessOutput output = SelectPostProcessOutput(*this);
    ZipSteps steps(*this, GetFileNamePart(zipPath));
    // The files added, where they are known one by one (not for a folder's).
    int entries = -1;
    if (output.kind != PostProcessOutput::COLLECTED_FILES) {
        // The previous action's output is the whole delivery: an archive without it is no result.
        steps.Adding(GetFileNamePart(WithoutTrailingSeparator(output.path)), 0, 1);
        bool ok = false;
        if (output.kind == PostProcessOutput::PREVIOUS_FOLDER) {
            LogMessage(u"%s: Zipping post-process action output directory %s", name, output.path);
            ok = zip.AppendFilesWithProgress(ToComponentPath(WithTrailingSeparator(output.path) + u"*").c_str(), true, &steps);
        } else {
            LogMessage(u"%s: Zipping post-process action output file %s", name, output.path);
            // The file by its path alone: its name is no pattern (D326).
            ok = !steps.stopped
                && zip.AppendFileAs(ToComponentPath(output.path).c_str(), ToComponentPath(GetFileNamePart(output.path)).c_str());
            entries = 1;
        }
        if (steps.stopped)
            return stoppedBeforeWriting(zipPath);
        if (!ok) {
            // A folder of it that could not be listed is told by itself, not by the zip's whole log.
            TvString unlisted, why;
            std::u16string reason = zip.GetFailedFile(unlisted, why) ? SingleLineText(Utf8ToUtf16(why.GetUtf8())) : zipErrorText(zip);
            if (reason.empty())
                reason = SingleLineText(SystemErrorTextW(ERROR_FILE_NOT_FOUND));
            LogError(u"%s: Failed to add %s to zip file: %s", name, output.path, reason);
            m_outputPath.clear();
            return RESULT_FILE_SAVE_FAILED;
        }
    } else {
        LogMessage(u"%s: Zipping all in-process action output files", name);
        // Two entries of one name would leave one file when the archive is unpacked (D191).
        const std::vector<DeliveryName> entryNames = DistinctDeliveryNames(output.files);
        entries = 0;
        for (std::size_t i = 0; i < output.files.size(); ++i) {
            const std::u16string& file = output.files[i];
            const DeliveryName& entry = entryNames[i];
            steps.Adding(entry.name, int(i) + 1, int(output.files.size()));
            if (steps.stopped)
                return stoppedBeforeWriting(zipPath);
            std::u16string reason = whyNotZippable(file);
            const bool present = reason.empty();
            if (present && entry.sameNameAs >= 0)
                LogMessage(u"%s: %s has the file name of %s; it is zipped as %s", name, file,
                    output.files[std::size_t(entry.sameNameAs)], entry.name);
            // Each file by its path alone, under its delivery name: a name is no pattern, and every
            // entry lies flat in the archive, wherever its file was (D326).
            const bool ok = present && zip.AppendFileAs(ToComponentPath(file).c_str(), ToComponentPath(entry.name).c_str());
            if (ok)
                ++entries;
            if (!ok) {
                // Gone since its look: said in the system's words, not in the archive's log.
                if (reason.empty())
                    reason = whyNotZippable(file);
                if (reason.empty())
                    reason = zipErrorText(zip);
                if (reason.empty())
                    reason = SingleLineText(SystemErrorTextW(ERROR_FILE_NOT_FOUND));
                LogError(u"%s: Failed to add %s to zip file: %s", name, file, reason);
                // The archive is still written and delivered, but the run must not pass for a
                // success without the file (D547).
                LeaveOut(file, reason);
            }
        }
        // An empty archive would replace the one an earlier run made, and be delivered after it.
        if (entries == 0) {
            m_outputPath.clear();
            return NothingToDeliver();
        }
    }

    // A killed run's temporary archive (a writer's marked name, beside this very target) is ours to
    // remove; nothing else in the folder is touched.
    if (const int removed = SweepAbandonedTemporariesOf(zipPath, std::string_view("PK\x03\x04", 4)))
        LogMessage(removed == 1 ? u"Removed %d temporary file an earlier run left in %s"
                                : u"Removed %d temporary files an earlier run left in %s",
            removed, Utf8ToUtf16(std::filesystem::path(Utf16ToUtf8(zipPath)).parent_path().string()));
    const bool written = zip.WriteZipWithProgress(&steps);
    if (!written && steps.stopped)
        return stoppedBeforeWriting(zipPath);
    const WriteProblems problems = writeProblems(zip, output.files);
    // Every file was gone by the write: the archive refused to replace the one already there.
    const bool allGone = !written && problems.failedFile.empty() && !problems.leftOut.empty()
        && (entries >= 0 ? int(problems.leftOut.size()) >= entries : systemReason(zip).empty());
    // A file gone between its look above and the write is left out as one gone before (D547,
    // D573): named with why and counted by the run.
    if (written || allGone)
        for (const auto& [file, reason] : problems.leftOut) {
            LogError(u"%s: Failed to add %s to zip file: %s", name, file, reason);
            LeaveOut(file, reason);
        }
    if (allGone) {
        m_outputPath.clear();
        return NothingToDeliver();
    }
    if (!written) {
        // A file that could not be read fails the write: it is named with why (D573).
        if (!problems.failedFile.empty()) {
            LogError(u"%s: Failed to write final zip to %s: cannot read %s: %s", name, m_outputPath, problems.failedFile,
                problems.failedReason);
            NoteFailureReason(FormatText(u"cannot read %s: %s", problems.failedFile, problems.failedReason));
            m_outputPath.clear();
            return RESULT_FILE_SAVE_FAILED;
        }
        // Said as a failed Save File says it: the reason reaches the run's row and closing line (D499).
        const std::u16string why = systemReason(zip);
        if (why.empty()) {
            LogError(u"%s: Failed to write final zip to %s", name, m_outputPath);
        } else {
            LogError(u"%s: Failed to write final zip to %s: %s", name, m_outputPath, why);
            NoteFailureReason(FormatText(u"cannot write %s: %s", m_outputPath, why));
        }
        m_outputPath.clear();
        return RESULT_FILE_SAVE_FAILED;
    }
    return RESULT_SUCCESS;
}

int CActionZipAll::stoppedBeforeWriting(std::u16string_view zipPath)
{
    m_outputPath.clear();
    LogError(u"%s: Stopped before it was written; %s is left as it was", GetName(), zipPath);
    return RESULT_USER_CANCELLED;
}
