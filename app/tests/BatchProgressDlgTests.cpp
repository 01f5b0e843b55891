#include "AppTestSupport.h"
#include "FtpPeer.h"
#include "VanishShim.h"

#include "app/properties/WindowedActionDialogs.h"
#include "app/run/BatchProgressDlg.h"
#include "app/run/RunStack.h"
#include "app/CommandLineBatchRunner.h"
#include "engine/ActionRegistry.h"
#include "engine/ActionTarget.h"
#include "engine/ActionTargetBatch.h"
#include "engine/BatchMessages.h"
#include "engine/ResultCodes.h"
#include "platform/base/FileAtomicWriter.h"
#include "platform/gdi/DesktopSettings.h"
#include "postprocess/PostProcessActions.h"

#include "platform/controls/CommonControls.h"
#include "platform/testkit/CommonDialogs.h"
#include "platform/testkit/Desktop.h"
#include "platform/testkit/Finders.h"
#include "platform/testkit/Inject.h"
#include "platform/testkit/MessageBoxes.h"
#include "platform/testkit/PixelChecks.h"
#include "platform/testmain/ChildRuns.h"
#include "postprocess/flickr/FlickrClient.h"
#include "postprocess/flickr/tests/FlickrFake.h"

#include "engine/LogFile.h"

#include "AppRunResources.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

using namespace apptest;

// The property dialogs' templates; nothing else in this test program pulls them in.
extern const platform::resources::ResourceTable AppPropertyResources;

namespace {

// An in-process action that reports progress, then holds the worker until the test lets it go.
class GateAction : public CActionImage {
public:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false;
        bool open = false;
        void Open()
        {
            std::lock_guard lock(mutex);
            open = true;
            changed.notify_all();
        }
        bool Entered()
        {
            std::lock_guard lock(mutex);
            return entered;
        }
    };
    explicit GateAction(Gate* gate) : m_gate(gate) { }
    std::u16string GetTypeKey() const override { return u"builtin__sharpen"; }
    std::u16string GetName() const override { return u"Hold"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int Process(CActionTarget* target) override
    {
        for (const BatchProgressRecord& record : progress)
            GetStack()->ReportProgress(record.text, this, record.done, record.total);
        std::unique_lock lock(m_gate->mutex);
        m_gate->entered = true;
        // The UI thread may be asleep waiting for exactly this.
        ::PostMessageW(GetStack()->GetNotifyWindow(), WM_NULL, 0, 0);
        m_gate->changed.wait(lock, [this] { return m_gate->open; });
        ImageBitmap* bitmap = nullptr;
        return GetImageTarget(target, bitmap);
    }
    std::vector<BatchProgressRecord> progress;

protected:
    ~GateAction() override = default;

private:
    Gate* m_gate;
};

// A post-process action with a fixed result that reports one progress step first.
class ResultAction : public CPostProcessAction {
public:
    ResultAction(const char16_t* name, int result) : m_name(name), m_result(result) { }
    std::u16string GetTypeKey() const override { return u"builtin__zipall"; }
    std::u16string GetName() const override { return m_name; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int PostProcess() override
    {
        GetStack()->ReportProgress(u"packing", this, 1, 2);
        return m_result;
    }

protected:
    ~ResultAction() override = default;

private:
    std::u16string m_name;
    int m_result;
};

// A post-process action that reports progress, then holds the worker until the test lets it go,
// as an upload to a slow server does; a stop heard afterwards ends it as the FTP action ends.
class HoldingDelivery : public CPostProcessAction {
public:
    explicit HoldingDelivery(GateAction::Gate* gate) : m_gate(gate) { }
    std::u16string GetTypeKey() const override { return u"builtin_ftp"; }
    std::u16string GetName() const override { return u"FTP"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int PostProcess() override
    {
        GetStack()->ReportProgress(u"p2.jpg", this, 40, 100);
        {
            std::unique_lock lock(m_gate->mutex);
            m_gate->entered = true;
            ::PostMessageW(GetStack()->GetNotifyWindow(), WM_NULL, 0, 0);
            m_gate->changed.wait(lock, [this] { return m_gate->open; });
        }
        if (GetStack()->ReportProgress(u"p2.jpg", this, 41, 100))
            return RESULT_SUCCESS;
        NoteFailureReason(u"2 of 3 files were not uploaded; p2.jpg on the server was cut: at most 131,072 of 300,000 "
                          u"bytes were sent");
        return RESULT_USER_CANCELLED;
    }

protected:
    ~HoldingDelivery() override = default;

private:
    GateAction::Gate* m_gate;
};

// A post-process action that notes what it was given to deliver, and how many holders each had.
class CollectingAction : public CPostProcessAction {
public:
    std::u16string GetTypeKey() const override { return u"builtin_zipall"; }
    std::u16string GetName() const override { return u"Zip All"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int PostProcess() override
    {
        for (CFileTarget* target : GetCollected())
            delivered.emplace_back(target->GetDisplayName(), target->ReferenceCount());
        return 0;
    }
    std::vector<std::pair<std::u16string, long>> delivered;

protected:
    ~CollectingAction() override = default;
};

// A delivery that, as it collects the picture `held`, waits until the run's saves so far are in
// place, notes whether that picture's file is, and holds the worker until the test lets it go: the
// moment after a save's row said done and its file arrived, before the run asks whether to go on.
class HoldAfterSave : public CPostProcessAction {
public:
    HoldAfterSave(GateAction::Gate* gate, std::u16string held, fs::path file)
        : m_gate(gate), m_held(std::move(held)), m_file(std::move(file))
    {
    }
    std::u16string GetTypeKey() const override { return u"builtin_ftp"; }
    std::u16string GetName() const override { return u"Hold"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int Process(CActionTarget* target) override
    {
        if (target->GetDisplayName() == m_held) {
            if (OverlappedCommits* commits = OverlappedCommits::Current())
                commits->WaitAll();
            fileInPlace = fs::is_regular_file(m_file);
            std::unique_lock lock(m_gate->mutex);
            m_gate->entered = true;
            ::PostMessageW(GetStack()->GetNotifyWindow(), WM_NULL, 0, 0);
            m_gate->changed.wait(lock, [this] { return m_gate->open; });
        }
        return CPostProcessAction::Process(target);
    }
    int PostProcess() override { return 0; }
    std::atomic<bool> fileInPlace { false };

protected:
    ~HoldAfterSave() override = default;

private:
    GateAction::Gate* m_gate;
    std::u16string m_held;
    fs::path m_file;
};

// An in-process action that runs a step of the test on the worker, with the target's name.
class StepAction : public CActionImage {
public:
    explicit StepAction(std::function<void(const std::u16string&)> step) : m_step(std::move(step)) { }
    std::u16string GetTypeKey() const override { return u"builtin__sharpen"; }
    std::u16string GetName() const override { return u"Step"; }
    std::u16string GetDescription() const override { return u""; }
    bool ShowPropertyDialog(int, HWND) override { return false; }
    int Process(CActionTarget* target) override
    {
        m_step(target->GetDisplayName());
        return 0;
    }

protected:
    ~StepAction() override = default;

private:
    std::function<void(const std::u16string&)> m_step;
};

class BatchProgressDlgTest : public testkit::DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        InitCommonControls();
        // The run's folder has one length wherever the test runs: the status and the rows hold its
        // paths, and how they wrap must not depend on the length of the temp folder's name.
        const fs::path folder = Folder();
        constexpr size_t kRootLength = 160;
        const size_t used = folder.native().size() + 1 + 3;
        m_root = folder / ("run" + std::string(used < kRootLength ? kRootLength - used : 0, 'x'));
        fs::create_directories(m_root / "out");
        m_owner = ::CreateWindowExW(0, u"Static", u"Owner", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                                    nullptr, nullptr);
        m_ownerWnd.Attach(m_owner);
    }
    void TearDown() override
    {
        if (m_batch)
            m_batch->Release();
        if (m_stack)
            m_stack->Release();
        m_ownerWnd.Detach();
        ::DestroyWindow(m_owner);
        DesktopTest::TearDown();
    }

    // The stack of `file` in place of the stack and targets a case before left.
    void LoadStackAnew(const fs::path& file)
    {
        if (m_stack)
            m_stack->Release();
        if (m_batch)
            m_batch->Release();
        m_batch = nullptr;
        m_stack = new CActionStack;
        ASSERT_EQ(m_stack->LoadFromFile(U(file)), 0);
    }
    // A real stack from a stack file: resize to 40 wide, then save as PNG into out/.
    void LoadResizeAndSave()
    {
        const fs::path file = m_root / "run.stack";
        WriteStackFile(file, { { u"builtin__resizeimage", { { u"width", u"40" }, { u"aspectedge", u"width" } } },
                                 { u"builtin__savefile", { { u"destfolder", U(m_root / "out") },
                                                           { u"filenametemplate", u"%o" },
                                                           { u"destfiletype", u"3" } } } });
        m_stack = new CActionStack;
        ASSERT_EQ(m_stack->LoadFromFile(U(file)), 0);
        ASSERT_EQ(m_stack->GetActionCount(), 2);
    }
    void AddTargets(const std::vector<std::string>& names)
    {
        if (!m_batch)
            m_batch = new CActionTargetBatch;
        for (const std::string& name : names) {
            auto* target = new CImageFileTarget(U(m_root / name));
            m_batch->AddTarget(target);
            target->Release();
        }
    }
    void Prepare(CBatchProgressDlg& dlg)
    {
        dlg.m_pStack = m_stack;
        dlg.m_pBatch = m_batch;
        dlg.m_pParentWnd = &m_ownerWnd;
    }

    // A step that first lets the dialog's refresh come (it shows the run's state at most a
    // refresh period late: the test clock moves on by as much), then runs `step`.
    void WhenShown(std::function<bool()> shown, std::function<void()> step)
    {
        Idle().Then([this, shown, step] { ShowThen(shown, step); });
    }
    void ShowThen(const std::function<bool()>& shown, const std::function<void()>& step)
    {
        for (int i = 0; i < 20 && !shown(); ++i) {
            Clock().Advance(kBatchRefreshMilliseconds);
            Pump();
        }
        step();
    }

    static HWND Box() { return testkit::FindTopLevel({ nullptr, u"Stack Runner" }); }
    static HWND Item(int id) { return ::GetDlgItem(Box(), id); }
    static std::u16string Cell(CBatchProgressDlg& dlg, int row, int column)
    {
        return std::u16string(dlg.m_list.GetItemText(row, column).GetString());
    }
    static std::vector<std::u16string> Column(CBatchProgressDlg& dlg, int column)
    {
        std::vector<std::u16string> cells;
        for (int row = 0; row < dlg.m_list.GetItemCount(); ++row)
            cells.push_back(Cell(dlg, row, column));
        return cells;
    }
    // The colour the list shows at the left end of a row (no text there; a long result may
    // reach the right end).
    static COLORREF RowPixel(CBatchProgressDlg& dlg, int row)
    {
        RECT r {};
        dlg.m_list.GetItemRect(row, &r, LVIR_BOUNDS);
        return testkit::ClientPixel(dlg.m_list.m_hWnd, r.left + 1, (r.top + r.bottom) / 2);
    }
    static std::string Golden(const char* name)
    {
        return std::string(VORNALT_SOURCE_DIR) + "/app/tests/goldens/" + name;
    }

