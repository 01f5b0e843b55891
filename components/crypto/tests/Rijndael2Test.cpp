/*
 * Checks an AES cipher object through its whole-buffer, chunked, raw-block and bit-counted calls,
 * against openssl as well as against itself. A cipher object takes key length, mode and pass
 * phrase, and then turns one buffer into a newly made one, which the tests hold in a unique_ptr.
 * Most round trips use a second cipher object for decryption, so the result depends on the
 * settings and not on state left by encryption. The chunked calls need the last cipher block of
 * one piece handed on to the next.
 */
#include "components/crypto/Rijndael2.h"

#include "CryptoTestSupport.h"

#include <cstring>

namespace {

// Takes ownership of the raw pointer that EncryptBuffer returns. A null result stays null, so
// callers assert on it before they look at the bytes.
std::unique_ptr<DataBuffer> Encrypt(Rijndael2& cipher, const std::vector<unsigned char>& plain)
{
    DataBuffer in;
    Fill(in, plain);
    return std::unique_ptr<DataBuffer>(cipher.EncryptBuffer(in));
}

// A request is rounded up to the next of 128, 192 and 256 and clamped at both ends: 129 gives 192,
// 1000 gives 256, -5 gives 128. The setter returns the length chosen, which can differ from the
// one asked for.
TEST(Rijndael2Test, KeyLengthRounding)
{
    const std::pair<int, int> cases[] = { { 0, 128 },   { 128, 128 }, { 129, 192 }, { 192, 192 },
                                          { 193, 256 }, { 256, 256 }, { 1000, 256 }, { -5, 128 } };
    for (const auto& [request, chosen] : cases) {
        Rijndael2 cipher;
        EXPECT_EQ(cipher.SetKeyLength(request), chosen) << request;
        EXPECT_EQ(cipher.GetKeyLength(), chosen);
    }
}

TEST(Rijndael2Test, SizesInputUnchangedAndRoundTrip)
{
    // Padding adds 1 to 16 bytes, so a whole-block input grows by a full block: 16 becomes 32. For
    // 1000 bytes, 62 blocks and 8 bytes are filled up to 63 blocks, 1008 bytes.
    const std::pair<std::size_t, std::size_t> sizes[] = { { 1, 16 }, { 15, 16 }, { 16, 32 }, { 17, 32 }, { 1000, 1008 } };
    for (const auto& [plainSize, cipherSize] : sizes) {
        Rijndael2 encryptor, decryptor;
        auto plain = SampleBytes(plainSize);
        DataBuffer in;
        Fill(in, plain);
        std::unique_ptr<DataBuffer> encrypted(encryptor.EncryptBuffer(in));
        ASSERT_TRUE(encrypted);
        EXPECT_EQ(encrypted->GetSize(), cipherSize);
        EXPECT_EQ(BytesOf(in), plain) << "input changed";
        std::unique_ptr<DataBuffer> decrypted(decryptor.DecryptBuffer(*encrypted));
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(BytesOf(*decrypted), plain);
    }
    // Empty input is the exception to the padding rule: the result is a buffer of size 0, neither
    // null nor a block of padding.
    Rijndael2 cipher;
    DataBuffer empty;
    std::unique_ptr<DataBuffer> out(cipher.EncryptBuffer(empty));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetSize(), 0u);
}

// openssl with our key material and a zero IV: its PKCS#7 padding is our padding scheme, so it
// reproduces our cipher text, and without padding it recovers our plaintext plus the pad bytes.
TEST(Rijndael2Test, OpensslReproducesAndRecoversEveryKeyLengthAndMode)
{
    TemporaryFolder folder;
    struct Case {
        int bits;
        bool ecb;
        const char* opensslCipher;
    };
    const Case cases[] = {
        { 256, false, "aes-256-cbc" }, { 192, false, "aes-192-cbc" }, { 128, false, "aes-128-cbc" },
        { 256, true, "aes-256-ecb" },  { 128, true, "aes-128-ecb" },
    };
    auto plain = SampleBytes(1000, 7);
    WriteFileBytes(folder.File("plain"), plain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opensslCipher);
        Rijndael2 cipher;
        cipher.SetKeyLength(c.bits);
        if (c.ecb)
            cipher.SetModeEcb();
        cipher.SetPassPhrase("correct horse battery staple");
        auto encrypted = Encrypt(cipher, plain);
        ASSERT_TRUE(encrypted);
        WriteFileBytes(folder.File("ours"), BytesOf(*encrypted));

        // The key material is 32 bytes, 64 hex digits, whatever the key length; the cipher uses
        // its leading part. One hex digit is 4 bits, so 128 bits take the first 32 digits and 256
        // bits take all 64.
        std::string key = HexFromBytes(BytesOf(cipher.GetKeyMaterial())).substr(0, std::size_t(c.bits / 4));
        std::string iv = c.ecb ? "" : " -iv 00000000000000000000000000000000";
        std::string common = std::string("openssl enc -") + c.opensslCipher + " -K " + key + iv;
        RunCommand(common + " -in " + folder.File("plain") + " -out " + folder.File("theirs") + " 2>&1");
        EXPECT_EQ(ReadFileBytes(folder.File("theirs")), BytesOf(*encrypted));

        // With -nopad openssl leaves the padding in its output, so the pad bytes themselves can be
        // compared and not just the text before them.
        RunCommand(common + " -d -nopad -in " + folder.File("ours") + " -out " + folder.File("recovered") + " 2>&1");
        auto expected = plain;
        expected.insert(expected.end(), 8, 8);  // 1000 bytes gain eight bytes of value 8
        EXPECT_EQ(ReadFileBytes(folder.File("recovered")), expected);
    }
}

