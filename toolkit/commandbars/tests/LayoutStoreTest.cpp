/*
 * Tests the two readers a saved layout goes through, without any bars. CJQWZipMemFile gets blobs
 * made by the helper Blob, sound or damaged, and must yield either the inflated archive, the given
 * bytes unchanged or an empty file. CJQWDockState reads integers that the tests write to the
 * profile section by section, and its records are compared with hand-computed positions, sizes and
 * rows. Keys left unwritten are part of the tests too, as they show the defaults.
 */
#include "toolkit/commandbars/LayoutStore.h"

#include "platform/framework/WinApp.h"
#include "platform/gdi/SystemModel.h"
#include "platform/testkit/Desktop.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Builds a blob as a layout stores it: the mark, the plain length in four bytes with the lowest
// first, then a zlib stream. With announced left at -1 the true length is written; another value
// makes the header disagree with the stream.
std::vector<BYTE> Blob(const std::string& plain, long announced = -1)
{
    uLongf size = compressBound(uLong(plain.size()));
    std::vector<BYTE> out(8 + size);
    std::memcpy(out.data(), "ZIP!", 4);
    const DWORD length = announced < 0 ? DWORD(plain.size()) : DWORD(announced);
    for (int i = 0; i < 4; ++i)
        out[4 + i] = BYTE(length >> (8 * i));
    // size goes in as the room available and comes back as the stream's real length, which the
    // resize then applies.
    compress(out.data() + 8, &size, reinterpret_cast<const Bytef*>(plain.data()), uLong(plain.size()));
    out.resize(8 + size);
    return out;
}

// Rewinds first, because the position may be anywhere after loading. The text is sized by the
// file's length, so zero bytes inside it are kept and an empty file gives an empty string.
std::string Contents(CMemFile& file)
{
    file.SeekToBegin();
    std::string text(std::size_t(file.GetLength()), '\0');
    file.Read(text.data(), UINT(text.size()));
    return text;
}

} // namespace

TEST(ZipMemFile, BlobsInflateAndOtherBytesAreTheArchiveItself)
{
    const std::string archive = "archive bytes of a saved layout, several times over; " + std::string(300, 'x');
    const std::vector<BYTE> blob = Blob(archive);
    CJQWZipMemFile inflated(blob.data(), DWORD(blob.size()));
    EXPECT_EQ(Contents(inflated), archive);

    const BYTE eleven[11] = { 'Z', 'I', 'P', '!', 1, 0, 0, 0, 9, 9, 9 }; // too short for a blob
    CJQWZipMemFile plain(eleven, 11);
    EXPECT_EQ(Contents(plain), std::string(reinterpret_cast<const char*>(eleven), 11));
    // The same mark is accepted at 12 bytes and refused at 11, which pins the smallest blob
    // length. Just 12 bytes of a longer blob are announced here, so this check doesn't need a
    // whole stream.
    EXPECT_TRUE(CJQWZipMemFile::IsCompressedBlob(blob.data(), 12));
    EXPECT_FALSE(CJQWZipMemFile::IsCompressedBlob(eleven, 11));
}

