/*
 * Tests the rules shared by keyed exchanges and the exact byte form of the stream exchange. The
 * first tests run the base class over a map in memory, where everything it builds from
 * ExchangeValue and OpenChildSection shows up as readable text. The later ones run
 * CJQWPropExchangeArchive over a memory file and compare bytes. A keyed store finds values by name
 * and may leave out defaults, while a stream has only its order, so loading must repeat the calls
 * made when saving. A storing archive lives in its own block, because its buffered bytes are sure
 * to be in the file only once it is closed.
 */
#include "toolkit/controls/persist/PropExchange.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"

#include "platform/framework/File.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <malloc.h>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// Serialisable classes of the tests (outside the unnamed namespace: the class macros define
// functions that must be visible).
class Shape : public CObject {
    DECLARE_SERIAL(Shape)
public:
    LONG sides = 0;
    // Square inherits this, so both classes write the same four bytes and differ only in their
    // class name.
    void Serialize(CArchive& archive) override
    {
        if (archive.IsStoring())
            archive << sides;
        else
            archive >> sides;
    }
};
IMPLEMENT_SERIAL(Shape, CObject, 23)

class Square : public Shape {
    // Adds no state. It exists to show that a stored class name brings back the derived class
    // where a Shape is asked for.
    DECLARE_SERIAL(Square)
};
IMPLEMENT_SERIAL(Square, Shape, 23)

class Unrelated : public CObject {
    // Can be found by name but is not a Shape, so loading it reaches the check of the kind and not
    // the failed lookup.
    DECLARE_SERIAL(Unrelated)
};
IMPLEMENT_SERIAL(Unrelated, CObject, 1)

namespace {

// A keyed store standing in for a registry or INI section: values as text, children by name.
class MapExchange : public CJQWPropExchange {
public:
    using Store = std::map<std::u16string, std::u16string>;

    // The store is held by reference and must outlive the exchange. That lets a saving and a
    // loading exchange, and the sections below them, share one map.
    MapExchange(bool loading, Store& store, std::u16string prefix = u"") : m_store(store), m_prefix(std::move(prefix))
    {
        m_bLoading = loading;
    }

    BOOL ExchangeValue(const WCHAR* name, WORD type, void* value, const void* defaultValue) override
    {
        const std::u16string key = m_prefix + name;
        if (IsStoring()) {
            // A default is not merely skipped: the entry is erased, or an older value would come
            // back on the next load.
            if (CanSkipAsDefault(type, value, defaultValue)) {
                m_store.erase(key);
                return TRUE;
            }
            if (type == jqwExchangeString)
                m_store[key] = static_cast<CString*>(value)->GetString();
            else if (type == jqwExchangeLong || type == jqwExchangeBool)
                m_store[key] = Number(*static_cast<LONG*>(value));
            else
                return FALSE;
            return TRUE;
        }
        auto found = m_store.find(key);
        // What a missing value means is left to the base class, which weighs the default and the
        // flag that permits it.
        if (found == m_store.end())
            return ApplyDefault(type, value, defaultValue);
        if (type == jqwExchangeString)
            *static_cast<CString*>(value) = found->second.c_str();
        else
            *static_cast<LONG*>(value) = LONG(std::stol(std::string(found->second.begin(), found->second.end())));
        return TRUE;
    }

    // A section is only a longer prefix in the same map: Id in section Control2 has the key
    // Control2\Id. The caller receives the new object and gives it up with InternalRelease.
    CJQWPropExchange* OpenChildSection(const WCHAR* name) override
    {
        auto* child = new MapExchange(IsLoading(), m_store, m_prefix + name + u"\\");
        // Passes the parent's settings on, so that a section follows the same rules as the
        // exchange it came from.
        child->InheritSettings(this);
        return child;
    }

private:
    static std::u16string Number(LONG v)
    {
        const std::string text = std::to_string(v);
        return std::u16string(text.begin(), text.end());
    }
    Store& m_store;
    std::u16string m_prefix;
};

// Rewinds before reading, since writing left the position at the end, and again afterwards, so
// that a loading archive opened next starts at the first byte.
std::vector<BYTE> Bytes(CMemFile& file)
{
    std::vector<BYTE> bytes(std::size_t(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), UINT(bytes.size()));
    file.SeekToBegin();
    return bytes;
}

} // namespace

