#pragma once
// The test ribbon: what a program would build on the ribbon (our own group class, three tabs and
// a context tab, quick-access commands, a frame that hosts the bar) for the ribbon's tests.

#include "platform/framework/FrameWnd.h"
#include "toolkit/commandbars/CommandBars.h"
#include "toolkit/ribbon/RibbonBar.h"
#include "toolkit/ribbon/RibbonTab.h"

#include <string>
#include <utility>
#include <vector>

class CJQWImageManager;

// A group of buttons. Unreduced, large buttons stand in columns of their own and small ones three
// to a column with their captions. Level 0 turns the last large button small; level 1 takes the
// captions off the last column of small buttons; level 2 has nothing; level 3 collapses the group.
class CTestRibbonGroup : public CJQWRibbonGroup {
    DECLARE_DYNCREATE(CTestRibbonGroup)
public:
    CJQWControl* AddButton(int id, const CString& caption, BOOL large);

    void PrepareLayout(CDC* dc) override;
    int CalcWidth(CDC* dc) override;
    BOOL Reduce(int level) override;
    void Copy(const CJQWRibbonGroup* other) override;

    // 0 large, 1 small with caption, 2 icon only.
    std::vector<int> m_sizes;
    std::vector<BOOL> m_large;
    // A group that cannot be reduced at all (the area scrolls instead).
    BOOL m_bFixed = FALSE;
    // Every reduction that answered TRUE: (group caption, level); ("", -1) where a layout of the
    // ribbon's groups begins.
    static std::vector<std::pair<std::u16string, int>> s_reductions;
};

// A group that puts its controls side by side at their own sizes, never reduced.
class CRowRibbonGroup : public CJQWRibbonGroup {
public:
    int CalcWidth(CDC* dc) override;
};

// Command ids of the test ribbon.
enum : int {
    ID_TEST_SAVE = 500,
    ID_TEST_UNDO,
    ID_TEST_REDO,
    ID_TEST_PASTE = 510,
    ID_TEST_CUT,
    ID_TEST_COPY,
    ID_TEST_FORMAT_PAINTER,
    ID_TEST_BOLD,
    ID_TEST_ITALIC,
    ID_TEST_UNDERLINE,
    ID_TEST_GROW,
    ID_TEST_SHRINK,
    ID_TEST_CLEAR,
    ID_TEST_LEFT,
    ID_TEST_CENTRE,
    ID_TEST_RIGHT,
    ID_TEST_JUSTIFY,
    ID_TEST_BULLETS,
    ID_TEST_NUMBERS,
    ID_TEST_FIND,
    ID_TEST_REPLACE,
    ID_TEST_SELECT,
    ID_TEST_PICTURE = 540,
    ID_TEST_CLIPART,
    ID_TEST_SHAPES,
    ID_TEST_TEXTBOX,
    ID_TEST_HEADER,
    ID_TEST_FOOTER,
    ID_TEST_ZOOM,
    ID_TEST_ACTUAL,
    ID_TEST_FIT,
    ID_TEST_BRIGHTNESS,
    ID_TEST_CONTRAST,
    ID_TEST_RECOLOR,
    ID_TEST_WINDOW1,
    ID_TEST_WINDOW2,
    ID_TEST_WINDOW3,
    ID_TEST_WINDOW4,
    ID_TEST_WINDOW5,
    ID_TEST_WINDOW6,
    ID_TEST_STRIKE,
    ID_TEST_SUBSCRIPT,
    ID_TEST_SUPERSCRIPT,
    ID_TEST_INDENT,
    ID_TEST_OUTDENT,
    ID_TEST_SPACING,
    ID_TEST_NEW,
    ID_TEST_OPEN,
    ID_TEST_SAVEAS,
    ID_TEST_SAVEAS_PICTURE,
    ID_TEST_PRINT,
    ID_TEST_CLOSE,
    ID_TEST_OPTIONS,
    ID_TEST_EXIT,
    ID_TEST_LAST,
};

// Group ids.
enum : int { ID_GROUP_CLIPBOARD = 700, ID_GROUP_FONT, ID_GROUP_PARAGRAPH, ID_GROUP_EDITING, ID_GROUP_PICTURES, ID_GROUP_TEXT, ID_GROUP_ZOOM, ID_GROUP_WINDOWS, ID_GROUP_ADJUST };

