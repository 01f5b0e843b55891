// The paint manager's fonts: the bar fonts from the system's menu font (or a font of the bars'
// own), the standard fonts that follow the system, and the colours refreshed with them.
#include "platform/framework/DC.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/GalleryPaintManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/drawing/DrawHelpers.h"
#include "toolkit/drawing/SystemHelpers.h"

#include <algorithm>
#include <iterator>

namespace {
// Falls back to the stock GUI font when the system won't give its metrics, so the caller gets a
// filled LOGFONTW either way.
LOGFONTW MenuLogFont()
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return metrics.lfMenuFont;
    LOGFONTW font {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    return font;
}

} // namespace

namespace {
// The old GDI font has to go first, since a CFont holds one handle. The CFont object stays the
// same, so pointers handed out by the getters remain valid while the handle inside changes.
void Recreate(CFont& font, const LOGFONTW& logFont)
{
    font.DeleteObject();
    font.CreateFontIndirect(&logFont);
}

// The ClearType quality values are understood from Windows XP on, so each use of them is gated by
// this test.
bool ClearTypeSystem()
{
    return GetOsVersionInfo().IsWindowsXPOrLater() != FALSE;
}
} // namespace

// Works in two halves: the bar fonts are rebuilt only while m_bUseSystemFont is set, the standard
// fonts on each call. The bar fonts go first because SetCommandBarsFontIndirect also deletes
// m_fontIconTitleBold, which the second half then recreates.
void CJQWPaintManager::RefreshFonts()
{
    NONCLIENTMETRICSW metrics {};
    metrics.cbSize = sizeof(metrics);
    const BOOL haveMetrics = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    if (!haveMetrics) {
        const LOGFONTW fallback = MenuLogFont();
        // These three are the metrics read below, so one fallback font covers them all.
        metrics.lfMenuFont = metrics.lfSmCaptionFont = metrics.lfStatusFont = fallback;
    }
    if (m_bUseSystemFont) {
        // Takes over just height, weight, italic, character set and face; the remaining fields
        // stay zero, which means default to GDI. Negative heights are character heights: -9
        // becomes -11 below, -12 stays, and a positive cell height passes unchanged.
        LOGFONTW font {};
        font.lfHeight = metrics.lfMenuFont.lfHeight;
        font.lfWeight = metrics.lfMenuFont.lfWeight;
        font.lfItalic = metrics.lfMenuFont.lfItalic;
        font.lfCharSet = metrics.lfMenuFont.lfCharSet;
        std::copy(std::begin(metrics.lfMenuFont.lfFaceName), std::end(metrics.lfMenuFont.lfFaceName), font.lfFaceName);
        // Bar captions are never smaller than 11 pixels.
        if (font.lfHeight < 0 && font.lfHeight > -11)
            font.lfHeight = -11;
        // This quality lasts only if m_bClearTypeTextQuality is off; otherwise
        // SetCommandBarsFontIndirect replaces it with CLEARTYPE_QUALITY.
        if (CString(font.lfFaceName).CompareNoCase(u"Segoe UI") == 0 && ClearTypeSystem()
            && CJQWDrawHelpers::FontExists(font.lfFaceName))
            font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
        SetCommandBarsFontIndirect(&font, TRUE);
    }
    LOGFONTW icon {};
    if (!::SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof(icon), &icon, 0))
        icon = metrics.lfMenuFont;
    LOGFONTW small = metrics.lfSmCaptionFont;
    LOGFONTW status = metrics.lfStatusFont;
    if (m_bClearTypeTextQuality && ClearTypeSystem())
        icon.lfQuality = small.lfQuality = status.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    // A font whose m_bStandardFont is cleared is left as it is, unless it has no handle at all.
    auto refresh = [](CJQWPaintManagerFont& font, const LOGFONTW& logFont) {
        if (font.m_bStandardFont || !font.m_hObject)
            Recreate(font, logFont);
    };
    refresh(m_fontSmallCaption, small);
    refresh(m_fontIconTitle, icon);
    LOGFONTW iconBold = icon;
    iconBold.lfWeight = FW_BOLD;
    refresh(m_fontIconTitleBold, iconBold);
    refresh(m_fontStatus, status);
}

