/*
 * Keeps a list of addresses that is filled from a file or one at a time and read back by index. An
 * entry needs an '@' to be accepted; nothing else about its form is checked.
 */
#include "components/foundation/StringBuffer.h"
#include "components/foundation/TextTrim.h"
#include "components/mail/DistributionList.h"
#include "platform/base/WholeFile.h"

#include <sstream>
#include <strings.h>

namespace {

std::string Trimmed(const std::string& text) { return TrimWhitespace(text); }

} // namespace

int DistributionList::LoadFile(const char* fileName, LogBase& log)
{
    if (!fileName)
        return -1;
    // A null name returns before this and keeps the old list, but a file that can't be read leaves
    // the list empty.
    Clear();
    m_fileName = fileName;
    // Read whole or not at all: a list read in part would mail fewer people without a word.
    std::string all;
    if (!ReadEntireFile(fileName, all)) {
        // The system error is fetched before the log calls, which could overwrite it.
        torvane::StringBuffer systemText;
        systemText.AppendLastErrorText();
        log.LogError("Failed to read distribution list file");
        log.LogData("filename", fileName);
        log.LogError(systemText.GetText());
        return -1;
    }
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        // Lines without '@' are skipped silently. Duplicates are kept here, unlike in AddAddress.
        if (!line.empty() && line.find('@') != std::string::npos)
            m_addresses.push_back(line);
    }
    return Count();
}

bool DistributionList::AddAddress(const char* text)
{
    std::string address = Trimmed(text ? text : "");
    if (address.find('@') == std::string::npos)
        return false;
    // A duplicate is not stored again but still returns true; false means there was no '@'.
    if (!Contains(address.c_str()))
        m_addresses.push_back(address);
    return true;
}

bool DistributionList::Contains(const char* address) const
{
    for (const std::string& a : m_addresses)
        if (strcasecmp(a.c_str(), address) == 0)
            return true;
    return false;
}

const char* DistributionList::GetAt(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    // The pointer belongs to the list and must not be used after the list changes.
    return m_addresses[size_t(index)].c_str();
}
