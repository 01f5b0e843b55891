#pragma once
// Shared pieces of the FTP tests: temporary files of this process, vsftpd and the scripted peer
// (each started once per test process), a fixed clock and small file helpers.

#include "components/foundation/XString.h"
#include "components/net/Socket2.h"
#include "components/net/ftp/ClsFtp2.h"
#include "components/net/ftp/Ftp2.h"
#include "components/net/ftp/TvFtp2.h"
#include "NetTestSupport.h"
#include "TestPki.h"
#include "platform/base/Time.h"
#include "platform/testkit/MadeFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace ftptest {

namespace fs = std::filesystem;

// The folder of this test process, removed when the process ends (after the servers stopped,
// which were started later). Throws, saying why, when it cannot be made, and again at each later
// call.
inline std::string ProcessTempDir()
{
    // Never destroyed: the clean-up at exit still needs the name.
    static const std::string* dir = [] {
        const std::string made = testkit::MadeFolder((fs::temp_directory_path() / "vornalt-ftp-XXXXXX").string());
        std::atexit([] {
            std::error_code ec;
            // Server roots are read-only; open them up so their contents can go.
            for (fs::recursive_directory_iterator it(ProcessTempDir(), ec), end; !ec && it != end; it.increment(ec))
                if (it->is_directory(ec) && !it->is_symlink(ec))
                    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(ProcessTempDir(), ec);
        });
        return new std::string(made);
    }();
    return *dir;
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string Pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        s[i] = char(seed >> 16);
    }
    return s;
}

// vsftpd on a picked loopback port, anonymous with uploads into up/ (no chroot: remote paths are
// the server's own), started once per process and kind. The TLS kinds use the test PKI and
// refuse data connections that do not resume the control connection's TLS session. Plain never
// lets anonymous users write over a file (anon_other_write_enable=NO). NoDotFiles lets them
// overwrite, and refuses every name that starts with a '.', as a host that guards its ".htaccess"
// files is set up. Replacing lets them overwrite, rename and delete, hides every name that starts
// with a '.' from listings, and gives new files mode 0600 (umask 077), as its default is. The
// kinds without TLS, and ReplacingTls, log every command and transfer (TransferLog).
class Vsftpd {
public:
    // SmallFiles and SmallFilesTls (as ExplicitTls) cannot write a file past 64 KB (a quota).
    // ReplacingTls is ExplicitTls that lets anonymous users write over a file.
    enum Kind { Plain, ExplicitTls, ImplicitTls, NoDotFiles, Replacing, SmallFiles, SmallFilesTls, ReplacingTls };
    static Vsftpd& Instance(Kind kind = Plain)
    {
        switch (kind) {
        case ExplicitTls: {
            static Vsftpd server(ExplicitTls);
            return server;
        }
        case ImplicitTls: {
            static Vsftpd server(ImplicitTls);
            return server;
        }
        case NoDotFiles: {
            static Vsftpd server(NoDotFiles);
            return server;
        }
        case Replacing: {
            static Vsftpd server(Replacing);
            return server;
        }
        case SmallFiles: {
            static Vsftpd server(SmallFiles);
            return server;
        }
        case SmallFilesTls: {
            static Vsftpd server(SmallFilesTls);
            return server;
        }
        case ReplacingTls: {
            static Vsftpd server(ReplacingTls);
            return server;
        }
        default: {
            static Vsftpd server(Plain);
            return server;
        }
        }
    }
    int Port() const { return m_port; }
    // Kills every session process of this server (SIGKILL), as a crash would; the listener stays.
    void KillSessions() const
    {
        std::vector<pid_t> parents { m_pid };
        for (std::size_t i = 0; i < parents.size(); ++i)
            for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
                const std::string stat = ReadFile(entry.path().string() + "/stat");
                const std::size_t close = stat.rfind(')');
                if (close == std::string::npos)
                    continue;
                std::istringstream fields(stat.substr(close + 2));
                std::string state;
                pid_t parent = 0;
                fields >> state >> parent;
                if (parent == parents[i])
                    parents.push_back(pid_t(std::atoi(entry.path().filename().c_str())));
            }
        // The whole tree is known before any of it dies (orphans go to another parent).
        for (std::size_t i = 1; i < parents.size(); ++i)
            kill(parents[i], SIGKILL);
    }
    std::string UploadDir() const { return m_root + "/up"; }
    std::string Root() const { return m_root; }
    // One "OK UPLOAD: ..." line for each file received, with its path, and one "FTP command: ..."
    // line for each command (the kinds without TLS).
    std::string TransferLog() const { return ReadFile(fs::path(m_root).parent_path().string() + "/log"); }
    ~Vsftpd() { Stop(); }

