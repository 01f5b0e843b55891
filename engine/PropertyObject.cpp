/*
 * Stores every property as text and converts on access. The typed setters format their value and
 * meet in storeText, which replaces the text and then calls the change hook; the typed getters
 * look the text up with find and parse it. StorePropertyQuietly bypasses the hook, so loading a
 * file does not mark the object dirty.
 */
#include "engine/PropertyObject.h"

#include "platform/base/Format.h"
#include "platform/base/NumberParse.h"

// Null means the name is missing, which differs from a property holding empty text. The pointer
// refers to the map's own string, so a later set changes what it shows.
const std::u16string* CPropertyObject::find(std::u16string_view name) const
{
    auto it = m_properties.find(name);
    return it == m_properties.end() ? nullptr : &it->second;
}

bool CPropertyObject::GetPropertyLong(std::u16string_view name, LONG& out)
{
    const std::u16string* text = find(name);
    if (!text)
        return false;
    out = WideToLong(text->c_str());
    return true;
}

bool CPropertyObject::GetPropertyDouble(std::u16string_view name, double& out)
{
    const std::u16string* text = find(name);
    if (!text)
        return false;
    out = WideToDouble(text->c_str());
    return true;
}

bool CPropertyObject::GetPropertyInt(std::u16string_view name, int& out)
{
    const std::u16string* text = find(name);
    if (!text)
        return false;
    out = WideToInt(text->c_str());
    return true;
}

bool CPropertyObject::GetPropertyBool(std::u16string_view name, BOOL& out)
{
    const std::u16string* text = find(name);
    if (!text)
        return false;
    // Not reduced to 0 or 1: "2" gives 2.
    out = WideToInt(text->c_str());
    return true;
}

bool CPropertyObject::GetPropertyString(std::u16string_view name, std::u16string& out)
{
    const std::u16string* text = find(name);
    if (!text)
        return false;
    out = *text;
    return true;
}

// Stays empty as the old value when the name is new, so the hook cannot tell a new property from
// one that held empty text.
bool CPropertyObject::storeText(std::u16string_view name, std::u16string text)
{
    std::u16string oldValue;
    GetPropertyString(name, oldValue); // through the virtual, as derived classes may expect
    auto it = m_properties.find(name);
    if (it == m_properties.end())
        m_properties.emplace(std::u16string(name), std::move(text));
    else
        it->second = std::move(text);
    // Called after the store, so an override that reads the property sees the new text.
    OnPropertyChanged(name, oldValue);
    return true;
}

bool CPropertyObject::SetPropertyInt(std::u16string_view name, int value) { return storeText(name, FormatText(u"%d", value)); }

bool CPropertyObject::SetPropertyDouble(std::u16string_view name, double value)
{
    // Six decimals are kept, so 0.1234567 is stored as "0.123457" and reads back rounded.
    return storeText(name, FormatText(u"%f", value));
}

bool CPropertyObject::SetPropertyLong(std::u16string_view name, LONG value)
{
    return storeText(name, FormatText(u"%d", value));
}

bool CPropertyObject::SetPropertyBool(std::u16string_view name, BOOL value)
{
    return storeText(name, FormatText(u"%d", value));
}

bool CPropertyObject::SetPropertyString(std::u16string_view name, std::u16string_view value)
{
    return storeText(name, std::u16string(value));
}

// A caller that needs the object marked dirty must use a setter instead.
void CPropertyObject::StorePropertyQuietly(std::u16string_view name, std::u16string_view value)
{
    auto it = m_properties.find(name);
    if (it == m_properties.end())
        m_properties.emplace(std::u16string(name), std::u16string(value));
    else
        it->second = value;
}

// An override that does not call this base version leaves the dirty flag as it was.
void CPropertyObject::OnPropertyChanged(std::u16string_view, std::u16string_view) { m_bDirty = true; }

int CPropertyObject::EnumerateProperties(std::vector<std::u16string>& names, std::vector<std::u16string>& values) const
{
    for (const auto& [name, value] : m_properties) {
        names.push_back(name);
        values.push_back(value);
    }
    return int(m_properties.size());
}

bool CPropertyObject::HoldsSecret() const
{
    // A name marked secret but never stored, or stored empty, does not count.
    for (const std::u16string& name : m_secrets)
        if (const std::u16string* value = find(name); value && !value->empty())
            return true;
    return false;
}
