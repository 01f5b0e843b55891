/*
 * Checks CJQWPropExchangeRegistry from both ends: what a loading exchange gives back, and the raw
 * values and keys a saving one leaves behind. The fixture gives each test its own registry folder
 * and root key. The raw checks and planted bad values go through the registry calls directly, so a
 * mistake shared by saving and loading would still show. Saving exchanges mostly live in a block
 * of their own, so they are destroyed before the result is inspected. By the time TearDown runs,
 * the exchanges of the test body are gone too, and it can count the keys left open.
 */
#include "toolkit/controls/persist/PropExchangeRegistry.h"

#include "platform/base/Registry.h"
#include "platform/framework/WinApp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

// Stands outside the unnamed namespace because the serialisation macros define functions for it.
// Its whole state is one LONG, so a nested round trip can be judged by a single number.
class Outline : public CObject {
    DECLARE_SERIAL(Outline)
public:
    LONG corners = 0;
    // One function serves both directions, so any field added here has to be read at the same
    // place in the order as it is written.
    void Serialize(CArchive& archive) override
    {
        if (archive.IsStoring())
            archive << corners;
        else
            archive >> corners;
    }
};
IMPLEMENT_SERIAL(Outline, CObject, 23)

namespace {

// A registry of its own in a temporary folder, with a root key for the exchanges under test.
class PropExchangeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable string. After the
        // call the same string holds the name of the folder that was created.
        std::string pattern = (std::filesystem::temp_directory_path() / "vornalt-persist-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        // Has to come before the first registry call, so that the keys below are made in the
        // temporary folder.
        SetRegistryFolderForTesting(m_folder + "/vornalt");
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt\\Test", 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &m_root, nullptr),
            ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // The root is closed first, so that any key still counted on the next line was left open
        // by an exchange or a helper.
        RegCloseKey(m_root);
        EXPECT_EQ(CountOpenRegistryKeys(), 0u);
        SetRegistryFolderForTesting("");
        std::error_code ignored;
        // The overload with an error code does not throw, so a folder that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(m_folder, ignored);
    }

