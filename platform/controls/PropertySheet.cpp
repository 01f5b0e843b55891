/*
 * Builds and runs property sheets: a dialog with a tab control, a row of buttons and one child
 * dialog per page. PropertySheetW calls CreateSheet, which makes the controls, adds the tabs, runs
 * Layout and then selects the first page; page dialogs are made when first selected. The Sheet
 * object hangs off the dialog's DWLP_USER slot, and SheetProc, the PSM_ messages and the helpers
 * all work on it until WM_NCDESTROY frees it. Pages are driven by WM_NOTIFY codes and answer
 * through DWLP_MSGRESULT. A modal call loops until a button ends the sheet.
 */
#include "platform/controls/PropertySheet.h"
#include "platform/controls/CommonControls.h"

#include "platform/gdi/DrawHelpers.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Resources.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using platform::resources::kDialogTag;
using platform::resources::ResDialog;

// ---- Pages -----------------------------------------------------------------------------------

struct HPROPSHEETPAGE__ {
    // A copy of the caller's structure. String pointers in it are redirected to the two members
    // below, so the caller's title and template name need not outlive the create call.
    PROPSHEETPAGEW page {};
    std::u16string title;
    std::u16string templateName;
    ResDialog childTemplate {}; // the page's template made into a child dialog
    bool hasTemplate = false;
};

namespace {

// Multiplies in 64 bits and adds half the divisor to round to nearest for values that are not
// negative: 7 * 6 / 4 is 10.5 and gives (42 + 2) / 4 = 11.
int MulDivRound(int value, int numerator, int denominator)
{
    return int((static_cast<long long>(value) * numerator + denominator / 2) / denominator);
}

// Finds the template either directly in pResource or as a dialog resource of the page's module. A
// missing resource or a wrong tag gives null, which callers take as a page that cannot be shown.
const ResDialog* PageTemplate(const HPROPSHEETPAGE__& p)
{
    if (p.page.dwFlags & PSP_DLGINDIRECT) {
        const auto* t = static_cast<const ResDialog*>(p.page.pResource);
        return t && t->tag == kDialogTag ? t : nullptr;
    }
    HRSRC found = FindResourceW(p.page.hInstance, p.page.pszTemplate, RT_DIALOG);
    if (!found)
        return nullptr;
    const auto* t = static_cast<const ResDialog*>(LockResource(LoadResource(p.page.hInstance, found)));
    return t && t->tag == kDialogTag ? t : nullptr;
}

// A page's size in pixels from its own template and font.
SIZE PageSize(const HPROPSHEETPAGE__& p)
{
    const ResDialog* t = PageTemplate(p);
    if (!t)
        return SIZE { 0, 0 };
    // The font is needed only to measure the base units, and is deleted as soon as they are known.
    HFONT font = platform::user::CreateDialogFont(*t);
    const SIZE units = platform::user::DialogBaseUnitsOf(font);
    if (font)
        DeleteObject(font);
    // Template sizes are in dialog units, a quarter of the base width and an eighth of the base
    // height. With base units of 6 by 13, a 200 by 100 template becomes 300 by 163 pixels.
    return SIZE { MulDivRound(t->cx, units.cx, 4), MulDivRound(t->cy, units.cy, 8) };
}

} // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page)
{
    if (!page)
        return nullptr;
    auto p = std::make_unique<HPROPSHEETPAGE__>();
    p->page = *page;
    // A title given as a resource number is not a pointer to text, so it stays as it is and
    // PageTitle loads the string later.
    if ((page->dwFlags & PSP_USETITLE) && page->pszTitle && !IS_INTRESOURCE(page->pszTitle)) {
        p->title = page->pszTitle;
        p->page.pszTitle = p->title.c_str();
    }
    if (!(page->dwFlags & PSP_DLGINDIRECT) && page->pszTemplate && !IS_INTRESOURCE(page->pszTemplate)) {
        p->templateName = page->pszTemplate;
        p->page.pszTemplate = p->templateName.c_str();
    }
    // The callback gets the stored copy rather than the caller's structure, after its strings have
    // been redirected, so the address stays valid for the life of the handle.
    if ((page->dwFlags & PSP_USECALLBACK) && page->pfnCallback)
        page->pfnCallback(nullptr, PSPCB_ADDREF, &p->page);
    return p.release();
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page)
{
    if (!page)
        return FALSE;
    // The release callback runs before the delete, while the structure it is given still exists.
    if ((page->page.dwFlags & PSP_USECALLBACK) && page->page.pfnCallback)
        page->page.pfnCallback(nullptr, PSPCB_RELEASE, &page->page);
    delete page;
    return TRUE;
}

