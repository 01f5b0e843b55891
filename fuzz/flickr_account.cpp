// Photo-sharing accounts as the settings keep them. The bytes up to a first NUL are an account
// text read over a known account; after it, up to four NUL-separated fields make an account whose
// text must read back to the same fields, whatever characters they hold.
#include "platform/base/Unicode.h"
#include "postprocess/flickr/FlickrAccount.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 20000)
        return 0;
    const char* begin = reinterpret_cast<const char*>(data);
    const char* nul = static_cast<const char*>(std::memchr(begin, 0, size));
    const char* end = begin + size;
    const std::string text(begin, nul ? nul : end);
    CFlickrAccount read;
    read.authkey = u"key";
    read.FromXml(Utf8ToUtf16(text));
    CFlickrAccount again;
    again.FromXml(read.ToXml());
    if (again.authkey != read.authkey || again.username != read.username || again.fullname != read.fullname
        || again.nsid != read.nsid)
        std::abort();
    if (!nul)
        return 0;
    CFlickrAccount written;
    std::u16string* fields[] = { &written.authkey, &written.username, &written.fullname, &written.nsid };
    const char* at = nul + 1;
    for (std::u16string* field : fields) {
        const char* stop = static_cast<const char*>(std::memchr(at, 0, size_t(end - at)));
        *field = Utf8ToUtf16(std::string(at, stop ? stop : end));
        if (!stop)
            break;
        at = stop + 1;
    }
    // Only text that UTF-16 holds as it came (no lone surrogates) is promised back.
    for (std::u16string* field : fields)
        if (Utf8ToUtf16(Utf16ToUtf8(*field)) != *field)
            return 0;
    CFlickrAccount back;
    back.FromXml(written.ToXml());
    if (back.authkey != written.authkey || back.username != written.username || back.fullname != written.fullname
        || back.nsid != written.nsid)
        std::abort();
    return 0;
}
