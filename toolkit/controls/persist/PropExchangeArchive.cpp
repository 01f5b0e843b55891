/*
 * Saves and loads settings as consecutive values in an archive, whose own direction decides
 * whether a call writes or reads. Names and defaults are ignored, so a value is found by its
 * position alone and a loader has to repeat the saver's calls with the same type codes. Child
 * sections wrap the same archive and therefore share its position. The schema has to be exchanged
 * before the values that depend on it, because it lies ahead of them in the stream.
 */
#include "toolkit/controls/persist/PropExchangeArchive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

IMPLEMENT_DYNAMIC(CJQWPropExchangeArchive, CJQWPropExchange)

namespace {
constexpr DWORD kSchemaMarker = 0x0FF0ADBF;
constexpr UINT kSchemaWithoutMarker = 17;

// T must be the type that value really points to, as the cast is unchecked; it also picks the
// archive operator and with it the stored form.
template <class T>
void Exchange(CArchive& archive, void* value)
{
    T& v = *static_cast<T*>(value);
    if (archive.IsStoring())
        archive << v;
    else
        archive >> v;
}
} // namespace

CJQWPropExchangeArchive::CJQWPropExchangeArchive(CArchive& archive) : m_archive(archive)
{
    m_bLoading = archive.IsLoading();
}

// The type code itself is not written, so a loader passing a different one can read the wrong
// number of bytes and shift whatever follows. The result is TRUE even for a code without a case.
BOOL CJQWPropExchangeArchive::ExchangeValue(const WCHAR*, WORD type, void* value, const void*)
{
    switch (type) {
    case jqwExchangeShort: Exchange<short>(m_archive, value); break;
    case jqwExchangeLong:
    case jqwExchangeBool: Exchange<LONG>(m_archive, value); break;
    case jqwExchangeFloat: Exchange<float>(m_archive, value); break;
    case jqwExchangeDouble: Exchange<double>(m_archive, value); break;
    case jqwExchangeCurrency: {
        // Low 32 bits, then high 32 bits: the little-endian 64-bit value.
        Exchange<LONGLONG>(m_archive, value);
        break;
    }
    case jqwExchangeDate: {
        auto& date = *static_cast<COleDateTime*>(value);
        if (IsStoring()) {
            m_archive << LONG(date.GetStatus()) << double(DATE(date));
        } else {
            LONG status = 0;
            double day = 0;
            m_archive >> status >> day;
            // Building the date from the day sets a status of its own, so the stored status has to
            // be applied afterwards.
            date = COleDateTime(day);
            date.SetStatus(COleDateTime::DateTimeStatus(status));
        }
        break;
    }
    case jqwExchangeVariant: {
        auto& variant = *static_cast<VARIANT*>(value);
        if (IsStoring()) {
            // The tag goes first so that the loader knows what follows. A kind outside the four
            // below stores its tag alone and comes back with that tag and zeroed contents.
            m_archive << WORD(variant.vt);
            if (variant.vt == VT_I2)
                m_archive << variant.iVal;
            else if (variant.vt == VT_I4)
                m_archive << variant.lVal;
            else if (variant.vt == VT_DATE)
                m_archive << variant.date;
            else if (variant.vt == VT_BSTR)
                m_archive << CString(variant.bstrVal);
            break;
        }
        WORD vt = 0;
        m_archive >> vt;
        // The old text is freed before the clearing below wipes out its pointer.
        if (variant.vt == VT_BSTR)
            SysFreeString(variant.bstrVal);
        // Every byte of the value cleared: a text read below never starts from a stale pointer.
        std::memset(static_cast<void*>(&variant), 0, sizeof variant);
        variant.vt = vt;
        if (vt == VT_I2) {
            m_archive >> variant.iVal;
        } else if (vt == VT_I4) {
            m_archive >> variant.lVal;
        } else if (vt == VT_DATE) {
            m_archive >> variant.date;
        } else if (vt == VT_BSTR) {
            CString text;
            m_archive >> text;
            variant.bstrVal = SysAllocString(text.GetString());
        }
        break;
    }
    case jqwExchangeByte: Exchange<BYTE>(m_archive, value); break;
    case jqwExchangeString: Exchange<CString>(m_archive, value); break;
    case jqwExchangeRect: {
        auto& rect = *static_cast<RECT*>(value);
        for (LONG* side : { &rect.left, &rect.top, &rect.right, &rect.bottom })
            Exchange<LONG>(m_archive, side);
        break;
    }
    case jqwExchangeSize: {
        auto& size = *static_cast<SIZE*>(value);
        Exchange<LONG>(m_archive, &size.cx);
        Exchange<LONG>(m_archive, &size.cy);
        break;
    }
    default: break; // counted strings and unknown codes are not in the stream
    }
    return TRUE;
}

