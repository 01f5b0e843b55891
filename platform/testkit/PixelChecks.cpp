/*
 * Turns screen areas into pixel arrays and compares them with each other, with golden PNG files or
 * with freshly drawn text. The window captures work out a screen rectangle and go through
 * CaptureScreenRect, whose empty result stands for failure. MatchesGolden builds on LoadPng and
 * SamePixels, or on SavePng while goldens are being updated, and leaves its pictures in
 * TestOutputFolder when a comparison fails. Pixels are kept as 0x00RRGGBB while colours passed in
 * and out are COLORREFs; ColorAt converts between the two.
 */
#include "platform/testkit/PixelChecks.h"

#include "platform/gdi/Gdi.h"
#include "platform/imaging/ImageFile.h"
#include "platform/testkit/Goldens.h"
#include "platform/user/Screen.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace testkit {

namespace {

int Channel(DWORD pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// The largest difference among the three colour channels, not their sum: 0xC80000 against 0xC80005
// gives 5. The top byte is ignored.
int ChannelDifference(DWORD a, DWORD b)
{
    int worst = 0;
    for (int shift : { 0, 8, 16 })
        worst = std::max(worst, std::abs(Channel(a, shift) - Channel(b, shift)));
    return worst;
}

// Whether the binary was started with --update-goldens.
bool CommandLineAsksForUpdate()
{
    // The kernel lists the arguments here with a null character after each, so getline splits on
    // that; no access to main's argv is needed.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string argument;
    while (std::getline(in, argument, '\0'))
        if (argument == "--update-goldens")
            return true;
    return false;
}

std::string StemOf(const std::string& path) { return std::filesystem::path(path).stem().string(); }

} // namespace

COLORREF Capture::ColorAt(int x, int y) const
{
    // Red and blue change places: 0x00C80005 becomes RGB(200, 0, 5), which is 0x000500C8.
    const DWORD p = At(x, y);
    return RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p));
}

Capture CaptureScreenRect(const RECT& area)
{
    Capture capture;
    // A rectangle with its corners reversed counts as empty instead of giving a negative size.
    capture.width = std::max(0, int(area.right - area.left));
    capture.height = std::max(0, int(area.bottom - area.top));
    // On failure the size is reset too, so callers need to test only Empty().
    if (!CaptureScreen(area, capture.pixels))
        capture = Capture {};
    return capture;
}

Capture CaptureWindow(HWND window)
{
    // Zeroed first, so that a window whose rectangle cannot be read gives an empty capture.
    RECT rect {};
    ::GetWindowRect(window, &rect);
    return CaptureScreenRect(rect);
}

Capture CaptureClient(HWND window)
{
    RECT rect {};
    ::GetClientRect(window, &rect);
    ::MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    // A mirrored window maps its corners the other way round.
    if (rect.left > rect.right)
        std::swap(rect.left, rect.right);
    return CaptureScreenRect(rect);
}

COLORREF ClientPixel(HWND window, int x, int y)
{
    POINT point { x, y };
    ::ClientToScreen(window, &point);
    const Capture capture = CaptureScreenRect(RECT { point.x, point.y, point.x + 1, point.y + 1 });
    // CLR_INVALID is no colour a pixel can have, so a failed capture cannot pass for a real one.
    return capture.Empty() ? CLR_INVALID : capture.ColorAt(0, 0);
}

bool SavePng(const Capture& capture, const std::string& path)
{
    ImageBitmap bitmap;
    if (CreateBitmap(&bitmap, capture.width, capture.height, 24, IMAGING_COLOR_ORDER_BGR, nullptr,
            IMAGING_VIEW_TOP_LEFT) != IMAGING_SUCCESS)
        return false;
    for (int y = 0; y < capture.height; ++y) {
        BYTE* row = bitmap.Row(y);
        for (int x = 0; x < capture.width; ++x) {
            const DWORD p = capture.At(x, y);
            // The file rows hold blue, green, red, which is the pixel value from its lowest byte
            // up; LoadPng puts them together again in the same order.
            row[x * 3 + 0] = BYTE(p);
            row[x * 3 + 1] = BYTE(p >> 8);
            row[x * 3 + 2] = BYTE(p >> 16);
        }
    }
    return SaveImageFile(path, &bitmap, IMAGE_FORMAT_PNG, 24, 0) == IMAGING_SUCCESS;
}