    fs::path m_root;
    HWND m_owner = nullptr;
    CWnd m_ownerWnd;
    CActionStack* m_stack = nullptr;
    CActionTargetBatch* m_batch = nullptr;
};

} // namespace

TEST_F(BatchProgressDlgTest, ARunShowsEveryStepInItsColoursCountsTheStepsAndEndsClosable)
{
    WriteImage(m_root / "a.jpg", 160, 120, IMAGE_FORMAT_JPEG);
    WriteImage(m_root / "b.png", 80, 60, IMAGE_FORMAT_PNG);
    ScratchFolderTest::WriteFile(m_root / "c.jpg", "not a picture at all");
    LoadResizeAndSave();
    AddTargets({ "a.jpg", "b.png", "c.jpg" });

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        ASSERT_NE(Box(), nullptr);
        EXPECT_FALSE(::IsWindowEnabled(m_owner)) << "the owner is disabled while the dialog runs";
        PBRANGE range {};
        ::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETRANGE, FALSE, LPARAM(&range));
        EXPECT_EQ(range.iLow, 0);
        EXPECT_EQ(range.iHigh, 6) << "two actions over three files";
        // A failed action ends its target: the save after it never runs.
        EXPECT_EQ(::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETPOS, 0, 0), 5);
        // Not "Done": how many files failed, and the first one's action and why.
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 1 of 3 files failed; Resize: ", 0), 0u) << N(status);
        EXPECT_NE(status.find(U(m_root / "c.jpg")), std::u16string::npos) << N(status);
        EXPECT_EQ(testkit::TextOf(Item(IDCANCEL)), u"&Close");

        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: a.jpg", u"Resize", u"Save File",
                                      u"Finish: a.jpg", u"Start: b.png", u"Resize", u"Save File", u"Finish: b.png",
                                      u"Start: c.jpg", u"Resize", u"Finish: c.jpg",
                                      u"Start Super Actions", u"Finished Super Actions" }));
        EXPECT_EQ(Cell(dlg, 1, 1), u"No error");
        EXPECT_EQ(Cell(dlg, 1, 2), u"a.jpg");
        EXPECT_NE(Cell(dlg, 9, 1), u"No error") << "the picture that does not load fails";
        EXPECT_NE(Cell(dlg, 9, 1).find(U(m_root / "c.jpg")), std::u16string::npos) << "and says which file and why";
        EXPECT_EQ(Cell(dlg, 0, 1), u"");

        struct Expected {
            int row;
            COLORREF back;
        };
        const COLORREF window = ::GetSysColor(COLOR_WINDOW);
        for (const Expected& e : { Expected { 0, kBatchTargetBeginsBack }, Expected { 1, window },
                 Expected { 3, kBatchTargetEndsBack }, Expected { 9, kBatchActionFailedBack },
                 Expected { 11, kBatchPostProcessingBack }, Expected { 12, kBatchPostProcessingBack } }) {
            EXPECT_EQ(RowPixel(dlg, e.row), e.back) << "row " << e.row;
        }
        const ROWCOLOR* failed = dlg.m_list.FindRowColors(9);
        ASSERT_NE(failed, nullptr);
        EXPECT_EQ(failed->crText, kBatchActionFailedText);
        EXPECT_EQ(dlg.m_list.FindRowColors(1), nullptr);
        testkit::Capture shot = testkit::CaptureWindow(Box());
        // The failed file's path lies in a folder named anew for each run: past the words before
        // it, the golden keeps the row's colour.
        RECT cell {};
        cell.top = 1;
        cell.left = LVIR_BOUNDS;
        dlg.m_list.SendMessage(LVM_GETSUBITEMRECT, 9, LPARAM(&cell));
        const int words = int(dlg.m_list.SendMessage(LVM_GETSTRINGWIDTHW, 0, LPARAM(u"Invvalid file given: ")));
        ::MapWindowPoints(dlg.m_list.m_hWnd, nullptr, reinterpret_cast<POINT*>(&cell), 2);
        RECT frame {};
        ::GetWindowRect(Box(), &frame);
        cell.left -= frame.left;
        cell.right -= frame.left;
        cell.top -= frame.top;
        cell.bottom -= frame.top;
        RECT list {};
        ::GetClientRect(dlg.m_list.m_hWnd, &list);
        ::MapWindowPoints(dlg.m_list.m_hWnd, nullptr, reinterpret_cast<POINT*>(&list), 2);
        const int right = std::min(int(cell.right), int(list.right - frame.left));
        const DWORD back = shot.At(int(cell.left) + 1, int(cell.top) + 1);
        for (int y = cell.top; y < cell.bottom && y < shot.height; ++y)
            for (int x = std::max(0, int(cell.left) + words + 6); x < std::min(right, shot.width); ++x)
                shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = back;
        // So does the status, which goes on with it on its next line.
        HWND line = Item(IDC_BATCH_STATUS);
        RECT statusRect {};
        ::GetWindowRect(line, &statusRect);
        HDC dc = ::GetDC(line);
        HGDIOBJ old = ::SelectObject(dc, HGDIOBJ(::SendMessageW(line, WM_GETFONT, 0, 0)));
        SIZE prefix {};
        const std::u16string fixed = u"Done, with problems: 1 of 3 files failed; Resize: Invvalid file given: ";
        ::GetTextExtentPoint32W(dc, fixed.c_str(), int(fixed.size()), &prefix);
        ::SelectObject(dc, old);
        ::ReleaseDC(line, dc);
        const DWORD face = shot.At(int(statusRect.left - frame.left), int(statusRect.top - frame.top));
        for (int y = int(statusRect.top - frame.top); y < int(statusRect.bottom - frame.top) && y < shot.height; ++y) {
            const bool firstLine = y < int(statusRect.top - frame.top) + prefix.cy;
            for (int x = int(statusRect.left - frame.left) + (firstLine ? prefix.cx : 0);
                 x < int(statusRect.right - frame.left) && x < shot.width; ++x)
                shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)] = face;
        }
        EXPECT_TRUE(testkit::MatchesGolden(shot, Golden("batch_progress_done.png"), { 40, 400 }));
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(::IsWindowEnabled(m_owner));
    EXPECT_EQ(ImageSize(m_root / "out" / "a.png"), std::make_pair(40L, 30L));
    EXPECT_EQ(ImageSize(m_root / "out" / "b.png"), std::make_pair(40L, 30L));
    EXPECT_FALSE(fs::exists(m_root / "out" / "c.png"));
}

TEST_F(BatchProgressDlgTest, PostProcessRowsEndWithTheirResultAndEachCountsOneStep)
{
    WriteImage(m_root / "a.png", 64, 48, IMAGE_FORMAT_PNG);
    // A target that fails at once leaves steps over, so the post-process steps show.
    ScratchFolderTest::WriteFile(m_root / "c.jpg", "not a picture at all");
    LoadResizeAndSave();
    for (auto* action : { new ResultAction(u"Pack", RESULT_SUCCESS), new ResultAction(u"Count", 9999) }) {
        m_stack->InsertAction(action, -1);
        action->Release();
    }
    AddTargets({ "a.png", "c.jpg" });

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        // Post-process actions only collect each target in its run, which is no step of its own:
        // they are told once each, when they run after all.
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: a.png", u"Resize", u"Save File",
                                      u"Finish: a.png", u"Start: c.jpg", u"Resize", u"Finish: c.jpg",
                                      u"Start Super Actions", u"Pack", u"Count", u"Error Performing Super Actions" }));
        // The result replaces the working and progress texts; a code without a text shows its number.
        EXPECT_EQ(Cell(dlg, 8, 1), u"No error");
        EXPECT_EQ(Cell(dlg, 8, 2), u"-");
        EXPECT_EQ(Cell(dlg, 9, 1), u"9999");
        PBRANGE range {};
        ::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETRANGE, FALSE, LPARAM(&range));
        EXPECT_EQ(range.iHigh, 6) << "two in-process actions over two files, two post-process actions once";
        // Three steps in the targets' runs (the failed resize counts one), one per post-process action.
        EXPECT_EQ(::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETPOS, 0, 0), 5);
        // The failed one's row is marked as a failed file's is.
        EXPECT_EQ(dlg.m_list.FindRowColors(8), nullptr);
        const ROWCOLOR* failed = dlg.m_list.FindRowColors(9);
        EXPECT_NE(failed, nullptr);
        EXPECT_EQ(failed ? failed->crText : CLR_NONE, kBatchActionFailedText);
        EXPECT_EQ(failed ? failed->crBack : CLR_NONE, kBatchActionFailedBack);
        EXPECT_EQ(RowPixel(dlg, 9), kBatchActionFailedBack);
        // The last row says which super action failed, beside the heading, read whole.
        EXPECT_EQ(Cell(dlg, 10, 1), u"Count failed: 9999");
        EXPECT_GT(dlg.m_list.GetColumnWidth(0),
            int(dlg.m_list.SendMessage(LVM_GETSTRINGWIDTHW, 0, LPARAM(u"Error Performing Super Actions"))));
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 1 of 2 files failed; Count failed: 9999; Resize: ", 0), 0u)
            << N(status);
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(BatchProgressDlgTest, CancelKeepsTheDialogUntilTheRunHasEndedAndProgressTextsFillTheRow)
{
    for (int i = 0; i < 3; ++i)
        WriteImage(m_root / ("p" + std::to_string(i) + ".png"), 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    GateAction::Gate gate;
    auto* hold = new GateAction(&gate);
    hold->progress = { { u"", 3, 10 }, { u"sharpening", 3, 10 } };
    m_stack->InsertAction(hold, 0);
    hold->Release();
    AddTargets({ "p0.png", "p1.png", "p2.png" });

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return gate.Entered(); });
    // The rows show within the refresh period, though the worker sends nothing more.
    WhenShown([&] { return dlg.m_list.GetItemCount() == 2 && Cell(dlg, 1, 1) != u"Working"; }, [&] {
        ASSERT_EQ(dlg.m_list.GetItemCount(), 2);
        EXPECT_EQ(Cell(dlg, 1, 0), u"Hold");
        EXPECT_EQ(Cell(dlg, 1, 1), u"sharpening: 3/10 Complete") << "the last progress record shows";
        EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Running action \"Hold\" on \"p0.png\"");
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    Idle().Then([&] {
        // Still running: the button keeps its text and the dialog stays.
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(dlg.m_bContinue, 0);
        EXPECT_EQ(testkit::TextOf(Item(IDCANCEL)), u"&Cancel Batch Job...");
        testkit::Key(VK_ESCAPE);
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        ASSERT_NE(Box(), nullptr) << "neither Escape nor Enter ends a run that is going";
        gate.Open();
    });
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(testkit::TextOf(Item(IDCANCEL)), u"&Close");
        // A stopped run says so, in the status and in its rows (the saved log's lines).
        EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Cancelled");
        const std::vector<std::u16string> actions = Column(dlg, 0);
        EXPECT_EQ(std::count(actions.begin(), actions.end(), u"Start: p1.png"), 0) << "no target after the cancel";
        EXPECT_EQ(actions.back(), u"The run was cancelled.");
        const std::vector<std::u16string> results = Column(dlg, 1);
        EXPECT_EQ(std::count(results.begin(), results.end(), u"Working"), 0) << "a row that never ran reads as running";
        EXPECT_EQ(Cell(dlg, 2, 0), u"Resize");
        EXPECT_EQ(Cell(dlg, 2, 1), u"Cancelled");
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(fs::exists(m_root / "out" / "p1.png"));
    EXPECT_FALSE(fs::exists(m_root / "out" / "p2.png"));
}

