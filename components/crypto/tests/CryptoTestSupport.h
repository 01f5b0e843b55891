/*
 * Moves bytes between DataBuffer, vectors, strings and files so that a test can compare whole
 * contents in one EXPECT_EQ. Fill loads a buffer and BytesOf takes a copy back out. RecordingLog
 * stands in for a LogBase and keeps the error texts for later checks. Paths from TemporaryFolder
 * are usable by the file helpers only while that object lives.
 */
#pragma once
// Shared helpers of the cipher tests: buffers from bytes, a recording log and a temporary folder
// that is removed on every path.

#include "components/foundation/DataBuffer.h"
#include "components/foundation/LogBase.h"

#include "components/foundation/tests/SharedTestSupport.h"
#include "platform/testkit/MadeFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

inline std::vector<unsigned char> BytesOf(const DataBuffer& data)
{
    return std::vector<unsigned char>(data.GetData(), data.GetData() + data.GetSize());
}

inline std::vector<unsigned char> BytesOf(const std::string& text) { return { text.begin(), text.end() }; }

inline void Fill(DataBuffer& data, const std::vector<unsigned char>& bytes)
{
    // Append adds to what is already there, so old content has to go first.
    data.Empty();
    data.Append(bytes.data(), unsigned(bytes.size()));
}

// Deterministic bytes that are not a repeating pattern.
inline std::vector<unsigned char> SampleBytes(std::size_t n, unsigned seed = 1)
{
    std::vector<unsigned char> bytes(n);
    unsigned state = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        // Unsigned overflow wraps by definition, so equal seeds give equal bytes.
        state = state * 1103515245u + 12345u;
        b = (unsigned char)(state >> 16);
    }
    return bytes;
}

class RecordingLog : public LogBase {
public:
    bool LogError(const char* text) override
    {
        errors.push_back(text ? text : "");
        return true;
    }
    std::vector<std::string> errors;
};

// Throws, saying why, when the folder cannot be made.
class TemporaryFolder {
public:
    TemporaryFolder()
        : m_path(testkit::MadeFolder((std::filesystem::temp_directory_path() / "vornalt-crypto-XXXXXX").string()))
    {
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // The stream closes on return, so a command started afterwards reads the complete file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened yields an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
