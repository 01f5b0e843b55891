/*
 * Checks the BlowFish class from outside: key length choice, padding, block layout, zero
 * completion and chunked operation. Its output is compared with the Blowfish core called directly
 * and, where the tool offers the cipher, with openssl. Most tests go through whole buffers, which
 * pad the data; those that need exact blocks call SetupKey and then EncryptBytes. Buffers returned
 * by the cipher belong to the test and are held in smart pointers or deleted.
 */
#include "components/crypto/BlowFish.h"

#include "CryptoTestSupport.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes ownership of the returned buffer. A refusal arrives as a null pointer, so callers assert
// on the result before reading it.
std::unique_ptr<DataBuffer> EncryptWith(BlowFish& cipher, const std::vector<unsigned char>& plain)
{
    DataBuffer in;
    Fill(in, plain);
    return std::unique_ptr<DataBuffer>(cipher.EncryptBuffer(in));
}

// Reverses the bytes within each 4-byte half of every 8-byte block.
std::vector<unsigned char> SwapHalves(std::vector<unsigned char> bytes)
{
    // Stops at the last full group of four, so one to three trailing bytes would stay as they are.
    // The bytes 1 2 3 4 become 4 3 2 1.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse(bytes.begin() + std::ptrdiff_t(i), bytes.begin() + std::ptrdiff_t(i + 4));
    return bytes;
}

TEST(BlowFishTest, KeyLengthRounding)
{
    // Lengths go down to a multiple of 8 and not below 40: 47 gives 40 and 450 gives 448, while
    // zero and negative requests give 40.
    const std::pair<int, int> cases[] = { { 0, 40 }, { 41, 40 }, { 47, 40 }, { 48, 48 }, { 128, 128 },
                                          { 448, 448 }, { 450, 448 }, { -8, 40 } };
    for (const auto& [request, chosen] : cases) {
        BlowFish cipher;
        EXPECT_EQ(cipher.SetKeyLength(request), chosen) << request;
    }
}

TEST(BlowFishTest, ModeSelectorsAllSucceed)
{
    BlowFish cipher;
    EXPECT_TRUE(cipher.SetModeEcb());
    EXPECT_TRUE(cipher.SetModeCbc());
    EXPECT_TRUE(cipher.ReservedModeA());
    EXPECT_TRUE(cipher.ReservedModeB());
}

TEST(BlowFishTest, SizesEcbAndRoundTrip)
{
    // Padding fills up to a multiple of 16 although the cipher block is 8 bytes, and adds a full
    // 16 when the data already fits: 15 gives 16, 16 gives 32, 100 gives 112.
    const std::pair<std::size_t, std::size_t> sizes[] = { { 15, 16 }, { 16, 32 }, { 8, 16 }, { 100, 112 } };
    for (const auto& [plainSize, cipherSize] : sizes) {
        auto plain = SampleBytes(plainSize, 9);
        // Two separate objects with nothing set must agree on key and mode for the round trip to
        // work.
        BlowFish encryptor, decryptor;
        auto encrypted = EncryptWith(encryptor, plain);
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(encrypted->GetSize(), cipherSize);
        std::unique_ptr<DataBuffer> decrypted(decryptor.DecryptBuffer(*encrypted));
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(BytesOf(*decrypted), plain);
    }
    BlowFish cipher;
    // Three equal 8-byte blocks must encrypt alike, which shows that an object with no mode
    // selected does not chain blocks.
    auto encrypted = EncryptWith(cipher, std::vector<unsigned char>(24, 0x77));
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(std::memcmp(encrypted->GetData(), encrypted->GetData() + 8, 8), 0);
    EXPECT_EQ(std::memcmp(encrypted->GetData(), encrypted->GetData() + 16, 8), 0);
}