// ---- The sheet -------------------------------------------------------------------------------

namespace {

struct PageSlot {
    HPROPSHEETPAGE page = nullptr;
    bool owned = false; // made from a PROPSHEETPAGEW array: the sheet destroys it
    // Null until CreatePage first makes the dialog; Apply and Cancel skip such pages.
    HWND window = nullptr;
};

struct Sheet {
    DWORD flags = 0;
    std::u16string caption;
    std::vector<PageSlot> pages;
    // Index into pages, or -1 when no page is selected. It has to follow the tab control's order,
    // as tabs and pages share one index.
    int current = -1;
    HWND tab = nullptr;
    RECT pageArea {};
    // Set once by EndSheet. From then on button presses are ignored and PSM_GETCURRENTPAGEHWND
    // replies 0, which ends the modal loop.
    bool ended = false;
    INT_PTR result = 0;
    bool changed = false;
    PFNPROPSHEETCALLBACK callback = nullptr;
};

// Null until WM_INITDIALOG stores the pointer and again after WM_NCDESTROY clears it.
Sheet* SheetOf(HWND sheet) { return reinterpret_cast<Sheet*>(GetWindowLongPtrW(sheet, DWLP_USER)); }

// The send is synchronous, so the structure can live on the stack. A page dialog gives its verdict
// in DWLP_MSGRESULT, and callers read that rather than this return value.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM lParam = 0)
{
    if (!page)
        return 0;
    PSHNOTIFY n {};
    n.hdr.hwndFrom = sheet;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

std::u16string PageTitle(const HPROPSHEETPAGE__& p)
{
    // The page's own title comes first, as text or as a string resource; without one, the caption
    // of its dialog template is used, and failing that an empty string.
    if ((p.page.dwFlags & PSP_USETITLE) && p.page.pszTitle) {
        if (!IS_INTRESOURCE(p.page.pszTitle))
            return p.page.pszTitle;
        WCHAR text[256] {};
        LoadStringW(p.page.hInstance, UINT(reinterpret_cast<ULONG_PTR>(p.page.pszTitle)), text, 256);
        return text;
    }
    const ResDialog* t = PageTemplate(p);
    return t && t->caption ? t->caption : u"";
}

HWND CreatePage(HWND sheet, Sheet& s, PageSlot& slot)
{
    // A page's dialog is made once and then kept hidden or shown, so what the user typed survives
    // switching tabs.
    if (slot.window)
        return slot.window;
    HPROPSHEETPAGE__& p = *slot.page;
    const ResDialog* t = PageTemplate(p);
    if (!t)
        return nullptr;
    // The style and position are changed in a copy stored in the page handle, leaving the resource
    // itself untouched.
    p.childTemplate = *t;
    // Drops the popup, frame and caption styles so the dialog can be a child inside the tab
    // control. WS_VISIBLE goes too: SelectPage shows the page only after PSN_SETACTIVE has let it
    // fill itself in.
    p.childTemplate.style = (t->style
                                & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_THICKFRAME | WS_DISABLED
                                    | DS_MODALFRAME | DS_CENTER | WS_MINIMIZEBOX | WS_MAXIMIZEBOX))
        | WS_CHILD | DS_CONTROL | DS_3DLOOK;
    p.childTemplate.x = 0;
    p.childTemplate.y = 0;
    if ((p.page.dwFlags & PSP_USECALLBACK) && p.page.pfnCallback)
        p.page.pfnCallback(nullptr, PSPCB_CREATE, &p.page);
    // The page's dialog procedure receives the address of the stored PROPSHEETPAGEW as the lParam
    // of WM_INITDIALOG.
    slot.window = CreateDialogIndirectParamW(p.page.hInstance, &p.childTemplate, sheet, p.page.pfnDlgProc,
        reinterpret_cast<LPARAM>(&p.page));
    if (slot.window) {
        // Uses pageArea, so Layout must have run before the first page is created. HWND_TOP puts
        // the page above the tab control, which covers the same area.
        SetWindowPos(slot.window, HWND_TOP, s.pageArea.left, s.pageArea.top, s.pageArea.right - s.pageArea.left,
            s.pageArea.bottom - s.pageArea.top, SWP_NOACTIVATE);
    }
    return slot.window;
}

// Shows page `index`; FALSE when the current page refuses to be left or the page cannot be made.
bool SelectPage(HWND sheet, int index, bool askCurrent = true)
{
    Sheet* s = SheetOf(sheet);
    if (!s || index < 0 || index >= int(s->pages.size()))
        return false;
    if (index == s->current)
        return true;
    HWND old = s->current >= 0 ? s->pages[std::size_t(s->current)].window : nullptr;
    // Callers pass askCurrent as false when the page has already agreed to be left, or when its
    // consent does not matter, such as when it is being removed.
    if (askCurrent && old) {
        NotifyPage(sheet, old, PSN_KILLACTIVE);
        if (GetWindowLongPtrW(old, DWLP_MSGRESULT))
            return false;
    }
    // Noted before the new page is created, because creating a dialog and hiding the old one can
    // both move the focus.
    const bool focusInside = old && GetFocus() && IsChild(old, GetFocus());
    // The new page is made before anything changes, so a failure leaves the current page selected
    // and visible.
    HWND page = CreatePage(sheet, *s, s->pages[std::size_t(index)]);
    if (!page)
        return false;
    s->current = index;
    SendMessage(s->tab, TCM_SETCURSEL, WPARAM(index), 0);
    NotifyPage(sheet, page, PSN_SETACTIVE);
    // The new page appears before the old one is hidden, so the tab control is not left empty in
    // between.
    ShowWindow(page, SW_SHOW);
    if (old && old != page)
        ShowWindow(old, SW_HIDE);
    // Focus moves into the new page only if it was in the old page or nowhere. If it is on the tab
    // control it stays there, so the user can go on moving through the tabs by keyboard.
    if (focusInside || (GetFocus() == nullptr)) {
        if (HWND first = GetNextDlgTabItem(page, nullptr, FALSE); first && first != page)
            SendMessage(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
    }
    return true;
}

// PSN_KILLACTIVE to the current page, then PSN_APPLY to every page made so far; FALSE when a page
// refused (it is then shown).
bool Apply(HWND sheet, bool closing)
{
    Sheet* s = SheetOf(sheet);
    HWND current = s->current >= 0 ? s->pages[std::size_t(s->current)].window : nullptr;
    // The current page validates first; if it refuses, no page has been told to apply anything.
    if (current) {
        NotifyPage(sheet, current, PSN_KILLACTIVE);
        if (GetWindowLongPtrW(current, DWLP_MSGRESULT))
            return false;
    }
    for (std::size_t i = 0; i < s->pages.size(); ++i) {
        HWND page = s->pages[i].window;
        // A page that was never opened has no dialog and so nothing to apply.
        if (!page)
            continue;
        NotifyPage(sheet, page, PSN_APPLY, closing ? TRUE : FALSE);
        const LRESULT answer = GetWindowLongPtrW(page, DWLP_MSGRESULT);
        if (answer == PSNRET_INVALID_NOCHANGEPAGE || answer == PSNRET_INVALID) {
            // The pages before this one have already applied and are not undone; the later ones
            // are not asked. The refusing page is brought up without asking the current one, which
            // has agreed to PSN_KILLACTIVE above.
            SelectPage(sheet, int(i), false);
            return false;
        }
    }
    s->changed = false;
    if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW))
        EnableWindow(apply, FALSE);
    return true;
}

