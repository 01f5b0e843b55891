/*
 * Moves named, typed values between program variables and a settings store, with IsStoring and
 * IsLoading choosing the direction. Binary blocks, class names, counts and the typed helpers end
 * in ExchangeValue, and archives reach it through ExchangeBinary. IsSameValue and CopyValue hold
 * the per-type rules behind default handling. An archive from OpenArchive must go back to
 * CloseArchive, where stored bytes are written out, and an enumerator needs Start before
 * NextSection.
 */
#include "toolkit/controls/persist/PropExchange.h"

#include "platform/base/Unicode.h"
#include "platform/framework/Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <string>

IMPLEMENT_DYNAMIC(CJQWPropExchange, CCmdTarget)

namespace {

// Null counts as empty text, so a null BSTR equals an empty default.
bool SameText(const WCHAR* a, const WCHAR* b)
{
    return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

bool SameVariant(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY: return true;
    case VT_I2: return a.iVal == b.iVal;
    case VT_I4: return a.lVal == b.lVal;
    case VT_DATE: return a.date == b.date;
    case VT_BSTR: return SameText(a.bstrVal, b.bstrVal);
    default: return std::memcmp(&a.lVal, &b.lVal, sizeof(void*)) == 0;
    }
}

} // namespace

// Returns 0 for types without a fixed size, such as jqwExchangeString. Bstr, Date and Variant have
// sizes, but IsSameValue and CopyValue treat them in cases of their own.
int GetExchangeValueSize(WORD type)
{
    switch (type) {
    case jqwExchangeShort: return 2;
    case jqwExchangeLong:
    case jqwExchangeFloat:
    case jqwExchangeBstr:
    case jqwExchangeBool: return 4;
    case jqwExchangeDouble:
    case jqwExchangeCurrency:
    case jqwExchangeSize: return 8;
    case jqwExchangeDate: return 12;
    case jqwExchangeVariant:
    case jqwExchangeRect: return 16;
    case jqwExchangeByte: return 1;
    default: return 0;
    }
}

// For Bstr and String, value points to the BSTR or CString while defaultValue is the text itself,
// so the arguments can't be swapped.
BOOL CJQWPropExchange::IsSameValue(WORD type, const void* value, const void* defaultValue)
{
    if (value == defaultValue)
        return TRUE;
    if (!value || !defaultValue)
        return FALSE;
    switch (type) {
    case jqwExchangeDate: {
        const auto& a = *static_cast<const COleDateTime*>(value);
        const auto& b = *static_cast<const COleDateTime*>(defaultValue);
        if (a.GetStatus() != b.GetStatus())
            return FALSE;
        // Two null dates match, two invalid ones do not.
        return (a.GetStatus() == COleDateTime::valid && DATE(a) == DATE(b)) || a.GetStatus() == COleDateTime::null;
    }
    case jqwExchangeBstr: return SameText(*static_cast<const BSTR*>(value), static_cast<const WCHAR*>(defaultValue));
    case jqwExchangeVariant:
        return SameVariant(*static_cast<const VARIANT*>(value), *static_cast<const VARIANT*>(defaultValue));
    case jqwExchangeString:
        return SameText(static_cast<const CString*>(value)->GetString(), static_cast<const WCHAR*>(defaultValue));
    default:
        // Compares raw bytes, so 0.0 and -0.0 count as different.
        if (const int size = GetExchangeValueSize(type))
            return std::memcmp(value, defaultValue, std::size_t(size)) == 0;
        return FALSE;
    }
}

// Frees the old string in a BSTR or VARIANT, so the destination must already be initialised. A
// null source, meaning no default, gives FALSE and changes nothing.
BOOL CJQWPropExchange::CopyValue(WORD type, void* destination, const void* source)
{
    if (!source || !destination)
        return FALSE;
    switch (type) {
    case jqwExchangeDate:
        *static_cast<COleDateTime*>(destination) = *static_cast<const COleDateTime*>(source);
        return TRUE;
    case jqwExchangeBstr: {
        BSTR& target = *static_cast<BSTR*>(destination);
        SysFreeString(target);
        target = SysAllocString(static_cast<const WCHAR*>(source));
        return TRUE;
    }
    case jqwExchangeVariant: {
        VARIANT& target = *static_cast<VARIANT*>(destination);
        const VARIANT& from = *static_cast<const VARIANT*>(source);
        if (target.vt == VT_BSTR)
            SysFreeString(target.bstrVal);
        // This copies the BSTR pointer as well; the next step replaces it with a separate copy, or
        // both variants would free the same string.
        target = from;
        if (from.vt == VT_BSTR)
            target.bstrVal = SysAllocString(from.bstrVal);
        return TRUE;
    }
    case jqwExchangeString: *static_cast<CString*>(destination) = static_cast<const WCHAR*>(source); return TRUE;
    case jqwExchangeBool:
    case jqwExchangeShort:
    case jqwExchangeLong:
    case jqwExchangeFloat:
    case jqwExchangeDouble:
    case jqwExchangeCurrency:
    case jqwExchangeByte:
    case jqwExchangeRect:
    case jqwExchangeSize: std::memcpy(destination, source, std::size_t(GetExchangeValueSize(type))); return TRUE;
    default: return FALSE;
    }
}