TEST(PropExchange, DefaultsAreLeftOutOnSaveAndRestoredOnLoad)
{
    MapExchange::Store store { { u"Old", u"5" } };
    {
        MapExchange save(false, store);
        LONG equal = 7, other = 9;
        EXPECT_TRUE(ExchangeLong(&save, u"Old", equal, 7)); // removes the stored 5
        EXPECT_TRUE(ExchangeLong(&save, u"Other", other, 7));
    }
    EXPECT_EQ(store, (MapExchange::Store { { u"Other", u"9" } }));
    // Old was erased above, so its 7 can only come from the default.
    MapExchange load(true, store);
    LONG value = 0;
    EXPECT_TRUE(ExchangeLong(&load, u"Old", value, 7));
    EXPECT_EQ(value, 7);
    value = 1;
    // Without a default a missing value is a failure, and the variable keeps what it held.
    EXPECT_FALSE(ExchangeLongNoDefault(&load, u"Missing", value));
    EXPECT_EQ(value, 1);
    // Both default flags cleared: everything written, a missing value left alone.
    MapExchange all(false, store);
    all.m_bOmitDefaultOnSave = FALSE;
    LONG seven = 7;
    ExchangeLong(&all, u"Old", seven, 7);
    EXPECT_EQ(store[u"Old"], u"7");
    load.m_bUseDefaultOnLoad = FALSE;
    value = 3;
    EXPECT_FALSE(ExchangeLong(&load, u"Missing", value, 7));
    EXPECT_EQ(value, 3);
    // The schema equal to 23 is not stored; a missing one loads as 23.
    store.clear();
    MapExchange schemaSave(false, store);
    schemaSave.ExchangeSchema();
    EXPECT_TRUE(store.empty());
    MapExchange schemaLoad(true, store);
    // Set to something else first, so that the 23 below must come from ExchangeSchema.
    schemaLoad.SetSchema(5);
    schemaLoad.ExchangeSchema();
    EXPECT_EQ(schemaLoad.GetSchema(), 23u);
}

TEST(PropExchange, SameValueAndCopyRules)
{
    COleDateTime nullA, nullB, invalidA, invalidB;
    nullA.SetStatus(COleDateTime::null);
    nullB.SetStatus(COleDateTime::null);
    invalidA.SetStatus(COleDateTime::invalid);
    invalidB.SetStatus(COleDateTime::invalid);
    // Two null dates count as the same, but two invalid ones do not, so an invalid date is never
    // taken for its default.
    EXPECT_TRUE(CJQWPropExchange::IsSameValue(jqwExchangeDate, &nullA, &nullB));
    EXPECT_FALSE(CJQWPropExchange::IsSameValue(jqwExchangeDate, &invalidA, &invalidB));
    CString text(u"Abc");
    EXPECT_TRUE(CJQWPropExchange::IsSameValue(jqwExchangeString, &text, u"Abc"));
    // Texts are compared with regard to case.
    EXPECT_FALSE(CJQWPropExchange::IsSameValue(jqwExchangeString, &text, u"abc"));
    RECT a { 1, 2, 3, 4 }, b { 1, 2, 3, 4 };
    EXPECT_TRUE(CJQWPropExchange::IsSameValue(jqwExchangeRect, &a, &b));
    // A missing default is never equal to anything, so such a value is not left out on save.
    EXPECT_FALSE(CJQWPropExchange::IsSameValue(jqwExchangeLong, &a, nullptr));
    EXPECT_FALSE(CJQWPropExchange::IsSameValue(999, &a, &b));
    // The value is a pointer to the handle, while the source is plain characters. The copy is
    // allocated here and has to be freed with SysFreeString.
    BSTR handle = nullptr;
    EXPECT_TRUE(CJQWPropExchange::CopyValue(jqwExchangeBstr, &handle, u"copy"));
    EXPECT_EQ(std::u16string(handle), u"copy");
    EXPECT_EQ(SysStringLen(handle), 4u);
    EXPECT_TRUE(CJQWPropExchange::IsSameValue(jqwExchangeBstr, &handle, u"copy"));
    SysFreeString(handle);
    EXPECT_FALSE(CJQWPropExchange::CopyValue(jqwExchangeLong, &a, nullptr));
    EXPECT_EQ(GetExchangeValueSize(jqwExchangeDate), 12);
    // An unknown kind has size 0, which callers can use to recognise it.
    EXPECT_EQ(GetExchangeValueSize(77), 0);
}

