/*
 * Runs the settings dialogs for saving, resizing, cropping, framing, watermarking and otherwise
 * changing images. The constructors build a table that ties control ids to fields of the caller's
 * values or of the dialog, and UpdateData(TRUE) copies the controls into those fields.
 * PrepareControls fills lists and slider ranges before the values are put into the controls, and
 * ControlsFilled then sets what depends on them. OnControlCommand keeps linked controls in step
 * while the user works, and returns true for ids it handles. The OnOK methods here call EndDialog
 * only once their checks pass. Controls outside the table are not read on OK, so their effect must
 * be written into a control or value that is.
 */
#include "app/properties/ImageActionDialogs.h"

#include "engine/ProgramData.h"
#include "engine/ResultCodes.h"
#include "engine/TextHelpers.h"
#include "engine/actions/ActionImageFrame.h"
#include "platform/base/NameLook.h"
#include "platform/base/Path.h"
#include "platform/controls/CommonControls.h"
#include "platform/framework/CommonDialog.h"
#include "platform/framework/ResourceHandle.h"
#include "resources/StringTable.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// a * b / c rounded half away from zero, as the platform's MulDiv does; -1 when c is 0.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    return int(std::llround(double(a) * b / c));
}

// One range serves brightness, contrast and sharpness. The slider limits and both clamps in
// CPropLevelDlg use it, so the slider and its number box agree.
constexpr int kLevelMinimum = -1000;
constexpr int kLevelMaximum = 1000;

void SetSliderRange(HWND dialog, int id, int minimum, int maximum)
{
    // Only the second message asks for a redraw, so the slider is painted once with both limits in
    // place.
    HWND slider = ::GetDlgItem(dialog, id);
    ::SendMessageW(slider, TBM_SETRANGEMIN, FALSE, LPARAM(minimum));
    ::SendMessageW(slider, TBM_SETRANGEMAX, TRUE, LPARAM(maximum));
}

int SliderPos(HWND dialog, int id) { return int(::SendMessageW(::GetDlgItem(dialog, id), TBM_GETPOS, 0, 0)); }

void SetSliderPos(HWND dialog, int id, int position)
{
    ::SendMessageW(::GetDlgItem(dialog, id), TBM_SETPOS, TRUE, LPARAM(position));
}

// A number as the level boxes read it: an optional sign and digits; anything else counts as 0.
int LenientNumber(const std::u16string& text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || text[at] == u'\t'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    long long value = 0;
    bool digits = false;
    // Reading stops at the first character that is not a digit, so "12ab" gives 12 and "ab" gives
    // 0.
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        digits = true;
        // The cap is applied at each digit, so a long run of digits can overflow neither the long
        // long nor the int returned: "99999999999" gives 1000000000.
        value = std::min<long long>(value * 10 + (text[at] - u'0'), 1'000'000'000LL);
    }
    if (!digits)
        return 0;
    return int(negative ? -value : value);
}

// Gives the plain form, with no plus sign or leading zeros. CPropLevelDlg compares a box's text
// with it to decide whether to rewrite the box.
std::u16string Decimal(int value) { return Utf8ToUtf16(std::to_string(value)); }

} // namespace

// ---- Save file

namespace {
constexpr int IDC_SAME_FOLDER = 1011;
constexpr int IDC_FOLDER = 1012;
constexpr int IDC_OTHER_FOLDER = 1013;
constexpr int IDC_KEEP_NAME = 1014;
constexpr int IDC_NAME_FORMAT = 1015;
constexpr int IDC_FORMAT = 1016;
constexpr int IDC_PLACEHOLDERS = 1017;
constexpr int IDC_ADD_PLACEHOLDER = 1018;
constexpr int IDC_BROWSE_FOLDER = 1019;
constexpr int IDC_FOLDER_HEADING = 1020;
constexpr int IDC_NAME_HEADING = 1021;
constexpr int IDC_FILE_TYPE = 1023;
constexpr int IDC_QUALITY = 1096;
constexpr int IDC_QUALITY_LEFT = 1098;
constexpr int IDC_QUALITY_RIGHT = 1099;
constexpr UINT IDS_FOLDER_NOT_THERE = 173;
// "%s: %s": a name and the system's reason, as the source-files pane refuses a file (D763).
constexpr UINT IDS_NAME_WITH_REASON = 4273;

// Pairs a token of the file name format with the string resource that describes it in the list.
struct Placeholder {
    const char16_t* token;
    UINT nameString;
};
// The order matters: PrepareControls fills the placeholder list from this table, and the add
// button uses the list's selected index to pick the token here.
constexpr Placeholder kPlaceholders[] = { { u"%b", 283 }, { u"%o", 284 }, { u"%h", 285 }, { u"%i", 286 },
    { u"%s", 287 }, { u"%m", 288 }, { u"%d", 289 }, { u"%y", 290 } };

// A format that names no placeholder gives every target the same name: each output would
// replace the one before it.
bool HasPlaceholder(const std::u16string& format)
{
    for (const Placeholder& placeholder : kPlaceholders)
        if (format.find(placeholder.token) != std::u16string::npos)
            return true;
    return false;
}
} // namespace

