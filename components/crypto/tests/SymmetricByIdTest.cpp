/*
 * Checks encryption chosen by a numeric id, in three forms: byte ranges, buffers and files. The
 * forms differ in two ways that callers must know: byte ranges are padded twice and the others
 * once, and an id outside 1 to 3 is handled differently by each. Files are worked through in
 * chunks, and the result must equal one encryption of the whole content. The expected bytes come
 * from the cipher classes directly or from openssl, and the file tests share a fixture with a
 * temporary folder and a recording log.
 */
#include "components/crypto/BlowFish.h"
#include "components/crypto/Rijndael2.h"
#include "components/crypto/SymmetricById.h"
#include "components/crypto/TwoFish.h"
#include "components/foundation/ProgressMonitor.h"

#include "CryptoTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Uses EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns
// a value. After a failure the caller goes on with whatever bytes are in the buffer.
std::vector<unsigned char> EncryptBytes(int id, int bits, const char* phrase, const std::vector<unsigned char>& plain)
{
    DataBuffer out;
    EXPECT_TRUE(SymmetricEncryptBytes(id, bits, phrase, plain.data(), int(plain.size()), out)) << id;
    return BytesOf(out);
}

std::vector<unsigned char> DecryptBytes(int id, int bits, const char* phrase, const std::vector<unsigned char>& data)
{
    DataBuffer out;
    EXPECT_TRUE(SymmetricDecryptBytes(id, bits, phrase, data.data(), int(data.size()), out)) << id;
    return BytesOf(out);
}

// One EncryptBuffer over all bytes, with the cipher the file forms pick for the id.
std::vector<unsigned char> OneBufferEncryption(int id, int bits, const char* phrase, const std::vector<unsigned char>& plain)
{
    std::unique_ptr<SymmetricAlgorithm2> cipher;
    // Ids other than 2 and 3 fall to Rijndael here. The byte-range encryption sends unknown ids to
    // BlowFish instead, so this helper does not describe that form.
    if (id == 2)
        cipher = std::make_unique<TwoFish>();
    else if (id == 3)
        cipher = std::make_unique<BlowFish>();
    else
        cipher = std::make_unique<Rijndael2>();
    cipher->SetKeyLength(bits);
    cipher->SetModeCbc();
    cipher->SetPassPhrase(phrase);
    DataBuffer in;
    Fill(in, plain);
    std::unique_ptr<DataBuffer> out(cipher->EncryptBuffer(in));
    // A failed encryption becomes an empty vector, which cannot match the cipher text of a file
    // that has content.
    return out ? BytesOf(*out) : std::vector<unsigned char>();
}

TEST(SymmetricByIdTest, ByteRangeSizesCarryTwoPaddingLayers)
{
    for (int id : { 0, 1, 2, 3, 7 }) {
        SCOPED_TRACE(id);
        // Each layer adds 1 to 16 bytes. One byte grows to 16 and then 32; 16 bytes grow to 32 and
        // then 48; 31 grow to 32 and then 48.
        const std::pair<std::size_t, std::size_t> sizes[] = { { 1, 32 }, { 15, 32 }, { 16, 48 }, { 31, 48 }, { 32, 64 } };
        for (const auto& [plainSize, cipherSize] : sizes)
            EXPECT_EQ(EncryptBytes(id, 128, "pw", SampleBytes(plainSize)).size(), cipherSize);
        DataBuffer out;
        // The three old bytes show that the call empties the output. Null data is accepted here
        // because the length is 0.
        Fill(out, { 1, 2, 3 });
        EXPECT_TRUE(SymmetricEncryptBytes(id, 128, "pw", nullptr, 0, out));
        EXPECT_EQ(out.GetSize(), 0u);
        Fill(out, { 1, 2, 3 });
        EXPECT_TRUE(SymmetricDecryptBytes(id, 128, "pw", nullptr, 0, out));
        EXPECT_EQ(out.GetSize(), 0u);
    }
}