private:
    explicit Vsftpd(Kind kind)
    {
        static const char* const kNames[] = { "vsftpd", "vsftpd-explicit", "vsftpd-implicit", "vsftpd-nodot",
            "vsftpd-replacing", "vsftpd-small", "vsftpd-small-tls", "vsftpd-replacing-tls" };
        m_fileLimit = kind == SmallFiles || kind == SmallFilesTls ? 65536 : 0;
        std::string dir = ProcessTempDir() + "/" + kNames[kind];
        m_root = dir + "/root";
        fs::create_directories(m_root + "/up");
        fs::create_directories(dir + "/empty");
        fs::permissions(m_root, fs::perms(0555));
        fs::permissions(m_root + "/up", fs::perms(0777));
        std::string banner = "vornalt-test-" + std::to_string(getpid()) + "-" + kNames[kind];
        // A picked port may be taken by someone else before the server binds it: try another.
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_port = ServerLoopbackPort();
            std::ofstream conf(dir + "/vsftpd.conf");
            conf << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << m_port
                 << "\nbackground=NO\nrun_as_launching_user=YES\nanonymous_enable=YES\nlocal_enable=NO\n"
                    "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\nanon_root="
                 << m_root << "\nno_anon_password=YES\nsecure_chroot_dir=" << dir
                 << "/empty\npasv_enable=YES\npasv_address=127.0.0.1\nport_enable=YES\nconnect_from_port_20=NO\n"
                    "utf8_filesystem=YES\nseccomp_sandbox=NO\nvsftpd_log_file="
                 << dir << "/log\nidle_session_timeout=60\nftpd_banner=" << banner << "\n";
            if (kind == Plain)
                conf << "anon_other_write_enable=NO\n";
            if (kind == NoDotFiles)
                conf << "anon_other_write_enable=YES\ndeny_file={.*}\n";
            if (kind == Replacing)
                conf << "anon_other_write_enable=YES\nanon_umask=077\nhide_file={.*}\n";
            if (kind == ReplacingTls)
                conf << "anon_other_write_enable=YES\n";
            if (kind == Plain || kind == NoDotFiles || kind == Replacing || kind == ReplacingTls)
                conf << "xferlog_enable=YES\nlog_ftp_protocol=YES\n";
            if (kind == ExplicitTls || kind == ImplicitTls || kind == SmallFilesTls || kind == ReplacingTls) {
                const TestPki& pki = GetTestPki();
                conf << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                        "require_ssl_reuse=YES\nssl_tlsv1=YES\nrsa_cert_file="
                     << pki.serverCert << "\nrsa_private_key_file=" << pki.serverKey << "\n"
                     << (kind == ImplicitTls ? "implicit_ssl=YES\n" : "");
            }
            conf.close();
            if (Start(dir + "/vsftpd.conf", kind == ImplicitTls, banner))
                return;
            Stop();
        }
        m_port = 0;
    }

    bool Start(const std::string& confPath, bool tls, const std::string& banner)
    {
        const char* binary = fs::exists("/usr/sbin/vsftpd") ? "/usr/sbin/vsftpd" : "vsftpd";
        char* argv[] = { const_cast<char*>(binary), const_cast<char*>(confPath.c_str()), nullptr };
        const pid_t parent = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            testmain::TieToTest(parent);
            if (m_fileLimit) {
                // A write past the limit fails (EFBIG) as on a full quota, instead of killing.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit limit { m_fileLimit, m_fileLimit };
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            execvp(binary, argv);
            _exit(127);
        }
        if (m_pid < 0)
            return false;
        for (int i = 0; i < 100; ++i) {
            int status;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            // Our own server answers with its banner; anything else holds the port.
            Socket2 probe;
            LogNull quiet;
            int reason;
            probe.SetRequireVerifiedServerCert(false);
            if (probe.Connect("127.0.0.1", m_port, tls, 0, 1000, quiet, nullptr, nullptr, &reason, nullptr)) {
                torvane::StringBuffer greeting;
                probe.ReceiveUntilMatch("\n", greeting, 0, 2000, quiet, nullptr, nullptr, nullptr, nullptr, nullptr);
                return greeting.GetText() && std::string(greeting.GetText()).find(banner) != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    void Stop()
    {
        testmain::EndTied(m_pid);
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_port = 0;
    rlim_t m_fileLimit = 0;
    std::string m_root;
};

// How ConnectToFolder logs in: TLS asks for AUTH TLS and names the host as its certificate does.
struct FolderLogin {
    bool tls = false;
    bool passive = true;
    std::optional<int> idleTimeoutMs {};
};

// A public client of vsftpd (`kind`) inside a fresh folder `name` of the upload folder that anyone
// may write; that folder, or "" when the server is missing or the login or CWD failed.
inline std::string ConnectToFolder(TvFtp2& ftp, Vsftpd::Kind kind, const std::string& name, const FolderLogin& how = {})
{
    Vsftpd& server = Vsftpd::Instance(kind);
    if (server.Port() == 0)
        return "";
    // run_as_launching_user means no chroot: remote paths are the server's own.
    const std::string remote = server.UploadDir() + "/" + name;
    fs::create_directories(remote);
    fs::permissions(remote, fs::perms(0777));
    ftp.SetHostname(how.tls ? "localhost" : "127.0.0.1");
    ftp.SetPort(server.Port());
    ftp.SetUsername("anonymous");
    ftp.SetPassword("");
    ftp.SetPassive(how.passive);
    if (how.idleTimeoutMs)
        ftp.Impl().Engine().IdleTimeoutMs = *how.idleTimeoutMs;
    ftp.Impl().Engine().AuthTls = how.tls;
    if (!ftp.Connect() || !ftp.ChangeRemoteDir(remote.c_str()))
        return "";
    return remote;
}

// The scripted peer, started once per process; each session reads the script written last. A peer
// of its own (named, for a test that kills it) is constructed.
class ScriptedFtp {
public:
    static ScriptedFtp& Instance()
    {
        static ScriptedFtp peer;
        return peer;
    }
    explicit ScriptedFtp(const std::string& name = "script")
        : m_path(ProcessTempDir() + "/" + name + ".json")
    {
        WriteFile(m_path, "{}");
        m_peer.Start({ "python3", VORNALT_SOURCE_DIR "/components/net/tests/ftp_script_peer.py", m_path });
    }
    int Port() const { return m_peer.Port(); }
    void Script(const std::string& json)
    {
        WriteFile(m_path, json);
        fs::remove(m_path + ".log");
        fs::remove(m_path + ".sessions");
    }
    std::string Commands() const { return ReadFile(m_path + ".log"); }
    // Control connections served since the last script.
    size_t Sessions() const { return ReadFile(m_path + ".sessions").size(); }

    // The bytes the peer held of the last upload cut by "take" ("HELD <n>"), -1 while it did not say.
    long long Held() const
    {
        const std::string log = Commands();
        const std::size_t at = log.rfind("HELD ");
        return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + 5);
    }
    // Held, once the peer said it (it says it after the data connection ended), or -1 after 10 s.
    long long AwaitHeld() const
    {
        long long held = -1;
        for (int i = 0; i < 200 && (held = Held()) < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return held;
    }

private:
    PeerProcess m_peer;
    std::string m_path;
};

inline void Configure(Ftp2& engine, int port)
{
    engine.Hostname = "127.0.0.1";
    engine.Port = port;
    engine.IdleTimeoutMs = 5000;
    engine.ConnectTimeout = 5;
}

// A second real server with MLSD (Debian's pyftpdlib), anonymous in Root(), started once per
// process; Commands() is every command line it received. The same server listening on the IPv6
// loopback address "::1" (Ipv6Instance).
class MlsdFtp {
public:
    static MlsdFtp& Instance()
    {
        static MlsdFtp server("mlsd-root", "127.0.0.1");
        return server;
    }
    static MlsdFtp& Ipv6Instance()
    {
        static MlsdFtp server("ipv6-root", "::1");
        return server;
    }
    // A server of its own for a test whose user "doomed" kills it; Restart() brings it back.
    static MlsdFtp& DoomedInstance()
    {
        static MlsdFtp server("doomed-root", "127.0.0.1");
        return server;
    }
    void Restart()
    {
        m_peer.Stop();
        Launch();
    }
    int Port() const { return m_peer.Port(); }
    std::string Root() const { return m_root; }
    std::string Commands() const { return ReadFile(m_root + ".commands"); }

private:
    MlsdFtp(const char* folder, const char* address)
        : m_root(ProcessTempDir() + "/" + folder)
        , m_address(address)
    {
        fs::create_directories(m_root);
        Launch();
    }
    void Launch()
    {
        // The package installs for the system's interpreter.
        const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
        m_peer.Start({ python, VORNALT_SOURCE_DIR "/components/net/tests/ftp_real_peer.py", m_root, m_address });
    }
    PeerProcess m_peer;
    std::string m_root;
    std::string m_address;
};

// A logged-in engine on the scripted peer, passive unless asked otherwise.
inline void LogIn(Ftp2& engine, CapturingLog& log, bool passive = true)
{
    Configure(engine, ScriptedFtp::Instance().Port());
    engine.Passive = passive;
    ASSERT_TRUE(engine.ConnectDirect(log, nullptr)) << log.Text();
    ASSERT_TRUE(engine.Login(log, nullptr)) << log.Text();
}

// The text as a JSON string for a peer script.
inline std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += char(c);
    }
    return out + "\"";
}

inline size_t Occurrences(const std::string& text, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = 0; (at = text.find(needle, at)) != std::string::npos; at += needle.size())
        ++n;
    return n;
}