// Cancel while a delivery is held in the middle of its work: the window says at once that the run
// is stopping (the row and the status), before the delivery has heard it; once it has, its row
// gives what the stop left.
// The closing status after a Cancel names what the stop left on the server, as the command line's
// closing line does: the row alone runs past its column's edge (at 96 and at 192 DPI).
TEST_F(BatchProgressDlgTest, CancelDuringASlowDeliveryShowsAtOnceAndTheRowSaysWhatTheStopLeft)
{
    WriteImage(m_root / "p0.png", 64, 48, IMAGE_FORMAT_PNG);
    for (const int dpi : { 96, 192 }) {
        SCOPED_TRACE(dpi);
        SetDesktopDpi(dpi);
        if (m_stack)
            m_stack->Release();
        if (m_batch)
            m_batch->Release();
        m_stack = nullptr;
        m_batch = nullptr;
        LoadResizeAndSave();
        GateAction::Gate gate;
        auto delivery = RefPtr<HoldingDelivery>::Adopt(new HoldingDelivery(&gate));
        m_stack->InsertAction(delivery.get(), -1);
        AddTargets({ "p0.png" });

        CBatchProgressDlg dlg;
        Prepare(dlg);
        int row = -1;
        Idle().SetWorkersMayWake(true);
        Idle().WaitUntil([&] { return gate.Entered(); });
        WhenShown(
            [&] {
                const int last = dlg.m_list.GetItemCount() - 1;
                return last >= 0 && Cell(dlg, last, 0) == u"FTP" && Cell(dlg, last, 1) != u"Working";
            },
            [&] {
                // Whatever is found, the worker is let go at the end.
                struct Opener {
                    GateAction::Gate& gate;
                    ~Opener() { gate.Open(); }
                } opener { gate };
                row = dlg.m_list.GetItemCount() - 1;
                ASSERT_EQ(Cell(dlg, row, 0), u"FTP");
                EXPECT_EQ(Cell(dlg, row, 1), u"p2.jpg: 40/100 Complete");
                EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Running action \"FTP\"");
                testkit::Click(testkit::Center(Item(IDCANCEL)));
                // No refresh period, no message from the worker: the click itself shows the stop.
                Pump();
                EXPECT_EQ(Cell(dlg, row, 1), u"Cancelled");
                EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Cancelled");
                EXPECT_EQ(testkit::TextOf(Item(IDCANCEL)), u"&Cancel Batch Job...") << "the run has not ended";
                EXPECT_EQ(dlg.m_bDone, 0);
            });
        Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
        Idle().Then([&] {
            const std::u16string left
                = u"2 of 3 files were not uploaded; p2.jpg on the server was cut: at most 131,072 of 300,000 bytes were sent";
            EXPECT_EQ(Cell(dlg, row, 1), u"User cancelled operation: " + left);
            HWND line = Item(IDC_BATCH_STATUS);
            EXPECT_EQ(testkit::TextOf(line), u"Cancelled: FTP (User cancelled operation: " + left + u")");
            EXPECT_EQ(Column(dlg, 0).back(), u"The run was cancelled.");
            // The status is read whole: the name of the cut file is on screen within the window.
            const testkit::Capture shot = testkit::CaptureClient(line);
            testkit::SavePng(shot, testkit::TestOutputFolder() + "/batch_progress_cancelled_" + std::to_string(dpi) + ".png");
            HFONT font = reinterpret_cast<HFONT>(::SendMessageW(line, WM_GETFONT, 0, 0));
            const COLORREF face = ::GetSysColor(COLOR_3DFACE), text = ::GetSysColor(COLOR_BTNTEXT);
            EXPECT_TRUE(testkit::ShowsText(shot, u"p2.jpg", font, text, face)) << "the cut file is not shown";
            RECT status {}, box {};
            ::GetWindowRect(line, &status);
            ::GetWindowRect(Box(), &box);
            EXPECT_LE(status.right, box.right);
            EXPECT_LE(status.bottom, box.bottom);
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    SetDesktopDpi(96);
}

// A Cancel that comes once a picture's save has ended and its file is in place, before the run asks
// whether to go on: its save's row keeps its result and the run ends after it. The picture is
// finished where that save was its last; where a second save of it is left, that one does not run,
// and the picture is not finished nor counted: its row, the closing status and the log name the
// file it has and the save it lacks.
TEST_F(BatchProgressDlgTest, ACancelAfterAPicturesFileIsInPlaceLetsItFinishAndItsSaveKeepsItsResult)
{
    for (int i = 0; i < 3; ++i)
        WriteImage(m_root / ("p" + std::to_string(i) + ".png"), 64, 48, IMAGE_FORMAT_PNG);
    const auto saveInto = [&](const char* folder) {
        return ActionSettings { u"builtin__savefile",
            { { u"destfolder", U(m_root / folder) }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"3" } } };
    };
    const ActionSettings resize { u"builtin__resizeimage", { { u"width", u"40" }, { u"aspectedge", u"width" } } };
    const std::u16string left = U(m_root / "out" / "p1.png") + u" was saved, Save File into " + U(m_root / "out2")
        + u" was not run";
    struct Case {
        const char* name;
        bool secondSave;
        std::vector<std::u16string> rows;
        std::vector<std::string> pictures; // the log's lines that end each picture
        std::vector<std::string> outputs2;
    };
    const Case cases[] = {
        { "its only save", false,
            { u"Start: p0.png", u"Resize", u"Save File", u"Finish: p0.png", u"Start: p1.png", u"Resize", u"Save File",
                u"Finish: p1.png", u"Start Super Actions", u"Hold", u"Error Performing Super Actions",
                u"The run was cancelled." },
            { "MESSAGE: Finish: p0.png", "MESSAGE: Finish: p1.png" }, {} },
        { "a second save left", true,
            { u"Start: p0.png", u"Resize", u"Save File", u"Save File", u"Finish: p0.png", u"Start: p1.png", u"Resize",
                u"Save File", u"Save File", u"Not finished: p1.png", u"Start Super Actions", u"Hold",
                u"Error Performing Super Actions", u"The run was cancelled." },
            { "MESSAGE: Finish: p0.png", "ERROR: p1.png was not finished: the run was interrupted; " + Utf16ToUtf8(left) },
            { "p0.png" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_root / "out");
        fs::remove_all(m_root / "out2");
        fs::create_directories(m_root / "out");
        fs::create_directories(m_root / "out2");
        std::vector<ActionSettings> actions { resize, saveInto("out") };
        if (c.secondSave)
            actions.push_back(saveInto("out2"));
        WriteStackFile(m_root / "run.stack", actions);
        ASSERT_NO_FATAL_FAILURE(LoadStackAnew(m_root / "run.stack"));
        GateAction::Gate gate;
        auto hold = RefPtr<HoldAfterSave>::Adopt(new HoldAfterSave(&gate, u"p1.png", m_root / "out" / "p1.png"));
        // Right after the first save: collecting the picture is the next step that asks.
        m_stack->InsertAction(hold.get(), 2);
        auto zip = RefPtr<CollectingAction>::Adopt(new CollectingAction);
        m_stack->InsertAction(zip.get(), -1);
        AddTargets({ "p0.png", "p1.png", "p2.png" });
        const fs::path programLog = m_root / "vornalt.log";
        fs::remove(programLog);
        LogOpen(U(programLog));

        CBatchProgressDlg dlg;
        Prepare(dlg);
        Idle().SetWorkersMayWake(true);
        Idle().WaitUntil([&] { return gate.Entered(); });
        Idle().Then([&] {
            struct Opener {
                GateAction::Gate& gate;
                ~Opener() { gate.Open(); }
            } opener { gate };
            EXPECT_TRUE(hold->fileInPlace) << "the moment held is not after the save";
            testkit::Click(testkit::Center(Item(IDCANCEL)));
            Pump();
            EXPECT_EQ(dlg.m_bContinue, 0);
            EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Cancelled");
        });
        Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
        Idle().Then([&] {
            EXPECT_EQ(Column(dlg, 0), c.rows);
            const int save = c.secondSave ? 7 : 6;
            EXPECT_EQ(Cell(dlg, save - 1, 1), u"No error");
            EXPECT_EQ(Cell(dlg, save, 1), u"No error") << "the save was done: its file is in place";
            if (c.secondSave) {
                EXPECT_EQ(Cell(dlg, save + 1, 1), u"Cancelled") << "the second save never ran";
                EXPECT_EQ(Cell(dlg, save + 2, 1), u"Cancelled: " + left);
                EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Cancelled: p1.png not finished (" + left + u")");
            } else {
                EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Cancelled");
            }
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        LogClose();
        // The counts a run's end is told by.
        EXPECT_EQ(m_batch->GetSuccessCount(), c.secondSave ? 1 : 2);
        EXPECT_EQ(m_batch->GetFailures().size(), c.secondSave ? 1u : 0u);
        std::vector<std::string> pictures;
        for (const std::string& line : ScratchFolderTest::ReadLogLines(programLog))
            if (line.rfind("MESSAGE: Finish: ", 0) == 0 || line.find(" was not finished") != std::string::npos)
                pictures.push_back(line);
        EXPECT_EQ(pictures, c.pictures);
        const auto names = [](const fs::path& folder) {
            std::vector<std::string> outputs;
            for (const auto& entry : fs::directory_iterator(folder))
                outputs.push_back(entry.path().filename().string());
            std::sort(outputs.begin(), outputs.end());
            return outputs;
        };
        EXPECT_EQ(names(m_root / "out"), (std::vector<std::string> { "p0.png", "p1.png" }));
        EXPECT_EQ(names(m_root / "out2"), c.outputs2);
        EXPECT_TRUE(zip->delivered.empty()) << "nothing is delivered after a Cancel";
    }
}

TEST_F(BatchProgressDlgTest, ADamagedPictureReadWithAWarningSaysSoInItsRowAndTheSavedLog)
{
    // A JPEG cut short: the decoder reads what is there and warns.
    WriteImage(m_root / "whole.jpg", 160, 120, IMAGE_FORMAT_JPEG);
    const std::string bytes = ScratchFolderTest::ReadFile(m_root / "whole.jpg");
    ScratchFolderTest::WriteFile(m_root / "cut.jpg", bytes.substr(0, bytes.size() * 2 / 3));
    LoadResizeAndSave();
    AddTargets({ "cut.jpg", "whole.jpg" });
    const fs::path log = m_root / "run-log.txt";
    // The program's log of a run from the window has the command line's groups.
    const fs::path programLog = m_root / "vornalt.log";
    LogOpen(U(programLog));

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: cut.jpg", u"Resize", u"Save File",
                                      u"Finish: cut.jpg", u"Start: whole.jpg", u"Resize", u"Save File",
                                      u"Finish: whole.jpg", u"Start Super Actions", u"Finished Super Actions" }));
        EXPECT_EQ(Cell(dlg, 1, 1).rfind(u"Damaged picture, processed as far as it could be read: ", 0), 0u) << N(Cell(dlg, 1, 1));
        EXPECT_GT(Cell(dlg, 1, 1).size(), 56u) << "the decoder's words follow";
        EXPECT_EQ(Cell(dlg, 2, 1), u"No error");
        EXPECT_EQ(Cell(dlg, 5, 1), u"No error") << "the sound picture after it";
        EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Done, with problems: 1 damaged picture");
        EXPECT_TRUE(dlg.WriteLog(U(log).c_str()));
        // A finished run closes on Enter as on "&Close".
        testkit::Key(VK_RETURN);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_NE(ScratchFolderTest::ReadFile(log).find("Damaged picture, processed as far as it could be read: "), std::string::npos);
    EXPECT_EQ(ImageSize(m_root / "out" / "cut.png"), std::make_pair(40L, 30L));
    LogClose();
    // The damaged picture is a problem of the run: an error line, wherever its reading fell.
    std::vector<std::string> lines;
    std::vector<std::string> damaged;
    for (const std::string& line : ScratchFolderTest::ReadLogLines(programLog))
        (line.rfind("ERROR: Image ", 0) == 0 ? damaged : lines).push_back(line);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_EQ(damaged[0].rfind("ERROR: Image " + (m_root / "cut.jpg").string() + " is damaged; processed as far as it could be read: ", 0),
        0u) << damaged[0];
    EXPECT_EQ(lines, (std::vector<std::string> { "Vornalt Log Opened", "MESSAGE: Start: cut.jpg",
                         "MESSAGE: Performing In-Process Action: Resize", "MESSAGE: Performing In-Process Action: Save File",
                         "MESSAGE: Finish: cut.jpg", "MESSAGE: Start: whole.jpg",
                         "MESSAGE: Performing In-Process Action: Resize", "MESSAGE: Performing In-Process Action: Save File",
                         "MESSAGE: Finish: whole.jpg", "MESSAGE: Start Post Processing", "MESSAGE: Finished Post Processing",
                         "Vornalt Log Closed" }));
}

// A save that cannot be written keeps its usual row text and says which file and why, and the
// closing status counts the files that failed.
TEST_F(BatchProgressDlgTest, AFailedSaveNamesTheFileAndTheSystemsReason)
{
    WriteImage(m_root / "a.png", 64, 48, IMAGE_FORMAT_PNG);
    WriteImage(m_root / "b.png", 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    AddTargets({ "a.png", "b.png" });
    fs::remove_all(m_root / "out");
    const fs::path programLog = m_root / "vornalt.log";
    LogOpen(U(programLog));

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        ASSERT_EQ(Cell(dlg, 2, 0), u"Save File");
        const std::u16string result = Cell(dlg, 2, 1);
        EXPECT_EQ(result.rfind(u"File save failed: ", 0), 0u) << N(result);
        EXPECT_NE(result.find(U(m_root / "out" / "a.png")), std::u16string::npos) << N(result);
        // Said as the user can act on it: the output folder is missing.
        EXPECT_NE(result.find(u"the folder " + U(m_root / "out") + u" does not exist"), std::u16string::npos) << N(result);
        EXPECT_EQ(result.find(u"cannot find the path"), std::u16string::npos) << N(result);
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 2 of 2 files failed; Save File: File save failed: ", 0), 0u) << N(status);
        // Longer than one line: wrapped, and shown whole, the reason too; the list below starts
        // under it and the progress bar.
        HWND line = Item(IDC_BATCH_STATUS);
        RECT client {};
        ::GetClientRect(line, &client);
        const testkit::Capture shown = testkit::CaptureClient(line);
        const COLORREF back = shown.ColorAt(0, 0);
        HDC screen = ::GetDC(line);
        HDC dc = ::CreateCompatibleDC(screen);
        HBITMAP bitmap = ::CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ oldBitmap = ::SelectObject(dc, bitmap);
        HGDIOBJ oldFont = ::SelectObject(dc, HGDIOBJ(::SendMessageW(line, WM_GETFONT, 0, 0)));
        RECT needed { 0, 0, client.right, 0 };
        ::DrawTextW(dc, status.c_str(), int(status.size()), &needed, DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        EXPECT_GT(needed.bottom, 0);
        EXPECT_LE(needed.bottom, client.bottom) << "the status's last lines are cut off";
        HBRUSH brush = ::CreateSolidBrush(back);
        ::FillRect(dc, &client, brush);
        ::SetBkMode(dc, TRANSPARENT);
        RECT box = client;
        ::DrawTextW(dc, status.c_str(), int(status.size()), &box, DT_LEFT | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX);
        int differing = 0;
        for (int y = 0; y < client.bottom; ++y)
            for (int x = 0; x < client.right; ++x)
                differing += (shown.ColorAt(x, y) != back) != (::GetPixel(dc, x, y) != back);
        ::SelectObject(dc, oldFont);
        ::SelectObject(dc, oldBitmap);
        ::DeleteObject(brush);
        ::DeleteObject(bitmap);
        ::DeleteDC(dc);
        ::ReleaseDC(line, screen);
        EXPECT_EQ(differing, 0) << "the status line is not its whole text, wrapped";
        RECT statusRect {}, barRect {}, listRect {};
        ::GetWindowRect(line, &statusRect);
        ::GetWindowRect(Item(IDC_BATCH_PROGRESS), &barRect);
        ::GetWindowRect(Item(IDC_BATCH_LIST), &listRect);
        EXPECT_LE(statusRect.bottom, barRect.top);
        EXPECT_LE(barRect.bottom, listRect.top);
        EXPECT_GT(listRect.bottom - listRect.top, 100) << "the list keeps room for its rows";
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    LogClose();
    // Each save's error lines (in a row, read as one "ERROR") come before its own "Performing" line.
    std::vector<std::string> steps;
    for (const std::string& line : ScratchFolderTest::ReadLogLines(programLog))
        if (line.rfind("ERROR: ", 0) != 0)
            steps.push_back(line);
        else if (steps.back() != "ERROR")
            steps.push_back("ERROR");
    EXPECT_EQ(steps, (std::vector<std::string> { "Vornalt Log Opened", "MESSAGE: Start: a.png",
                         "MESSAGE: Performing In-Process Action: Resize", "ERROR",
                         "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Finish: a.png", "MESSAGE: Start: b.png",
                         "MESSAGE: Performing In-Process Action: Resize", "ERROR",
                         "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Finish: b.png", "MESSAGE: Start Post Processing", "MESSAGE: Finished Post Processing",
                         "Vornalt Log Closed" }));
}

// A save whose file fails to arrive after its row said done (its commit is held while a folder
// takes the file's name, D172) turns that row into a failure with the reason, and the closing
// status counts the picture among the failed ones.
TEST_F(BatchProgressDlgTest, ASaveThatFailsAfterItsRowSaidDoneIsShownAsFailed)
{
    WriteImage(m_root / "a.png", 64, 48, IMAGE_FORMAT_PNG);
    WriteImage(m_root / "b.png", 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    GateAction::Gate gate;
    auto* hold = new GateAction(&gate);
    m_stack->InsertAction(hold, -1);
    hold->Release();
    AddTargets({ "a.png", "b.png" });
    HoldOverlappedCommitsForTesting(true);

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return gate.Entered(); });
    Idle().Then([&] {
        fs::create_directory(m_root / "out" / "a.png");
        HoldOverlappedCommitsForTesting(false);
        gate.Open();
    });
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        // Expectations only: the dialog must still be closed below when one of them fails.
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: a.png", u"Resize", u"Save File", u"Hold",
                                      u"Finish: a.png", u"Start: b.png", u"Resize", u"Save File", u"Hold",
                                      u"Finish: b.png", u"Start Super Actions", u"Finished Super Actions" }));
        const std::u16string failed = u"File save failed: cannot write " + U(m_root / "out" / "a.png") + u": ";
        EXPECT_EQ(Cell(dlg, 2, 1).rfind(failed, 0), 0u) << N(Cell(dlg, 2, 1));
        EXPECT_GT(Cell(dlg, 2, 1).size(), failed.size()) << "and the system's reason";
        const ROWCOLOR* colors = dlg.m_list.FindRowColors(2);
        EXPECT_TRUE(colors && colors->crText == kBatchActionFailedText) << "the save's row in the failure colours";
        EXPECT_EQ(Cell(dlg, 7, 1), u"No error");
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 1 of 2 files failed; Save File: " + failed, 0), 0u) << N(status);
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    HoldOverlappedCommitsForTesting(false);
    EXPECT_TRUE(fs::is_regular_file(m_root / "out" / "b.png"));
}

