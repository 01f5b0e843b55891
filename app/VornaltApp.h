#pragma once
// The application object: opens the log in the program folder, reads the command line and runs
// exactly one thing to its end inside InitInstance: the command-line runner for "-s <stack>",
// otherwise the main window as a modal dialog. ExitInstance closes the log and gives the process
// exit code. The settings store belongs to it; every window reaches it through GetAppSettings.

#include "app/SettingsStore.h"
#include "platform/framework/WinApp.h"

#include <functional>
#include <string>
#include <vector>

class CVornaltCommandLineInfo;

// Process exit codes.
constexpr int EXIT_CODE_SUCCESS = 0;
constexpr int EXIT_CODE_RUN_FAILED = 1;    // a target, a post-process action or an input failed, the stack file
                                           // had problems, or a parameter was not understood
constexpr int EXIT_CODE_NOT_STARTED = 2;   // the stack could not be loaded, held no action, or the run not started
// A run ended early by SIGINT or SIGTERM exits with this plus the signal's number (D182).
constexpr int EXIT_CODE_INTERRUPTED = 128;

class CVornaltApp : public CWinApp {
public:
    // The arguments after the program name.
    // `openDesktop` is called only for a windowed start, before anything is laid out: a
    // command-line run never touches the display (D64).
    explicit CVornaltApp(std::vector<std::u16string> arguments, std::function<void()> openDesktop = {});

    // The whole start-up and run; always false (there is no message loop to enter afterwards).
    BOOL InitInstance() override;
    // Closes the log (a second close writes nothing) and returns the exit code.
    int ExitInstance() override;
    // The main window's shortcuts (its command bars' table, the one the Keyboard page edits) from
    // the loops of the dialogs it opens, once the focused window has had the key (D145).
    BOOL ProcessMessageFilter(int code, MSG* msg) override;
    CWnd* GetMainWnd() override { return m_pMainWnd; }

    CSettingsStore m_settings;

private:
    int RunCommandLine(const CVornaltCommandLineInfo& commandLine);
    int RunMainWindow(const CVornaltCommandLineInfo& commandLine);

    std::vector<std::u16string> m_arguments;
    std::function<void()> m_openDesktop;
    int m_exitCode = EXIT_CODE_NOT_STARTED;
};

// The application's settings; a store of its own when no application object runs (tests).
CSettingsStore& GetAppSettings();

// The main window's handle (null while there is none).
void SetMainWindowHandle(HWND window);
HWND GetMainWindowHandle();

// What a start with the main window sets up before the window shows: the common controls and
// message boxes as windows, for a user is there to answer them. The program and its tests both
// start through it.
void StartWindowedProgram();
