/*
 * Checks the INI settings exchange from both sides: the text it writes and the values it reads
 * back. Each test works on a settings.ini in a temporary folder of its own. Tests of the written
 * form save with one object and look at the entries through the profile functions, past the
 * exchange class. Tests of damaged or foreign input write the file by hand and expect the default,
 * a refusal or a reduced count.
 */
#include "toolkit/controls/persist/PropExchangeIniFile.h"
#include "platform/base/Com.h"

#include "platform/base/Profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

// The folder exists from SetUp to TearDown, but settings.ini only once a test or an exchange
// writes it.
class PropExchangeIniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vornalt-ini-XXXXXX").string();
        // mkdtemp replaces the six X in place, which is why it gets a writable string. A failure
        // here ends the test before a path is built from it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_file = CString(Utf8ToUtf16(m_folder + "/settings.ini").c_str());
    }
    void TearDown() override
    {
        std::error_code ignored;
        // The form with an error code does not throw, so a failed cleanup cannot hide the result
        // of the test.
        std::filesystem::remove_all(m_folder, ignored);
    }
    std::string Contents() const
    {
        std::ifstream in(m_folder + "/settings.ini");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::u16string Entry(const WCHAR* section, const WCHAR* key) const
    {
        WCHAR buffer[400] = {};
        GetPrivateProfileStringW(section, key, u"<none>", buffer, 400, m_file.GetString());
        return buffer;
    }
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so the text is in the file before the next read.
    void Write(const std::string& text) const { std::ofstream(m_folder + "/settings.ini") << text; }

    std::string m_folder;
    CString m_file;
};