// A save of the first picture that fails once all three were shown done (its commit is held until
// the last one is saved, and its name is then taken by a folder) keeps that picture alone from
// delivery; the others reach the post-process action with their references intact, and the
// dialog shows the failure in the first picture's row.
TEST_F(BatchProgressDlgTest, ALateFailureBeforeAPostProcessActionKeepsOnlyItsPictureFromDelivery)
{
    for (const char* name : { "a.png", "b.png", "c.png" })
        WriteImage(m_root / name, 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    auto* step = new StepAction([this](const std::u16string& name) {
        if (name == u"c.png") {
            fs::create_directory(m_root / "out" / "a.png");
            HoldOverlappedCommitsForTesting(false);
        }
    });
    m_stack->InsertAction(step, -1);
    step->Release();
    auto zip = RefPtr<CollectingAction>::Adopt(new CollectingAction);
    m_stack->InsertAction(zip.get(), -1);
    AddTargets({ "a.png", "b.png", "c.png" });
    HoldOverlappedCommitsForTesting(true);

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(Cell(dlg, 2, 1).rfind(u"File save failed: cannot write " + U(m_root / "out" / "a.png") + u": ", 0), 0u)
            << N(Cell(dlg, 2, 1));
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 1 of 3 files failed; ", 0), 0u) << N(status);
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    HoldOverlappedCommitsForTesting(false);
    // The batch's and the action's own.
    EXPECT_EQ(zip->delivered, (std::vector<std::pair<std::u16string, long>> { { u"b.png", 2 }, { u"c.png", 2 } }));
    for (int i = 0; i < m_batch->GetTargetCount(); ++i)
        EXPECT_EQ(m_batch->GetTarget(i)->ReferenceCount(), 1) << i;
}

// A picture whose name is not UTF-8 runs and is saved under its own bytes; its rows show such
// bytes as "\xNN".
TEST_F(BatchProgressDlgTest, ANameThatIsNotUtf8RunsAndReadsInItsRows)
{
    const std::string name = "caf\xE9.png";
    WriteImage(m_root / name, 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    m_batch = new CActionTargetBatch;
    auto* target = new CImageFileTarget(SystemNameToUtf16((m_root / name).string()));
    m_batch->AddTarget(target);
    target->Release();

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(Cell(dlg, 0, 0), u"Start: caf\\xE9.png");
        EXPECT_EQ(Cell(dlg, 3, 0), u"Finish: caf\\xE9.png");
        EXPECT_EQ(Cell(dlg, 2, 1), u"No error");
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(ImageSize(m_root / "out" / name), (std::pair<long, long> { 40, 30 }));
}

TEST_F(BatchProgressDlgTest, AProgressRecordOfZeroStepsShowsItsTextAlone)
{
    WriteImage(m_root / "a.png", 20, 20, IMAGE_FORMAT_PNG);
    m_stack = new CActionStack;
    GateAction::Gate gate;
    auto* hold = new GateAction(&gate);
    hold->progress = { { u"", 3, 10 } };
    m_stack->InsertAction(hold, 0);
    hold->Release();
    AddTargets({ "a.png" });

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return gate.Entered(); });
    WhenShown([&] { return dlg.m_list.GetItemCount() == 2 && Cell(dlg, 1, 1) != u"Working"; }, [&] {
        EXPECT_EQ(Cell(dlg, 1, 1), u"3/10 Complete");
        // The same row takes the next record of the running action.
        BatchProgressRecord record { u"Connecting", 0, 0 };
        ::SendMessageW(dlg.m_hWnd, 2274, WPARAM(&record), 0);
        ShowThen([&] { return Cell(dlg, 1, 1) != u"3/10 Complete"; }, [&] {
            EXPECT_EQ(Cell(dlg, 1, 1), u"Connecting");
            gate.Open();
        });
    });
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDCANCEL))); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(BatchProgressDlgTest, SaveLogWritesPaddedColumnsAndTheRunGoesOnWhileTheFileDialogIsOpen)
{
    WriteImage(m_root / "holiday-photo1.jpg", 64, 48, IMAGE_FORMAT_JPEG);
    LoadResizeAndSave();
    GateAction::Gate gate;
    auto* hold = new GateAction(&gate);
    m_stack->InsertAction(hold, 0);
    hold->Release();
    AddTargets({ "holiday-photo1.jpg" });
    const fs::path log = m_root / "run-log.txt";

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return gate.Entered(); });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDC_BATCH_SAVELOG))); });
    Idle().Then([&] {
        // The file dialog's own loop must answer the worker's messages.
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        gate.Open();
    });
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr) << "the run ended inside the file dialog";
        testkit::PickFile(U(log));
    });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDCANCEL))); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);

    // Longest texts: "Finish: holiday-photo1.jpg" (26), "No error" (8), "holiday-photo1.jpg" (18).
    const std::string dash(31 + 13 + 23, '-');
    auto line = [](const std::string& c0, const std::string& c1, const std::string& c2) {
        auto pad = [](std::string s, size_t w) { return s + std::string(w - s.size(), ' '); };
        return pad(c0, 31) + pad(c1, 13) + pad(c2, 23) + "\r\n";
    };
    const std::string expected = line("Action", "Result", "Target") + dash + "\r\n" +
                                 line("Start: holiday-photo1.jpg", "", "") +
                                 line("Hold", "No error", "holiday-photo1.jpg") +
                                 line("Resize", "No error", "holiday-photo1.jpg") +
                                 line("Save File", "No error", "holiday-photo1.jpg") +
                                 line("Finish: holiday-photo1.jpg", "", "") + line("Start Super Actions", "", "") +
                                 line("Finished Super Actions", "", "");
    EXPECT_EQ(ScratchFolderTest::ReadFile(log), expected);
}

