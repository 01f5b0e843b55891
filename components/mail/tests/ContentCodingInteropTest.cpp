/*
 * Compares ContentCoding and Uu with Python's own codecs, in both directions: our output against
 * Python's, Python decoding ours, and our code decoding Python's. PythonMap carries the bytes
 * across as hex, so NULs and line breaks survive the trip, and it returns the answers in input
 * order. The tests match answers to cases by index, which is why they assert equal sizes before
 * they loop. The small wrappers turn the buffers that ContentCoding returns into strings and free
 * them.
 */
#include <filesystem>
#include "components/mail/ContentCoding.h"
#include "components/mail/mime/Uu.h"

#include "components/foundation/DataBuffer.h"
#include "components/foundation/ExtPtrArray.h"
#include "components/foundation/StringBuffer.h"

#include "components/foundation/tests/SharedTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Python's base64, binascii and quopri serve as the reference: each case goes to one python3
// process as a hex line, and the answers come back the same way.

namespace {

using Bytes = std::string;

// Evaluates a Python expression over d, the bytes of one case, for each input; the expression must
// yield bytes. It is pasted into a double-quoted shell argument, so it must not hold a double
// quote, a dollar sign or a raw backquote.
std::vector<Bytes> PythonMap(const char* expression, const std::vector<Bytes>& inputs)
{
    std::string path = (std::filesystem::temp_directory_path() / "coding-interop-XXXXXX").string();
    // mkstemp writes the chosen name over the XXXXXX in path, and the later steps use that name.
    int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    close(fd);
    {
        // The inner scope closes and so flushes the file before Python opens it.
        std::ofstream file(path);
        // An empty input becomes an empty line, which Python answers with an empty line, so the
        // positions still match.
        for (const Bytes& input : inputs)
            file << HexFromBytes(reinterpret_cast<const unsigned char*>(input.data()), input.size()) << "\n";
    }
    std::string command = std::string("python3 -c \"import sys, base64, binascii, quopri\n"
                                      "for line in open(sys.argv[1]):\n"
                                      "    d = bytes.fromhex(line.strip())\n"
                                      "    print((")
        + expression + ").hex())\" " + path;
    std::vector<Bytes> outputs;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe) {
        // One fgets call must take in a whole answer: 65,536 bytes hold 65,534 hex digits, the LF
        // and the NUL, which is 32,767 bytes of data. A longer answer would count as two.
        char line[1 << 16];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string hex(line);
            while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
                hex.pop_back();
            auto bytes = BytesFromHex(hex);
            outputs.emplace_back(bytes.begin(), bytes.end());
        }
        pclose(pipe);
    }
    unlink(path.c_str());
    // An EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value;
    // the callers assert the size themselves.
    EXPECT_EQ(outputs.size(), inputs.size()) << "python3 did not answer every case";
    return outputs;
}