CPropSaveFileDlg::CPropSaveFileDlg(SaveFileDialogValues& values)
    : CPropertyDialog(130, {}, {})
    , m_values(values)
{
    // An empty destination folder stands for the same-folder choice, and OnOK clears the field
    // again when that choice is made.
    m_folderChoice = values.destinationFolder.empty() ? 0 : 1;
    // The table is set here and not passed to the base class because it refers to members of this
    // dialog, which are constructed after the base.
    m_controls = { RadioChoice(&m_folderChoice, { { IDC_SAME_FOLDER, 0 }, { IDC_OTHER_FOLDER, 1 } }),
        TextBox(IDC_FOLDER, values.destinationFolder),
        RadioChoice(&m_nameChoice, { { IDC_NAME_FORMAT, 1 }, { IDC_KEEP_NAME, 0 } }),
        TextBox(IDC_FORMAT, values.fileNameTemplate), ListEntryByData(IDC_FILE_TYPE, &values.fileType),
        SliderPosition(IDC_QUALITY, values.quality) };
}

// Both fonts are kept in members because WM_SETFONT does not hand ownership to the control: a font
// must live as long as the controls that draw with it.
void CPropSaveFileDlg::PrepareControls()
{
    // The headings in the stock GUI font made bold, the slider's end labels in a small Arial.
    LOGFONTW gui {};
    ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(gui), &gui);
    LOGFONTW bold = gui;
    bold.lfWeight = FW_BOLD;
    m_boldGuiFont.CreateFontIndirect(&bold);
    LOGFONTW small = gui;
    // Six characters are copied so that the terminating null goes along with the five letters.
    std::char_traits<WCHAR>::copy(small.lfFaceName, u"Arial", 6);
    HDC screen = ::GetDC(nullptr);
    // The size is in tenths of a point, hence 720 to the inch. At 96 pixels per inch, 65 * 96 /
    // 720 is 8.67, rounded to 9, and the minus sign asks for character height instead of cell
    // height.
    small.lfHeight = -MulDiv(65, ::GetDeviceCaps(screen, LOGPIXELSY), 720);
    ::ReleaseDC(nullptr, screen);
    m_smallArialFont.CreateFontIndirect(&small);
    for (int heading : { IDC_FOLDER_HEADING, IDC_NAME_HEADING })
        ::SendMessageW(::GetDlgItem(m_hWnd, heading), WM_SETFONT, WPARAM(HFONT(m_boldGuiFont)), FALSE);
    for (int label : { IDC_QUALITY_LEFT, IDC_QUALITY_RIGHT })
        ::SendMessageW(::GetDlgItem(m_hWnd, label), WM_SETFONT, WPARAM(HFONT(m_smallArialFont)), FALSE);

    for (const Placeholder& placeholder : kPlaceholders)
        AddListEntry(IDC_PLACEHOLDERS, std::u16string(placeholder.token) + u" (" + LoadStringText(placeholder.nameString) + u")", 0);
    ::SendMessageW(::GetDlgItem(m_hWnd, IDC_PLACEHOLDERS), CB_SETCURSEL, 0, 0);
    // Type 1 goes in ahead of the offered types, so it is the entry at index 0 that stays selected
    // when the stored type is not among those offered.
    AddListEntry(IDC_FILE_TYPE, ImageTypeDisplayName(1), 1);
    for (int type : m_values.offeredTypes)
        AddListEntry(IDC_FILE_TYPE, ImageTypeDisplayName(type), type);
    // The list is filled before the quality rule so that the slider's range holds the value.
    ::SendMessageW(::GetDlgItem(m_hWnd, IDC_FILE_TYPE), CB_SETCURSEL, 0, 0);
    for (int i = 0, count = int(::SendMessageW(::GetDlgItem(m_hWnd, IDC_FILE_TYPE), CB_GETCOUNT, 0, 0)); i < count; ++i)
        if (::SendMessageW(::GetDlgItem(m_hWnd, IDC_FILE_TYPE), CB_GETITEMDATA, WPARAM(i), 0) == m_values.fileType)
            ::SendMessageW(::GetDlgItem(m_hWnd, IDC_FILE_TYPE), CB_SETCURSEL, WPARAM(i), 0);
    // Selecting an entry with CB_SETCURSEL sends no CBN_SELCHANGE, so the rule has to be applied
    // by hand here.
    ApplyQualityRule();
}

void CPropSaveFileDlg::ControlsFilled()
{
    EnableControls({ IDC_FOLDER, IDC_BROWSE_FOLDER }, m_folderChoice == 1);
    EnableControls({ IDC_FORMAT, IDC_PLACEHOLDERS, IDC_ADD_PLACEHOLDER }, true);
}

// Reads the type from the entry's data, not its position. With nothing selected it falls back to
// type 1.
int CPropSaveFileDlg::SelectedType() const
{
    HWND list = ::GetDlgItem(m_hWnd, IDC_FILE_TYPE);
    const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
    return index < 0 ? 1 : int(::SendMessageW(list, CB_GETITEMDATA, WPARAM(index), 0));
}

