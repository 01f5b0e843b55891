/*
 * Restores a saved command bar layout from the application profile into the live bars.
 * CJQWCommandBars::LoadLayout works in two halves: for customizable bars it first reads the stored
 * controls through a CJQWZipMemFile, which inflates a compressed blob, and merges them into the
 * live bars. Then CJQWDockState supplies the placements, adjusted to the present screen, and the
 * bars are docked, floated and shown accordingly. The controls come first because merging can add
 * toolbars, which the placement half then looks up by their id.
 */
#include "toolkit/commandbars/LayoutStore.h"

#include "platform/base/Unicode.h"
#include "platform/framework/WinApp.h"
#include "platform/gdi/SystemModel.h"
#include "toolkit/drawing/SystemHelpers.h"
#include "platform/framework/Dialog.h"
#include "platform/framework/FrameWnd.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/DialogBar.h"
#include "toolkit/commandbars/DockBar.h"
#include "toolkit/commandbars/DockContext.h"
#include "toolkit/commandbars/PopupBar.h"
#include "toolkit/commandbars/PopupTracking.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/controls/persist/PropExchangeArchive.h"
#include "toolkit/controls/persist/ProfileSection.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A blob that starts with these four bytes is taken as compressed; anything else is read as plain
// data.
constexpr BYTE kTag[4] = { 0x5A, 0x49, 0x50, 0x21 };

// Inflates a whole blob; null unless the stream ends exactly at the announced length.
BYTE* Inflate(const BYTE* bytes, DWORD length, DWORD& inflatedLength)
{
    // Bytes 4 to 7 hold the inflated length, lowest byte first: 00 10 00 00 means 4096. The caller
    // has checked that at least 12 bytes are there.
    const DWORD announced = DWORD(bytes[4]) | DWORD(bytes[5]) << 8 | DWORD(bytes[6]) << 16 | DWORD(bytes[7]) << 24;
    // Checked before allocating, so a damaged length cannot ask for an enormous buffer.
    if (announced == 0 || announced > CJQWZipMemFile::kMaxInflatedBytes)
        return nullptr;
    // Allocated with malloc because the memory file that takes the buffer over releases it with
    // free.
    auto* out = static_cast<BYTE*>(std::malloc(announced));
    if (!out)
        return nullptr;
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    // The compressed stream follows the four tag bytes and the four length bytes.
    stream.next_in = const_cast<BYTE*>(bytes + 8);
    stream.avail_in = length - 8;
    stream.next_out = out;
    stream.avail_out = announced;
    // Z_FINISH inflates in a single call, which works because the output buffer has room for the
    // whole announced length. A stream that is cut short or holds more than announced does not end
    // in Z_STREAM_END.
    const int result = inflate(&stream, Z_FINISH);
    const bool complete = result == Z_STREAM_END && stream.total_out == announced;
    inflateEnd(&stream);
    if (!complete) {
        std::free(out);
        return nullptr;
    }
    inflatedLength = announced;
    return out;
}

int ProfileInt(const CString& section, const WCHAR* key, int defaultValue)
{
    // Without an application object there is no profile, and the default is used.
    CWinApp* app = AfxGetApp();
    return app ? int(app->GetProfileInt(section, key, defaultValue)) : defaultValue;
}

// Builds the name of a profile section: suffix -Bar with index 3 gives the profile name followed
// by -Bar3, and a negative index adds no number.
CString Section(const CString& profile, const char* suffix, int index = -1)
{
    std::string tail = suffix;
    if (index >= 0)
        tail += std::to_string(index);
    return profile + CString(Utf8ToUtf16(tail).c_str());
}

// value * now / saved, rounded half away from zero.
int Scale(int value, int now, int saved)
{
    // Multiplied in 64 bits, as the product of two ints can overflow an int. The saved size must
    // not be 0; callers come here only when m_bScaling is set, which ensures that.
    const long long product = (long long)value * now;
    // Half the divisor is added to the magnitude and the sign put back afterwards: 5 * 1 / 2 gives
    // (5 + 1) / 2 = 3, and -5 gives -3.
    const long long magnitude = ((product < 0 ? -product : product) + std::llabs(saved) / 2) / std::llabs(saved);
    return int((product < 0) != (saved < 0) ? -magnitude : magnitude);
}

} // namespace

