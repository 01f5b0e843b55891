#pragma once
// Where a golden picture lives. Text is drawn by FreeType from the release's fonts, and each
// release draws a glyph's edges a little apart, so a golden with text is kept per text renderer:
// <folder>/<name>.png is FreeType 2.12's (Debian 12), <folder>/freetype-2.13/<name>.png Debian
// 13's. A picture both draw alike is one file, the shared one. Header-only, so that the pixel
// tests of the layers below the test kit use it too.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <string>

namespace testkit {

// The renderer the shared goldens were drawn with.
inline constexpr const char* kSharedGoldensRenderer = "freetype-2.12";

inline std::string TextRenderer()
{
    return "freetype-" + std::to_string(FREETYPE_MAJOR) + "." + std::to_string(FREETYPE_MINOR);
}

inline std::string OwnGoldenPath(const std::string& shared)
{
    const std::filesystem::path path(shared);
    return (path.parent_path() / TextRenderer() / path.filename()).string();
}

// The golden to compare with: this renderer's own where it has one, else the shared one.
inline std::string GoldenToRead(const std::string& shared)
{
    if (TextRenderer() == kSharedGoldensRenderer)
        return shared;
    const std::string own = OwnGoldenPath(shared);
    return std::filesystem::exists(own) ? own : shared;
}

// The file an update writes: the shared one under the renderer that drew them; under another,
// its own, made only where the shared one does not already show the picture (`sharedShowsIt`).
// Empty where nothing is to be written.
inline std::string GoldenToWrite(const std::string& shared, bool sharedShowsIt)
{
    if (TextRenderer() == kSharedGoldensRenderer)
        return shared;
    const std::string own = OwnGoldenPath(shared);
    if (std::filesystem::exists(own) || !sharedShowsIt)
        return own;
    return {};
}

} // namespace testkit
