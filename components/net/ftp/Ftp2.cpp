#include "components/net/ftp/Ftp2.h"

#include "components/foundation/Charset.h"
#include "components/foundation/FileDataSource.h"
#include "components/foundation/FileSys.h"
#include "components/foundation/LogBase.h"
#include "components/foundation/ProgressMonitor.h"
#include "components/foundation/StringBuffer.h"
#include "components/foundation/XString.h"
#include "platform/base/Clock.h"
#include "platform/base/ErrorText.h"
#include "platform/base/LastError.h"
#include "platform/base/File.h"
#include "platform/base/FileHandle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

std::string ftptext::Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

namespace {

using ftptext::Trimmed;

std::string Lower(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s)
{
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool ContainsNoCase(const std::string& hay, const char* needle)
{
    return Lower(hay).find(Lower(needle)) != std::string::npos;
}

// Keeps what a read logged until it is known whether to tell it: a short look's time-out is no
// failure, but the connection's end it met is.
class KeptLog : public LogBase {
public:
    bool LogError(const char* text) override { return keep(Kind::kError, nullptr, text); }
    bool LogInfo(const char* text) override { return keep(Kind::kInfo, nullptr, text); }
    bool LogData(const char* tag, const char* text) override { return keep(Kind::kData, tag, text); }
    bool LogDataInt(const char* tag, int value) override
    {
        return keep(Kind::kData, tag, std::to_string(value).c_str());
    }
    void TellInto(LogBase& log) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.kind == Kind::kError)
                log.LogError(entry.text.c_str());
            else if (entry.kind == Kind::kInfo)
                log.LogInfo(entry.text.c_str());
            else
                log.LogData(entry.tag.c_str(), entry.text.c_str());
        }
    }

private:
    enum class Kind { kError, kInfo, kData };
    struct Entry {
        Kind kind;
        std::string tag, text;
    };
    bool keep(Kind kind, const char* tag, const char* text)
    {
        m_entries.push_back({ kind, tag ? tag : "", text ? text : "" });
        return true;
    }
    std::vector<Entry> m_entries;
};

// CR, LF and NUL would split or cut a command on the wire.
bool HasLineBreak(const std::string& s)
{
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

bool ftptext::IsUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int more = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (more < 0 || s.size() - i <= std::size_t(more))
            return false;
        std::uint32_t code = more == 0 ? c : c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            const auto n = static_cast<unsigned char>(s[i + std::size_t(k)]);
            if ((n & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (n & 0x3F);
        }
        static const std::uint32_t kLeast[] = { 0, 0x80, 0x800, 0x10000 };
        if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += std::size_t(more) + 1;
    }
    return true;
}

namespace {

using ftptext::IsUtf8;

// Collapses whitespace runs (tabs, CR, LF) into single spaces, trimmed.
std::string Collapse(const std::string& s)
{
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            space = true;
            continue;
        }
        if (space && !out.empty())
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

std::vector<std::string> SplitSpaces(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
        if (i >= s.size())
            break;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t')
            ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

const char* const kMonths[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec" };

int MonthNumber(const std::string& name)
{
    std::string l = Lower(name).substr(0, 3);
    for (int i = 0; i < 12; ++i)
        if (l == kMonths[i])
            return i + 1;
    return 13;
}

std::int64_t ParseInt64(const std::string& s)
{
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            break;
        if (v > (INT64_MAX - 9) / 10)
            return v;
        v = v * 10 + (c - '0');
    }
    return v;
}

bool MakeFileTime(int year, int month, int day, int hour, int minute, int second, FILETIME& out)
{
    SYSTEMTIME st {};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    st.wSecond = WORD(second);
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23
        || minute < 0 || minute > 59 || second < 0 || second > 59)
        return false;
    return SystemTimeToFileTime(&st, &out) != FALSE;
}

// The year of a listed date that shows a time of day instead: this year, or the last one when
// the date would lie ahead of today (UTC).
int YearForTime(const std::string& monthName, int day)
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    int month = MonthNumber(monthName);
    if (month > now.wMonth || (month == now.wMonth && day > now.wDay))
        return now.wYear - 1;
    return now.wYear;
}

// Day, month name and a year-or-time field of the layouts that show one or the other.
bool DateFromYearOrTime(const std::string& monthName, const std::string& dayText, const std::string& yearOrTime,
    FILETIME& out)
{
    int month = MonthNumber(monthName);
    int day = int(ParseInt64(dayText));
    int year = 0, hour = 12, minute = 0;
    if (yearOrTime.find(':') != std::string::npos) {
        year = YearForTime(monthName, day);
        if (std::sscanf(yearOrTime.c_str(), "%d:%d", &hour, &minute) != 2)
            return false;
    } else {
        year = int(ParseInt64(yearOrTime));
    }
    return MakeFileTime(year, month, day, hour, minute, 0, out);
}

bool WildcardMatch(const char* pattern, const char* text)
{
    if (*pattern == 0)
        return *text == 0;
    if (*pattern == '*') {
        for (const char* t = text;; ++t) {
            if (WildcardMatch(pattern + 1, t))
                return true;
            if (*t == 0)
                return false;
        }
    }
    return *pattern == *text && WildcardMatch(pattern + 1, text + 1);
}

// The fact value after ";name=" or a leading "name=", up to its ';'. found/terminated report why not.
bool MlsdFact(const std::string& facts, const char* name, std::string& value, bool& found)
{
    std::string lower = Lower(facts);
    std::string key = std::string(";") + name + "=";
    size_t at = lower.find(key);
    size_t start;
    if (at != std::string::npos)
        start = at + key.size();
    else if (lower.compare(0, key.size() - 1, key.substr(1)) == 0)
        start = key.size() - 1;
    else {
        found = false;
        return false;
    }
    found = true;
    size_t end = facts.find(';', start);
    if (end == std::string::npos)
        return false;
    value = facts.substr(start, end - start);
    return true;
}

bool MlsdTime(const std::string& text, FILETIME& out)
{
    int y, mo, d, h, mi, s;
    if (std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &y, &mo, &d, &h, &mi, &s) != 6)
        return false;
    FILETIME utc;
    if (!MakeFileTime(y, mo, d, h, mi, s, utc))
        return false;
    return FileTimeToLocalFileTime(&utc, &out) != FALSE;
}

} // namespace

Ftp2::Ftp2() = default;

Ftp2::~Ftp2()
{
    LogNull quiet;
    if (m_control.IsConnected())
        m_control.Close(0, DWORD(IdleTimeoutMs), quiet, nullptr);
}

// ---------------------------------------------------------------- reply reader

bool Ftp2::ReadLine(Socket2& connection, const char* charset, std::string& line, LogBase& log,
    ProgressMonitor* monitor, bool* timedOut, bool* aborted, bool* closed)
{
    line.clear();
    if (std::strcmp(charset, "ansi") == 0 || std::strcmp(charset, "utf-8") == 0) {
        torvane::StringBuffer text;
        bool ok = connection.ReceiveUntilMatch("\n", text, DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor,
            timedOut, aborted, nullptr, closed);
        line.assign(text.GetText() ? text.GetText() : "");
        return ok;
    }
    XString match, text;
    match.SetFromUtf8("\n");
    bool ok = connection.ReceiveUntilMatchText(match, text, charset, DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log,
        monitor, timedOut, aborted, nullptr, closed);
    line.assign(text.GetUtf8());
    return ok;
}

bool Ftp2::HeartbeatAborted(LogBase& log, ProgressMonitor* monitor)
{
    if (monitor && HeartbeatMs != 0 && monitor->CheckHeartbeat(DWORD(HeartbeatMs))) {
        log.LogError("Aborted by heartbeat application callback");
        return true;
    }
    return false;
}

bool Ftp2::ReadReply(int& code, std::string& text, LogBase& log, bool& positive, ProgressMonitor* monitor,
    int discardFlags)
{
    positive = false;
    code = -1;
    text.clear();
    static const char* const kWords[] = { "STOR ", "APPE ", "RETR ", "LIST " };
    auto discarded = [&](const std::string& t) {
        if (t.size() < 9)
            return false;
        for (int i = 0; i < 4; ++i)
            if ((discardFlags & (1 << i)) && t.compare(4, 5, kWords[i]) == 0)
                return true;
        return false;
    };
    bool first = true;
    bool questionable = false;
    using Line = Socket2::ReplyLine;
    auto judge = [&](const std::string& line) -> Line {
        if (first) {
            // Some servers echo the data command before answering it.
            if (discarded(line)) {
                log.LogData("Discarding", line.c_str());
                return Line::kDiscarded;
            }
            first = false;
            if (SessionLogEnabled)
                SessionLog += line;
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
                code = int(ParseInt64(line.substr(0, 9)));
                positive = code < 400;
            } else {
                log.LogInfo("Questionable FTP reply received.");
                log.LogData("FtpReply", line.c_str());
                if (line.size() < 4 || line[3] != '-') {
                    questionable = true;
                    return Line::kEnds;
                }
                code = 999;
                positive = true;
            }
            return line.size() >= 4 && line[3] == '-' ? Line::kContinues : Line::kEnds;
        }
        if (HeartbeatAborted(log, monitor))
            return Line::kStop;
        if (SessionLogEnabled)
            SessionLog += line;
        if (line[0] == ' ' || line[0] == '\t' || line.size() < 4 || line[3] != ' '
            || !std::isdigit(static_cast<unsigned char>(line[0])))
            return Line::kContinues;
        int c = int(ParseInt64(line.substr(0, 3)));
        if (code == 999) {
            code = c;
            positive = c < 400;
            return Line::kEnds;
        }
        return c == code ? Line::kEnds : Line::kContinues;
    };
    std::vector<std::string> lines;
    Socket2::ReplyFailure failure;
    if (!m_control.ReceiveReply(lines, judge, "ansi", DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor,
            &failure, m_lookMs)) {
        if (failure.tooLong)
            log.LogError("FTP reply too long.");
        else if (!failure.stopped)
            log.LogError(first ? "Failed to read FTP response line." : "Failed to receive multiline FTP reply.");
        if (first)
            code = -1;
        // A reply a stop kept from being read is read before the next command. One given up on
        // its way (a time-out, its deadline) may still come, and every later reply would be read
        // one command late: nothing more is read or sent on the connection.
        const bool notBegun = !failure.begun;
        if ((failure.aborted || failure.stopped) && notBegun)
            m_replyOwed = true;
        else if (failure.timedOut && notBegun && m_graceOnIdle)
            m_replyOwed = true;
        else if (!(failure.timedOut && notBegun && m_lookMs))
            EndOutOfStep(log,
                failure.tooLong                  ? ConnectionEnd::kTooLong
                    : failure.timedOut           ? ConnectionEnd::kGivenUp
                    : failure.closed             ? ConnectionEnd::kClosedByServer
                    : m_control.ReceiveWasReset() ? ConnectionEnd::kResetByServer
                                                 : ConnectionEnd::kUnknown);
        return false;
    }
    if (questionable) {
        text = lines.empty() ? std::string() : lines.front();
        code = -1;
        positive = false;
        return false;
    }
    for (const std::string& line : lines)
        text += line;
    text = Trimmed(text);
    // 221 is the server closing the connection. It answers QUIT, or greets (the connect judges
    // that); to any other command it answers nothing, and the session ends as at the server's close.
    if (code == 221 && !m_verbSent.empty() && m_verbSent != "QUIT") {
        log.LogError("Connection closed by server.");
        log.LogData("FtpReply", text.c_str());
        EndOutOfStep(log, ConnectionEnd::kClosedByServer);
        positive = false;
        return false;
    }
    if (HeartbeatAborted(log, monitor)) {
        // Read whole before the stop: only the answer a preliminary one announces is still to come.
        if (code / 100 == 1)
            m_replyOwed = true;
        return false;
    }
    m_lastCode = code;
    m_lastReply = text;
    return true;
}