BOOL CJQWZipMemFile::IsCompressedBlob(const BYTE* bytes, DWORD length)
{
    // Twelve bytes are the tag, the length and at least four bytes of stream, so Inflate can read
    // its header without a further check.
    return bytes && length >= 12 && std::memcmp(bytes, kTag, 4) == 0;
}

CJQWZipMemFile::CJQWZipMemFile(const BYTE* bytes, DWORD length)
    : CMemFile(1024)
{
    // The caller keeps the bytes. Plain data is read in place, so they must outlive this file;
    // compressed data is inflated into a buffer of the file's own.
    AttachBlob(const_cast<BYTE*>(bytes), length, FALSE);
}

// With takeOwnership the bytes must come from malloc, since they are freed either here after
// inflating or later by the file. FALSE is returned only for a compressed blob that could not be
// inflated.
BOOL CJQWZipMemFile::AttachBlob(BYTE* bytes, DWORD length, BOOL takeOwnership)
{
    if (!IsCompressedBlob(bytes, length)) {
        Attach(bytes, UINT(length), 0);
        // Set after Attach, which by itself leaves the buffer to the caller.
        SetAutoDelete(takeOwnership != FALSE);
        return TRUE;
    }
    DWORD inflatedLength = 0;
    BYTE* inflated = Inflate(bytes, length, inflatedLength);
    if (takeOwnership)
        std::free(bytes);
    // A damaged blob gives an empty file: the layout's controls half is skipped.
    Attach(inflated, inflated ? UINT(inflatedLength) : 0, 0);
    SetAutoDelete(true);
    return inflated != nullptr;
}

BOOL CJQWZipMemFile::LoadFromFile(const WCHAR* path)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyNone))
        return FALSE;
    const ULONGLONG size = file.GetLength();
    // The same limit as for inflated data; it also keeps the size within what the UINT cast below
    // can hold.
    if (size > kMaxInflatedBytes)
        return FALSE;
    // At least one byte is requested, because malloc(0) may return null and an empty file would
    // then look like a failed allocation.
    auto* buffer = static_cast<BYTE*>(std::malloc(std::max<std::size_t>(std::size_t(size), 1)));
    if (!buffer)
        return FALSE;
    UINT read = 0;
    try {
        read = file.Read(buffer, UINT(size));
    } catch (CFileException* error) {
        // A file that opens but cannot be read is skipped like one that does not open.
        error->Delete();
        std::free(buffer);
        return FALSE;
    }
    // Only the bytes actually read count, and the buffer now belongs to the memory file.
    return AttachBlob(buffer, read, TRUE);
}

CJQWDockState::CJQWDockState()
    : m_sizeScreen(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))
{
}