TEST_F(PropExchangeIniFileTest, EveryTextKindRoundTripsInItsEntryForm)
{
    short shortValue = -1;
    LONG longValue = -123456;
    BOOL boolValue = TRUE;
    BYTE byteValue = 200;
    // One digit more than the entry keeps, so that the rounding shows.
    float floatValue = 0.1234567f;
    double doubleValue = 2.5;
    COleDateTime date(2007, 3, 15, 10, 20, 30);
    COleDateTime dayOnly(2007, 3, 15, 0, 0, 0);
    // 30 December 1899 is day 0 of the OLE date, so this value is a time without a date.
    COleDateTime timeOnly(1899, 12, 30, 6, 0, 0);
    // Holds each of the four characters that are escaped: backslash, line feed, tab and carriage
    // return.
    CString text(u"C:\\dir\nnext\tcol\r");
    RECT rect { -5, 10, 300, 400 };
    SIZE size { 640, 480 };
    {
        CJQWPropExchangeIniFile save(FALSE, nullptr, u"Bars");
        save.AssignFile(m_file.GetString());
        EXPECT_TRUE(save.ExchangeValue(u"Short", jqwExchangeShort, &shortValue, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Long", jqwExchangeLong, &longValue, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Bool", jqwExchangeBool, &boolValue, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Byte", jqwExchangeByte, &byteValue, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Float", jqwExchangeFloat, &floatValue, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Double", jqwExchangeDouble, &doubleValue, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Date", jqwExchangeDate, &date, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Day", jqwExchangeDate, &dayOnly, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Time", jqwExchangeDate, &timeOnly, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Text", jqwExchangeString, &text, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Rect", jqwExchangeRect, &rect, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Size", jqwExchangeSize, &size, nullptr));
        LONGLONG currency = 5;
        // Currency is a type this exchange refuses on storing; the check further down shows that
        // no entry is left behind either.
        EXPECT_FALSE(save.ExchangeValue(u"Currency", jqwExchangeCurrency, &currency, nullptr));
    }
    // The 16 bits of -1 are written as an unsigned number, 65535, and the load below must turn
    // them back into -1.
    EXPECT_EQ(Entry(u"Bars", u"Short"), u"65535");
    EXPECT_EQ(Entry(u"Bars", u"Float"), u"0.123457");
    // The day stands before the month: 15 March is 15-03.
    EXPECT_EQ(Entry(u"Bars", u"Date"), u"2007-15-03T10:20:30");
    EXPECT_EQ(Entry(u"Bars", u"Day"), u"2007-15-03");
    EXPECT_EQ(Entry(u"Bars", u"Time"), u"06:00:00");
    EXPECT_EQ(Entry(u"Bars", u"Text"), u"C:\\\\dir\\nnext\\tcol\\r");
    EXPECT_EQ(Entry(u"Bars", u"Rect"), u"-5, 10, 300, 400");
    EXPECT_EQ(Entry(u"Bars", u"Currency"), u"<none>");

    // A second object loads from the file, so nothing can come from the memory of the first.
    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Bars");
    load.AssignFile(m_file.GetString());
    short s = 0;
    LONG l = 0;
    BOOL b = FALSE;
    BYTE by = 0;
    float f = 0;
    double d = 0;
    COleDateTime dt, day, time;
    CString t;
    RECT r {};
    SIZE sz {};
    // The variables start with other values than those saved, so the comparisons below would
    // notice an entry that was not read.
    load.ExchangeValue(u"Short", jqwExchangeShort, &s, nullptr);
    load.ExchangeValue(u"Long", jqwExchangeLong, &l, nullptr);
    load.ExchangeValue(u"Bool", jqwExchangeBool, &b, nullptr);
    load.ExchangeValue(u"Byte", jqwExchangeByte, &by, nullptr);
    load.ExchangeValue(u"Float", jqwExchangeFloat, &f, nullptr);
    load.ExchangeValue(u"Double", jqwExchangeDouble, &d, nullptr);
    EXPECT_TRUE(load.ExchangeValue(u"Date", jqwExchangeDate, &dt, nullptr));
    EXPECT_TRUE(load.ExchangeValue(u"Day", jqwExchangeDate, &day, nullptr));
    EXPECT_TRUE(load.ExchangeValue(u"Time", jqwExchangeDate, &time, nullptr));
    load.ExchangeValue(u"Text", jqwExchangeString, &t, nullptr);
    load.ExchangeValue(u"Rect", jqwExchangeRect, &r, nullptr);
    load.ExchangeValue(u"Size", jqwExchangeSize, &sz, nullptr);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(l, -123456);
    EXPECT_EQ(b, TRUE);
    EXPECT_EQ(by, 200);
    EXPECT_FLOAT_EQ(f, 0.123457f); // six significant digits
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(dt.GetYear(), 2007);
    EXPECT_EQ(dt.GetMonth(), 3);
    EXPECT_EQ(dt.GetDay(), 15);
    EXPECT_EQ(dt.GetSecond(), 30);
    EXPECT_EQ(DATE(day), DATE(dayOnly));
    // Six hours are 6 / 24 = 0.25 of a day.
    EXPECT_DOUBLE_EQ(DATE(time), 0.25);
    EXPECT_EQ(std::u16string(t.GetString()), std::u16string(text.GetString()));
    EXPECT_EQ(r.right, 300);
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(sz.cy, 480);
}

TEST_F(PropExchangeIniFileTest, BackslashesBeforeEscapeLettersSurviveTheRoundTrip)
{
    // A backslash written before n, r or t must not come back as a line break or a tab.
    struct Case {
        // Written without doubling, C:\new would be read back as "C:", a line feed and "ew". In
        // the fourth case a real backslash meets a real line feed: stored as two backslashes, a
        // backslash and an n, it must be read pair by pair from the left.
        const char16_t* text;
        const char16_t* stored;
    } cases[] = {
        { u"C:\\new", u"C:\\\\new" },
        { u"C:\\temp\\rates\\table", u"C:\\\\temp\\\\rates\\\\table" },
        { u"\\\\server\\tools\\", u"\\\\\\\\server\\\\tools\\\\" },
        { u"ends with \\\n", u"ends with \\\\\\n" },
        { u"\\n is two letters", u"\\\\n is two letters" },
    };
    int i = 0;
    for (const Case& c : cases) {
        // The keys run Text0, Text1 and so on, so the cases share a section without overwriting
        // each other.
        const CString key = CString(u"Text") + CString(std::to_string(i++).c_str());
        CString text(c.text);
        {
            CJQWPropExchangeIniFile save(FALSE, nullptr, u"Paths");
            save.AssignFile(m_file.GetString());
            EXPECT_TRUE(save.ExchangeValue(key, jqwExchangeString, &text, nullptr));
        }
        // The stored form is checked on its own, because two errors that cancel out would still
        // pass the round trip.
        EXPECT_EQ(Entry(u"Paths", key.GetString()), std::u16string(c.stored));
        CJQWPropExchangeIniFile load(TRUE, nullptr, u"Paths");
        load.AssignFile(m_file.GetString());
        CString back;
        EXPECT_TRUE(load.ExchangeValue(key, jqwExchangeString, &back, nullptr));
        EXPECT_EQ(std::u16string(back.GetString()), std::u16string(c.text));
    }
}

TEST_F(PropExchangeIniFileTest, VariantsAreKeptAsTheirTextAndComeBackAsTextVariants)
{
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = -42;
    VARIANT small;
    small.vt = VT_I2;
    small.iVal = 7;
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"Standard bar");
    // Gets no type and no value, to show that a variant without content is refused and leaves no
    // entry.
    VARIANT nothing;
    {
        CJQWPropExchangeIniFile save(FALSE, nullptr, u"Values");
        save.AssignFile(m_file.GetString());
        EXPECT_TRUE(save.ExchangeValue(u"Number", jqwExchangeVariant, &number, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Small", jqwExchangeVariant, &small, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Text", jqwExchangeVariant, &text, nullptr));
        EXPECT_FALSE(save.ExchangeValue(u"Nothing", jqwExchangeVariant, &nothing, nullptr));
    }
    // The string belongs to the test, which frees it once the saving is done.
    SysFreeString(text.bstrVal);
    EXPECT_EQ(Entry(u"Values", u"Number"), u"-42");
    EXPECT_EQ(Entry(u"Values", u"Small"), u"7");
    EXPECT_EQ(Entry(u"Values", u"Text"), u"Standard bar");
    EXPECT_EQ(Entry(u"Values", u"Nothing"), u"<none>");

    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Values");
    load.AssignFile(m_file.GetString());
    VARIANT back;
    EXPECT_TRUE(load.ExchangeValue(u"Number", jqwExchangeVariant, &back, nullptr));
    // The type of the number is not kept: a VT_I4 of -42 comes back as the text "-42". The test
    // stops here on another type, since bstrVal means something only for VT_BSTR.
    ASSERT_EQ(back.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(back.bstrVal), u"-42");
    EXPECT_TRUE(load.ExchangeValue(u"Text", jqwExchangeVariant, &back, nullptr));
    ASSERT_EQ(back.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(back.bstrVal), u"Standard bar");
    SysFreeString(back.bstrVal);
}

TEST_F(PropExchangeIniFileTest, DateVariantsAreWrittenAsDateTextAndDateTextComesBackAsADate)
{
    VARIANT when;
    when.vt = VT_DATE;
    when.date = DATE(COleDateTime(2007, 3, 15, 10, 20, 30));
    VARIANT morning;
    morning.vt = VT_DATE;
    // A quarter of a day with day 0: 06:00:00, written without a date.
    morning.date = 0.25;
    VARIANT clock;
    clock.vt = VT_BSTR;
    // This one is saved as text, not as a date. It comes back as VT_DATE all the same, because
    // loading goes by what the text looks like.
    clock.bstrVal = SysAllocString(u"10:20");
    {
        CJQWPropExchangeIniFile save(FALSE, nullptr, u"Dates");
        save.AssignFile(m_file.GetString());
        EXPECT_TRUE(save.ExchangeValue(u"When", jqwExchangeVariant, &when, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Morning", jqwExchangeVariant, &morning, nullptr));
        EXPECT_TRUE(save.ExchangeValue(u"Clock", jqwExchangeVariant, &clock, nullptr));
    }
    SysFreeString(clock.bstrVal);
    EXPECT_EQ(Entry(u"Dates", u"When"), u"2007-15-03T10:20:30");
    EXPECT_EQ(Entry(u"Dates", u"Morning"), u"06:00:00");

    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Dates");
    load.AssignFile(m_file.GetString());
    const struct {
        const char16_t* key;
        // The expected day as a fraction. For 10:20 that is (10 * 60 + 20) * 60 = 37200 seconds of
        // 86400, about 0.4306.
        double day;
    } cases[] = { { u"When", when.date }, { u"Morning", 0.25 }, { u"Clock", (10 * 60 + 20) * 60 / 86400.0 } };
    for (const auto& c : cases) {
        VARIANT back;
        EXPECT_TRUE(load.ExchangeValue(c.key, jqwExchangeVariant, &back, nullptr));
        // The key is narrowed character by character for the message, which works because these
        // keys are plain ASCII.
        ASSERT_EQ(back.vt, VT_DATE) << std::string(c.key, c.key + std::char_traits<char16_t>::length(c.key));
        // The tolerance is half a second, as the text keeps whole seconds while the date is a
        // double.
        EXPECT_NEAR(back.date, c.day, 1.0 / 86400 / 2);
    }
}

TEST_F(PropExchangeIniFileTest, MissingEmptyOrUnreadableEntriesGiveTheDefault)
{
    // Each entry but the last is there but unusable: empty, a rectangle with three sides, a size
    // with one number, a word for a date. The last has a backslash and an n, which must load as a
    // line feed.
    Write("[Foreign]\nEmpty=\nThreeSides=1, 2, 3\nHalfSize=7\nWhen=yesterday\nEscaped=a\\nb\n");
    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Foreign");
    load.AssignFile(m_file.GetString());
    CString text;
    // An entry that is present but empty counts as missing, so the default applies.
    load.ExchangeValue(u"Empty", jqwExchangeString, &text, u"fallback");
    EXPECT_EQ(std::u16string(text.GetString()), u"fallback");
    const LONG fallback = 42;
    LONG number = 0;
    load.ExchangeValue(u"Missing", jqwExchangeLong, &number, &fallback);
    EXPECT_EQ(number, 42);
    const RECT rectFallback { 9, 9, 9, 9 };
    RECT rect {};
    load.ExchangeValue(u"ThreeSides", jqwExchangeRect, &rect, &rectFallback);
    // The default replaces the rectangle as a whole; the sides that could be read, 1, 2 and 3, are
    // not kept.
    EXPECT_EQ(rect.left, 9);
    const SIZE sizeFallback { 3, 4 };
    SIZE size {};
    load.ExchangeValue(u"HalfSize", jqwExchangeSize, &size, &sizeFallback);
    EXPECT_EQ(size.cx, 3);
    COleDateTime date(2001, 1, 1, 0, 0, 0);
    // With no default given the load reports FALSE and the date keeps its earlier value.
    EXPECT_FALSE(load.ExchangeValue(u"When", jqwExchangeDate, &date, nullptr));
    EXPECT_EQ(date.GetYear(), 2001);
    load.ExchangeValue(u"Escaped", jqwExchangeString, &text, u"");
    EXPECT_EQ(std::u16string(text.GetString()), u"a\nb");
}

TEST_F(PropExchangeIniFileTest, LongEntriesBlocksSectionsDefaultsAndClearing)
{
    const CString longText(std::u16string(1000, u'x').c_str());
    std::vector<BYTE> block { 0, 1, 0xAB, 0xFF };
    LONG width = 8;
    // Serves as the default for Width: 8 differs from it and is written, the 0 saved later equals
    // it and is left out.
    const LONG none = 0;
    {
        CJQWPropExchangeIniFile save(FALSE, nullptr, u"Layout");
        save.AssignFile(m_file.GetString());
        // The cast is needed because ExchangeValue takes one non-const pointer for loading and
        // storing alike.
        save.ExchangeValue(u"Long", jqwExchangeString, const_cast<CString*>(&longText), u"");
        BYTE* data = block.data();
        DWORD size = DWORD(block.size());
        EXPECT_TRUE(save.ExchangeBinary(u"Block", &data, &size));
        CJQWPropExchange* child = save.OpenChildSection(u"Bar0");
        child->ExchangeValue(u"Width", jqwExchangeLong, &width, &none);
        // A child from OpenChildSection is given back with InternalRelease, not with delete.
        child->InternalRelease();
        // Contents is read before Write empties the file, so the earlier entries stay and the
        // foreign section follows them.
        Write(Contents() + "[Layouts]\nKeep=1\n");
    }
    // Each byte becomes two letters from A for 0 to P for 15, the low half first: 0x00 is AA, 0x01
    // is BA, 0xAB is LK and 0xFF is PP.
    EXPECT_EQ(Entry(u"Layout", u"Block"), u"AABALKPP");
    EXPECT_EQ(Entry(u"Layout\\Bar0", u"Width"), u"8");

    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Layout");
    load.AssignFile(m_file.GetString());
    CString text;
    load.ExchangeValue(u"Long", jqwExchangeString, &text, u"");
    // The full length shows that loading an entry does not stop at a small fixed buffer.
    EXPECT_EQ(text.GetLength(), 1000);
    // The null pointer asks ExchangeBinary to allocate the block, which the test then has to free.
    BYTE* got = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(load.ExchangeBinary(u"Block", &got, &size));
    EXPECT_EQ(std::vector<BYTE>(got, got + size), block);
    std::free(got);

    CJQWPropExchangeIniFile save(FALSE, nullptr, u"Layout");
    save.AssignFile(m_file.GetString());
    LONG zero = 0;
    CJQWPropExchange* child = save.OpenChildSection(u"Bar0");
    // Saving the default succeeds and also removes the 8 written before; otherwise the next load
    // would bring the old width back.
    EXPECT_TRUE(child->ExchangeValue(u"Width", jqwExchangeLong, &zero, &none));
    child->InternalRelease();
    EXPECT_EQ(Entry(u"Layout\\Bar0", u"Width"), u"<none>");

    save.ClearSection();
    EXPECT_EQ(Entry(u"Layout", u"Block"), u"<none>");
    EXPECT_EQ(Entry(u"Layouts", u"Keep"), u"1"); // a name that only begins the same stays
}

TEST_F(PropExchangeIniFileTest, ABlockWithLettersOutsideAToPIsRefused)
{
    // One fault in each entry: Z lies beyond P, the small letters are outside the range, and three
    // letters leave half a byte over.
    Write("[Layout]\nBlock=AABZ\nLower=aaba\nOdd=AAB\n");
    for (const char16_t* name : { u"Block", u"Lower", u"Odd" }) {
        CJQWPropExchangeIniFile load(TRUE, nullptr, u"Layout");
        load.AssignFile(m_file.GetString());
        BYTE* got = nullptr;
        DWORD size = 0;
        EXPECT_FALSE(load.ExchangeBinary(name, &got, &size)) << Utf16ToUtf8(name);
        // A refused block leaves the pointer null, so there is nothing to free.
        EXPECT_EQ(got, nullptr);
    }
}

TEST_F(PropExchangeIniFileTest, WithoutAFileATemporaryOneIsMadeAndDeleted)
{
    CString temporary;
    {
        CJQWPropExchangeIniFile save(FALSE, nullptr, u"Scratch");
        LONG value = 5;
        // No AssignFile comes before this, so the exchange has to make a file by itself; its name
        // is asked for only afterwards.
        EXPECT_TRUE(ExchangeLong(&save, u"Value", value, 0));
        temporary = save.GetFileName();
        ASSERT_FALSE(temporary.IsEmpty());
        EXPECT_TRUE(std::filesystem::exists(Utf16ToUtf8(temporary.GetString())));
    }
    // The object ended with the block above, and its file must be gone with it.
    EXPECT_FALSE(std::filesystem::exists(Utf16ToUtf8(temporary.GetString())));
}

} // namespace

TEST_F(PropExchangeIniFileTest, NumbersOutOfRangeGiveTheDefaultAndTimesMustBeTimesOfADay)
{
    // Each number here sits at or beyond a limit of its type, mostly with an acceptable neighbour
    // such as 256 and 255 for a byte. The times and dates do the same for hours, seconds and the
    // year.
    Write("[Hostile]\n"
          "Wide=99999999999\nHuge=99999999999999999999999\nUnsigned=4294967295\nLowest=-2147483648\n"
          "Below=-2147483649\nShort=70000\nShortUnsigned=65535\nByte=256\nByteUnsigned=255\n"
          "Rect=99999999999, 1, 2, 3\nNegativeRect=1, -99999999999, 2, 3\nHexRect=0x10, -5, 3, 4\n"
          "Size=1, 99999999999\nGoodSize=640, 480\n"
          "Time=99:99:99\nMidnight=24:00:00\nLate=23:59:59\nLateDate=2007-15-03T23:59:60\n"
          "WideDate=99999-15-03\nBigFloat=-1e99\nBigDouble=1e999\nSmallFloat=3.0e38\n");
    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Hostile");
    load.AssignFile(m_file.GetString());
    struct LongCase {
        const char16_t* name;
        LONG expected;
    };
    const LONG fallback = 7;
    // Wide exceeds 32 bits and Huge even 64. 4294967295 is accepted as the unsigned form of -1,
    // while one below the lowest long gives the default. The lowest long is written as a
    // subtraction because 2147483648 does not fit an int.
    for (const LongCase& c : { LongCase { u"Wide", 7 }, LongCase { u"Huge", 7 }, LongCase { u"Unsigned", -1 },
             LongCase { u"Lowest", LONG(-2147483647 - 1) }, LongCase { u"Below", 7 } }) {
        LONG value = 0;
        load.ExchangeValue(c.name, jqwExchangeLong, &value, &fallback);
        EXPECT_EQ(value, c.expected) << Utf16ToUtf8(c.name);
    }
    const short shortFallback = 3;
    short s = 0;
    // 70000 fits neither a signed nor an unsigned 16-bit number and gives the default, while 65535
    // is taken as the unsigned form of -1.
    load.ExchangeValue(u"Short", jqwExchangeShort, &s, &shortFallback);
    EXPECT_EQ(s, 3);
    load.ExchangeValue(u"ShortUnsigned", jqwExchangeShort, &s, &shortFallback);
    EXPECT_EQ(s, -1);
    const BYTE byteFallback = 9;
    BYTE b = 0;
    // 256 is one more than a byte can hold. Cutting it to its low 8 bits would give 0, so the 9
    // shows that the default was used.
    load.ExchangeValue(u"Byte", jqwExchangeByte, &b, &byteFallback);
    EXPECT_EQ(b, 9);
    load.ExchangeValue(u"ByteUnsigned", jqwExchangeByte, &b, &byteFallback);
    EXPECT_EQ(b, 255);

    const float floatFallback = 1.5f;
    float f = 0;
    // -1e99 is a valid double but lies outside the range of a float, so it must not come back as
    // infinity.
    load.ExchangeValue(u"BigFloat", jqwExchangeFloat, &f, &floatFallback);
    EXPECT_EQ(f, 1.5f);
    // A value just below the largest float, about 3.4e38, must still be accepted.
    load.ExchangeValue(u"SmallFloat", jqwExchangeFloat, &f, &floatFallback);
    EXPECT_FLOAT_EQ(f, 3.0e38f);
    const double doubleFallback = 2.5;
    double d = 0;
    // The largest double is about 1.8e308, so 1e999 has no finite value.
    load.ExchangeValue(u"BigDouble", jqwExchangeDouble, &d, &doubleFallback);
    EXPECT_EQ(d, 2.5);

    const RECT rectFallback { 9, 9, 9, 9 };
    // One side out of range refuses the whole rectangle. In the second entry the first side is a
    // good 1, yet left must be the 9 of the default.
    for (const char16_t* name : { u"Rect", u"NegativeRect" }) {
        RECT rect {};
        load.ExchangeValue(name, jqwExchangeRect, &rect, &rectFallback);
        EXPECT_EQ(rect.left, 9) << Utf16ToUtf8(name);
        EXPECT_EQ(rect.top, 9) << Utf16ToUtf8(name);
    }
    RECT hex {};
    // Sides may be written in hexadecimal: 0x10 is 16.
    ASSERT_TRUE(load.ExchangeValue(u"HexRect", jqwExchangeRect, &hex, &rectFallback));
    EXPECT_EQ(hex.left, 16);
    EXPECT_EQ(hex.top, -5);
    EXPECT_EQ(hex.bottom, 4);
    const SIZE sizeFallback { 3, 4 };
    SIZE size {};
    load.ExchangeValue(u"Size", jqwExchangeSize, &size, &sizeFallback);
    // The width 1 could be read, but it is dropped together with the height that does not fit.
    EXPECT_EQ(size.cx, 3);
    EXPECT_EQ(size.cy, 4);
    load.ExchangeValue(u"GoodSize", jqwExchangeSize, &size, &sizeFallback);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 480);

    // Hour 99, hour 24, second 60 and a year of five digits: none is a time of day or a date the
    // exchange accepts.
    for (const char16_t* name : { u"Time", u"Midnight", u"LateDate", u"WideDate" }) {
        // A new date for each entry, so that the year 2001 below proves this load left it alone.
        COleDateTime date(2001, 1, 1, 0, 0, 0);
        EXPECT_FALSE(load.ExchangeValue(name, jqwExchangeDate, &date, nullptr)) << Utf16ToUtf8(name);
        EXPECT_EQ(date.GetYear(), 2001) << Utf16ToUtf8(name);
    }
    COleDateTime late;
    // 23:59:59 is the last second of a day and must pass, which fixes the upper limit from the
    // other side.
    ASSERT_TRUE(load.ExchangeValue(u"Late", jqwExchangeDate, &late, nullptr));
    EXPECT_EQ(late.GetHour(), 23);
    EXPECT_EQ(late.GetSecond(), 59);
}

TEST_F(PropExchangeIniFileTest, ACountIsCutToTheLinesTheFileHas)
{
    // Eight lines: no count read here may go beyond them, however it is written.
    Write("[Bars]\nCount=-1\n[Bars\\Item]\nCount=4294967295\n[Bars\\Two]\nCount=2\n[Bars\\Big]\nCount=2000000000\n");
    CJQWPropExchangeIniFile load(TRUE, nullptr, u"Bars");
    load.AssignFile(m_file.GetString());
    // -1 would be 4294967295 as an unsigned count. The limit of 9 is the eight lines of the file
    // with one to spare.
    EXPECT_LE(load.LoadCount(), 9u);
    // Cutting must not turn the count into zero.
    EXPECT_GE(load.LoadCount(), 1u);
    struct Case {
        const char16_t* section;
        // The highest count accepted for the section. Two is below the number of lines and so
        // keeps its own value as the limit.
        DWORD most;
    };
    for (const Case& c : { Case { u"Item", 9 }, Case { u"Two", 2 }, Case { u"Big", 9 } }) {
        CJQWPropExchange* child = load.OpenChildSection(c.section);
        const DWORD_PTR count = child->LoadCount();
        EXPECT_LE(count, c.most) << Utf16ToUtf8(c.section);
        // The enumerator belongs to the test, which is why a unique_ptr takes it.
        std::unique_ptr<CJQWPropExchangeEnumerator> items(child->CreateEnumerator(u"Item"));
        items->Start(0);
        // The enumerator must work with the same reduced count as LoadCount, or a loop over the
        // items would still run to the number in the file.
        EXPECT_EQ(items->GetCount(), DWORD(count)) << Utf16ToUtf8(c.section);
        child->InternalRelease();
    }
    CJQWPropExchange* two = load.OpenChildSection(u"Two");
    // The loop above only sets an upper limit; this makes sure that an honest count comes through
    // unchanged.
    EXPECT_EQ(two->LoadCount(), 2u);
    two->InternalRelease();
}