// Fits the slider's range and end labels to the selected file type. The position is carried over
// and not converted: 75 set for JPEG becomes 9 on changing to PNG, whose range ends there, and 9
// set for PNG stays 9 for JPEG.
void CPropSaveFileDlg::ApplyQualityRule()
{
    const int type = SelectedType();
    const bool tunable = type == IMAGE_TYPE_JPEG || type == IMAGE_TYPE_PNG;
    if (type == IMAGE_TYPE_JPEG) {
        // For JPEG the low end means the best quality, as the labels say, so a larger number gives
        // a smaller file.
        SetSliderRange(m_hWnd, IDC_QUALITY, 2, 255);
        SetControlText(IDC_QUALITY_LEFT, u"Highest Quality");
        SetControlText(IDC_QUALITY_RIGHT, u"Highest Compression");
    } else if (type == IMAGE_TYPE_PNG) {
        SetSliderRange(m_hWnd, IDC_QUALITY, 0, 9);
        SetControlText(IDC_QUALITY_LEFT, u"Default Compression");
        SetControlText(IDC_QUALITY_RIGHT, u"Highest Compression");
    }
    EnableControls({ IDC_QUALITY_LEFT, IDC_QUALITY_RIGHT }, tunable);
    // The trackbar keeps its position inside its range.
    SetSliderPos(m_hWnd, IDC_QUALITY, SliderPos(m_hWnd, IDC_QUALITY));
}

bool CPropSaveFileDlg::OnControlCommand(int id, int code)
{
    switch (id) {
    case IDC_FILE_TYPE:
        // A combo box also sends notifications for opening, closing and focus. Only a changed
        // selection calls for a new range.
        if (code == CBN_SELCHANGE)
            ApplyQualityRule();
        return true;
    case IDC_SAME_FOLDER:
    case IDC_OTHER_FOLDER:
        EnableControls({ IDC_FOLDER, IDC_BROWSE_FOLDER }, id == IDC_OTHER_FOLDER);
        return true;
    case IDC_KEEP_NAME:
        EnableControls({ IDC_FORMAT, IDC_PLACEHOLDERS, IDC_ADD_PLACEHOLDER }, false);
        // The format is overwritten, so a user who goes back to the name-format choice finds "%o"
        // there and not the earlier text.
        SetControlText(IDC_FORMAT, u"%o");
        return true;
    case IDC_NAME_FORMAT:
        EnableControls({ IDC_FORMAT, IDC_PLACEHOLDERS, IDC_ADD_PLACEHOLDER }, true);
        return true;
    case IDC_ADD_PLACEHOLDER: {
        HWND list = ::GetDlgItem(m_hWnd, IDC_PLACEHOLDERS);
        const LRESULT index = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
        if (index < 0)
            return true;
        // The list index is used directly as an index into kPlaceholders, so the list must keep
        // the order in which PrepareControls added its entries. A sorted list would insert the
        // wrong token.
        const std::u16string token = std::u16string(kPlaceholders[index].token) + u" ";
        HWND format = ::GetDlgItem(m_hWnd, IDC_FORMAT);
        // Only the start of the selection is asked for: the token goes in front of selected text
        // and does not replace it. With "img_" and the caret at 4, adding "%o" gives "img_%o " and
        // puts the caret at 7.
        DWORD start = 0;
        ::SendMessageW(format, EM_GETSEL, WPARAM(&start), 0);
        std::u16string text = ControlText(IDC_FORMAT);
        start = std::min<DWORD>(start, DWORD(text.size()));
        text.insert(start, token);
        SetControlText(IDC_FORMAT, text);
        // Replacing the text loses the caret position, so it is put back just after the token,
        // ready for the next one.
        const DWORD caret = start + DWORD(token.size());
        ::SendMessageW(format, EM_SETSEL, caret, caret);
        return true;
    }
    case IDC_BROWSE_FOLDER: {
        const std::u16string folder = BrowseForFolder(172, ControlText(IDC_FOLDER));
        // An empty result means no folder was picked, and the box keeps its text.
        if (!folder.empty()) {
            SetControlText(IDC_FOLDER, folder);
            FocusDefaultButton();
        }
        return true;
    }
    default:
        return false;
    }
}

// Checks the folder, then the name format, and only then copies the controls into the values, so a
// refusal at either check leaves the values as they were and the dialog open.
void CPropSaveFileDlg::OnOK()
{
    const bool otherFolder = IsChecked(IDC_OTHER_FOLDER);
    const std::u16string folder = ControlText(IDC_FOLDER);
    // The folder is looked at only when the other-folder choice is made. An error of 0 means it
    // can be used.
    if (const DWORD error = otherFolder ? FolderLookError(folder.c_str()) : 0) {
        // Only a folder that is not there is told so; one that cannot be looked at (inside a folder
        // that cannot be searched) may be there, and the box says why it cannot be reached (D763),
        // as it does for a file or a loop of links, which is no folder to save into.
        if (IsNoSuchNameError(error))
            ShowMessage(IDS_FOLDER_NOT_THERE);
        else
            AfxMessageBox(FormatResourceString(IDS_NAME_WITH_REASON, folder, UnreachableReason(error)).c_str(), MB_OK);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_FOLDER));
        return;
    }
    // Keeping the name is expressed as the template "%o", written into the box so that UpdateData
    // picks it up. This branch needs no placeholder check.
    if (IsChecked(IDC_KEEP_NAME))
        SetControlText(IDC_FORMAT, u"%o");
    else if (!HasPlaceholder(ControlText(IDC_FORMAT))) {
        ShowMessage(174);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_PLACEHOLDERS));
        return;
    }
    if (!UpdateData(TRUE))
        return;
    // UpdateData has just stored the folder box's text even if the box was disabled, so the field
    // must be cleared after that call and not before.
    if (!otherFolder)
        m_values.destinationFolder.clear();
    EndDialog(IDOK);
}

