/*
 * Builds small style modules in memory from INI texts, bitmaps and PNG data, points an image set
 * at them and checks the colours, strings and pixels that come back. StyleModule keeps the
 * resource bytes alive and registers them, the set reads them through the module handle, and a
 * Canvas receives the drawing and is read pixel by pixel. The later OwnStyleSet tests use the
 * process-wide set in place of a test module. They look in the program's own style for missing
 * keys, uneven state rows, text that is hard to read and glyphs that look alike.
 */
#include "toolkit/drawing/images/Office2007Images.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"

#include "platform/base/Modules.h"
#include "platform/base/ResourceTable.h"
#include "platform/user/Resources.h"

#include "platform/testkit/PixelChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

namespace {

using platform::resources::ResourceEntry;
using platform::resources::ResourceKind;
using platform::resources::ResourceTable;

struct Rgba {
    // Alpha defaults to 255, so a colour written with three values is opaque. PackedBitmap stores
    // it only at depth 32.
    BYTE r, g, b, a = 255;
};

// A packed bitmap resource (header and bottom-up rows) whose pixel (x, y) from the top is fill(x, y).
std::vector<BYTE> PackedBitmap(int cx, int cy, int depth, const std::function<Rgba(int, int)>& fill)
{
    BITMAPINFOHEADER header { sizeof(BITMAPINFOHEADER), cx, cy, 1, WORD(depth), BI_RGB, 0, 0, 0, 0, 0 };
    // Rows are padded to four bytes. Nine 24-bit pixels take 216 bits, (216 + 31) / 32 = 7 words,
    // so 28 bytes with one byte of padding. With a plain 27 the rows would drift apart by a byte
    // each.
    const std::size_t stride = ((std::size_t(cx) * depth + 31) / 32) * 4;
    std::vector<BYTE> out(sizeof header + stride * cy, 0);
    std::memcpy(out.data(), &header, sizeof header);
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            const Rgba p = fill(x, y);
            // The positive height in the header means bottom-up, so the top row is stored last.
            // The channel writes need 3 or 4 bytes per pixel, so depth has to be 24 or 32.
            BYTE* q = out.data() + sizeof header + stride * (cy - 1 - y) + std::size_t(x) * (depth / 8);
            q[0] = p.b;
            q[1] = p.g;
            q[2] = p.r;
            if (depth == 32)
                q[3] = p.a;
        }
    return out;
}

// A named module whose resources the test lists: INI texts and bitmaps.
class StyleModule {
public:
    // Registers the name with no resources yet; they arrive through Commit. Two modules alive at
    // once need different names, since the destructor removes the module by name.
    explicit StyleModule(std::u16string name) : m_name(std::move(name))
    {
        m_module = platform::modules::Register(m_name, {});
    }
    // This body runs before the members are destroyed, so the tables are forgotten while the names
    // and bytes they point at still exist.
    ~StyleModule()
    {
        platform::resources::ForgetModule(m_module);
        platform::modules::Remove(m_name);
    }
    StyleModule& Text(const std::u16string& name, const std::u16string& text)
    {
        // The entry points at the copy held in m_texts, so the argument may be a temporary. The
        // size is in bytes, two per character, and leaves out the terminating zero.
        const std::u16string& held = m_texts.emplace_back(text);
        return Add(u"TEXTFILE", 0, name, held.data(), DWORD(held.size() * 2));
    }
    StyleModule& Bitmap(const std::u16string& name, std::vector<BYTE> bytes)
    {
        const std::vector<BYTE>& held = m_bytes.emplace_back(std::move(bytes));
        // Type 2 is the numeric id of bitmap resources. Their data starts at the info header with
        // no file header before it, which is the form PackedBitmap returns.
        return Add(nullptr, 2, name, held.data(), DWORD(held.size()));
    }
    StyleModule& Png(const std::u16string& name, std::vector<BYTE> bytes)
    {
        const std::vector<BYTE>& held = m_bytes.emplace_back(std::move(bytes));
        return Add(u"PNG", 0, name, held.data(), DWORD(held.size()));
    }
    // Adds what was listed since the last call as one more table of the module.
    HMODULE Commit()
    {
        // The count has to be taken before m_pending is moved away. The entry pointer is set again
        // from the vector's new place in m_held, and only then is the table registered. Tables of
        // earlier calls keep their addresses, because a deque does not move its elements when it
        // grows at the end.
        m_tables.push_back({ "test", m_pending.size(), m_pending.data() });
        m_held.push_back(std::move(m_pending));
        m_tables.back().entries = m_held.back().data();
        std::string message;
        EXPECT_TRUE(platform::resources::RegisterModuleTable(m_module, m_tables.back(), &message)) << message;
        // A moved-from vector has an unspecified content, so it is cleared before the next batch
        // is listed.
        m_pending.clear();
        return m_module;
    }
    HMODULE Handle() const { return m_module; }

private:
    StyleModule& Add(const char16_t* type, WORD typeId, const std::u16string& name, const void* data, DWORD size)
    {
        // The name is copied as well, since the entry keeps a bare pointer to it. The entry only
        // waits in m_pending; the module gets it with the next Commit.
        const std::u16string& heldName = m_names.emplace_back(name);
        m_pending.push_back({ type, typeId, heldName.c_str(), 0, 1033, ResourceKind::Bytes, data, size });
        return *this;
    }

    std::u16string m_name;
    HMODULE m_module = nullptr;
    // These are deques because entries hold pointers into the strings. A short string keeps its
    // characters inside the object, so a growing vector would move them and leave earlier entries
    // pointing at freed memory.
    std::deque<std::u16string> m_texts, m_names;
    std::deque<std::vector<BYTE>> m_bytes;
    std::vector<ResourceEntry> m_pending;
    std::deque<std::vector<ResourceEntry>> m_held;
    std::deque<ResourceTable> m_tables;
};

// A memory DC over a top-down-readable 32-bit section filled with one colour.
struct Canvas {
    HBITMAP bitmap;
    // Belongs to the bitmap, so it is valid only until the destructor deletes it.
    BYTE* bits = nullptr;
    int cx, cy;
    CDC dc;
    HGDIOBJ old;
    Canvas(int width, int height, COLORREF fill) : cx(width), cy(height)
    {
        bitmap = CreateDibSection32(nullptr, cx, cy, &bits);
        dc.CreateCompatibleDC(nullptr);
        old = SelectObject(dc.GetSafeHdc(), bitmap);
        dc.FillSolidRect(0, 0, cx, cy, fill);
    }
    // The bitmap leaves the DC before it is deleted. The DC itself is a member and is destroyed
    // after this body has run.
    ~Canvas()
    {
        SelectObject(dc.GetSafeHdc(), old);
        DeleteObject(bitmap);
    }
    // Reads physical pixels from the section, so a right-to-left layout on the DC does not change
    // what x means here; the mirroring test depends on that. GdiFlush comes first because GDI may
    // still hold batched drawing that has not reached the bits. Alpha is dropped.
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        const BYTE* p = bits + (std::size_t(cy - 1 - y) * cx + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }
};

// None of the pictures drawn on this background contains the colour, so finding it in a pixel
// proves that nothing was painted there.
constexpr COLORREF kBack = RGB(250, 250, 250);

class StyleSetTest : public ::testing::Test {
protected:
    // Declared before the set, so the set is destroyed first, while the module is still
    // registered.
    StyleModule m_style { u"office2007_style_test" };
    CJQWOffice2007ImageSet m_set;

    // Reads `text` as the module's one INI text.
    void UseText(const std::u16string& text)
    {
        // The name is the one SetHandle finds when it is given the handle alone. A failed ASSERT
        // leaves only this helper, and the calling test goes on.
        m_style.Text(u"OFFICE2007BLUE_INI", text).Commit();
        ASSERT_TRUE(m_set.SetHandle(m_style.Handle()));
    }
};