// Reads one record per bar. The order matters: the saved screen size and m_bScaling must be known
// before the first AdjustPoint or AdjustRect.
void CJQWDockState::Load(const CString& profile)
{
    const CString summary = Section(profile, "-Summary");
    const int bars = ProfileInt(summary, u"Bars", 0);
    m_sizeSavedScreen = CSize(ProfileInt(summary, u"ScreenCX", 0), ProfileInt(summary, u"ScreenCY", 0));
    // Positions are scaled only if a complete screen size was saved and it differs from the
    // present one; this also keeps zero out of the divisions in Scale.
    m_bScaling = m_sizeSavedScreen.cx != 0 && m_sizeSavedScreen.cy != 0 && m_sizeSavedScreen != m_sizeScreen;
    // The stored count is capped, so a damaged profile cannot produce an endless list; a negative
    // count gives no records.
    for (int i = 0; i < std::min(bars, kMaxBars); ++i) {
        const CString section = Section(profile, "-Bar", i);
        auto info = std::make_unique<CJQWToolBarInfo>();
        info->nBarID = UINT(ProfileInt(section, u"BarID", 0));
        info->bVisible = ProfileInt(section, u"Visible", TRUE);
        info->bFloating = ProfileInt(section, u"Floating", FALSE);
        info->pointPos = AdjustPoint(CPoint(ProfileInt(section, u"XPos", -1), ProfileInt(section, u"YPos", -1)));
        info->nMRUWidth = ProfileInt(section, u"MRUWidth", 0x7FFF);
        info->uMRUDockID = UINT(ProfileInt(section, u"MRUDockID", 0));
        info->rectMRUDockPos = AdjustRect(CRect(ProfileInt(section, u"MRUDockLeftPos", 0),
            ProfileInt(section, u"MRUDockTopPos", 0), ProfileInt(section, u"MRUDockRightPos", 0),
            ProfileInt(section, u"MRUDockBottomPos", 0)));
        info->ptMRUFloatPos
            = AdjustPoint(CPoint(ProfileInt(section, u"MRUFloatXPos", 0), ProfileInt(section, u"MRUFloatYPos", 0)));
        info->bDialogBar = ProfileInt(section, u"DialogBar", FALSE);
        // The sizes already in the record serve as defaults, so a missing value leaves them
        // unchanged.
        if (info->bDialogBar) {
            CSize& docked = info->szDialogBarDockingClient;
            CSize& floating = info->szDialogBarFloatingClient;
            docked.cx = ProfileInt(section, u"DialogBarDockingClientCx", docked.cx);
            docked.cy = ProfileInt(section, u"DialogBarDockingClientCy", docked.cy);
            floating.cx = ProfileInt(section, u"DialogBarFloatingClientCx", floating.cx);
            floating.cy = ProfileInt(section, u"DialogBarFloatingClientCy", floating.cy);
        }
        m_arrBarInfo.push_back(std::move(info));
    }
}

// Returns the bar ids of one dock bar in stored order. An id of 0 or a missing entry stays in the
// row as 0, so the later entries keep their positions.
std::vector<UINT> CJQWDockState::LoadDockBarRow(const CString& profile, int index) const
{
    const CString section = Section(profile, "-DockBar", index);
    const int count = std::min(ProfileInt(section, u"Bars", 0), kMaxBars);
    std::vector<UINT> row;
    // A count of one is treated like an empty row, and the dock bar gets no entries.
    if (count <= 1)
        return row;
    for (int j = 0; j < count; ++j)
        row.push_back(UINT(ProfileInt(section, Utf8ToUtf16("Bar#" + std::to_string(j)).c_str(), 0)));
    return row;
}

// Scales first and then limits to the monitor the scaled point falls on. Saved at 1280 wide and
// shown at 1920, x = 600 becomes 900.
CPoint CJQWDockState::AdjustPoint(CPoint point) const
{
    if (m_bScaling) {
        point.x = Scale(point.x, m_sizeScreen.cx, m_sizeSavedScreen.cx);
        point.y = Scale(point.y, m_sizeScreen.cy, m_sizeSavedScreen.cy);
    }
    const CRect work = GetMultiMonitor().WorkAreaAtPoint(point);
    // Leaves at least an icon's width and height inside the right and bottom edges: with a work
    // area ending at 1920 and icons of 32, x is at most 1888.
    point.x = std::min<LONG>(point.x, work.right - GetSystemMetrics(SM_CXICON));
    point.y = std::min<LONG>(point.y, work.bottom - GetSystemMetrics(SM_CYICON));
    // Nor left of or above the work area: a bar there could not be reached at all.
    point.x = std::max<LONG>(point.x, work.left);
    // The left and top limits are applied last, so they win when the work area is smaller than an
    // icon.
    point.y = std::max<LONG>(point.y, work.top);
    return point;
}

// Moves the rectangle without resizing it: only the top-left corner is scaled, and width and
// height stay as saved.
CRect CJQWDockState::AdjustRect(CRect rect) const
{
    if (m_bScaling) {
        const CPoint scaled(Scale(rect.left, m_sizeScreen.cx, m_sizeSavedScreen.cx),
            Scale(rect.top, m_sizeScreen.cy, m_sizeSavedScreen.cy));
        rect.OffsetRect(scaled.x - rect.left, scaled.y - rect.top);
    }
    const CRect work = GetMultiMonitor().WorkAreaOfRect(rect);
    if (rect.left > work.right)
        rect.OffsetRect(work.right - rect.left, 0);
    if (rect.top > work.bottom)
        rect.OffsetRect(0, work.bottom - rect.top);
    return rect;
}

