#include "postprocess/PostProcessOutput.h"

#include "engine/Action.h"
#include "engine/ActionTarget.h"
#include "engine/ToTvString.h"
#include "platform/base/Directory.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/NameLook.h"
#include "platform/base/TextCase.h"
#include "engine/ProgramData.h"
#include "platform/base/Unicode.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <map>
#include <set>

namespace {
bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }
}

std::u16string WithTrailingSeparator(std::u16string_view path)
{
    std::u16string text(path);
    if (text.empty() || !isSeparator(text.back()))
        text += u'/';
    return text;
}

std::u16string WithoutTrailingSeparator(std::u16string_view path)
{
    std::u16string text(path);
    while (text.size() > 1 && isSeparator(text.back()))
        text.pop_back();
    return text;
}

namespace {
// Lines every public call of a component logs first; they say nothing about a failure.
bool isBannerLine(std::u16string_view line)
{
    for (std::u16string_view banner : { u"DllDate: ", u"Username: ", u"Component: " })
        if (line.substr(0, banner.size()) == banner)
            return true;
    return line == u"TorvaneLog:";
}
}

std::u16string ComponentErrorText(std::u16string_view errorLog)
{
    std::u16string kept;
    size_t start = 0;
    while (start <= errorLog.size()) {
        size_t end = errorLog.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = errorLog.size();
        const std::u16string line = SingleLineText(errorLog.substr(start, end - start));
        start = end + 1;
        if (line.empty() || isBannerLine(line))
            continue;
        if (!kept.empty())
            kept += u' ';
        kept += line;
    }
    return kept;
}

namespace {
// A server's refusal as its reply line reads: a code of three digits beginning with 4 or 5, a
// blank (or '-' in a reply of several lines) and the server's text. A number alone is no reply:
// a port (587) or a byte count (529) looks like a code (D490).
bool isNegativeReplyLine(std::u16string_view text)
{
    if (text.size() < 5 || (text[0] != u'4' && text[0] != u'5') || !AsciiIsDigit(text[1]) || !AsciiIsDigit(text[2])
        || (text[3] != u' ' && text[3] != u'-'))
        return false;
    return text.find_first_not_of(u" \t-", 4) != std::u16string_view::npos;
}

// The first line of a refusal of several lines that holds only its code and the dash ("550-"):
// the server's words are on its further lines (D538).
bool isNegativeReplyOpening(std::u16string_view text)
{
    return text.size() == 4 && (text[0] == u'4' || text[0] == u'5') && AsciiIsDigit(text[1]) && AsciiIsDigit(text[2])
        && text[3] == u'-';
}

// A code alone where the tag says that it is one ("statusCode: 550", "GotResponseCode: 554"):
// taken only when no reply line is there.
bool isNegativeReplyCode(std::u16string_view tag, std::u16string_view value)
{
    const bool codeTag = tag.size() >= 4 && (tag.substr(tag.size() - 4) == u"Code" || tag.find(u"StatusCode") != std::u16string_view::npos);
    return codeTag && value.size() == 3 && (value[0] == u'4' || value[0] == u'5') && AsciiIsDigit(value[1]) && AsciiIsDigit(value[2]);
}
}

std::u16string ComponentFailureReason(std::u16string_view errorLog)
{
    // The socket's error is the first one after the last reply: later ones follow from it.
    std::u16string failure, reply, replyCode, socketError, notSentTo;
    // Entries of a context are indented under it; a line less indented than the first context's
    // entries continues a value of several lines (a session's transcript quotes every reply the
    // server gave, refusals the component went past among them): text, not an entry (D533).
    std::size_t entryIndent = 0;
    bool inReply = false; // in an entry whose first line was a reply
    size_t start = 0;
    while (start <= errorLog.size()) {
        size_t end = errorLog.find(u'\n', start);
        if (end == std::u16string_view::npos)
            end = errorLog.size();
        const std::u16string_view raw = errorLog.substr(start, end - start);
        std::u16string line = SingleLineText(raw);
        start = end + 1;
        if (line.empty())
            continue;
        const std::size_t indent = std::min(raw.find_first_not_of(u' '), raw.size());
        if (indent < entryIndent) {
            // The further lines of a reply of several lines are that reply's.
            if (inReply && isNegativeReplyLine(line)) {
                reply = line;
                socketError.clear();
            }
            continue;
        }
        // "Context:" opens a call's lines; "Tag: value" is data. A reply's first line is the
        // server's, whatever it ends with.
        inReply = false;
        const size_t valueAt = line.find(u": ");
        const bool replyLine = isNegativeReplyLine(line)
            || (valueAt != std::u16string::npos && isNegativeReplyLine(std::u16string_view(line).substr(valueAt + 2)));
        if (line.back() == u':' && !replyLine) {
            if (entryIndent == 0)
                entryIndent = indent + 2;
            continue;
        }
        const size_t colon = line.find(u": ");
        const bool tagged = colon != std::u16string::npos && colon > 0
            && line.find_first_of(u" \t") > colon;
        if (!tagged) {
            // A reply the component logged as its error (a mail server's refusal) is the server's.
            if (isNegativeReplyLine(line)) {
                reply = line;
                socketError.clear();
                inReply = true;
                continue;
            }
            if (isNegativeReplyOpening(line)) {
                inReply = true;
                continue;
            }
            // The last such line is where the call gave up; earlier ones are steps on the way. A
            // bare "Failed." closing a call says nothing the line before it did not.
            if (line != u"Failed." || failure.empty())
                failure = line;
            continue;
        }
        const std::u16string tag = line.substr(0, colon);
        const std::u16string value = line.substr(colon + 2);
        if (isNegativeReplyLine(value)) {
            reply = value;
            socketError.clear();
            inReply = true;
        } else if (isNegativeReplyOpening(value)) {
            inReply = true;
        } else if (isNegativeReplyCode(tag, value)) {
            replyCode = value;
            socketError.clear();
        } else if (tag == u"SocketError" && socketError.empty()) {
            socketError = value; // in this system's words already (D486)
        } else if (tag == u"bad_address") {
            notSentTo += (notSentTo.empty() ? u"" : u", ") + value;
        }
    }
    // The server's own words first, they are what the user can act on; but a connection that
    // broke after the last refusal ended the call itself: the refusal was one the component went
    // past (D533).
    if (reply.empty())
        reply = replyCode;
    std::u16string reason = !socketError.empty() ? socketError : !reply.empty() ? reply : failure;
    // A message that went to some recipients names the ones it did not reach.
    if (!notSentTo.empty())
        reason += u" (not sent to " + notSentTo + u")";
    return reason;
}