void EndSheet(HWND sheet, INT_PTR result)
{
    // Stores the outcome in the Sheet as well, so that PSM_GETRESULT can report it for as long as
    // the window exists.
    Sheet* s = SheetOf(sheet);
    s->ended = true;
    s->result = result;
    EndDialog(sheet, result);
}

void PressButton(HWND sheet, int button)
{
    Sheet* s = SheetOf(sheet);
    // A second press after the sheet has ended must not apply or reset the pages again.
    if (!s || s->ended)
        return;
    switch (button) {
    case PSBTN_OK:
        if (Apply(sheet, true))
            EndSheet(sheet, 1);
        break;
    case PSBTN_APPLYNOW:
        Apply(sheet, false);
        break;
    case PSBTN_CANCEL: {
        HWND current = s->current >= 0 ? s->pages[std::size_t(s->current)].window : nullptr;
        // Only the current page may veto the cancel, with a nonzero answer. After that every page
        // made so far gets PSN_RESET and has no say.
        if (current) {
            NotifyPage(sheet, current, PSN_QUERYCANCEL);
            if (GetWindowLongPtrW(current, DWLP_MSGRESULT))
                return;
        }
        for (PageSlot& slot : s->pages)
            if (slot.window)
                NotifyPage(sheet, slot.window, PSN_RESET);
        EndSheet(sheet, 0);
        break;
    }
    case PSBTN_HELP:
        if (s->current >= 0)
            NotifyPage(sheet, s->pages[std::size_t(s->current)].window, PSN_HELP);
        break;
    default:
        break;
    }
}

