/*
 * Judges a delivery by its result code and, for post-process actions, by its undelivered summary
 * too.
 */
#include "app/run/DeliveryVerdict.h"

#include "engine/Action.h"
#include "engine/ResultCodes.h"

bool DeliveredDespiteStop(const CAction* action, bool begun, int code)
{
    if (!action || !begun || code != RESULT_SUCCESS)
        return false;
    // Actions of other types are judged by the code alone.
    const auto* delivery = dynamic_cast<const CPostProcessAction*>(action);
    return !delivery || delivery->UndeliveredSummary().empty();
}

bool StopToldWhatItLeftOut(int code) { return code == RESULT_USER_CANCELLED; }