    // The stored value as it lies in the registry.
    bool Stored(const char* path, const char* name, DWORD& type, std::vector<BYTE>& data)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(m_root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // With no buffer the first query reports only type and size. The vector is then made
        // exactly that large and the second query fills it, so data.size() is the stored length,
        // including the closing null of a text.
        bool found = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        if (found) {
            data.resize(size);
            found = RegQueryValueExA(key, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
        return found;
    }
    // Plants a value behind the back of the exchange, creating the key if needed. The size is
    // taken as given: a text must count its closing null, so "12" is passed as 3 bytes.
    void Put(const char* path, const char* name, DWORD type, const void* data, DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(m_root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Opens for reading and never creates, so that asking cannot bring the key into being.
    bool KeyExists(const char* path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(m_root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

    // The temporary folder itself. The registry lies in a subfolder of it, so removing this one
    // takes everything along.
    std::string m_folder;
    // Shared by the exchanges of a test but owned by the fixture, which closes it once, in
    // TearDown.
    HKEY m_root = nullptr;
};

// One field for each kind that has a registry form. Every field starts at zero or empty, so an
// untouched object also serves as the set of defaults.
struct Values {
    short shortValue = 0;
    LONG longValue = 0;
    BOOL boolValue = FALSE;
    BYTE byteValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    CString text;
    RECT rect {};
    SIZE size {};
};

// Saving and loading run through the same calls, and the direction comes from the exchange alone.
// A field equal to its zero default would be left out on save and prove nothing, so callers fill
// in other values.
void ExchangeAll(CJQWPropExchange& exchange, Values& v)
{
    const Values none;
    exchange.ExchangeValue(u"Short", jqwExchangeShort, &v.shortValue, &none.shortValue);
    exchange.ExchangeValue(u"Long", jqwExchangeLong, &v.longValue, &none.longValue);
    exchange.ExchangeValue(u"Bool", jqwExchangeBool, &v.boolValue, &none.boolValue);
    exchange.ExchangeValue(u"Byte", jqwExchangeByte, &v.byteValue, &none.byteValue);
    exchange.ExchangeValue(u"Float", jqwExchangeFloat, &v.floatValue, &none.floatValue);
    exchange.ExchangeValue(u"Double", jqwExchangeDouble, &v.doubleValue, &none.doubleValue);
    // The default of a text is passed as plain characters, while the value itself is a CString.
    exchange.ExchangeValue(u"Text", jqwExchangeString, &v.text, u"");
    exchange.ExchangeValue(u"Rect", jqwExchangeRect, &v.rect, &none.rect);
    exchange.ExchangeValue(u"Size", jqwExchangeSize, &v.size, &none.size);
}

TEST_F(PropExchangeRegistryTest, EveryStoredKindRoundTripsInItsRegistryForm)
{
    Values saved;
    saved.shortValue = -1;
    saved.longValue = -123456789;
    saved.boolValue = TRUE;
    // Above 127, so a load that treated the byte as signed would give -56.
    saved.byteValue = 200;
    saved.floatValue = 0.1234567f;
    saved.doubleValue = 3.141592653589793;
    // A line break, a backslash and quotes have to survive the way through the registry file
    // unchanged.
    saved.text = u"Line one\nC:\\path \"quoted\"";
    saved.rect = { -5, 10, 300, 400 };
    saved.size = { 640, -480 };
    {
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Bars\\Main");
        ExchangeAll(save, saved);
    }

    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Stored("Bars\\Main", "Short", type, data));
    EXPECT_EQ(type, REG_DWORD);
    // The short is widened without its sign: -1 is 0xFFFF and becomes the DWORD 65535, low byte
    // first. Loading must cut it back to 16 bits to get -1 again.
    EXPECT_EQ(data, (std::vector<BYTE> { 0xFF, 0xFF, 0x00, 0x00 }));
    ASSERT_TRUE(Stored("Bars\\Main", "Byte", type, data));
    EXPECT_EQ(data, (std::vector<BYTE> { 200, 0, 0, 0 }));
    ASSERT_TRUE(Stored("Bars\\Main", "Double", type, data));
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(data.size(), 8u);
    ASSERT_TRUE(Stored("Bars\\Main", "Rect", type, data));
    EXPECT_EQ(type, REG_SZ);
    // The text has 16 characters and the stored value 17 bytes, because the closing null is stored
    // too. The explicit length makes the expected string include it.
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("-5, 10, 300, 400", 17));
    ASSERT_TRUE(Stored("Bars\\Main", "Size", type, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), std::string("640, -480", 10));

    // Dropped from this process's cache by a folder switch: the values come back from the file.
    SetRegistryFolderForTesting(m_folder + "/vornalt");
    Values loaded;
    // Starts with a text so that the load has to replace it, not just append or leave it.
    loaded.text = u"stale";
    CJQWPropExchangeRegistry load(TRUE, m_root, u"Bars\\Main");
    ExchangeAll(load, loaded);
    EXPECT_EQ(loaded.shortValue, -1);
    EXPECT_EQ(loaded.longValue, -123456789);
    EXPECT_EQ(loaded.boolValue, TRUE);
    EXPECT_EQ(loaded.byteValue, 200);
    EXPECT_EQ(loaded.floatValue, 0.1234567f);
    EXPECT_EQ(loaded.doubleValue, 3.141592653589793);
    EXPECT_EQ(std::u16string(loaded.text.GetString()), std::u16string(saved.text.GetString()));
    // A RECT is four LONGs with no padding between them, so comparing the bytes compares the four
    // sides.
    EXPECT_TRUE(std::memcmp(&loaded.rect, &saved.rect, sizeof(RECT)) == 0);
    EXPECT_EQ(loaded.size.cx, 640);
    EXPECT_EQ(loaded.size.cy, -480);
}

TEST_F(PropExchangeRegistryTest, KindsWithoutARegistryFormAreRefusedBothWays)
{
    LONGLONG currency = 0;
    COleDateTime date(2007, 3, 15, 10, 20, 30);
    VARIANT variant {};
    variant.vt = VT_I4;
    variant.lVal = 7;
    {
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Odd");
        EXPECT_FALSE(save.ExchangeValue(u"Currency", jqwExchangeCurrency, &currency, nullptr));
        EXPECT_FALSE(save.ExchangeValue(u"Date", jqwExchangeDate, &date, nullptr));
        EXPECT_FALSE(save.ExchangeValue(u"Variant", jqwExchangeVariant, &variant, nullptr));
    }
    // A value now exists under this name, so the refusal below is about the kind and not about a
    // missing value.
    Put("Odd", "Date", REG_DWORD, "\1\0\0\0", 4);
    CJQWPropExchangeRegistry load(TRUE, m_root, u"Odd");
    const COleDateTime other(2000, 1, 1, 0, 0, 0);
    // A default is offered and still not applied: for a kind without a registry form the call
    // fails before defaults come into play.
    EXPECT_FALSE(load.ExchangeValue(u"Date", jqwExchangeDate, &date, &other));
    EXPECT_EQ(date.GetYear(), 2007); // untouched, no default
}

// Foreign data: what another program or an older version left, or nothing at all.
TEST_F(PropExchangeRegistryTest, MissingOrMistypedValuesGiveTheDefault)
{
    const LONG one = 1;
    // Readable as the number 12, but of the wrong registry type. The load goes by the type and
    // does not convert.
    Put("Foreign", "LongAsText", REG_SZ, "12", 3);
    Put("Foreign", "LongAsBinary", REG_BINARY, "\7\0\0\0\0\0\0\0", 8);
    // Eight bytes, the size of a double, where a float takes four.
    Put("Foreign", "FloatAsDouble", REG_BINARY, "\0\0\0\0\0\0\xf0\x3f", 8);
    Put("Foreign", "TextAsNumber", REG_DWORD, &one, 4);
    // A rectangle needs four numbers. With three, none of them may be used.
    Put("Foreign", "ThreeSides", REG_SZ, "1, 2, 3", 8);
    Put("Foreign", "HalfSize", REG_SZ, "7", 2);

    CJQWPropExchangeRegistry load(TRUE, m_root, u"Foreign");
    const LONG fallback = 42;
    for (const char16_t* name : { u"Missing", u"LongAsText", u"LongAsBinary" }) {
        // Zero differs from the default 42 and from the planted 12 and 7, so the result shows
        // which path was taken.
        LONG value = 0;
        // TRUE means that the variable was set, not that a stored value was found: the default
        // counts as success.
        EXPECT_TRUE(load.ExchangeValue(name, jqwExchangeLong, &value, &fallback));
        EXPECT_EQ(value, 42) << std::string(name, name + std::char_traits<char16_t>::length(name));
    }
    const float floatFallback = 2.5f;
    float real = 0;
    load.ExchangeValue(u"FloatAsDouble", jqwExchangeFloat, &real, &floatFallback);
    EXPECT_EQ(real, 2.5f);
    CString text;
    load.ExchangeValue(u"TextAsNumber", jqwExchangeString, &text, u"fallback");
    EXPECT_EQ(std::u16string(text.GetString()), u"fallback");
    const RECT rectFallback { 9, 9, 9, 9 };
    RECT rect {};
    load.ExchangeValue(u"ThreeSides", jqwExchangeRect, &rect, &rectFallback);
    // The first side would be 1 if the numbers were assigned while being parsed. All or nothing is
    // the rule.
    EXPECT_EQ(rect.left, 9);
    EXPECT_EQ(rect.bottom, 9);
    const SIZE sizeFallback { 3, 4 };
    SIZE size {};
    load.ExchangeValue(u"HalfSize", jqwExchangeSize, &size, &sizeFallback);
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 4);

    // Without permission to use defaults a missing value leaves the variable alone.
    load.m_bUseDefaultOnLoad = FALSE;
    LONG kept = 5;
    // The default is still passed, so it is the flag that decides here and not a null pointer.
    EXPECT_FALSE(load.ExchangeValue(u"Missing", jqwExchangeLong, &kept, &fallback));
    EXPECT_EQ(kept, 5);
}

TEST_F(PropExchangeRegistryTest, BlocksRoundTripAndAnOversizedStoredBlockIsRefused)
{
    // The pattern i * 7 runs through all 256 byte values before it repeats, so a shifted or cut
    // block does not compare equal.
    std::vector<BYTE> block(5000);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = BYTE(i * 7);
    {
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Blocks");
        BYTE* data = block.data();
        DWORD size = DWORD(block.size());
        EXPECT_TRUE(save.ExchangeBinary(u"Icons", &data, &size));
        DWORD empty = 0;
        // An empty block is stored as a value without bytes. That keeps it apart from a missing
        // one, which the loads below tell by success and failure.
        EXPECT_TRUE(save.ExchangeBinary(u"Empty", &data, &empty));
    }
    CJQWPropExchangeRegistry load(TRUE, m_root, u"Blocks");
    // A null pointer asks the exchange to allocate the block. It reports the length through size,
    // and the caller frees the block with free.
    BYTE* got = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(load.ExchangeBinary(u"Icons", &got, &size));
    EXPECT_EQ(std::vector<BYTE>(got, got + size), block);
    std::free(got);

    // A pointer that is not null is the caller's own buffer. Its size goes in as the capacity,
    // here 6000, and comes back as the stored length, 5000.
    std::vector<BYTE> fits(6000, 0xAA);
    BYTE* into = fits.data();
    size = DWORD(fits.size());
    ASSERT_TRUE(load.ExchangeBinary(u"Icons", &into, &size));
    EXPECT_EQ(size, 5000u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), fits.begin()));

    std::vector<BYTE> small(100, 0xAA);
    into = small.data();
    size = DWORD(small.size());
    EXPECT_FALSE(load.ExchangeBinary(u"Icons", &into, &size));
    EXPECT_EQ(small, std::vector<BYTE>(100, 0xAA)); // nothing written past or into it

    got = nullptr;
    EXPECT_FALSE(load.ExchangeBinary(u"Missing", &got, &size));
    EXPECT_EQ(got, nullptr);
    // Set to zero because size serves as input as well as output.
    size = 0;
    ASSERT_TRUE(load.ExchangeBinary(u"Empty", &got, &size));
    EXPECT_EQ(size, 0u);
    // free accepts null, so this holds whatever pointer an empty block comes with.
    std::free(got);
}

TEST_F(PropExchangeRegistryTest, DefaultsRemoveValuesAndClearingRemovesTheWholeSection)
{
    LONG value = 8;
    const LONG none = 0;
    {
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Layout");
        save.ExchangeValue(u"Width", jqwExchangeLong, &value, &none);
        // The child belongs to the caller and is given up with InternalRelease. Here that happens
        // before its parent is destroyed.
        CJQWPropExchange* child = save.OpenChildSection(u"Bar0");
        child->ExchangeValue(u"Width", jqwExchangeLong, &value, &none);
        child->InternalRelease();
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Stored("Layout", "Width", type, data));
    ASSERT_TRUE(Stored("Layout\\Bar0", "Width", type, data));

    {
        // Saving the default deletes what was there.
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Layout");
        LONG zero = 0;
        EXPECT_TRUE(save.ExchangeValue(u"Width", jqwExchangeLong, &zero, &none));
        // Looked up while the exchange is still open: the removal happens in the call itself and
        // does not wait for the destructor.
        EXPECT_FALSE(Stored("Layout", "Width", type, data));

        // Takes the key with everything below it, including the sub-key Bar0 that this exchange
        // never opened.
        save.ClearSection();
        EXPECT_TRUE(save.IsSectionEmptied());
        EXPECT_FALSE(KeyExists("Layout"));
        // The next value makes the key anew.
        LONG height = 3;
        EXPECT_TRUE(save.ExchangeValue(u"Height", jqwExchangeLong, &height, &none));
    }
    EXPECT_TRUE(Stored("Layout", "Height", type, data));
    // Making the section anew for Height brings back only the section's own key and not its former
    // children.
    EXPECT_FALSE(KeyExists("Layout\\Bar0"));
}

TEST_F(PropExchangeRegistryTest, SectionsCountsSchemaAndNestedObjects)
{
    Outline saved;
    saved.corners = 6;
    {
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Bars");
        // The schema is set first, because ExchangeSchema writes the number current at that
        // moment.
        save.SetSchema(24);
        save.ExchangeSchema();
        CJQWPropExchangeEnumerator* items = save.CreateEnumerator(u"Bar");
        // When saving, Start stores the number of items to come, and NextSection moves position on
        // until it is zero after the last one. Two items therefore give the sections Bar0 and
        // Bar1.
        DWORD position = items->Start(2);
        for (LONG index = 0; position; ++index) {
            CJQWPropExchange* section = items->NextSection(position);
            // Ids from 100 up differ from both the index and the default 0, so a section that was
            // mixed up or not found shows in the list.
            LONG id = 100 + index;
            ExchangeLong(section, u"Id", id, 0);
            section->InternalRelease();
        }
        delete items;
        // The object goes through a nested archive into a single binary value, with no section of
        // its own.
        EXPECT_TRUE(ExchangeSerializedObject(&save, u"Shape", &saved));
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Stored("Bars", "Count", type, data));
    EXPECT_EQ(type, REG_DWORD);
    ASSERT_TRUE(Stored("Bars", "Shape", type, data));
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_TRUE(Stored("Bars\\Bar1", "Id", type, data));

    CJQWPropExchangeRegistry load(TRUE, m_root, u"Bars");
    load.ExchangeSchema();
    EXPECT_EQ(load.GetSchema(), 24u);
    CJQWPropExchangeEnumerator* items = load.CreateEnumerator(u"Bar");
    // When loading, the argument is not the count. The number of items comes from the store, so 0
    // passed here still gives 2.
    DWORD position = items->Start(0);
    EXPECT_EQ(items->GetCount(), 2u);
    std::vector<LONG> ids;
    while (position) {
        CJQWPropExchange* section = items->NextSection(position);
        LONG id = 0;
        ExchangeLong(section, u"Id", id, 0);
        ids.push_back(id);
        section->InternalRelease();
    }
    delete items;
    EXPECT_EQ(ids, (std::vector<LONG> { 100, 101 }));
    Outline loaded;
    EXPECT_TRUE(ExchangeSerializedObject(&load, u"Shape", &loaded));
    EXPECT_EQ(loaded.corners, 6);
}

// A stored count is only as large as what the section holds: each item counted is a sub-key, a
// value or a byte of a value of it. A damaged or edited count never has a loader make (or create keys for) billions
// of items.
TEST_F(PropExchangeRegistryTest, ACountIsCutToWhatItsSectionHolds)
{
    const DWORD huge = 0xFFFFFFFF, ten = 10;
    Put("Bars", "Count", REG_DWORD, &huge, sizeof huge);
    for (const char* bar : { "Bars\\Bar0", "Bars\\Bar1" })
        Put(bar, "Id", REG_DWORD, &ten, sizeof ten);
    Put("Options", "Count", REG_DWORD, &huge, sizeof huge);
    Put("Options", "Item0", REG_DWORD, &ten, sizeof ten);
    Put("Bare", "Count", REG_DWORD, &ten, sizeof ten); // ten announced, only the count stored

    CJQWPropExchangeRegistry bars(TRUE, m_root, u"Bars");
    std::unique_ptr<CJQWPropExchangeEnumerator> items(bars.CreateEnumerator(u"Bar"));
    DWORD position = items->Start(0);
    EXPECT_LE(items->GetCount(), 2u + 4u); // two sub-keys, the four bytes of the count
    int walked = 0;
    // The bound of 16 makes the test fail quickly if the count is not cut, instead of opening
    // billions of sections.
    while (position && walked < 16) {
        items->NextSection(position)->InternalRelease();
        ++walked;
    }
    // Zero shows that the walk ended by itself and was not stopped by the bound.
    EXPECT_EQ(position, 0u);
    EXPECT_LE(walked, 6);

    CJQWPropExchangeRegistry options(TRUE, m_root, u"Options");
    // Four bytes of the count and four of Item0 make at most 8.
    EXPECT_LE(options.LoadCount(), 8u);
    CJQWPropExchangeRegistry bare(TRUE, m_root, u"Bare");
    // The ten announced items are cut to 4, the bytes of the count value itself.
    EXPECT_EQ(bare.LoadCount(), 4u);

    // Items may also be the bytes of one block (a table stored raw): each needs a byte of it.
    {
        CJQWPropExchangeRegistry save(FALSE, m_root, u"Keys");
        // Forty items of six bytes make 240 bytes. The genuine count 40 lies below the limit and
        // has to come back unchanged.
        const std::vector<BYTE> table(40 * 6, 0x11);
        save.StoreCount(40);
        EXPECT_EQ(save.StoreRawBytes(u"Data", table.data(), DWORD(table.size())), 240u);
    }
    CJQWPropExchangeRegistry keys(TRUE, m_root, u"Keys");
    EXPECT_EQ(keys.LoadCount(), 40u);
    Put("Keys", "Count", REG_DWORD, &huge, sizeof huge);
    CJQWPropExchangeRegistry damagedKeys(TRUE, m_root, u"Keys");
    // The damaged count is held to the 240 bytes of the table and the 4 of the count, 244
    // together.
    EXPECT_LE(damagedKeys.LoadCount(), 4u + 240u);
}

TEST_F(PropExchangeRegistryTest, LoadingCreatesTheKeyAndWithoutARootNothingIsStored)
{
    {
        // Neither level of the path exists yet, so opening has to create both.
        CJQWPropExchangeRegistry load(TRUE, m_root, u"Fresh\\Section");
        EXPECT_TRUE(load.OpenStore());
    }
    EXPECT_TRUE(KeyExists("Fresh\\Section"));

    // No application object exists in this test, so a null root leaves nothing to fall back on.
    CJQWPropExchangeRegistry none(FALSE, nullptr, u"Any");
    EXPECT_FALSE(none.OpenStore());
    LONG value = 3;
    // 3 differs from the default 0, so it would have to be written, and without a store that
    // fails.
    EXPECT_FALSE(ExchangeLong(&none, u"Value", value, 0));
    CJQWPropExchangeRegistry noneLoading(TRUE, nullptr, u"Any");
    // Loading without a store still succeeds, as the default 9 replaces the 3.
    EXPECT_TRUE(ExchangeLong(&noneLoading, u"Value", value, 9));
    EXPECT_EQ(value, 9);
}

TEST_F(PropExchangeRegistryTest, WithoutARootKeyTheApplicationsKeyIsTheRoot)
{
    {
        // The application object must live as long as the exchange that finds its root through it.
        // Both end with this block.
        CWinApp app(u"Lister");
        app.SetRegistryKey(u"Vornalt");
        CJQWPropExchangeRegistry save(FALSE, nullptr, u"Layout");
        LONG value = 7;
        EXPECT_TRUE(ExchangeLong(&save, u"Value", value, 0));
    }
    HKEY key = nullptr;
    // The path joins the registry key, the application's name and the section, and is looked up
    // from the user's root and not from m_root.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt\\Lister\\Layout", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD stored = 0, size = sizeof stored;
    EXPECT_EQ(RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size), ERROR_SUCCESS);
    EXPECT_EQ(stored, 7u);
    RegCloseKey(key);
}