TEST(PropExchange, BinaryAsLettersClassesObjectsAndSections)
{
    MapExchange::Store store;
    {
        MapExchange save(false, store);
        // Each byte becomes two letters counted from A, the low half first: 0x1F gives P (15) and
        // B (1), and 0xFF gives PP.
        BYTE block[2] = { 0x1F, 0xFF };
        BYTE* data = block;
        DWORD size = 2;
        EXPECT_TRUE(save.ExchangeBinary(u"Block", &data, &size));
        CObject* square = new Square;
        // Stores the name of the actual class, Square. The class passed in is only the base it
        // must belong to.
        EXPECT_TRUE(save.ExchangeObject(&square, RUNTIME_CLASS(Shape)));
        delete square;
        CJQWPropExchangeEnumerator* sections = save.CreateEnumerator(u"Control");
        // Start stores the 3 as Count, and the loop ends when NextSection has set position to
        // zero.
        DWORD position = sections->Start(3);
        std::vector<std::u16string> opened;
        while (position) {
            CJQWPropExchange* section = sections->NextSection(position);
            // The ids are 10, 11 and 12, so the third section, Control2, holds 12.
            LONG id = LONG(opened.size()) + 10;
            ExchangeLong(section, u"Id", id, 0);
            opened.push_back(u"x");
            section->InternalRelease();
        }
        delete sections;
        EXPECT_EQ(opened.size(), 3u);
    }
    EXPECT_EQ(store[u"Block"], u"PBPP");
    EXPECT_EQ(store[u"Class"], u"Square");
    EXPECT_EQ(store[u"Count"], u"3");
    EXPECT_EQ(store[u"Control2\\Id"], u"12");

    MapExchange load(true, store);
    // Null asks for a block allocated by the exchange, which is freed below with free.
    BYTE* block = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(load.ExchangeBinary(u"Block", &block, &size));
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(block[0], 0x1F);
    EXPECT_EQ(block[1], 0xFF);
    std::free(block);
    BYTE small[1];
    BYTE* into = small;
    // Now the buffer is the caller's, with room for one byte. The stored block has two and is
    // refused.
    DWORD capacity = 1;
    EXPECT_FALSE(load.ExchangeBinary(u"Block", &into, &capacity));
    // Three letters are a byte and a half, so the text cannot be a block.
    store[u"Odd"] = u"PPP";
    EXPECT_FALSE(load.ExchangeBinary(u"Odd", &into, &capacity));

    CObject* object = nullptr;
    EXPECT_TRUE(load.ExchangeObject(&object, RUNTIME_CLASS(Shape)));
    EXPECT_TRUE(object && object->IsKindOf(RUNTIME_CLASS(Square)));
    delete object;
    // The class exists but is no Shape. The refusal also has to reset the pointer, which still
    // holds the address of the object just deleted.
    store[u"Class"] = u"Unrelated";
    EXPECT_FALSE(load.ExchangeObject(&object, RUNTIME_CLASS(Shape)));
    EXPECT_EQ(object, nullptr);
    store[u"Class"] = u"NoSuchClass";
    EXPECT_FALSE(load.ExchangeObject(&object, RUNTIME_CLASS(Shape)));
    // With no class stored, the class asked for is created itself.
    store.erase(u"Class");
    EXPECT_TRUE(load.ExchangeObject(&object, RUNTIME_CLASS(Shape)));
    EXPECT_TRUE(object && object->GetRuntimeClass() == RUNTIME_CLASS(Shape));
    delete object;

    MapExchange::Store nothing;
    MapExchange empty(true, nothing);
    CJQWPropExchangeEnumerator none(&empty, u"Control");
    // No stored count gives position 0, so the usual loop over the sections would not run at all.
    EXPECT_EQ(none.Start(0), 0u);
}