const unsigned char* U(const Bytes& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

Bytes Base64NoBreaks(const Bytes& data)
{
    torvane::StringBuffer out;
    ContentCoding().EncodeBase64NoBreaks(U(data), unsigned(data.size()), out);
    return Bytes(out.GetText(), std::size_t(out.GetLength()));
}

Bytes Base64Lines(const Bytes& data)
{
    torvane::StringBuffer out;
    ContentCoding().EncodeBase64(U(data), unsigned(data.size()), out);
    return Bytes(out.GetText(), std::size_t(out.GetLength()));
}

// A null result becomes an empty string here, which lets the empty case compare equal after a
// round trip.
Bytes DecodeBase64(const Bytes& text)
{
    unsigned count = 0;
    unsigned char* bytes = ContentCoding().DecodeBase64(text.data(), unsigned(text.size()), &count);
    Bytes result = bytes ? Bytes(reinterpret_cast<char*>(bytes), count) : Bytes();
    std::free(bytes);
    return result;
}

Bytes EncodeQp(const Bytes& data)
{
    torvane::StringBuffer out;
    ContentCoding().EncodeQuotedPrintable(U(data), unsigned(data.size()), out);
    return Bytes(out.GetText(), std::size_t(out.GetLength()));
}

Bytes DecodeQp(const Bytes& text)
{
    unsigned count = 0;
    unsigned char* bytes = ContentCoding().DecodeQuotedPrintable(text.data(), unsigned(text.size()), &count);
    Bytes result = bytes ? Bytes(reinterpret_cast<char*>(bytes), count) : Bytes();
    std::free(bytes);
    return result;
}

Bytes AllByteValues()
{
    Bytes all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    return all;
}

// Lengths 0 to 6 go through each padding form twice or more. 54 bytes fill one line of 72
// characters, so 53 and 55 lie on either side of that limit, and 108 and 162 fill two and three
// lines exactly.
std::vector<Bytes> Base64Cases()
{
    std::vector<Bytes> cases = { "", "f", "fo", "foo", "foob", "fooba", "foobar", AllByteValues() };
    for (std::size_t n : { 53u, 54u, 55u, 108u, 162u, 1000u }) {
        Bytes data;
        // 37 is odd, so the low byte takes all 256 values before it repeats.
        for (std::size_t i = 0; i < n; ++i)
            data += char(i * 37 + 11);
        cases.push_back(data);
    }
    return cases;
}

TEST(ContentCodingInteropTest, Base64AgreesWithPython)
{
    auto cases = Base64Cases();
    auto expected = PythonMap("base64.b64encode(d)", cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << " of " << cases[i].size() << " bytes");
        EXPECT_EQ(Base64NoBreaks(cases[i]), expected[i]);
        // With breaks: 72-character lines ended by CR LF, the last one too, and the same text.
        Bytes lines = Base64Lines(cases[i]);
        Bytes joined;
        std::size_t start = 0;
        while (start < lines.size()) {
            std::size_t end = lines.find("\r\n", start);
            // Also guards the loop: without a line end, npos + 2 would wrap round to 1 and the
            // scan would start over.
            ASSERT_NE(end, Bytes::npos);
            EXPECT_LE(end - start, 72u);
            joined += lines.substr(start, end - start);
            start = end + 2;
        }
        EXPECT_EQ(joined, expected[i]);
        EXPECT_EQ(DecodeBase64(lines), cases[i]);
    }
    // A multiple of 54 bytes ends with an empty line.
    Bytes fiftyFour(54, 'z');
    Bytes lines = Base64Lines(fiftyFour);
    // 54 bytes make 18 groups of four characters, 72 in all; one CR LF ends the full line and
    // another ends the text.
    EXPECT_EQ(lines.size(), 72u + 4u);
    EXPECT_EQ(lines.substr(72), "\r\n\r\n");
}

