/*
 * Gives actions their common behaviour: an identifier, logged property dialogs and a way to find
 * what the step before them produced. CActionImage turns a target into a loaded bitmap or a result
 * code, so a Process can hand that code straight back. CPostProcessAction does no work per target:
 * Process takes a reference to each file target, and Forget or ClearCollected gives it up again.
 * Every entry in m_collected stands for exactly one reference, and these methods keep the two in
 * step.
 */
#include "engine/Action.h"

#include "engine/ActionStack.h"
#include "engine/ActionTarget.h"
#include "engine/LogFile.h"
#include "engine/ResultCodes.h"
#include "components/foundation/TvXml.h"
#include "platform/base/Guid.h"

#include <algorithm>

CAction::CAction()
    : m_id(NewGuidString())
{
}

// The element from SaveToXml belongs to the action; if none was made, the pointer is null and
// delete does nothing.
CAction::~CAction() { delete m_pXml; }

bool CAction::EditProperties(int targetKind, HWND parent)
{
    LogMessage(u"Showing properties for %s", GetName());
    bool accepted = ShowPropertyDialog(targetKind, parent);
    if (accepted)
        LogMessage(u"Accepted new properties for %s", GetName());
    else
        LogMessage(u"Rejected new properties for %s", GetName());
    return accepted;
}

bool CAction::Validate(std::vector<std::u16string>&) { return true; }

std::u16string CAction::GetPreviousOutputPath() const
{
    if (!m_pStack)
        return std::u16string();
    int index = m_pStack->IndexOfAction(this);
    // Covers both -1, when the stack no longer lists this action, and 0, when it is the first
    // step. At index 2 the answer comes from action 1.
    if (index <= 0)
        return std::u16string();
    return m_pStack->GetAction(index - 1)->GetOutputPath();
}

CImageFileTarget* CActionImage::AsImageTarget(CActionTarget* target)
{
    if (!target || target->GetTargetType() != TARGET_TYPE_IMAGE_FILE)
        return nullptr;
    return dynamic_cast<CImageFileTarget*>(target);
}

int CActionImage::GetImageTarget(CActionTarget* target, ImageBitmap*& bitmap)
{
    CImageFileTarget* image = nullptr;
    return GetImageTarget(target, image, bitmap);
}

int CActionImage::GetImageTarget(CActionTarget* target, CImageFileTarget*& imageTarget, ImageBitmap*& bitmap)
{
    CImageFileTarget* image = AsImageTarget(target);
    if (!image)
        return RESULT_ACTION_NOT_COMPATIBLE;
    ImageBitmap* loaded = image->GetBitmap();
    if (!loaded)
        return RESULT_INVALID_FILE;
    // Both outputs are written only here, so on a failure code the caller's variables keep their
    // earlier values.
    imageTarget = image;
    bitmap = loaded;
    return RESULT_SUCCESS;
}

int CActionImage::FailImageOperation(std::u16string_view failure, int imagingCode) const
{
    LogError(u"%s: %s: %d", GetName(), failure, imagingCode);
    return RESULT_IMAGE_OPERATION_FAILED;
}

int CActionImage::FailWithError(int imagingCode) const
{
    LogError(u"%s: Failed with error %d", GetName(), imagingCode);
    return RESULT_IMAGE_OPERATION_FAILED;
}

CPostProcessAction::~CPostProcessAction() { ClearCollected(); }

int CPostProcessAction::Process(CActionTarget* target)
{
    auto* fileTarget = dynamic_cast<CFileTarget*>(target);
    if (!fileTarget)
        return RESULT_SUCCESS;
    // One reference per entry: a target that arrives twice is listed twice and counted twice.
    fileTarget->AddRef();
    m_collected.push_back(fileTarget);
    return RESULT_SUCCESS;
}

// Matches by pointer and releases once per entry removed. That may drop the last reference, so a
// caller that goes on using the target needs one of its own.
void CPostProcessAction::Forget(CFileTarget* target)
{
    // What std::remove leaves past its end is not the removed entries: count them first.
    const auto times = std::count(m_collected.begin(), m_collected.end(), target);
    m_collected.erase(std::remove(m_collected.begin(), m_collected.end(), target), m_collected.end());
    for (auto i = times; i > 0; --i)
        target->Release();
}

int CPostProcessAction::NothingToDeliver() const
{
    if (!m_leftOut.empty()) {
        constexpr std::size_t kNamed = 3;
        std::u16string files;
        for (std::size_t i = 0; i < m_leftOut.size() && i < kNamed; ++i)
            files += (i ? u"; " : u"") + m_leftOut[i].path + u": " + m_leftOut[i].reason;
        // With five files left out, three are named and the text ends in "; and 2 more".
        if (m_leftOut.size() > kNamed)
            files += FormatText(u"; and %d more", int(m_leftOut.size() - kNamed));
        LogError(u"%s: Nothing to deliver: every file it was given was left out; nothing was replaced or sent", GetName());
        NoteFailureReason(u"nothing to deliver: every file was left out: " + files);
        return RESULT_ACTION_FAILED;
    }
    LogError(u"%s: Nothing to deliver: no output of this run reached it; nothing was replaced or sent", GetName());
    NoteFailureReason(u"nothing to deliver: no output of this run reached it");
    return RESULT_ACTION_FAILED;
}

void CPostProcessAction::ClearCollected()
{
    // The member list is emptied before the first Release, so code that runs during a release
    // never finds a pointer already given up.
    std::vector<CFileTarget*> collected;
    collected.swap(m_collected);
    for (CFileTarget* target : collected)
        target->Release();
}