// A log that cannot be written where the user chose says so with the system's reason; the rows
// stay for another try.
TEST_F(BatchProgressDlgTest, ALogThatCannotBeWrittenSaysWhy)
{
    WriteImage(m_root / "a.png", 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    AddTargets({ "a.png" });
    const fs::path folder = m_root / "taken";
    fs::create_directories(folder / "inside");
    testkit::MessageBoxRecorder boxes;
    boxes.AnswerNext(IDOK);

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDC_BATCH_SAVELOG))); });
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        testkit::PickFile(u"/proc/run.log");
    });
    Idle().Then([&] {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, u"The log could not be written to /proc/run.log:\nNo such file or directory.");
        // Another cause: a folder where the file would go.
        EXPECT_FALSE(dlg.WriteLog(U(folder).c_str()));
        EXPECT_EQ(dlg.m_strLogProblem, CString(u"it is a folder"));
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
}

TEST_F(BatchProgressDlgTest, WhenTheWorkerCannotStartTheDialogSaysSoAndCloses)
{
    WriteImage(m_root / "a.png", 20, 20, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    // 3 actions over 30,000 files: a range past 16 bits.
    CAction* sharpen = CreateActionByType(u"builtin__sharpen");
    m_stack->InsertAction(sharpen, 0);
    sharpen->Release();
    m_batch = new CActionTargetBatch;
    for (int i = 0; i < 30000; ++i) {
        auto* target = new CImageFileTarget(U(m_root / ("f" + std::to_string(i) + ".png")));
        m_batch->AddTarget(target);
        target->Release();
    }
    FailNextBatchThreadStartForTesting();

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().Then([&] {
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETRANGE, FALSE, 0), 90000);
        EXPECT_TRUE(dlg.m_bDone);
        EXPECT_EQ(Cell(dlg, 0, 0), u"The run could not be started.");
        EXPECT_EQ(testkit::TextOf(Item(IDCANCEL)), u"&Close");
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(dlg.m_bStarted);
}

namespace {

// The panes as the run sees them: the stack list's actions and the files list's paths.
struct FakePanes {
    std::vector<CAction*> actions;
    std::vector<fs::path> files;
    std::vector<std::u16string> added;
    bool valid = true;
    ~FakePanes()
    {
        for (CAction* a : actions)
            a->Release();
    }
    RunStackLists Lists()
    {
        RunStackLists lists;
        lists.sourceRowCount = [this] { return int(files.size()); };
        lists.countMainActions = [this] {
            return int(std::count_if(actions.begin(), actions.end(), [](CAction* a) { return !a->IsPostProcess(); }));
        };
        lists.hasActionOfType = [this](std::u16string_view key) {
            return std::any_of(actions.begin(), actions.end(), [key](CAction* a) { return a->GetTypeKey() == key; });
        };
        lists.addNewAction = [this](CAction* prototype) {
            CAction* action = CreateActionByType(prototype->GetTypeKey());
            if (action) {
                actions.push_back(action);
                added.push_back(action->GetTypeKey());
            }
            return action;
        };
        lists.validateActions = [this] { return valid; };
        lists.buildStack = [this] {
            auto* stack = new CActionStack;
            for (CAction* a : actions)
                stack->InsertAction(a, -1);
            return stack;
        };
        lists.buildBatch = [this] {
            auto* batch = new CActionTargetBatch;
            for (const fs::path& f : files) {
                auto* target = new CImageFileTarget(U(f));
                batch->AddTarget(target);
                target->Release();
            }
            return batch;
        };
        return lists;
    }
};

} // namespace

TEST_F(BatchProgressDlgTest, RunStackAsksForASaveFileActionAndRunsEvenWhenItsPropertiesAreCancelled)
{
    WriteImage(m_root / "a.png", 30, 20, IMAGE_FORMAT_PNG);
    testkit::MessageBoxRecorder boxes;
    FakePanes panes;

    // Nothing to run over: string 200, no dialog.
    panes.actions.push_back(CreateActionByType(u"builtin__resizeimage"));
    boxes.AnswerNext(IDOK);
    EXPECT_FALSE(RunStackWithProgress(&m_ownerWnd, panes.Lists()));
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text,
              u"Before you can run a stack, you must drop some files into the Source Files window");

    // Invalid actions stop the run after the question (answered No).
    panes.files = { m_root / "a.png" };
    panes.valid = false;
    boxes.AnswerNext(IDNO);
    EXPECT_FALSE(RunStackWithProgress(&m_ownerWnd, panes.Lists()));
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    EXPECT_EQ(boxes.Boxes()[1].text.substr(0, 45), u"Your stack does not have the Save File action");
    EXPECT_TRUE(panes.added.empty());

    // Yes: one Save File action added, its properties cancelled, and the run goes on.
    panes.valid = true;
    static const void* volatile propertyTemplates = &AppPropertyResources;
    (void)propertyTemplates;
    InstallWindowedActionDialogs();
    boxes.AnswerNext(IDYES);
    Idle().Then([this] {
        // The new action's properties are on screen, over the owner.
        HWND properties = ::GetActiveWindow();
        ASSERT_NE(properties, nullptr);
        EXPECT_NE(properties, m_owner);
        EXPECT_EQ(Box(), nullptr);
        EXPECT_NE(testkit::TextOf(properties).find(u"Save File"), std::u16string::npos);
        testkit::Key(VK_ESCAPE);
    });
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([] {
        HWND box = Box();
        return box && testkit::TextOf(::GetDlgItem(box, IDCANCEL)) == u"&Close";
    });
    Idle().Then([] {
        EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Done");
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_TRUE(RunStackWithProgress(&m_ownerWnd, panes.Lists()));
    UninstallWindowedActionDialogs();
    EXPECT_EQ(panes.added, (std::vector<std::u16string> { u"builtin__savefile" }));
    EXPECT_EQ(boxes.Boxes().size(), 3u);

    // Now that it has one, nothing is asked.
    Idle().WaitUntil([] {
        HWND box = Box();
        return box && testkit::TextOf(::GetDlgItem(box, IDCANCEL)) == u"&Close";
    });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDCANCEL))); });
    EXPECT_TRUE(RunStackWithProgress(&m_ownerWnd, panes.Lists()));
    EXPECT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(panes.added.size(), 1u);
}

TEST_F(BatchProgressDlgTest, TheCommandLineRunnersDialogIsNeverShownNorActivated)
{
    WriteImage(m_root / "a.png", 600, 400, IMAGE_FORMAT_PNG);
    const fs::path file = m_root / "run.stack";
    WriteStackFile(file, { { u"builtin__resizeimage", { { u"width", u"40" }, { u"aspectedge", u"width" } } },
                             { u"builtin__savefile", { { u"destfolder", U(m_root / "out") },
                                                       { u"filenametemplate", u"%o" },
                                                       { u"destfiletype", u"3" } } } });
    HWND active = ::GetActiveWindow();
    int seen = 0;
    Idle().SetWorkersMayWake(true);
    Idle().Then([&] {
        // While the worker runs, the carrier dialog exists, hidden and inactive.
        HWND runner = testkit::FindTopLevel({ nullptr, u"Dialog" });
        ASSERT_NE(runner, nullptr);
        EXPECT_FALSE(::IsWindowVisible(runner));
        EXPECT_NE(::GetActiveWindow(), runner);
        ::ShowWindow(runner, SW_SHOW);
        ::SetWindowPos(runner, HWND_TOP, 10, 10, 300, 200, SWP_SHOWWINDOW);
        EXPECT_FALSE(::IsWindowVisible(runner)) << "every position change hides it";
        ++seen;
    });
    CCommandLineBatchRunner runner;
    EXPECT_TRUE(runner.Run(U(file), { U(m_root / "a.png") }));
    EXPECT_TRUE(runner.Succeeded());
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(::GetActiveWindow(), active);
    EXPECT_EQ(ImageSize(m_root / "out" / "a.png"), std::make_pair(40L, 26L));
    EXPECT_EQ(testkit::FindTopLevel({ nullptr, u"Dialog" }), nullptr);
}