BOOL CJQWPropExchange::ApplyDefault(WORD type, void* value, const void* defaultValue) const
{
    return m_bUseDefaultOnLoad && CopyValue(type, value, defaultValue);
}

// The null test is needed because IsSameValue calls two null pointers equal; without a default,
// nothing may be skipped.
BOOL CJQWPropExchange::CanSkipAsDefault(WORD type, const void* value, const void* defaultValue) const
{
    return m_bOmitDefaultOnSave && defaultValue && IsSameValue(type, value, defaultValue);
}

// A snapshot: later changes to the parent do not reach the child. m_bStoreOpen is not copied, so
// the child is not marked open with its parent.
void CJQWPropExchange::InheritSettings(const CJQWPropExchange* parent)
{
    m_bChildSection = TRUE;
    m_nSchema = parent->m_nSchema;
    m_pOwner = parent->m_pOwner;
    m_bSectionEmptied = parent->m_bSectionEmptied;
    m_bUseDefaultOnLoad = parent->m_bUseDefaultOnLoad;
    m_bOmitDefaultOnSave = parent->m_bOmitDefaultOnSave;
    m_bLoading = parent->m_bLoading;
}

BOOL CJQWPropExchange::OpenStore()
{
    m_bStoreOpen = TRUE;
    return TRUE;
}

void CJQWPropExchange::ClearSection()
{
    m_bSectionEmptied = TRUE;
}

// On load, a null *data asks for a malloc block, which the caller must free, with its length in
// *size. Otherwise *data is the caller's buffer and *size its capacity, and a larger block is
// refused. Empty text returns TRUE but changes neither, so a caller must check the pointer too.
BOOL CJQWPropExchange::ExchangeBinary(const WCHAR* name, BYTE** data, DWORD* size)
{
    // As text: each byte two letters A-P, the low four bits first.
    if (IsStoring()) {
        std::u16string text;
        text.reserve(std::size_t(*size) * 2);
        for (DWORD i = 0; i < *size; ++i) {
            // Byte 0x3F becomes PD: P for the low 15, D for the high 3. Loading turns it back with
            // 15 + 16 * 3 = 63.
            text += WCHAR(u'A' + ((*data)[i] & 15));
            text += WCHAR(u'A' + ((*data)[i] >> 4));
        }
        CString value(text.c_str());
        return ExchangeValue(name, jqwExchangeString, &value, u"");
    }
    CString value;
    if (!ExchangeValue(name, jqwExchangeString, &value, nullptr))
        return FALSE;
    const int length = value.GetLength();
    if (length % 2 != 0)
        return FALSE;
    if (length == 0)
        return TRUE;
    // A damaged or hand-edited block is refused, not decoded into wrong bytes.
    for (int i = 0; i < length; ++i)
        if (value[i] < u'A' || value[i] > u'P')
            return FALSE;
    const DWORD bytes = DWORD(length / 2);
    BYTE* target = *data;
    if (!target) {
        target = static_cast<BYTE*>(std::malloc(bytes));
        if (!target)
            return FALSE;
    } else if (*size < bytes) {
        return FALSE;
    }
    for (DWORD i = 0; i < bytes; ++i)
        target[i] = BYTE((value[int(2 * i)] - u'A') + 16 * (value[int(2 * i + 1)] - u'A'));
    if (!*data) {
        *data = target;
        *size = bytes;
    }
    return TRUE;
}

