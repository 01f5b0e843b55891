/*
 * Shows small topmost windows with key characters beside the controls of a bar, and turns typed
 * keys into a choice among them. CJQWCommandBars::ShowKeyboardTips drives the display: it drops
 * the old set, lets the bar add its tips, fills in missing keys, makes equal ones differ and only
 * then creates and shows the windows. The manager owns the tips through m_keyboardTips, and
 * HideKeyboardTips deletes them. ProcessKeyboardTipKey narrows that same list key by key, with
 * m_nKeyboardTipsPrefix counting the keys matched so far, until one tip is complete and its
 * control is activated or its toolbar gets the focus.
 */
#include "toolkit/commandbars/KeyboardTips.h"

#include "platform/framework/DC.h"
#include "platform/gdi/SystemModel.h"
#include "platform/user/Cursors.h"
#include "platform/user/Input.h"
#include "platform/user/MessageBox.h"
#include "toolkit/commandbars/CommandBar.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/CommandBarsOptions.h"
#include "toolkit/commandbars/Control.h"
#include "toolkit/commandbars/ControlAction.h"
#include "toolkit/commandbars/Controls.h"
#include "toolkit/commandbars/MouseManager.h"
#include "toolkit/commandbars/PaintManager.h"
#include "toolkit/commandbars/ShortcutManager.h"
#include "toolkit/commandbars/ToolBar.h"
#include "toolkit/drawing/DrawHelpers.h"

#include <algorithm>
#include <cwctype>
#include <string>

BEGIN_MESSAGE_MAP(CJQWCommandBarKeyboardTip, CWnd)
    ON_WM_PAINT()
    ON_WM_NCHITTEST()
END_MESSAGE_MAP()

namespace {

const WCHAR kTipClass[] = u"JQWKeyboardTip";

void RegisterTipClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WNDCLASSW cls {};
    // With CS_SAVEBITS the system can keep the pixels under a tip, which can spare the bars below
    // a repaint when the tips go.
    cls.style = CS_SAVEBITS;
    cls.lpfnWndProc = AfxWndProc;
    cls.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kTipClass;
    ::RegisterClassW(&cls);
}

// Keys are picked and compared by exact character, so captions are brought to one case first;
// otherwise c and C would count as two different keys.
std::u16string Upper(const CString& text)
{
    std::u16string out(text.GetString());
    for (char16_t& c : out)
        c = char16_t(std::towupper(wint_t(c)));
    return out;
}

} // namespace

CJQWCommandBarKeyboardTip::CJQWCommandBarKeyboardTip(CJQWCommandBars* bars, CCmdTarget* owner, const CString& caption,
    CPoint point, DWORD align, BOOL enabled)
    : m_strCaption(caption)
    , m_pOwner(owner)
    , m_pt(point)
    , m_bEnabled(enabled)
    , m_pCommandBars(bars)
    , m_nAlign(align)
{
}

void CJQWCommandBarKeyboardTip::OnPaint()
{
    // Constructed even when no paint manager is found: this is what validates the window, and
    // without it WM_PAINT would keep coming.
    CPaintDC dc(this);
    if (CJQWPaintManager* manager = m_pCommandBars ? m_pCommandBars->GetPaintManager() : GetGlobalPaintManager())
        manager->DrawKeyboardTip(&dc, this, FALSE);
}

// Takes one group of equal tips at a time and gives each member the first character of its caption
// that the group has not used yet. Three tips C with the captions COPY, CUT and CLOSE become CC,
// CU and CL.
void JQWMakeKeyboardTipsUnique(std::vector<CJQWCommandBarKeyboardTip*>& tips)
{
    for (std::size_t i = 0; i < tips.size(); ++i) {
        // The group is collected before any text changes, since appending to tips[i] first would
        // stop the others from comparing equal.
        std::vector<CJQWCommandBarKeyboardTip*> group { tips[i] };
        for (std::size_t j = i + 1; j < tips.size(); ++j)
            if (tips[j]->m_strTip == tips[i]->m_strTip)
                group.push_back(tips[j]);
        if (group.size() < 2)
            continue;
        // Ampersand and space start out as used, so neither an access key marker nor a gap between
        // words becomes a key.
        std::u16string used = u"& ";
        int counter = 1;
        for (CJQWCommandBarKeyboardTip* tip : group) {
            const std::u16string caption = Upper(tip->m_strCaption);
            char16_t added = 0;
            for (char16_t c : caption)
                if (used.find(c) == std::u16string::npos) {
                    added = c;
                    break;
                }
            if (!added) {
                // The counter's first digit: the tenth such tip takes 1 again, not 0.
                int digit = counter++;
                while (digit >= 10)
                    digit /= 10;
                added = char16_t(u'0' + digit);
            }
            used += added;
            tip->m_strTip += added;
        }
    }
}

// ---- The manager's side -------------------------------------------------------------------------