TEST_F(StyleSetTest, LinesAreReadAsTheStyleFormatSays)
{
    // Lines end at the carriage return, so the line feed after [window] ends up at the start of
    // the comment line that follows. Nearly every line stands for one reading rule, and the checks
    // below take them up.
    UseText(u"[Window] \r"
            u"HighlightSelected=1 1 1\r"
            u"[Window] ;left\r"
            u"HighlightSelected=2 2 2\r"
            u"[window]\r\n"
            u"   ; a comment line\r"
            u"  ;\r"
            u"=9 9 9\r"
            u"WindowFrame = 1 2 3 ; blue frame\r"
            u"WindowFrame = 7 7 7\r"
            u"ButtonFace = 300 0 0\r"
            u"HighlightPressed=0x10 0x20 0x30\r"
            u"HighlightChecked=   \r"
            u"HighlightCheckedBorder=5\r"
            u"CaptionTextActive = Some Text\r"
            u"[Toolbar]\r"
            u"ToolbarFace=4 5 6\r"
            u"[Window]\r"
            u"BorderActive0=8 8 8\r"
            u"[StatusBar]\r"
            u"StatusBarText=1 1 1\r"
            u"StatusBarShadow=2 2 2");
    EXPECT_TRUE(m_set.IsValid());

    // Headers with a trailing blank, or a blank and a comment, are not the section; lower case is.
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"HighlightSelected"), COLORREF(-1));
    // Section and key are matched without regard to case. The first of the two WindowFrame entries
    // wins, and the comment behind its value is cut off.
    EXPECT_EQ(m_set.GetImageColor(u"WINDOW", u"windowframe"), RGB(1, 2, 3));
    // Only the low byte of a component is kept: 300 - 256 = 44.
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"ButtonFace"), RGB(44, 0, 0));
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"HighlightPressed"), RGB(16, 32, 48));
    // COLORREF(-1) stands for "no colour". RGB leaves the top byte 0, so no real colour, white
    // included, can be mistaken for it. A value of nothing but blanks counts as missing.
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"HighlightChecked"), COLORREF(-1));
    // A single number is the red component; the two that are missing read as 0.
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"HighlightCheckedBorder"), RGB(5, 0, 0));
    // String values come back in upper case, and the blanks around the "=" are gone.
    EXPECT_EQ(m_set.GetIniString(u"Window", u"CaptionTextActive"), CString(u"SOME TEXT"));
    // An entry needs a key before its "=".
    EXPECT_EQ(m_set.GetIniString(u"Window", u""), CString());
    EXPECT_EQ(m_set.GetImageColor(u"Toolbar", u"ToolbarFace"), RGB(4, 5, 6));
    // The search ends at the header after the first section of the name.
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"BorderActive0"), COLORREF(-1));
    // The last line has no carriage return and is never read.
    EXPECT_EQ(m_set.GetImageColor(u"StatusBar", u"StatusBarText"), RGB(1, 1, 1));
    EXPECT_EQ(m_set.GetImageColor(u"StatusBar", u"StatusBarShadow"), COLORREF(-1));
}

TEST_F(StyleSetTest, TheTextIsFoundByNameOrAsTheFirstOne)
{
    m_style.Text(u"PLAIN_INI", u"[Window]\rWindowFrame=1 1 1\r").Text(u"Other_Ini", u"[Window]\rWindowFrame=2 2 2\r");
    const HMODULE module = m_style.Commit();

    EXPECT_TRUE(m_set.SetHandle(module, nullptr));
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"WindowFrame"), RGB(1, 1, 1));
    // "other.ini" finds Other_Ini, because the dot is turned into an underscore and case is
    // ignored. The null name above took the first text of the module instead.
    EXPECT_TRUE(m_set.SetHandle(module, u"other.ini"));
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"WindowFrame"), RGB(2, 2, 2));
    // A failed call does not keep the previous style: the set turns invalid, and the colour that
    // was readable a moment ago is gone.
    EXPECT_FALSE(m_set.SetHandle(module, u"missing.ini"));
    EXPECT_FALSE(m_set.IsValid());
    EXPECT_EQ(m_set.GetIniString(u"Window", u"WindowFrame"), CString());
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"WindowFrame"), COLORREF(-1));
}

TEST_F(StyleSetTest, AnOddByteAtTheEndIsNotText)
{
    // Three bytes hold one whole character: the carriage return in the third byte is not read.
    static const BYTE bytes[] = { 'A', 0, '\r' };
    // Registered by hand, because StyleModule::Text can only give a size of whole characters.
    // Three bytes make one UTF-16 character and a rest, and reading two would run past the array.
    ResourceEntry entry { u"TEXTFILE", 0, u"OFFICE2007BLUE_INI", 0, 1033, ResourceKind::Bytes, bytes, 3 };
    ResourceTable table { "test", 1, &entry };
    ASSERT_TRUE(platform::resources::RegisterModuleTable(m_style.Handle(), table));
    ASSERT_TRUE(m_set.SetHandle(m_style.Handle()));
    EXPECT_EQ(m_set.GetIniString(u"A", u"A"), CString());
}

std::vector<BYTE> Solid(int cx, int cy, Rgba colour, int depth = 24)
{
    return PackedBitmap(cx, cy, depth, [colour](int, int) { return colour; });
}

TEST_F(StyleSetTest, ImagesAreCachedUnderTheRequestedName)
{
    m_style.Text(u"OFFICE2007BLUE_INI", u"[Images]\rRibbonTab=Style\\Tab.png\r")
        .Bitmap(u"STYLE_TAB_PNG", Solid(4, 4, { 10, 20, 30 }))
        .Bitmap(u"FRAMETOPLEFT", Solid(2, 6, { 1, 2, 3 }))
        .Commit();
    ASSERT_TRUE(m_set.SetHandle(m_style.Handle()));

    // The name comes from the [Images] section: Style\Tab.png is read in upper case, then the
    // backslash and the dot become underscores. A name without an entry there gets only the
    // underscores and keeps its case, as the next check shows.
    EXPECT_EQ(m_set.GetImageResourceName(u"RibbonTab"), CString(u"STYLE_TAB_PNG"));
    EXPECT_EQ(m_set.GetImageResourceName(u"a.b\\c"), CString(u"a_b_c"));
    CJQWOffice2007Image* tab = m_set.GetImage(u"RIBBONTAB");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetExtent(), CSize(4, 4));
    EXPECT_FALSE(tab->IsAlphaImage());
    // The same pointer again, so the second request was served from the cache.
    EXPECT_EQ(m_set.GetImage(u"RIBBONTAB"), tab);
    // Another spelling of the same name is another entry of the cache.
    CJQWOffice2007Image* lower = m_set.GetImage(u"ribbontab");
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, tab);

    // A name that fails is tried again on the next request.
    EXPECT_EQ(m_set.GetImage(u"LATE"), nullptr);
    // This Commit adds another table to a module the set already uses, so no new SetHandle is
    // needed before the retry.
    m_style.Bitmap(u"LATE", Solid(3, 3, { 9, 9, 9 }, 32)).Commit();
    CJQWOffice2007Image* late = m_set.GetImage(u"LATE");
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->IsAlphaImage());

    // A loaded image is the caller's and is never drawn: it has no lock of a set.
    CJQWOffice2007Image* loose = m_set.LoadImage(u"FRAMETOPLEFT");
    ASSERT_NE(loose, nullptr);
    Canvas canvas(4, 8, kBack);
    loose->DrawImage(&canvas.dc, CRect(0, 0, 2, 6), loose->GetSource(), CRect(0, 0, 0, 0));
    EXPECT_EQ(canvas.At(0, 0), kBack);
    // Gives up the reference that LoadImage handed to the caller. Pictures from GetImage are not
    // released in these tests, since the set keeps them.
    loose->InternalRelease();
    EXPECT_EQ(m_set.GetImage(u""), nullptr);
}