TEST(Rijndael2Test, NewObjectUses256BitCbcWithZeroIv)
{
    Rijndael2 cipher;
    EXPECT_EQ(cipher.GetKeyLength(), 256);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cipher.GetIv()[i], 0);
    // Two equal plain blocks show the mode: ECB would encrypt them alike, while CBC mixes the
    // first cipher block into the second. The padding adds a third block, which the comparison
    // leaves out.
    auto encrypted = Encrypt(cipher, std::vector<unsigned char>(32, 0));
    ASSERT_TRUE(encrypted);
    EXPECT_NE(std::memcmp(encrypted->GetData(), encrypted->GetData() + 16, 16), 0);
}

TEST(Rijndael2Test, ChunksChainLikeOneBuffer)
{
    // 165 bytes are cut into 48, 64 and 53. The first two pieces are whole blocks and stay
    // unpadded; the last is padded to 64, so the joined text has 176 bytes, as in one call.
    auto plain = SampleBytes(16 * 10 + 5, 3);
    Rijndael2 whole;
    auto expected = Encrypt(whole, plain);
    ASSERT_TRUE(expected);

    Rijndael2 chunked;
    DataBuffer first, middle, last, holder;
    first.Append(plain.data(), 48);
    middle.Append(plain.data() + 48, 64);
    last.Append(plain.data() + 112, unsigned(plain.size() - 112));
    std::vector<unsigned char> joined;
    std::unique_ptr<DataBuffer> piece(chunked.EncryptFirstChunk(first));
    ASSERT_TRUE(piece);
    joined.insert(joined.end(), piece->GetData(), piece->GetData() + piece->GetSize());
    // The next call chains from the last 16 cipher bytes of this piece, so the holder must have
    // them before that call.
    holder.Append(piece->GetData() + piece->GetSize() - 16, 16);
    piece.reset(chunked.EncryptNextChunk(middle, holder));
    ASSERT_TRUE(piece);
    joined.insert(joined.end(), piece->GetData(), piece->GetData() + piece->GetSize());
    // Append adds to what is there. Without emptying, the holder would have 32 bytes with the
    // outdated block in front.
    holder.Empty();
    holder.Append(piece->GetData() + piece->GetSize() - 16, 16);
    piece.reset(chunked.EncryptLastChunk(last, holder));
    ASSERT_TRUE(piece);
    joined.insert(joined.end(), piece->GetData(), piece->GetData() + piece->GetSize());
    EXPECT_EQ(joined, BytesOf(*expected));
    EXPECT_EQ(last.GetSize(), plain.size() - 112) << "padding left on the input";

    // Decryption cuts at 64 and not at 48 as encryption did: any block boundary will do, as long
    // as the chain block is carried over. The chain array is left unset because DecryptFirstChunk
    // fills it for the call that follows.
    Rijndael2 decryptor;
    unsigned char chain[16];
    DataBuffer c1, c2;
    c1.Append(joined.data(), 64);
    c2.Append(joined.data() + 64, unsigned(joined.size() - 64));
    std::unique_ptr<DataBuffer> p1(decryptor.DecryptFirstChunk(c1, chain));
    std::unique_ptr<DataBuffer> p2(decryptor.DecryptLastChunk(c2, chain));
    ASSERT_TRUE(p1 && p2);
    auto restored = BytesOf(*p1);
    auto tail = BytesOf(*p2);
    restored.insert(restored.end(), tail.begin(), tail.end());
    EXPECT_EQ(restored, plain);
}