TEST(ZipMemFile, DamagedBlobsGiveAnEmptyFile)
{
    const std::string archive(1000, 'a');
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({ "twelve bytes, no whole stream", { 'Z', 'I', 'P', '!', 4, 0, 0, 0, 0x78, 0x9C, 0x4B, 0x4C } });
    // The stream really holds 1000 bytes. Announcing 5000 promises too much and 999 is one too
    // few; both must fail, so the length has to match exactly.
    cases.push_back({ "announces more than it holds", Blob(archive, 5000) });
    cases.push_back({ "announces less than it holds", Blob(archive, 999) });
    cases.push_back({ "announces four gigabytes", Blob(archive, 0xFFFFFFFF) });
    cases.push_back({ "announces nothing", Blob(archive, 0) });
    std::vector<BYTE> truncated = Blob(archive);
    // A zlib stream ends in a four-byte checksum. Cutting three bytes leaves the compressed data
    // whole and the checksum incomplete, so a reader that stopped at the last data byte would
    // wrongly accept it.
    truncated.resize(truncated.size() - 3);
    cases.push_back({ "stream cut short", truncated });
    std::vector<BYTE> flipped = Blob(archive);
    flipped.back() ^= 0xFF; // the stream's checksum
    cases.push_back({ "checksum wrong", flipped });
    for (Case& c : cases) {
        CJQWZipMemFile file;
        // Allocated with malloc because the TRUE passed to AttachBlob hands the buffer over to the
        // file. Nothing here frees it, although the attach fails.
        auto* owned = static_cast<BYTE*>(std::malloc(c.bytes.size()));
        std::memcpy(owned, c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(file.AttachBlob(owned, DWORD(c.bytes.size()), TRUE)) << c.what;
        EXPECT_EQ(file.GetLength(), 0u) << c.what;
    }
}

TEST(ZipMemFile, LoadFromFileTakesTheWholeFile)
{
    const std::string folder = testing::TempDir();
    const std::string path = folder + "/layout-controls.bin";
    const std::vector<BYTE> blob = Blob("saved controls");
    // The stream is a temporary, destroyed at the end of this statement. That closes the file, so
    // the bytes are on disk before LoadFromFile opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));
    CJQWZipMemFile file;
    ASSERT_TRUE(file.LoadFromFile(CString(path.c_str())));
    EXPECT_EQ(Contents(file), "saved controls");
    CJQWZipMemFile missing;
    EXPECT_FALSE(missing.LoadFromFile(CString((folder + "/no-such-file").c_str())));
    std::remove(path.c_str());
}

namespace {

// Supplies a profile and a modelled screen and makes no windows, since reading a dock state needs
// neither a frame nor bars.
class DockStateTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        testkit::DesktopTest::SetUp();
        m_model.Edit().monitors = { { { 0, 0, 1280, 1024 }, { 0, 0, 1280, 1024 } } };
        // Fixes the icon size at 32, which the position test relies on: 1280 - 32 = 1248 and 1024
        // - 32 = 992 are the furthest left and top it expects.
        m_model.Edit().metrics[SM_CXICON] = m_model.Edit().metrics[SM_CYICON] = 32;
        m_app = std::make_unique<CWinApp>(u"Docking");
        m_app->SetRegistryKey(u"Vornalt Tests");
    }
    void TearDown() override
    {
        m_app.reset();
        testkit::DesktopTest::TearDown();
    }
    void Write(const WCHAR* section, const WCHAR* key, int value) { m_app->WriteProfileInt(section, key, value); }

    ScopedSystemModel m_model;
    std::unique_ptr<CWinApp> m_app;
};

} // namespace