void CJQWCommandBars::HideKeyboardTips()
{
    // Pointers to tips held by a caller are dead after this loop. The window is destroyed while
    // its CWnd object still exists.
    for (CJQWCommandBarKeyboardTip* tip : m_keyboardTips) {
        if (tip->GetSafeHwnd())
            tip->DestroyWindow();
        delete tip;
    }
    m_keyboardTips.clear();
    m_pKeyboardTipsBar = nullptr;
    m_nKeyboardLevel = 0;
    m_nKeyboardTipsPrefix = 0;
}

void CJQWCommandBar::HideKeyboardTips()
{
    if (CJQWCommandBars* bars = GetCommandBars())
        bars->HideKeyboardTips();
}

int CJQWCommandBars::GetKeyboardTipLevel(const CJQWCommandBar* bar) const
{
    // Only the bar whose tips are up gets a level; for another bar the answer is 0.
    return bar == m_pKeyboardTipsBar && m_nKeyboardLevel > 0 ? m_nKeyboardLevel : 0;
}

void CJQWCommandBars::AddKeyboardTip(CJQWCommandBarKeyboardTip* tip)
{
    m_keyboardTips.push_back(tip);
}

void CJQWCommandBars::ShowKeyboardTips(CJQWCommandBar* bar, int level)
{
    // The old tips go even when the checks below then refuse to show new ones.
    HideKeyboardTips();
    if (!m_pOptions->bKeyTipsEnabled || !bar || !bar->GetSafeHwnd())
        return;
    // Pending painting of the bar is done now, before the tip windows cover parts of it.
    bar->UpdateWindow();
    m_pKeyboardTipsBar = bar;
    m_nKeyboardLevel = level;
    m_nKeyboardTipsPrefix = 0;
    bar->CreateKeyboardTips();
    if (m_keyboardTips.empty()) {
        m_pKeyboardTipsBar = nullptr;
        return;
    }
    // Runs backwards so that erasing a tip without a caption leaves the indexes still to visit
    // valid.
    for (int i = int(m_keyboardTips.size()) - 1; i >= 0; --i) {
        CJQWCommandBarKeyboardTip* tip = m_keyboardTips[std::size_t(i)];
        if (!tip->m_strTip.IsEmpty())
            continue; // an access key the control's action gives
        if (tip->m_strCaption.IsEmpty()) {
            delete tip;
            m_keyboardTips.erase(m_keyboardTips.begin() + i);
            continue;
        }
        const std::u16string caption = Upper(tip->m_strCaption);
        tip->m_strCaption = CString(caption.c_str());
        // The access key marked in the caption wins; otherwise the first character is taken, which
        // exists because empty captions were dropped above.
        const WCHAR accessKey = FindAccessKey(tip->m_strCaption);
        tip->m_strTip = CString(char16_t(accessKey ? accessKey : caption[0]), 1);
    }
    JQWMakeKeyboardTipsUnique(m_keyboardTips);
    RegisterTipClass();
    CClientDC dc(bar);
    CFont* old = GetPaintManager() ? dc.SelectObject(GetPaintManager()->GetStatusFont()) : nullptr;
    for (CJQWCommandBarKeyboardTip* tip : m_keyboardTips) {
        const CSize text = dc.GetTextExtent(tip->m_strTip);
        // The text gets a margin and a minimum size: 7 by 12 gives a 16 by 15 tip, 20 by 14 gives
        // 26 by 16.
        const CSize size(std::max<LONG>(text.cx + 6, 16), std::max<LONG>(text.cy + 2, 15));
        CPoint at = tip->m_pt;
        // Tips of controls are anchored in the bar's client coordinates, those of other toolbars
        // already in screen coordinates.
        if (dynamic_cast<CJQWControl*>(tip->m_pOwner))
            bar->ClientToScreen(&at);
        if (tip->m_nAlign & 1)
            at.x -= size.cx / 2;
        if ((tip->m_nAlign & 2) || IsLayoutRTL())
            at.x -= size.cx;
        if (tip->m_nAlign & 4)
            at.y -= size.cy / 2;
        if (tip->m_nAlign & 8)
            at.y -= size.cy;
        // A disabled control's tip is layered so that it can be drawn translucent, at 150 of 255,
        // further down. The window is created without WS_VISIBLE and stays hidden for now.
        const DWORD exStyle = WS_EX_TOOLWINDOW | (tip->m_bEnabled ? 0 : WS_EX_LAYERED);
        tip->CreateEx(exStyle, kTipClass, tip->m_strTip, WS_POPUP, CRect(at, size), m_pSite, 0);
        ::SetWindowPos(tip->GetSafeHwnd(), HWND_TOPMOST, at.x, at.y, size.cx, size.cy, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        if (GetPaintManager())
            GetPaintManager()->DrawKeyboardTip(nullptr, tip, TRUE);
        if (!tip->m_bEnabled)
            ::SetLayeredWindowAttributes(tip->GetSafeHwnd(), 0, 150, LWA_ALPHA);
    }
    if (old)
        dc.SelectObject(old);
    // Shown in a second pass, once they are all sized and drawn, so the set appears together;
    // SWP_NOACTIVATE leaves the activation where it is.
    for (CJQWCommandBarKeyboardTip* tip : m_keyboardTips)
        ::SetWindowPos(tip->GetSafeHwnd(), HWND_TOPMOST, 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

// ---- The bar's side ---------------------------------------------------------------------------------

void CJQWCommandBar::CreateKeyboardTips()
{
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return;
    for (int i = 0; i < GetControlCount(); ++i) {
        CJQWControl* control = GetControl(i);
        // Controls that are hidden, have no caption, are skipped by the focus or are galleries get
        // no tip, so no key reaches them this way.
        if (!control->IsVisible() || control->GetCaption().IsEmpty() || (control->GetFlags() & jqwFlagSkipFocus)
            || control->GetType() == JQW_CONTROL_GALLERY)
            continue;
        const CRect rect = control->GetRect();
        auto* tip = new CJQWCommandBarKeyboardTip(bars, control, control->GetCaption(),
            CPoint(rect.left + 12, rect.bottom - 11), 0, control->GetEnabled());
        // A key text from the action is taken as it is; ShowKeyboardTips derives keys only for
        // tips whose text is still empty.
        if (CJQWControlAction* action = control->GetAction(); action && !action->GetKeyboardTip().IsEmpty())
            tip->m_strTip = action->GetKeyboardTip();
        bars->AddKeyboardTip(tip);
    }
    // A bar opened from another one offers just its own controls; the tips for the other toolbars
    // belong to the outermost bar.
    if (GetParentBar())
        return;
    for (int i = 0; i < bars->GetCount(); ++i) {
        CJQWToolBar* other = bars->GetToolBar(i);
        if (other == this || !other->IsVisible() || !other->GetSafeHwnd())
            continue;
        CRect window;
        other->GetWindowRect(&window);
        bars->AddKeyboardTip(new CJQWCommandBarKeyboardTip(bars, other, other->GetTitle(), window.TopLeft(), 0, TRUE));
    }
}

void CJQWCommandBar::OnKeyboardTipChosen(CJQWCommandBarKeyboardTip* tip)
{
    // Chosen as from the keyboard: a split button opens its menu and a field takes the typing,
    // where a keyboard click would run the split button's command and leave the tips up.
    if (auto* control = dynamic_cast<CJQWControl*>(tip->m_pOwner)) {
        control->Activate();
        return;
    }
    if (auto* toolBar = dynamic_cast<CJQWToolBar*>(tip->m_pOwner))
        if (CJQWCommandBars* bars = GetCommandBars())
            bars->SetFocusToBar(toolBar, 0);
}

// Every key is consumed while there is a manager, matching or not. With the tips CC, CU and P,
// typing C removes P and sets the prefix to 1; typing U then completes CU and chooses it.
BOOL CJQWCommandBar::ProcessKeyboardTipKey(UINT key)
{
    CJQWCommandBars* bars = GetCommandBars();
    if (!bars)
        return FALSE;
    std::vector<CJQWCommandBarKeyboardTip*>& tips = bars->KeyboardTips();
    const int typed = bars->m_nKeyboardTipsPrefix;
    for (CJQWCommandBarKeyboardTip* tip : tips) {
        const CString keys = tip->m_strTip;
        if (keys.GetLength() <= typed || !CJQWShortcutManager::KeyMatchesChar(keys[typed], key))
            continue;
        // This was the tip's last character. Choosing it may take the tips down, so the loop is
        // left at once and neither tip nor tips is touched again.
        if (keys.GetLength() == typed + 1) {
            if (!tip->m_bEnabled) {
                ::MessageBeep(0);
                return TRUE;
            }
            OnKeyboardTipChosen(tip);
            return TRUE;
        }
        const CString prefix = keys.Left(typed + 1);
        bars->m_nKeyboardTipsPrefix = typed + 1;
        // Drops the tips that do not start with what was typed so far. Erasing invalidates the
        // iterator of the outer loop, which is why the function returns right after.
        for (int i = int(tips.size()) - 1; i >= 0; --i)
            if (tips[std::size_t(i)]->m_strTip.Left(typed + 1) != prefix) {
                if (tips[std::size_t(i)]->GetSafeHwnd())
                    tips[std::size_t(i)]->DestroyWindow();
                delete tips[std::size_t(i)];
                tips.erase(tips.begin() + i);
            }
        return TRUE;
    }
    // Shift and Ctrl are pressed on the way to other keys, so they do not beep as a mistyped key
    // does.
    if (key != VK_SHIFT && key != VK_CONTROL)
        ::MessageBeep(0);
    return TRUE;
}