// ---- Resize

namespace {
constexpr int IDC_RESIZE_WIDTH = 1042;
constexpr int IDC_RESIZE_HEIGHT = 1043;
constexpr int IDC_RESIZE_ASPECT = 1041;
constexpr int IDC_RESIZE_BY_WIDTH = 1044;
constexpr int IDC_RESIZE_BY_HEIGHT = 1045;
constexpr UINT IDS_RESIZE_BAD_WIDTH = 3231;
constexpr UINT IDS_RESIZE_BAD_HEIGHT = 3232;
}

CPropResizeDlg::CPropResizeDlg(ResizeDialogValues& values)
    : CPropertyDialog(134,
        { SignedBox(IDC_RESIZE_WIDTH, values.width), SignedBox(IDC_RESIZE_HEIGHT, values.height),
            CheckBox(IDC_RESIZE_ASPECT, values.maintainAspect),
            RadioChoice(&values.primaryMetric, { { IDC_RESIZE_BY_WIDTH, 0 }, { IDC_RESIZE_BY_HEIGHT, 1 } }) })
    , m_values(values)
{
}

// Which sides are checked depends on the ratio setting. With the ratio kept and the height
// leading, a height of 600 passes even if the width is 0; with the ratio not kept, both sides must
// be at least 1.
void CPropResizeDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // A side of no pixels would fail every picture of the run (D437); a side that follows the
    // other's ratio is not looked at.
    const bool byWidth = !m_values.maintainAspect || m_values.primaryMetric != 1;
    const bool byHeight = !m_values.maintainAspect || m_values.primaryMetric == 1;
    if (byWidth && m_values.width < 1) {
        RefuseAt(IDC_RESIZE_WIDTH, IDS_RESIZE_BAD_WIDTH);
        return;
    }
    if (byHeight && m_values.height < 1) {
        RefuseAt(IDC_RESIZE_HEIGHT, IDS_RESIZE_BAD_HEIGHT);
        return;
    }
    EndDialog(IDOK);
}

// Without a kept ratio both sizes can be edited and the choice of leading side is disabled. With
// it, only the leading side's box is enabled, matching the sides OnOK checks.
void CPropResizeDlg::ApplyEnabling()
{
    const bool aspect = IsChecked(IDC_RESIZE_ASPECT);
    const bool byHeight = IsChecked(IDC_RESIZE_BY_HEIGHT);
    EnableControls({ IDC_RESIZE_BY_WIDTH, IDC_RESIZE_BY_HEIGHT }, aspect);
    EnableControls({ IDC_RESIZE_WIDTH }, !aspect || !byHeight);
    EnableControls({ IDC_RESIZE_HEIGHT }, !aspect || byHeight);
}

bool CPropResizeDlg::OnControlCommand(int id, int)
{
    if (id != IDC_RESIZE_ASPECT && id != IDC_RESIZE_BY_WIDTH && id != IDC_RESIZE_BY_HEIGHT)
        return false;
    ApplyEnabling();
    return true;
}

// ---- Rotate, flip, rounded frame, shadow: the table says it all.

CPropRotateDlg::CPropRotateDlg(RotateDialogValues& values)
    : CPropertyDialog(133, { SignedBox(1040, values.rotation), ColorSwatch(values.backgroundColor) }, { 1080 })
{
}

// The button ids do not run in the order of the values: 1113 stores 2 and 1112 stores 1. The pairs
// define the meaning, not the position in the list.
CPropFlipDlg::CPropFlipDlg(FlipDialogValues& values)
    : CPropertyDialog(162, { RadioChoice(&values.flipType, { { 1113, 2 }, { 1112, 1 } }) }, { 1114 })
{
}

CPropRRectFrameDlg::CPropRRectFrameDlg(RoundRectFrameDialogValues& values)
    : CPropertyDialog(144,
        { SignedBox(1067, values.radius), CheckBox(1066, values.dropShadow), ColorSwatch(values.backgroundColor) },
        { 1081, 1063 })
{
}

// Three buttons share one field, which receives 1, 2 or 3. The third button's id, 1046, is out of
// sequence with the other two.
CPropShadowDlg::CPropShadowDlg(ShadowDialogValues& values)
    : CPropertyDialog(143,
        { RadioChoice(&values.direction, { { 1060, 1 }, { 1061, 2 }, { 1046, 3 } }), SignedBox(1062, values.thickness),
            ColorSwatch(values.canvasColor) },
        { 1064, 1065, 1063 })
{
}

// ---- Level dialogs