// A run of one stack from the window and from the command line tells the same steps in the log,
// each once it has run: a post-process action has its line after each picture it collected, and
// one once it has delivered. The window's rows show it once, after the pictures, as nothing of it
// ran before. A delivery that did not run has its line too, followed by the command line's words
// for why, in both logs (the window's own lines carry no "CLI: ").
TEST_F(BatchProgressDlgTest, TheWindowAndTheCommandLineTellARunInTheSameSteps)
{
    RegisterPostProcessActions();
    WriteImage(m_root / "a.jpg", 160, 120, IMAGE_FORMAT_JPEG);
    WriteImage(m_root / "b.png", 80, 60, IMAGE_FORMAT_PNG);
    const fs::path file = m_root / "run.stack";
    const fs::path zip = m_root / "all.zip";
    const ActionSettings resize { u"builtin__resizeimage",
        { { u"width", u"40" }, { u"aspectedge", u"width" } } };
    const auto saveInto = [&](const fs::path& folder) {
        return ActionSettings { u"builtin__savefile",
            { { u"destfolder", U(folder) }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"3" } } };
    };
    const ActionSettings zipAll { u"builtin_zipall",
        { { u"zippath", U(zip) } } };
    // Nothing listens on port 1: the upload would fail at once if it ran.
    const ActionSettings upload { u"builtin_ftp",
        { { u"ftphost", u"127.0.0.1" }, { u"ftpport", u"1" }, { u"username", u"u" }, { u"destinationdir", u"/" } } };
    const fs::path programLog = m_root / "vornalt.log";
    // The steps, and what the runner says of a delivery that did not run; the lines the command
    // line alone writes of how a step failed, and the actions' own error lines, are left aside.
    // After a stop, the post-processing's lines alone: where a stop cuts the pictures, and what
    // each says of it after its last step, is its own.
    auto loggedSteps = [&](bool stopped) {
        std::vector<std::string> steps;
        bool told = !stopped;
        for (std::string line : ScratchFolderTest::ReadLogLines(programLog)) {
            if (line.rfind("ERROR: CLI: ", 0) == 0)
                line.erase(7, 5);
            told = told || line == "MESSAGE: Start Post Processing";
            if (told && (line.rfind("MESSAGE: ", 0) == 0 || line.find(" was not run: ") != std::string::npos))
                steps.push_back(line);
            if (stopped && line == "MESSAGE: Error Post Processing")
                break;
        }
        fs::remove(programLog);
        return steps;
    };
    enum class Stop { None, BeforeTheDelivery };
    struct Case {
        const char* name;
        std::vector<ActionSettings> actions;
        Stop stop;
        // From "Start Post Processing" on when a stop cuts the pictures where it falls.
        std::vector<std::string> expected;
        std::vector<std::u16string> rows;
    };
    const Case cases[] = {
        { "every step runs", { resize, saveInto(m_root / "out"), zipAll }, Stop::None,
            { "MESSAGE: Start: a.jpg", "MESSAGE: Performing In-Process Action: Resize",
                "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Performing In-Process Action: Zip",
                "MESSAGE: Finish: a.jpg", "MESSAGE: Start: b.png", "MESSAGE: Performing In-Process Action: Resize",
                "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Performing In-Process Action: Zip",
                "MESSAGE: Finish: b.png", "MESSAGE: Start Post Processing",
                "MESSAGE: Zip: Zipping all in-process action output files", "MESSAGE: Performing Post-Process Action Zip",
                "MESSAGE: Finished Post Processing" },
            { u"Start: a.jpg", u"Resize", u"Save File", u"Finish: a.jpg", u"Start: b.png", u"Resize", u"Save File",
                u"Finish: b.png", u"Start Super Actions", u"Zip", u"Finished Super Actions" } },
        { "a delivery skipped after a failed one", { saveInto(m_root / "missing"), zipAll, upload }, Stop::None,
            { "MESSAGE: Start: a.jpg", "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Finish: a.jpg",
                "MESSAGE: Start: b.png", "MESSAGE: Performing In-Process Action: Save File", "MESSAGE: Finish: b.png",
                "MESSAGE: Start Post Processing", "MESSAGE: Zip: Zipping all in-process action output files",
                "MESSAGE: Performing Post-Process Action Zip", "ERROR: FTP was not run: Zip failed before it", "MESSAGE: Error Post Processing" },
            {} },
        { "a stop before the delivery", { zipAll }, Stop::BeforeTheDelivery,
            { "MESSAGE: Start Post Processing", "MESSAGE: Performing Post-Process Action Zip",
                "ERROR: Zip was not run: the run was interrupted", "MESSAGE: Error Post Processing" },
            {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStackFile(file, c.actions);
        fs::remove(zip);
        LogOpen(U(programLog));
        ASSERT_NO_FATAL_FAILURE(LoadStackAnew(file));
        // The window's Cancel, pressed while the first picture is held, comes before any delivery.
        GateAction::Gate gate;
        if (c.stop == Stop::BeforeTheDelivery) {
            auto* hold = new GateAction(&gate);
            m_stack->InsertAction(hold, 0);
            hold->Release();
        }
        AddTargets({ "a.jpg", "b.png" });
        CBatchProgressDlg dlg;
        Prepare(dlg);
        Idle().SetWorkersMayWake(true);
        if (c.stop == Stop::BeforeTheDelivery) {
            Idle().WaitUntil([&] { return gate.Entered(); });
            Idle().Then([&] { testkit::Click(testkit::Center(Item(IDCANCEL))); });
            Idle().Then([&] {
                EXPECT_EQ(dlg.m_bContinue, 0);
                gate.Open();
            });
        }
        Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
        Idle().Then([&] {
            if (!c.rows.empty()) {
                EXPECT_EQ(Column(dlg, 0), c.rows);
                EXPECT_EQ(Cell(dlg, 9, 1), u"No error");
                PBRANGE range {};
                ::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETRANGE, FALSE, LPARAM(&range));
                EXPECT_EQ(range.iHigh, 5);
                EXPECT_EQ(::SendMessageW(Item(IDC_BATCH_PROGRESS), PBM_GETPOS, 0, 0), 5) << "every step ran";
                EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Done");
            }
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_EQ(loggedSteps(c.stop != Stop::None), c.expected) << "from the window";
        fs::remove(zip);

        // The command line's stop is a signal, heard at its next step: raised while the first
        // picture is held, as the window's Cancel was, so that it comes before any delivery
        // however slow the machine.
        GateAction::Gate held;
        ActionFactory sharpen;
        if (c.stop == Stop::BeforeTheDelivery) {
            for (const ActionRegistryEntry& entry : GetActionRegistry())
                if (std::u16string_view(entry.typeKey) == u"builtin__sharpen")
                    sharpen = entry.factory;
            ASSERT_TRUE(SetActionFactory(u"builtin__sharpen", [&held] { return new GateAction(&held); }));
            std::vector<ActionSettings> actions = c.actions;
            actions.insert(actions.begin(), ActionSettings { u"builtin__sharpen", {} });
            WriteStackFile(file, actions);
            Idle().WaitUntil([&] { return held.Entered(); });
            Idle().Then([&] {
                ::raise(SIGTERM);
                held.Open();
            });
        }
        CCommandLineBatchRunner runner;
        EXPECT_TRUE(runner.Run(U(file), { U(m_root / "a.jpg"), U(m_root / "b.png") }));
        if (sharpen)
            SetActionFactory(u"builtin__sharpen", sharpen);
        EXPECT_EQ(runner.Succeeded(), c.rows.size() > 0);
        EXPECT_EQ(runner.InterruptedBy(), c.stop == Stop::None ? 0 : SIGTERM);
        LogClose();
        EXPECT_EQ(loggedSteps(c.stop != Stop::None), c.expected) << "from the command line";
        EXPECT_EQ(fs::exists(zip), c.rows.size() > 0);
    }
}

// A run whose every picture failed has nothing to deliver: the archive's row and the closing status
// say so, and the archive of an earlier run stays as it was.
TEST_F(BatchProgressDlgTest, ADeliveryWithNothingToDeliverSaysSoAndReplacesNothing)
{
    RegisterPostProcessActions();
    WriteImage(m_root / "a.jpg", 160, 120, IMAGE_FORMAT_JPEG);
    const fs::path file = m_root / "run.stack";
    const fs::path zip = m_root / "all.zip";
    ScratchFolderTest::WriteFile(zip, "the archive of an earlier run");
    // The upload after the archive would fail at once if it ran: nothing listens on port 1.
    WriteStackFile(file, { { u"builtin__savefile", { { u"destfolder", U(m_root / "missing") },
                                                       { u"filenametemplate", u"%o" },
                                                       { u"destfiletype", u"3" } } },
                             { u"builtin_zipall", { { u"zippath", U(zip) } } },
                             { u"builtin_ftp", { { u"ftphost", u"127.0.0.1" }, { u"ftpport", u"1" },
                                                   { u"username", u"u" }, { u"destinationdir", u"/" } } } });
    m_stack = new CActionStack;
    ASSERT_EQ(m_stack->LoadFromFile(U(file)), 0);
    AddTargets({ "a.jpg" });
    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: a.jpg", u"Save File", u"Finish: a.jpg",
                                      u"Start Super Actions", u"Zip", u"FTP", u"Error Performing Super Actions" }));
        const std::u16string nothing = u"nothing to deliver: no output of this run reached it";
        EXPECT_EQ(Cell(dlg, 4, 1), U(N(ErrorCodeText(RESULT_ACTION_FAILED))) + u": " + nothing);
        // The upload the failure skipped is named as not run, not left out as if it were never there.
        EXPECT_EQ(Cell(dlg, 5, 1), u"Not run: Zip failed before it");
        EXPECT_EQ(Cell(dlg, 5, 2), u"-");
        EXPECT_EQ(Cell(dlg, 6, 1), u"Zip failed: " + nothing);
        const ROWCOLOR* failed = dlg.m_list.FindRowColors(4);
        EXPECT_EQ(failed ? failed->crBack : CLR_NONE, kBatchActionFailedBack);
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 1 of 1 files failed; Zip failed: " + nothing
                          + u"; FTP not run; Save File: ", 0), 0u)
            << N(status);
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(ScratchFolderTest::ReadFile(zip), "the archive of an earlier run");
}

