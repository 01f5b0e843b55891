// The ribbon's stored state (its position flags, the minimized state and the quick-access list, as
// they lie in a saved layout): read into a ribbon, copied, written out again and read back.
#include "platform/framework/Archive.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/File.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/ribbon/RibbonBar.h"

#include <cstdint>
#include <cstring>

namespace {

CJQWRibbonBar* NewRibbon(CJQWCommandBars* bars)
{
    auto* ribbon = static_cast<CJQWRibbonBar*>(RUNTIME_CLASS(CJQWRibbonBar)->CreateObject());
    ribbon->SetCommandBars(bars);
    return ribbon;
}

// Reads from the file's current position, so callers rewind first. The schema is exchanged before
// the ribbon's state, the same order in which the storing side writes them. The exchange keeps a
// pointer to params, which must outlive the call.
void Load(CJQWRibbonBar* ribbon, CFile* file, JQW_COMMANDBARS_EXCHANGE_PARAMS& params)
{
    CArchive archive(file, CArchive::load, 4096);
    CJQWPropExchangeArchive exchange(archive);
    exchange.m_pOwner = &params;
    exchange.ExchangeSchema();
    ribbon->DoPropExchange(&exchange);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto* bars = new CJQWCommandBars;
    CJQWRibbonBar* ribbon = NewRibbon(bars);
    CJQWRibbonBar* copy = NewRibbon(bars);
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.pCommandBars = bars;
    // The ribbons are made before the try, so a stream that throws midway still reaches the
    // releases at the end.
    try {
        CMemFile input;
        input.Write(data, UINT(size));
        input.SeekToBegin();
        Load(ribbon, &input, params);
        copy->Copy(ribbon, TRUE);
        CMemFile output;
        {
            // The archive buffers what it stores, and its destructor flushes that to the file. The
            // scope must therefore close before output is rewound and read, or the tail could be
            // missing.
            CArchive archive(&output, CArchive::store);
            CJQWPropExchangeArchive exchange(archive);
            exchange.m_pOwner = &params;
            exchange.ExchangeSchema();
            ribbon->DoPropExchange(&exchange);
        }
        output.SeekToBegin();
        // The copy already holds the state taken over by Copy, so this load runs over a filled
        // ribbon, not a fresh one.
        Load(copy, &output, params);
        CJQWPopupBar* more = copy->CreateMorePopup();
        more->InternalRelease();
    } catch (CException* error) {
        // A framework exception caught by pointer is freed by its handler.
        error->Delete();
    }
    // Both ribbons go before the bars object they were given in NewRibbon.
    copy->OnRemoved();
    copy->InternalRelease();
    ribbon->OnRemoved();
    ribbon->InternalRelease();
    bars->InternalRelease();
    return 0;
}
