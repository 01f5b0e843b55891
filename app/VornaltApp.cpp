#include "app/VornaltApp.h"

#include "app/CommandLineBatchRunner.h"
#include "app/CommandLineInfo.h"
#include "app/properties/WindowedActionDialogs.h"
#include "app/mainwindow/VornaltDlg.h"
#include "app/panes/ActionDragFormats.h"
#include "app/update/UpdateCheck.h"
#include "platform/controls/CommonControls.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Resources.h"
#include "engine/LogFile.h"
#include "engine/ProgramFolder.h"
#include "postprocess/PostProcessActions.h"
#include "toolkit/commandbars/PaintManager.h"
#include "platform/base/Unicode.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

const char kUsage[] =
    "usage: vornalt -s <file.stack> [-f <image>...] [-d <folder>...]\n"
    "       vornalt [<file.stack>]       opens the main window (with that stack)\n"
    "  -s  the stack file to run without the main window\n"
    "  -f  image files to run it over\n"
    "  -d  folders whose images (in every subfolder too) to run it over\n"
    "  a switch holds for every path after it, until the next switch\n"
    "  -h, --help  this text; --version  the version\n"
    "exit status: 0 done, 1 a file, an input or a delivery failed, the stack file has mistakes, or no\n"
    "  picture was found under -f or -d (the stack was then not run), 2 the stack was not run: it could\n"
    "  not be opened, holds no action or was refused as it is; 130 or 143 SIGINT or SIGTERM ended the\n"
    "  run early, as a cancel does (standard error names what was delivered all the same)\n";

// Where the log went, for the user's eyes.
std::string logLocation()
{
    std::u16string inUse = LogFileInUse();
    return inUse.empty() ? std::string("standard error") : Utf16ToUtf8(inUse);
}

std::atomic<HWND> g_mainWindow { nullptr };

} // namespace

CSettingsStore& GetAppSettings()
{
    if (auto* app = dynamic_cast<CVornaltApp*>(AfxGetApp()))
        return app->m_settings;
    static CSettingsStore standalone;
    return standalone;
}

void SetMainWindowHandle(HWND window) { g_mainWindow = window; }
HWND GetMainWindowHandle() { return g_mainWindow; }

void StartWindowedProgram()
{
    InitCommonControls();
    platform::user::SetMessageBoxWindows(true);
}


CVornaltApp::CVornaltApp(std::vector<std::u16string> arguments, std::function<void()> openDesktop)
    : CWinApp(u"Vornalt"), m_arguments(std::move(arguments)), m_openDesktop(std::move(openDesktop))
{
}

BOOL CVornaltApp::ProcessMessageFilter(int code, MSG* msg)
{
    // Asked ahead of pre-translation, the focused window has not had the key yet: the shortcut
    // field takes taken keys, a bar's edit box its own. The main window's keys go through its
    // pre-translation, which asks the same table.
    auto* main = dynamic_cast<CVornaltDlg*>(GetMainWnd());
    if (main && msg && code == MSGF_DIALOGBOX && !AfxFilterAheadOfPreTranslation() && main->GetSafeHwnd()
        && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST && msg->hwnd && msg->hwnd != main->m_hWnd
        && !::IsChild(main->m_hWnd, msg->hwnd) && main->TranslateShortcut(msg))
        return TRUE;
    return CWinApp::ProcessMessageFilter(code, msg);
}

BOOL CVornaltApp::InitInstance()
{
    // Answered before anything is opened: asking must not start a window nor touch the log.
    if (const CommandLineQuestion asked = AskedOnCommandLine(m_arguments); asked != CommandLineQuestion::None) {
        std::printf("vornalt %s\n", GetProgramVersionText().c_str());
        if (asked == CommandLineQuestion::Help)
            std::fputs(kUsage, stdout);
        std::fflush(stdout);
        m_exitCode = EXIT_CODE_SUCCESS;
        return FALSE;
    }
    LogOpen(GetProgramFolder() + u"vornalt.log");
    CVornaltCommandLineInfo commandLine;
    ParseCommandLine(commandLine, m_arguments);
    if (commandLine.m_unknownParameters > 0)
        std::fputs(kUsage, stderr);
    const bool windowed = commandLine.m_strStackFile.empty() || commandLine.m_bShowMainWindow != 0;
    // The window takes no inputs from the command line: a folder given to it must not vanish
    // without a word (D506). Said before the display is looked for, which may end the start.
    if (windowed && commandLine.m_bInputSwitchGiven) {
        LogMessage(u"CLI: -f and -d take effect with -s <file.stack> only; the window opens without their files");
        std::fputs("vornalt: -f and -d take effect with -s <file.stack> only; the window opens without their files\n",
            stderr);
        std::fflush(stderr);
    }
    if (windowed && m_openDesktop)
        m_openDesktop();

    InitCommonControls();
    AfxInitThread();
    RegisterPostProcessActions();
    InstallWindowedActionDialogs();

    SetRegistryKey(u"Vornalt");
    RegisterActionDragFormats();
    m_settings.Load();

    if (windowed) {
        m_exitCode = RunMainWindow(commandLine);
        return FALSE;
    }

    m_exitCode = RunCommandLine(commandLine);
    LogClose();
    return FALSE;
}