inline std::string LogText(ClsFtp2& ftp)
{
    XString text;
    ftp.GetErrorLogText(text, false);
    return text.GetUtf8();
}


// What the server wrote of a file once it stopped writing to it (no change for half a second);
// -1 when there is no such file. Read too early it can only be smaller: the checks stay sound.
inline long long SettledSize(const std::string& path)
{
    long long last = -2;
    int same = 0;
    for (int i = 0; i < 150 && same < 5; ++i) {
        std::error_code ec;
        const auto size = fs::file_size(path, ec);
        const long long now = ec ? -1 : (long long)(size);
        same = now == last ? same + 1 : 0;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return last;
}

// "Now" is noon UTC of the given day while the object lives.
class FixedClock {
public:
    explicit FixedClock(int year, int month, int day)
    {
        SYSTEMTIME st {};
        st.wYear = WORD(year);
        st.wMonth = WORD(month);
        st.wDay = WORD(day);
        st.wHour = 12;
        FILETIME ft;
        SystemTimeToFileTime(&st, &ft);
        ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        SetSystemTimeSourceForTesting([ticks] { return ticks; });
    }
    ~FixedClock() { SetSystemTimeSourceForTesting({}); }
};

inline SYSTEMTIME WhenOf(const FtpEntry& e)
{
    SYSTEMTIME st {};
    FileTimeToSystemTime(&e.lastWrite, &st);
    return st;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);)
        out.push_back(l + "\n");
    return out;
}

