// The settings file (settings.xml, anyone may edit it) through the settings store's load and save.
// The bytes up to a first NUL are the file: what it held reads back the same after a save. After the
// NUL, NUL-separated texts are values set in the store: the first as a whole value, the rest as the
// fields of photo-sharing accounts, four to an account; each comes back byte for byte.
#include "FuzzTemp.h"

#include "app/SettingsStore.h"
#include "platform/base/Unicode.h"
#include "postprocess/flickr/FlickrAccount.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Names the store writes back as they were read; others may make the rewritten file another one.
bool PlainName(const std::u16string& name)
{
    if (name.empty() || name.size() > 200)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
        if (!letter && (i == 0 || !((c >= u'0' && c <= u'9') || c == u'-' || c == u'.')))
            return false;
    }
    return true;
}

// Text that UTF-16 holds as it came (no lone surrogates) is the text promised back.
bool Whole(const std::u16string& text) { return Utf8ToUtf16(Utf16ToUtf8(text)) == text; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 20000)
        return 0;
    static const std::string file = [] {
        setenv("XDG_CONFIG_HOME", (FuzzTempFolder() + "/config").c_str(), 1);
        return FuzzTempFolder() + "/config/Vornalt/settings.xml";
    }();
    const char* begin = reinterpret_cast<const char*>(data);
    const char* end = begin + size;
    const char* nul = static_cast<const char*>(std::memchr(begin, 0, size));
    {
        CSettingsStore path;
        if (!path.Load()) // makes the folder
            std::abort();
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(begin, nul ? nul : end);

    CSettingsStore read;
    if (!read.Load())
        std::abort();
    bool plain = true;
    for (const auto& [name, entry] : read.Entries()) {
        plain = plain && PlainName(name);
        for (const auto& [kind, value] : entry.values)
            plain = plain && PlainName(kind) && Whole(value.text);
    }
    int number = read.GetInt(u"regfiletype");
    double date = read.GetNextUpdateCheck();
    std::vector<CFlickrAccount> accounts;
    read.LoadFlickrAccounts(accounts);
    (void)number;
    (void)date;
    if (!read.Save())
        std::abort();
    CSettingsStore again;
    if (!again.Load())
        std::abort();
    if (plain) {
        for (const auto& [name, entry] : read.Entries())
            for (const auto& [kind, value] : entry.values) {
                const auto e = again.Entries().find(name);
                if (e == again.Entries().end())
                    std::abort();
                const auto v = e->second.values.find(kind);
                if (v == e->second.values.end() || v->second.ToText() != value.ToText())
                    std::abort();
            }
    }
    if (!nul)
        return 0;

    std::vector<std::u16string> texts;
    for (const char* at = nul + 1; at <= end;) {
        const char* stop = static_cast<const char*>(std::memchr(at, 0, size_t(end - at)));
        texts.push_back(Utf8ToUtf16(std::string(at, stop ? stop : end)));
        if (!stop)
            break;
        at = stop + 1;
    }
    for (const std::u16string& text : texts)
        if (!Whole(text))
            return 0;
    CSettingsStore store;
    store.Load();
    const std::u16string whole = texts[0];
    const std::u16string stored = u"<![CDATA[" + whole + u"]]>";
    // The account list is stored between CDATA markers, which reading removes wherever they are.
    const bool markersOnce = stored.find(u"<![CDATA[", 1) == std::u16string::npos
        && stored.find(u"]]>") == stored.size() - 3;
    store.SetFlickrAccountsXml(whole);
    if (!store.Save())
        std::abort();
    CSettingsStore wholeBack;
    wholeBack.Load();
    if (markersOnce && wholeBack.GetFlickrAccountsXml() != whole)
        std::abort();

    std::vector<CFlickrAccount> written;
    for (size_t i = 1; i < texts.size(); i += 4) {
        CFlickrAccount account;
        std::u16string* fields[] = { &account.authkey, &account.username, &account.fullname, &account.nsid };
        for (size_t f = 0; f < 4 && i + f < texts.size(); ++f)
            *fields[f] = texts[i + f];
        written.push_back(account);
    }
    store.SaveFlickrAccounts(written);
    if (!store.Save())
        std::abort();
    CSettingsStore back;
    back.Load();
    std::vector<CFlickrAccount> loaded;
    back.LoadFlickrAccounts(loaded);
    if (loaded.size() != written.size())
        std::abort();
    for (size_t i = 0; i < written.size(); ++i)
        if (loaded[i].authkey != written[i].authkey || loaded[i].username != written[i].username
            || loaded[i].fullname != written[i].fullname || loaded[i].nsid != written[i].nsid)
            std::abort();
    return 0;
}
