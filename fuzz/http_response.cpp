// Response heads and chunked bodies as a hostile server would send them.
#include "components/foundation/LogBase.h"
#include "components/net/http/HttpChunked.h"
#include "components/net/http/HttpGzip.h"
#include "components/net/http/HttpResponseHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t end = HttpHeadLength(bytes);
    std::string head = HttpHeadWithCrLf(bytes, end == std::string::npos ? bytes.size() : end);
    HttpResponseHeader header;
    header.ParseText(head.c_str());
    std::string value;
    header.GetCharset(value);
    header.GetField("Transfer-Encoding", value);
    (void)header.RenderFull();

    // The body as a gzip member, its header fields walked.
    std::string unpacked;
    LogNull quiet;
    HttpGunzip(bytes.substr(end == std::string::npos ? 0 : end), 1 << 20, unpacked, quiet);

    // The body in pieces whose size comes from the first byte, so splits are explored too.
    size_t step = size ? (data[0] % 17) + 1 : 1;
    HttpChunkedDecoder decoder(1 << 20);
    size_t pos = end == std::string::npos ? 0 : end;
    while (pos < bytes.size()) {
        size_t used = 0;
        size_t n = bytes.size() - pos < step ? bytes.size() - pos : step;
        if (decoder.Feed(bytes.data() + pos, n, &used) != HttpChunkedDecoder::NeedMore)
            break;
        pos += used;
    }
    return 0;
}