TEST(Rijndael2Test, DecryptedLastByteOutsidePaddingRangeKeepsData)
{
    // Raw blocks through the block operation (no padding added), then deciphered as a message.
    for (unsigned char lastByte : { 0x00, 0x11, 0xFF, 0x10, 0x01 }) {
        std::vector<unsigned char> plain(32, 0x33);
        plain.back() = lastByte;
        // Neither object is given a phrase, so both work with the same default key, mode and IV.
        Rijndael2 encryptor;
        BlockBuffer in, out;
        ASSERT_TRUE(in.Allocate(32));
        std::memcpy(in.GetData(), plain.data(), 32);
        in.SetLength(32);
        ASSERT_TRUE(encryptor.EncryptBlocks(in, out));
        DataBuffer cipherText;
        cipherText.Append(out.GetData(), 32);
        Rijndael2 decryptor;
        std::unique_ptr<DataBuffer> decrypted(decryptor.DecryptBuffer(cipherText));
        ASSERT_TRUE(decrypted);
        // The last byte alone decides how much is cut. 0x10 removes 16 bytes although the bytes
        // before it are 0x33 and no real padding, 0x01 leaves 31, and 0x00, 0x11 and 0xFF leave
        // all 32.
        std::size_t expected = (lastByte >= 1 && lastByte <= 16) ? 32u - lastByte : 32u;
        EXPECT_EQ(decrypted->GetSize(), expected) << int(lastByte);
    }
}

// Damaged input that is not whole blocks is refused instead of leaving bytes unprocessed.
TEST(Rijndael2Test, PartialBlockInputIsRefused)
{
    // 33 bytes are two blocks and one byte over. The first-chunk encryption refuses them too,
    // since padding belongs to the last chunk.
    DataBuffer damaged;
    Fill(damaged, SampleBytes(33));
    Rijndael2 cipher;
    EXPECT_EQ(cipher.DecryptBuffer(damaged), nullptr);
    unsigned char chain[16] = {};
    EXPECT_EQ(cipher.DecryptFirstChunk(damaged, chain), nullptr);
    EXPECT_EQ(cipher.EncryptFirstChunk(damaged), nullptr);
}

TEST(Rijndael2Test, BitOperationsReportStatus)
{
    Rijndael2 cipher;
    unsigned char in[40] = {}, out[40] = {};
    // These calls count in bits and need Init first. Their return value is either the number of
    // bits processed or a status code.
    EXPECT_EQ(cipher.EncryptBits(in, 128, out), Rijndael2::kNotReady);
    ASSERT_EQ(cipher.Init(Rijndael2::kModeCbc, Rijndael2::kDirectionEncrypt), 0);
    // 320 bits are two and a half blocks, so 256 are processed and the caller must notice the 64
    // left over.
    EXPECT_EQ(cipher.EncryptBits(in, 320, out), 256);  // a partial block is cut off
    EXPECT_EQ(cipher.EncryptBits(nullptr, 128, out), 0);
    EXPECT_EQ(cipher.EncryptBits(in, 0, out), 0);
    // Init fixes one direction; the other needs a new Init, as the chained calls below make before
    // decrypting.
    EXPECT_EQ(cipher.DecryptBits(in, 128, out), Rijndael2::kWrongDirection);
    EXPECT_EQ(cipher.Init(2, 0), Rijndael2::kBadMode);
    EXPECT_EQ(cipher.Init(0, 2), Rijndael2::kBadDirection);

    // The chained forms: a holder shorter than a block is topped up with zeros.
    ASSERT_EQ(cipher.Init(Rijndael2::kModeCbc, Rijndael2::kDirectionEncrypt), 0);
    // The empty holder is filled to 16 zero bytes, which act as the starting chain block. After
    // the call it is one block long, ready for a following call.
    DataBuffer holder;
    EXPECT_EQ(cipher.EncryptChained(in, 128, out, holder, false), 128);
    EXPECT_EQ(holder.GetSize(), 16u);
    unsigned char expected[16];
    std::memcpy(expected, out, 16);
    ASSERT_EQ(cipher.Init(Rijndael2::kModeCbc, Rijndael2::kDirectionDecrypt), 0);
    // Zeros here match the chain block that encryption started from; another value would change
    // the first decrypted block.
    unsigned char decryptHolder[16] = {};
    unsigned char back[16];
    EXPECT_EQ(cipher.DecryptChained(expected, 128, back, decryptHolder, false), 128);
    EXPECT_EQ(std::memcmp(back, in, 16), 0);
    // The holder now has the cipher block that was read, not the decrypted one, because CBC needs
    // the previous cipher block to decrypt the next.
    EXPECT_EQ(std::memcmp(decryptHolder, expected, 16), 0);
}

} // namespace