void Ftp2::EndOutOfStep(LogBase& log, ConnectionEnd why)
{
    m_replyOwed = false;
    // The first cause is the one: later reads meet a connection already closed.
    if (m_connectionEnd == ConnectionEnd::kUnknown)
        m_connectionEnd = why;
    if (!m_control.IsConnected())
        return;
    // Only a reply given up is told here; a reply too long, the server's reset or its close is told
    // by the read that met it.
    if (why == ConnectionEnd::kGivenUp)
        log.LogInfo("A reply was given up: the connection is closed, as the next command would take it for its own.");
    LogNull quiet;
    m_control.CloseBoth(quiet);
}

bool Ftp2::ReadOwedReply(int& code, std::string& reply, LogBase& log, ProgressMonitor* monitor, bool firstOnly)
{
    m_replyOwed = false;
    bool positive;
    const int saved = IdleTimeoutMs;
    IdleTimeoutMs = std::min(IdleTimeoutMs, 5000);
    // A TLS read waits by its socket's own time-out, which the connection was given at its start.
    const DWORD socketSaved = m_control.GetIdleTimeoutMs();
    m_control.SetIdleTimeoutMs(DWORD(IdleTimeoutMs));
    // Only a reply that came is the server's word; the preliminary one is not.
    m_lastCode = -1;
    m_lastReply.clear();
    bool read = ReadReply(code, reply, log, positive, monitor, 12);
    // A 1xx says the command's own answer is still to come (a STOR a stop left before its first).
    if (read && code / 100 == 1 && firstOnly)
        m_replyOwed = true;
    else if (read && code / 100 == 1)
        read = ReadReply(code, reply, log, positive, monitor, 12);
    m_control.SetIdleTimeoutMs(socketSaved);
    IdleTimeoutMs = saved;
    return read;
}

bool Ftp2::SendCommand(const std::string& line, LogBase& log, ProgressMonitor* monitor, bool* left)
{
    if (left)
        *left = false;
    if (!m_control.IsConnected()) {
        m_lastCode = -1;
        m_lastReply.clear();
        log.LogError(kNotConnected);
        return false;
    }
    // A stop heard anywhere in the call, a read's count too, lets no later command leave but QUIT.
    if (monitor && monitor->IsAborted() && line != "QUIT") {
        m_lastCode = -1;
        m_lastReply.clear();
        log.LogError("Aborted by application");
        return false;
    }
    // Nothing waits for the answer to QUIT that the owed one could be taken for.
    if (m_replyOwed && line != "QUIT") {
        int code;
        std::string reply;
        if (!ReadOwedReply(code, reply, log, monitor)) {
            log.LogError("The answer to the command before did not come; this command was not sent.");
            return false;
        }
    }
    // A reply read later is this command's, never one left from the command before.
    m_lastCode = -1;
    m_lastReply.clear();
    m_verbSent = line.substr(0, line.find(' '));
    if (HasLineBreak(line)) {
        log.LogError("Command contains a line break or NUL; not sent.");
        return false;
    }
    if (SessionLogEnabled) {
        if (line.compare(0, 5, "PASS ") == 0)
            SessionLog += ".\r\nPASS ****\r\n";
        else
            SessionLog += ".\r\n" + line + "\r\n";
    }
    std::string wire = line + "\r\n";
    Socket2::Handed handed = Socket2::Handed::kNone;
    const bool sent
        = m_control.SendString(wire.c_str(), DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor, &handed);
    if (left)
        *left = handed == Socket2::Handed::kAll;
    // A stop heard once the whole line had left does not take it back: the server answers it, and
    // that answer is no reply to the next command. Part of a line would run into the next one.
    if (!sent && handed == Socket2::Handed::kAll)
        m_replyOwed = true;
    else if (!sent && handed == Socket2::Handed::kPart)
        EndOutOfStep(log, ConnectionEnd::kUnknown);
    return sent;
}

bool Ftp2::Command(const std::string& line, int& code, std::string& reply, LogBase& log, ProgressMonitor* monitor,
    int discardFlags)
{
    code = -1;
    reply.clear();
    if (!SendCommand(line, log, monitor))
        return false;
    bool positive = false;
    if (!ReadReply(code, reply, log, positive, monitor, discardFlags))
        return false;
    return positive;
}

bool Ftp2::EncodeArgument(const std::string& utf8, std::string& out, LogBase& log)
{
    if (HasLineBreak(utf8)) {
        log.LogError("Path contains CR, LF or NUL.");
        return false;
    }
    // A name the server would not get exactly as it is could reach it as another one (several
    // names as one): it is refused, never sent to see what the server makes of it.
    if (CommandCharset == "utf-8") {
        if (!IsUtf8(utf8)) {
            log.LogError("The name is not UTF-8, and the server takes names in UTF-8 only.");
            return false;
        }
        out = utf8;
        return true;
    }
    XString x;
    x.SetFromUtf8(utf8.c_str());
    XString back;
    if (CommandCharset == "ansi") {
        out = x.GetAnsi();
        back.SetFromAnsi(out.c_str());
    } else {
        Charset cs;
        DataBuffer buf;
        cs.SetByName(CommandCharset.c_str());
        if (cs.GetCodePage() == 0) {
            out = utf8;
            return true;
        }
        if (x.ConvertToCharset(cs, buf)) {
            out.assign(reinterpret_cast<const char*>(buf.GetData()), buf.GetSize());
            back.AppendFromCharset(out.c_str(), CommandCharset.c_str());
        }
    }
    if (out.size() != std::strlen(out.c_str()) || back.GetUtf8() != utf8) {
        log.LogError("The name has a character the server's character set cannot hold.");
        return false;
    }
    // Not trimmed: a name from disk may begin or end with a blank (D190); what the user types is
    // trimmed where it is taken.
    return true;
}

// ---------------------------------------------------------------- connect and login

bool Ftp2::ConnectDirect(LogBase& log, ProgressMonitor* monitor)
{
    {
        LogNull quiet;
        m_control.CloseBoth(quiet);
    }
    SessionLog.clear();
    SecureControl = false;
    m_replyOwed = false;
    m_connectionEnd = ConnectionEnd::kUnknown;
    m_verbSent.clear();
    m_control.SetConnectTimeoutSeconds(DWORD(ConnectTimeout));
    m_control.SetIdleTimeoutMs(DWORD(IdleTimeoutMs));
    log.LogData("Hostname", Hostname.c_str());
    log.LogDataInt("Port", Port);
    if (ImplicitSsl)
        log.LogInfo("Connecting via SSL");
    log.LogDataInt("IdleTimeoutMs", IdleTimeoutMs);
    log.LogDataInt("ConnectTimeout", ConnectTimeout);
    log.LogDataInt("HeartbeatMs", HeartbeatMs);

    int code = -1;
    std::string text;
    bool positive = false, read = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int reason = 0;
        if (!m_control.Connect(Hostname.c_str(), Port, ImplicitSsl, DWORD(HeartbeatMs), DWORD(ConnectTimeout) * 1000,
                log, nullptr, monitor, &reason, ClientCertificate)) {
            log.LogDataInt("ConnectFailReason", reason);
            return false;
        }
        m_control.SetKeepAlive(true, log);
        read = ReadReply(code, text, log, positive, monitor, 15);
        if (read && code == 250)
            read = ReadReply(code, text, log, positive, monitor, 15);
        if (read && code == 221) {
            // 221 means the server is closing: retry once, and fail when it says so again.
            LogNull quiet;
            m_control.CloseBoth(quiet);
            if (attempt == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                SessionLog.clear();
                continue;
            }
            log.LogError("Server closed the connection in its greeting (221).");
            return false;
        }
        break;
    }
    if (!read || !positive) {
        LogNull quiet;
        m_control.Close(0, 1000, quiet, monitor);
        return false;
    }
    log.LogDataInt("initialStatus", code);
    log.LogData("initialResponse", text.c_str());
    if (ImplicitSsl) {
        // Every data connection of this session runs TLS, so the server has to expect that.
        int c;
        std::string r;
        if (Command("PBSZ 0", c, r, log, monitor))
            Command("PROT P", c, r, log, monitor);
    } else if (AuthTls || AuthSsl) {
        log.LogInfo("converting to secure connection...");
        if (!AuthUpgrade(log, monitor))
            return false;
        log.LogInfo("successfully converted to secure connection...");
    }
    return true;
}

