// The colour dialog: 48 basic swatches, 16 custom ones kept in the caller's array, red, green and
// blue edits and a preview of the current colour. CC_RGBINIT starts from the caller's colour.

#include "platform/controls/CommonDialogsInternal.h"
#include "platform/controls/ControlsInternal.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace platform::controls {

using namespace dialogs;
using resources::ResDialog;
using resources::ResDialogControl;

namespace {

// Sizes the colour table, the run of swatch ids and the range checks in ColorDialogProc, so all of
// them change together.
constexpr int kBasicCount = 48;
constexpr int kCustomCount = 16;

// Eight columns of hues, from light to dark, and a row of greys.
const std::array<COLORREF, kBasicCount>& BasicColors()
{
    // Position in this table is the swatch index: row times 8 plus column, the same order in which
    // Template numbers the buttons. RGB(64, 0, 64) stands at 38 and again at 46, so a search by
    // colour stops at 38.
    static const std::array<COLORREF, kBasicCount> colors = {
        RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128), RGB(128, 255, 255),
        RGB(0, 128, 255), RGB(255, 128, 192), RGB(255, 128, 255), //
        RGB(255, 0, 0), RGB(255, 255, 0), RGB(128, 255, 0), RGB(0, 255, 64), RGB(0, 255, 255), RGB(0, 128, 192),
        RGB(128, 128, 192), RGB(255, 0, 255), //
        RGB(128, 64, 64), RGB(255, 128, 64), RGB(0, 255, 0), RGB(0, 128, 128), RGB(0, 64, 128), RGB(128, 128, 255),
        RGB(128, 0, 64), RGB(255, 0, 128), //
        RGB(128, 0, 0), RGB(255, 128, 0), RGB(0, 128, 0), RGB(0, 128, 64), RGB(0, 0, 255), RGB(0, 0, 160),
        RGB(128, 0, 128), RGB(128, 0, 255), //
        RGB(64, 0, 0), RGB(128, 64, 0), RGB(0, 64, 0), RGB(0, 64, 64), RGB(0, 0, 128), RGB(0, 0, 64), RGB(64, 0, 64),
        RGB(64, 0, 128), //
        RGB(0, 0, 0), RGB(128, 128, 0), RGB(128, 128, 64), RGB(128, 128, 128), RGB(64, 128, 128), RGB(192, 192, 192),
        RGB(64, 0, 64), RGB(255, 255, 255),
    };
    return colors;
}

// Working state of one dialog run. It lives on the stack of ChooseColorW and is reached through
// DWLP_USER. Clicks and edits change only this copy; the caller's structure is written after the
// dialog has closed.
struct ColorDialog {
    CHOOSECOLORW* cc = nullptr;
    // Kept current on each click or edit, so OK has nothing left to read from the controls.
    COLORREF current = 0;
    std::array<COLORREF, kCustomCount> custom {};
    // Index of the framed swatch, or -1 for none. Callers of Select pass at most one index that is
    // not -1, so the two rows never both show a selection.
    int selectedBasic = -1;
    int selectedCustom = -1;
    // Slot that Add fills when no custom swatch is selected; stays within 0 to 15.
    int nextCustom = 0;
    // True while the program itself writes the edits, so their change notifications are ignored.
    bool updating = false;
};