// The frame that hosts the ribbon at its top (through the frame's own bar layout), offers its
// messages to the command bars first, and records what the ribbon tells it.
struct TestRibbon;
class CTestRibbonFrame : public CFrameWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Closed by the user, the frame lets go of what it hosts first, as a program's frame lets go of
    // its bars when its window goes.
    void OnDestroy();
    TestRibbon* m_owner = nullptr;
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnCommandRange(UINT id) { m_commands.push_back(int(id)); }
    void OnUpdateCommandRange(CCmdUI* ui) { ui->Enable(TRUE); }
    LRESULT OnControlNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnRibbonRecalc(WPARAM, LPARAM)
    {
        ++m_recalcs;
        return 0;
    }
    BOOL OnEraseBkgnd(CDC* dc);
    // With a frame binding the ribbon's caption row replaces the caption: the client area reaches
    // the window's top, and an Office 2007 look draws the borders.
    void OnNcCalcSize(BOOL calcValid, NCCALCSIZE_PARAMS* params);
    void OnNcPaint();
    BOOL OnNcActivate(BOOL active);
    // The system menu the ribbon asks for from its caption row: recorded, not tracked.
    LRESULT OnSystemMenu(WPARAM, LPARAM lParam)
    {
        m_systemMenuAt.push_back(CPoint(short(LOWORD(DWORD(lParam))), short(HIWORD(DWORD(lParam)))));
        return 0;
    }
    LRESULT OnToolbarsContextMenu(WPARAM wParam, LPARAM lParam)
    {
        m_contextMenus.emplace_back(reinterpret_cast<CJQWCommandBar*>(wParam), reinterpret_cast<CJQWPopupBar*>(lParam));
        return 0;
    }
    void OnCustomizeQuickAccess() { m_commands.push_back(9607); }
    void OnRecentFile(UINT id) { m_commands.push_back(int(id)); }
    void OnSysCommand(UINT id, LPARAM lParam)
    {
        m_sysCommands.push_back(id);
        CFrameWnd::OnSysCommand(id, lParam);
    }
    std::vector<UINT> m_sysCommands;

    CJQWCommandBars* m_bars = nullptr;
    CJQWRibbonFrameBinding* m_binding = nullptr;
    std::vector<int> m_commands;
    // The preview notifications of galleries, in order.
    std::vector<int> m_previewCodes;
    std::vector<int> m_tabNotifications; // codes of the tab-change notifications, in order
    int m_vetoTab = -1;                  // a tab index whose selection the frame refuses
    int m_recalcs = 0;
    std::vector<CPoint> m_systemMenuAt;
    // What the toolbars' context-menu message brought: (bar asked on, popup about to show).
    std::vector<std::pair<CJQWCommandBar*, CJQWPopupBar*>> m_contextMenus;
};

// Builds the bars and the test ribbon in `frame`, laid out at the frame's width.
struct TestRibbon {
    CTestRibbonFrame* frame = nullptr;
    CJQWCommandBars* bars = nullptr;
    CJQWRibbonBar* ribbon = nullptr;
    CJQWImageManager* images = nullptr;
    std::vector<CJQWControl*> quickAccess;

    // style: the frame's window style; binding: the ribbon draws the frame's caption.
    void Create(const CRect& rect, BOOL binding = FALSE, DWORD style = WS_POPUP | WS_VISIBLE);
    void Destroy();
    // The ribbon and the bars, released.
    void ReleaseHosted();
    // Lays the frame out again at a new width (its height stays).
    void Resize(int width, int height = -1);
    void Pump();
    CTestRibbonGroup* Group(int id) const { return static_cast<CTestRibbonGroup*>(ribbon->FindGroup(id)); }
    CJQWControl* Control(int id) const { return ribbon->GetControls()->FindControl(id); }
    // The screen point of a ribbon client point.
    POINT At(int x, int y) const;
    POINT At(CPoint point) const { return At(point.x, point.y); }
};

class CJQWRibbonControlSystemButton;
class CJQWRibbonSystemPopupBar;
// The application button with its menu: commands on the left ("Save As" opens a page), the recent
// files on the right, "Options" and "Exit" along the bottom. The recent files are `TestRecentFiles`.
CJQWRibbonControlSystemButton* AddTestSystemMenu(CJQWRibbonBar* ribbon);
std::vector<CString>& TestRecentFiles();

// Populates a ribbon: tabs Home, Insert, View and the context tab Format ("Picture Tools").
void BuildTestRibbonContent(CJQWRibbonBar* ribbon);
// 16- and 32-pixel pictures for every command id of the test ribbon.
CJQWImageManager* CreateTestImages();
