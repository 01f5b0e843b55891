// The main window's start over the files it meets there, which any program or person may have
// written: the settings file, the registry store (its user and classes roots) and the desktop's
// mimeapps.list, in a home of its own. The input holds them in that order, NUL-separated. The
// window starts (headless), every question it asks is answered, it closes from its close box and
// saves; the settings it wrote load again, and a list that had our line in place is left as it was.
#include "FuzzTemp.h"

#include "app/SettingsStore.h"
#include "app/VornaltApp.h"
#include "app/mainwindow/VornaltDlg.h"
#include "app/update/UpdateCheck.h"
#include "platform/base/Registry.h"
#include "platform/controls/CommonControls.h"
#include "platform/user/MessageBox.h"
#include "platform/user/Timers.h"
#include "platform/user/Window.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A loopback port nobody listens on: the update check is refused at once.
int ClosedPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 9;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

// Every few milliseconds: a question or message in front is answered with Cancel (No), and once
// the main window is the active one it is closed as its close box closes it.
void Answer(HWND, UINT, UINT_PTR, DWORD)
{
    const HWND main = GetMainWindowHandle();
    if (!main || !IsWindow(main))
        return;
    const HWND active = GetActiveWindow();
    if (active && active != main)
        PostMessageW(active, WM_COMMAND, IDCANCEL, 0);
    else
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Our line first in the list's group of defaults (the first group of that name), as the
// program writes it.
bool LinePresent(const std::string& list)
{
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        std::string content = line;
        while (!content.empty() && content.back() == '\r')
            content.pop_back();
        if (content != "[Default Applications]")
            continue;
        std::string next;
        return std::getline(in, next) && next == "application/x-vornalt-stack=vornalt.desktop";
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 30000)
        return 0;
    static const bool prepared = [] {
        const std::string home = FuzzTempFolder();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
        setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home + "/none").c_str(), 1);
        // The type database tool is not run: nothing on the path.
        setenv("PATH", "/nonexistent", 1);
        SetUpdateServer("127.0.0.1", ClosedPort());
        SetMessageBoxSink([](HWND, std::u16string_view, std::u16string_view, UINT style) {
            return DefaultMessageBoxButton(style);
        });
        InitCommonControls();
        return true;
    }();
    (void)prepared;

    std::vector<std::string> parts;
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    for (const char* at = begin; at <= end && parts.size() < 4;) {
        const char* stop = static_cast<const char*>(std::memchr(at, 0, size_t(end - at)));
        parts.emplace_back(at, stop && parts.size() < 3 ? stop : end);
        if (!stop || parts.size() == 4)
            break;
        at = stop + 1;
    }
    parts.resize(4);
    const std::string config = FuzzTempFolder() + "/config";
    const std::string settings = config + "/Vornalt/settings.xml";
    const std::string list = config + "/mimeapps.list";
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    std::filesystem::remove_all(FuzzTempFolder() + "/data", ignored);
    Write(settings, parts[0]);
    Write(config + "/vornalt/HKEY_CURRENT_USER", parts[1]);
    Write(list, parts[2]);
    Write(config + "/vornalt/HKEY_CLASSES_ROOT", parts[3]);
    // The store reads the folder afresh.
    SetRegistryFolderForTesting(config + "/vornalt");

    {
        auto app = std::make_unique<CVornaltApp>(std::vector<std::u16string> {});
        app->SetRegistryKey(u"Vornalt");
        if (!app->m_settings.Load())
            std::abort();
        const UINT_PTR timer = SetTimer(nullptr, 0, 5, Answer);
        {
            CVornaltDlg dialog;
            app->m_pMainWnd = &dialog;
            dialog.DoModal();
            app->m_pMainWnd = nullptr;
        }
        KillTimer(nullptr, timer);
    }
    SetMainWindowHandle(nullptr);

    // What the close saved reads back.
    CSettingsStore saved;
    if (!saved.Load() || saved.Entries().empty())
        std::abort();
    // A list with our line in place is the list the program left after its first start: a
    // second start leaves its bytes alone.
    const std::string after = Read(list);
    if (LinePresent(parts[2]) && after != parts[2])
        std::abort();
    SetRegistryFolderForTesting("");
    return 0;
}
