#pragma once
// What the command line asks for. Switches: "s" names a stack file to run without the main
// window, "f" adds target files, "d" adds the image files found under a folder (recursively).
// A switch stays in force for every following plain parameter until the next switch:
//   vornalt -f a.jpg b.jpg -d photos -s my.stack
// A plain parameter with no switch in force is a stack file to open in the main window.
// Files and folders after "f" and "d" that are not there are dropped with an error line (one that
// cannot be looked at goes on, and fails with the reason), and so are
// a folder, a pipe or a device after "f" and a file that is no picture after "d" (one after "f" is
// noted, for the runner refuses it only where an action would read it); a stack path after "s" is
// kept either way (the run reports a missing one).
// Unknown switches (and plain parameters that are no path, with no switch in force) are logged as
// errors, as they were typed, and leave the switch in force as it was. Parsing never stops early.

#include <string>
#include <string_view>
#include <vector>

class CVornaltCommandLineInfo {
public:
    // One parameter, with the leading '-' or '/' of a switch already removed.
    void ParseParam(const std::u16string& param, bool isSwitch, bool isLast);
    // Appends an existing file to m_targetFiles, or refuses it with a line saying why (false).
    bool AddTargetFile(const std::u16string& path);
    // Logs the input with the reason it cannot be run, on standard error too, and counts it.
    void RefuseInput(const std::u16string& path, const char16_t* reason);

    std::u16string m_strStackFile;
    std::vector<std::u16string> m_targetFiles;
    // 0: run m_strStackFile without the main window.
    int m_bShowMainWindow = 1;
    // Inputs after "f" or "d" that were not found, and unknown parameters: each is also printed
    // on standard error, and a missing input makes the run fail.
    int m_missingInputs = 0;
    int m_unknownParameters = 0;
    // Inputs that exist but cannot be run (see RefusedInputReason); each has an error line.
    int m_refusedInputs = 0;
    // Files under "d" named like a picture that are none: skipped with a line in the log and on
    // standard error, and the run fails (as such a file under "f" would).
    int m_skippedFiles = 0;
    // The files of m_targetFiles given after "f" that are no picture the program reads.
    std::vector<std::u16string> m_filesNotPictures;
    // Whether "f" or "d" was given at all (they take effect with "s" only).
    bool m_bInputSwitchGiven = false;
    // "f", "d" or "s"; empty when no switch is in force.
    std::u16string m_strLastSwitch;
    // Paths given after "f" or "d", found or not, and the folders under "d" that gave no file.
    int m_inputsGiven = 0;
    std::vector<std::u16string> m_foldersWithoutPictures;
    // The argument being parsed as it was typed, dashes and all: what a message about it quotes.
    std::u16string m_strTyped;

private:
    void ParseSwitch(const std::u16string& name);
    void ParsePlainParam(const std::u16string& param);
};

// On Linux every absolute path starts with '/': an argument is a switch when it starts with '-',
// or when it starts with '/', holds no other '/' and no file or folder of that path exists.
// While "f" or "d" is in force (`switchInForce`), only "/f", "/s" and "/d" are switches there:
// any other "/name" is an input, missing or not.
bool IsCommandLineSwitch(const std::u16string& argument, std::u16string_view switchInForce = {});

// What is asked for besides a run: the usage or the version, answered without a window.
enum class CommandLineQuestion { None, Help, Version };
// "-h" or "--help" anywhere asks for the usage, else "--version" for the version.
CommandLineQuestion AskedOnCommandLine(const std::vector<std::u16string>& arguments);

// Feeds the arguments after the program name to `info`, in order.
void ParseCommandLine(CVornaltCommandLineInfo& info, const std::vector<std::u16string>& arguments);