// On load, a failed exchange selects defaultClass and returns TRUE, even if that is null. FALSE
// then means a name was read but no class was found for it.
BOOL CJQWPropExchange::ExchangeClass(const WCHAR* name, const CRuntimeClass** runtimeClass,
                                     const CRuntimeClass* defaultClass)
{
    if (IsStoring()) {
        CString className(*runtimeClass ? Utf8ToUtf16((*runtimeClass)->m_lpszClassName).c_str() : u"");
        const std::u16string defaultName = defaultClass ? Utf8ToUtf16(defaultClass->m_lpszClassName) : u"";
        return ExchangeValue(name, jqwExchangeString, &className, defaultClass ? defaultName.c_str() : nullptr);
    }
    CString className;
    if (!ExchangeValue(name, jqwExchangeString, &className, nullptr)) {
        *runtimeClass = defaultClass;
        return TRUE;
    }
    *runtimeClass = CRuntimeClass::FromName(Utf16ToUtf8(className.GetString()).c_str());
    return *runtimeClass != nullptr;
}

// Exchanges only the class, not the object's contents. Loading creates a new object for the caller
// to own and overwrites *object without deleting what it pointed to.
BOOL CJQWPropExchange::ExchangeObject(CObject** object, const CRuntimeClass* expectedClass)
{
    if (IsStoring()) {
        const CRuntimeClass* runtimeClass = *object ? (*object)->GetRuntimeClass() : nullptr;
        ExchangeClass(u"Class", &runtimeClass, expectedClass);
        return TRUE;
    }
    const CRuntimeClass* runtimeClass = nullptr;
    ExchangeClass(u"Class", &runtimeClass, expectedClass);
    *object = nullptr;
    if (!runtimeClass)
        return FALSE;
    CObject* made = runtimeClass->CreateObject();
    // The stored name can be that of an unrelated class; only expectedClass and classes derived
    // from it pass.
    if (made && expectedClass && !made->IsKindOf(expectedClass)) {
        delete made;
        made = nullptr;
    }
    *object = made;
    return made != nullptr;
}

// While storing, name is not used yet, since nothing is written before CloseArchive, which must
// get the same name.
CArchive* CJQWPropExchange::OpenArchive(const WCHAR* name)
{
    if (IsStoring())
        return new CArchive(new CMemFile(1024), CArchive::store, 4096);
    BYTE* block = nullptr;
    DWORD size = 0;
    if (!ExchangeBinary(name, &block, &size) || !block || size == 0) {
        std::free(block);
        return nullptr;
    }
    // The file works on block itself, not a copy, so the memory must last until CloseArchive
    // detaches and frees it.
    return new CArchive(new CMemFile(block, UINT(size)), CArchive::load, 4096);
}

void CJQWPropExchange::CloseArchive(const WCHAR* name, CArchive* archive)
{
    auto* file = archive ? dynamic_cast<CMemFile*>(archive->GetFile()) : nullptr;
    if (!file)
        return;
    if (IsStoring()) {
        // The archive may still buffer bytes that the file's length does not count, so it is
        // flushed first. The length is read before Detach, which empties the file.
        archive->Flush();
        DWORD length = DWORD(file->GetLength());
        BYTE* contents = file->Detach();
        ExchangeBinary(name, &contents, &length);
        std::free(contents);
    } else {
        std::free(file->Detach());
    }
    // Abort cuts the archive off from the file, so its destructor does not touch the file deleted
    // next.
    archive->Abort();
    delete file;
    delete archive;
}

void CJQWPropExchange::StoreCount(DWORD_PTR count)
{
    LONG value = LONG(count), none = 0;
    ExchangeValue(u"Count", jqwExchangeLong, &value, &none);
}

DWORD_PTR CJQWPropExchange::LoadCount()
{
    LONG value = 0, none = 0;
    ExchangeValue(u"Count", jqwExchangeLong, &value, &none);
    // Going through DWORD avoids sign extension: a stored -1 gives 4294967295, not a 64-bit value
    // of all ones.
    return DWORD_PTR(DWORD(value));
}

DWORD CJQWPropExchange::StoreRawBytes(const WCHAR* name, const BYTE* data, DWORD size)
{
    BYTE* bytes = const_cast<BYTE*>(data);
    return ExchangeBinary(name, &bytes, &size) ? size : 0;
}

DWORD CJQWPropExchange::LoadRawBytes(const WCHAR* name, BYTE* buffer, DWORD capacity)
{
    DWORD size = capacity;
    return ExchangeBinary(name, &buffer, &size) ? size : 0;
}

CJQWPropExchangeEnumerator* CJQWPropExchange::CreateEnumerator(const WCHAR* baseName)
{
    return new CJQWPropExchangeEnumerator(this, baseName);
}

void CJQWPropExchange::ExchangeSchemaValue()
{
    LONG schema = LONG(m_nSchema), current = 23;
    ExchangeValue(u"Schema", jqwExchangeLong, &schema, &current);
    m_nSchema = UINT(schema);
}

