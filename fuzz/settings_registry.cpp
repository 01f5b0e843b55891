// A registry file as found on disk (anyone may edit it), read through the settings exchange:
// every value kind of one section and its children, blocks into a block of their own and into a
// caller's buffer, a nested object, a class by name, counts; then the section is cleared.
#include "FuzzTemp.h"

#include "platform/base/Registry.h"
#include "toolkit/controls/persist/PropExchangeRegistry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// What a toolkit class keeps in a nested archive: a text and a number.
class Item : public CObject {
public:
    void Serialize(CArchive& archive) override
    {
        if (archive.IsLoading())
            archive >> text >> number;
    }
    CString text;
    DWORD number = 0;
};

void ReadSection(CJQWPropExchange& load)
{
    short s = 0;
    LONG l = 0;
    BYTE b = 0;
    BOOL flag = FALSE;
    float f = 0;
    double d = 0;
    CString text;
    RECT rect {};
    SIZE extent {};
    load.ExchangeSchema();
    ExchangeShort(&load, u"Short", s, 0);
    ExchangeLong(&load, u"Long", l, 0);
    ExchangeByte(&load, u"Byte", b, 0);
    ExchangeBool(&load, u"Bool", flag, FALSE);
    load.ExchangeValue(u"Float", jqwExchangeFloat, &f, nullptr);
    load.ExchangeValue(u"Double", jqwExchangeDouble, &d, nullptr);
    ExchangeString(&load, u"Text", text, u"");
    ExchangeRect(&load, u"Rect", rect, RECT {});
    ExchangeSize(&load, u"Size", extent, SIZE {});
    BYTE* block = nullptr;
    DWORD length = 0;
    if (load.ExchangeBinary(u"Block", &block, &length))
        std::free(block);
    BYTE fixed[16];
    load.LoadRawBytes(u"Fixed", fixed, sizeof fixed);
    Item item;
    ExchangeSerializedObject(&load, u"Item", &item);
    CObject* object = nullptr;
    load.ExchangeObject(&object, RUNTIME_CLASS(CObject));
    delete object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = FuzzTempFolder() + "/registry";
    SetRegistryFolderForTesting(folder);
    std::ofstream(folder + "/HKEY_CURRENT_USER", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    {
        CJQWPropExchangeRegistry load(TRUE, HKEY_CURRENT_USER, u"Software\\Vornalt\\Bars");
        ReadSection(load);
        std::unique_ptr<CJQWPropExchangeEnumerator> bars(load.CreateEnumerator(u"Bar"));
        DWORD position = bars->Start(0);
        // A stored count may be any number; the sections it names are read as far as they go.
        for (int read = 0; position != 0 && read < 8; ++read) {
            CJQWPropExchange* bar = bars->NextSection(position);
            ReadSection(*bar);
            bar->LoadCount();
            bar->InternalRelease();
        }
    }
    CJQWPropExchangeRegistry save(FALSE, HKEY_CURRENT_USER, u"Software\\Vornalt\\Bars");
    save.ClearSection();
    LONG one = 1;
    ExchangeLong(&save, u"Long", one, 0);
    SetRegistryFolderForTesting("");
    return 0;
}
