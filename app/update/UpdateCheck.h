#pragma once
// The update check: asks the update server for the newest version, compares it with the running
// one, and fetches an installer into a fresh temporary folder. Nothing downloaded is ever run.

#include <cstdint>
#include <map>
#include <string>
#include <thread>

struct HWND__;
using HWND = HWND__*;

class CSettingsStore;

using UpdateInfo = std::map<std::string, std::string>;

// Check results.
enum : std::uint16_t {
    UPDATE_CURRENT = 0,
    UPDATE_NEWER_MAJOR = 1,
    UPDATE_NEWER_MINOR = 2,
    UPDATE_NEWER_BUGFIX = 3,
    UPDATE_NEWER_BUILD = 4,
    UPDATE_NO_SERVER = 5,
};

constexpr unsigned WM_VORNALT_UPDATEAVAILABLE = 0x542;

// The compiled-in version of the program, as the two 32-bit words (major.minor, bugfix.build).
bool GetProgramVersion(std::uint32_t& ms, std::uint32_t& ls);
std::string GetProgramVersionText();
// Tests run the checks as another version.
void SetProgramVersionForTesting(std::uint32_t ms, std::uint32_t ls);

// Where the update server is; tests point it at a local one.
void SetUpdateServer(const std::string& host, int port);

// The result of comparing the running version with the update information (most significant
// field first; a running field that is greater means current).
std::uint16_t CompareWithRunningVersion(const UpdateInfo& info, std::uint32_t ms, std::uint32_t ls);

// Reads the first "updateinfo" element of the document, at any depth, into the map; false when
// none of its fields was found.
bool ParseUpdateInfo(const std::string& xml, UpdateInfo& info);

// Asks the server ("/vornalt/update.php", one redirection followed); UPDATE_NO_SERVER when it
// cannot be asked or does not answer 200. An empty answer counts as current.
std::uint16_t CheckForUpdate(UpdateInfo& info);

// Whether the automatic check at start-up is due: no date stored, or the date has come.
bool UpdateCheckDue(double nextCheck, double now);

// The automatic check at start: unless the stored next-check date is still ahead, a worker asks
// the server and, for a newer version, sends WM_VORNALT_UPDATEAVAILABLE with the map's address to
// `target` and waits for the reply. The thread is not joinable when nothing was started.
std::thread StartUpdateCheck(double nextCheck, double now, HWND target);
unsigned UpdateCheckThread(HWND target);

// What a download shows while it runs: the transfer state as text and the bytes so far (total 0
// when the server did not say).
class DownloadObserver {
public:
    virtual ~DownloadObserver() = default;
    virtual void OnState(const std::string& text) { (void)text; }
    virtual void OnBytes(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
};

// Downloads "download" into a new folder under the system's temporary folder, the body written
// as it arrives. The file name is built from the version fields, which must be plain decimal
// numbers. Returns the HTTP status (0 when nothing was asked or written, or the body did not come
// whole: the part written is removed) and the file's path on 200. A 301, 302 or 303 is followed
// once, to an http or https address only.
int DownloadUpdate(const UpdateInfo& info, std::string& path, DownloadObserver* observer = nullptr);
