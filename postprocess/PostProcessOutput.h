#pragma once
// What a post-process action delivers, and the helpers the actions share. The previous
// post-process action's output (a gallery folder, an archive) is delivered when it is on disk at
// run time; otherwise every collected target's output file, in the order the batch ran them.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class CPostProcessAction;

struct PostProcessOutput {
    enum Kind {
        PREVIOUS_FOLDER, // `path` is a folder that stands for its content
        PREVIOUS_FILE,   // `path` is one file that stands for itself
        COLLECTED_FILES, // `files` are the collected targets' output files
    };
    Kind kind = COLLECTED_FILES;
    std::u16string path;
    std::vector<std::u16string> files;
};

PostProcessOutput SelectPostProcessOutput(const CPostProcessAction& action);

// The name under which each of `files` is delivered into one flat place (an archive, a remote
// folder): its own file name, except that a name an earlier file already has becomes a free one
// with " (2)", " (3)", ... before its extension (D191). `sameNameAs` is then the index of that
// earlier file, else -1.
struct DeliveryName {
    std::u16string name;
    int sameNameAs = -1;
};
std::vector<DeliveryName> DistinctDeliveryNames(const std::vector<std::u16string>& files);

// A folder a walk could not list, and why, in the system's words ("Permission denied.").
struct UnlistedFolder {
    std::u16string path;
    std::u16string reason;
};

// Appends the full path of every file below the folder, sub-folders walked where they are met
// (links to folders are not followed); returns the list's new count. A missing folder adds
// nothing; one that cannot be listed, or whose listing breaks off, adds nothing of its own either
// and goes to `unlisted` (D746).
int CollectFolderFiles(std::u16string_view folder, std::vector<std::u16string>& files,
    std::vector<UnlistedFolder>* unlisted = nullptr);

// `path` with one '/' at its end.
std::u16string WithTrailingSeparator(std::u16string_view path);
// `path` without separators at its end (the root stays "/").
std::u16string WithoutTrailingSeparator(std::u16string_view path);

// The text on one log line: line breaks inside become blanks, blanks at the ends are dropped.
std::u16string SingleLineText(std::u16string_view text);

// Why a component call failed, out of its error log, in one line for the user: the server's last
// refusal (a reply line: a 4xx or 5xx code and the server's text; a code alone only under a tag
// that names a code), else the socket's error in plain words, else the last failure the log
// names; followed by the recipients a message did not reach. A number that is no reply (a port,
// a byte count) is never taken for one.
// The log's context lines and the component's banner (build date, user, component kind) are
// never taken. Empty when the log names no failure.
std::u16string ComponentFailureReason(std::u16string_view errorLog);

// A component's error log for a log line: one line, without the component's banner (build
// date, user, component kind) and the log's own heading.
std::u16string ComponentErrorText(std::u16string_view errorLog);

// The text as the component library takes it: 8-bit text in the ANSI code page.
std::string ToAnsiText(std::u16string_view text);
// A file or folder path as the component library takes it: the name's own bytes (D181), which
// are its ANSI text wherever the name is valid UTF-8 (D1). A name that is not UTF-8 would lose
// those bytes as text, and the file would not be found.
std::string ToComponentPath(std::u16string_view path);

// One check of an action's validation: when it failed, the string-table text `text` is the problem.
struct ValidationCheck {
    bool failed;
    unsigned text;
};
// Appends the text of every failed check, in order; true when none failed.
bool AppendValidationProblems(std::initializer_list<ValidationCheck> checks, std::vector<std::u16string>& problems);
