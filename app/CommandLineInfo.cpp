#include "app/CommandLineInfo.h"

#include "engine/ActionTarget.h"
#include "engine/ImageFileWalk.h"
#include "engine/ResultCodes.h"
#include "engine/LogFile.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/Path.h"
#include "platform/base/TextCase.h"
#include "platform/base/Unicode.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

// A name whose look fails other than for no such name may be there: its use tells why it cannot
// be reached (D763).
bool mayBeThere(const std::u16string& path) { return !IsNoSuchNameError(NameLookError(path.c_str())); }

// A pipe, a device or a socket (or a link to one): what it gives is no file's content, and a
// delivery would take it as an empty file or wait on it. A link that leads nowhere is none of
// these: it fails in the run with its reason.
bool isSpecialFile(const std::u16string& path)
{
    struct stat info;
    return ::stat(Utf16ToUtf8(path).c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}

int addImageFile(const std::u16string& path, const ImageFileInfo&, void* context)
{
    auto* info = static_cast<CVornaltCommandLineInfo*>(context);
    if (!info)
        return 0;
    return info->AddTargetFile(path) ? 1 : 0;
}

// A file named like a picture that is none would otherwise vanish from the run without a word,
// where "-f" would have failed it: it is said where the user looks, and fails the run.
void noteSkippedFile(const std::u16string& path, void* context)
{
    if (ImageTypeFromExtension(path) == IMAGE_TYPE_UNKNOWN)
        return;
    LogError(u"CLI: Skipped %s: not a picture", path);
    std::fprintf(stderr, "vornalt: skipped %s: not a picture\n", EscapeLogValue(Utf16ToUtf8(path)).c_str());
    if (auto* info = static_cast<CVornaltCommandLineInfo*>(context))
        ++info->m_skippedFiles;
}

// A file that cannot be read is a target that fails with its reason, as under "-f"; a folder
// that cannot be read is an input refused with its reason. Neither passes for "not a picture" (D184).
void noteUnreadable(const std::u16string& path, const std::u16string& reason, void* context)
{
    auto* info = static_cast<CVornaltCommandLineInfo*>(context);
    if (!info)
        return;
    if (PathIsDirectoryW(path.c_str()))
        info->RefuseInput(path, (u"it cannot be read: " + reason).c_str());
    else
        info->AddTargetFile(path);
}

// A file named after "d" that is no picture is refused in the words the folder walk uses (D505):
// nothing is "under" it.
void refuseNotAPicture(const std::u16string& path, void* context)
{
    if (auto* info = static_cast<CVornaltCommandLineInfo*>(context))
        info->RefuseInput(path, u"not a picture");
}

// A file named after "f" that is no picture stays a target, noted: a stack of deliveries alone
// takes any regular file, and the runner refuses it before any action reads it as a picture (D505).
void noteNotAPicture(const std::u16string& path, void* context)
{
    auto* info = static_cast<CVornaltCommandLineInfo*>(context);
    if (info && info->AddTargetFile(path))
        info->m_filesNotPictures.push_back(path);
}

void logUnknownParameter(CVornaltCommandLineInfo& info, const std::u16string& parsed)
{
    // As typed: "--help" reported as "-help" sends the user looking for a switch nobody gave (D430).
    const std::u16string& text = info.m_strTyped.empty() ? parsed : info.m_strTyped;
    LogError(u"Unknown parameter given on command-line: %s", text);
    std::fprintf(stderr, "vornalt: unknown parameter given on command-line: %s\n", EscapeLogValue(Utf16ToUtf8(text)).c_str());
    ++info.m_unknownParameters;
}

} // namespace

void CVornaltCommandLineInfo::ParseParam(const std::u16string& param, bool isSwitch, bool)
{
    if (isSwitch)
        ParseSwitch(param);
    else
        ParsePlainParam(param);
}

void CVornaltCommandLineInfo::ParseSwitch(const std::u16string& name)
{
    // An unknown switch ("--verbose") leaves the one in force as it was: the paths after it are
    // still the files or the stack they were meant to be.
    if (name != u"f" && name != u"s" && name != u"d") {
        logUnknownParameter(*this, name);
        return;
    }
    if (name != u"s")
        m_bInputSwitchGiven = true;
    m_strLastSwitch = name;
}

bool CVornaltCommandLineInfo::AddTargetFile(const std::u16string& path)
{
    // The engine still reads '\' as a folder separator in places: such a photo would be left
    // out of an e-mail or saved over another one.
    if (path.find(u'\\') != std::u16string::npos) {
        RefuseInput(path, u"its path holds a backslash, which is not handled yet");
        return false;
    }
    m_targetFiles.push_back(path);
    return true;
}

