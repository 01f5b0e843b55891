#pragma once
// A dialog that carries command bars: the site's messages and keys reach the bars first. The
// derived dialog creates the manager; the base releases it with the dialog.

#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/commandbars/ToolkitEdit.h"

template <class TBase>
class CJQWDialogBase : public TBase {
public:
    using TBase::TBase;

    ~CJQWDialogBase() override
    {
        if (m_pCommandBars)
            m_pCommandBars->InternalRelease();
        m_pCommandBars = nullptr;
    }

    BOOL PreTranslateMessage(MSG* msg) override
    {
        // A bar's edit box gets its keys as typed, shortcuts included; Tab, Enter and Escape
        // still leave it.
        if (msg->message >= WM_KEYFIRST && msg->message <= 0x109 && msg->wParam != VK_TAB && msg->wParam != VK_RETURN
            && msg->wParam != VK_ESCAPE)
            if (dynamic_cast<CJQWEdit*>(CWnd::FromHandlePermanent(::GetFocus())))
                return FALSE;
        if (m_pCommandBars && m_pCommandBars->PreTranslateFrameMessage(msg))
            return TRUE;
        return TBase::PreTranslateMessage(msg);
    }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (m_pCommandBars && m_pCommandBars->OnFrameMessage(message, wParam, lParam, result))
            return TRUE;
        return TBase::OnWndMsg(message, wParam, lParam, result);
    }

    CJQWCommandBars* m_pCommandBars = nullptr;
};