// A picture held both as "PNG" and as a bitmap loads from the PNG; a "PNG" resource whose data
// lacks the PNG signature is passed over for the bitmap. A PNG without an alpha channel draws
// opaque and takes the colour key like a bitmap.
TEST_F(StyleSetTest, APngResourceWinsOverTheBitmapOfItsName)
{
    testkit::Capture keyedRed;
    keyedRed.width = 2;
    keyedRed.height = 1;
    // Written as 0xRRGGBB: first the magenta used as the key, then red. The bitmap of the same
    // name is blue, so the drawn colour tells which resource was loaded.
    keyedRed.pixels = { 0xFF00FF, 0xFF0000 };
    // The PNG is written to a temporary file and read back to get its bytes. The file is removed
    // before anything else can fail, so it does not stay behind.
    const std::string path = (std::filesystem::temp_directory_path() / "office2007_red.png").string();
    ASSERT_TRUE(testkit::SavePng(keyedRed, path));
    std::ifstream file(path, std::ios::binary);
    std::vector<BYTE> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    file.close();
    std::filesystem::remove(path);
    ASSERT_GT(png.size(), 8u);
    std::vector<BYTE> unsigned_(png);
    // Byte 1 is the 'P' of the PNG signature. Changing it alone makes the signature check fail
    // while the rest of the data stays intact.
    unsigned_[1] = 'Q';

    m_style.Png(u"BOTH", png)
        .Bitmap(u"BOTH", Solid(2, 1, { 0, 0, 255 }))
        .Png(u"FAKE", unsigned_)
        .Bitmap(u"FAKE", Solid(2, 1, { 0, 255, 0 }))
        .Commit();
    // This module has no INI text, so the result is not checked. Its pictures are found by their
    // resource names all the same.
    m_set.SetHandle(m_style.Handle());
    struct Case {
        const char16_t* name;
        COLORREF first, second;
    };
    for (const Case& c : { Case { u"BOTH", RGB(255, 0, 255), RGB(255, 0, 0) }, Case { u"FAKE", RGB(0, 255, 0), RGB(0, 255, 0) } }) {
        SCOPED_TRACE(CStringA(c.name).GetString());
        CJQWOffice2007Image* image = m_set.GetImage(c.name);
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->IsAlphaImage());
        Canvas canvas(2, 2, kBack);
        image->DrawImage(&canvas.dc, CRect(0, 0, 2, 1), image->GetSource(), CRect(0, 0, 0, 0));
        EXPECT_EQ(canvas.At(0, 0), c.first);
        EXPECT_EQ(canvas.At(1, 0), c.second);
        // The second row is drawn with the key. The magenta pixel of BOTH must then leave the
        // background, while FAKE, which has no magenta, looks the same in both rows.
        image->DrawImage(&canvas.dc, CRect(0, 1, 2, 2), image->GetSource(), CRect(0, 0, 0, 0), RGB(255, 0, 255));
        EXPECT_EQ(canvas.At(0, 1), c.first == RGB(255, 0, 255) ? kBack : c.first);
        EXPECT_EQ(canvas.At(1, 1), c.second);
    }
}

TEST_F(StyleSetTest, StatesAreRowsOfEqualHeight)
{
    m_style.Bitmap(u"STRIP", Solid(21, 100, { 0, 0, 0 })).Commit();
    m_set.SetHandle(m_style.Handle());
    CJQWOffice2007Image* strip = m_set.GetImage(u"STRIP");
    ASSERT_NE(strip, nullptr);
    // The row height is 100 / 3 = 33, cut to whole pixels, so state 2 covers rows 66 to 98 and the
    // last row of the picture belongs to no state.
    EXPECT_EQ(strip->GetSource(2, 3), CRect(0, 66, 21, 99));
    // A count of 0 gives an empty rectangle in place of a division by zero. A picture that never
    // loaded anything answers the same way.
    EXPECT_EQ(strip->GetSource(0, 0), CRect(0, 0, 0, 0));
    CJQWOffice2007Image empty;
    EXPECT_EQ(empty.GetSource(0, 1), CRect(0, 0, 0, 0));
    EXPECT_EQ(empty.GetExtent(), CSize(0, 0));
}

// Nine cells of 3 x 3 pixels, cell (i, j) coloured Cell(i, j).
COLORREF Cell(int column, int row) { return RGB(BYTE(40 + 60 * column), BYTE(40 + 60 * row), 200); }

class NineGridTest : public StyleSetTest {
protected:
    // Makes a 9 x 9 picture in which each 3 x 3 cell has its own colour, so the colour of a drawn
    // pixel tells which cell it was taken from. The set owns the returned picture.
    CJQWOffice2007Image* Grid()
    {
        m_style
            .Bitmap(u"GRID", PackedBitmap(9, 9, 24, [](int x, int y) {
                const COLORREF c = Cell(x / 3, y / 3);
                return Rgba { GetRValue(c), GetGValue(c), GetBValue(c) };
            }))
            .Commit();
        m_set.SetHandle(m_style.Handle());
        return m_set.GetImage(u"GRID");
    }
};

TEST_F(NineGridTest, CornersKeepTheirSizeWhileEdgesAndCentreStretch)
{
    CJQWOffice2007Image* grid = Grid();
    ASSERT_NE(grid, nullptr);
    Canvas canvas(24, 20, kBack);
    // The destination is 20 x 15 and the borders take 3 pixels on each side. That leaves a centre
    // of 14 x 9, at columns 5 to 18 and rows 4 to 12.
    grid->DrawImage(&canvas.dc, CRect(2, 1, 22, 16), grid->GetSource(), CRect(3, 3, 3, 3));

    struct Probe {
        int x, y, column, row;
    };
    // The probes sit on the first and last pixels of the cells, so a border that is one pixel too
    // wide or too narrow shows up. Column 18, for instance, is the last of the centre and 19 the
    // first of the right border.
    const Probe probes[] = {
        { 2, 1, 0, 0 }, { 4, 3, 0, 0 }, { 19, 1, 2, 0 }, { 21, 3, 2, 0 },      // top corners, 3 x 3
        { 2, 13, 0, 2 }, { 21, 15, 2, 2 },                                     // bottom corners
        { 5, 1, 1, 0 }, { 18, 3, 1, 0 }, { 5, 13, 1, 2 }, { 18, 15, 1, 2 },    // top and bottom edges
        { 2, 4, 0, 1 }, { 4, 12, 0, 1 }, { 19, 4, 2, 1 }, { 21, 12, 2, 1 },    // left and right edges
        { 5, 4, 1, 1 }, { 12, 8, 1, 1 }, { 18, 12, 1, 1 },                     // centre
    };
    for (const Probe& p : probes)
        EXPECT_EQ(canvas.At(p.x, p.y), Cell(p.column, p.row)) << p.x << "," << p.y;
    // Nothing outside the destination.
    for (const POINT pt : { POINT { 1, 1 }, POINT { 22, 8 }, POINT { 10, 0 }, POINT { 10, 16 } })
        EXPECT_EQ(canvas.At(pt.x, pt.y), kBack) << pt.x << "," << pt.y;
}

TEST_F(NineGridTest, SmallDestinationsShareThemBetweenTheBorders)
{
    CJQWOffice2007Image* grid = Grid();
    ASSERT_NE(grid, nullptr);
    {
        // Exactly the source's size: one copy whatever the margins.
        Canvas canvas(9, 9, kBack);
        // Margins of 4 would leave one stretched pixel in the middle; at equal sizes the result
        // still has to match the source pixel for pixel.
        grid->DrawImage(&canvas.dc, CRect(0, 0, 9, 9), grid->GetSource(), CRect(4, 4, 4, 4));
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(canvas.At(x, y), Cell(x / 3, y / 3)) << x << "," << y;
    }
    {
        // Margins taller than the source: nothing.
        Canvas canvas(12, 12, kBack);
        // The vertical margins add up to 5 + 5 = 10, more than the 9 source rows, so no centre can
        // be cut out and the call paints nothing.
        grid->DrawImage(&canvas.dc, CRect(0, 0, 12, 12), grid->GetSource(), CRect(3, 5, 3, 5));
        EXPECT_EQ(canvas.At(0, 0), kBack);
        EXPECT_EQ(canvas.At(6, 6), kBack);
    }
}