std::u16string SingleLineText(std::u16string_view text)
{
    std::u16string line;
    bool pendingBlank = false;
    for (char16_t c : text) {
        bool blank = c == u'\r' || c == u'\n' || c == u' ' || c == u'\t';
        if (blank) {
            pendingBlank = !line.empty();
            continue;
        }
        if (pendingBlank)
            line += u' ';
        pendingBlank = false;
        line += c;
    }
    return line;
}

std::string ToAnsiText(std::u16string_view text)
{
    ToTvString converted(text);
    const char* ansi = converted.GetString();
    return ansi ? std::string(ansi) : std::string();
}

std::string ToComponentPath(std::u16string_view path) { return Utf16ToUtf8(path); }

PostProcessOutput SelectPostProcessOutput(const CPostProcessAction& action)
{
    PostProcessOutput output;
    std::u16string previous = action.GetPreviousOutputPath();
    if (!previous.empty()) {
        DWORD attributes = GetFileAttributesW(previous.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            output.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PostProcessOutput::PREVIOUS_FOLDER
                                                                   : PostProcessOutput::PREVIOUS_FILE;
            output.path = previous;
            return output;
        }
    }
    output.kind = PostProcessOutput::COLLECTED_FILES;
    for (CFileTarget* target : action.GetCollected())
        output.files.push_back(target->GetOutputOrSourcePath());
    return output;
}

namespace {
// Everything after the last '/': a '\\' is part of a name here (D7), and a name that ends in one
// would otherwise be delivered under no name at all (D455).
std::u16string deliveryFileName(std::u16string_view path)
{
    const std::size_t slash = path.rfind(u'/');
    return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}
}

std::vector<DeliveryName> DistinctDeliveryNames(const std::vector<std::u16string>& files)
{
    std::vector<DeliveryName> names(files.size());
    std::set<std::u16string> taken;
    for (const std::u16string& file : files)
        taken.insert(deliveryFileName(file));
    struct Seen {
        int first;    // the index of the first file of the name
        int next = 2; // the number the next file of the name tries first
    };
    // Each name goes on counting where its last copy stopped, so n files of one name cost n
    // tries, not n * n / 2.
    std::map<std::u16string, Seen> seen;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::u16string own = deliveryFileName(files[i]);
        auto found = seen.try_emplace(own, Seen { int(i) });
        if (found.second) {
            names[i].name = own;
            continue;
        }
        Seen& same = found.first->second;
        const std::size_t dot = own.rfind(u'.');
        const bool hasExtension = dot != std::u16string::npos && dot > 0;
        const std::u16string stem = hasExtension ? own.substr(0, dot) : own;
        const std::u16string extension = hasExtension ? own.substr(dot) : std::u16string();
        std::u16string candidate;
        for (;; ++same.next) {
            candidate = stem + u" (" + Utf8ToUtf16(std::to_string(same.next)) + u")" + extension;
            if (taken.insert(candidate).second)
                break;
        }
        ++same.next;
        names[i] = DeliveryName { candidate, same.first };
    }
    return names;
}

int CollectFolderFiles(std::u16string_view folder, std::vector<std::u16string>& files,
    std::vector<UnlistedFolder>* unlisted)
{
    std::u16string base = WithTrailingSeparator(folder);
    std::u16string pattern = base + u"*.*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (unlisted && !IsNoSuchNameError(error))
            unlisted->push_back({ WithoutTrailingSeparator(folder), SingleLineText(SystemErrorTextW(error)) });
        return int(files.size());
    }
    do {
        std::u16string_view name(found.cFileName);
        if (name == u"." || name == u"..")
            continue;
        std::u16string path = base + std::u16string(name);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (IsDirectoryToDescend(found.dwFileAttributes))
                CollectFolderFiles(path, files, unlisted);
        } else {
            files.push_back(std::move(path));
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return int(files.size());
}

bool AppendValidationProblems(std::initializer_list<ValidationCheck> checks, std::vector<std::u16string>& problems)
{
    bool valid = true;
    for (const ValidationCheck& check : checks) {
        if (check.failed) {
            problems.push_back(LoadStringText(check.text));
            valid = false;
        }
    }
    return valid;
}
