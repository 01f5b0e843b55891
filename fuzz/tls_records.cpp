// Bytes from a TLS server: record framing and the client's handshake over them.
#include "platform/net/TlsClientSession.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TlsClientSession::CompleteRecordBytes(data, size);
    std::string error;
    auto session = TlsClientSession::Create("localhost", nullptr, error);
    if (!session)
        return 0;
    TlsBytes toSend;
    std::size_t consumed = 0;
    session->Handshake(nullptr, 0, consumed, toSend);
    // Fed in two steps so that a record split over reads is exercised too.
    std::size_t half = size / 2;
    toSend.clear();
    SECURITY_STATUS status = session->Handshake(data, half, consumed, toSend);
    if (status == SEC_I_CONTINUE_NEEDED || status == SEC_E_INCOMPLETE_MESSAGE) {
        std::size_t from = status == SEC_I_CONTINUE_NEEDED ? consumed : 0;
        session->Handshake(data + from, size - from, consumed, toSend);
    }
    TlsBytes plain;
    session->Decrypt(data, size, consumed, plain, toSend);

    // The same bytes into a buffer smaller than a record, a call at a time, as a reader with
    // little room takes them.
    auto small = TlsClientSession::Create("localhost", nullptr, error);
    if (!small)
        return 0;
    std::uint8_t room[7];
    std::size_t at = 0;
    for (int call = 0; call < 4096 && at <= size; ++call) {
        std::size_t written = 0;
        SECURITY_STATUS status = small->DecryptInto(data + at, size - at, consumed, room, sizeof room, written, toSend);
        at += consumed;
        if (status != SEC_E_OK || (consumed == 0 && written == 0))
            break;
    }
    return 0;
}
