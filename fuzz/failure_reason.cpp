// A component's error log, as a server's replies fill it, through the reader that takes the
// failure and the server's reply out of it for the user.
#include "platform/base/Unicode.h"
#include "postprocess/PostProcessOutput.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000)
        return 0;
    const std::u16string log = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    const std::u16string reason = ComponentFailureReason(log);
    // The reason is one line, never longer than what it was read from.
    if (reason.find(u'\n') != std::u16string::npos || reason.size() > log.size())
        __builtin_trap();
    return 0;
}
