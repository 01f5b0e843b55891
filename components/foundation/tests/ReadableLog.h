#pragma once
// A component log as a person reads it, for the tests of every folder that look into one.
//
// The log writes paths and names quoted-printable: a byte as "=XX" (so too a '.' or "From " that
// starts a line: "=2E", "=46") and a long value folded with soft breaks, "=" ending a line ("= "
// once the log's lines are joined into one, as the program's own log joins them). Where those
// fall moves with the value's length, a temp folder's path among it: a test looking for a path or
// a name reads the log through this. An "=" before anything else stays, and so does " = " (a
// blank before a fold in a joined line reads as one).

#include <cstddef>
#include <string>

inline std::string ReadableLog(const std::string& text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string read;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] != '=') {
            read += text[i];
        } else if (next == '\r' && i + 2 < text.size() && text[i + 2] == '\n') {
            i += 2;
        } else if (next == '\n' || (next == ' ' && i > 0 && text[i - 1] != ' ')) {
            i += 1;
        } else if (i + 2 < text.size() && digit(next) >= 0 && digit(text[i + 2]) >= 0) {
            read += char(digit(next) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            read += '=';
        }
    }
    return read;
}