// The key is the first key-length / 8 bytes of the material, zeros past its 32 bytes, and each
// half of a block is a little-endian word.
TEST(BlowFishTest, KeyBytesAndBlockLayoutFollowTheCore)
{
    for (int bits : { 40, 128, 256, 448 }) {
        BlowFish cipher;
        cipher.SetKeyLength(bits);
        cipher.SetPassPhrase("blowfish phrase");
        auto plain = SampleBytes(16, 13);
        unsigned char out[16];
        cipher.SetupKey();
        EXPECT_EQ(cipher.EncryptBytes(plain.data(), out, 16), 16);

        // 56 bytes hold the longest key tried, 448 bits.
        unsigned char key[56] = {};
        // 40 bits copy 5 bytes; 448 bits copy the 32 available and leave 24 zeros.
        std::memcpy(key, cipher.GetKeyMaterial().GetData(), std::min<std::size_t>(32, std::size_t(bits / 8)));
        blowfish_core::KeySchedule schedule;
        ASSERT_TRUE(blowfish_core::SetupKey(schedule, key, bits / 8));
        for (int block = 0; block < 2; ++block) {
            const unsigned char* p = plain.data() + 8 * block;
            // Just the top byte needs the cast, since shifting it by 24 could overflow an int; the
            // lower ones fit.
            std::uint32_t left = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
            std::uint32_t right = p[4] | (p[5] << 8) | (p[6] << 16) | (std::uint32_t(p[7]) << 24);
            blowfish_core::EncryptHalves(schedule, left, right);
            const unsigned char* q = out + 8 * block;
            EXPECT_EQ(left, q[0] | (q[1] << 8) | (q[2] << 16) | (std::uint32_t(q[3]) << 24)) << bits;
            EXPECT_EQ(right, q[4] | (q[5] << 8) | (q[6] << 16) | (std::uint32_t(q[7]) << 24)) << bits;
        }
    }
}

TEST(BlowFishTest, PartialLastBlockIsCompletedWithZeros)
{
    BlowFish cipher;
    cipher.SetupKey();
    unsigned char three[3] = { 1, 2, 3 }, eight[8] = { 1, 2, 3, 0, 0, 0, 0, 0 };
    // Output arrays need the rounded-up size: three bytes in produce eight bytes out.
    unsigned char a[8], b[8];
    EXPECT_EQ(cipher.EncryptBytes(three, a, 3), 8);
    EXPECT_EQ(cipher.EncryptBytes(eight, b, 8), 8);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
}

// openssl's Blowfish reads the halves big-endian: after swapping bytes within each half, in and
// out, it reproduces our ECB output with the same 16 key bytes.
TEST(BlowFishTest, OpensslAgreesAfterByteSwap)
{
    TemporaryFolder folder;
    BlowFish cipher;
    cipher.SetPassPhrase("interop");
    auto plain = SampleBytes(64, 21);
    cipher.SetupKey();
    std::vector<unsigned char> ours(64);
    cipher.EncryptBytes(plain.data(), ours.data(), 64);

    WriteFileBytes(folder.File("plain"), SwapHalves(plain));
    // No key length is set above, so the 16 bytes match only if the class defaults to 128 bits.
    std::string key = HexFromBytes(cipher.GetKeyMaterial().GetData(), 16);
    // OpenSSL 3 keeps Blowfish in its legacy provider. No padding is wanted because 64 bytes are
    // whole blocks, and the error stream is captured for the skip message.
    std::string messages = RunCommand("openssl enc -bf-ecb -nopad -provider legacy -provider default -K " + key
                                      + " -in " + folder.File("plain") + " -out " + folder.File("theirs") + " 2>&1");
    auto theirs = ReadFileBytes(folder.File("theirs"));
    // Without an output file there is nothing to compare, so the test is skipped, not failed.
    if (theirs.empty())
        GTEST_SKIP() << "openssl has no Blowfish here: " << messages;
    EXPECT_EQ(SwapHalves(theirs), ours);
}

TEST(BlowFishTest, ChunksEqualOneBufferAndPartialDecryptionIsRefused)
{
    // 87 bytes are split into 32, 16 and 39. Just the last piece is padded, to 48, so the pieces
    // total 96 bytes like the single buffer.
    auto plain = SampleBytes(16 * 5 + 7, 4);
    BlowFish whole, chunked, decryptor;
    auto expected = EncryptWith(whole, plain);
    DataBuffer a, b, c;
    a.Append(plain.data(), 32);
    b.Append(plain.data() + 32, 16);
    c.Append(plain.data() + 48, unsigned(plain.size() - 48));
    std::vector<unsigned char> joined;
    // A braced list is evaluated from left to right, which guarantees the order first, next, last
    // that the chain needs.
    for (DataBuffer* piece : { chunked.EncryptFirstChunk(a), chunked.EncryptNextChunk(b), chunked.EncryptLastChunk(c) }) {
        ASSERT_NE(piece, nullptr);
        joined.insert(joined.end(), piece->GetData(), piece->GetData() + piece->GetSize());
        delete piece;
    }
    EXPECT_EQ(joined, BytesOf(*expected));

    DataBuffer damaged;
    // 20 bytes are not a whole number of blocks, so decryption must return null.
    Fill(damaged, SampleBytes(20));
    EXPECT_EQ(decryptor.DecryptBuffer(damaged), nullptr);
}

} // namespace