CPropLevelDlg::CPropLevelDlg(
    UINT templateId, int heading, int numberBox, int slider, int automaticBox, int& level, int* automatic)
    : CPropertyDialog(templateId, Table(slider, automaticBox, level, automatic), { heading })
    , m_numberBox(numberBox)
    , m_slider(slider)
    , m_automaticBox(automaticBox)
    , m_level(level)
{
}

// Runs while the base class is still being constructed, so it has to work from its arguments and
// not from members. A null `automatic` leaves the check box out of the table.
std::vector<PropertyControl> CPropLevelDlg::Table(int slider, int automaticBox, int& level, int* automatic)
{
    // The slider holds the level; the number box only mirrors it, so a half-typed box is never
    // what OK reads.
    std::vector<PropertyControl> table { SliderPosition(slider, level) };
    if (automatic)
        table.push_back(CheckBox(automaticBox, *automatic));
    return table;
}

void CPropLevelDlg::PrepareControls()
{
    SetSliderRange(m_hWnd, m_slider, kLevelMinimum, kLevelMaximum);
    // Clamped before the controls are filled, so that the number box, which ControlsFilled writes
    // from m_level, shows a value the slider can hold: 1500 becomes 1000.
    m_level = std::clamp(m_level, kLevelMinimum, kLevelMaximum);
}

void CPropLevelDlg::ControlsFilled()
{
    SetControlText(m_numberBox, Decimal(m_level));
    // A level that the automatic setting overrides is not offered for editing, from the start.
    if (m_automaticBox != 0)
        EnableControls({ m_slider, m_numberBox }, !IsChecked(m_automaticBox));
}

// Handles the automatic check box and typing in the number box. Typed text moves the slider at
// once, since the slider is what OK reads, and is then rewritten if it is not the plain form of
// the value used.
bool CPropLevelDlg::OnControlCommand(int id, int code)
{
    if (id == m_automaticBox && m_automaticBox != 0) {
        EnableControls({ m_slider, m_numberBox }, !IsChecked(m_automaticBox));
        return true;
    }
    if (id != m_numberBox || code != EN_CHANGE)
        return false;
    const std::u16string text = ControlText(m_numberBox);
    const int value = std::clamp(LenientNumber(text), kLevelMinimum, kLevelMaximum);
    SetSliderPos(m_hWnd, m_slider, value);
    // A lone sign or an empty box is someone typing a number; leave it to them.
    if (text.empty() || text == u"-" || text == u"+")
        return true;
    // Typing 5000 sets the slider to 1000 and rewrites the box as "1000". The rewrite raises
    // EN_CHANGE again, but the text now equals the plain form, so the second pass changes nothing
    // and the exchange ends.
    if (text != Decimal(value)) {
        SetControlText(m_numberBox, Decimal(value));
        // Setting the text moves the caret to the front, so it is put at the end to let typing
        // continue.
        const int end = int(::GetWindowTextLengthW(::GetDlgItem(m_hWnd, m_numberBox)));
        ::SendMessageW(::GetDlgItem(m_hWnd, m_numberBox), EM_SETSEL, end, end);
    }
    return true;
}

// The other half of the mirroring. The new text raises EN_CHANGE, which sets the slider to the
// position it already has, so the two handlers do not chase each other.
void CPropLevelDlg::OnSliderMoved(int id)
{
    if (id == m_slider)
        SetControlText(m_numberBox, Decimal(SliderPos(m_hWnd, m_slider)));
}

// The numbers are, in order, the template, heading, number box, slider and automatic check box.
CPropBrightnessDlg::CPropBrightnessDlg(BrightnessDialogValues& values)
    : CPropLevelDlg(129, 1076, 1072, 1008, 1116, values.brightness, &values.automatic)
{
}

CPropContrastDlg::CPropContrastDlg(ContrastDialogValues& values)
    : CPropLevelDlg(131, 1079, 1078, 1077, 1115, values.contrast, &values.automatic)
{
}

// This dialog has no automatic setting: id 0 and the null pointer must be given together, since
// the handlers test the id and the table tests the pointer.
CPropSharpenDlg::CPropSharpenDlg(SharpenDialogValues& values)
    : CPropLevelDlg(164, 1108, 1109, 1110, 0, values.sharpness, nullptr)
{
}

// ---- Border

namespace {
// Control ids are unique only within one dialog. 1044 and 1045 are also used by the resize and
// watermark dialogs for other controls, so these constants must not be merged.
constexpr int IDC_BORDER_SAME = 1044;
constexpr int IDC_BORDER_EACH = 1045;
constexpr int IDC_BORDER_ALL = 1062;
constexpr int IDC_BORDER_TOP = 1064;
constexpr int IDC_BORDER_LEFT = 1066;
constexpr int IDC_BORDER_BOTTOM = 1067;
constexpr int IDC_BORDER_RIGHT = 1068;
constexpr int IDC_BORDER_ICON = 1074;
constexpr UINT IDI_BORDER = 155;
}

