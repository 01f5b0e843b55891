/*
 * Turns two readings of one message into plain text that can be compared as strings. Summarize
 * walks a loaded Email2 tree, while PythonOracle followed by LeafLines gives the script's lines
 * for the message file. Leaf bodies are compared by digest and size; Sha256 writes them into the
 * caller's TempFolder and runs python3 on that file, so the folder has to outlive the call.
 */
#pragma once
// Helpers of the MIME and e-mail tests: files in a per-test folder, Python's email package as the
// reference reader, and the same summary of a loaded e-mail for comparison.

#include <filesystem>
#include "components/foundation/StringBuffer.h"
#include "components/foundation/tests/SharedTestSupport.h"
#include "components/mail/Email2.h"
#include "platform/testkit/MadeFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace mimetest {

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened gives an empty string,
// just as an empty file does.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string DataPath(const std::string& name)
{
    return std::string(VORNALT_TEST_DATA_DIR) + "/mime/" + name;
}

// A fresh folder per test, removed with the object; throws, saying why, when it cannot be made.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        path = testkit::MadeFolder((std::filesystem::temp_directory_path() / "mime-test-XXXXXX").string());
    }
    ~TempFolder() { RunCommand("rm -rf '" + path + "'"); }
    std::string File(const std::string& name) const { return path + "/" + name; }
};

inline torvane::StringBuffer Buffer(const std::string& bytes)
{
    torvane::StringBuffer b;
    // Empty input leaves the buffer as it was constructed, with no append of zero bytes.
    if (!bytes.empty())
        b.AppendBytes(bytes.data(), int(bytes.size()));
    return b;
}

// The length comes from the buffer and not from a terminating null, so null bytes inside the text
// are kept.
inline std::string Text(const torvane::StringBuffer& b) { return std::string(b.GetText(), size_t(b.GetLength())); }

// Differs from Render below only in the "TVX-" argument.
inline std::string RenderForSending(Email2& email)
{
    torvane::StringBuffer out;
    email.Render(&email, out, "TVX-", nullptr, 0, false);
    return Text(out);
}

inline std::string Render(Email2& email)
{
    torvane::StringBuffer out;
    email.Render(&email, out, nullptr, nullptr, 0, false);
    return Text(out);
}

inline std::string PythonOracle(const std::string& messagePath)
{
    // Error output joins the result, so a Python traceback shows up in the text a failing test
    // prints; LeafLines drops it again.
    return RunCommand("python3 '" + DataPath("oracle.py") + "' '" + messagePath + "' 2>&1");
}

inline std::string Sha256(const std::string& bytes, const TempFolder& folder)
{
    // Each call overwrites the same file, so the bytes never have to pass through the shell's
    // command line.
    std::string path = folder.File("payload.bin");
    WriteFile(path, bytes);
    std::string out = RunCommand("python3 -c \"import hashlib,sys;print(hashlib.sha256(open(sys.argv[1],'rb').read()).hexdigest())\" '" + path + "'");
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// Changes ASCII letters only, whatever the locale: 'A' (65) becomes 'a' (97), and UTF-8 bytes
// stay.
inline std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// Nothing is escaped, so names with quotes, backslashes or control characters do not match
// Python's form.
inline std::string Repr(const std::string& s)
{
    // Python's repr of a plain printable text in single quotes.
    return "'" + s + "'";
}

// Our e-mail tree in the oracle's leaf format (headers left out).
inline void Summarize(Email2& node, const TempFolder& folder, std::string& out)
{
    std::string type = Lower(node.ContentType());
    if (type.empty())
        type = "text/plain";
    // A node with parts gives its own line first and then its children in order, depth first.
    if (node.GetNumParts() > 0) {
        out += "multipart " + type + "\n";
        for (int i = 0; i < node.GetNumParts(); ++i)
            Summarize(*node.GetPart(i), folder, out);
        return;
    }
    std::string name = node.Filename().empty() ? node.Name() : node.Filename();
    std::string payload(reinterpret_cast<const char*>(node.Body().GetData()), node.Body().GetSize());
    // Text that is not an attachment is compared with LF line ends. "a\r\nb\rc" becomes "a\nb\rc":
    // a CR without an LF stays, and the size goes from 6 to 5.
    if (type.compare(0, 5, "text/") == 0 && Lower(node.Disposition()) != "attachment") {
        std::string lf;
        for (size_t i = 0; i < payload.size(); ++i)
            if (!(payload[i] == '\r' && i + 1 < payload.size() && payload[i + 1] == '\n'))
                lf += payload[i];
        payload = lf;
    }
    out += "leaf " + type + " " + Repr(name) + " " + Sha256(payload, folder) + " " + std::to_string(payload.size())
        + "\n";
}

inline std::string LeafLines(const std::string& oracle)
{
    std::istringstream in(oracle);
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("leaf ", 0) == 0 || line.rfind("multipart ", 0) == 0)
            out += line + "\n";
    return out;
}

} // namespace mimetest