// A position is scaled by today's screen over the saved one, then held on the work area. Saved at
// 1024 by 768, the point 512, 384 becomes 512 * 1280 / 1024 = 640 and 384 * 1024 / 768 = 512.
TEST_F(DockStateTest, PositionsScaleToTodaysScreenAndStayOnTheWorkArea)
{
    struct Case {
        CSize saved;
        CPoint position;
        CPoint expected;
    };
    for (const Case& c : {
             Case { { 1024, 768 }, { 512, 384 }, { 640, 512 } },
             Case { { 1024, 768 }, { 3, 2 }, { 4, 3 } },           // 3.75, 2.67: rounded, not cut
             Case { { 0, 0 }, { 512, 384 }, { 512, 384 } },        // no saved size: no scaling
             Case { { 1280, 1024 }, { 5000, 5000 }, { 1248, 992 } }, // an icon's size from the edges
             Case { { 0, 0 }, { -5000, -40 }, { 0, 0 } },           // nor off to the left or top
         }) {
        // Every case writes the same keys, so nothing of the case before is left over; a saved
        // size of 0 is written out as well.
        Write(u"CommandBars-Summary", u"Bars", 1);
        Write(u"CommandBars-Summary", u"ScreenCX", c.saved.cx);
        Write(u"CommandBars-Summary", u"ScreenCY", c.saved.cy);
        Write(u"CommandBars-Bar0", u"BarID", 5);
        Write(u"CommandBars-Bar0", u"Floating", 1);
        Write(u"CommandBars-Bar0", u"XPos", c.position.x);
        Write(u"CommandBars-Bar0", u"YPos", c.position.y);
        CJQWDockState state;
        state.Load(u"CommandBars");
        ASSERT_EQ(state.m_arrBarInfo.size(), 1u);
        const CJQWToolBarInfo& info = *state.m_arrBarInfo[0];
        EXPECT_EQ(info.pointPos, c.expected) << c.position.x;
        EXPECT_EQ(info.nBarID, 5u);
        EXPECT_TRUE(info.bFloating);
        EXPECT_TRUE(info.bVisible);
        // This value and the 200 by 200 below were never written to the profile: they are the
        // defaults for absent keys.
        EXPECT_EQ(info.nMRUWidth, 0x7FFF);
        EXPECT_EQ(info.szDialogBarDockingClient, CSize(200, 200));
    }
}

TEST_F(DockStateTest, DockRectanglesMoveBackOntoTheWorkAreaWithoutResizing)
{
    Write(u"P-Summary", u"Bars", 1);
    Write(u"P-Bar0", u"MRUDockLeftPos", 2000);
    Write(u"P-Bar0", u"MRUDockTopPos", 1500);
    Write(u"P-Bar0", u"MRUDockRightPos", 2100);
    Write(u"P-Bar0", u"MRUDockBottomPos", 1530);
    CJQWDockState state;
    state.Load(u"P");
    // The rectangle is shifted, not clipped: it keeps its 100 by 30 while its corner goes from
    // 2000, 1500 to 1280, 1024. Unlike a floating position, it gets no icon's size of room from
    // the edges.
    EXPECT_EQ(state.m_arrBarInfo[0]->rectMRUDockPos, CRect(1280, 1024, 1380, 1054));
}

TEST_F(DockStateTest, DockBarRowsAndDialogBarSizes)
{
    Write(u"P-DockBar0", u"Bars", 1);
    Write(u"P-DockBar0", u"Bar#0", 5);
    Write(u"P-DockBar1", u"Bars", 3);
    Write(u"P-DockBar1", u"Bar#1", 5);
    CJQWDockState state;
    EXPECT_TRUE(state.LoadDockBarRow(u"P", 0).empty()); // one entry is left alone
    // Entries 0 and 2 are missing from the profile and read as 0, so the row keeps its announced
    // length of three.
    EXPECT_EQ(state.LoadDockBarRow(u"P", 1), (std::vector<UINT> { 0, 5, 0 }));
    Write(u"P-DockBar2", u"Bars", 1 << 30); // a damaged count is capped
    EXPECT_EQ(state.LoadDockBarRow(u"P", 2).size(), std::size_t(CJQWDockState::kMaxBars));

    Write(u"P-Summary", u"Bars", 2);
    Write(u"P-Bar0", u"DialogBarDockingClientCx", 90); // read only for a dialog bar
    Write(u"P-Bar1", u"DialogBar", 1);
    Write(u"P-Bar1", u"DialogBarFloatingClientCy", 75);
    state.Load(u"P");
    ASSERT_EQ(state.m_arrBarInfo.size(), 2u);
    EXPECT_EQ(state.m_arrBarInfo[0]->szDialogBarDockingClient, CSize(200, 200));
    // The height was written as 75, while the missing width falls back to 200: each dimension has
    // its own default.
    EXPECT_EQ(state.m_arrBarInfo[1]->szDialogBarFloatingClient, CSize(200, 75));
}
