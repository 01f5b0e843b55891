// PKCS#7 data and digested messages as a mail or a file presents them: the content is taken out.
#include "platform/crypto/CryptMsg.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    DWORD needed = 0;
    if (!CryptDecodeContentMessage(data, DWORD(size), nullptr, &needed))
        return 0;
    std::vector<BYTE> out(needed);
    CryptDecodeContentMessage(data, DWORD(size), out.data(), &needed);
    return 0;
}