TEST_F(StyleSetTest, TheBottomBorderKeepsTheParityOfItsMargin)
{
    // 30 rows: 8 top rows red, 8 bottom rows blue; 20 columns: 3 left green, 4 right black.
    m_style
        .Bitmap(u"TALL", PackedBitmap(20, 30, 24, [](int x, int y) {
            if (y < 8)
                return Rgba { 255, 0, 0 };
            if (y >= 22)
                return Rgba { 0, 0, 255 };
            if (x < 3)
                return Rgba { 0, 255, 0 };
            if (x >= 16)
                return Rgba { 0, 0, 0 };
            return Rgba { 128, 128, 128 };
        }))
        .Commit();
    m_set.SetHandle(m_style.Handle());
    CJQWOffice2007Image* tall = m_set.GetImage(u"TALL");
    ASSERT_NE(tall, nullptr);
    {
        // Height 10: top 5 rows, bottom 6 rows overlapping the top's last one.
        Canvas canvas(20, 12, kBack);
        // The margins want 16 rows but there are 10. Half of that is 5 for the top, and the bottom
        // takes 6 to stay even like its margin of 8. It starts at row 4 and is drawn over the
        // top's last row, which is why row 4 is blue.
        tall->DrawImage(&canvas.dc, CRect(0, 0, 20, 10), tall->GetSource(), CRect(0, 8, 0, 8));
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(canvas.At(10, y), RGB(255, 0, 0)) << y;
        for (int y = 4; y < 10; ++y)
            EXPECT_EQ(canvas.At(10, y), RGB(0, 0, 255)) << y;
        EXPECT_EQ(canvas.At(10, 10), kBack);
    }
    {
        // Width 6 with margins 3 and 4: left 2 columns (truncated), right 4, no centre.
        Canvas canvas(8, 30, kBack);
        // The margins want 7 columns but there are 6. The left border gets 3 * 6 / 7 = 2.57, cut
        // to 2, and the right one the remaining 4. Row 15 is read because the side colours exist
        // only between rows 8 and 21.
        tall->DrawImage(&canvas.dc, CRect(0, 0, 6, 30), tall->GetSource(), CRect(3, 0, 4, 0));
        EXPECT_EQ(canvas.At(0, 15), RGB(0, 255, 0));
        EXPECT_EQ(canvas.At(1, 15), RGB(0, 255, 0));
        for (int x = 2; x < 6; ++x)
            EXPECT_EQ(canvas.At(x, 15), RGB(0, 0, 0)) << x;
        EXPECT_EQ(canvas.At(6, 15), kBack);
    }
}

TEST_F(StyleSetTest, ColourKeyAlphaAndGlassOutput)
{
    // A 4 x 1 strip: magenta key, red, then two half-transparent premultiplied blues.
    m_style
        .Bitmap(u"KEYED", PackedBitmap(2, 1, 24, [](int x, int) { return x == 0 ? Rgba { 255, 0, 255 } : Rgba { 200, 0, 0 }; }))
        .Bitmap(u"ALPHA", PackedBitmap(2, 1, 32, [](int x, int) {
            return x == 0 ? Rgba { 0, 0, 128, 128 } : Rgba { 0, 0, 0, 0 };
        }))
        .Commit();
    m_set.SetHandle(m_style.Handle());
    CJQWOffice2007Image* keyed = m_set.GetImage(u"KEYED");
    CJQWOffice2007Image* alpha = m_set.GetImage(u"ALPHA");
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(alpha, nullptr);
    ASSERT_TRUE(alpha->IsAlphaImage());

    // The green background is absent from both pictures, so any green left in a pixel comes from
    // below. Each draw goes to its own place on the canvas, and earlier results stay readable.
    Canvas canvas(8, 3, RGB(0, 255, 0));
    keyed->DrawImage(&canvas.dc, CRect(0, 0, 2, 1), keyed->GetSource(), CRect(0, 0, 0, 0), RGB(255, 0, 255));
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(1, 0), RGB(200, 0, 0));
    // Without a key the key colour is just a colour.
    keyed->DrawImage(&canvas.dc, CRect(0, 1, 2, 2), keyed->GetSource(), CRect(0, 0, 0, 0), COLORREF(-1));
    EXPECT_EQ(canvas.At(0, 1), RGB(255, 0, 255));

    alpha->DrawImage(&canvas.dc, CRect(2, 0, 4, 1), alpha->GetSource(), CRect(0, 0, 0, 0));
    const COLORREF blended = canvas.At(2, 0);
    // The pixel is premultiplied with alpha 128, so green keeps 255 * 127 / 255 = 127 and the
    // stored blue 128 is added as it is. The tolerance of 2 allows for different rounding in the
    // blend.
    EXPECT_NEAR(GetGValue(blended), 127, 2);
    EXPECT_NEAR(GetBValue(blended), 128, 2);
    EXPECT_EQ(canvas.At(3, 0), RGB(0, 255, 0));

    // Glass output: the key colour's pixels become transparent, the others opaque.
    keyed->DrawImage(&canvas.dc, CRect(4, 2, 6, 3), keyed->GetSource(), CRect(0, 0, 0, 0), RGB(255, 0, 255), 1);
    // At drops the alpha byte, so these two checks only see colours: the key pixel left the
    // background alone and the other one was copied.
    EXPECT_EQ(canvas.At(4, 2), RGB(0, 255, 0));
    EXPECT_EQ(canvas.At(5, 2), RGB(200, 0, 0));
}

TEST_F(StyleSetTest, MirroredImagesFollowTheLayout)
{
    m_style
        .Bitmap(u"ARROW", PackedBitmap(2, 1, 32, [](int x, int) { return x == 0 ? Rgba { 255, 0, 0 } : Rgba { 0, 0, 255 }; }))
        .Bitmap(u"PLAIN", PackedBitmap(2, 1, 24, [](int x, int) { return x == 0 ? Rgba { 255, 0, 0 } : Rgba { 0, 0, 255 }; }))
        .Commit();
    m_set.SetHandle(m_style.Handle());
    CJQWOffice2007Image* arrow = m_set.GetImage(u"ARROW");
    ASSERT_NE(arrow, nullptr);
    // Asks for the pixels themselves to be turned when the target DC is laid out right to left.
    // The draws below switch the flag and the layout in turn.
    arrow->m_imageMirror = TRUE;

    Canvas ltr(4, 1, kBack);
    arrow->DrawImage(&ltr.dc, CRect(0, 0, 2, 1), arrow->GetSource(), CRect(0, 0, 0, 0));
    EXPECT_FALSE(arrow->IsMirrored());
    EXPECT_EQ(ltr.At(0, 0), RGB(255, 0, 0));
    EXPECT_EQ(ltr.At(1, 0), RGB(0, 0, 255));

    // Right to left the whole picture turns: red is on the right of its place.
    Canvas rtl(4, 1, kBack);
    SetLayout(rtl.dc.GetSafeHdc(), LAYOUT_RTL);
    arrow->DrawImage(&rtl.dc, CRect(0, 0, 2, 1), arrow->GetSource(), CRect(0, 0, 0, 0));
    EXPECT_TRUE(arrow->IsMirrored());
    // Under this layout logical column 0 is physical column 3. At reads physical columns, so red,
    // the picture's left pixel, is found at 3 and blue at 2.
    EXPECT_EQ(rtl.At(3, 0), RGB(255, 0, 0));
    EXPECT_EQ(rtl.At(2, 0), RGB(0, 0, 255));

    // Without the flag an alpha image reads as drawn; a plain bitmap turns with the layout.
    arrow->m_imageMirror = FALSE;
    Canvas kept(4, 1, kBack);
    SetLayout(kept.dc.GetSafeHdc(), LAYOUT_RTL);
    // The draw on rtl left the picture's pixels turned. This call turns them back, so the next
    // draw starts from the picture as it was loaded.
    arrow->MirrorImage();
    EXPECT_FALSE(arrow->IsMirrored());
    arrow->DrawImage(&kept.dc, CRect(0, 0, 2, 1), arrow->GetSource(), CRect(0, 0, 0, 0));
    // Red is still the left one of the two physical columns. The picture has moved to the right
    // end of the canvas but reads as it does left to right.
    EXPECT_EQ(kept.At(2, 0), RGB(255, 0, 0));
    EXPECT_EQ(kept.At(3, 0), RGB(0, 0, 255));
    CJQWOffice2007Image* plain = m_set.GetImage(u"PLAIN");
    ASSERT_NE(plain, nullptr);
    Canvas turned(4, 1, kBack);
    SetLayout(turned.dc.GetSafeHdc(), LAYOUT_RTL);
    plain->DrawImage(&turned.dc, CRect(0, 0, 2, 1), plain->GetSource(), CRect(0, 0, 0, 0));
    EXPECT_EQ(turned.At(3, 0), RGB(255, 0, 0));
    EXPECT_EQ(turned.At(2, 0), RGB(0, 0, 255));
    // Switched on again so that the last draw is decided by the layout alone.
    arrow->m_imageMirror = TRUE;

    // And back once the layout is left to right again.
    Canvas again(4, 1, kBack);
    arrow->DrawImage(&again.dc, CRect(0, 0, 2, 1), arrow->GetSource(), CRect(0, 0, 0, 0));
    EXPECT_FALSE(arrow->IsMirrored());
    EXPECT_EQ(again.At(0, 0), RGB(255, 0, 0));
}

