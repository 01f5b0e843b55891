#pragma once
// The load of a stored command-bar layout (the controls half, as it lies in the profile or a
// file), shared by the harnesses that take one in.

#include "platform/framework/Exceptions.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/LayoutStore.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Loads every bar and control of the blob and hands the loaded bars to `use` while the manager
// and the archive still live; a damaged store ends in the exception it throws.
template <class Use>
void LoadStoredLayout(const uint8_t* data, size_t size, Use use)
{
    auto* bytes = static_cast<BYTE*>(std::malloc(size ? size : 1));
    std::memcpy(bytes, data, size);
    CJQWZipMemFile file;
    file.AttachBlob(bytes, DWORD(size), TRUE);
    auto* bars = new CJQWCommandBars;
    {
        JQW_COMMANDBARS_EXCHANGE_PARAMS params;
        params.pCommandBars = bars;
        CArchive archive(&file, CArchive::load, 4096);
        CJQWPropExchangeArchive exchange(archive);
        exchange.m_pOwner = &params;
        CJQWCommandBarList loaded(bars);
        try {
            exchange.ExchangeSchema();
            if (bars->LoadBars(&exchange, loaded))
                use(loaded);
        } catch (CException* error) {
            error->Delete();
        }
    }
    bars->InternalRelease();
}