// A delivery that went without one of its files is no plain success: its row names the file and
// why in place of its result, not as a failure, the closing status counts it, and the delivery
// after it still runs, as the command line has it. An archive written without a picture that is
// not there, an upload whose one file the FTP server refused, and one whose one file the server
// took whole but never confirmed (it dropped the connection), named apart.
TEST_F(BatchProgressDlgTest, ADeliveryThatLeftAFileOutNamesItAndTheRunEndsWithProblems)
{
    RegisterPostProcessActions();
    WriteImage(m_root / "a.png", 16, 12, IMAGE_FORMAT_PNG);
    WriteImage(m_root / "b.png", 16, 12, IMAGE_FORMAT_PNG);
    FtpPeer server("ftp_house_rules_peer.py", m_root / "server", { "--refuse", "b.jpg" });
    ASSERT_GT(server.Port(), 0);
    fs::create_directories(server.home / "up");
    const fs::path zip = m_root / "all.zip";
    // The archive's archive: the delivery after it takes it.
    const fs::path outer = m_root / "outer.zip";
    FtpPeer unconfirming("ftp_house_rules_peer.py", m_root / "unconfirming", { "--drop-confirm", "b.jpg" });
    ASSERT_GT(unconfirming.Port(), 0);
    fs::create_directories(unconfirming.home / "up");
    auto uploadTo = [](const FtpPeer& peer) {
        return ActionSettings { u"builtin_ftp",
            { { u"ftphost", u"127.0.0.1" }, { u"ftpport", U(std::to_string(peer.Port())) }, { u"username", u"uploader" },
                { u"kPropPassword", u"secret" }, { u"passiveftp", u"1" }, { u"destinationdir", u"/up" } } };
    };
    const ActionSettings upload = uploadTo(server);
    const ActionSettings save { u"builtin__savefile",
        { { u"destfolder", U(m_root / "out") }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"2" } } };
    struct Case {
        const char* name;
        std::vector<ActionSettings> actions;
        std::vector<std::string> targets;
        std::vector<std::u16string> rows;
        int row; // the delivery's; the one after it follows
        std::u16string named;
        std::u16string status;
        fs::path after; // what the delivery after it makes
    };
    const Case cases[] = {
        { "an archive without a picture not there",
            { { u"builtin_zipall", { { u"zippath", U(zip) } } }, { u"builtin_zipall", { { u"zippath", U(outer) } } } },
            { "a.png", "gone.jpg" },
            { u"Start: a.png", u"Finish: a.png", u"Start: gone.jpg", u"Finish: gone.jpg", u"Start Super Actions", u"Zip",
                u"Zip", u"Finished Super Actions" },
            5, u"Left out: " + U(m_root / "gone.jpg") + u": No such file or directory.",
            u"Done, with problems: 1 file left out of Zip", outer },
        { "an upload of a file the server refused",
            { { u"builtin__savefile", { { u"destfolder", U(m_root / "out") }, { u"filenametemplate", u"%o" },
                                          { u"destfiletype", u"2" } } },
                upload, { u"builtin_zipall", { { u"zippath", U(zip) } } } },
            { "a.png", "b.png" },
            { u"Start: a.png", u"Save File", u"Finish: a.png", u"Start: b.png", u"Save File", u"Finish: b.png",
                u"Start Super Actions", u"FTP", u"Zip", u"Finished Super Actions" },
            7, u"Not uploaded: " + U(m_root / "out" / "b.jpg") + u": 550 b.jpg: not accepted here.",
            u"Done, with problems: 1 file not uploaded by FTP", zip },
        { "an upload of a file the server did not confirm",
            { save, uploadTo(unconfirming), { u"builtin_zipall", { { u"zippath", U(outer) } } } },
            { "a.png", "b.png" },
            { u"Start: a.png", u"Save File", u"Finish: a.png", u"Start: b.png", u"Save File", u"Finish: b.png",
                u"Start Super Actions", u"FTP", u"Zip", u"Finished Super Actions" },
            7, u"b.jpg may be incomplete on the server: the server did not confirm it",
            u"Done, with problems: 1 file not confirmed by the FTP server (b.jpg may be incomplete on the server: the "
            u"server did not confirm it)",
            outer },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = m_root / "run.stack";
        WriteStackFile(file, c.actions);
        ASSERT_NO_FATAL_FAILURE(LoadStackAnew(file));
        AddTargets(c.targets);
        CBatchProgressDlg dlg;
        Prepare(dlg);
        Idle().SetWorkersMayWake(true);
        Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
        Idle().Then([&] {
            EXPECT_EQ(Column(dlg, 0), c.rows);
            EXPECT_EQ(Cell(dlg, c.row, 1), c.named);
            const ROWCOLOR* colours = dlg.m_list.FindRowColors(c.row);
            EXPECT_TRUE(!colours || colours->crBack != kBatchActionFailedBack);
            EXPECT_EQ(Cell(dlg, c.row + 1, 1), U(N(ErrorCodeText(RESULT_SUCCESS))));
            EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), c.status);
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(fs::exists(c.after));
    }
    EXPECT_EQ(server.Files("/up").count("a.jpg"), 1u);
    EXPECT_EQ(server.Files("/up").count("b.jpg"), 0u);
    EXPECT_TRUE(unconfirming.Files("/up").at("b.jpg") == ScratchFolderTest::ReadFile(m_root / "out" / "b.jpg"));
}