TEST_F(StyleSetTest, SwitchingTheStyleEmptiesTheCache)
{
    m_style.Text(u"OFFICE2007BLUE_INI", u"[Window]\rWindowFrame=1 2 3\r").Bitmap(u"ONE", Solid(1, 1, { 1, 1, 1 })).Commit();
    ASSERT_TRUE(m_set.SetHandle(m_style.Handle()));
    CJQWOffice2007Image* first = m_set.GetImage(u"ONE");
    ASSERT_NE(first, nullptr);
    // The second module needs a name of its own. It has a text but no pictures, so a picture found
    // after the switch could only come from the old cache.
    StyleModule other(u"office2007_style_other");
    other.Text(u"OFFICE2007BLUE_INI", u"[Window]\rWindowFrame=4 5 6\r").Commit();
    ASSERT_TRUE(m_set.SetHandle(other.Handle()));
    EXPECT_EQ(m_set.GetImageColor(u"Window", u"WindowFrame"), RGB(4, 5, 6));
    // The pointer in first must not be used from here on, because the set has emptied its cache.
    EXPECT_EQ(m_set.GetImage(u"ONE"), nullptr);
    // A null module is a failure that leaves the set empty. It comes while the second module is
    // still registered, so the set no longer refers to it when it goes out of scope.
    EXPECT_FALSE(m_set.SetHandle(nullptr));
    EXPECT_EQ(m_set.GetImage(u"ONE"), nullptr);
}

} // namespace