void AddTab(Sheet& s, int index)
{
    TCITEMW item {};
    item.mask = TCIF_TEXT;
    // Held in a local string because pszText wants a writable buffer that lasts through the send.
    std::u16string title = PageTitle(*s.pages[std::size_t(index)].page);
    item.pszText = title.data();
    SendMessage(s.tab, TCM_INSERTITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item));
}

// The sheet's dialog keys: Ctrl+Tab and Ctrl+PageDown (forward), with Shift or PageUp (back);
// Alt with a tab's mnemonic when no control has it.
bool SheetKeys(HWND sheet, MSG* msg)
{
    Sheet* s = SheetOf(sheet);
    if (!s || s->pages.empty())
        return false;
    const int count = int(s->pages.size());
    // A negative key state means the key is down.
    if (msg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) < 0) {
        int step = 0;
        if (msg->wParam == WPARAM(VK_TAB))
            step = GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
        else if (msg->wParam == WPARAM(VK_NEXT))
            step = 1;
        else if (msg->wParam == WPARAM(VK_PRIOR))
            step = -1;
        if (step) {
            // Adding count before the second remainder keeps the index positive when stepping
            // back: from page 0 of 3, (-1 % 3 + 3) % 3 = 2, the last page. The key counts as
            // handled even if the page refuses to be left.
            SelectPage(sheet, ((s->current + step) % count + count) % count);
            return true;
        }
    }
    if (msg->message == WM_SYSCHAR) {
        const WCHAR key = WCHAR(msg->wParam);
        if (platform::user::ControlWithMnemonic(sheet, key))
            return false;
        // Folds only a to z, so mnemonics outside that range must match exactly.
        auto upper = [](WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; };
        for (int i = 0; i < count; ++i) {
            const std::u16string title = PageTitle(*s->pages[std::size_t(i)].page);
            for (std::size_t k = 0; k + 1 < title.size(); ++k) {
                if (title[k] == u'&' && title[k + 1] != u'&' && upper(title[k + 1]) == upper(key)) {
                    SelectPage(sheet, i);
                    return true;
                }
                // Skips the character after an ampersand, so a doubled one stands for a literal
                // sign. In "R&&D &Tools" the mnemonic is T; without the skip the second ampersand
                // would make it D.
                if (title[k] == u'&')
                    ++k;
            }
        }
    }
    return false;
}