CPropBorderDlg::CPropBorderDlg(BorderDialogValues& values)
    : CPropertyDialog(145, {}, { 1063, 1075 })
    , m_values(values)
{
    // The dialog opens on the one-for-all choice only when the four sides are equal; any
    // difference opens it on separate sides.
    const bool same = values.left == values.right && values.left == values.top && values.left == values.bottom;
    m_sameThickness = same ? 1 : 0;
    m_controls = { RadioChoice(&m_sameThickness, { { IDC_BORDER_EACH, 0 }, { IDC_BORDER_SAME, 1 } }),
        SignedBox(IDC_BORDER_TOP, values.top), SignedBox(IDC_BORDER_LEFT, values.left),
        SignedBox(IDC_BORDER_RIGHT, values.right), SignedBox(IDC_BORDER_BOTTOM, values.bottom),
        ColorSwatch(values.color) };
}

void CPropBorderDlg::PrepareControls()
{
    m_icon = ::LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_BORDER));
    if (m_icon)
        ::SendMessageW(::GetDlgItem(m_hWnd, IDC_BORDER_ICON), STM_SETICON, WPARAM(m_icon), 0);
    // Holds back the copying in OnControlCommand until ControlsFilled is done. Otherwise writing
    // the one-for-all box would overwrite the sides: left 5 and top 10 would both become 5.
    m_filling = true;
}

void CPropBorderDlg::ControlsFilled()
{
    // The one-for-all box starts from the left side; it is not a member, so OK never reads it.
    SetControlText(IDC_BORDER_ALL, Decimal(m_values.left));
    m_filling = false;
    ApplyEnabling();
}

void CPropBorderDlg::ApplyEnabling()
{
    const bool same = IsChecked(IDC_BORDER_SAME);
    EnableControls({ IDC_BORDER_ALL }, same);
    EnableControls({ IDC_BORDER_TOP, IDC_BORDER_LEFT, IDC_BORDER_RIGHT, IDC_BORDER_BOTTOM }, !same);
}

// Copies the one-for-all box into the four side boxes as it is typed. The sides are what the table
// reads, so this copy is how that box takes effect.
bool CPropBorderDlg::OnControlCommand(int id, int code)
{
    if (id == IDC_BORDER_SAME || id == IDC_BORDER_EACH) {
        ApplyEnabling();
        return true;
    }
    // While filling, or for notifications other than a change, the one-for-all box is reported as
    // handled with nothing done. Ids that are not this dialog's give false.
    if (id != IDC_BORDER_ALL || code != EN_CHANGE || m_filling)
        return id == IDC_BORDER_ALL;
    // The text is copied as typed and not parsed, so a half-typed number shows up unchanged in the
    // side boxes.
    const std::u16string text = ControlText(IDC_BORDER_ALL);
    for (int side : { IDC_BORDER_TOP, IDC_BORDER_LEFT, IDC_BORDER_RIGHT, IDC_BORDER_BOTTOM })
        SetControlText(side, text);
    return true;
}

// ---- Crop

namespace {
constexpr int IDC_CROP_BY_SIZE = 1025;
constexpr int IDC_CROP_BY_COORDINATES = 1026;
constexpr int IDC_CROP_WIDTH = 1027;
constexpr int IDC_CROP_HEIGHT = 1028;
constexpr int IDC_CROP_LEFT = 1029;
constexpr int IDC_CROP_TOP = 1030;
constexpr int IDC_CROP_RIGHT = 1031;
constexpr int IDC_CROP_BOTTOM = 1032;
constexpr int IDC_CROP_EXPAND = 1036;
}

CPropCropDlg::CPropCropDlg(CropDialogValues& values)
    : CPropertyDialog(132,
        { UnsignedBox(IDC_CROP_LEFT, values.left), UnsignedBox(IDC_CROP_TOP, values.top),
            UnsignedBox(IDC_CROP_RIGHT, values.right), UnsignedBox(IDC_CROP_BOTTOM, values.bottom),
            CheckBox(IDC_CROP_EXPAND, values.expand), ColorSwatch(values.backgroundColor) })
    , m_values(values)
{
}

// Width and height are not in the table. They start at 0 and serve only as another way of entering
// the four edges, so the dialog always opens on the coordinates choice.
void CPropCropDlg::ControlsFilled()
{
    // Without this guard, writing 0 into the width and height boxes would run the handler below
    // and reset the edges just loaded from the values.
    m_updating = true;
    CheckRadioButton(IDC_CROP_BY_SIZE, IDC_CROP_BY_COORDINATES, IDC_CROP_BY_COORDINATES);
    SetControlText(IDC_CROP_WIDTH, u"0");
    SetControlText(IDC_CROP_HEIGHT, u"0");
    m_updating = false;
    ApplyEnabling();
}

void CPropCropDlg::ApplyEnabling()
{
    const bool bySize = IsChecked(IDC_CROP_BY_SIZE);
    EnableControls({ IDC_CROP_WIDTH, IDC_CROP_HEIGHT, 1020, 1021 }, bySize);
    EnableControls({ IDC_CROP_LEFT, IDC_CROP_TOP, IDC_CROP_RIGHT, IDC_CROP_BOTTOM, 1022, 1034, 1033, 1035 }, !bySize);
    EnableControls({ IDC_COLOR_SWATCH, IDC_CHOOSE_COLOR, 1039 }, IsChecked(IDC_CROP_EXPAND));
}

// Lenient because it is called on every keystroke: an empty or half-typed box counts as 0 and
// raises no message.
int CPropCropDlg::BoxValue(int id) const { return LenientNumber(ControlText(id)); }

