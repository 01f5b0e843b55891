#include "platform/framework/Dialog.h"
#include "platform/framework/ResourceHandle.h"
#include "platform/framework/WinApp.h"

#include "platform/controls/CommonControls.h"
#include "platform/testkit/FrameworkChecks.h"
#include "platform/user/DisplayBackEnd.h"

#include "FrameworkDialogTestResources.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<DWORD> PixelsOf(HWND window)
{
    std::vector<DWORD> pixels;
    ReadTopLevelPixels(window, [&](const DWORD* p, LONG width, LONG height) {
        pixels.assign(p, p + size_t(width) * size_t(height));
    });
    return pixels;
}

// A display that keeps the pixels it would show of one window at its first look with the
// window on the screen (the GUI thread looks each time it is about to wait or peeks).
class FirstLook : public DisplayBackEnd {
public:
    HWND window = nullptr;
    std::vector<DWORD> first;
    bool looked = false;

    bool Pump() override
    {
        if (window && !looked && ::IsWindow(window) && ::IsWindowVisible(window)) {
            looked = true;
            first = PixelsOf(window);
        }
        return false;
    }
    void Damaged(const RECT&) override { }
    void CursorChanged(HCURSOR) override { }
    void PointerMoved(POINT) override { }
};

// A dialog whose idle update greys its OK button, as a command that cannot be used yet, and
// which ends at its next idle turn with the pixels it settled on.
class CGreyingDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    CGreyingDialog(FirstLook& look, bool showWhileInitialising)
        : CDialog(IDD_RUNNER), m_look(look), m_showWhileInitialising(showWhileInitialising)
    {
    }
    std::vector<DWORD> settled;
    bool lookedBeforeEnd = false;

    BOOL OnInitDialog() override
    {
        CDialog::OnInitDialog();
        m_look.window = m_hWnd;
        // As a window restored to a stored place does.
        if (m_showWhileInitialising)
            ShowWindow(SW_SHOW);
        return TRUE;
    }
    LRESULT OnKickIdle(WPARAM, LPARAM)
    {
        if (m_kicks++ == 0) {
            ::EnableWindow(::GetDlgItem(m_hWnd, IDOK), FALSE);
            return TRUE;
        }
        UpdateWindow();
        settled = PixelsOf(m_hWnd);
        lookedBeforeEnd = m_look.looked;
        EndDialog(IDOK);
        return FALSE;
    }

private:
    FirstLook& m_look;
    bool m_showWhileInitialising;
    int m_kicks = 0;
};

BEGIN_MESSAGE_MAP(CGreyingDialog, CDialog)
    ON_MESSAGE(WM_KICKIDLE, &CGreyingDialog::OnKickIdle)
END_MESSAGE_MAP()

class ModalLoopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitCommonControls();
        m_module = platform::modules::Register(u"framework_modal_loop_test_module", {});
        std::string message;
        ASSERT_TRUE(platform::resources::RegisterModuleTable(m_module, FrameworkDialogTestResources, &message))
            << message;
        m_previousModule = AfxGetResourceHandle();
        AfxSetResourceHandle(m_module);
        SetDisplayBackEnd(&m_look);
    }
    void TearDown() override
    {
        SetDisplayBackEnd(nullptr);
        AfxSetResourceHandle(m_previousModule);
        testkit::DestroyLeftoverWindows();
        platform::resources::ForgetModule(m_module);
        platform::modules::Remove(u"framework_modal_loop_test_module");
    }

    FirstLook m_look;
    HMODULE m_module = nullptr;
    HINSTANCE m_previousModule = nullptr;
};

} // namespace

// The first picture the display takes of a modal dialog is the one it settles on: painted, its
// commands greyed by its first idle update, whether the loop shows it at its first idle or it
// showed itself while it initialised.
TEST_F(ModalLoopTest, TheDisplaysFirstLookAtADialogFindsItPaintedAfterItsIdleUpdate)
{
    for (const bool showWhileInitialising : { false, true }) {
        SCOPED_TRACE(showWhileInitialising ? "shown while it initialised" : "shown at its first idle");
        m_look = FirstLook();
        CGreyingDialog dialog(m_look, showWhileInitialising);
        EXPECT_EQ(dialog.DoModal(), IDOK);
        ASSERT_TRUE(dialog.lookedBeforeEnd) << "the display never looked at the dialog";
        ASSERT_FALSE(dialog.settled.empty());
        EXPECT_TRUE(m_look.first == dialog.settled) << "the first picture differs from the settled one";
    }
}