INT_PTR SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam)
{
    Sheet* s = SheetOf(sheet);
    // A dialog procedure returns only whether it handled the message; the value the sender sees
    // has to be left in DWLP_MSGRESULT.
    auto reply = [&](LRESULT value) {
        SetWindowLongPtrW(sheet, DWLP_MSGRESULT, value);
        return INT_PTR(TRUE);
    };
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(sheet, DWLP_USER, lParam);
        // FALSE stops the dialog manager from choosing a focus control, as there are none yet;
        // SelectPage places the focus later.
        return FALSE;
    case WM_COMMAND:
        if (!s)
            return FALSE;
        switch (LOWORD(DWORD(wParam))) {
        case IDOK:
            PressButton(sheet, PSBTN_OK);
            return TRUE;
        case IDCANCEL:
            PressButton(sheet, PSBTN_CANCEL);
            return TRUE;
        case ID_APPLY_NOW:
            PressButton(sheet, PSBTN_APPLYNOW);
            return TRUE;
        case IDHELP:
            PressButton(sheet, PSBTN_HELP);
            return TRUE;
        default:
            return FALSE;
        }
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (!s || !header || header->hwndFrom != s->tab)
            return FALSE;
        // Sent before the tab changes; a reply of TRUE keeps the old tab, so a page that refuses
        // to be left stays in step with its tab.
        if (header->code == TCN_SELCHANGING) {
            HWND current = s->current >= 0 ? s->pages[std::size_t(s->current)].window : nullptr;
            if (current) {
                NotifyPage(sheet, current, PSN_KILLACTIVE);
                if (GetWindowLongPtrW(current, DWLP_MSGRESULT))
                    return reply(TRUE);
            }
            return reply(FALSE);
        }
        if (header->code == TCN_SELCHANGE) {
            // The tab control has already moved by now and the old page has agreed, so SelectPage
            // is told not to ask again. If the new page cannot be made, the tab is put back.
            const int index = int(SendMessage(s->tab, TCM_GETCURSEL, 0, 0));
            const int previous = s->current;
            if (!SelectPage(sheet, index, false))
                SendMessage(s->tab, TCM_SETCURSEL, WPARAM(previous), 0);
            return reply(0);
        }
        return FALSE;
    }
    case PSM_GETTABCONTROL:
        return reply(reinterpret_cast<LRESULT>(s ? s->tab : nullptr));
    case PSM_GETCURRENTPAGEHWND:
        if (!s || s->ended || s->current < 0)
            return reply(0);
        return reply(reinterpret_cast<LRESULT>(s->pages[std::size_t(s->current)].window));
    case PSM_GETRESULT:
        return reply(s && s->ended ? s->result : -1);
    case PSM_SETCURSEL: {
        if (!s)
            return reply(FALSE);
        int index = int(wParam);
        // A page handle takes precedence over the index; one that is not in the sheet leaves -1,
        // which SelectPage rejects.
        if (lParam) {
            index = -1;
            for (std::size_t i = 0; i < s->pages.size(); ++i)
                if (s->pages[i].page == reinterpret_cast<HPROPSHEETPAGE>(lParam))
                    index = int(i);
        }
        return reply(SelectPage(sheet, index) ? TRUE : FALSE);
    }
    case PSM_ADDPAGE: {
        if (!s || !lParam)
            return reply(FALSE);
        // The slot is marked as not owned, so the sheet does not destroy a page added this way.
        s->pages.push_back(PageSlot { reinterpret_cast<HPROPSHEETPAGE>(lParam), false, nullptr });
        AddTab(*s, int(s->pages.size()) - 1);
        return reply(TRUE);
    }
    case PSM_REMOVEPAGE: {
        if (!s)
            return reply(FALSE);
        int index = int(wParam);
        if (lParam)
            for (std::size_t i = 0; i < s->pages.size(); ++i)
                if (s->pages[i].page == reinterpret_cast<HPROPSHEETPAGE>(lParam))
                    index = int(i);
        if (index < 0 || index >= int(s->pages.size()))
            return reply(FALSE);
        // Moves to a neighbour before removing the current page: page 1 when page 0 goes,
        // otherwise the one before. The page's consent is not asked.
        if (index == s->current && s->pages.size() > 1)
            SelectPage(sheet, index == 0 ? 1 : index - 1, false);
        // Copied out because the erase destroys the element while its window and handle are still
        // needed.
        PageSlot slot = s->pages[std::size_t(index)];
        s->pages.erase(s->pages.begin() + index);
        SendMessage(s->tab, TCM_DELETEITEM, WPARAM(index), 0);
        // Later pages move down by one, so removing page 0 while page 1 is current makes current
        // 0. If no neighbour could be selected, current becomes -1.
        if (s->current > index)
            --s->current;
        else if (s->current == index)
            s->current = -1;
        // The window goes before the page handle, since its dialog procedure was given a pointer
        // into that handle.
        if (slot.window)
            DestroyWindow(slot.window);
        if (slot.owned)
            DestroyPropertySheetPage(slot.page);
        return reply(TRUE);
    }
    case PSM_CHANGED:
        if (s) {
            s->changed = true;
            if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW))
                EnableWindow(apply, TRUE);
        }
        return reply(0);
    case PSM_UNCHANGED:
        if (s) {
            s->changed = false;
            if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW))
                EnableWindow(apply, FALSE);
        }
        return reply(0);
    case PSM_APPLY:
        return reply(s && Apply(sheet, false) ? TRUE : FALSE);
    case PSM_PRESSBUTTON:
        PressButton(sheet, int(wParam));
        return reply(0);
    case PSM_CANCELTOCLOSE:
        SetDlgItemTextW(sheet, IDCANCEL, u"Close");
        if (HWND ok = GetDlgItem(sheet, IDOK))
            EnableWindow(ok, FALSE);
        return reply(0);
    case PSM_SETTITLEW:
        if (s && lParam) {
            s->caption = reinterpret_cast<LPCWSTR>(lParam);
            SetWindowTextW(sheet, s->caption.c_str());
        }
        return reply(0);
    case PSM_ISDIALOGMESSAGE: {
        // As IsDialogMessageW: the message filter sees every message first.
        auto* msg = reinterpret_cast<MSG*>(lParam);
        if (!msg)
            return reply(FALSE);
        if (CallMsgFilterW(msg, MSGF_DIALOGBOX))
            return reply(TRUE);
        // A message for a window outside the sheet is declined, so the caller's loop translates
        // and dispatches it as usual.
        if (msg->hwnd != sheet && !IsChild(sheet, msg->hwnd))
            return reply(FALSE);
        // The sheet's keys come before the dialog manager, which would otherwise use Tab and Alt
        // combinations for moving between controls.
        if (SheetKeys(sheet, msg))
            return reply(TRUE);
        return reply(platform::user::DialogMessage(sheet, msg));
    }
    case PSM_HWNDTOINDEX:
        for (std::size_t i = 0; s && i < s->pages.size(); ++i)
            if (s->pages[i].window == reinterpret_cast<HWND>(wParam))
                return reply(LRESULT(i));
        return reply(-1);
    case PSM_INDEXTOHWND:
        // The index is unsigned, so a negative one turns into a huge number and fails the range
        // check. A page not yet opened gives 0.
        return reply(s && wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].window) : 0);
    case PSM_INDEXTOPAGE:
        return reply(s && wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam].page) : 0);
    case PSM_PAGETOINDEX:
        for (std::size_t i = 0; s && i < s->pages.size(); ++i)
            if (s->pages[i].page == reinterpret_cast<HPROPSHEETPAGE>(lParam))
                return reply(LRESULT(i));
        return reply(-1);
    // The last message the window gets. The page dialogs are children and are already gone, so the
    // owned handles can be freed; clearing the slot makes SheetOf return null afterwards.
    case WM_NCDESTROY:
        if (s) {
            for (PageSlot& slot : s->pages)
                if (slot.owned)
                    DestroyPropertySheetPage(slot.page);
            delete s;
            SetWindowLongPtrW(sheet, DWLP_USER, 0);
        }
        return FALSE;
    default:
        return FALSE;
    }
}