namespace {

TEST(OwnStyleSet, TheProgramCarriesItsCalmBlueStyle)
{
    // The process-wide set reads the program's own module by default.
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    ASSERT_TRUE(set->IsValid());
    // One exact colour ties the set to the program's own INI text. The other keys and pictures
    // here are only checked for being present.
    EXPECT_EQ(set->GetImageColor(u"Toolbar", u"ToolbarFace"), RGB(221, 234, 249));
    EXPECT_NE(set->GetImageColor(u"StatusBar", u"StatusBarFaceBottomLight"), COLORREF(-1));
    for (const char16_t* name : { u"FRAMETOPLEFT", u"FRAMECAPTIONBUTTON", u"WORKSPACETOPLEFT", u"CONTROLGALLERYUP",
                                  u"CONTROLGALLERYSCROLLARROWGLYPHS", u"CONTROLGALLERYSCROLLTHUMBVERTICAL" }) {
        CJQWOffice2007Image* image = set->GetImage(name);
        ASSERT_NE(image, nullptr) << std::string(name, name + std::char_traits<char16_t>::length(name));
        EXPECT_TRUE(image->IsAlphaImage());
    }
    // The sizes fit the state counts used further down: 100 rows for 5 button states of 20, and
    // 144 rows for 16 glyph cells of 9 x 9.
    EXPECT_EQ(set->GetImage(u"CONTROLGALLERYUP")->GetExtent(), CSize(15, 100));
    EXPECT_EQ(set->GetImage(u"CONTROLGALLERYSCROLLARROWGLYPHS")->GetExtent(), CSize(9, 144));
}


// Every key the looks read, in its section.
TEST(OwnStyleSet, TheStyleCarriesEveryKeyTheLooksRead)
{
    // A new key that the drawing code reads has to be listed here under its section. The section
    // counts: the same key in another section is not found.
    const std::vector<std::pair<const char16_t*, std::vector<const char16_t*>>> keys = {
        { u"Window",
            { u"WindowFrame", u"ButtonFace", u"HighlightSelected", u"HighlightSelectedBorder", u"HighlightPressed",
                u"HighlightPressedBorder", u"HighlightChecked", u"HighlightCheckedBorder", u"HighlightSelectedDark",
                u"HighlightSelectedLight", u"HighlightCheckedDark", u"HighlightCheckedLight", u"HighlightPressedDark",
                u"HighlightPressedLight", u"BorderActive0", u"BorderActive1", u"BorderActive2", u"BorderActive3",
                u"BorderInactive0", u"BorderInactive1", u"BorderInactive2", u"BorderInactive3",
                u"CaptionTextActiveTitle", u"CaptionTextInActive", u"CaptionTextActive", u"TooltipLight",
                u"TooltipDark", u"TooltipBorder" } },
        { u"Toolbar",
            { u"DockBarFace", u"ToolbarFaceDark", u"ToolbarFaceLight", u"ToolbarFaceShadow", u"ControlToolbarExpandDark",
                u"ControlToolbarExpandLight", u"ControlHighlightPopupedDark", u"ControlHighlightPopupedLight",
                u"MenuPopupExpandedGripperDark", u"MenuPopupExpandedGripperLight", u"MenuPopupTearOffGripper",
                u"MenuBarText", u"MenuPopupBorder", u"ToolbarGripper", u"FloatingBarGripper", u"FloatingBarGripperText",
                u"FloatingBarBorder", u"ToolbarFace", u"ToolbarSeparator", u"ControlDisabledIcon", u"ControlLabel",
                u"ControlEditBorder", u"ControlDisabledIconDark", u"ControlDisabledIconLight", u"ControlGallerySelected",
                u"ControlGalleryNormal", u"ControlGalleryBorder" } },
        { u"StatusBar",
            { u"StatusBarText", u"StatusBarShadow", u"StatusBarFaceTopDark", u"StatusBarFaceTopLight",
                u"StatusBarFaceBottomDark", u"StatusBarFaceBottomLight" } },
        { u"Workspace", { u"AppWorkspace", u"WorkspaceClientTop", u"WorkspaceClientMiddle", u"WorkspaceClientBottom" } },
        { u"Ribbon",
            { u"RibbonFace", u"TabNormalText", u"TabSelectedText", u"GroupCaptionText", u"GroupClientText", u"RibbonText",
                u"ControlEditNormal", u"MinimizedFrameEdgeHighLight", u"MinimizedFrameEdgeShadow", u"MenuPopupText",
                u"ControlHighlightText", u"RecentFileListBackground", u"RecentFileListEdgeShadow",
                u"RecentFileListEdgeHighLight" } },
        { u"TabManager", { u"FrameBorder", u"DarkShadow", u"LightShadow" } },
    };
    // EXPECT is used inside the loops so that one run names every missing key rather than stopping
    // at the first.
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    for (const auto& [section, names] : keys)
        for (const char16_t* key : names)
            EXPECT_NE(set->GetImageColor(section, key), COLORREF(-1))
                << std::string(key, key + std::char_traits<char16_t>::length(key));
}

// Every picture the looks ask for loads, and splits into whole rows of the states they draw.
TEST(OwnStyleSet, EveryPictureLoadsWithWholeStateRows)
{
    // Each name comes with the number of equal rows the picture is split into.
    // TOOLBARBUTTONCHECKBOX, for example, has 12: three marks in four conditions.
    std::vector<std::pair<std::u16string, int>> pictures = {
        { u"FRAMETOPLEFT", 2 }, { u"FRAMETOPRIGHT", 2 }, { u"FRAMETOPCENTER", 2 }, { u"FRAMEBOTTOMLEFT", 2 },
        { u"FRAMEBOTTOMRIGHT", 2 }, { u"STATUSBARLIGHT", 1 }, { u"STATUSBARDARK", 1 }, { u"FRAMECAPTIONBUTTON", 2 },
        { u"WORKSPACETOPLEFT", 1 }, { u"RIBBONGROUPS", 1 }, { u"RIBBONGROUPCLIENT", 2 }, { u"RIBBONGROUPCAPTION", 2 },
        { u"CONTEXTTABGROUPCLIENT", 2 }, { u"CONTEXTTABGROUPCAPTION", 2 }, { u"RIBBONTAB", 6 },
        { u"RIBBONTABSEPARATOR", 1 }, { u"CONTEXTTABSEPARATOR", 1 }, { u"RIBBONOPTIONBUTTON", 4 },
        { u"RIBBONGROUPQUICKACCESS", 3 }, { u"RIBBONGROUPBUTTON", 3 }, { u"RIBBONGROUPBUTTONICON", 1 },
        { u"RIBBONQUICKACCESSFRAME", 1 }, { u"RIBBONQUICKACCESSAREA", 1 }, { u"RIBBONQUICKACCESSAREADWM", 1 },
        { u"RIBBONQUICKACCESSBUTTON", 4 }, { u"RIBBONQUICKACCESSMORE", 4 }, { u"FRAMESYSTEMBUTTON", 3 },
        { u"FRAMESYSTEMBUTTON52", 3 }, { u"RIBBONGROUPSSCROLLLEFT", 3 }, { u"RIBBONGROUPSSCROLLRIGHT", 3 },
        { u"RIBBONGROUPSSCROLLLEFTGLYPH", 3 }, { u"RIBBONGROUPSSCROLLRIGHTGLYPH", 3 }, { u"POPUPBARFRAME", 1 },
        { u"MOREPOPUPBARFRAME", 1 }, { u"TOOLBARBUTTONS22", 4 }, { u"TOOLBARBUTTONS50", 4 }, { u"MENUCHECKEDITEM", 2 },
        { u"MENUSELECTEDITEM22", 1 }, { u"MENUSELECTEDITEM54", 1 }, { u"MENUSELECTEDDISABLEDITEM22", 1 },
        { u"MENUSELECTEDDISABLEDITEM54", 1 }, { u"TOOLBAREXPANDBUTTONHORIZONTAL", 3 },
        { u"TOOLBAREXPANDBUTTONVERTICAL", 3 }, { u"TOOLBARFACEHORIZONTAL", 1 }, { u"TOOLBARFACEVERTICAL", 1 },
        { u"STATUSBARDEVIDER", 1 }, { u"STATUSBARGRIPPER", 1 }, { u"TOOLBARBUTTONCHECKBOX", 12 },
        { u"TOOLBARBUTTONRADIOBUTTON", 8 }, { u"TOOLBARBUTTONDROPDOWNGLYPH", 4 }, { u"TOOLBARBUTTONSCOMBODROPDOWN", 5 },
        { u"TOOLBARBUTTONSPIN", 10 }, { u"MENUSPLITDROPDOWN", 3 }, { u"MENUPOPUPGLYPH", 2 },
        { u"TOOLBARBUTTONSSPECIALSINGLE", 5 }, { u"TOOLBARBUTTONSSPECIALLEFT", 5 }, { u"TOOLBARBUTTONSSPECIALCENTER", 5 },
        { u"TOOLBARBUTTONSSPECIALRIGHT", 5 }, { u"TOOLBARBUTTONSSPECIALSPLITLEFT", 7 },
        { u"TOOLBARBUTTONSSPECIALSPLITCENTER", 7 }, { u"TOOLBARBUTTONSSPECIALSPLITDROPDOWNCENTER", 6 },
        { u"TOOLBARBUTTONSSPECIALSPLITDROPDOWNRIGHT", 6 }, { u"TOOLBARBUTTONSSPLIT22", 6 },
        { u"TOOLBARBUTTONSSPLIT50", 6 }, { u"TOOLBARBUTTONSSPLITDROPDOWN22", 5 }, { u"TOOLBARBUTTONSSPLITDROPDOWN50", 5 },
        { u"CONTROLGALLERYUP", 5 }, { u"CONTROLGALLERYDOWN", 5 }, { u"CONTROLGALLERYPOPUP", 5 },
        { u"CONTROLGALLERYSCROLLARROWGLYPHS", 16 }, { u"CONTROLGALLERYSCROLLVERTICALLIGHT", 2 },
        { u"CONTROLGALLERYSCROLLVERTICALDARK", 2 }, { u"CONTROLGALLERYSCROLLHORIZONTALLIGHT", 2 },
        { u"CONTROLGALLERYSCROLLHORIZONTALDARK", 2 }, { u"CONTROLGALLERYSCROLLARROWSVERTICALLIGHT", 4 },
        { u"CONTROLGALLERYSCROLLARROWSVERTICALDARK", 4 }, { u"CONTROLGALLERYSCROLLARROWSHORIZONTALLIGHT", 4 },
        { u"CONTROLGALLERYSCROLLARROWSHORIZONTALDARK", 4 }, { u"CONTROLGALLERYSCROLLTHUMBVERTICAL", 3 },
        { u"CONTROLGALLERYSCROLLTHUMBHORIZONTAL", 3 }, { u"CONTROLGALLERYSCROLLTHUMBGRIPPERVERTICAL", 3 },
        { u"CONTROLGALLERYSCROLLTHUMBGRIPPERHORIZONTAL", 3 }, { u"RIBBONSYSTEMMENU", 1 },
        { u"RIBBONSYSTEMMENUBUTTON", 2 },
    };
    // Caption glyphs: five rows each, one per button size.
    for (const char16_t* kind : { u"CLOSE", u"MINIMIZE", u"MAXIMIZE", u"RESTORE" })
        for (const char16_t* size : { u"13", u"17", u"23" })
            pictures.push_back({ std::u16string(u"FRAMECAPTION") + kind + size, 5 });
    // Context tabs by colour name; the header's name is asked for in mixed case.
    for (const char16_t* colour : { u"BLUE", u"YELLOW", u"GREEN", u"RED", u"PURPLE", u"CYAN", u"ORANGE" }) {
        // Seven colours with four pictures each add 28 names. The loop over the caption glyphs
        // above has added 4 * 3 = 12.
        pictures.push_back({ std::u16string(u"CONTEXTTAB") + colour, 5 });
        pictures.push_back({ std::u16string(u"CONTEXTTAB") + colour + u"CLIENT", 1 });
        pictures.push_back({ std::u16string(u"CONTEXTTAB") + colour + u"GROUPBUTTON", 3 });
        pictures.push_back({ std::u16string(u"ContextTab") + colour + u"Header", 1 });
    }
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    for (const auto& [name, rows] : pictures) {
        // Narrowing each character is enough for a message, since these names are plain ASCII.
        const std::string label(name.begin(), name.end());
        CJQWOffice2007Image* image = set->GetImage(name.c_str());
        // This has to be an ASSERT, because the picture is used right after it. The checks that
        // follow let the loop go on to the next picture.
        ASSERT_NE(image, nullptr) << label;
        EXPECT_TRUE(image->IsAlphaImage()) << label;
        EXPECT_GT(image->GetHeight(), 0) << label;
        // GetSource cuts the row height to whole pixels, so a height that does not divide evenly
        // would shift the later states away from their artwork.
        EXPECT_EQ(image->GetHeight() % rows, 0) << label << " has " << image->GetHeight() << " rows for " << rows;
    }
}

// One state row (or glyph cell) of a picture of the program's style, as drawn over a background.
std::vector<COLORREF> Cell(const char16_t* name, int count, int index, COLORREF background, CSize* size = nullptr)
{
    // A missing picture gives an empty vector, which the callers have to test for. The size is
    // left untouched in that case.
    CJQWOffice2007Image* image = GetOffice2007ImageSet()->GetImage(name);
    if (!image)
        return {};
    const CRect source = image->GetSource(index, count);
    // The canvas has the size of the cell, so the picture is copied one to one and no stretching
    // blurs the pixels that are compared.
    Canvas canvas(source.Width(), source.Height(), background);
    image->DrawImage(&canvas.dc, CRect(0, 0, source.Width(), source.Height()), source, CRect(0, 0, 0, 0));
    std::vector<COLORREF> pixels;
    // Pixels are collected row by row from the top, so (x, y) is found at y * width + x. The
    // contrast test computes that index itself.
    for (int y = 0; y < canvas.cy; ++y)
        for (int x = 0; x < canvas.cx; ++x)
            pixels.push_back(canvas.At(x, y));
    if (size)
        *size = source.Size();
    return pixels;
}

// The relative luminance of an sRGB colour, from 0 for black to 1 for white. Each channel is made
// linear before it is weighted. The weights add up to 1, and green counts most.
double Luminance(COLORREF c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) + 0.0722 * channel(GetBValue(c));
}