bool Ftp2::ConnectToProxy(const std::string& proxyHost, int proxyPort, LogBase& log, ProgressMonitor* monitor)
{
    {
        LogNull quiet;
        m_control.Close(0, 1000, quiet, monitor);
    }
    SessionLog.clear();
    SecureControl = false;
    m_replyOwed = false;
    m_connectionEnd = ConnectionEnd::kUnknown;
    m_verbSent.clear();
    m_control.SetConnectTimeoutSeconds(DWORD(ConnectTimeout));
    m_control.SetIdleTimeoutMs(DWORD(IdleTimeoutMs));
    log.LogData("ProxyHostname", proxyHost.c_str());
    log.LogDataInt("Port", proxyPort);
    if (ImplicitSsl)
        log.LogInfo("Connecting via SSL");
    log.LogDataInt("ConnectTimeout", ConnectTimeout);
    log.LogDataInt("HeartbeatMs", HeartbeatMs);
    log.LogDataInt("IdleTimeoutMs", IdleTimeoutMs);
    int reason = 0;
    if (!m_control.Connect(proxyHost.c_str(), proxyPort, ImplicitSsl, DWORD(HeartbeatMs), DWORD(ConnectTimeout) * 1000,
            log, nullptr, monitor, &reason, ClientCertificate)) {
        log.LogDataInt("ConnectFailReason", reason);
        return false;
    }
    int code = -1;
    std::string text;
    bool positive = false;
    if (!ReadReply(code, text, log, positive, monitor, 15) || !positive) {
        LogNull quiet;
        m_control.Close(0, 1000, quiet, monitor);
        return false;
    }
    return true;
}

bool Ftp2::AuthUpgrade(LogBase& log, ProgressMonitor* monitor)
{
    SecureControl = false;
    int code;
    std::string reply;
    if (!Command(AuthTls ? "AUTH TLS" : "AUTH SSL", code, reply, log, monitor))
        return false;
    if (code != 234 && code != 220) {
        log.LogError("Invalid status code in AUTH TLS response");
        log.LogDataInt("authTlsStatusCode2", code);
        return false;
    }
    if (!m_control.StartTls(DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor, ClientCertificate))
        return false;
    SecureControl = true;
    Command("PBSZ 0", code, reply, log, monitor);
    Command("PROT P", code, reply, log, monitor);
    return true;
}

bool Ftp2::Login(LogBase& log, ProgressMonitor* monitor)
{
    int code;
    std::string reply;
    log.LogData("Username", Username.c_str());
    if (!Command("USER " + Trimmed(Username), code, reply, log, monitor)) {
        if (Refused(code)) {
            log.LogError("Username failed");
            log.LogData("FtpResponse12", reply.c_str());
        }
        return false;
    }
    if (code != 230) {
        if (!Command("PASS " + Trimmed(Password), code, reply, log, monitor)) {
            if (Refused(code)) {
                log.LogError("Password failed");
                log.LogData("FtpResponse13", reply.c_str());
            }
            return false;
        }
        if (code == 332) {
            if (SessionLogEnabled)
                SessionLog += ".\r\nACCT " + Trimmed(Account) + "\r\n";
            bool saved = SessionLogEnabled;
            SessionLogEnabled = false;
            bool ok = Command("ACCT " + Trimmed(Account), code, reply, log, monitor);
            SessionLogEnabled = saved;
            if (!ok) {
                if (Refused(code)) {
                    log.LogError("ACCT failed");
                    log.LogData("FtpResponse13a", reply.c_str());
                }
                return false;
            }
        }
    }
    TypeImageInForce = !TransferTypeImage;
    return SetTransferType(log, monitor);
}

bool Ftp2::LoginWith(const std::string& userIn, const std::string& passwordIn, const std::string& account,
    LogBase& log, ProgressMonitor* monitor, bool maskAccount)
{
    std::string user = Trimmed(userIn);
    if (user.empty()) {
        log.LogError("Username is empty or NULL");
        return false;
    }
    int code;
    std::string reply;
    if (!Command("USER " + user, code, reply, log, monitor)) {
        if (Refused(code)) {
            log.LogError("USER command failed");
            log.LogData("FtpUserResponse", reply.c_str());
        }
        return false;
    }
    std::string password = Trimmed(passwordIn);
    if (password.empty()) {
        log.LogError("Password is empty or NULL");
        return false;
    }
    if (!Command("PASS " + password, code, reply, log, monitor)) {
        if (Refused(code)) {
            log.LogError("Password failed");
            log.LogData("FtpPassResponse", reply.c_str());
        }
        return false;
    }
    if (code != 332)
        return true;
    if (SessionLogEnabled)
        SessionLog += ".\r\nACCT " + (maskAccount ? std::string("****") : account) + "\r\n";
    bool saved = SessionLogEnabled;
    SessionLogEnabled = false;
    bool ok = Command("ACCT " + account, code, reply, log, monitor);
    SessionLogEnabled = saved;
    if (!ok && Refused(code)) {
        log.LogError("ACCT failed");
        log.LogData("FtpAcctResponse", reply.c_str());
    }
    return ok;
}

bool Ftp2::ProxyLogin(int method, const std::string& proxyUser, const std::string& proxyPassword, LogBase& log,
    ProgressMonitor* monitor)
{
    std::string portSuffix = Port != 21 ? ":" + std::to_string(Port) : "";
    std::string reply;
    bool ok = false;
    switch (method) {
    case 1:
    case 5:
        if (!LoginWith(proxyUser, proxyPassword, "", log, monitor))
            return false;
        if (!SendRawCommand((method == 1 ? "SITE " : "OPEN ") + Hostname, reply, log, monitor)) {
            log.LogError(method == 1 ? "SITE command failed" : "OPEN command failed");
            log.LogData("FtpResponse", reply.c_str());
            return false;
        }
        ok = LoginWith(Username, Password, "", log, monitor);
        break;
    case 2:
        ok = LoginWith(Username + "@" + Hostname + portSuffix, Password, "", log, monitor);
        break;
    case 3:
        ok = LoginWith(proxyUser, proxyPassword, "", log, monitor)
            && LoginWith(Trimmed(Username) + "@" + Hostname, Password, "", log, monitor);
        break;
    case 4:
        // The account carries the proxy's password.
        ok = LoginWith(Trimmed(Username) + "@" + Hostname + portSuffix + " " + proxyUser, Password, proxyPassword, log,
            monitor, true);
        break;
    default:
        log.LogError("Unknown proxy method");
        log.LogDataInt("ProxyMethod", method);
        return false;
    }
    if (!ok)
        return false;
    TypeImageInForce = !TransferTypeImage;
    return SetTransferType(log, monitor);
}

bool Ftp2::SetTransferType(LogBase& log, ProgressMonitor* monitor)
{
    if (TransferTypeImage == TypeImageInForce)
        return true;
    const char* command = TransferTypeImage ? "TYPE I" : "TYPE A";
    int code;
    std::string reply;
    // Only a positive reply changes the type in force; otherwise the next transfer asks again.
    if (!Command(command, code, reply, log, monitor)) {
        if (Refused(code)) {
            log.LogError((std::string(command) + " failed").c_str());
            log.LogData("FtpResponse26", reply.c_str());
        }
        return false;
    }
    TypeImageInForce = TransferTypeImage;
    return true;
}

bool Ftp2::Syst(std::string& out, LogBase& log, ProgressMonitor* monitor)
{
    out.clear();
    SystemType.clear();
    int code;
    std::string reply;
    if (!Command("SYST", code, reply, log, monitor))
        return false;
    Bsd44Server = ContainsNoCase(reply, "UNIX Type: L8 Version: BSD-44");
    size_t sp = reply.find(' ');
    if (sp != std::string::npos) {
        while (sp < reply.size() && reply[sp] == ' ')
            ++sp;
        SystemType = reply.substr(sp);
    }
    out = SystemType;
    return true;
}

void Ftp2::ParseFeatures(const std::string& text)
{
    CommandCharset = ContainsNoCase(text, "UTF8") ? "utf-8" : "ansi";
    HasMlst = text.find("MLST") != std::string::npos;
}

bool Ftp2::AuthTlsIfOffered(LogBase& log, ProgressMonitor* monitor)
{
    std::string features;
    if (!Feat(features, log, monitor))
        return true;
    bool offered = false;
    std::istringstream lines(features);
    for (std::string line; std::getline(lines, line);) {
        std::string upper;
        for (char c : line)
            upper += char(std::toupper(static_cast<unsigned char>(c)));
        std::size_t auth = upper.find("AUTH ");
        offered = offered || (auth != std::string::npos && upper.find("TLS", auth) != std::string::npos);
    }
    if (!offered)
        return true;
    log.LogInfo("The server offers AUTH TLS: protecting the connection before the login");
    const bool saved = AuthTls;
    AuthTls = true;
    const bool upgraded = AuthUpgrade(log, monitor);
    AuthTls = saved;
    if (!upgraded)
        log.LogError("Failed to protect the connection before the login.");
    return upgraded;
}

bool Ftp2::Feat(std::string& out, LogBase& log, ProgressMonitor* monitor)
{
    out.clear();
    int code;
    std::string reply;
    if (!Command("FEAT", code, reply, log, monitor))
        return false;
    out = reply;
    Features = reply;
    ParseFeatures(reply);
    return true;
}

void Ftp2::Quit(LogBase& log, ProgressMonitor* monitor)
{
    if (m_control.IsConnected()) {
        int code;
        std::string reply;
        Command("QUIT", code, reply, log, monitor);
    }
    LogNull quiet;
    m_control.Close(DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), quiet, monitor);
    SecureControl = false;
    m_replyOwed = false;
}

bool Ftp2::IsConnected(ProgressMonitor* monitor)
{
    if (!m_control.IsConnected())
        return false;
    LogNull quiet;
    return Noop(quiet, monitor);
}

bool Ftp2::Noop(LogBase& log, ProgressMonitor* monitor)
{
    int code;
    std::string reply;
    return Command("NOOP", code, reply, log, monitor);
}

bool Ftp2::MakeDirectory(const std::string& path, LogBase& log, ProgressMonitor* monitor)
{
    std::string arg;
    if (!EncodeArgument(path, arg, log))
        return false;
    if (arg.empty()) {
        log.LogError("Directory name is empty or NULL");
        return false;
    }
    int code;
    std::string reply;
    if (!Command("MKD " + arg, code, reply, log, monitor)) {
        if (code != -1) {
            log.LogError("Make directory failed");
            log.LogData("FtpResponse14", reply.c_str());
        }
        return false;
    }
    return true;
}