// A section that cannot be opened (a missing key below a section opened for reading) has no store,
// and neither have its own sections: they read defaults and never the application's key.
TEST_F(PropExchangeRegistryTest, SectionsBelowASectionThatCannotOpenHaveNoStoreEither)
{
    CWinApp app(u"Lister");
    app.SetRegistryKey(u"Vornalt");
    HKEY appKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Vornalt\\Lister\\Controls", 0, nullptr, 0, KEY_WRITE,
                  nullptr, &appKey, nullptr),
        ERROR_SUCCESS);
    const DWORD seven = 7;
    // A decoy: a section wrongly falling back to the application's key would find this 7 as its
    // count.
    ASSERT_EQ(RegSetValueExA(appKey, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven),
        ERROR_SUCCESS);
    RegCloseKey(appKey);
    const DWORD one = 1;
    // The parent section has to exist, so that only the child is missing.
    Put("Layout", "Count", REG_DWORD, &one, sizeof one);

    CJQWPropExchangeRegistry load(TRUE, m_root, u"Layout");
    CJQWPropExchange* bar = load.OpenChildSection(u"Bar5"); // missing, and its parent is read-only
    EXPECT_FALSE(bar->OpenStore());
    // Opening a child yields an exchange object even below a section without a store. Whether
    // there is a store is only told by OpenStore.
    CJQWPropExchange* controls = bar->OpenChildSection(u"Controls");
    EXPECT_FALSE(controls->OpenStore());
    // 0 and not 7 shows that the application's key was not consulted.
    EXPECT_EQ(controls->LoadCount(), 0u);
    LONG value = 3;
    EXPECT_FALSE(ExchangeLongNoDefault(controls, u"Count", value));
    EXPECT_EQ(value, 3);
    // Released from the inside out: the child, then its parent, and load last when the test ends.
    controls->InternalRelease();
    bar->InternalRelease();
    // The failed attempts to open the section left no empty key behind.
    EXPECT_FALSE(KeyExists("Layout\\Bar5"));
}

} // namespace