TEST(PropExchange, NestedArchiveThroughAKeyedStore)
{
    MapExchange::Store store;
    Shape saved;
    saved.sides = 6;
    {
        MapExchange save(false, store);
        EXPECT_TRUE(ExchangeSerializedObject(&save, u"Nested", &saved));
    }
    // The low half of 6 is G and its high half A. The three zero bytes after it give six more A's.
    EXPECT_EQ(store[u"Nested"], u"GAAAAAAA"); // the four bytes of 6, as letters
    Shape loaded;
    MapExchange load(true, store);
    EXPECT_TRUE(ExchangeSerializedObject(&load, u"Nested", &loaded));
    EXPECT_EQ(loaded.sides, 6);
    // A LONG needs four bytes. The archive running out inside Serialize must come back as FALSE
    // and not as an exception.
    store[u"Nested"] = u"GA"; // one byte: the read runs out
    EXPECT_FALSE(ExchangeSerializedObject(&load, u"Nested", &loaded));
    EXPECT_FALSE(ExchangeSerializedObject(&load, u"Missing", &loaded));
}

TEST(PropExchangeArchive, StreamBytesAreExact)
{
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        save.ExchangeSchema();
        // 300 characters are too many for a length in one byte, which forces the longer form of
        // the text header.
        CString text(std::u16string(300, u'x').c_str());
        ExchangeString(&save, u"Ignored", text, u"");
        // Too large for a count of 16 bits, so the longer form of the count is used here too.
        save.StoreCount(70000);
        LONG number = 23; // equal to its default, written all the same
        ExchangeLong(&save, u"N", number, 23);
        RECT rect { 1, 2, 3, 4 };
        ExchangeRect(&save, u"R", rect, rect);
        const CRuntimeClass* shape = RUNTIME_CLASS(Shape);
        ExchangeClassValue(&save, u"C", &shape, nullptr);
    }
    const std::vector<BYTE> bytes = Bytes(file);
    // The schema comes first, as four marker bytes and the LONG 23. The text follows with its mark
    // for 16-bit characters, an FF for the longer length, and the length 0x012C, which is 300, low
    // byte first.
    std::vector<BYTE> expected = { 0xBF, 0xAD, 0xF0, 0x0F, 23, 0, 0, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0x2C, 0x01 };
    for (int i = 0; i < 300; ++i) {
        expected.push_back('x');
        expected.push_back(0);
    }
    // FF FF announces a 32-bit count, 0x00011170 or 70000. Then come the LONG 23 and the four
    // sides of the rectangle, with no names and nothing left out as a default.
    for (BYTE b : { 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00, 23, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0 })
        expected.push_back(b);
    // A new class: FFFF, its schema, the name's length and the name.
    for (BYTE b : std::initializer_list<BYTE> { 0xFF, 0xFF, 23, 0, 5, 0, 0x53, 0x68, 0x61, 0x70, 0x65 })
        expected.push_back(b);
    EXPECT_EQ(bytes, expected);

    CArchive archive(&file, CArchive::load);
    CJQWPropExchangeArchive load(archive);
    // A wrong number beforehand proves that the 23 below was read from the stream.
    load.SetSchema(1);
    load.ExchangeSchema();
    EXPECT_EQ(load.GetSchema(), 23u);
    CString text;
    // The name plays no part in a stream. The text is found because this is the second call, as it
    // was when saving.
    ExchangeString(&load, u"Ignored", text, u"");
    EXPECT_EQ(text.GetLength(), 300);
    EXPECT_EQ(load.LoadCount(), 70000u);
}

