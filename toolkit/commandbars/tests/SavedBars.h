#pragma once
// The manager's bars written as the program saves them: collected (what changed, with the popup
// bars their controls open), then exchanged into an archive in memory.
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"

#include "platform/framework/Archive.h"
#include "platform/framework/File.h"

namespace barstest {

// TRUE when the bars were written; `file` is left at its start.
inline BOOL SaveCollectedBars(CJQWCommandBars* bars, JQW_COMMANDBARS_EXCHANGE_PARAMS& params, CMemFile& file)
{
    params.pCommandBars = bars;
    CJQWCommandBarList list(bars);
    bars->CollectBarsForSave(list, params);
    BOOL saved = FALSE;
    {
        CArchive archive(&file, CArchive::store);
        CJQWPropExchangeArchive exchange(archive);
        exchange.m_pOwner = &params;
        exchange.ExchangeSchema();
        saved = bars->SaveBars(&exchange, list);
        archive.Close();
    }
    file.SeekToBegin();
    return saved;
}

} // namespace barstest