TEST(SymmetricByIdTest, ByteRangeRoundTripsForEveryIdAndKeyLength)
{
    // Id 0 is left out, since its decryption does not undo its encryption; 4 and -1 stand for the
    // unknown ids that do round-trip.
    for (int id : { 1, 2, 3, 4, -1 }) {
        for (int bits : { 128, 192, 256 }) {
            for (std::size_t size : { 1u, 16u, 33u, 500u }) {
                auto plain = SampleBytes(size, unsigned(id + bits));
                auto encrypted = EncryptBytes(id, bits, "pass phrase", plain);
                EXPECT_EQ(DecryptBytes(id, bits, "pass phrase", encrypted), plain) << id << "/" << bits << "/" << size;
                // The key comes from the phrase alone and no random IV is involved, so equal input
                // gives equal output. Code that compares stored cipher text relies on this.
                EXPECT_EQ(EncryptBytes(id, bits, "pass phrase", plain), encrypted) << "not deterministic";
            }
        }
    }
}

TEST(SymmetricByIdTest, IdsPickTheirCiphers)
{
    auto plain = SampleBytes(40);
    auto blowfish = EncryptBytes(3, 128, "k", plain);
    // In the byte-range form, 0 and the unknown id 9 encrypt just as id 3 does.
    EXPECT_EQ(EncryptBytes(0, 128, "k", plain), blowfish);
    EXPECT_EQ(EncryptBytes(9, 128, "k", plain), blowfish);
    EXPECT_NE(EncryptBytes(1, 128, "k", plain), blowfish);
    EXPECT_NE(EncryptBytes(2, 128, "k", plain), blowfish);
    EXPECT_NE(EncryptBytes(1, 128, "k", plain), EncryptBytes(2, 128, "k", plain));
    // Id 0 decrypts by copying (and strips one padding layer), so it does not undo its encryption.
    auto copied = DecryptBytes(0, 128, "k", blowfish);
    EXPECT_NE(copied, plain);
    // The copy loses as many bytes as its last byte says if that is 1 to 16, otherwise none. The
    // 40 bytes were padded to 48 and then 64, so a last byte of 5 would leave 59.
    EXPECT_EQ(copied.size(), blowfish.size() - std::size_t(blowfish.back() >= 1 && blowfish.back() <= 16 ? blowfish.back() : 0));
}

TEST(SymmetricByIdTest, RefusesNullPhraseOrDataAndDamagedInput)
{
    unsigned char byte = 1;
    DataBuffer out;
    EXPECT_FALSE(SymmetricEncryptBytes(1, 128, nullptr, &byte, 1, out));
    // Null data is refused once the length is above 0, unlike the 0-length call, and a negative
    // length is refused even with valid data.
    EXPECT_FALSE(SymmetricEncryptBytes(1, 128, "pw", nullptr, 1, out));
    EXPECT_FALSE(SymmetricEncryptBytes(1, 128, "pw", &byte, -1, out));
    EXPECT_FALSE(SymmetricDecryptBytes(1, 128, nullptr, &byte, 1, out));
    EXPECT_FALSE(SymmetricDecryptBytes(2, 128, "pw", nullptr, 1, out));
    auto damaged = SampleBytes(33);
    EXPECT_FALSE(SymmetricDecryptBytes(1, 128, "pw", damaged.data(), 33, out));
    EXPECT_FALSE(SymmetricDecryptBytes(3, 128, "pw", damaged.data(), 33, out));
}

TEST(SymmetricByIdTest, WrongPassPhraseGivesOtherBytes)
{
    auto plain = BytesOf(std::string("a known text that the caller compares"));
    for (int id : { 1, 2, 3 }) {
        auto encrypted = EncryptBytes(id, 256, "right", plain);
        DataBuffer out;
        // A wrong phrase is not reported: the call returns true with meaningless bytes, because
        // nothing in the data identifies the key. The caller has to compare the result with
        // something known.
        EXPECT_TRUE(SymmetricDecryptBytes(id, 256, "wrong", encrypted.data(), int(encrypted.size()), out));
        EXPECT_NE(BytesOf(out), plain) << id;
    }
}