BOOL CJQWPropExchangeArchive::ExchangeBinary(const WCHAR*, BYTE** data, DWORD* size)
{
    if (IsStoring()) {
        m_archive.WriteCount(*size);
        m_archive.Write(*data, *size);
        return TRUE;
    }
    const DWORD stored = DWORD(m_archive.ReadCount());
    // For a caller's buffer, *size is the capacity on entry and the stored length after the read.
    if (*data) {
        if (*size < stored)
            return FALSE;
        const UINT got = m_archive.Read(*data, stored);
        *size = stored;
        return got == stored;
    }
    // A block of our own, grown as the bytes arrive: the stored count alone (up to 4 GiB) is no
    // reason to allocate; a stream that ends early gives nothing.
    constexpr std::size_t kStep = 1 << 16;
    // One byte up front keeps the block non-null for a stored count of 0, so an empty value is not
    // taken for a failed allocation.
    BYTE* block = static_cast<BYTE*>(std::malloc(1));
    std::size_t have = 0;
    while (block && have < stored) {
        // The block grows by 64 KiB at first and then doubles, limited to what is left: 200000
        // stored bytes arrive in steps of 65536, 65536 and 68928.
        const std::size_t step = std::min(std::size_t(stored) - have, std::max(have, kStep));
        BYTE* grown = static_cast<BYTE*>(std::realloc(block, have + step));
        if (!grown || m_archive.Read(grown + have, UINT(step)) != step) {
            // A failed realloc leaves the old block alive, while a successful one followed by a
            // short read leaves just the grown one, so one pointer is freed in either case.
            std::free(grown ? grown : block);
            block = nullptr;
            break;
        }
        block = grown;
        have += step;
    }
    if (!block)
        return FALSE;
    *data = block;
    *size = stored;
    return TRUE;
}

DWORD CJQWPropExchangeArchive::StoreRawBytes(const WCHAR*, const BYTE* data, DWORD size)
{
    // No length is written, so the reader must know from elsewhere how many bytes to ask for.
    m_archive.Write(data, size);
    return size;
}

DWORD CJQWPropExchangeArchive::LoadRawBytes(const WCHAR*, BYTE* buffer, DWORD capacity)
{
    return m_archive.Read(buffer, capacity);
}

BOOL CJQWPropExchangeArchive::ExchangeClass(const WCHAR*, const CRuntimeClass** runtimeClass,
                                            const CRuntimeClass* defaultClass)
{
    if (IsStoring()) {
        m_archive.WriteClass(*runtimeClass);
        return TRUE;
    }
    // The current schema is the starting value, and whatever ReadClass leaves in the variable
    // becomes the schema that later tests see.
    UINT schema = m_nSchema;
    *runtimeClass = m_archive.ReadClass(defaultClass, &schema);
    m_nSchema = schema;
    return *runtimeClass != nullptr;
}

BOOL CJQWPropExchangeArchive::ExchangeObject(CObject** object, const CRuntimeClass* expectedClass)
{
    const BOOL result = CJQWPropExchange::ExchangeObject(object, expectedClass);
    // The object is entered in the archive's map on saving and on loading alike, so that the
    // numbering of mapped objects agrees on both sides.
    if (*object)
        m_archive.MapObject(*object);
    return result;
}

CJQWPropExchange* CJQWPropExchangeArchive::OpenChildSection(const WCHAR*)
{
    auto* child = new CJQWPropExchangeArchive(m_archive);
    child->InheritSettings(this);
    return child;
}

void CJQWPropExchangeArchive::ExchangeSchema()
{
    if (IsStoring()) {
        m_archive << kSchemaMarker << DWORD(m_nSchema);
        return;
    }
    DWORD marker = 0;
    // Peeking leaves the bytes in place: without a marker they belong to the first value and must
    // still be readable. A stream shorter than the marker also counts as having none.
    if (m_archive.Peek(&marker, sizeof marker) == sizeof marker && marker == kSchemaMarker) {
        DWORD schema = 0;
        // The marker was just peeked at, so it is read again here to move past it to the schema.
        m_archive >> marker >> schema;
        m_nSchema = schema;
    } else {
        m_nSchema = kSchemaWithoutMarker;
    }
}