TEST(ContentCodingInteropTest, PythonDecodesOurBase64Lines)
{
    auto cases = Base64Cases();
    std::vector<Bytes> ours;
    for (const Bytes& data : cases)
        ours.push_back(Base64Lines(data));
    // b64decode skips characters outside the alphabet by default, so the line breaks need no
    // removal first.
    auto decoded = PythonMap("base64.b64decode(d)", ours);
    ASSERT_EQ(decoded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(decoded[i], cases[i]) << "case " << i;
}

// Cases where our rules and Python's coincide byte for byte: short lines, no lone CR or LF, no
// leading '.' or "From ".
TEST(ContentCodingInteropTest, QuotedPrintableMatchesPythonWhereRulesCoincide)
{
    // The case with a NUL gives its length, 8, because construction from a plain literal would
    // stop at the NUL.
    const std::vector<Bytes> cases = {
        "plain text",
        "caf\xC3\xA9 = ok",
        "trailing space \r\nnext",
        "trailing tab\t\r\nnext",
        "ends in space ",
        "ends in tab\t",
        "mid space and\ttab stay",
        "equals=sign and \x7F del",
        Bytes("nul\0byte", 8),
        "two lines\r\nof text\r\n",
        "\xFF\xFE\x80\x81 high bytes",
        "!\"#$%&'()*+,-./:;<>?@[\\]^_`{|}~",
    };
    auto expected = PythonMap("binascii.b2a_qp(d)", cases);
    ASSERT_EQ(expected.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(EncodeQp(cases[i]), expected[i]) << "case " << i;
}

std::vector<Bytes> QuotedPrintableRoundTripCases()
{
    // Chosen around the 72-character limit: exactly full lines, a blank or a hard break at the
    // limit, runs of '=' that triple in size, and blanks that a soft break must not leave bare at
    // a line end.
    std::vector<Bytes> cases = {
        ".\r\nFrom x", "From", AllByteValues(), Bytes(200, 'a'), Bytes(72, 'b'), Bytes(71, 'c') + " ",
        Bytes(71, 'd') + "\r\nline", Bytes(100, '='), Bytes(90, ' ') + "x", "tab at end\t",
    };
    Bytes mixed;
    // The step of 73 is odd, so 600 bytes take in all 256 values, CR and LF among them, in a mixed
    // order.
    for (int i = 0; i < 600; ++i)
        mixed += char((i * 73 + 5) & 0xFF);
    cases.push_back(mixed);
    return cases;
}

// Whatever our encoder writes, Python's decoder recovers, and no line passes the 76 characters
// RFC 2045 allows.
TEST(ContentCodingInteropTest, PythonDecodesOurQuotedPrintable)
{
    auto cases = QuotedPrintableRoundTripCases();
    std::vector<Bytes> ours;
    for (const Bytes& data : cases) {
        ours.push_back(EncodeQp(data));
        std::istringstream lines(ours.back());
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            EXPECT_LE(line.size(), 76u) << line;
            // A line never ends in raw white space.
            if (!line.empty()) {
                // Decoders drop blanks and tabs before a line break as padding, so raw ones would
                // be lost.
                EXPECT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
            }
        }
    }
    auto decoded = PythonMap("quopri.decodestring(d)", ours);
    ASSERT_EQ(decoded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(decoded[i], cases[i]) << "case " << i;
        // Our decoder reads the same text, so a failure here alone points to the decoder and not
        // the encoder.
        EXPECT_EQ(DecodeQp(ours[i]), cases[i]) << "own round trip, case " << i;
    }
}

// Python's encodings (soft breaks after 75 characters, LF line ends) decode with our decoder.
TEST(ContentCodingInteropTest, WeDecodePythonQuotedPrintable)
{
    // No case holds a line break: our decoder writes a bare LF as CR LF, so such data would not
    // come back unchanged. For the same reason only the upper half of the byte values is used.
    const std::vector<Bytes> cases = {
        Bytes(200, 'q'), "caf\xC3\xA9 = 100%", Bytes(80, '\xE9'), "space at end ", AllByteValues().substr(128),
        Bytes(150, '=') + "tail",
    };
    auto encoded = PythonMap("quopri.encodestring(d)", cases);
    ASSERT_EQ(encoded.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(DecodeQp(encoded[i]), cases[i]) << "case " << i;
}

} // namespace

TEST(ContentCodingInteropTest, WeDecodePythonUuencodedFiles)
{
    // Python writes the lines as uuencode does: 45 bytes a line, backquotes for zero values.
    std::vector<Bytes> inputs = { "A", "AB", "ABC", Bytes(44, 'x'), Bytes(45, '\0'), Bytes(46, '\xFF') };
    // 512 bytes make eleven full lines of 45 and a last one of 17, whose count is not a multiple
    // of three. The step of 7 brings in all byte values twice.
    Bytes all;
    for (int i = 0; i < 512; ++i)
        all += char(i * 7);
    inputs.push_back(all);
    // b2a_uu takes at most 45 bytes a call, hence the slices. The closing zero line is written as
    // \x60 because a raw backquote would start a command substitution in the shell. It decodes as
    // (96 - 32) & 63 = 0, which ends the data.
    auto texts = PythonMap("b'begin 644 the file.bin\\r\\n' + b''.join(binascii.b2a_uu(d[i:i + 45], "
                           "backtick=True).replace(b'\\n', b'\\r\\n') for i in range(0, len(d), 45)) + "
                           "b'\\x60\\r\\nend\\r\\n'",
        inputs);
    ASSERT_EQ(texts.size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        torvane::StringBuffer text;
        // Appending as a C string loses nothing, since uuencoded text holds no NUL.
        text.Append(texts[i].c_str());
        Uu uu;
        DataBuffer out;
        ASSERT_TRUE(uu.Decode(text, out)) << i;
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(out.GetData()), out.GetSize()), inputs[i]) << i;
        EXPECT_STREQ(uu.GetFileName(), "the file.bin");
        std::vector<std::unique_ptr<DataBuffer>> files;
        ExtPtrArray names;
        // The same text must give one file here too; asserting the count keeps files[0] from being
        // read out of an empty vector.
        ASSERT_EQ(uu.DecodeAll(text, files, names), 1) << i;
        EXPECT_EQ(Bytes(reinterpret_cast<const char*>(files[0]->GetData()), files[0]->GetSize()), inputs[i]) << i;
        // The name buffers were allocated by DecodeAll and belong to this array, while the
        // unique_ptrs free the data.
        names.DeleteAll();
    }
}