int CVornaltApp::RunMainWindow(const CVornaltCommandLineInfo& commandLine)
{
    StartWindowedProgram();
    {
        CVornaltDlg dialog;
        dialog.m_strCommandLineStackPath = commandLine.m_strStackFile.c_str();
        m_pMainWnd = &dialog;
        dialog.DoModal();
        m_pMainWnd = nullptr;
    }
    return commandLine.m_unknownParameters > 0 ? EXIT_CODE_RUN_FAILED : EXIT_CODE_SUCCESS;
}

int CVornaltApp::RunCommandLine(const CVornaltCommandLineInfo& commandLine)
{
    // Nobody could answer a message box here.
    RouteMessageBoxesToLog();
    // Inputs given and none held a picture: a script pointed at the wrong folder must hear it.
    // "-s" alone still runs the post-processing over no file (D432).
    const bool noPicture = commandLine.m_inputsGiven > 0 && commandLine.m_targetFiles.empty();
    if (noPicture)
        for (const std::u16string& folder : commandLine.m_foldersWithoutPictures)
            LogError(u"CLI: No picture found under %s", folder);
    CCommandLineBatchRunner runner;
    runner.SetFilesThatAreNoPictures(commandLine.m_filesNotPictures);
    runner.Run(commandLine.m_strStackFile, commandLine.m_targetFiles, commandLine.m_inputsGiven > 0);
    const std::string stack = EscapeLogValue(Utf16ToUtf8(commandLine.m_strStackFile));
    if (runner.StackEmpty()) {
        const std::u16string& why = runner.StackFileProblem();
        std::fprintf(stderr, "vornalt: CLI: Stack file %s holds no action%s%s; see %s\n", stack.c_str(),
            why.empty() ? "" : ": ", EscapeLogValue(Utf16ToUtf8(why)).c_str(), logLocation().c_str());
        return EXIT_CODE_NOT_STARTED;
    }
    if (!runner.StackLoaded()) {
        // The reason the log gives, in the user's words (D431).
        const std::u16string& why = runner.StackFileProblem();
        std::fprintf(stderr, "vornalt: the stack %s could not be opened%s%s; see %s\n", stack.c_str(),
            why.empty() ? "" : ": ", EscapeLogValue(Utf16ToUtf8(why)).c_str(), logLocation().c_str());
        return EXIT_CODE_NOT_STARTED;
    }
    // What went wrong besides the targets: each makes the run fail after it did what it could.
    // They are one list, after the count of files processed as part of it, and after a clause
    // that says what failed or was not run as a clause of their own (D507).
    std::string list;
    auto add = [&list](int count, const char* one, const char* many) {
        if (count > 0)
            list += (list.empty() ? "" : ", ") + std::to_string(count) + " " + (count == 1 ? one : many);
    };
    auto problems = [&list](const char* separator) { return list.empty() ? std::string() : separator + list; };
    add(commandLine.m_missingInputs, "input not found", "inputs not found");
    add(commandLine.m_refusedInputs + runner.RefusedInputCount(), "input refused", "inputs refused");
    add(commandLine.m_skippedFiles, "file skipped as no picture", "files skipped as no picture");
    add(runner.StackProblemCount(), "problem in the stack file", "problems in the stack file");
    if (runner.NoTargets()) {
        add(commandLine.m_unknownParameters, "unknown parameter", "unknown parameters");
        std::string folders;
        for (const std::u16string& folder : commandLine.m_foldersWithoutPictures)
            folders += (folders.empty() ? "" : ", ") + EscapeLogValue(Utf16ToUtf8(folder));
        const std::string what = folders.empty() ? std::string("no picture to run the stack over")
                                                 : "no picture found under " + folders;
        std::fprintf(stderr, "vornalt: %s; the stack was not run%s; see %s\n", what.c_str(), problems("; ").c_str(),
            logLocation().c_str());
        return EXIT_CODE_RUN_FAILED;
    }
    if (!runner.BatchStarted()) {
        const std::u16string& why = runner.NotRunReason();
        std::fprintf(stderr, "vornalt: the stack %s was not run%s%s; see %s\n", stack.c_str(), why.empty() ? "" : ": ",
            EscapeLogValue(Utf16ToUtf8(why)).c_str(), logLocation().c_str());
        return EXIT_CODE_NOT_STARTED;
    }
    // What the deliveries that ended did not deliver whole, in the words of the list.
    std::string deliveries;
    // A folder it could not list is one of files not known: counted as a folder (D546).
    const auto counted = [](int count, const char* one, const char* many) {
        return count == 0 ? std::string() : std::to_string(count) + " " + (count == 1 ? one : many);
    };
    for (const auto& left : runner.LeftOutOfPostProcesses()) {
        const std::string files = counted(left.files, "file", "files");
        const std::string folders = counted(left.folders, "folder", "folders");
        deliveries += (deliveries.empty() ? "" : ", ") + files + (files.empty() || folders.empty() ? "" : " and ")
            + folders + " left out of " + EscapeLogValue(Utf16ToUtf8(left.delivery));
    }
    for (const std::u16string& undelivered : runner.UndeliveredByPostProcesses())
        deliveries += (deliveries.empty() ? "" : ", ") + EscapeLogValue(Utf16ToUtf8(undelivered));
    if (const int signal = runner.InterruptedBy()) {
        // A delivery the signal stopped says what it left (an upload's file cut on the server, D536);
        // one it did not stop is named, so that a run again does not deliver twice. What the ones
        // before it left out follows, as after a run that was not stopped.
        std::u16string stopped = runner.FailedPostProcess();
        if (stopped.empty() && !runner.DeliveredDespiteStop().empty())
            stopped = runner.DeliveredDespiteStop() + u" was delivered all the same";
        // A picture the signal ended between its saves names the file it has and the saves it lacks.
        const std::u16string& unfinished = runner.UnfinishedAfterASave();
        std::fprintf(stderr, "vornalt: interrupted by %s after %d of %d files%s%s%s%s%s%s; see %s\n",
            signal == SIGINT ? "SIGINT" : "SIGTERM", runner.SucceededTargetCount(), runner.TargetCount(),
            unfinished.empty() ? "" : "; ", EscapeLogValue(Utf16ToUtf8(unfinished)).c_str(),
            stopped.empty() ? "" : "; ", EscapeLogValue(Utf16ToUtf8(stopped)).c_str(), deliveries.empty() ? "" : "; ",
            deliveries.c_str(), logLocation().c_str());
        return EXIT_CODE_INTERRUPTED + signal;
    }
    add(runner.DamagedPictureCount(), "damaged picture processed as far as it could be read",
        "damaged pictures processed as far as they could be read");
    if (!deliveries.empty())
        list += (list.empty() ? "" : ", ") + deliveries;
    add(commandLine.m_unknownParameters, "unknown parameter", "unknown parameters");
    const auto files = [](int count) { return std::to_string(count) + (count == 1 ? " file" : " files"); };
    // What the stack's load passed over is no problem of the run (D543), but a script that runs
    // it hears of it: its picture came out without those steps (D576).
    const int skipped = runner.StackPassedOverCount();
    const std::string passedOver = skipped == 0 ? std::string()
        : skipped == 1 ? std::string("; 1 step or property of the stack was passed over")
                       : "; " + std::to_string(skipped) + " steps or properties of the stack were passed over";
    if (!runner.Succeeded()) {
        // Which part failed: the files, the post-processing (which action, and why), or both; in
        // the window's words (D435).
        std::string failed = std::to_string(runner.FailedTargetCount()) + " of " + std::to_string(runner.TargetCount())
            + " files failed";
        // The first one's reason: often every target failed alike (a folder that is not there).
        if (runner.FailedTargetCount() > 0 && !runner.FirstTargetFailure().empty())
            failed += " (first " + EscapeLogValue(Utf16ToUtf8(runner.FirstTargetFailure())) + ")";
        if (!runner.FailedPostProcess().empty())
            failed = (runner.FailedTargetCount() > 0 ? failed + "; " : std::string()) + "post-processing failed: "
                + EscapeLogValue(Utf16ToUtf8(runner.FailedPostProcess()));
        else if (runner.PostProcessFailed())
            failed += "; post-processing failed";
        for (const std::u16string& name : runner.NotRunPostProcesses())
            failed += "; " + EscapeLogValue(Utf16ToUtf8(name)) + " not run";
        std::fprintf(stderr, "vornalt: %s%s%s; see %s\n", failed.c_str(), problems("; ").c_str(), passedOver.c_str(),
            logLocation().c_str());
        return EXIT_CODE_RUN_FAILED;
    }
    if (!list.empty()) {
        std::fprintf(stderr, "vornalt: %s processed%s%s; see %s\n", files(runner.TargetCount()).c_str(),
            problems(", ").c_str(), passedOver.c_str(), logLocation().c_str());
        return EXIT_CODE_RUN_FAILED;
    }
    if (!passedOver.empty()) {
        std::fprintf(stderr, "vornalt: %s processed%s; see %s\n", files(runner.TargetCount()).c_str(), passedOver.c_str(),
            logLocation().c_str());
        return EXIT_CODE_SUCCESS;
    }
    std::fprintf(stderr, "vornalt: %s processed; log in %s\n", files(runner.TargetCount()).c_str(), logLocation().c_str());
    return EXIT_CODE_SUCCESS;
}

int CVornaltApp::ExitInstance()
{
    // The look the bars drew with goes last, once no window is left to use it.
    ReleaseGlobalPaintManager();
    LogClose();
    return m_exitCode;
}