bool Ftp2::ChangeDirectory(const std::string& path, LogBase& log, ProgressMonitor* monitor)
{
    m_listingValid = false;
    std::string arg;
    if (!EncodeArgument(path, arg, log))
        return false;
    if (arg.empty()) {
        log.LogError("Directory name is empty or NULL");
        return false;
    }
    if (!SendCommand("CWD " + arg, log, monitor)) {
        log.LogError("Failed to send CWD command");
        return false;
    }
    int code;
    std::string reply;
    bool positive;
    if (!ReadReply(code, reply, log, positive, monitor, 15)) {
        log.LogError("Failed to read CWD reply");
        return false;
    }
    if (!positive) {
        log.LogError("Change working directory failed");
        log.LogData("FtpResponse15", reply.c_str());
        return false;
    }
    return true;
}

bool Ftp2::PrintWorkingDirectory(std::string& path, LogBase& log, ProgressMonitor* monitor)
{
    path.clear();
    int code;
    std::string reply;
    if (!Command("PWD", code, reply, log, monitor)) {
        if (code != -1) {
            log.LogError("Print working directory failed");
            log.LogData("FtpResponse17", reply.c_str());
        }
        return false;
    }
    size_t q1 = reply.find('"');
    size_t q2 = q1 == std::string::npos ? q1 : reply.find('"', q1 + 1);
    if (q2 == std::string::npos) {
        log.LogError("Failed to parse response");
        log.LogData("FtpResponse18", reply.c_str());
        return false;
    }
    std::string raw = reply.substr(q1 + 1, q2 - q1 - 1);
    if (CommandCharset == "utf-8")
        path = raw;
    else {
        XString x;
        if (CommandCharset == "ansi")
            x.SetFromAnsi(raw.c_str());
        else
            x.AppendFromCharset(raw.c_str(), CommandCharset.c_str());
        path = x.GetUtf8();
    }
    return true;
}

bool Ftp2::Size(const std::string& name, std::string& size, LogBase& log, ProgressMonitor* monitor)
{
    size.clear();
    int code;
    std::string reply;
    if (!Command("SIZE " + name, code, reply, log, monitor))
        return false;
    size_t sp = reply.find(' ');
    if (sp != std::string::npos) {
        size = Trimmed(reply.substr(sp));
        log.LogData("size", size.c_str());
    }
    return true;
}

bool Ftp2::Restart(const std::string& offset, LogBase& log, ProgressMonitor* monitor)
{
    std::string o = Trimmed(offset);
    if (o.empty())
        return false;
    int code;
    std::string reply;
    return Command("REST " + o, code, reply, log, monitor);
}

bool Ftp2::Allo(std::string& out, LogBase& log, ProgressMonitor* monitor)
{
    std::string line = "ALLO " + std::to_string(AllocateSize);
    AllocateSize = 0;
    int code;
    std::string reply;
    if (!Command(line, code, reply, log, monitor))
        return false;
    out = reply;
    return true;
}

bool Ftp2::SendRawCommand(const std::string& command, std::string& reply, LogBase& log, ProgressMonitor* monitor)
{
    std::string arg;
    if (!EncodeArgument(command, arg, log))
        return false;
    int code;
    return Command(arg, code, reply, log, monitor, 0);
}

// ---------------------------------------------------------------- data connections

