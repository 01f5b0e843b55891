#pragma once
// The class library's rebar: a control bar over the rebar control whose bands hold other bars
// (toolbars, dialog bars). The frame lays it out like any bar along its top, and again whenever
// the rebar's height changes.

#include "platform/controls/ReBar.h"
#include "platform/framework/FrameWnd.h"

constexpr UINT AFX_IDW_REBAR = 0xE804;

class CReBar : public CControlBar {
    DECLARE_DYNAMIC(CReBar)
    DECLARE_MESSAGE_MAP()
public:
    CReBar() = default;
    ~CReBar() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, DWORD controlStyle = RBS_BANDBORDERS,
        DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | CBRS_TOP, UINT id = AFX_IDW_REBAR);

    // A band holding `bar` at its current size, after the others; FALSE when the control refuses it.
    BOOL AddBar(CWnd* bar, LPCWSTR text = nullptr, DWORD style = RBBS_GRIPPERALWAYS | RBBS_FIXEDBMP);
    int GetBandCount() const;

    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    // The bars in the bands are windows of the frame's tree and update themselves.
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override { }

protected:
    void OnHeightChange(NMHDR* header, LRESULT* result);
};