bool LoadPng(const std::string& path, Capture& capture)
{
    ImageBitmap bitmap;
    if (LoadImageFile(path, &bitmap, 24) != IMAGING_SUCCESS)
        return false;
    // The capture is changed only after the file has loaded, so on failure the caller's capture
    // keeps what it had. MatchesGolden relies on this to tell whether there is an expected
    // picture.
    capture.width = bitmap.width;
    capture.height = bitmap.height;
    capture.pixels.assign(size_t(bitmap.width) * size_t(bitmap.height), 0);
    for (int y = 0; y < capture.height; ++y) {
        const BYTE* row = bitmap.Row(y);
        for (int x = 0; x < capture.width; ++x)
            capture.pixels[size_t(y) * size_t(capture.width) + size_t(x)]
                = DWORD(row[x * 3]) | (DWORD(row[x * 3 + 1]) << 8) | (DWORD(row[x * 3 + 2]) << 16);
    }
    return true;
}

std::string TestOutputFolder()
{
    const char* folder = std::getenv("VORNALT_TEST_OUTPUT_DIR");
    // Beside the test program (where ctest runs it), not in whatever folder it was started from.
    std::error_code noProgram;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", noProgram);
    const std::filesystem::path beside = noProgram ? std::filesystem::current_path() : program.parent_path();
    // A variable that is set but empty counts as unset. Failure to create the folder is not
    // reported here; the path is returned all the same.
    std::string path = folder && *folder ? folder : (beside / "test-output").string();
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

bool UpdatingGoldens()
{
    const char* update = std::getenv("VORNALT_UPDATE_GOLDENS");
    return (update && std::string(update) == "1") || CommandLineAsksForUpdate();
}

::testing::AssertionResult SamePixels(const Capture& a, const Capture& b, Tolerance tolerance)
{
    if (a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "sizes differ: " << a.width << "x" << a.height << " and " << b.width
                                             << "x" << b.height;
    int differing = 0;
    int worst = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const int difference = ChannelDifference(a.At(x, y), b.At(x, y));
            worst = std::max(worst, difference);
            // A pixel counts once, however many of its channels are off. The worst difference also
            // takes in pixels within the tolerance, so the message can show how far off the whole
            // picture is.
            if (difference > tolerance.channel) {
                if (differing++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        }
    // Both limits are inclusive: with Tolerance { 5, 0 } a channel that is off by 5 passes and one
    // that is off by 6 fails.
    if (differing > tolerance.pixels) {
        std::ostringstream out;
        out << differing << " pixels differ by more than " << tolerance.channel << " (at most " << tolerance.pixels
            << " may); the first at (" << firstX << ", " << firstY << "), the largest difference " << worst;
        return ::testing::AssertionFailure() << out.str();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MatchesGolden(const Capture& actual, const std::string& goldenPath, Tolerance tolerance)
{
    if (actual.Empty())
        return ::testing::AssertionFailure() << "nothing was captured";
    if (UpdatingGoldens()) {
        Capture shared;
        // The second argument is true only when the shared golden loads and already agrees within
        // the tolerance. An empty path in return means there is nothing to write.
        const std::string path = GoldenToWrite(goldenPath, LoadPng(goldenPath, shared) && SamePixels(actual, shared, tolerance));
        if (path.empty())
            return ::testing::AssertionSuccess() << "the shared golden holds: " << goldenPath;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (!SavePng(actual, path))
            return ::testing::AssertionFailure() << "cannot write the golden " << path;
        return ::testing::AssertionSuccess() << "golden written: " << path;
    }
    Capture expected;
    const std::string path = GoldenToRead(goldenPath);
    ::testing::AssertionResult result = LoadPng(path, expected)
        ? SamePixels(actual, expected, tolerance) << " (" << path << ")"
        : ::testing::AssertionFailure() << "no golden at " << path;
    if (result)
        return result;
    // What a person needs to look at the failure.
    const std::string base = (std::filesystem::path(TestOutputFolder()) / StemOf(goldenPath)).string();
    SavePng(actual, base + ".actual.png");
    // Empty when the golden did not load; then the actual picture is the only one written.
    if (!expected.Empty()) {
        SavePng(expected, base + ".expected.png");
        // The difference picture pairs pixels by index, which works only for equal sizes.
        if (expected.width == actual.width && expected.height == actual.height) {
            Capture diff = actual;
            for (size_t i = 0; i < diff.pixels.size(); ++i) {
                const DWORD a = actual.pixels[i];
                // A quarter of each channel plus 128 keeps agreeing pixels between 128 and 191, so
                // none of them can be mistaken for the pure red of a difference: 200 becomes 50 +
                // 128 = 178.
                diff.pixels[i] = ChannelDifference(a, expected.pixels[i]) > tolerance.channel
                    ? 0xFF0000
                    : ((a >> 2) & 0x3F3F3F) + 0x808080; // a pale copy where they agree
            }
            SavePng(diff, base + ".diff.png");
        }
    }
    return result << "; the actual picture is " << base << ".actual.png";
}

::testing::AssertionResult AllPixels(const Capture& capture, const RECT& rect, COLORREF color)
{
    // A rectangle without area passes, as there is no pixel to check; one that reaches outside the
    // capture fails at its first outside pixel.
    for (int y = int(rect.top); y < int(rect.bottom); ++y)
        for (int x = int(rect.left); x < int(rect.right); ++x) {
            if (x < 0 || y < 0 || x >= capture.width || y >= capture.height)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is outside the capture";
            if (capture.ColorAt(x, y) != color)
                return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << std::hex
                                                     << capture.ColorAt(x, y) << ", not " << color;
        }
    return ::testing::AssertionSuccess();
}

// Draws the text into a bitmap of exactly its own size, splits those pixels into ink and
// background, then tries every position in the capture where the whole box fits. Text cut off by
// the capture's edge is therefore not found.
bool ShowsText(const Capture& capture, const std::u16string& text, HFONT font, COLORREF textColor, COLORREF backColor)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size {};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    HBITMAP bitmap = CreateBitmap(size.cx, size.cy, 1, 32, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    RECT all { 0, 0, size.cx, size.cy };
    HBRUSH back = CreateSolidBrush(backColor);
    FillRect(dc, &all, back);
    DeleteObject(back);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    DrawTextW(dc, text.c_str(), int(text.size()), &all, DT_SINGLELINE | DT_NOPREFIX);
    struct Pixel {
        int x, y;
        COLORREF color;
    };
    std::vector<Pixel> ink, rest;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) {
            // Anything that is not exactly the background colour is ink, including the blended
            // edge pixels of smoothed glyphs.
            const COLORREF c = GetPixel(dc, x, y);
            (c == backColor ? rest : ink).push_back({ x, y, c });
        }
    // The bitmap must be out of the device context before it can be deleted. The font belongs to
    // the caller and is only deselected.
    SelectObject(dc, oldBitmap);
    SelectObject(dc, oldFont);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Without ink, as for an empty string or spaces, any plain area would match, so the answer is
    // no.
    if (ink.empty())
        return false;
    // A few ink pixels spread over the text first: most places fail on them at once.
    std::vector<Pixel> probes;
    // With 100 ink pixels the step is 8, which gives 13 probes; with fewer than 12 every ink pixel
    // is one. A position is dropped at its second missed probe.
    for (size_t i = 0; i < ink.size(); i += std::max<size_t>(1, ink.size() / 12))
        probes.push_back(ink[i]);
    // The background pixels join after the probes were picked, so the full comparison also rejects
    // solid areas of the text colour.
    ink.insert(ink.end(), rest.begin(), rest.end());
    // Two percent of the whole box, ink and background together: a box of 40 by 16 has 640 pixels,
    // of which 12 may differ.
    const size_t allowed = ink.size() / 50;
    for (int y = 0; y + size.cy <= capture.height; ++y)
        for (int x = 0; x + size.cx <= capture.width; ++x) {
            int missed = 0;
            for (const Pixel& p : probes)
                if (capture.ColorAt(x + p.x, y + p.y) != p.color && ++missed > 1)
                    break;
            if (missed > 1)
                continue;
            size_t differing = 0;
            for (const Pixel& p : ink)
                if (capture.ColorAt(x + p.x, y + p.y) != p.color && ++differing > allowed)
                    break;
            if (differing <= allowed)
                return true;
        }
    return false;
}

} // namespace testkit