bool Ftp2::ParsePasvReply(const std::string& reply, std::string& host, int& port)
{
    std::string upper = Upper(reply);
    size_t at = upper.find('(');
    if (at != std::string::npos)
        ++at;
    else {
        at = upper.find("MODE ");
        if (at == std::string::npos)
            return false;
        at += 5;
    }
    int n[6];
    if (std::sscanf(upper.c_str() + at, "%d,%d,%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6)
        return false;
    for (int v : n)
        if (v < 0 || v > 255)
            return false;
    host = std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "."
        + std::to_string(n[3]);
    port = n[4] * 256 + n[5];
    return true;
}

bool Ftp2::ParseEpsvReply(const std::string& reply, int& port)
{
    size_t open = reply.find('(');
    if (open == std::string::npos || open + 1 >= reply.size())
        return false;
    // The delimiter is whatever the server chose; the three fields before the port are empty.
    const char delimiter = reply[open + 1];
    if (delimiter < 33 || delimiter > 126 || reply.compare(open + 1, 3, std::string(3, delimiter)) != 0)
        return false;
    size_t at = open + 4;
    long value = 0;
    size_t digits = 0;
    for (; at < reply.size() && reply[at] >= '0' && reply[at] <= '9' && digits < 6; ++at, ++digits)
        value = value * 10 + (reply[at] - '0');
    if (digits == 0 || at >= reply.size() || reply[at] != delimiter || value < 1 || value > 65535)
        return false;
    port = int(value);
    return true;
}

namespace {
// An IPv6 connection has no PASV or PORT form: its data connections are set up by EPSV and EPRT.
bool IsIpv6Address(const char* address) { return address && std::strchr(address, ':') != nullptr; }
}

void Ftp2::InheritCertificateChecks(Socket2& data) const
{
    data.SetRequireVerifiedServerCert(m_control.GetRequireVerifiedServerCert());
    torvane::StringBuffer reqName, reqValue;
    m_control.GetServerCertRequirement(reqName, reqValue);
    if (reqName.GetText() && *reqName.GetText())
        data.SetServerCertRequirement(reqName.GetText(), reqValue.GetText());
}

bool Ftp2::SetupPassiveDataConnection(std::unique_ptr<Socket2>& data, LogBase& log, ProgressMonitor* monitor)
{
    int code;
    std::string reply;
    bool positive;
    const char* peer = m_control.GetRemoteHost();
    std::string host;
    int port = 0;
    if (IsIpv6Address(peer)) {
        if (!SendCommand("EPSV", log, monitor) || !ReadReply(code, reply, log, positive, monitor, 15)) {
            log.LogError("Failed to get response to EPSV command");
            return false;
        }
        if (!positive) {
            log.LogError("EPSV response status code indicates an error.");
            log.LogDataInt("statusCode", code);
            return false;
        }
        if (!ParseEpsvReply(reply, port)) {
            log.LogError("Malformed EPSV reply");
            log.LogData("ReplyText", reply.c_str());
            return false;
        }
        host = peer;
        return ConnectPassiveData(data, host, port, log, monitor);
    }
    if (!SendCommand("PASV", log, monitor) || !ReadReply(code, reply, log, positive, monitor, 15)) {
        log.LogError("Failed to get response to PASV command");
        return false;
    }
    if (!positive) {
        log.LogError("PASV response status code indicates an error.");
        log.LogDataInt("statusCode", code);
        return false;
    }
    if (!ParsePasvReply(reply, host, port)) {
        log.LogError("Malformed PASV reply");
        log.LogData("ReplyText", reply.c_str());
        return false;
    }
    log.LogData("hostAddr", host.c_str());
    // The data connection goes to the server we are talking to, never to a host the reply names.
    std::string server = peer && *peer ? peer : Hostname;
    if (host != server) {
        log.LogInfo("PASV reply names another host; connecting to the control connection's peer.");
        host = server;
    }
    return ConnectPassiveData(data, host, port, log, monitor);
}

bool Ftp2::ConnectPassiveData(std::unique_ptr<Socket2>& data, const std::string& host, int port, LogBase& log,
    ProgressMonitor* monitor)
{
    data = std::make_unique<Socket2>();
    InheritCertificateChecks(*data);
    LogContextScope ctx(log, "DataConnect");
    log.LogData("hostname", host.c_str());
    log.LogDataInt("port", port);
    data->SetConnectTimeoutSeconds(DWORD(ConnectTimeout));
    data->SetIdleTimeoutMs(DWORD(IdleTimeoutMs));
    int reason = 0;
    if (!data->Connect(host.c_str(), port, false, DWORD(HeartbeatMs), DWORD(ConnectTimeout) * 1000, log, nullptr,
            monitor, &reason, ClientCertificate))
        return false;
    // A protected data connection is verified by the name of the server we logged in to.
    data->SetPeerName(Hostname.c_str());
    return true;
}

bool Ftp2::SetupActiveDataConnection(LogBase& log, ProgressMonitor* monitor)
{
    m_listen.CloseQuiet(0, 1000, nullptr);
    ULONGLONG start = GetTickCount64();
    torvane::StringBuffer localAddress;
    int controlPort = 0;
    m_control.GetLocalAddress(localAddress, controlPort);
    m_listen.SetListenAddress(localAddress.GetText());
    bool listening;
    if (ActivePortRangeStart && ActivePortRangeEnd && ActivePortRangeStart != ActivePortRangeEnd)
        listening = m_listen.ListenInRange(ActivePortRangeStart, ActivePortRangeEnd, log);
    else if (ActivePortRangeStart)
        listening = m_listen.ListenOnPort(ActivePortRangeStart, log);
    else
        listening = m_listen.ListenAnyPort(log);
    if (!listening)
        return false;
    torvane::StringBuffer listenAddress;
    int port = 0;
    m_listen.GetLocalAddress(listenAddress, port);
    if (monitor)
        monitor->NotifyNumericInfo(0, port);
    std::string arg = localAddress.GetText() ? localAddress.GetText() : "";
    std::string command;
    if (IsIpv6Address(arg.c_str())) {
        command = "EPRT |2|" + arg + "|" + std::to_string(port) + "|";
    } else {
        std::replace(arg.begin(), arg.end(), '.', ',');
        arg += "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
        command = "PORT " + arg;
    }
    log.LogData("MyIP", arg.c_str());
    int code;
    std::string reply;
    if (!Command(command, code, reply, log, monitor)) {
        log.LogData("PortReply", reply.c_str());
        return false;
    }
    log.LogDataInt("SetupDataSocketTimeMS", int(GetTickCount64() - start));
    return true;
}

bool Ftp2::FilezillaProtection(LogBase& log, ProgressMonitor* monitor)
{
    if (!IsSecure() || !ContainsNoCase(SystemType, "filezilla"))
        return true;
    int code;
    std::string reply;
    if (!Command("PBSZ 0", code, reply, log, monitor))
        return false;
    Command("PROT P", code, reply, log, monitor);
    return true;
}

bool Ftp2::SetupDataConnection(std::unique_ptr<Socket2>& data, LogBase& log, ProgressMonitor* monitor)
{
    if (Passive) {
        log.LogInfo("Passive transfer mode");
        if (!SetupPassiveDataConnection(data, log, monitor)) {
            data.reset();
            log.LogError("Failed to setup passive data socket.");
            return false;
        }
        return true;
    }
    log.LogInfo("Active transfer mode");
    if (!SetupActiveDataConnection(log, monitor)) {
        log.LogError("Failed to setup active data socket.");
        log.LogError("Try using passive mode instead.");
        return false;
    }
    return true;
}

bool Ftp2::AcceptActive(std::unique_ptr<Socket2>& data, int discardFlags, bool listing, bool& haveReply,
    bool& answered, int& code, std::string& reply, LogBase& log, ProgressMonitor* monitor)
{
    answered = false;
    bool aborted = false, failedEarly = false;
    ULONGLONG start = GetTickCount64();
    data.reset(m_listen.AcceptNext(DWORD(HeartbeatMs), 2000, log, &aborted, monitor));
    if (!data && !aborted) {
        const DWORD wait = IdleTimeoutMs <= 0 ? 30000 : DWORD(std::min(IdleTimeoutMs, 600000));
        ULONGLONG waitStart = 0;
        // The control connection is heard while the data connection is awaited: what comes there
        // is a reply, read as any other, or the connection's end, which ends the wait (D720).
        for (bool look = true; look;) {
            bool positive = false;
            KeptLog heard;
            // A look, no deadline: a reply not begun is awaited on, and one that has begun is read
            // on with its own time-out.
            m_lookMs = 2000;
            bool read = ReadReply(code, reply, heard, positive, monitor, discardFlags);
            m_lookMs = 0;
            // The server's reset or close: that is the step's failure, told as a read's is.
            if (!read && !m_control.IsConnected()) {
                heard.TellInto(log);
                m_listen.CloseQuiet(0, 1000, nullptr);
                return false;
            }
            if (read && haveReply && code / 100 != 1) {
                // The transfer's answer, with no data connection made: the session is in step.
                answered = true;
                log.LogError(listing ? "LIST failed" : "The server answered before its data connection came.");
                log.LogData(listing ? "FtpResponse5" : "FtpResponse23", reply.c_str());
                m_listen.CloseQuiet(0, 1000, nullptr);
                return false;
            }
            if (read && !haveReply) {
                if (!positive && !(listing && code == 550)) {
                    if (listing) {
                        log.LogError("LIST failed");
                        log.LogData("FtpResponse5", reply.c_str());
                    } else
                        log.LogData("FtpResponse23", reply.c_str());
                    m_listen.CloseQuiet(0, 1000, nullptr);
                    return false;
                }
                log.LogData(listing ? "ListResponse" : "STORResponse", reply.c_str());
                haveReply = true;
                if (listing && code == 550) {
                    m_listen.CloseQuiet(0, 1000, nullptr);
                    return true;
                }
            } else if (read)
                log.LogData(listing ? "ListResponse" : "STORResponse", reply.c_str());
            // A stop during the read ends the wait as it would end the accept.
            if (monitor && monitor->IsAborted()) {
                aborted = true;
                break;
            }
            const ULONGLONG now = GetTickCount64();
            if (!waitStart)
                waitStart = now;
            if (now - waitStart >= wait) {
                log.LogError("Timeout waiting to read socket or accept connection");
                log.LogDataInt("timeoutMs", int(wait));
                break;
            }
            data.reset(m_listen.AcceptNext(
                DWORD(HeartbeatMs), DWORD(wait - (now - waitStart)), log, &aborted, monitor, &m_control, &look));
        }
        failedEarly = !data && !aborted && waitStart && GetTickCount64() - waitStart < wait;
    }
    m_listen.CloseQuiet(0, 1000, nullptr);
    // The server connects to us; its certificate must still name the server we logged in to.
    if (data) {
        InheritCertificateChecks(*data);
        data->SetPeerName(Hostname.c_str());
    }
    if (!data) {
        log.LogDataInt("AcceptMS", int(GetTickCount64() - start));
        if (listing)
            log.LogError(aborted ? "Aborted while waiting for listDir data connection"
                                 : "Failed to accept listDir data connection");
        else if (!failedEarly)
            log.LogError("Aborted or timed out while waiting for PutFile data connection");
        else {
            log.LogError("Failed to accept PutFile data connection");
            log.LogError("This can happen when trying to overwrite a remote file that is read-only.");
            log.LogError("The FTP server may not allow read-only files to be overwritten, so the data transfer "
                         "connection is rejected.");
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- uploads

namespace {
// The system's code for a first read of the file that fails (0 when it reads), and the bytes it got;
// the file is left at its start. As much as the send reads at once.
DWORD FirstRead(HANDLE handle, DWORD& got)
{
    std::vector<unsigned char> block(64 * 1024);
    got = 0;
    if (!ReadFile(handle, block.data(), DWORD(block.size()), &got, nullptr))
        return GetLastError();
    const LARGE_INTEGER start {};
    return SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) ? 0 : GetLastError();
}

// The file is as it was: nobody wrote to it since the stamp was taken (D715).
bool StillAsStamped(HANDLE handle, const FileWriteStamp& stamp)
{
    FileWriteStamp now;
    return GetFileWriteStamp(handle, &now) && now == stamp;
}
} // namespace

// Judged once its reads have ended: a file read to its end may have been cut, grown or written
// over meanwhile, and what left is then a whole copy of no version of it.
class Ftp2::WatchedFile : public FileDataSource {
public:
    WatchedFile(HANDLE handle, const FileWriteStamp& atStart)
        : m_handle(handle)
        , m_atStart(atStart)
    {
        UseHandle(handle);
    }
    bool ReadChunk(void* buffer, DWORD maxCount, DWORD* outCount, LogBase* log) override
    {
        const bool read = FileDataSource::ReadChunk(buffer, maxCount, outCount, log);
        if (IsAtEnd() && !m_ended) {
            m_ended = true;
            m_changed = !StillAsStamped(m_handle, m_atStart);
        }
        return read;
    }
    // Known once the reads reached the end.
    bool Changed() const { return m_changed; }

private:
    HANDLE m_handle;
    FileWriteStamp m_atStart;
    bool m_ended = false;
    bool m_changed = false;
};

void Ftp2::BeginUpload(std::int64_t sourceSize)
{
    m_uploadFate = UploadFate::kNothingSent;
    m_uploadRefused = false;
    m_uploadReset = false;
    m_uploadSent = 0;
    m_uploadSize = sourceSize;
    m_uploadSourceFailure.clear();
    m_uploadSourceChanged = false;
}

bool Ftp2::UploadFile(const std::string& remoteName, const std::string& localPath, ProgressMonitor* monitor,
    LogBase& log)
{
    // Nothing of the last file's upload may be read as this one's.
    BeginUpload(-1);
    // The file's own reason ends the call, after whatever the server said of a cut transfer; kept
    // as words to go inside a sentence.
    auto sourceFailed = [&](const char* doing, DWORD error) {
        const std::string reason = std::string(doing) + " " + localPath + ": " + SystemErrorText(error);
        log.LogError(reason.c_str());
        m_uploadSourceFailure = reason.substr(0, reason.find_last_not_of(". \r\n") + 1);
    };
    XString path;
    path.SetFromUtf8(localPath.c_str());
    HANDLE handle = FileSys::OpenFileForRead(path, &log);
    if (handle == INVALID_HANDLE_VALUE) {
        // The file's own reason ends the call: a file can vanish after the caller looked (D564).
        if (const DWORD error = GetLastError())
            sourceFailed("cannot open", error);
        return false;
    }
    LARGE_INTEGER size {};
    std::int64_t knownSize = GetFileSizeEx(handle, &size) ? std::int64_t(size.QuadPart) : -1;
    // What the file is as its upload begins; what was sent is its copy only if it is so still when
    // the reads end.
    FileWriteStamp atStart;
    const bool stamped = GetFileWriteStamp(handle, &atStart) != FALSE;
    auto unreadable = [&](DWORD error) { sourceFailed("cannot read", error); };
    // A file whose first read fails costs no transfer: the server has none to answer, and its copy
    // of the file is not cut.
    DWORD firstBytes = 0;
    if (const DWORD error = FirstRead(handle, firstBytes)) {
        CloseHandle(handle);
        BeginUpload(knownSize);
        unreadable(error);
        return false;
    }
    // Nor does one already changed: a file that had bytes and gives none, or one written since it
    // was opened, would leave the server a copy of no version of it.
    if ((firstBytes == 0 && knownSize > 0) || (stamped && !StillAsStamped(handle, atStart))) {
        CloseHandle(handle);
        BeginUpload(knownSize);
        log.LogError("The upload file changed before it was sent");
        log.LogDataInt64("SizeAtStart", knownSize);
        m_uploadSourceFailure = localPath + " changed before it was sent";
        m_uploadSourceChanged = true;
        return false;
    }
    WatchedFile source(handle, atStart);
    bool ok = Upload(false, remoteName, source, knownSize, stamped ? &source : nullptr, monitor, log);
    CloseHandle(handle);
    if (const DWORD error = source.ReadError())
        unreadable(error);
    else if (m_uploadSourceChanged)
        m_uploadSourceFailure = localPath + " changed while it was sent";
    return ok;
}

bool Ftp2::UploadFromSource(bool append, const std::string& remoteName, DataSource& source,
    ProgressMonitor* monitor, LogBase& log)
{
    return Upload(append, remoteName, source, -1, nullptr, monitor, log);
}

Ftp2::UploadFate Ftp2::JudgeUpload(std::int64_t sent, std::int64_t size, bool allLeft, FinalReply reply)
{
    // Such a no is known to answer no data only where none left; after any, it is a no as others.
    if (reply == FinalReply::kNoDataConnection) {
        if (sent == 0)
            return UploadFate::kNothingSent;
        reply = FinalReply::kNegative;
    }
    if (allLeft && reply != FinalReply::kNone)
        return reply == FinalReply::kPositive ? UploadFate::kUploaded : UploadFate::kRefused;
    // Fewer bytes than the file's can have left: the server holds at most those.
    if (!allLeft && (size < 0 || sent < size))
        return UploadFate::kCut;
    // Every byte may be there, but nobody said it was kept.
    return UploadFate::kUnconfirmed;
}

bool Ftp2::Upload(bool append, const std::string& remoteName, DataSource& source, std::int64_t sourceSize,
    const WatchedFile* file, ProgressMonitor* monitor, LogBase& log)
{
    const char* verb = append ? "APPE" : "STOR";
    BeginUpload(sourceSize);
    std::string name;
    if (!EncodeArgument(remoteName, name, log))
        return false;
    if (name.empty()) {
        log.LogError("Filename name is empty or NULL");
        return false;
    }
    if (!SetTransferType(log, monitor))
        return false;
    if (AllocateSize != 0) {
        std::string r;
        if (!Allo(r, log, monitor))
            return false;
    }
    if (!FilezillaProtection(log, monitor))
        return false;
    std::unique_ptr<Socket2> data;
    if (!SetupDataConnection(data, log, monitor))
        return false;
    // Where the send begins in the source.
    std::int64_t offset = 0;
    if (RestartNextUpload) {
        RestartNextUpload = false;
        std::string size;
        if (Size(name, size, log, monitor) && !size.empty()) {
            // Nothing left to send: say so before a restart point is set, which the server would
            // otherwise apply to the next transfer, whatever file that writes.
            offset = ParseInt64(size);
            if (sourceSize >= 0 && offset >= sourceSize) {
                log.LogError("Already at end-of-file");
                return false;
            }
            if (!Restart(size, log, monitor))
                return false;
            if (!source.SeekAbsolute(offset, &log) || source.IsAtEnd()) {
                if (source.IsAtEnd())
                    log.LogError("Already at end-of-file");
                LogNull quiet;
                Restart("0", quiet, monitor);
                return false;
            }
        }
    }
    int code = -1;
    std::string reply;
    bool left = false;
    const bool commandSent = SendCommand(std::string(verb) + " " + name, log, monitor, &left);
    if (!left)
        return false;
    // From here the server may have made or cut the file, unless its first reply refuses it.
    // A file that changed while it was sent has no size its bytes sent can be whole against.
    auto judged = [&](bool allLeft, FinalReply finalReply) {
        m_uploadFate = JudgeUpload(m_uploadSent, m_uploadSourceChanged ? -1 : sourceSize, allLeft, finalReply);
    };
    // A no that says the data connection never came about answers no data.
    auto negative = [](int replyCode) {
        return replyCode == 425 || replyCode == 522 ? FinalReply::kNoDataConnection : FinalReply::kNegative;
    };
    // The server's first answer refused the command: it made no file of it, and a copy it had is
    // as it was.
    auto refused = [&](const std::string& words) {
        m_uploadFate = UploadFate::kNothingSent;
        m_uploadRefused = true;
        log.LogError(append ? "APPE failed" : "STOR failed");
        log.LogData("Filename", remoteName.c_str());
        log.LogData("FtpResponse24", words.c_str());
    };
    // A stop that left the command's first answer unread: that answer says what the server did,
    // so it is awaited now, the stop already heard, for at most the owed wait (after a preliminary
    // one the command's own stays owed). A no about the file refused it; one about the data
    // connection (425, 426, 522) may answer this side's own reset, and the file stays named as the
    // server may have made it.
    auto settleFirstAnswer = [&] {
        int c = -1;
        std::string r;
        if (m_replyOwed && ReadOwedReply(c, r, log, nullptr, true) && c >= 400 && negative(c) == FinalReply::kNegative
            && c != 426)
            refused(r);
    };
    // Stopped before any byte of the file left: the data connection is reset, and the one an active
    // server makes is refused with the listening socket, so that the server ends no file as if it
    // were whole.
    auto dropData = [&] {
        LogNull quiet;
        if (data)
            data->Reset(quiet);
        data.reset();
        if (!Passive)
            m_listen.CloseQuiet(0, 1000, nullptr);
    };
    judged(false, FinalReply::kNone);
    if (!commandSent) {
        // Stopped as the command left: the server has it.
        dropData();
        log.LogData("Filename", remoteName.c_str());
        settleFirstAnswer();
        return false;
    }
    bool haveReply = false, answered = false;
    if (!Passive && !AcceptActive(data, 12, false, haveReply, answered, code, reply, log, monitor)) {
        if (answered)
            judged(false, negative(code));
        else if (!haveReply && code >= 400)
            m_uploadFate = UploadFate::kNothingSent;
        else if (!haveReply && code == -1) {
            // Stopped as the data connection was awaited: the first answer is still to be read.
            if (monitor && monitor->IsAborted() && m_control.IsConnected())
                m_replyOwed = true;
            settleFirstAnswer();
        }
        return false;
    }
    if (!data) {
        log.LogError("No data socket for uploading file to FTP server");
        return false;
    }
    if (!haveReply) {
        bool positive = false;
        if (!ReadReply(code, reply, log, positive, monitor, 12)) {
            log.LogError(append ? "Failed to read APPE reply" : "Failed to read STOR reply");
            log.LogData("Filename", remoteName.c_str());
            dropData();
            // A no that came whole (or began) as the stop was heard refused the command all the same.
            if (code >= 400)
                refused(reply);
            else if (code == -1)
                settleFirstAnswer();
            return false;
        }
        log.LogData("StorResponse", reply.c_str());
        if (!positive) {
            refused(reply);
            return false;
        }
    }
    // A stop heard by now (as the first answer was read) lets no byte of the file leave, nor a TLS
    // handshake begin: the server answers the transfer's end before the next command.
    if (monitor && monitor->IsAborted()) {
        dropData();
        log.LogError("Failed to send data.");
        log.LogData("Filename", remoteName.c_str());
        m_replyOwed = true;
        return false;
    }
    data->SetIdleTimeoutMs(DWORD(IdleTimeoutMs));
    // Servers may insist that the data connection resumes the control connection's session.
    if (IsSecure())
        data->ResumeSessionOf(m_control);
    if (IsSecure() && !data->StartTls(DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor, ClientCertificate)) {
        log.LogError("Failed to convert data socket to TLS");
        data.reset();
        // The server answers the data connection it could not secure; that answer is no reply to
        // the next command.
        m_replyOwed = true;
        int c;
        std::string r;
        if (!(monitor && monitor->IsAborted()) && ReadOwedReply(c, r, log, monitor) && c >= 400) {
            log.LogData("FtpResponse25", r.c_str());
            judged(false, negative(c));
        }
        return false;
    }
    data->ResetPerformance();
    data->SetPerformanceEnabled(true);
    DataBuffer tail;
    std::uint64_t sentBefore = BytesSent;
    const bool sent = data->SendFromSource(
        source, DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor, &UploadRate, &BytesSent, &tail);
    // Reads that ended short of the size the upload began with, or at another size or last write:
    // the file was cut, grown or saved over while it was sent, and what left is a whole copy of no
    // version of it. It is failed as a failed read.
    m_uploadSourceChanged = sent
        && ((sourceSize >= 0 && std::int64_t(BytesSent - sentBefore) < sourceSize - offset) || (file && file->Changed()));
    if (m_uploadSourceChanged) {
        log.LogError("The upload file changed while it was sent");
        log.LogDataInt64("SizeAtStart", sourceSize);
    }
    if (!sent || m_uploadSourceChanged) {
        LogNull quiet;
        // Closed in order, a plain connection would end the file on the server as if it were whole:
        // a reset tells the server the transfer failed. A TLS one is closed in order, or the
        // session the next data connection resumes would be lost; the server's answer is not
        // taken for its word all the same. A source that failed is reset over TLS too: its
        // close-notify would end the file short on the server as if it were whole. What left is
        // read as the connection ends: a reset drops what the kernel still held, an orderly close
        // sends it too (D560).
        const bool sourceFailed = data->SourceFailed() || m_uploadSourceChanged;
        m_uploadReset = !sourceFailed && data->SendBroke();
        // Taken before the close, whose waits ask the monitor again.
        bool stopped = monitor && monitor->IsAborted();
        if (data->IsTls() && !sourceFailed) {
            // Its wait is its socket's: a peer that reads nothing would hold the close-notify for
            // the whole idle time-out, and a stop ends it.
            data->SetIdleTimeoutMs(1000);
            data->Close(DWORD(HeartbeatMs), 1000, quiet, monitor);
        } else
            data->Reset(quiet);
        m_uploadSent = std::int64_t(data->SentSoFar());
        data.reset();
        // A positive answer now would answer a transfer this side cut: it confirms nothing.
        judged(false, FinalReply::kNone);
        log.LogError("Failed to send data.");
        log.LogData("Filename", remoteName.c_str());
        // The server answers the cut transfer, and the next command must not take that answer for
        // its own. After a stop it is read only before a next command: a server that reads slowly
        // may give it seconds later.
        m_replyOwed = true;
        stopped = stopped || (monitor && monitor->IsAborted());
        int c;
        std::string r;
        // The server's no follows, in its words, but not every byte is known to have left, and the
        // no may answer this side's own reset: the rule's other facts stand (cut, or may be
        // incomplete), unless the no says no data connection came about. After a failed read the
        // file's own reason is the one given.
        if (!stopped && ReadOwedReply(c, r, log, monitor) && c >= 400) {
            if (!sourceFailed)
                log.LogData("FtpResponse25", r.c_str());
            if (negative(c) == FinalReply::kNoDataConnection)
                judged(false, FinalReply::kNoDataConnection);
        }
        return false;
    }
    // Session tickets the server sent after the handshake must be read before the close, or the
    // kernel resets the connection and the server reports the upload as failed (D588).
    data->TakeInUnread(300);
    m_uploadSent = std::int64_t(BytesSent - sentBefore);
    log.LogDataInt("uploadRate", int(UploadRate));
    log.LogDataInt64("numBytesSent", std::int64_t(BytesSent - sentBefore));
    {
        torvane::StringBuffer hex;
        tail.AppendHexTo(hex);
        log.LogData("lastBytesSent", hex.GetText());
    }
    // How the data connection ended is known before the final reply is read, plain and TLS alike:
    // a server that reset it may have dropped bytes it had not read, whatever it answers.
    m_uploadReset = data->CloseAfterSending(DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), monitor, &m_control)
        == Socket2::PeerEnd::kReset;
    data.reset();
    bool positive = false;
    m_lastCode = -1;
    m_lastReply.clear();
    // The peer took every byte: SendFromSource waits for its socket's queue to empty, over TLS too.
    // A reply not begun within the idle time-out is still awaited as an owed answer before the
    // connection ends: if it comes, the session is in step and it is this file's answer.
    m_graceOnIdle = true;
    bool read = ReadReply(code, reply, log, positive, monitor, 12);
    m_graceOnIdle = false;
    if (!read && m_replyOwed && !(monitor && monitor->IsAborted())) {
        read = ReadOwedReply(code, reply, log, monitor);
        positive = read && code < 400;
    }
    if (!read) {
        // Without the final reply nobody knows whether the server kept the file: the upload
        // counts as done, and the file is named as not confirmed (D598).
        log.LogDataInt("IdleTimeoutMs", IdleTimeoutMs);
        log.LogDataInt64("NumBytesSent", std::int64_t(BytesSent - sentBefore));
        log.LogError(append ? "Failed to read 2nd APPE reply" : "Failed to read 2nd STOR reply");
        log.LogData("Filename", remoteName.c_str());
        // Kept from it by a stop, the answer is read before the next command; given up after
        // the owed wait too, it ended the connection (ReadReply).
        judged(true, FinalReply::kNone);
        return true;
    }
    // After a reset (over TLS also a close-notify that could not go) a yes confirms nothing; a no
    // answers the transfer all the same, every byte having left.
    judged(true, positive && m_uploadReset ? FinalReply::kNone : positive ? FinalReply::kPositive : negative(code));
    if (!positive) {
        log.LogError(append ? "APPE failed after reading data." : "STOR failed after reading data.");
        log.LogData("FtpResponse25", reply.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- listings

bool Ftp2::ListDir(const std::string& patternIn, bool allowMlsd, LogBase& log, ProgressMonitor* monitor,
    std::string& listing)
{
    std::string pattern = patternIn;
    for (size_t at; (at = pattern.find("**")) != std::string::npos;) {
        // GCC 12 reports an overlap in its own string code here that cannot happen.
#if __GNUC__ == 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
        pattern.replace(at, 2, "*");
#if __GNUC__ == 12
#pragma GCC diagnostic pop
#endif
    }
    pattern = Trimmed(pattern);
    std::string command = (HasMlst && allowMlsd) ? "MLSD " : "LIST ";
    if (!Bsd44Server && pattern != "*" && pattern != "*.*")
        command += pattern;
    if (command.find('*') != std::string::npos && command.compare(0, 4, "MLSD") == 0)
        command.replace(0, 4, "LIST");
    command = Trimmed(command);
    LogContextScope ctx(log, "ListDir");
    return ReceiveListing(command, log, monitor, listing);
}

bool Ftp2::ReceiveListing(const std::string& commandIn, LogBase& log, ProgressMonitor* monitor,
    std::string& listing)
{
    if (!SetTransferType(log, monitor))
        return false;
    if (!FilezillaProtection(log, monitor))
        return false;
    ULONGLONG start = GetTickCount64();
    listing.clear();
    std::unique_ptr<Socket2> data;
    if (!SetupDataConnection(data, log, monitor))
        return false;
    std::string command;
    if (!EncodeArgument(commandIn, command, log))
        return false;
    bool mlsd = command.compare(0, 4, "MLSD") == 0;
    if (!SendCommand(command, log, monitor)) {
        log.LogError("Failed to send command to FTP server");
        log.LogData("command", command.c_str());
        return false;
    }
    int code = -1;
    std::string reply;
    bool haveReply = false, answered = false;
    if (!Passive && !AcceptActive(data, 7, true, haveReply, answered, code, reply, log, monitor))
        return false;
    if (!data && !(haveReply && code == 550)) {
        log.LogError("No data socket was created");
        return false;
    }
    if (!haveReply) {
        bool positive = false;
        if (!ReadReply(code, reply, log, positive, monitor, 7)) {
            log.LogError("Failed to read reply from FTP server.");
            return false;
        }
        if (!positive && code != 550) {
            log.LogError("LIST failed");
            log.LogData("FtpResponse6", reply.c_str());
            return false;
        }
    }
    ClearListing();
    log.LogDataInt("listDirStatusCode", code);
    if (code == 550) {
        m_listingValid = true;
        return true;
    }
    // Servers may insist that the data connection resumes the control connection's session.
    if (IsSecure())
        data->ResumeSessionOf(m_control);
    if (IsSecure() && !data->StartTls(DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), log, monitor, ClientCertificate)) {
        log.LogError("Failed to convert listDir data socket to TLS");
        return false;
    }
    data->SetIdleTimeoutMs(DWORD(IdleTimeoutMs));
    if (SessionLogEnabled)
        SessionLog += "\r\n(DirListingCharset: " + CommandCharset + ")\r\n";
    std::vector<std::string> lines;
    size_t total = 0;
    for (;;) {
        std::string line;
        bool timedOut = false, aborted = false, closed = false;
        LogNull quiet;
        bool ok = ReadLine(*data, CommandCharset.c_str(), line, quiet, monitor, &timedOut, &aborted, &closed);
        if (!line.empty()) {
            total += line.size();
            // A listing is bounded like every other byte stream from the server.
            if (total > TorvaneSocket::kMaxBufferedBytes * 4u) {
                log.LogError("Directory listing too large.");
                break;
            }
            listing += line;
            lines.push_back(line);
        }
        if (!ok) {
            if (timedOut)
                log.LogError("Timeout waiting to receive directory listing.");
            else if (aborted)
                log.LogInfo("Directory listing download aborted by application.");
            else if (!closed && !data->PeerClosed()) {
                log.LogError("Error when receiving directory listing.");
                log.LogError("Check to make sure you have permission to list this directory.");
            }
            break;
        }
    }
    if (SessionLogEnabled)
        SessionLog += listing;
    if (mlsd)
        ParseMlsdListing(lines, log);
    else
        ParseListing(lines, log);
    {
        LogNull quiet;
        data->Close(DWORD(HeartbeatMs), DWORD(IdleTimeoutMs), quiet, monitor);
        data.reset();
    }
    // A listing the server did not confirm may be cut short: keep none of it.
    bool positive = false;
    if (!ReadReply(code, reply, log, positive, monitor, 7)) {
        ClearListing();
        log.LogError("LIST failed after reading data..");
        log.LogData("FtpResponse2", reply.c_str());
        return false;
    }
    if (!positive) {
        ClearListing();
        log.LogError("LIST failed after reading data.");
        log.LogData("FtpResponse7", reply.c_str());
        log.LogDataInt("statusCode2", code);
        return false;
    }
    m_listingValid = true;
    log.LogDataInt("ListTimeMS", int(GetTickCount64() - start));
    return true;
}

bool Ftp2::EnsureListing(ProgressMonitor* monitor, LogBase& log)
{
    if (m_listingValid)
        return true;
    std::string listing;
    return ListDir(ListPattern, true, log, monitor, listing);
}

void Ftp2::SetListPattern(const std::string& pattern)
{
    ListPattern = pattern;
    m_listingValid = false;
}

void Ftp2::ClearListing()
{
    m_entries.clear();
    m_index.clear();
    m_listingValid = false;
}

void Ftp2::AddEntry(FtpEntry entry)
{
    m_index[entry.name] = int(m_entries.size());
    m_entries.push_back(std::move(entry));
}

int Ftp2::FindFileEntry(const std::string& name, bool caseSensitive) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const FtpEntry& e = m_entries[i];
        if (e.isDirectory)
            continue;
        if (caseSensitive ? e.name == name : Lower(e.name) == Lower(name))
            return int(i);
    }
    return -1;
}

bool Ftp2::GetRemoteLastModified(const std::string& name, SYSTEMTIME& out) const
{
    auto it = m_index.find(name);
    if (it == m_index.end() || it->second < 0 || size_t(it->second) >= m_entries.size())
        return false;
    return FileTimeToSystemTime(&m_entries[size_t(it->second)].lastWrite, &out) != FALSE;
}

void Ftp2::ParseMlsdListing(const std::vector<std::string>& lines, LogBase& log)
{
    for (const std::string& raw : lines) {
        std::string line = Trimmed(raw);
        size_t sp = line.find(' ');
        if (sp == std::string::npos)
            continue;
        std::string facts = line.substr(0, sp);
        std::string lower = Lower(facts);
        if (lower.find("type=cdir;") != std::string::npos || lower.find("type=pdir;") != std::string::npos)
            continue;
        FtpEntry e;
        e.name = line.substr(sp + 1);
        if (lower.find("type=dir;") != std::string::npos)
            e.isDirectory = true;
        else if (lower.find("type=file;") == std::string::npos)
            continue;
        std::string value;
        bool found = false;
        if (!e.isDirectory) {
            if (!MlsdFact(facts, "size", value, found)) {
                log.LogError(found ? "Failed to parse size in MLSD line" : "Failed to find size in MLSD line");
                log.LogData("mlsd_line", facts.c_str());
                continue;
            }
            e.size = ParseInt64(value);
        }
        if (!MlsdFact(facts, "modify", value, found)) {
            log.LogError(found ? "Failed to parse modify date in MLSD line."
                               : "Failed to find modify date in MLSD line");
            log.LogData("mlsd_line", facts.c_str());
            continue;
        }
        if (!MlsdTime(value, e.lastWrite)) {
            log.LogError("Failed to parse modify date in MLSD line");
            log.LogData("mlsd_line", facts.c_str());
            continue;
        }
        e.creation = e.lastAccess = e.lastWrite;
        if (MlsdFact(facts, "create", value, found))
            MlsdTime(value, e.creation);
        AddEntry(std::move(e));
    }
}

namespace {

// "drwxr-xr-x" and its kin: a type letter and nine permission letters, then a blank (or '+').
bool IsUnixListingLine(const std::string& l)
{
    if (l.size() < 12 || (l[10] != ' ' && l[10] != '+'))
        return false;
    if (std::strchr("-bcdlps", l[0]) == nullptr || l[0] == 0)
        return false;
    for (int i = 1; i <= 9; ++i)
        if (std::strchr("-rwxsST", l[size_t(i)]) == nullptr || l[size_t(i)] == 0)
            return false;
    return true;
}

// One VMS record: NAME.EXT;VERSION blocks date time [owner] (protection).
bool IsVmsRecord(const std::vector<std::string>& f)
{
    return f.size() == 6 && f[0].find('.') != std::string::npos && f[0].find(';') != std::string::npos
        && f[4].size() >= 2 && f[4].front() == '[' && f[4].back() == ']' && f[5].size() >= 2
        && f[5].front() == '(' && f[5].back() == ')';
}

} // namespace

void Ftp2::ParseListing(std::vector<std::string>& lines, LogBase& log)
{
    switch (DetectListingFormat(lines)) {
    case kUnix: ParseUnixListing(lines); break;
    case kDos: ParseDosListing(lines); break;
    case kNetware: ParseNetwareListing(lines); break;
    case kVms: ParseVmsListing(lines); break;
    case kBatches: ParseBatchListing(lines, log); break;
    case kEdi: ParseEdiListing(lines, log); break;
    case kUnknown: break;
    }
}

Ftp2::ListingFormat Ftp2::DetectListingFormat(std::vector<std::string>& lines)
{
    ListingFormat layout = kUnknown;
    if (std::any_of(lines.begin(), lines.end(), IsUnixListingLine))
        layout = kUnix;
    if (layout == kUnknown) {
        bool all = true;
        for (const auto& l : lines)
            if (l.size() >= 12 && (l[2] != '-' || l[5] != '-'))
                all = false;
        if (all)
            layout = kDos;
    }
    if (layout == kUnknown) {
        for (auto& l : lines) {
            l = Collapse(l);
            if (IsVmsRecord(SplitSpaces(l))) {
                layout = kVms;
                break;
            }
        }
    }
    if (layout == kUnknown) {
        for (auto& l : lines) {
            l = Trimmed(l);
            if (l.size() >= 12 && (l.compare(0, 3, "d [") == 0 || l.compare(0, 3, "- [") == 0) && l[11] == ']') {
                layout = kNetware;
                break;
            }
        }
    }
    if (layout == kUnknown) {
        size_t from = lines.size() < 6 ? 0 : lines.size() - 5;
        for (size_t i = from; i < lines.size(); ++i)
            if (lines[i].find("Total number of batches listed") != std::string::npos)
                layout = kBatches;
    }
    if (layout == kUnknown && !lines.empty() && lines[0].find("Control #") != std::string::npos
        && lines[0].find("Sender ID") != std::string::npos)
        layout = kEdi;
    return layout;
}

void Ftp2::ParseUnixListing(const std::vector<std::string>& lines)
{
    for (const auto& line : lines) {
        if (line.size() < 12)
            continue;
        std::string l = line;
        while (!l.empty() && (l.back() == '\r' || l.back() == '\n'))
            l.pop_back();
        char type = l[0];
        // Fields: perms links owner group size month day yearOrTime name...
        size_t pos = 0;
        auto next = [&](std::string& field) {
            while (pos < l.size() && (l[pos] == ' ' || l[pos] == '\t'))
                ++pos;
            size_t start = pos;
            while (pos < l.size() && l[pos] != ' ' && l[pos] != '\t')
                ++pos;
            field = l.substr(start, pos - start);
            return !field.empty();
        };
        std::string perms, links, owner, group, size, month, day, yearOrTime;
        if (!next(perms) || !next(links) || !next(owner) || !next(group) || !next(size))
            continue;
        if (std::any_of(size.begin(), size.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
            month = size;
            size = group;
        } else if (!next(month))
            continue;
        if (!next(day) || !next(yearOrTime))
            continue;
        std::string name = Trimmed(l.substr(pos));
        if (name.empty())
            continue;
        if (Bsd44Server && !ListPattern.empty() && ListPattern != "*" && ListPattern != "*.*"
            && !WildcardMatch(ListPattern.c_str(), name.c_str()))
            continue;
        FtpEntry e;
        if (type == 'l') {
            size_t arrow = name.find("->");
            if (arrow != std::string::npos)
                name = Trimmed(name.substr(0, arrow));
            e.isLink = true;
        }
        e.name = name;
        e.isDirectory = type == 'd';
        e.size = ParseInt64(size);
        if (!DateFromYearOrTime(month, day, yearOrTime, e.lastWrite))
            continue;
        e.creation = e.lastAccess = e.lastWrite;
        AddEntry(std::move(e));
    }
}

void Ftp2::ParseDosListing(const std::vector<std::string>& lines)
{
    for (const auto& l : lines) {
        if (l.size() < 12)
            continue;
        int month = 0, day = 0, year = 0;
        if (std::sscanf(l.c_str(), "%2d", &month) != 1 || month < 1 || month > 12)
            continue;
        size_t pos = 3;
        while (pos < l.size() && std::isdigit(static_cast<unsigned char>(l[pos])))
            day = day * 10 + (l[pos++] - '0');
        if (day > 31)
            continue;
        ++pos; // separator
        if (pos + 2 > l.size() || std::sscanf(l.substr(pos, 2).c_str(), "%2d", &year) != 1)
            continue;
        year = year >= 75 ? 1900 + year : 2000 + year;
        pos += 3;
        std::vector<std::string> rest = SplitSpaces(l.substr(std::min(pos, l.size())));
        if (rest.size() < 3)
            continue;
        std::string time = rest[0];
        int hour = 0, minute = 0;
        if (std::sscanf(time.c_str(), "%d:%d", &hour, &minute) != 2)
            continue;
        std::string suffix = time.size() >= 2 ? Lower(time.substr(time.size() - 2)) : "";
        if (suffix == "am" && hour == 12)
            hour = 0;
        else if (suffix == "pm" && hour < 12)
            hour += 12;
        // The name is everything after the size field.
        size_t sizeAt = l.find(rest[1], l.find(rest[0], pos) + rest[0].size());
        std::string name = Trimmed(l.substr(sizeAt + rest[1].size()));
        FtpEntry e;
        e.name = name;
        if (rest[1].find('<') != std::string::npos)
            e.isDirectory = true;
        else
            e.size = ParseInt64(rest[1]);
        if (name.empty() || !MakeFileTime(year, month, day, hour, minute, 0, e.lastWrite))
            continue;
        e.creation = e.lastAccess = e.lastWrite;
        AddEntry(std::move(e));
    }
}

void Ftp2::ParseNetwareListing(const std::vector<std::string>& lines)
{
    for (const auto& l : lines) {
        if (l.size() < 12 || l[1] != ' ' || l[2] != '[')
            continue;
        size_t close = l.find(']');
        std::vector<std::string> f = SplitSpaces(l.substr(close + 1));
        if (f.size() < 6)
            continue;
        // owner size month day yearOrTime name...
        size_t nameAt = 0;
        std::string tail = l.substr(close + 1);
        for (int i = 0; i < 5; ++i)
            nameAt = tail.find(f[size_t(i)], nameAt) + f[size_t(i)].size();
        FtpEntry e;
        e.name = Trimmed(tail.substr(nameAt));
        e.isDirectory = l[0] == 'd';
        e.size = ParseInt64(f[1]);
        if (e.name.empty() || !DateFromYearOrTime(f[2], f[3], f[4], e.lastWrite))
            continue;
        e.creation = e.lastAccess = e.lastWrite;
        AddEntry(std::move(e));
    }
}

void Ftp2::ParseVmsListing(const std::vector<std::string>& lines)
{
    std::string joined;
    for (size_t i = 1; i < lines.size(); ++i)
        joined += Collapse(lines[i]) + "\n";
    size_t start = 0;
    for (size_t close; (close = joined.find(')', start)) != std::string::npos; start = close + 1) {
        std::vector<std::string> f = SplitSpaces(Collapse(joined.substr(start, close + 1 - start)));
        if (!IsVmsRecord(f))
            continue;
        std::string time = f[3];
        if (std::count(time.begin(), time.end(), ':') == 1)
            time += ":00";
        int d, h, mi, s;
        char mon[16] = {};
        int y;
        if (std::sscanf(f[2].c_str(), "%d-%15[^-]-%d", &d, mon, &y) != 3
            || std::sscanf(time.c_str(), "%d:%d:%d", &h, &mi, &s) != 3)
            continue;
        FtpEntry e;
        e.name = f[0];
        size_t slash = f[1].find('/');
        std::int64_t blocks = ParseInt64(slash == std::string::npos ? f[1] : f[1].substr(slash + 1));
        if (blocks > INT64_MAX / 512)
            continue;
        e.size = blocks * 512;
        std::string base = e.name.substr(0, e.name.find(';'));
        e.isDirectory = base.size() >= 4 && base.compare(base.size() - 4, 4, ".DIR") == 0;
        if (!MakeFileTime(y, MonthNumber(mon), d, h, mi, s, e.lastWrite))
            continue;
        e.creation = e.lastAccess = e.lastWrite;
        AddEntry(std::move(e));
    }
}

void Ftp2::ParseBatchListing(const std::vector<std::string>& lines, LogBase& log)
{
    for (const auto& l : lines) {
        std::vector<std::string> f = SplitSpaces(Collapse(l));
        if (f.size() != 9)
            continue;
        FtpEntry e;
        e.name = f[8];
        e.size = ParseInt64(f[4]);
        e.isDirectory = f[0][0] != '-';
        if (!DateFromYearOrTime(f[5], f[6], f[7], e.lastWrite))
            continue;
        e.creation = e.lastAccess = e.lastWrite;
        AddEntry(std::move(e));
    }
    log.LogInfo("Type 4 directory listing");
}

void Ftp2::ParseEdiListing(const std::vector<std::string>& lines, LogBase& log)
{
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f;
        const std::string& l = lines[i];
        std::string cur;
        bool quoted = false;
        for (char c : l) {
            if (c == '"')
                quoted = !quoted;
            if (c == ' ' && !quoted) {
                f.push_back(cur);
                cur.clear();
            } else
                cur += c;
        }
        f.push_back(cur);
        if (f.size() <= 6)
            continue;
        FtpEntry e;
        e.size = ParseInt64(f[4]);
        SYSTEMTIME now;
        GetSystemTime(&now);
        int mo, d, h, mi;
        if (std::sscanf(f[5].c_str(), "%02d%02d/%02d%02d", &mo, &d, &h, &mi) != 4
            || !MakeFileTime(now.wYear, mo, d, h, mi, 0, e.lastWrite))
            GetSystemTimeAsFileTime(&e.lastWrite);
        e.creation = e.lastAccess = e.lastWrite;
        e.name = f[6] + "." + f[0];
        AddEntry(std::move(e));
    }
    log.LogInfo("EDI directory listing");
}