TEST(PropExchangeArchive, ADateVariantIsItsTypeThenTheDayValue)
{
    CMemFile file;
    VARIANT when;
    when.vt = VT_DATE;
    when.date = 39156.5;
    {
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        EXPECT_TRUE(save.ExchangeValue(u"When", jqwExchangeVariant, &when, nullptr));
    }
    // The type word 7 is VT_DATE, low byte first. The eight bytes of the double follow as they lie
    // in memory.
    std::vector<BYTE> expected = { 7, 0 };
    const BYTE* day = reinterpret_cast<const BYTE*>(&when.date);
    expected.insert(expected.end(), day, day + 8);
    EXPECT_EQ(Bytes(file), expected);

    CArchive archive(&file, CArchive::load);
    CJQWPropExchangeArchive load(archive);
    VARIANT back;
    EXPECT_TRUE(load.ExchangeValue(u"When", jqwExchangeVariant, &back, nullptr));
    EXPECT_EQ(back.vt, VT_DATE);
    EXPECT_EQ(back.date, 39156.5);
    EXPECT_TRUE(CJQWPropExchange::IsSameValue(jqwExchangeVariant, &back, &when));
    back.date += 1;
    EXPECT_FALSE(CJQWPropExchange::IsSameValue(jqwExchangeVariant, &back, &when));
}

// Number and text variants: the type word, then the value in the archive's own form.
TEST(PropExchangeArchive, VariantsAreTheirTypeThenTheirValue)
{
    // One variant and its expected bytes. The number serves the integer types and the text only
    // VT_BSTR.
    struct Case {
        VARTYPE vt;
        LONG number;
        const WCHAR* text;
        std::vector<BYTE> bytes;
    };
    // -2 as a short is 0xFFFE, stored as FE FF. The text ab is short enough for a length of one
    // byte, the 2 after the three mark bytes. An empty variant is its type word and nothing more.
    const Case cases[] = {
        { VT_I2, -2, nullptr, { 2, 0, 0xFE, 0xFF } },
        { VT_I4, 70000, nullptr, { 3, 0, 0x70, 0x11, 0x01, 0 } },
        { VT_BSTR, 0, u"ab", { 8, 0, 0xFF, 0xFE, 0xFF, 2, 'a', 0, 'b', 0 } },
        { VT_EMPTY, 0, nullptr, { 0, 0 } },
    };
    for (const Case& c : cases) {
        VARIANT value;
        value.vt = c.vt;
        if (c.vt == VT_I2)
            value.iVal = short(c.number);
        else if (c.vt == VT_BSTR)
            value.bstrVal = SysAllocString(c.text);
        else
            value.lVal = c.number;
        CMemFile file;
        {
            CArchive archive(&file, CArchive::store);
            CJQWPropExchangeArchive save(archive);
            EXPECT_TRUE(save.ExchangeValue(u"Value", jqwExchangeVariant, &value, nullptr));
        }
        EXPECT_EQ(Bytes(file), c.bytes) << c.vt;
        CArchive archive(&file, CArchive::load);
        CJQWPropExchangeArchive load(archive);
        // A variant that held a text before: its text goes, the stored value comes.
        VARIANT back;
        back.vt = VT_BSTR;
        back.bstrVal = SysAllocString(u"old");
        EXPECT_TRUE(load.ExchangeValue(u"Value", jqwExchangeVariant, &back, nullptr));
        EXPECT_EQ(back.vt, c.vt);
        EXPECT_TRUE(CJQWPropExchange::IsSameValue(jqwExchangeVariant, &back, &value)) << c.vt;
        // Both texts belong to the test: one was allocated by the load and the other by the test
        // itself.
        if (back.vt == VT_BSTR)
            SysFreeString(back.bstrVal);
        if (value.vt == VT_BSTR)
            SysFreeString(value.bstrVal);
    }
}