// The archive password verifier: id 3 at 256 bits, checked against the key lengths in turn.
TEST(SymmetricByIdTest, PasswordVerifierCheckText)
{
    // 32 characters become 48 with the first padding layer and 64 with the second.
    auto check = BytesOf(std::string("5C0E7A92B4D1F3685C0E7A92B4D1F368"));
    auto encrypted = EncryptBytes(3, 256, "archive password", check);
    EXPECT_EQ(encrypted.size(), 64u);
    EXPECT_EQ(DecryptBytes(3, 256, "archive password", encrypted), check);
    // The phrase is right but the key length is not, and that alone spoils the text. This is what
    // lets a caller find the length by trying one after another.
    EXPECT_NE(DecryptBytes(3, 128, "archive password", encrypted), check);
    EXPECT_NE(DecryptBytes(3, 192, "archive password", encrypted), check);
}

TEST(SymmetricByIdTest, BufferFormsHaveOnePaddingLayerAndRefuseOtherIds)
{
    auto plain = SampleBytes(16);
    DataBuffer in;
    Fill(in, plain);
    for (int id : { 1, 2, 3 }) {
        std::unique_ptr<DataBuffer> encrypted(SymmetricEncryptBufferById(in, id, 192, "pw"));
        ASSERT_TRUE(encrypted);
        // One padding layer turns 16 bytes into 32; the byte-range form would give 48.
        EXPECT_EQ(encrypted->GetSize(), 32u);
        std::unique_ptr<DataBuffer> decrypted(SymmetricDecryptBufferById(*encrypted, id, 192, "pw"));
        ASSERT_TRUE(decrypted);
        EXPECT_EQ(BytesOf(*decrypted), plain);
    }
    // These forms have no fallback cipher and return null for other ids. Empty input still gives
    // an empty buffer with such an id, so null means refusal and not absence of data.
    for (int id : { 0, 4, -3 }) {
        EXPECT_EQ(SymmetricEncryptBufferById(in, id, 128, "pw"), nullptr);
        EXPECT_EQ(SymmetricDecryptBufferById(in, id, 128, "pw"), nullptr);
        DataBuffer empty;
        std::unique_ptr<DataBuffer> out(SymmetricEncryptBufferById(empty, id, 128, "pw"));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->GetSize(), 0u);
    }
}

// Gives each test its own folder and log. EncryptFile writes "plain" and turns it into "sealed",
// DecryptFile turns "sealed" into "opened", and both use the same phrase. The files are
// overwritten by the next call within a test.
class SymmetricFileTest : public ::testing::Test {
protected:
    bool EncryptFile(int id, int bits, const std::vector<unsigned char>& plain, ProgressMonitor* monitor = nullptr)
    {
        WriteFileBytes(folder.File("plain"), plain);
        return SymmetricEncryptFile(id, bits, "file phrase", folder.File("plain").c_str(), folder.File("sealed").c_str(),
                                    monitor, log);
    }
    // Reads whatever "sealed" holds at the time, so a test can put damaged bytes there first.
    bool DecryptFile(int id, int bits)
    {
        return SymmetricDecryptFile(id, bits, "file phrase", folder.File("sealed").c_str(), folder.File("opened").c_str(),
                                    nullptr, log);
    }

    TemporaryFolder folder;
    RecordingLog log;
};

// Sizes around the 800,000-byte chunk; more than one chunk must equal one EncryptBuffer, for
// every cipher (Twofish too), and decrypt back.
TEST_F(SymmetricFileTest, ChunkedFilesEqualOneBufferAndRoundTrip)
{
    // 800,000 is 50,000 whole blocks, so chunks meet on a block boundary. 799999 is padded to
    // exactly one chunk, 800000 needs an extra block of padding, 800001 leaves one byte for a
    // second chunk, and 1600016 leaves one block for a third.
    const std::size_t sizes[] = { 0, 1, 799999, 800000, 800001, 1600016, 1700003 };
    for (int id : { 1, 2, 3, 6 }) {
        for (std::size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "id " << id << " size " << size);
            auto plain = SampleBytes(size, unsigned(size + std::size_t(id)));
            ASSERT_TRUE(EncryptFile(id, 256, plain));
            auto sealed = ReadFileBytes(folder.File("sealed"));
            // Padding applies once per file and not once per chunk: 800000 gives 800016. An empty
            // file stays empty.
            EXPECT_EQ(sealed.size(), size == 0 ? 0 : (size / 16 + 1) * 16);
            if (size > 0) {
                EXPECT_EQ(sealed, OneBufferEncryption(id, 256, "file phrase", plain));
            }
            ASSERT_TRUE(DecryptFile(id, 256));
            EXPECT_EQ(ReadFileBytes(folder.File("opened")), plain);
        }
    }
    EXPECT_TRUE(log.errors.empty());
}

