// Settings read back from the archive form of the settings exchange: the schema marker, binary
// blocks (into a block of their own and into a caller's buffer), strings and counts, then every
// other value kind, raw bytes, a class reference and an object in a child section.
#include "platform/framework/Exceptions.h"
#include "platform/framework/File.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// The kind of object a stream may name by its class.
class FuzzItem : public CObject {
    DECLARE_SERIAL(FuzzItem)
};
IMPLEMENT_SERIAL(FuzzItem, CObject, 23)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<BYTE> bytes(data, data + size);
    CMemFile file(bytes.data(), UINT(bytes.size()));
    CArchive archive(&file, CArchive::load);
    CJQWPropExchangeArchive load(archive);
    try {
        load.ExchangeSchema();
        BYTE* block = nullptr;
        DWORD length = 0;
        load.ExchangeBinary(u"Block", &block, &length);
        std::free(block);
        CString text;
        ExchangeString(&load, u"Text", text, u"");
        BYTE fixed[64];
        BYTE* into = fixed;
        DWORD capacity = sizeof(fixed);
        load.ExchangeBinary(u"Fixed", &into, &capacity);
        load.LoadCount();
        CJQWPropExchange* child = load.OpenChildSection(u"Child");
        try {
            short s = 0;
            BYTE b = 0;
            float f = 0;
            double d = 0;
            LONGLONG currency = 0;
            COleDateTime date;
            VARIANT variant;
            RECT rect {};
            SIZE extent {};
            child->ExchangeValue(u"Short", jqwExchangeShort, &s, nullptr);
            child->ExchangeValue(u"Byte", jqwExchangeByte, &b, nullptr);
            child->ExchangeValue(u"Float", jqwExchangeFloat, &f, nullptr);
            child->ExchangeValue(u"Double", jqwExchangeDouble, &d, nullptr);
            child->ExchangeValue(u"Currency", jqwExchangeCurrency, &currency, nullptr);
            child->ExchangeValue(u"Date", jqwExchangeDate, &date, nullptr);
            child->ExchangeValue(u"Variant", jqwExchangeVariant, &variant, nullptr);
            if (variant.vt == VT_BSTR)
                SysFreeString(variant.bstrVal);
            child->ExchangeValue(u"Rect", jqwExchangeRect, &rect, nullptr);
            child->ExchangeValue(u"Size", jqwExchangeSize, &extent, nullptr);
            BYTE raw[16];
            child->LoadRawBytes(u"Raw", raw, sizeof raw);
            CObject* object = nullptr;
            child->ExchangeObject(&object, RUNTIME_CLASS(FuzzItem));
            delete object;
        } catch (CException* error) {
            error->Delete();
        }
        child->InternalRelease();
    } catch (CException* error) {
        error->Delete();
    }
    return 0;
}