const ResDialog& Template()
{
    // Static because the dialog template below keeps a bare pointer to this vector's data.
    static const std::vector<ResDialogControl> controls = [] {
        constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
        std::vector<ResDialogControl> c;
        c.push_back({ u"Static", u"&Basic colors:", 0, false, 0xFFFF, kChild | SS_LEFT, 0, 6, 4, 120, 9, 0 });
        // Swatches sit on a grid 17 by 14 dialog units: i = 10 is column 2, row 1, so x = 6 + 34 =
        // 40 and y = 15 + 14 = 29. Only the first has WS_TABSTOP and WS_GROUP, so Tab enters the
        // block once and the arrow keys move inside it.
        for (int i = 0; i < kBasicCount; ++i)
            c.push_back({ u"Button", u"", 0, false, UINT(kColorDialogFirstBasic + i),
                kChild | BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0), 0, short(6 + (i % 8) * 17),
                short(15 + (i / 8) * 14), 14, 11, 0 });
        c.push_back({ u"Static", u"&Custom colors:", 0, false, 0xFFFF, kChild | SS_LEFT, 0, 6, 102, 120, 9, 0 });
        for (int i = 0; i < kCustomCount; ++i)
            c.push_back({ u"Button", u"", 0, false, UINT(kColorDialogFirstCustom + i),
                kChild | BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0), 0, short(6 + (i % 8) * 17),
                short(113 + (i / 8) * 14), 14, 11, 0 });
        c.push_back({ u"Static", u"", 0, false, UINT(kColorDialogPreview), kChild | SS_OWNERDRAW, 0, 152, 15, 80, 44, 0 });
        c.push_back({ u"Static", u"&Red:", 0, false, 0xFFFF, kChild | SS_LEFT, 0, 152, 68, 30, 9, 0 });
        // WS_GROUP here ends the group of custom swatches, keeping their arrow keys from running
        // on into the edits.
        c.push_back({ u"Edit", u"", 0, false, UINT(kColorDialogRed),
            kChild | WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER | ES_AUTOHSCROLL, 0, 186, 66, 30, 12, 0 });
        c.push_back({ u"Static", u"&Green:", 0, false, 0xFFFF, kChild | SS_LEFT, 0, 152, 84, 30, 9, 0 });
        c.push_back({ u"Edit", u"", 0, false, UINT(kColorDialogGreen),
            kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 0, 186, 82, 30, 12, 0 });
        c.push_back({ u"Static", u"Bl&ue:", 0, false, 0xFFFF, kChild | SS_LEFT, 0, 152, 100, 30, 9, 0 });
        c.push_back({ u"Edit", u"", 0, false, UINT(kColorDialogBlue),
            kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 0, 186, 98, 30, 12, 0 });
        c.push_back({ u"Button", u"&Add to Custom Colors", 0, false, UINT(kColorDialogAddCustom),
            kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 152, 118, 90, 14, 0 });
        c.push_back({ u"Button", u"OK", 0, false, IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 6, 146,
            50, 14, 0 });
        c.push_back({ u"Button", u"Cancel", 0, false, IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON, 0, 62, 146, 50, 14,
            0 });
        return c;
    }();
    static const ResDialog dialog { resources::kDialogTag,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER, 0, 0, 0, 250, 166, u"Color", u"", u"", 8,
        u"MS Shell Dlg", controls.size(), controls.data() };
    return dialog;
}

// Pushes the current colour into the three edits and repaints the preview.
void ShowValues(HWND dialog, ColorDialog& d)
{
    // SetDlgItemInt makes each edit send EN_CHANGE before it returns. Without the flag, going from
    // black to RGB(255, 128, 64) would read the edits back after red was written, giving RGB(255,
    // 0, 0) and losing the other two channels.
    d.updating = true;
    SetDlgItemInt(dialog, kColorDialogRed, GetRValue(d.current), FALSE);
    SetDlgItemInt(dialog, kColorDialogGreen, GetGValue(d.current), FALSE);
    SetDlgItemInt(dialog, kColorDialogBlue, GetBValue(d.current), FALSE);
    d.updating = false;
    InvalidateRect(GetDlgItem(dialog, kColorDialogPreview), nullptr, FALSE);
}