bool CPropCropDlg::OnControlCommand(int id, int code)
{
    switch (id) {
    case IDC_CROP_BY_SIZE:
    case IDC_CROP_BY_COORDINATES:
    case IDC_CROP_EXPAND:
        ApplyEnabling();
        return true;
    case IDC_CROP_WIDTH:
    case IDC_CROP_HEIGHT:
        // A typed size becomes a rectangle from the top left corner: width 200 and height 100 give
        // left 0, top 0, right 200, bottom 100. The guard stops those writes from triggering the
        // edge case below, which would write the size boxes while the user types in them.
        if (code == EN_CHANGE && !m_updating) {
            m_updating = true;
            SetControlText(IDC_CROP_LEFT, u"0");
            SetControlText(IDC_CROP_TOP, u"0");
            SetControlText(IDC_CROP_RIGHT, Decimal(BoxValue(IDC_CROP_WIDTH)));
            SetControlText(IDC_CROP_BOTTOM, Decimal(BoxValue(IDC_CROP_HEIGHT)));
            m_updating = false;
        }
        return true;
    case IDC_CROP_LEFT:
    case IDC_CROP_TOP:
    case IDC_CROP_RIGHT:
    case IDC_CROP_BOTTOM:
        if (code == EN_CHANGE && !m_updating) {
            m_updating = true;
            // The size is the difference of the edges: left 10 and right 110 show a width of 100.
            // A right edge smaller than the left shows a negative width, which is displayed but
            // not stored.
            SetControlText(IDC_CROP_WIDTH, Decimal(BoxValue(IDC_CROP_RIGHT) - BoxValue(IDC_CROP_LEFT)));
            SetControlText(IDC_CROP_HEIGHT, Decimal(BoxValue(IDC_CROP_BOTTOM) - BoxValue(IDC_CROP_TOP)));
            m_updating = false;
        }
        return true;
    default:
        return false;
    }
}

// ---- Frame

namespace {
constexpr int IDC_FRAME_TYPES = 1161;
constexpr int IDC_PREVIEW_PLACE = 1162;
constexpr UINT IDC_PREVIEW = 102;
}

CPropFrameDlg::CPropFrameDlg(FrameDialogValues& values)
    : CPropertyDialog(173, { ListEntryByText(IDC_FRAME_TYPES, values.frameType) })
    , m_values(values)
{
}

void CPropFrameDlg::PrepareControls()
{
    std::vector<std::u16string> types;
    ListFrameTypes(types);
    // The entries carry 0 as data because the table reads this list by its text: the frame type is
    // the name itself.
    for (const std::u16string& type : types)
        AddListEntry(IDC_FRAME_TYPES, type, 0);
    m_preview.CreateOver(this, IDC_PREVIEW_PLACE, IDC_PREVIEW);
}

// Takes the selected type into the values through UpdateData and shows its sample picture. If
// nothing is selected or the type has no sample.jpg, the preview is left as it was.
void CPropFrameDlg::ShowSample()
{
    if (!UpdateData(TRUE) || m_values.frameType.empty())
        return;
    // The type is appended directly, so the frames folder must come with its trailing separator.
    const std::u16string sample = GetFramesFolder() + m_values.frameType + u"/sample.jpg";
    if (PathFileExists(sample.c_str()))
        m_preview.SetImagePath(sample);
}

bool CPropFrameDlg::OnControlCommand(int id, int code)
{
    if (id != IDC_FRAME_TYPES)
        return false;
    if (code == CBN_SELCHANGE)
        ShowSample();
    return true;
}

void CPropFrameDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    if (m_values.frameType.empty()) {
        ShowMessage(278);
        return;
    }
    EndDialog(IDOK);
}

// ---- Watermark

namespace {
constexpr int IDC_MARK_IMAGE = 1044;
constexpr int IDC_MARK_TEXT = 1045;
constexpr int IDC_MARK_PATH = 1091;
constexpr int IDC_MARK_BROWSE = 1084;
constexpr int IDC_MARK_WORDS = 1090;
constexpr int IDC_MARK_FONT = 1088;
constexpr int IDC_MARK_TILE = 1085;
constexpr int IDC_MARK_SINGLE = 1086;
constexpr int IDC_MARK_MARGIN_LABEL = 1095;
constexpr int IDC_MARK_MARGIN = 1046;
constexpr int IDC_MARK_POSITIONS = 1089;
constexpr int IDC_MARK_OPACITY = 1087;
}

CPropWatermarkDlg::CPropWatermarkDlg(WatermarkDialogValues& values)
    : CPropertyDialog(158, {}, { 1092, 1093, 1094 })
    , m_values(values)
{
    // Position 1 means tiled, and 2 to 6 are the single positions offered in the list. The tile or
    // single choice is split off into m_single here, and OnOK joins the two again.
    m_single = values.position == 1 ? 0 : 1;
    m_controls = { RadioChoice(&values.contentType, { { IDC_MARK_TEXT, 2 }, { IDC_MARK_IMAGE, 1 } }),
        TextBox(IDC_MARK_PATH, values.imagePath), TextBox(IDC_MARK_WORDS, values.text),
        RadioChoice(&m_single, { { IDC_MARK_SINGLE, 1 }, { IDC_MARK_TILE, 0 } }),
        SignedBox(IDC_MARK_MARGIN, values.margin), ListEntryByData(IDC_MARK_POSITIONS, &values.position),
        SliderPosition(IDC_MARK_OPACITY, values.opacity) };
}