// ---- Loading a layout into the live bars -------------------------------------------------------------

void CJQWCommandBars::LoadLayout(LPCWSTR profileName, BOOL silent)
{
    const CString profile(profileName);
    JQW_COMMANDBARS_EXCHANGE_PARAMS params;
    params.bLoadSilent = silent;
    params.pCommandBars = this;
    CWinApp* app = AfxGetApp();
    if (m_bCustomizable) {
        const CString controls = profile + u"-Controls";
        // The profile holds either the path of a file with the controls or the controls themselves
        // as binary data.
        if (ProfileInt(controls, u"LoadFromFile", 0)) {
            const CString path = app ? app->GetProfileString(controls, u"Controls") : CString();
            CJQWZipMemFile file;
            if (file.LoadFromFile(path))
                LoadFromMemFile(&file, &params);
        } else {
            CJQWPropExchange* section = OpenAppProfileSection(TRUE, controls);
            BYTE* bytes = nullptr;
            DWORD size = 0;
            // The bytes are allocated by the exchange and freed here. The memory file may read
            // them in place, so it is closed and gone before the free.
            if (section->ExchangeBinary(u"Controls", &bytes, &size) && bytes) {
                CJQWZipMemFile file(bytes, size);
                LoadFromMemFile(&file, &params);
                file.Close();
            }
            std::free(bytes);
            section->InternalRelease();
        }
    }

    CJQWDockState state;
    state.Load(profile);
    // Rebuilds the rows of the four dock bars. A toolbar's window is moved under its new dock bar,
    // and the toolbar leaves its old dock bar before SetDockBar overwrites the pointer to it.
    for (int i = 0; i < 4; ++i) {
        CJQWDockBar* dock = GetDockBar(i);
        if (!dock)
            continue;
        const std::vector<UINT> row = state.LoadDockBarRow(profile, i);
        for (int j = 0; j < int(row.size()); ++j) {
            CJQWToolBar* bar = FindToolBar(row[std::size_t(j)]);
            if (bar) {
                if (bar->GetSafeHwnd() && ::GetParent(bar->GetSafeHwnd()) != dock->GetSafeHwnd())
                    ::SetParent(bar->GetSafeHwnd(), dock->GetSafeHwnd());
                if (CJQWDockBar* current = bar->GetDockBar())
                    current->RemoveCommandBar(bar);
                bar->SetDockBar(dock);
                bar->SetBarPosition(dock->GetPosition());
            }
            // An id without a live toolbar is still entered, as null, so the following entries
            // land at their saved index.
            dock->InsertRowEntry(j, bar);
        }
    }
    // The status bar is only ever hidden here; a stored 1 or a missing value leaves it as it is.
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pSite); frame && frame->GetSafeHwnd())
        if (CControlBar* status = frame->GetControlBar(0xE801); status && !ProfileInt(profile, u"StatusBar", 1))
            frame->ShowControlBar(status, FALSE, FALSE);
    // Runs after the dock rows because the parent window depends on the dock bar found there. A
    // record whose toolbar no longer exists is skipped.
    for (const auto& info : state.m_arrBarInfo) {
        CJQWToolBar* bar = FindToolBar(info->nBarID);
        info->pBar = bar;
        if (!bar)
            continue;
        // A floating bar is taken out of a dock bar the rows may have put it in. The position is
        // set before ApplySavedPlacement, which tells docked from floating by it.
        if (info->bFloating) {
            bar->CreateToolBarWindow(m_pSite, TRUE);
            if (CJQWDockBar* dock = bar->GetDockBar())
                dock->RemoveCommandBar(bar);
            bar->SetBarPosition(jqwBarFloating);
        } else {
            bar->CreateToolBarWindow(bar->GetDockBar() ? static_cast<CWnd*>(bar->GetDockBar()) : m_pSite, FALSE);
        }
        bar->ApplySavedPlacement(*info);
    }
    RecalcFrameLayout(TRUE);
    // Cleared last, so that changes flagged during loading do not count as changes by the user.
    m_pOptions->bDirty = FALSE;
}