// A multi-chunk Rijndael file is plain AES-256-CBC with a zero IV and PKCS#7 padding.
TEST_F(SymmetricFileTest, OpensslDecryptsMultiChunkRijndaelFile)
{
    // One byte more than a chunk, so the last block depends on the chain carried over from the
    // first chunk.
    auto plain = SampleBytes(800001, 99);
    ASSERT_TRUE(EncryptFile(1, 256, plain));
    Rijndael2 cipher;
    // A new Rijndael2 already has 256 bits, so the phrase is all it needs and the full 64 hex
    // digits go to openssl.
    cipher.SetPassPhrase("file phrase");
    std::string key = HexFromBytes(BytesOf(cipher.GetKeyMaterial()));
    RunCommand("openssl enc -d -aes-256-cbc -K " + key + " -iv 00000000000000000000000000000000 -in "
               + folder.File("sealed") + " -out " + folder.File("theirs") + " 2>&1");
    EXPECT_EQ(ReadFileBytes(folder.File("theirs")), plain);
}

TEST_F(SymmetricFileTest, OtherIdsUseRijndaelAtEverySize)
{
    for (std::size_t size : { 10u, 900000u }) {
        auto plain = SampleBytes(size);
        // Encrypted with id 0 and opened with id 7: both mean Rijndael in the file form, so they
        // fit together. The two sizes cover one chunk and two.
        ASSERT_TRUE(EncryptFile(0, 128, plain)) << size;
        EXPECT_EQ(ReadFileBytes(folder.File("sealed")), OneBufferEncryption(1, 128, "file phrase", plain));
        ASSERT_TRUE(DecryptFile(7, 128));
        EXPECT_EQ(ReadFileBytes(folder.File("opened")), plain);
    }
}

TEST_F(SymmetricFileTest, MonitorHearsBytesRead)
{
    ProgressMonitor monitor(nullptr, 1000001);
    ASSERT_TRUE(EncryptFile(1, 128, SampleBytes(1000001), &monitor));
    // The monitor counts input bytes. The padded output is 1000016 bytes, so counting what is
    // written would overshoot the total.
    EXPECT_EQ(monitor.GetDone(), 1000001);
}

TEST_F(SymmetricFileTest, FailuresAreReportedAndLogged)
{
    EXPECT_FALSE(SymmetricEncryptFile(1, 128, "pw", folder.File("missing").c_str(), folder.File("out").c_str(), nullptr, log));
    ASSERT_FALSE(log.errors.empty());
    EXPECT_EQ(log.errors.back(), "Failed to open file for reading");

    WriteFileBytes(folder.File("plain"), SampleBytes(10));
    // The parent folders do not exist, so the output cannot be created although the input is
    // readable.
    std::string unwritable = folder.File("no/such/folder/out");
    EXPECT_FALSE(SymmetricEncryptFile(1, 128, "pw", folder.File("plain").c_str(), unwritable.c_str(), nullptr, log));
    EXPECT_EQ(log.errors.back(), "Failed to create output file");

    EXPECT_FALSE(SymmetricEncryptFile(1, 128, nullptr, folder.File("plain").c_str(), folder.File("out").c_str(), nullptr, log));

    // A damaged cipher file (not whole blocks) fails instead of producing garbage.
    for (std::size_t size : { 33u, 800000u + 33u }) {
        WriteFileBytes(folder.File("sealed"), SampleBytes(size));
        EXPECT_FALSE(DecryptFile(1, 256)) << size;
        EXPECT_FALSE(DecryptFile(2, 256)) << size;
    }
}