void CPropWatermarkDlg::PrepareControls()
{
    SetSliderRange(m_hWnd, IDC_MARK_OPACITY, 0, 255);
    // Strings 176 to 180 name positions 2 to 6, and the code is stored as entry data. There is no
    // entry for 1, which is reached only through the tile choice.
    for (UINT code = 2; code <= 6; ++code)
        AddListEntry(IDC_MARK_POSITIONS, LoadStringText(174 + code), code);
}

void CPropWatermarkDlg::ApplyEnabling()
{
    const bool image = IsChecked(IDC_MARK_IMAGE);
    EnableControls({ IDC_MARK_PATH, IDC_MARK_BROWSE }, image);
    EnableControls({ IDC_MARK_WORDS, IDC_MARK_FONT }, !image);
    const bool tile = IsChecked(IDC_MARK_TILE);
    EnableControls({ IDC_MARK_MARGIN_LABEL, IDC_MARK_MARGIN }, tile);
    EnableControls({ IDC_MARK_POSITIONS }, !tile);
}

bool CPropWatermarkDlg::OnControlCommand(int id, int)
{
    switch (id) {
    case IDC_MARK_IMAGE:
    case IDC_MARK_TEXT:
    case IDC_MARK_TILE:
    case IDC_MARK_SINGLE:
        ApplyEnabling();
        return true;
    case IDC_MARK_BROWSE: {
        // Brings the typed path into the values first, so the picker starts from what the box
        // shows. If a control cannot be read, the picker does not open.
        if (!UpdateData(TRUE))
            return true;
        const std::u16string filter = LoadStringText(175);
        CFileDialog picker(TRUE, nullptr, m_values.imagePath.c_str(), OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING,
            filter.c_str(), this);
        if (picker.DoModal() == IDOK) {
            m_values.imagePath = std::u16string(picker.GetPathName().GetString());
            SetControlText(IDC_MARK_PATH, m_values.imagePath);
            FocusDefaultButton();
        }
        return true;
    }
    case IDC_MARK_FONT:
        ChooseFont();
        return true;
    default:
        return false;
    }
}

// Turns the stored font settings into a LOGFONT, lets the user change them, and turns the result
// back. No control in the table holds these settings, so they are written straight into the
// values, and cancelling the picker leaves them as they were.
void CPropWatermarkDlg::ChooseFont()
{
    HDC dc = ::GetDC(m_hWnd);
    const int pixelsPerInch = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(m_hWnd, dc);
    LOGFONTW font {};
    // The structure has room for LF_FACESIZE characters including the null. One place is left
    // free, and the zeroed structure supplies the terminator.
    const size_t faceLength = std::min<size_t>(m_values.fontName.size(), LF_FACESIZE - 1);
    std::char_traits<WCHAR>::copy(font.lfFaceName, m_values.fontName.c_str(), faceLength);
    // Points become pixels, negative to ask for character height: 12 points at 96 pixels per inch
    // is 12 * 96 / 72 = 16, stored as -16.
    font.lfHeight = -MulDiv(m_values.fontSize, pixelsPerInch, 72);
    font.lfWeight = m_values.bold ? FW_BOLD : FW_NORMAL;
    font.lfItalic = m_values.italic ? 1 : 0;
    font.lfUnderline = m_values.underline ? 1 : 0;
    font.lfStrikeOut = m_values.strikeOut ? 1 : 0;
    CFontDialog picker(&font, CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_NOSCRIPTSEL, nullptr, this);
    // A LOGFONT has no colour, so the colour goes in through the dialog's own structure and comes
    // back through GetColor.
    picker.m_cf.rgbColors = m_values.textColor;
    if (picker.DoModal() != IDOK)
        return;
    LOGFONTW chosen {};
    picker.GetCurrentFont(&chosen);
    // Weight is kept as a yes or no, and only exactly FW_BOLD counts as bold.
    m_values.bold = chosen.lfWeight == FW_BOLD ? TRUE : FALSE;
    m_values.italic = chosen.lfItalic ? TRUE : FALSE;
    m_values.underline = chosen.lfUnderline ? TRUE : FALSE;
    m_values.strikeOut = chosen.lfStrikeOut ? TRUE : FALSE;
    m_values.fontName = chosen.lfFaceName;
    m_values.textColor = picker.GetColor();
    // The reverse of the conversion above, with the same pixels per inch so that sizes survive the
    // round trip: -16 * 72 / 96 is -12, and the sign change gives 12 points.
    m_values.fontSize = -MulDiv(chosen.lfHeight, 72, pixelsPerInch);
}

void CPropWatermarkDlg::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // UpdateData has written the position list's choice into the same field, so the tiled value
    // must be set after it, or the list would decide.
    if (m_single == 0)
        m_values.position = 1;
    EndDialog(IDOK);
}