void CVornaltCommandLineInfo::RefuseInput(const std::u16string& path, const char16_t* reason)
{
    LogError(u"CLI: Input refused: %s: %s", path, reason);
    std::fprintf(stderr, "vornalt: input refused: %s: %s\n", EscapeLogValue(Utf16ToUtf8(path)).c_str(),
        Utf16ToUtf8(reason).c_str());
    ++m_refusedInputs;
}

void CVornaltCommandLineInfo::ParsePlainParam(const std::u16string& param)
{
    const bool exists = mayBeThere(param);
    const bool addsFiles = EqualsNoCase(m_strLastSwitch, u"f");
    if (addsFiles || EqualsNoCase(m_strLastSwitch, u"d")) {
        // The platform's file functions take '\' for a separator too: say why such a file
        // is refused before anything looks for it.
        if (addsFiles && param.find(u'\\') != std::u16string::npos) {
            ++m_inputsGiven;
            AddTargetFile(param);
            return;
        }
        // A misspelt input would otherwise make a run that does nothing and says nothing.
        if (!exists) {
            ++m_inputsGiven;
            LogError(u"CLI: Input not found: %s", param);
            std::fprintf(stderr, "vornalt: input not found: %s\n", EscapeLogValue(Utf16ToUtf8(param)).c_str());
            ++m_missingInputs;
            return;
        }
        ++m_inputsGiven;
        if (addsFiles) {
            // A folder as a target would only fail in its first action, blamed on that action (D438).
            if (PathIsDirectoryW(param.c_str())) {
                RefuseInput(param, u"it is a folder; -d takes folders");
                return;
            }
            if (isSpecialFile(param)) {
                RefuseInput(param, u"not a regular file");
                return;
            }
            int rejected = 0;
            WalkImageFiles(param, rejected, addImageFile, this, noteNotAPicture, noteUnreadable);
            return;
        }
        int rejected = 0;
        // A file given after "d" is a picture or refused, as after "f": nothing is "under" it.
        if (!PathIsDirectoryW(param.c_str())) {
            WalkImageFiles(param, rejected, addImageFile, this, refuseNotAPicture, noteUnreadable);
            return;
        }
        const std::size_t before = m_targetFiles.size();
        const int refusedBefore = m_refusedInputs;
        WalkImageFiles(param, rejected, addImageFile, this, noteSkippedFile, noteUnreadable);
        // A folder in it that could not be listed, or the folder itself, is refused with why: its
        // pictures are not known, and "no picture found" would say they are none (D746).
        if (m_targetFiles.size() == before && m_refusedInputs == refusedBefore)
            m_foldersWithoutPictures.push_back(param);
        return;
    }
    // Kept even when missing: the run then says the stack could not be opened and fails,
    // rather than silently turning a batch job into a window.
    if (EqualsNoCase(m_strLastSwitch, u"s")) {
        m_strStackFile = param;
        m_bShowMainWindow = 0;
        return;
    }
    // A stack to open that is not there is reported by the window, which names it and says
    // why; only a second one is a parameter nobody asked for.
    if (!exists && !m_strStackFile.empty()) {
        logUnknownParameter(*this, param);
        return;
    }
    m_strStackFile = param;
    m_bShowMainWindow = 1;
}

bool IsCommandLineSwitch(const std::u16string& argument, std::u16string_view switchInForce)
{
    if (argument.empty())
        return false;
    if (argument[0] == u'-')
        return true;
    if (argument[0] != u'/')
        return false;
    // After "f" or "d" a missing "/a.jpg" is a missing input; only a switch we know ends the list.
    if (EqualsNoCase(switchInForce, u"f") || EqualsNoCase(switchInForce, u"d"))
        return argument == u"/f" || argument == u"/s" || argument == u"/d";
    // Switch names hold no '/': "/home/me/gone.stack" is a path even when it names nothing.
    if (argument.find(u'/', 1) != std::u16string::npos)
        return false;
    // A name whose look fails otherwise may be there, unless it is too long to be a name.
    const DWORD error = NameLookError(argument.c_str());
    return IsNoSuchNameError(error) || error == ERROR_FILENAME_EXCED_RANGE;
}

CommandLineQuestion AskedOnCommandLine(const std::vector<std::u16string>& arguments)
{
    CommandLineQuestion asked = CommandLineQuestion::None;
    for (const std::u16string& argument : arguments) {
        if (argument == u"--help" || argument == u"-h")
            return CommandLineQuestion::Help;
        if (argument == u"--version")
            asked = CommandLineQuestion::Version;
    }
    return asked;
}

void ParseCommandLine(CVornaltCommandLineInfo& info, const std::vector<std::u16string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::u16string& argument = arguments[i];
        bool isLast = i + 1 == arguments.size();
        info.m_strTyped = argument;
        if (IsCommandLineSwitch(argument, info.m_strLastSwitch))
            info.ParseParam(argument.substr(1), true, isLast);
        else
            info.ParseParam(argument, false, isLast);
    }
    info.m_strTyped.clear();
}