// One file as both input and output (by one name, through "./", a second hard link or a link) is
// refused before a byte of it changes, in both directions.
TEST_F(SymmetricFileTest, OneFileAsInputAndOutputIsRefusedAndKeptWhole)
{
    // 1024 bytes are 64 whole blocks, so decryption has no reason to refuse the input for its
    // size.
    const auto plain = SampleBytes(1024);
    WriteFileBytes(folder.File("same"), plain);
    ASSERT_EQ(::link(folder.File("same").c_str(), folder.File("twin").c_str()), 0);
    ASSERT_EQ(::symlink(folder.File("same").c_str(), folder.File("pointer").c_str()), 0);
    // Four spellings of one file. Comparing path text would catch the first alone; the others are
    // recognised by the file they lead to.
    const std::string outputs[] = { folder.File("same"), folder.File("./same"), folder.File("twin"), folder.File("pointer") };
    for (bool encrypt : { true, false }) {
        for (const std::string& output : outputs) {
            SCOPED_TRACE(testing::Message() << (encrypt ? "encrypt to " : "decrypt to ") << output);
            // Both functions have the same signature, so one pointer serves both directions.
            auto run = encrypt ? SymmetricEncryptFile : SymmetricDecryptFile;
            EXPECT_FALSE(run(1, 128, "pw", folder.File("same").c_str(), output.c_str(), nullptr, log));
            ASSERT_FALSE(log.errors.empty());
            EXPECT_EQ(log.errors.back(), "Input and output are the same file");
            // Opening the output with truncation before the check would already have emptied the
            // input.
            EXPECT_EQ(ReadFileBytes(folder.File("same")), plain);
        }
    }
}

// An output that is not a regular file takes the bytes as they come: the null device, a pipe with
// a reader on its other end. A regular file that was longer is still cut to the new length.
TEST_F(SymmetricFileTest, OutputsThatAreNoRegularFilesTakeTheBytes)
{
    // More than one chunk, so the output is written in several steps.
    const auto plain = SampleBytes(900000, 7);
    WriteFileBytes(folder.File("plain"), plain);
    const auto expected = OneBufferEncryption(1, 128, "pw", plain);
    for (bool encrypt : { true, false }) {
        SCOPED_TRACE(encrypt ? "encrypt" : "decrypt");
        auto run = encrypt ? SymmetricEncryptFile : SymmetricDecryptFile;
        // For the second pass the file named "plain" holds cipher text, which is then decrypted.
        if (!encrypt)
            WriteFileBytes(folder.File("plain"), expected);
        EXPECT_TRUE(run(1, 128, "pw", folder.File("plain").c_str(), "/dev/null", nullptr, log)) << testing::PrintToString(log.errors);

        const std::string pipe = folder.File("pipe");
        ::unlink(pipe.c_str());
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        std::vector<unsigned char> received;
        // Opening a pipe for writing waits until a reader has opened it, so the reader runs in its
        // own thread and starts before the call.
        std::thread reader([&] {
            int fd = ::open(pipe.c_str(), O_RDONLY);
            unsigned char chunk[65536];
            // read returns 0 once the writer has closed its end, and that ends the loop.
            for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
                received.insert(received.end(), chunk, chunk + n);
            if (fd >= 0)
                ::close(fd);
        });
        // The result is kept and checked after the join: leaving the test with the thread still
        // joinable would terminate the program.
        const bool ok = run(1, 128, "pw", folder.File("plain").c_str(), pipe.c_str(), nullptr, log);
        // The thread fills received, so the vector must not be read before the join.
        reader.join();
        EXPECT_TRUE(ok) << testing::PrintToString(log.errors);
        EXPECT_EQ(received, encrypt ? expected : plain);
        ::unlink(pipe.c_str());
    }

    WriteFileBytes(folder.File("plain"), SampleBytes(10, 3));
    WriteFileBytes(folder.File("longer"), SampleBytes(5000, 4));
    // The output shrinks from 5000 bytes to 16. Any old bytes left behind the new ones would make
    // the comparison below fail.
    ASSERT_TRUE(SymmetricEncryptFile(1, 128, "pw", folder.File("plain").c_str(), folder.File("longer").c_str(), nullptr, log));
    EXPECT_EQ(ReadFileBytes(folder.File("longer")), OneBufferEncryption(1, 128, "pw", SampleBytes(10, 3)));
}

} // namespace
