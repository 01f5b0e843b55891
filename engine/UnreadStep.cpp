/*
 * Owns an unreadable element from construction to destruction and gives that same element back on
 * saving, so nothing is rebuilt from the other fields.
 */
#include "engine/UnreadStep.h"

#include "engine/LogFile.h"
#include "engine/ResultCodes.h"

#include "components/foundation/TvXml.h"

CUnreadStep::CUnreadStep(
    TvXml* element, std::u16string typeKey, std::u16string tag, bool postProcess, bool fromPrivateFile)
    : m_element(element)
    , m_typeKey(std::move(typeKey))
    , m_tag(std::move(tag))
    , m_postProcess(postProcess)
    , m_fromPrivateFile(fromPrivateFile)
{
}

CUnreadStep::~CUnreadStep() { delete m_element; }

std::u16string CUnreadStep::GetName() const
{
    // The brackets or quotes show which field was used: an empty key with tag "note" gives
    // Unreadable step <note>.
    return m_typeKey.empty() ? u"Unreadable step <" + m_tag + u">" : u"Unreadable step \"" + m_typeKey + u"\"";
}

std::u16string CUnreadStep::GetDescription() const
{
    return u"A step of the stack file that this version cannot read. It is not run, and a save keeps it as it was.";
}

// Nothing in it to check: a run passes it over (D502).
bool CUnreadStep::Validate(std::vector<std::u16string>&) { return true; }

int CUnreadStep::Process(CActionTarget*)
{
    // Validate reports no problem for this step, so a direct call is stopped only by this failure
    // code.
    LogError(u"%s: it could not be read from the stack file and is not run", GetName());
    return RESULT_ACTION_FAILED;
}

// Returns the owned pointer itself, not a copy, so it is valid only while this step lives.
TvXml* CUnreadStep::SaveToXml() { return m_element; }