// Moves the selection frame; -1 means none. The current colour is left alone, so callers set it
// themselves.
void Select(HWND dialog, ColorDialog& d, int basic, int custom)
{
    // Both the old and the new swatches need repainting, and 0 stands for no swatch.
    // InvalidateRect only marks them, so the drawing comes later and sees the indices stored
    // below.
    for (int id : { d.selectedBasic >= 0 ? kColorDialogFirstBasic + d.selectedBasic : 0,
             d.selectedCustom >= 0 ? kColorDialogFirstCustom + d.selectedCustom : 0,
             basic >= 0 ? kColorDialogFirstBasic + basic : 0, custom >= 0 ? kColorDialogFirstCustom + custom : 0 })
        if (id)
            InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
    d.selectedBasic = basic;
    d.selectedCustom = custom;
}

// Takes the colour from the edits after the user has typed in one of them.
void ReadValues(HWND dialog, ColorDialog& d)
{
    if (d.updating)
        return;
    auto channel = [&](int id) {
        BOOL ok = FALSE;
        const UINT value = GetDlgItemInt(dialog, id, &ok, FALSE);
        // An empty edit makes GetDlgItemInt fail and counts as 0; 300 is held to 255, while the
        // edit keeps the text as typed.
        return BYTE(ok ? std::min<UINT>(value, 255) : 0);
    };
    d.current = RGB(channel(kColorDialogRed), channel(kColorDialogGreen), channel(kColorDialogBlue));
    // A typed colour belongs to no swatch, even if it happens to equal one.
    Select(dialog, d, -1, -1);
    InvalidateRect(GetDlgItem(dialog, kColorDialogPreview), nullptr, FALSE);
}

void DrawSwatch(const DRAWITEMSTRUCT& item, COLORREF color, bool selected)
{
    RECT r = item.rcItem;
    // Filling the whole item first wipes the black frame of a swatch that has just lost the
    // selection.
    FillSolid(item.hDC, r, GetSysColor(COLOR_3DFACE));
    if (selected) {
        HBRUSH frame = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(item.hDC, &r, frame);
        DeleteObject(frame);
    }
    // Inset by one pixel so the selection frame stays visible. BF_ADJUST then shrinks the
    // rectangle to the inside of the edge, and the colour fills just that part.
    RECT well = Inflated(r, -1, -1);
    DrawEdge(item.hDC, &well, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillSolid(item.hDC, well, color);
    if (item.itemState & ODS_FOCUS) {
        RECT focus = Inflated(r, -1, -1);
        DrawFocusRect(item.hDC, &focus);
    }
}

INT_PTR ColorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, which is why the drawing and command cases
    // test it.
    auto* d = reinterpret_cast<ColorDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        d = reinterpret_cast<ColorDialog*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, LONG_PTR(d));
        const auto& basic = BasicColors();
        // Only an exact match selects a basic swatch. Any other starting colour leaves both rows
        // unselected and puts the focus in the red edit.
        const auto found = std::find(basic.begin(), basic.end(), d->current);
        Select(dialog, *d, found == basic.end() ? -1 : int(found - basic.begin()), -1);
        ShowValues(dialog, *d);
        SetFocus(GetDlgItem(dialog, d->selectedBasic >= 0 ? kColorDialogFirstBasic + d->selectedBasic : kColorDialogRed));
        // FALSE tells the dialog manager to keep the focus set above.
        return FALSE;
    }
    case WM_DRAWITEM: {
        if (!d)
            return FALSE;
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        const int id = int(item.CtlID);
        if (id == kColorDialogPreview) {
            RECT r = item.rcItem;
            DrawEdge(item.hDC, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
            FillSolid(item.hDC, r, d->current);
        } else if (id >= kColorDialogFirstBasic && id < kColorDialogFirstBasic + kBasicCount) {
            const int index = id - kColorDialogFirstBasic;
            DrawSwatch(item, BasicColors()[size_t(index)], index == d->selectedBasic);
        } else if (id >= kColorDialogFirstCustom && id < kColorDialogFirstCustom + kCustomCount) {
            const int index = id - kColorDialogFirstCustom;
            DrawSwatch(item, d->custom[size_t(index)], index == d->selectedCustom);
        } else {
            return FALSE;
        }
        return TRUE;
    }
    case WM_COMMAND: {
        if (!d)
            return FALSE;
        const int id = LOWORD(DWORD(wParam));
        const WORD code = HIWORD(DWORD(wParam));
        if (id >= kColorDialogFirstBasic && id < kColorDialogFirstBasic + kBasicCount) {
            // The second click of a quick pair arrives as BN_DOUBLECLICKED and counts as another
            // click.
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
                d->current = BasicColors()[size_t(id - kColorDialogFirstBasic)];
                ShowValues(dialog, *d);
                Select(dialog, *d, id - kColorDialogFirstBasic, -1);
            }
            return TRUE;
        }
        if (id >= kColorDialogFirstCustom && id < kColorDialogFirstCustom + kCustomCount) {
            if (code == BN_CLICKED || code == BN_DOUBLECLICKED) {
                const int index = id - kColorDialogFirstCustom;
                d->current = d->custom[size_t(index)];
                // Remembered apart from the selection, because typing clears the selection. Click
                // swatch 5, change red, and Add still writes to slot 5.
                d->nextCustom = index;
                ShowValues(dialog, *d);
                Select(dialog, *d, -1, index);
            }
            return TRUE;
        }
        switch (id) {
        case kColorDialogRed:
        case kColorDialogGreen:
        case kColorDialogBlue:
            if (code == EN_CHANGE)
                ReadValues(dialog, *d);
            return TRUE;
        case kColorDialogAddCustom: {
            // Into the chosen custom swatch, else the next one in turn.
            const int index = d->selectedCustom >= 0 ? d->selectedCustom : d->nextCustom;
            d->custom[size_t(index)] = d->current;
            // Wraps from 15 to 0. A selected swatch stays selected, so pressing Add again
            // overwrites that same slot.
            d->nextCustom = (index + 1) % kCustomCount;
            InvalidateRect(GetDlgItem(dialog, kColorDialogFirstCustom + index), nullptr, FALSE);
            return TRUE;
        }
        case IDOK:
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    }
    default:
        return FALSE;
    }
}

} // namespace

} // namespace platform::controls

