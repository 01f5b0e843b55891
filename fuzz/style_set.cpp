// The style set of the Office 2007 look: the input is split at its first 0xFF 0xFE 0xFD marker into
// the INI text (UTF-16 as it stands, odd byte and all) and one bitmap resource whose header may lie
// about its size; colours and images are read and every image is drawn.
#include "toolkit/drawing/images/Office2007Images.h"
#include "toolkit/drawing/images/AlphaBitmaps.h"

#include "platform/base/Modules.h"
#include "platform/base/ResourceTable.h"
#include "platform/user/Resources.h"

#include <algorithm>
#include <cstring>
#include <vector>

using platform::resources::ResourceEntry;
using platform::resources::ResourceKind;
using platform::resources::ResourceTable;

// Builds a throwaway module around one input, runs an image set over it, then takes the module
// down again. The resource entries point straight into the text and picture vectors, so both must
// outlive the set. The table has to be registered before SetHandle gives the set its module, and
// the inner block destroys the set and the CDC before ForgetModule and Remove.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const uint8_t marker[] = { 0xFF, 0xFE, 0xFD };
    // Without a marker std::search returns data + size, so the text is the whole input and the
    // picture is empty; skipping three bytes is then left out, as it would pass the end. The input
    // 41 00 FF FE FD 07 gives two text bytes and one picture byte.
    const uint8_t* split = std::search(data, data + size, marker, marker + 3);
    std::vector<BYTE> text(data, split);
    std::vector<BYTE> picture(split == data + size ? split : split + 3, data + size);

    HMODULE module = platform::modules::Register(u"fuzz_style_set", {});
    // The same picture bytes stand under numeric type 2 and under the named type PNG, so one input
    // reaches both kinds of lookup.
    const ResourceEntry entries[] = {
        { u"TEXTFILE", 0, u"OFFICE2007BLUE_INI", 0, 1033, ResourceKind::Bytes, text.data(), DWORD(text.size()) },
        { nullptr, 2, u"PICTURE", 0, 1033, ResourceKind::Bytes, picture.data(), DWORD(picture.size()) },
        { u"PNG", 0, u"PNGPICTURE", 0, 1033, ResourceKind::Bytes, picture.data(), DWORD(picture.size()) },
    };
    const ResourceTable table { "fuzz", 3, entries };
    platform::resources::RegisterModuleTable(module, table);
    {
        CJQWOffice2007ImageSet set;
        set.SetHandle(module);
        for (const char16_t* section : { u"Window", u"Toolbar", u"Images", u"" })
            for (const char16_t* key : { u"WindowFrame", u"ButtonFace", u"Picture", u"A", u"" }) {
                set.GetIniString(section, key);
                set.GetImageColor(section, key);
            }
        BYTE* bits = nullptr;
        HBITMAP surface = CreateDibSection32(nullptr, 24, 24, &bits);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc.GetSafeHdc(), surface);
        for (const char16_t* name : { u"PICTURE", u"PNGPICTURE", u"MISSING", u"A" }) {
            CJQWOffice2007Image* image = set.GetImage(name);
            if (!image)
                continue;
            image->m_imageMirror = TRUE;
            const CRect source = image->GetSource(1, 2);
            image->DrawImage(&dc, CRect(0, 0, 20, 7), source, CRect(2, 2, 2, 2));
            image->DrawImage(&dc, CRect(1, 1, 5, 23), image->GetSource(), CRect(1, 3, 4, 2), RGB(255, 0, 255));
            image->DrawImage(&dc, CRect(0, 0, 24, 24), image->GetSource(), CRect(0, 0, 0, 0), RGB(0, 0, 0), 1);
            // The CDC is shared by the images, so the layout goes back to 0 before the next one is
            // drawn.
            SetLayout(dc.GetSafeHdc(), LAYOUT_RTL);
            image->DrawImage(&dc, CRect(3, 3, 9, 9), source, CRect(1, 1, 1, 1));
            SetLayout(dc.GetSafeHdc(), 0);
        }
        SelectObject(dc.GetSafeHdc(), old);
        DeleteObject(surface);
    }
    platform::resources::ForgetModule(module);
    platform::modules::Remove(u"fuzz_style_set");
    return 0;
}