// Reads into a separate list and merges only when the whole read succeeded; an archive exception
// leaves ok FALSE and the live bars untouched.
BOOL CJQWCommandBars::LoadFromMemFile(CMemFile* file, JQW_COMMANDBARS_EXCHANGE_PARAMS* params)
{
    CArchive archive(file, CArchive::load, 4096);
    CJQWPropExchangeArchive exchange(archive);
    exchange.m_pOwner = params;
    CJQWCommandBarList loaded(this);
    BOOL ok = FALSE;
    try {
        exchange.ExchangeSchema();
        ok = LoadBars(&exchange, loaded);
    } catch (CArchiveException* error) {
        error->Delete();
    }
    if (ok)
        MergeLoadedBars(loaded, params->bLoadSilent);
    archive.Close();
    return ok;
}

// Toolbars are matched by id: an existing one takes over the saved controls, an unknown one is
// adopted as a new live toolbar. Among the popups only context menus are merged on their own.
void CJQWCommandBars::MergeLoadedBars(CJQWCommandBarList& loaded, BOOL silent)
{
    for (int i = 0; i < loaded.GetCount(); ++i) {
        CJQWCommandBar* bar = loaded.GetAt(i);
        std::vector<CJQWCommandBar*> resolving;
        if (auto* toolBar = dynamic_cast<CJQWToolBar*>(bar)) {
            CJQWToolBar* live = FindToolBar(toolBar->GetBarID());
            // Done before merging, while the loaded list that the popups are looked up in still
            // exists.
            toolBar->ResolvePopupBars(loaded, resolving);
            if (live) {
                live->MergeSavedControls(toolBar, silent);
            } else {
                // The extra reference keeps the toolbar alive after the loaded list is gone; it is
                // given back if no window can be created.
                toolBar->InternalAddRef();
                toolBar->SetCommandBars(this);
                toolBar->SetSite(m_pSite);
                if (toolBar->CreateToolBarWindow(m_pSite, FALSE)) {
                    m_arrBars.push_back(toolBar);
                    AddRebarBand(toolBar);
                } else
                    toolBar->InternalRelease();
            }
            continue;
        }
        auto* popup = dynamic_cast<CJQWPopupBar*>(bar);
        if (!popup || !popup->IsContextMenu())
            continue;
        popup->ResolvePopupBars(loaded, resolving);
        if (CJQWCommandBar* live = m_pContextMenus->FindCommandBar(popup->GetBarID())) {
            // The live menu takes the loaded controls and keeps its own originals.
            CJQWOriginalControls* originals = live->GetControls()->GetOriginalControls();
            // Held across the exchange, because replacing the live menu's controls could otherwise
            // release the originals along with them.
            if (originals)
                originals->InternalAddRef();
            CJQWControls* controls = popup->GetControls();
            // The reference keeps the controls alive while the popup gives them up. The popup gets
            // an empty set instead, so the two bars do not share one.
            controls->InternalAddRef();
            popup->SetControls(new CJQWControls);
            live->SetControls(controls);
            controls->SetOriginalControls(originals);
            if (originals)
                originals->InternalRelease();
        } else {
            popup->InternalAddRef();
            m_pContextMenus->Add(popup);
            // A menu saved without originals gets a set now, made from the controls it was loaded
            // with.
            if (!popup->GetControls()->GetOriginalControls())
                popup->GetControls()->CreateOriginalControls();
        }
    }
}

// Decides between the saved controls and those the program defines now. If the saved originals
// match the current ones, or either set is missing, the saved controls are copied without asking.
void CJQWToolBar::MergeSavedControls(CJQWToolBar* loaded, BOOL silent)
{
    CJQWOriginalControls* savedOriginals = loaded->GetControls()->GetOriginalControls();
    CJQWOriginalControls* ownOriginals = m_pControls->GetOriginalControls();
    // Copy can replace the controls that hold the originals, so a reference is kept until the end.
    if (ownOriginals)
        ownOriginals->InternalAddRef();
    if (savedOriginals && ownOriginals && !savedOriginals->Compare(ownOriginals)) {
        // The program's own controls changed since the save.
        BOOL copy = FALSE;
        // The question is asked only if the saved controls differ from their own originals, that
        // is, if there are customizations to lose. Answering No keeps them; Yes, or a silent load,
        // leaves the program's new controls in place.
        if (!silent && !savedOriginals->Compare(loaded->GetControls())) {
            CString question;
            question.LoadString(9177);
            CString text;
            text.Format(question.GetString(), m_strTitle.GetString());
            copy = AfxMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDNO;
        }
        if (copy) {
            Copy(loaded, FALSE);
            // The current originals replace the saved ones, so the next load compares with what
            // the program defines today.
            m_pControls->SetOriginalControls(ownOriginals);
        }
    } else {
        Copy(loaded, FALSE);
        // An older set of originals did not come with the copy, so the toolbar's own are put back.
        if (!savedOriginals)
            m_pControls->SetOriginalControls(ownOriginals);
    }
    if (ownOriginals)
        ownOriginals->InternalRelease();
    OnRecalcLayout();
}