// A Cancel while a delivery that hears no stop is at work (the photo-sharing upload, E-Mail's
// send): everything goes, its row ends as a delivery that went, the run stops once it has
// returned, the archive after it not made, and the closing status names it as delivered, as the
// command line's closing line does, so that nobody runs again to deliver it twice. The service
// holds its answer to the first photo, the mail server its answer to the whole message, until the
// Cancel was clicked. A photo refused is named with how many went all the same; what a delivery
// before the Cancel left out (an upload whose server refused every file) follows, as on the
// command line.
TEST_F(BatchProgressDlgTest, ACancelDuringADeliveryThatHearsNoStopLetsItEndAndNamesItAsDelivered)
{
    RegisterPostProcessActions();
    ASSERT_GT(flickrtest::FakePort(), 0);
    const fs::path mail = m_root / "smtp";
    fs::create_directories(mail);
    PeerProcess smtp;
    ASSERT_TRUE(smtp.Start({ "/usr/bin/python3", std::string(VORNALT_SOURCE_DIR) + "/components/mail/tests/smtp_peer.py",
        "holdqueued", mail.string() }));
    auto messages = [&] {
        std::vector<std::string> kept;
        for (const fs::directory_entry& entry : fs::directory_iterator(mail))
            if (entry.path().extension() == ".eml")
                kept.push_back(ScratchFolderTest::ReadFile(entry.path()));
        return kept;
    };
    // A server that refuses every upload.
    FtpPeer ftp("ftp_house_rules_peer.py", m_root / "ftp", { "--refuse-uploads" });
    ASSERT_GT(ftp.Port(), 0);
    fs::create_directories(ftp.home / "up");
    struct Case {
        const char16_t* name;
        ActionSettings action;
        const char16_t* working; // its row while the server holds its answer
        std::function<bool()> held;
        std::function<void()> release;
        std::function<void()> delivered; // checks what the server took
        std::string script = "hold"; // the photo service's answers
        // A failure after the stop (the last photo refused, the others sent) is named instead.
        std::u16string failure;
        // Said of it besides: how many photos went in spite of the failure.
        std::u16string went;
        // A delivery before it, and what that one left out, which the status names after it.
        std::vector<ActionSettings> before;
        std::u16string leftOut;
    };
    const Case cases[] = {
        { u"Flickr Upload", { u"builtin_flickr", { { u"flickr_authkey", U(std::string(flickrtest::kPresetToken)) } } },
            u"Uploading p0.jpg: 1/3 Complete", [] { return flickrtest::HeldUploads() == 1; }, [] { flickrtest::ReleaseUploads(); },
            [] {
                std::vector<std::string> sent;
                for (const flickrtest::FakeRequest& upload : flickrtest::FakeRequestsTo("/services/upload"))
                    sent.push_back(upload.files.empty() ? std::string() : upload.files[0].fileName);
                EXPECT_EQ(sent, (std::vector<std::string> { "p0.jpg", "p1.jpg", "p2.jpg" }));
            },
            "hold", u"", u"", {}, u"" },
        { u"Flickr Upload", { u"builtin_flickr", { { u"flickr_authkey", U(std::string(flickrtest::kPresetToken)) } } },
            u"Uploading p0.jpg: 1/3 Complete", [] { return flickrtest::HeldUploads() == 1; }, [] { flickrtest::ReleaseUploads(); },
            [] { EXPECT_EQ(flickrtest::FakeRequestsTo("/services/upload").size(), 3u); }, "hold,ok,refuse",
            u"Upload failed: Unable to upload file ", u"; 2 of 3 photos were uploaded", {}, u"" },
        { u"E-Mail",
            { u"builtin_email", { { u"smtp_host", u"127.0.0.1" }, { u"smtp_port", U(std::to_string(smtp.Port())) },
                                    { u"from_address", u"vornalt@example.test" }, { u"recipients", u"ann@example.test" } } },
            u"Working", [&] { return messages().size() == 1; }, [&] { ScratchFolderTest::WriteFile(mail / "release", ""); },
            [&] {
                const std::vector<std::string> kept = messages();
                ASSERT_EQ(kept.size(), 1u);
                for (const char* name : { "p0.jpg", "p1.jpg", "p2.jpg" })
                    EXPECT_NE(kept[0].find(name), std::string::npos) << name;
            },
            "hold", u"", u"", {}, u"" },
        { u"E-Mail",
            { u"builtin_email", { { u"smtp_host", u"127.0.0.1" }, { u"smtp_port", U(std::to_string(smtp.Port())) },
                                    { u"from_address", u"vornalt@example.test" }, { u"recipients", u"ann@example.test" } } },
            u"Working", [&] { return messages().size() == 2; }, [&] { ScratchFolderTest::WriteFile(mail / "release", ""); },
            [&] { EXPECT_EQ(messages().size(), 2u); }, "hold", u"", u"",
            { { u"builtin_ftp", { { u"ftphost", u"127.0.0.1" }, { u"ftpport", U(std::to_string(ftp.Port())) },
                                    { u"username", u"uploader" }, { u"kPropPassword", u"secret" }, { u"passiveftp", u"1" },
                                    { u"destinationdir", u"/up" } } } },
            u"; 3 files not uploaded by FTP" },
    };
    for (const char* name : { "p0.png", "p1.png", "p2.png" })
        WriteImage(m_root / name, 16, 12, IMAGE_FORMAT_PNG);
    const fs::path zip = m_root / "all.zip";
    ::setenv(kFlickrEndpointVariable, ("127.0.0.1:" + std::to_string(flickrtest::FakePort())).c_str(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(N(c.name));
        flickrtest::ResetFake();
        flickrtest::ScriptFake({ { "upload", c.script } });
        fs::remove(mail / "release");
        const fs::path file = m_root / "run.stack";
        std::vector<ActionSettings> actions { { u"builtin__savefile",
            { { u"destfolder", U(m_root / "out") }, { u"filenametemplate", u"%o" }, { u"destfiletype", u"2" } } } };
        actions.insert(actions.end(), c.before.begin(), c.before.end());
        actions.insert(actions.end(), { c.action, { u"builtin_zipall", { { u"zippath", U(zip) } } } });
        WriteStackFile(file, actions);
        ASSERT_NO_FATAL_FAILURE(LoadStackAnew(file));
        AddTargets({ "p0.png", "p1.png", "p2.png" });

        CBatchProgressDlg dlg;
        Prepare(dlg);
        int row = -1;
        Idle().SetWorkersMayWake(true);
        // The server, not the worker, knows when it holds its answer: a watcher wakes this thread.
        std::atomic<bool> held { false };
        std::thread watcher;
        Idle().Then([&] {
            watcher = std::thread([&held, &c, box = Box()] {
                for (int i = 0; i < 6000 && !c.held(); ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                held = true;
                ::PostMessageW(box, WM_NULL, 0, 0);
            });
        });
        Idle().WaitUntil([&] { return held.load(); });
        WhenShown([&] { return dlg.m_list.GetItemCount() > 0 && Column(dlg, 1).back() == c.working; },
            [&] {
                row = dlg.m_list.GetItemCount() - 1;
                EXPECT_EQ(Cell(dlg, row, 0), c.name);
                testkit::Click(testkit::Center(Item(IDCANCEL)));
                Pump();
                EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Cancelled");
                c.release();
            });
        Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
        Idle().Then([&] {
            const std::vector<std::u16string> all = Column(dlg, 0);
            const std::vector<std::u16string> actions(all.begin() + row, all.end());
            const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
            if (c.failure.empty()) {
                EXPECT_EQ(actions,
                    (std::vector<std::u16string> { c.name, u"Zip", u"Error Performing Super Actions", u"The run was cancelled." }));
                EXPECT_EQ(Cell(dlg, row + 1, 1), u"User cancelled operation") << "the archive is not begun";
                EXPECT_EQ(Cell(dlg, row, 1), U(N(ErrorCodeText(RESULT_SUCCESS))));
                EXPECT_EQ(status, u"Cancelled: " + std::u16string(c.name) + u" (delivered all the same)" + c.leftOut);
            } else {
                EXPECT_EQ(actions,
                    (std::vector<std::u16string> { c.name, u"Error Performing Super Actions", u"The run was cancelled." }));
                EXPECT_EQ(Cell(dlg, row, 1).rfind(c.failure, 0), 0u) << N(Cell(dlg, row, 1));
                EXPECT_EQ(status, u"Cancelled: " + std::u16string(c.name) + u" (" + Cell(dlg, row, 1) + u")") << N(status);
                EXPECT_TRUE(Cell(dlg, row, 1).ends_with(c.went)) << N(Cell(dlg, row, 1));
            }
            testkit::Key(VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        watcher.join();
        c.release();
        c.delivered();
        EXPECT_FALSE(fs::exists(zip));
    }
    ::unsetenv(kFlickrEndpointVariable);
}

// A picture gone once the archive is being written (its temporary file made, the picture not yet
// read) is left out as one gone before: the archive's row names it with the system's words and the
// closing status counts it, as the command line does. The test runs again in a child of the test
// program into which a shim is preloaded that removes the picture at that moment.
TEST_F(BatchProgressDlgTest, APictureGoneAsTheArchiveIsWrittenIsNamedInItsRowAndCounted)
{
    if (!std::getenv("VANISH_AFTER")) {
        const fs::path shim = BuildVanishShim(m_root);
        ASSERT_FALSE(shim.empty());
        EXPECT_TRUE(testmain::PassesInChild(shim.string(), { "VANISH_AFTER=.all.zip.", "VANISH_AT=1" }, m_root.string()));
        return;
    }
    RegisterPostProcessActions();
    WriteImage(m_root / "a.jpg", 16, 12, IMAGE_FORMAT_JPEG);
    WriteImage(m_root / "b.png", 16, 12, IMAGE_FORMAT_PNG);
    const fs::path file = m_root / "run.stack";
    const fs::path zip = m_root / "all.zip";
    const fs::path gone = m_root / "out" / "b.jpg";
    // The shim reads it when the picture is looked at.
    ::setenv("VANISH_PATH", gone.c_str(), 1);
    WriteStackFile(file, { { u"builtin__savefile", { { u"destfolder", U(m_root / "out") }, { u"filenametemplate", u"%o" },
                                                       { u"destfiletype", u"2" } } },
                             { u"builtin_zipall", { { u"zippath", U(zip) } } } });
    m_stack = new CActionStack;
    ASSERT_EQ(m_stack->LoadFromFile(U(file)), 0);
    AddTargets({ "a.jpg", "b.png" });
    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: a.jpg", u"Save File", u"Finish: a.jpg",
                                      u"Start: b.png", u"Save File", u"Finish: b.png", u"Start Super Actions", u"Zip",
                                      u"Finished Super Actions" }));
        EXPECT_EQ(Cell(dlg, 7, 1), u"Left out: " + U(gone) + u": No such file or directory.");
        EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Done, with problems: 1 file left out of Zip");
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_FALSE(fs::exists(gone)) << "the shim did not remove the picture";
}

// A gallery that could not write a file of its own (a folder stands where its page goes) goes on
// and keeps its result, the archive after it still made; its row names the file and why, and the
// closing status counts it, as the command line's closing line does.
TEST_F(BatchProgressDlgTest, AGalleryThatCouldNotWriteAPageIsNamedInItsRowAndCounted)
{
    RegisterPostProcessActions();
    WriteImage(m_root / "a.png", 16, 12, IMAGE_FORMAT_PNG);
    const fs::path gallery = m_root / "gallery";
    fs::create_directories(gallery / "index.html");
    const fs::path file = m_root / "run.stack";
    const fs::path zip = m_root / "all.zip";
    WriteStackFile(file, { { u"builtin__savefile", { { u"destfolder", U(m_root / "out") }, { u"filenametemplate", u"%o" },
                                                       { u"destfiletype", u"2" } } },
                             { u"builtin_imagegallery", { { u"destinationdir", U(gallery) } } },
                             { u"builtin_zipall", { { u"zippath", U(zip) } } } });
    ASSERT_NO_FATAL_FAILURE(LoadStackAnew(file));
    AddTargets({ "a.png" });
    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        EXPECT_EQ(Column(dlg, 0), (std::vector<std::u16string> { u"Start: a.png", u"Save File", u"Finish: a.png",
                                      u"Start Super Actions", u"Image Gallery", u"Zip", u"Finished Super Actions" }));
        const std::u16string page = U(gallery / "index.html") + u": ";
        EXPECT_EQ(Cell(dlg, 4, 1).rfind(u"Not written: " + page, 0), 0u) << N(Cell(dlg, 4, 1));
        const std::u16string status = testkit::TextOf(Item(IDC_BATCH_STATUS));
        EXPECT_EQ(status.rfind(u"Done, with problems: 1 file not written by Image Gallery (" + page, 0), 0u) << N(status);
        testkit::Key(VK_ESCAPE);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(fs::exists(zip));
    EXPECT_TRUE(fs::exists(gallery / "thumbs" / "a.jpg"));
}

TEST_F(BatchProgressDlgTest, TheListFollowsTheRowBeingWorkedOn)
{
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        names.push_back("f" + std::to_string(i) + ".png");
        WriteImage(m_root / names.back(), 32, 24, IMAGE_FORMAT_PNG);
    }
    LoadResizeAndSave();
    AddTargets(names);

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] {
        const int rows = dlg.m_list.GetItemCount();
        ASSERT_EQ(rows, 8 * 4 + 2);
        const int top = int(dlg.m_list.SendMessage(LVM_GETTOPINDEX, 0, 0));
        const int perPage = int(dlg.m_list.SendMessage(LVM_GETCOUNTPERPAGE, 0, 0));
        ASSERT_LT(perPage, rows) << "the list must be too short for every row";
        EXPECT_GT(top, 0) << "the list scrolled along";
        EXPECT_GE(top + perPage, rows) << "the last row is in sight";
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// While the run goes on, a status too long for its line ends in an ellipsis, not cut at a blank
// where it would read whole; the closing summary wraps as before.
TEST_F(BatchProgressDlgTest, TheStatusOfARunningActionEndsInAnEllipsisWhenItIsTooLong)
{
    const std::string name = "the summer holiday by the sea with the whole family and the dog in the old harbour town.png";
    WriteImage(m_root / name, 20, 20, IMAGE_FORMAT_PNG);
    m_stack = new CActionStack;
    GateAction::Gate gate;
    auto* hold = new GateAction(&gate);
    m_stack->InsertAction(hold, 0);
    hold->Release();
    AddTargets({ name });

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return gate.Entered(); });
    WhenShown([&] { return testkit::TextOf(Item(IDC_BATCH_STATUS)).find(u"Running") == 0; }, [&] {
        HWND line = Item(IDC_BATCH_STATUS);
        const std::u16string status = testkit::TextOf(line);
        EXPECT_EQ(status, u"Running action \"Hold\" on \"" + U(name) + u"\"");
        const testkit::Capture shot = testkit::CaptureClient(line);
        testkit::SavePng(shot, testkit::TestOutputFolder() + "/batch_progress_long_status.png");
        HFONT font = reinterpret_cast<HFONT>(::SendMessageW(line, WM_GETFONT, 0, 0));
        const COLORREF face = ::GetSysColor(COLOR_3DFACE), text = ::GetSysColor(COLOR_BTNTEXT);
        EXPECT_TRUE(testkit::ShowsText(shot, u"Running action \"Hold\" on \"the summer", font, text, face));
        EXPECT_TRUE(testkit::ShowsText(shot, u"...", font, text, face)) << "the status shows no ellipsis";
        gate.Open();
    });
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([] {
        EXPECT_EQ(testkit::TextOf(Item(IDC_BATCH_STATUS)), u"Done");
        testkit::Click(testkit::Center(Item(IDCANCEL)));
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// After Save Log saved the finished run's rows, Enter closes the window as it did before: the
// focus the click left on Save Log goes back to Close, and no second Save As opens.
TEST_F(BatchProgressDlgTest, EnterAfterASavedLogClosesTheWindowAndOpensNoSecondSaveAs)
{
    WriteImage(m_root / "a.png", 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    AddTargets({ "a.png" });
    const fs::path log = m_root / "run-log.txt";

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDC_BATCH_SAVELOG))); });
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        testkit::PickFile(U(log));
    });
    Idle().Then([&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
        EXPECT_TRUE(fs::exists(log));
        testkit::Key(VK_RETURN);
    });
    Idle().Then([&] {
        // Still open: the Enter went to Save Log again.
        if (HWND again = testkit::FileDialogOnScreen()) {
            ADD_FAILURE() << "Enter opened Save As again";
            ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
        }
        if (HWND box = Box())
            ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Box(), nullptr);
}

// Save Log clicked while the run goes on: after the save, Enter opens no second Save As and
// leaves the running window open, and once the run is done Enter closes it. Save Log keeps no
// default look it only borrowed from the focus.
TEST_F(BatchProgressDlgTest, EnterAfterALogSavedDuringTheRunDoesNothingUntilTheRunIsDoneThenCloses)
{
    WriteImage(m_root / "a.png", 64, 48, IMAGE_FORMAT_PNG);
    LoadResizeAndSave();
    GateAction::Gate gate;
    auto* hold = new GateAction(&gate);
    m_stack->InsertAction(hold, 0);
    hold->Release();
    AddTargets({ "a.png" });
    const fs::path log = m_root / "run-log.txt";

    CBatchProgressDlg dlg;
    Prepare(dlg);
    Idle().SetWorkersMayWake(true);
    Idle().WaitUntil([&] { return gate.Entered(); });
    Idle().Then([] { testkit::Click(testkit::Center(Item(IDC_BATCH_SAVELOG))); });
    Idle().Then([&] {
        ASSERT_NE(testkit::FileDialogOnScreen(), nullptr);
        testkit::PickFile(U(log));
    });
    auto enterOpensNothing = [&] {
        EXPECT_EQ(testkit::FileDialogOnScreen(), nullptr);
        EXPECT_FALSE(::SendMessageW(Item(IDC_BATCH_SAVELOG), WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            << "Save Log still looks like the default button";
        testkit::Key(VK_RETURN);
    };
    Idle().Then([&] {
        EXPECT_TRUE(fs::exists(log));
        EXPECT_FALSE(dlg.m_bDone) << "the run ended before the test could press Enter during it";
        enterOpensNothing();
    });
    Idle().Then([&] {
        if (HWND again = testkit::FileDialogOnScreen()) {
            ADD_FAILURE() << "Enter during the run opened Save As again";
            ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
        }
    });
    Idle().Then([&] {
        ASSERT_NE(Box(), nullptr) << "Enter closed the window while the run goes on";
        EXPECT_FALSE(dlg.m_bDone);
        // A second Enter, as an impatient user presses it, does no more.
        enterOpensNothing();
    });
    Idle().Then([&] {
        if (HWND again = testkit::FileDialogOnScreen()) {
            ADD_FAILURE() << "Enter during the run opened Save As again";
            ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
        }
        ASSERT_NE(Box(), nullptr);
        gate.Open();
    });
    Idle().WaitUntil([&] { return dlg.m_bDone != 0; });
    Idle().Then([&] { testkit::Key(VK_RETURN); });
    Idle().Then([&] {
        if (HWND again = testkit::FileDialogOnScreen()) {
            ADD_FAILURE() << "Enter after the run opened Save As again";
            ::PostMessageW(again, WM_COMMAND, IDCANCEL, 0);
        }
        if (HWND box = Box()) {
            ADD_FAILURE() << "Enter after the run did not close the window";
            ::PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
        }
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Box(), nullptr);
}