// Lays the sheet out: the tab control around the largest page, the buttons below, right-aligned.
void Layout(HWND sheet, Sheet& s)
{
    HFONT font = reinterpret_cast<HFONT>(SendMessage(sheet, WM_GETFONT, 0, 0));
    const SIZE units = platform::user::DialogBaseUnitsOf(font);
    // Sizes are in dialog units so that they scale with the font. With base units of 6 by 13 the
    // margin is 11 pixels, a button 75 by 23 and the gap 6.
    const int margin = MulDivRound(7, units.cx, 4);
    const int buttonWidth = MulDivRound(50, units.cx, 4);
    const int buttonHeight = MulDivRound(14, units.cy, 8);
    const int gap = MulDivRound(4, units.cx, 4);

    SIZE page { 0, 0 };
    // The sheet must fit its largest page in each direction, measured from templates because most
    // page dialogs do not exist yet. A page without a usable template counts as 0 by 0.
    for (const PageSlot& slot : s.pages) {
        const SIZE size = PageSize(*slot.page);
        page.cx = std::max(page.cx, size.cx);
        page.cy = std::max(page.cy, size.cy);
    }
    RECT tab { 0, 0, page.cx, page.cy };
    // TRUE turns a display area into the tab window around it, so left and top come back negative.
    // If the result is (-4, -24, 304, 204) with a margin of 11, the shift is 15 and 35 and the tab
    // lands at (11, 11, 319, 239).
    SendMessage(s.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
    const int dx = margin - tab.left;
    const int dy = margin - tab.top;
    tab = RECT { tab.left + dx, tab.top + dy, tab.right + dx, tab.bottom + dy };
    MoveWindow(s.tab, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top, FALSE);
    s.pageArea = tab;
    // FALSE goes the other way, from the tab window to the area inside it where CreatePage puts
    // the pages.
    SendMessage(s.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&s.pageArea));

    // The order here is the order from left to right. The flag tests must match those in
    // CreateSheet, which decide which buttons exist.
    std::vector<int> ids { IDOK, IDCANCEL };
    if (!(s.flags & PSH_NOAPPLYNOW))
        ids.push_back(ID_APPLY_NOW);
    if (s.flags & PSH_HASHELP)
        ids.push_back(IDHELP);
    const int rowWidth = int(ids.size()) * buttonWidth + int(ids.size() - 1) * gap;
    // The wider of the tab control and the button row sets the width. Three 75-pixel buttons with
    // 6-pixel gaps need 237 pixels plus both margins, so narrow pages still leave room for them.
    const int clientWidth = std::max<int>(tab.right + margin, margin + rowWidth + margin);
    const int rowTop = tab.bottom + margin;
    int x = clientWidth - margin - rowWidth;
    for (int id : ids) {
        MoveWindow(GetDlgItem(sheet, id), x, rowTop, buttonWidth, buttonHeight, FALSE);
        x += buttonWidth + gap;
    }
    RECT frame { 0, 0, clientWidth, rowTop + buttonHeight + margin };
    // Grows the client size by the caption and borders, since SetWindowPos takes the outer size.
    AdjustWindowRectEx(&frame, DWORD(GetWindowLongPtrW(sheet, GWL_STYLE)), FALSE,
        DWORD(GetWindowLongPtrW(sheet, GWL_EXSTYLE)));
    RECT area {};
    HWND owner = GetWindow(sheet, GW_OWNER);
    // Centres over a visible owner; with no owner, or a hidden one, over the work area of the
    // screen.
    if (owner && IsWindowVisible(owner))
        GetWindowRect(owner, &area);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    SetWindowPos(sheet, nullptr, area.left + (area.right - area.left - width) / 2,
        area.top + (area.bottom - area.top - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

HWND CreateSheet(const PROPSHEETHEADERW* h)
{
    RegisterControlClasses();
    // The frame starts with no size and no controls, and is hidden; Layout sizes it and
    // PropertySheetW shows it once it is complete.
    static const ResDialog frame { kDialogTag,
        WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_CLIPSIBLINGS,
        WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, 0, 0, 0, 0, u"", u"", u"", 8, u"MS Shell Dlg", 0, nullptr };
    // Handed to the dialog through lParam; once the window exists, WM_NCDESTROY is what deletes
    // it.
    auto* s = new Sheet;
    s->flags = h->dwFlags;
    s->callback = (h->dwFlags & PSH_USECALLBACK) ? h->pfnCallback : nullptr;
    if (h->pszCaption && !IS_INTRESOURCE(h->pszCaption))
        s->caption = h->pszCaption;
    if (h->dwFlags & PSH_PROPTITLE)
        s->caption = u"Properties for " + s->caption;
    for (UINT i = 0; i < h->nPages; ++i) {
        // An array of structures is turned into handles that the sheet owns and destroys;
        // ready-made handles are only borrowed.
        if (h->dwFlags & PSH_PROPSHEETPAGE)
            s->pages.push_back(PageSlot { CreatePropertySheetPageW(&h->ppsp[i]), true, nullptr });
        else
            s->pages.push_back(PageSlot { h->phpage[i], false, nullptr });
    }
    HWND sheet = CreateDialogIndirectParamW(h->hInstance, &frame, h->hwndParent, SheetProc, reinterpret_cast<LPARAM>(s));
    if (!sheet) {
        for (PageSlot& slot : s->pages)
            if (slot.owned)
                DestroyPropertySheetPage(slot.page);
        delete s;
        return nullptr;
    }
    if (s->callback)
        s->callback(sheet, PSCB_PRECREATE, 0);
    SetWindowTextW(sheet, s->caption.c_str());
    const WPARAM font = WPARAM(SendMessage(sheet, WM_GETFONT, 0, 0));
    s->tab = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 0, 10, 10,
        sheet, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_PSHEET_TAB)), nullptr, nullptr);
    SendMessage(s->tab, WM_SETFONT, font, FALSE);
    struct Button {
        int id;
        const char16_t* text;
        DWORD style;
    };
    std::vector<Button> buttons { { IDOK, u"OK", BS_DEFPUSHBUTTON }, { IDCANCEL, u"Cancel", BS_PUSHBUTTON } };
    if (!(s->flags & PSH_NOAPPLYNOW))
        buttons.push_back({ ID_APPLY_NOW, u"&Apply", BS_PUSHBUTTON });
    if (s->flags & PSH_HASHELP)
        buttons.push_back({ IDHELP, u"Help", BS_PUSHBUTTON });
    HWND previous = s->tab;
    for (const Button& b : buttons) {
        HWND button = CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"Button", b.text,
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | b.style | (b.id == IDOK ? WS_GROUP : 0), 0, 0, 10, 10, sheet,
            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(b.id)), nullptr, nullptr);
        // Each button goes right after the previous control in the z-order, which is also the Tab
        // key order: tab control, OK, Cancel, then Apply and Help if present.
        SetWindowPos(button, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
        SendMessage(button, WM_SETFONT, font, FALSE);
        // Passes on the dialog's current state for hiding focus marks and mnemonic underlines, so
        // the buttons match it from the start.
        SendMessage(button, WM_UPDATEUISTATE, MAKELONG(UIS_SET, WORD(SendMessage(sheet, WM_QUERYUISTATE, 0, 0))), 0);
        previous = button;
    }
    // Apply stays disabled until a page reports an edit with PSM_CHANGED.
    if (HWND apply = GetDlgItem(sheet, ID_APPLY_NOW))
        EnableWindow(apply, FALSE);
    SendMessage(sheet, DM_SETDEFID, IDOK, 0);
    for (int i = 0; i < int(s->pages.size()); ++i)
        AddTab(*s, i);
    // Comes after the tabs are added, so that the tab control can allow for them when it adjusts
    // its rectangle, and before SelectPage, which needs pageArea.
    Layout(sheet, *s);
    int start = (h->dwFlags & PSH_USEPSTARTPAGE) ? 0 : int(h->nStartPage);
    // A start page outside the list falls back to the first one.
    if (start < 0 || start >= int(s->pages.size()))
        start = 0;
    if (!s->pages.empty())
        SelectPage(sheet, start, false);
    if (s->callback)
        s->callback(sheet, PSCB_INITIALIZED, 0);
    return sheet;
}

} // namespace

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header)
{
    if (!header)
        return -1;
    // A modeless sheet returns its window at once. The caller's own loop then has to offer
    // messages through PSM_ISDIALOGMESSAGE and destroy the window when the sheet has ended.
    if (header->dwFlags & PSH_MODELESS) {
        HWND sheet = CreateSheet(header);
        if (sheet)
            ShowWindow(sheet, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(sheet);
    }
    HWND owner = platform::user::ModalOwner(header->hwndParent);
    // Remembers whether the owner was enabled, so that an owner already disabled by someone else
    // is not enabled on the way out.
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    HWND sheet = CreateSheet(header);
    if (!sheet) {
        if (disableOwner)
            EnableWindow(owner, TRUE);
        return -1;
    }
    // The window manager is told it is modal while this loop runs for it (D424).
    const bool marked = platform::user::MarkModalLoop(sheet, true);
    ShowWindow(sheet, SW_SHOWNORMAL);
    // The sheet's own loop: its keys first, then the dialog manager's.
    MSG msg;
    bool quit = false;
    int quitCode = 0;
    // The page window is 0 once the sheet has ended or has no current page. IsWindow comes first
    // because a dispatched message may have destroyed the sheet.
    while (IsWindow(sheet) && SendMessage(sheet, PSM_GETCURRENTPAGEHWND, 0, 0)) {
        // Zero means WM_QUIT. This loop has consumed it, so the code is kept and posted again at
        // the end for the outer loop to see.
        if (!GetMessageW(&msg, nullptr, 0, 0)) {
            quit = true;
            quitCode = int(msg.wParam);
            break;
        }
        if (!SendMessage(sheet, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // Read before the window is destroyed, as that frees the Sheet holding the result. It is -1 if
    // the window is gone or the loop stopped before the sheet ended.
    const INT_PTR result = IsWindow(sheet) ? INT_PTR(SendMessage(sheet, PSM_GETRESULT, 0, 0)) : -1;
    platform::user::MarkModalLoop(sheet, marked);
    // The owner is enabled before the sheet is destroyed, so that activation can return to it;
    // while it is disabled, Windows would pick some other window.
    if (disableOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(sheet))
        DestroyWindow(sheet);
    if (quit)
        PostQuitMessage(quitCode);
    return result;
}