namespace {

// Dropped half beyond the screen's edge, or saved on a larger screen, a floating bar comes back
// whole inside the work area, its hide button within reach (D377).
void KeepFloatingBarInWorkArea(CJQWCommandBar* bar, CJQWToolBar* toolBar)
{
    if (!bar->GetSafeHwnd())
        return;
    CRect rect;
    bar->GetWindowRect(&rect);
    const CRect work = GetMultiMonitor().WorkAreaOfRect(rect);
    // Pulls the bar back from the right and bottom: 300 wide at x = 1800 with a work area ending
    // at 1920 goes to 1620. The left and top limits follow, so a bar larger than the work area
    // keeps its top-left corner visible.
    CPoint to(std::min(rect.left, work.right - rect.Width()), std::min(rect.top, work.bottom - rect.Height()));
    to.x = std::max(to.x, work.left);
    to.y = std::max(to.y, work.top);
    if (to == rect.TopLeft())
        return;
    bar->SetWindowPos(nullptr, to.x, to.y, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    // The remembered floating position follows, or the bar would go back to the unreachable place
    // the next time it floats.
    if (CJQWDockContext* context = toolBar ? toolBar->GetDockContext() : nullptr)
        context->m_ptMRUFloatPos = to;
}

} // namespace

// Expects m_barPosition and the dock bar to be set already, as LoadLayout does. A docked bar keeps
// its size, and a toolbar docked without a dock bar also keeps its place.
void CJQWCommandBar::ApplySavedPlacement(const CJQWToolBarInfo& info)
{
    auto* toolBar = dynamic_cast<CJQWToolBar*>(this);
    const BOOL docked = m_barPosition != jqwBarFloating;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (docked)
        flags |= SWP_NOSIZE;
    if (docked && toolBar && !toolBar->GetDockBar())
        flags |= SWP_NOMOVE;
    m_nMRUWidth = info.nMRUWidth;
    // The sizes are taken only if the record was itself saved from a dialog bar; otherwise they
    // would be mere defaults.
    if (auto* dialogBar = dynamic_cast<CJQWDialogBar*>(this); dialogBar && info.bDialogBar) {
        dialogBar->m_szDockingClient = info.szDialogBarDockingClient;
        dialogBar->m_szFloatingClient = info.szDialogBarFloatingClient;
    }
    if (CJQWDockContext* context = toolBar ? toolBar->GetDockContext() : nullptr) {
        // The saved dock bar id is turned into its index from 0 to 3; an id that matches none
        // leaves 0.
        context->m_uMRUDockPosition = 0;
        for (int i = 0; i < 4; ++i)
            if (CJQWCommandBars::kDockBarIds[i] == info.uMRUDockID)
                context->m_uMRUDockPosition = i;
        context->m_rectMRUDockPos = info.rectMRUDockPos;
        context->m_ptMRUFloatPos = info.ptMRUFloatPos;
    }
    if (m_hWnd)
        SetWindowPos(nullptr, info.pointPos.x, info.pointPos.y, 0, 0,
            flags | (info.bVisible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    m_bVisible = info.bVisible;
    if (docked)
        return;
    // Laying out comes before the work area check, because that check measures the window. Docked
    // bars have returned by now; LoadLayout lays out the frame for them at its end.
    OnRecalcLayout();
    KeepFloatingBarInWorkArea(this, toolBar);
}
