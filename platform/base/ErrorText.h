#pragma once
// English texts for the error codes this layer produces, in the manner of FormatMessage with
// FORMAT_MESSAGE_FROM_SYSTEM: one sentence ending in ".\r\n". A code that stands for an errno value
// reads as strerror's text of it ("No such file or directory."), of the errno behind the thread's
// last error when that one maps to the code ("Not a directory."). A code without a table entry that is
// the thread's current last error and came from an errno value without a counterpart is described
// by strerror of that errno; any other unknown code has no text (FormatMessage fails with
// ERROR_MR_MID_NOT_FOUND, the text helpers return an empty string).

#include "platform/base/Types.h"

#include <string>

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;

// Only FORMAT_MESSAGE_FROM_SYSTEM is served (other sources fail with ERROR_INVALID_PARAMETER);
// inserts are never expanded and the language is ignored. With FORMAT_MESSAGE_ALLOCATE_BUFFER,
// `buffer` is really a char** (WCHAR**) that receives a block to free with LocalFree; otherwise
// the text is copied into `buffer` of `size` characters (ERROR_INSUFFICIENT_BUFFER when it does
// not fit). Returns the number of characters stored, without the terminator; 0 on failure.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer, DWORD size,
    void* arguments);
DWORD FormatMessageW(DWORD flags, const void* source, DWORD messageId, DWORD languageId, WCHAR* buffer, DWORD size,
    void* arguments);

void* LocalAlloc(UINT flags, std::size_t bytes);
void* LocalFree(void* block); // returns null on success

// The text of a code without the final ".\r\n" trimmed: exactly what FormatMessage would store.
// Empty when the code has no text.
std::string SystemErrorText(DWORD code);
std::u16string SystemErrorTextW(DWORD code);
// The same text as one line, without its line break and trailing blanks: for log details and
// messages that show it after other words.
std::string SystemErrorLine(DWORD code);
// That line without its closing full stop either: a reason that a message follows with words or
// punctuation of its own ("could not be saved to a.xml: No space left on device").
std::u16string SystemErrorReasonW(DWORD code);