CJQWPropExchangeEnumerator::CJQWPropExchangeEnumerator(CJQWPropExchange* exchange, const WCHAR* baseName)
    : m_pExchange(exchange), m_strBaseName(baseName)
{
}

// Returns the position for the first NextSection call: 1, or 0 when there is nothing to walk.
// While loading, a stored count replaces the argument.
DWORD CJQWPropExchangeEnumerator::Start(DWORD count, BOOL useStoreCount)
{
    if (!m_pExchange)
        return 0;
    if (!useStoreCount) {
        LONG value = LONG(count), none = 0;
        m_pExchange->ExchangeValue(u"Count", jqwExchangeLong, &value, &none);
        count = DWORD(value);
    } else if (m_pExchange->IsLoading()) {
        count = DWORD(m_pExchange->LoadCount());
    } else {
        m_pExchange->StoreCount(count);
    }
    m_nCount = count;
    return count ? 1 : 0;
}

// Positions count from 1, section names from 0. With base name Item and a count of 2, position 1
// opens Item0, position 2 opens Item1, and 3 is reset to 0 to end the loop. Never pass 0, as
// position - 1 would wrap.
CJQWPropExchange* CJQWPropExchangeEnumerator::NextSection(DWORD& position)
{
    const std::u16string name =
        std::u16string(m_strBaseName.GetString()) + Utf8ToUtf16(std::to_string(position - 1));
    CJQWPropExchange* section = m_pExchange->OpenChildSection(name.c_str());
    ++position;
    if (position > m_nCount)
        position = 0;
    return section;
}

BOOL ExchangeByte(CJQWPropExchange* exchange, const WCHAR* name, BYTE& value, BYTE defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeByte, &value, &defaultValue);
}

BOOL ExchangeShort(CJQWPropExchange* exchange, const WCHAR* name, short& value, short defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeShort, &value, &defaultValue);
}

BOOL ExchangeLong(CJQWPropExchange* exchange, const WCHAR* name, LONG& value, LONG defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeLong, &value, &defaultValue);
}

BOOL ExchangeLongNoDefault(CJQWPropExchange* exchange, const WCHAR* name, LONG& value)
{
    return exchange->ExchangeValue(name, jqwExchangeLong, &value, nullptr);
}

// BOOL is four bytes, matching GetExchangeValueSize for this type; a one-byte C++ bool would not
// fit.
BOOL ExchangeBool(CJQWPropExchange* exchange, const WCHAR* name, BOOL& value, BOOL defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeBool, &value, &defaultValue);
}

// The default goes on as plain text, not as a CString address, because IsSameValue and CopyValue
// read it that way.
BOOL ExchangeString(CJQWPropExchange* exchange, const WCHAR* name, CString& value, const WCHAR* defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeString, &value, defaultValue);
}

BOOL ExchangeStringNoDefault(CJQWPropExchange* exchange, const WCHAR* name, CString& value)
{
    return exchange->ExchangeValue(name, jqwExchangeString, &value, nullptr);
}

BOOL ExchangeSize(CJQWPropExchange* exchange, const WCHAR* name, SIZE& value, SIZE defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeSize, &value, &defaultValue);
}

BOOL ExchangeRect(CJQWPropExchange* exchange, const WCHAR* name, RECT& value, RECT defaultValue)
{
    return exchange->ExchangeValue(name, jqwExchangeRect, &value, &defaultValue);
}

BOOL ExchangeClassValue(CJQWPropExchange* exchange, const WCHAR* name, const CRuntimeClass** runtimeClass,
                        const CRuntimeClass* defaultClass)
{
    return exchange->ExchangeClass(name, runtimeClass, defaultClass);
}

BOOL ExchangeBinaryValue(CJQWPropExchange* exchange, const WCHAR* name, BYTE** data, DWORD* size)
{
    return exchange->ExchangeBinary(name, data, size);
}

// FALSE means Serialize threw a handled exception or no archive could be opened, as with a missing
// or empty block.
BOOL ExchangeSerializedObject(CJQWPropExchange* exchange, const WCHAR* name, CObject* object)
{
    CArchive* archive = exchange->OpenArchive(name);
    if (!archive)
        return FALSE;
    BOOL ok = TRUE;
    try {
        object->Serialize(*archive);
    } catch (CArchiveException* error) {
        error->Delete();
        ok = FALSE;
    } catch (COleException* error) {
        error->Delete();
        ok = FALSE;
    } catch (...) {
        // Other exceptions go on to the caller, but the archive is closed first, or it would leak
        // with its file and memory.
        exchange->CloseArchive(name, archive);
        throw;
    }
    exchange->CloseArchive(name, archive);
    return ok;
}