// The order of the arguments does not matter, since the lighter colour always goes on top. The
// added 0.05 avoids a division by zero for black; white on black gives 1.05 / 0.05 = 21, the
// highest value.
double Contrast(COLORREF a, COLORREF b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text the looks write on the style's colours and pictures reads: a contrast of at least
// 4.5:1 with every opaque pixel of the face's inside (two pixels in from its edges and corners).
TEST(OwnStyleSet, EveryTextReadsOnTheFaceItIsWrittenOn)
{
    // Names a colour either by section and key, looked up in the style when the test runs, or by a
    // fixed value when key is null. The read lambda below makes that choice.
    struct Colour {
        const char16_t* section;
        const char16_t* key; // null: the fixed colour
        COLORREF fixed;
    };
    // A face is a plain colour when name is null, and a range of picture rows otherwise. Both
    // first and last are included, so 1 and 2 of 6 test two rows.
    struct Face {
        Colour colour;        // a colour of the style, or
        const char16_t* name; // a picture: its rows from `first` to `last` of `count`
        int count, first, last;
    };
    // These small makers keep the table below short and fill the unused members, so a Face never
    // carries both a colour and a picture name.
    auto key = [](const char16_t* section, const char16_t* k) { return Colour { section, k, 0 }; };
    auto fixed = [](COLORREF c) { return Colour { nullptr, nullptr, c }; };
    auto plain = [](Colour c) { return Face { c, nullptr, 0, 0, 0 }; };
    auto rows = [](const char16_t* name, int count, int first, int last) {
        return Face { {}, name, count, first, last };
    };
    const Colour black = fixed(RGB(0, 0, 0));
    // Each case pairs one text colour with the faces it is written on. When a text is drawn on a
    // further face, that face is added to its list here.
    const struct {
        const char* what;
        Colour text;
        std::vector<Face> faces;
    } cases[] = {
        // Gallery and popup label rows are colour entry 56, their captions entry 44 (black).
        { "label rows", black, { plain(key(u"Toolbar", u"ControlLabel")) } },
        { "menu bar", key(u"Toolbar", u"MenuBarText"),
            { plain(key(u"Toolbar", u"DockBarFace")), plain(key(u"Toolbar", u"ToolbarFaceLight")),
                plain(key(u"Toolbar", u"ToolbarFaceDark")) } },
        { "floating bar caption", key(u"Toolbar", u"FloatingBarGripperText"),
            { plain(key(u"Toolbar", u"FloatingBarGripper")) } },
        { "gallery items", black,
            { plain(key(u"Toolbar", u"ControlGalleryNormal")), plain(key(u"Toolbar", u"ControlGallerySelected")) } },
        { "status bar", key(u"StatusBar", u"StatusBarText"),
            { plain(key(u"StatusBar", u"StatusBarFaceTopLight")), plain(key(u"StatusBar", u"StatusBarFaceTopDark")),
                plain(key(u"StatusBar", u"StatusBarFaceBottomLight")),
                plain(key(u"StatusBar", u"StatusBarFaceBottomDark")), rows(u"STATUSBARLIGHT", 1, 0, 0),
                rows(u"STATUSBARDARK", 1, 0, 0) } },
        { "active caption", key(u"Window", u"CaptionTextActive"),
            { rows(u"FRAMETOPLEFT", 2, 0, 0), rows(u"FRAMETOPCENTER", 2, 0, 0), rows(u"FRAMETOPRIGHT", 2, 0, 0) } },
        { "active caption's title", key(u"Window", u"CaptionTextActiveTitle"),
            { rows(u"FRAMETOPLEFT", 2, 0, 0), rows(u"FRAMETOPCENTER", 2, 0, 0), rows(u"FRAMETOPRIGHT", 2, 0, 0) } },
        { "inactive caption", key(u"Window", u"CaptionTextInActive"),
            { rows(u"FRAMETOPLEFT", 2, 1, 1), rows(u"FRAMETOPCENTER", 2, 1, 1), rows(u"FRAMETOPRIGHT", 2, 1, 1) } },
        { "tooltips", black, { plain(key(u"Window", u"TooltipLight")), plain(key(u"Window", u"TooltipDark")) } },
        { "hot, pressed and checked items", key(u"Ribbon", u"ControlHighlightText"),
            { plain(key(u"Window", u"HighlightSelected")), plain(key(u"Window", u"HighlightPressed")),
                plain(key(u"Window", u"HighlightChecked")), rows(u"TOOLBARBUTTONS22", 4, 0, 3),
                rows(u"MENUSELECTEDITEM22", 1, 0, 0), rows(u"MENUCHECKEDITEM", 2, 0, 0) } },
        { "ribbon", key(u"Ribbon", u"RibbonText"), { plain(key(u"Ribbon", u"RibbonFace")) } },
        { "ribbon tabs", key(u"Ribbon", u"TabNormalText"),
            { plain(key(u"Ribbon", u"RibbonFace")), rows(u"RIBBONTAB", 6, 1, 2) } },
        { "selected ribbon tab", key(u"Ribbon", u"TabSelectedText"), { rows(u"RIBBONTAB", 6, 3, 5) } },
        // Context tabs: hot and pressed rows, then selected ones; their headers carry the tab text too.
        { "context tabs", key(u"Ribbon", u"TabNormalText"),
            { rows(u"CONTEXTTABBLUE", 5, 1, 2), rows(u"CONTEXTTABYELLOW", 5, 1, 2),
                rows(u"CONTEXTTABGREEN", 5, 1, 2), rows(u"CONTEXTTABRED", 5, 1, 2),
                rows(u"CONTEXTTABPURPLE", 5, 1, 2), rows(u"CONTEXTTABCYAN", 5, 1, 2),
                rows(u"CONTEXTTABORANGE", 5, 1, 2) } },
        { "selected context tabs", key(u"Ribbon", u"TabSelectedText"),
            { rows(u"CONTEXTTABBLUE", 5, 3, 4), rows(u"CONTEXTTABYELLOW", 5, 3, 4),
                rows(u"CONTEXTTABGREEN", 5, 3, 4), rows(u"CONTEXTTABRED", 5, 3, 4),
                rows(u"CONTEXTTABPURPLE", 5, 3, 4), rows(u"CONTEXTTABCYAN", 5, 3, 4),
                rows(u"CONTEXTTABORANGE", 5, 3, 4) } },
        { "context headers", key(u"Ribbon", u"TabNormalText"),
            { rows(u"ContextTabBLUEHeader", 1, 0, 0), rows(u"ContextTabYELLOWHeader", 1, 0, 0),
                rows(u"ContextTabGREENHeader", 1, 0, 0), rows(u"ContextTabREDHeader", 1, 0, 0),
                rows(u"ContextTabPURPLEHeader", 1, 0, 0), rows(u"ContextTabCYANHeader", 1, 0, 0),
                rows(u"ContextTabORANGEHeader", 1, 0, 0) } },
        { "group captions", key(u"Ribbon", u"GroupCaptionText"),
            { rows(u"RIBBONGROUPCAPTION", 2, 0, 1), rows(u"CONTEXTTABGROUPCAPTION", 2, 0, 1) } },
        { "group controls", key(u"Ribbon", u"GroupClientText"),
            { rows(u"RIBBONGROUPCLIENT", 2, 0, 1), rows(u"CONTEXTTABGROUPCLIENT", 2, 0, 1) } },
        { "edit fields", black, { plain(key(u"Ribbon", u"ControlEditNormal")) } },
        { "recent files", key(u"Ribbon", u"MenuPopupText"), { plain(key(u"Ribbon", u"RecentFileListBackground")) } },
        // Split buttons write their captions in a fixed navy.
        { "split buttons", fixed(RGB(21, 66, 139)), { rows(u"TOOLBARBUTTONSSPLIT22", 6, 0, 5) } },
    };
    CJQWOffice2007ImageSet* set = GetOffice2007ImageSet();
    auto read = [set](const Colour& c) { return c.key ? set->GetImageColor(c.section, c.key) : c.fixed; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const COLORREF text = read(c.text);
        // A missing key reads as COLORREF(-1), whose three channels look like white. Without this
        // check its contrast would be computed as if it were a real colour.
        ASSERT_NE(text, COLORREF(-1));
        for (const Face& face : c.faces) {
            if (!face.name) {
                const COLORREF under = read(face.colour);
                ASSERT_NE(under, COLORREF(-1));
                EXPECT_GE(Contrast(text, under), 4.5) << std::hex << under;
                continue;
            }
            const std::string name(face.name, face.name + std::char_traits<char16_t>::length(face.name));
            for (int row = face.first; row <= face.last; ++row) {
                CSize size;
                // The row is drawn once over black and once over white. An opaque pixel looks the
                // same on both, while a clear or partly clear one lets the background through and
                // differs. Only equal pixels are therefore counted as face.
                const std::vector<COLORREF> onBlack = Cell(face.name, face.count, row, RGB(0, 0, 0), &size);
                const std::vector<COLORREF> onWhite = Cell(face.name, face.count, row, RGB(255, 255, 255));
                ASSERT_FALSE(onBlack.empty()) << name;
                // Starts at the highest possible contrast, so each counted pixel can only lower
                // it.
                double worst = 21;
                // Leaves out two pixels on every side, where borders and rounded corners are
                // drawn. With a height of 22 the rows 2 to 19 are tested.
                for (int y = 2; y + 2 < size.cy; ++y)
                    for (int x = 2; x + 2 < size.cx; ++x) {
                        const size_t i = size_t(y * size.cx + x);
                        if (onBlack[i] == onWhite[i])
                            worst = std::min(worst, Contrast(text, onBlack[i]));
                    }
                // Only the worst pixel is reported, once for each row, which keeps a bad picture
                // from filling the output.
                EXPECT_GE(worst, 4.5) << name << " row " << row;
            }
        }
    }
}

// Pictures the looks name apart draw different glyphs, so no two of them may look the same.
TEST(OwnStyleSet, PicturesNamedApartShowTheirOwnGlyphs)
{
    // The name is a bare pointer, so the string behind it has to live until the cells are drawn.
    // Literals do; built names need storage of their own, as captionNames gives them.
    struct Member {
        const char16_t* name;
        int count, index;
    };
    std::vector<std::pair<std::string, std::vector<Member>>> groups;
    // Members of a group are compared only with each other. There is one group for each state, so
    // two states of one picture may look the same without failing the test.
    for (int state = 0; state < 5; ++state)
        groups.push_back({ "gallery buttons, state " + std::to_string(state),
            { { u"CONTROLGALLERYUP", 5, state }, { u"CONTROLGALLERYDOWN", 5, state },
                { u"CONTROLGALLERYPOPUP", 5, state } } });
    // Scroll arrow glyph cells: up, down, left and right, each normal, hot or pressed, disabled.
    for (int state : { 0, 1, 3 })
        groups.push_back({ "scroll arrow glyphs, state " + std::to_string(state),
            { { u"CONTROLGALLERYSCROLLARROWGLYPHS", 16, state }, { u"CONTROLGALLERYSCROLLARROWGLYPHS", 16, 4 + state },
                { u"CONTROLGALLERYSCROLLARROWGLYPHS", 16, 8 + state },
                { u"CONTROLGALLERYSCROLLARROWGLYPHS", 16, 12 + state } } });
    // Compares the left and right glyphs state by state, three groups of two members.
    for (int state = 0; state < 3; ++state)
        groups.push_back({ "groups scroll glyphs, state " + std::to_string(state),
            { { u"RIBBONGROUPSSCROLLLEFTGLYPH", 3, state }, { u"RIBBONGROUPSSCROLLRIGHTGLYPH", 3, state } } });
    const std::u16string kinds[] = { u"CLOSE", u"MINIMIZE", u"MAXIMIZE", u"RESTORE" };
    std::vector<std::u16string> captionNames;
    captionNames.reserve(12); // the members point into it
    for (const char16_t* size : { u"13", u"17", u"23" })
        for (const std::u16string& kind : kinds)
            captionNames.push_back(u"FRAMECAPTION" + kind + size);
    // The index size * 4 + kind relies on the names having been added size by size with the four
    // kinds inside. Size 1 and kind 2 give 6, which is FRAMECAPTIONMAXIMIZE17.
    for (int size = 0; size < 3; ++size)
        for (int state = 0; state < 4; ++state) {
            std::vector<Member> members;
            // The four kinds at one size and in one state form a group. The pictures have five
            // rows, and states 0 to 3 are the ones compared.
            for (int kind = 0; kind < 4; ++kind)
                members.push_back({ captionNames[size_t(size * 4 + kind)].c_str(), 5, state });
            groups.push_back({ "caption glyphs " + std::to_string(size) + ", state " + std::to_string(state), members });
        }
    // Check boxes: clear, checked and indeterminate, in each of the four conditions.
    for (int state = 0; state < 4; ++state)
        groups.push_back({ "check box marks, state " + std::to_string(state),
            { { u"TOOLBARBUTTONCHECKBOX", 12, state }, { u"TOOLBARBUTTONCHECKBOX", 12, 4 + state },
                { u"TOOLBARBUTTONCHECKBOX", 12, 8 + state } } });

    // The quick-access drop-down (bar over a down arrow) and more button (chevrons), in every state.
    for (int state = 0; state < 4; ++state)
        groups.push_back({ "quick-access buttons, state " + std::to_string(state),
            { { u"RIBBONQUICKACCESSBUTTON", 4, state }, { u"RIBBONQUICKACCESSMORE", 4, state } } });
    // Groups whose glyphs are dark ink, so a picture with no glyph shows as one with no dark pixel.
    const std::string inked[] = { "quick-access buttons" };

    for (const auto& [what, members] : groups) {
        SCOPED_TRACE(what);
        // clang before 16 lets no lambda capture a structured binding.
        const std::string& group = what;
        // rfind with position 0 can only match at the very start, so this is a test for a prefix
        // and does not search the whole title.
        const bool needsInk = std::any_of(std::begin(inked), std::end(inked),
            [&group](const std::string& prefix) { return group.rfind(prefix, 0) == 0; });
        std::vector<std::vector<COLORREF>> cells;
        for (const Member& m : members) {
            // Every member is drawn over the same magenta, so clear pixels compare equal and only
            // the drawn parts can differ. Magenta has a luminance of about 0.28, well above the
            // 0.1 limit below, so the background is not taken for ink.
            cells.push_back(Cell(m.name, m.count, m.index, RGB(255, 0, 255)));
            // An empty cell means the picture did not load. It would differ from any real picture
            // and so pass the comparison below.
            ASSERT_FALSE(cells.back().empty());
            if (needsInk) {
                // Catches a picture whose glyph is missing: it would still differ from its
                // neighbour, so the comparison of pairs alone would let it through.
                EXPECT_TRUE(std::any_of(cells.back().begin(), cells.back().end(),
                    [](COLORREF c) { return Luminance(c) < 0.1; }))
                    << "member " << cells.size() - 1 << " shows no glyph";
            }
        }
        // Starting b after a compares each pair once, so four members make six comparisons. Cells
        // of different sizes count as different, because vectors of unequal length are never
        // equal.
        for (size_t a = 0; a < cells.size(); ++a)
            for (size_t b = a + 1; b < cells.size(); ++b)
                EXPECT_TRUE(cells[a] != cells[b]) << "member " << a << " draws the same picture as member " << b;
    }
}
} // namespace