// Rebuilds the four bar fonts and the base text height from one description. A null source records
// the flag and leaves the fonts alone; passing FALSE stops RefreshFonts from replacing the bar
// fonts later.
void CJQWPaintManager::SetCommandBarsFontIndirect(const LOGFONTW* source, BOOL useSystemFont)
{
    m_bUseSystemFont = useSystemFont;
    if (!source)
        return;
    LOGFONTW font = *source;
    if (m_bClearTypeTextQuality && ClearTypeSystem())
        font.lfQuality = CLEARTYPE_QUALITY;
    m_fontRegular.DeleteObject();
    m_fontBold.DeleteObject();
    m_fontVert.DeleteObject();
    m_fontVertBold.DeleteObject();
    // Not rebuilt here: its missing handle makes EnsureFonts run RefreshFonts at the next getter
    // call.
    m_fontIconTitleBold.DeleteObject();

    // Nothing here clears this flag again, so once the preferred face has been asked for, later
    // system fonts take that face too, provided it exists.
    if (m_strPreferredFace.CompareNoCase(font.lfFaceName) == 0)
        m_bPreferredFaceInUse = TRUE;
    if (m_bPreferredFaceInUse && useSystemFont && CJQWDrawHelpers::FontExists(m_strPreferredFace.GetString())) {
        // Zeroing first and copying at most LF_FACESIZE - 1 characters keeps the name terminated.
        std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
        std::copy_n(m_strPreferredFace.GetString(), std::min<int>(m_strPreferredFace.GetLength(), LF_FACESIZE - 1), font.lfFaceName);
    }
    m_fontRegular.CreateFontIndirect(&font);
    LOGFONTW bold = font;
    bold.lfWeight = FW_BOLD;
    m_fontBold.CreateFontIndirect(&bold);

    // Side-docked bars write downwards.
    LOGFONTW vertical = font;
    // Angles are in tenths of a degree, so 2700 is 270 degrees.
    vertical.lfEscapement = 2700;
    vertical.lfOrientation = 900;
    CString face;
    // The vertical fonts take their face from here, and the other attributes from the bar font.
    CJQWDrawHelpers::GetDialogFontFace(face, m_bPreferredFaceInUse);
    std::fill(std::begin(vertical.lfFaceName), std::end(vertical.lfFaceName), u'\0');
    std::copy_n(face.GetString(), std::min<int>(face.GetLength(), LF_FACESIZE - 1), vertical.lfFaceName);
    m_fontVert.CreateFontIndirect(&vertical);
    vertical.lfWeight = FW_BOLD;
    m_fontVertBold.CreateFontIndirect(&vertical);

    HDC screen = ::GetDC(nullptr);
    HGDIOBJ old = ::SelectObject(screen, m_fontRegular.m_hObject);
    SIZE space {};
    ::GetTextExtentPoint32W(screen, u" ", 1, &space);
    ::SelectObject(screen, old);
    ::ReleaseDC(nullptr, screen);
    // A space 15 pixels high gives 21.
    m_baseTextHeight = space.cy + 6;
}

// The colours are refreshed before GetColor is called, so the standard values are taken after the
// change.
void CJQWPaintManager::RefreshMetrics()
{
    RefreshFonts();
    RefreshColorManager();
    m_clrShadow = 0;
    m_clrCaptionBack.SetStandardValue(GetColor(16));
    m_clrCaptionText.SetStandardValue(GetColor(20));
    m_grcFace.SetStandardValue(GetColor(15), GetColor(16));
    if (m_pGalleryPaintManager)
        m_pGalleryPaintManager->RefreshMetrics();
}

void CJQWPaintManager::EnsureFonts()
{
    // Three handles stand for the whole set; if one is missing, RefreshFonts runs before a getter
    // hands out a font.
    if (!m_fontRegular.m_hObject || !m_fontSmallCaption.m_hObject || !m_fontIconTitleBold.m_hObject)
        RefreshFonts();
    if (!m_fontRegular.m_hObject) {
        // A bar font of its own was asked for and then lost: rebuild it from the system's.
        LOGFONTW font = MenuLogFont();
        SetCommandBarsFontIndirect(&font, m_bUseSystemFont);
    }
}

// Without a bar the position counts as 0, which gives the horizontal font.
CFont* CJQWPaintManager::GetCommandBarFont(const CJQWCommandBar* bar, BOOL bold)
{
    const int position = bar ? bar->GetPosition() : 0;
    if (position == 2 || position == 3)
        return GetVerticalFont(bold);
    return bold ? GetBoldFont() : GetRegularFont();
}

// Like the other getters, returns the manager's own CFont, which the caller must not delete.
CFont* CJQWPaintManager::GetRegularFont()
{
    EnsureFonts();
    return &m_fontRegular;
}

CFont* CJQWPaintManager::GetBoldFont()
{
    EnsureFonts();
    return &m_fontBold;
}

CFont* CJQWPaintManager::GetVerticalFont(BOOL bold)
{
    EnsureFonts();
    return bold ? &m_fontVertBold : &m_fontVert;
}

CFont* CJQWPaintManager::GetIconFont()
{
    EnsureFonts();
    return &m_fontIconTitle;
}

CFont* CJQWPaintManager::GetIconBoldFont()
{
    EnsureFonts();
    return &m_fontIconTitleBold;
}

CFont* CJQWPaintManager::GetSmallCaptionFont()
{
    EnsureFonts();
    return &m_fontSmallCaption;
}

CFont* CJQWPaintManager::GetStatusFont()
{
    EnsureFonts();
    return &m_fontStatus;
}

