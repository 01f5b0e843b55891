// The same stack over the same small files, run twice: once by `vornalt -s` on the command line,
// once from the main window on a private Xvfb, the files chosen in its file dialog (Ctrl+A) and
// the run started with Stack > Run Stack through XTest keys. Each time is taken from the start
// of the run to the moment the last output file is there; the window's figure leaves out the
// start of the program and the adding of the files.
//
//   bench_window_run <vornalt> [files] [runs]      (default 1000 files, 1 run; the fastest counts)

#include "app/SettingsStore.h"
#include "app/x11_tests/X11Desktop.h"
#include "platform/imaging/ImageFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int CountOutputs(const fs::path& folder)
{
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        count += entry.path().extension() == ".jpg";
    return count;
}

// Seconds until `folder` holds `expected` files; negative when they did not all come in 300 s.
double WaitForOutputs(const fs::path& folder, int expected, Clock::time_point start)
{
    while (CountOutputs(folder) < expected) {
        if (Clock::now() - start > std::chrono::seconds(300))
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void Empty(const fs::path& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
}

double CommandLineRun(const std::string& vornalt, const fs::path& root)
{
    Empty(root / "out");
    const std::string command = "cd '" + (root / "photos").string() + "' && '" + vornalt + "' -s '"
        + (root / "bench.stack").string() + "' -d . >/dev/null 2>&1";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double WindowRun(const std::string& vornalt, const fs::path& root, int files)
{
    Empty(root / "out");
    x11desktop::Desktop desktop;
    if (!desktop.Start(false)) {
        std::fprintf(stderr, "bench_window_run: Xvfb did not start\n");
        return -1;
    }
    desktop.StartProgram(vornalt, { (root / "bench.stack").string() }, root / "photos",
        { "XDG_CONFIG_HOME=" + (root / "config").string(), "XDG_DATA_HOME=" + (root / "data").string() });
    const Window main = desktop.WaitFor("Vornalt - bench.stack");
    if (!main) {
        std::fprintf(stderr, "bench_window_run: no main window\n");
        return -1;
    }
    desktop.WaitIdle();
    if (!desktop.Activate(main) || !desktop.Key(main, XK_t, XK_Alt_L) || !desktop.Key(main, XK_a)) {
        std::fprintf(stderr, "bench_window_run: the main window did not take the keyboard\n");
        return -1;
    }
    const Window open = desktop.WaitFor("Open");
    if (!open) {
        std::fprintf(stderr, "bench_window_run: no file dialog\n");
        return -1;
    }
    desktop.WaitIdle();
    // The dialog's list: Tab from the name field goes to the type list, Shift+Tab to the list.
    if (!desktop.Key(open, XK_Tab, XK_Shift_L) || !desktop.Key(open, XK_Home) || !desktop.Key(open, XK_a, XK_Control_L)
        || !desktop.Key(open, XK_Return)) {
        std::fprintf(stderr, "bench_window_run: the file dialog did not take the keyboard\n");
        return -1;
    }
    if (!desktop.WaitGone("Open")) {
        std::fprintf(stderr, "bench_window_run: the file dialog stayed\n");
        return -1;
    }
    desktop.WaitIdle();
    if (!desktop.Key(main, XK_s, XK_Alt_L))
        return -1;
    const auto start = Clock::now();
    if (!desktop.Key(main, XK_r))
        return -1;
    const double seconds = WaitForOutputs(root / "out", files, start);
    if (seconds < 0)
        std::fprintf(stderr, "bench_window_run: %d of %d outputs from the window\n", CountOutputs(root / "out"), files);
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_run <vornalt> [files] [runs]\n");
        return 2;
    }
    const std::string vornalt = fs::absolute(argv[1]).string();
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;

    std::string pattern = (fs::temp_directory_path() / "bench-window-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "photos");
    // Small photographs of a few kilobytes, each a little different.
    for (int i = 0; i < files; ++i) {
        ImageBitmap picture;
        CreateBitmap(&picture, 160, 120, 24, IMAGING_COLOR_ORDER_BGR, nullptr, IMAGING_VIEW_TOP_LEFT);
        for (LONG y = 0; y < picture.height; ++y)
            for (LONG x = 0; x < picture.width; ++x) {
                BYTE* p = picture.Row(y) + x * 3;
                p[0] = BYTE(x + i);
                p[1] = BYTE(y * 2);
                p[2] = BYTE(i * 7);
            }
        char name[32];
        std::snprintf(name, sizeof(name), "photo%04d.jpg", i);
        SaveImageFile((root / "photos" / name).string(), &picture, IMAGE_FORMAT_JPEG, 24, 20);
    }
    std::ofstream(root / "bench.stack") << "<stack><action type=\"builtin__resizeimage\"><width>80</width>"
                                           "<aspectedge>width</aspectedge></action><action type=\"builtin__savefile\">"
                                           "<destfolder>"
                                        << (root / "out").string()
                                        << "</destfolder><filenametemplate>%o</filenametemplate>"
                                           "<destfiletype>2</destfiletype></action></stack>\n";
    // No file-type question and no update check in the window's way.
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    CSettingsStore settings;
    settings.Load();
    settings.SetInt(u"regfiletype", 2);
    settings.SetNextUpdateCheck(1e6);
    settings.Save();

    double commandLine = -1, window = -1;
    for (int run = 0; run < runs; ++run) {
        const double c = CommandLineRun(vornalt, root);
        if (c >= 0 && (commandLine < 0 || c < commandLine))
            commandLine = c;
        const double w = WindowRun(vornalt, root, files);
        if (w >= 0 && (window < 0 || w < window))
            window = w;
    }
    fs::remove_all(root);
    std::printf("%d files of 160x120, resized to 80 wide and saved as JPEG; fastest of %d runs\n", files, runs);
    std::printf("  command line (vornalt -s)    %7.2f s\n", commandLine);
    std::printf("  main window on Xvfb          %7.2f s\n", window);
    if (commandLine > 0 && window > 0)
        std::printf("  window / command line        %7.2fx\n", window / commandLine);
    return commandLine >= 0 && window >= 0 ? 0 : 1;
}
