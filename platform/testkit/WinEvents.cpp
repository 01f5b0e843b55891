/*
 * Offers Record as USER32's NotifyWinEvent while a recorder lives and gathers the events in one
 * list for the whole process, which a new recorder empties.
 */
#include "platform/testkit/WinEvents.h"

#include "platform/base/Modules.h"

namespace testkit {

namespace {

// Static because the exported function has no recorder argument, and objects that bound it may
// call it after the recorder is gone.
std::vector<WinEvent>& Recorded()
{
    static std::vector<WinEvent> events;
    return events;
}

void Record(DWORD event, HWND window, LONG object, LONG child)
{
    Recorded().push_back({ event, window, object, child });
}

} // namespace

WinEventRecorder::WinEventRecorder()
{
    Recorded().clear();
    platform::modules::AddExport(u"USER32.DLL", "NotifyWinEvent", platform::modules::Export(&Record));
}

WinEventRecorder::~WinEventRecorder()
{
    StopOffering();
}

void WinEventRecorder::StopOffering()
{
    platform::modules::RemoveExport(u"USER32.DLL", "NotifyWinEvent");
}

const std::vector<WinEvent>& WinEventRecorder::Events() const
{
    return Recorded();
}

void WinEventRecorder::Clear()
{
    Recorded().clear();
}

} // namespace testkit