// Marks the moment the answer to a command has come: ANSWER_VERB names the command ("PASV"), and
// ANSWER_NTH which answer received on its connection after it (1 when not set; 2 is a STOR's
// final answer). Once that answer's bytes have come, the receiving thread makes the file
// ANSWER_MARK and is then held ANSWER_MS, as an answer that takes that long over the internet holds
// its reader: the read's own count is the first to ask whether to stop. The command goes plain or
// sealed in a TLS record. It keeps to the program it is preloaded into.
inline constexpr char kAnswerReadShim[] = R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
__attribute__((constructor)) static void only_here(void) { unsetenv("LD_PRELOAD"); }
static int watched = -1, answers = 0;
static __thread int sealed;
static int is_command(const void* data, size_t size) {
    const char* verb = getenv("ANSWER_VERB");
    size_t n = verb ? strlen(verb) : 0;
    const char* text = (const char*)data;
    return n > 0 && size > n && memcmp(text, verb, n) == 0 && (text[n] == ' ' || text[n] == '\r');
}
int SSL_write(void* ssl, const void* data, int size) {
    int (*real)(void*, const void*, int) = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SSL_write");
    if (size > 0 && is_command(data, (size_t)size))
        sealed = 1;
    return real(ssl, data, size);
}
ssize_t send(int fd, const void* data, size_t size, int flags) {
    ssize_t (*real)(int, const void*, size_t, int) = (ssize_t(*)(int, const void*, size_t, int))dlsym(RTLD_NEXT, "send");
    ssize_t sent = real(fd, data, size, flags);
    if (sent > 0 && (sealed || is_command(data, size))) {
        sealed = 0;
        watched = fd;
        answers = 0;
    }
    return sent;
}
ssize_t recv(int fd, void* data, size_t size, int flags) {
    ssize_t (*real)(int, void*, size_t, int) = (ssize_t(*)(int, void*, size_t, int))dlsym(RTLD_NEXT, "recv");
    ssize_t got = real(fd, data, size, flags);
    const char* nth = getenv("ANSWER_NTH");
    if (got > 0 && fd == watched && ++answers == (nth ? atoi(nth) : 1)) {
        watched = -1;
        const char* mark = getenv("ANSWER_MARK");
        int made = mark ? open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
        if (made >= 0)
            close(made);
        const char* ms = getenv("ANSWER_MS");
        long v = ms ? atol(ms) : 0;
        struct timespec t = { v / 1000, (v % 1000) * 1000000L };
        nanosleep(&t, 0);
    }
    return got;
}
)";

} // namespace ftptest