// Returns TRUE only for OK. After FALSE, the extended error tells a cancel (0) from a failure.
BOOL ChooseColorW(CHOOSECOLORW* cc)
{
    using namespace platform::controls;
    dialogs::SetLastDialogError(0);
    if (!cc || cc->lStructSize != sizeof(CHOOSECOLORW)) {
        dialogs::SetLastDialogError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    RegisterControlClasses();
    ColorDialog d;
    d.cc = cc;
    // The high byte is masked off because the search for a basic swatch compares whole values:
    // 0x020000FF becomes 0x000000FF, which matches swatch 8.
    d.current = (cc->Flags & CC_RGBINIT) ? (cc->rgbResult & 0x00FFFFFF) : RGB(0, 0, 0);
    // The caller's array must hold 16 entries. Without one, the custom row starts white and its
    // changes are dropped at the end.
    if (cc->lpCustColors)
        std::copy_n(cc->lpCustColors, kCustomCount, d.custom.begin());
    else
        d.custom.fill(RGB(255, 255, 255));
    // The call is modal, so the local state outlives the window that points to it.
    const INT_PTR answer = dialogs::RunModal(Template(), cc->hwndOwner, ColorDialogProc, LPARAM(&d));
    // The dialog could not run, so neither the custom colours nor the result is written back.
    if (answer == -1) {
        dialogs::SetLastDialogError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    // The custom colours are kept whichever way the dialog closed.
    if (cc->lpCustColors)
        std::copy(d.custom.begin(), d.custom.end(), cc->lpCustColors);
    // On cancel rgbResult keeps the caller's value, even though the custom colours were copied.
    if (answer != IDOK)
        return FALSE;
    cc->rgbResult = d.current;
    return TRUE;
}