TEST(PropExchangeArchive, StreamWithoutMarkerIsSchema17AndObjectsResolve)
{
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        // 42 takes the place where the schema marker would stand and does not match it.
        // ExchangeSchema has to recognise this without using up the four bytes.
        archive << LONG(42);
    }
    file.SeekToBegin();
    {
        CArchive archive(&file, CArchive::load);
        CJQWPropExchangeArchive load(archive);
        load.ExchangeSchema();
        EXPECT_EQ(load.GetSchema(), 17u);
        LONG first = 0;
        ExchangeLong(&load, u"First", first, 0);
        EXPECT_EQ(first, 42); // nothing was consumed by the schema
    }

    // An object exchanged through the stream is mapped, so a later reference to it resolves.
    CMemFile objects;
    Square* square = new Square;
    square->sides = 4;
    {
        CArchive archive(&objects, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        CObject* object = square;
        save.ExchangeObject(&object, RUNTIME_CLASS(Shape));
        // The second time the archive writes only a reference to the object it already knows. That
        // works only if ExchangeObject registered it with this same archive.
        archive << static_cast<const CObject*>(square);
    }
    delete square;
    // Storing left the position at the end of the file, so it has to be set back before loading.
    objects.SeekToBegin();
    CArchive archive(&objects, CArchive::load);
    CJQWPropExchangeArchive load(archive);
    CObject* object = nullptr;
    ASSERT_TRUE(load.ExchangeObject(&object, RUNTIME_CLASS(Shape)));
    // Neither side called ExchangeSchema here, so this number was not read from a schema marker.
    EXPECT_EQ(load.GetSchema(), 23u);
    CObject* again = nullptr;
    archive >> again;
    // The same pointer and not a second copy, so there is one object and it is deleted once.
    EXPECT_EQ(again, object);
    delete object;
}

TEST(PropExchangeArchive, BinaryBlocksAreAsLargeAsTheBytesTheStreamCarries)
{
    // A block spanning several read steps comes back whole.
    std::vector<BYTE> large(200001);
    // i * 7 alone repeats every 256 bytes. Adding i / 251 breaks that up, so that chunks repeated
    // or put in the wrong order are noticed.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = BYTE(i * 7 + i / 251);
    CMemFile file;
    {
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive save(archive);
        BYTE* data = large.data();
        DWORD size = DWORD(large.size());
        ASSERT_TRUE(save.ExchangeBinary(u"Block", &data, &size));
    }
    {
        file.SeekToBegin();
        CArchive archive(&file, CArchive::load);
        CJQWPropExchangeArchive load(archive);
        BYTE* block = nullptr;
        DWORD size = 0;
        ASSERT_TRUE(load.ExchangeBinary(u"Block", &block, &size));
        ASSERT_EQ(size, large.size());
        EXPECT_EQ(std::vector<BYTE>(block, block + size), large);
        std::free(block);
    }

    // A count of nearly 4 GiB with ten bytes behind it: refused, and no block of that size was
    // ever taken (it would still be held here, handed back through `block`).
    CMemFile bomb;
    {
        CArchive archive(&bomb, CArchive::store);
        // Only the count is written by hand, without the bytes it promises. It is 16 short of the
        // largest 32-bit number.
        archive.WriteCount(0xFFFFFFF0u);
        const BYTE tail[10] = {};
        archive.Write(tail, sizeof(tail));
    }
    bomb.SeekToBegin();
    CArchive archive(&bomb, CArchive::load);
    CJQWPropExchangeArchive load(archive);
    BYTE* block = nullptr;
    DWORD size = 0;
    // malloc takes very large blocks as separate mappings, and hblkhd is the number of bytes in
    // them, so a block of nearly 4 GiB would show up here.
    const auto mappedBefore = mallinfo2().hblkhd;
    EXPECT_FALSE(load.ExchangeBinary(u"Block", &block, &size));
    EXPECT_EQ(block, nullptr);
    // The allowance of 1 GiB leaves room for other allocations and still lies far below the
    // announced size.
    EXPECT_LT(mallinfo2().hblkhd, mappedBefore + (std::size_t(1) << 30));
    std::free(block);
}
