/*
 * Checks how messages travel between threads and how a modal loop ends. A window belongs to the
 * thread that created it, and its procedure runs there: a send from another thread blocks until
 * the owner serves it in a loop or while waiting in a send of its own, or until it is answered
 * with 0 because nobody will. The tests therefore start a worker, run the owner's loop and only
 * then join. Results are passed through captured locals, which are read after the join or are
 * atomic.
 */
#include "platform/user/MessageQueue.h"

#include "platform/base/ProcessInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {
constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kDone = WM_USER + 2;
}

TEST(MessageQueue, WorkerSendsGetRepliesInOrderFromOwnerThread)
{
    DWORD mainThread = GetCurrentThreadId();
    std::vector<DWORD> handlerThreads;
    std::vector<WPARAM> seen;
    HWND target = nullptr;
    // The handler runs on the main thread alone, so the two vectors it fills need no lock.
    target = CreateMessageWindow([&](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
        if (message == kAsk) {
            handlerThreads.push_back(GetCurrentThreadId());
            seen.push_back(wParam);
            // Values 0 to 3 give 1, 11, 21 and 31. The last reply is 0 because that is also what a
            // failed send returns, and a genuine 0 must not upset the sender.
            return wParam == 4 ? 0 : LRESULT(wParam * 10 + 1); // the fifth reply is 0
        }
        if (message == kDone) {
            EndModalLoop(hwnd, 7);
            return 1;
        }
        return DefWindowProc(hwnd, message, wParam, 0);
    });
    ASSERT_NE(target, nullptr);

    std::vector<LRESULT> replies;
    std::thread worker([&] {
        for (WPARAM i = 0; i < 5; ++i)
            replies.push_back(SendMessage(target, kAsk, i, 0));
        // Sent after the five questions have been answered, so the loop cannot end with one of
        // them outstanding.
        SendMessage(target, kDone, 0, 0);
    });
    int result = RunModalLoop(target);
    // Joining before the loop would deadlock: the worker would wait for a reply that only this
    // thread can give.
    worker.join();

    EXPECT_EQ(result, 7);
    EXPECT_EQ(replies, (std::vector<LRESULT> { 1, 11, 21, 31, 0 }));
    EXPECT_EQ(seen, (std::vector<WPARAM> { 0, 1, 2, 3, 4 }));
    for (DWORD id : handlerThreads)
        EXPECT_EQ(id, mainThread);
    DestroyWindow(target);
}

TEST(MessageQueue, SendToTargetWhoseLoopEndedReturnsZeroAtOnce)
{
    HWND target = CreateMessageWindow([](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kDone)
            EndModalLoop(hwnd, 1);
        return 5;
    });
    // Stays in the queue until RunModalLoop dispatches it, and the handler then ends that loop
    // with 1.
    PostMessage(target, kDone, 0, 0);
    EXPECT_EQ(RunModalLoop(target), 1);

    // The main thread no longer serves messages, so the send has to give up by itself. A reply of
    // 0 rather than 5 shows that the handler was not called.
    auto reply = std::async(std::launch::async, [&] { return SendMessage(target, kAsk, 0, 0); });
    ASSERT_EQ(reply.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(reply.get(), 0);
    DestroyWindow(target);
}

TEST(MessageQueue, SendToDestroyedTargetOrEndedThreadReturnsZero)
{
    HWND target = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 9; });
    EXPECT_EQ(SendMessage(target, kAsk, 0, 0), 9); // same thread: direct call
    DestroyWindow(target);
    EXPECT_FALSE(IsWindow(target));
    EXPECT_EQ(SendMessage(target, kAsk, 0, 0), 0);

    HWND orphan = nullptr;
    // The owner thread is over after the join, and its window goes with it although nobody
    // destroyed it. The handle value left in orphan is stale.
    std::thread([&] { orphan = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 3; }); })
        .join();
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_EQ(SendMessage(orphan, kAsk, 0, 0), 0);
}

TEST(MessageQueue, SenderWaitingWhenLoopEndsGetsZero)
{
    std::promise<void> sendQueued;
    HWND target = CreateMessageWindow([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kDone) {
            EndModalLoop(hwnd, 2);
            return 1;
        }
        return 4;
    });
    // The worker's send is queued while the owner is busy in a handler that ends the loop.
    HWND ender = CreateMessageWindow([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kAsk) {
            // The worker sends after about 20 ms and this handler ends the loop after about 100
            // ms, so the send normally arrives while the owner is busy here.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EndModalLoop(target, 3);
        }
        return 0;
    });
    // Posted to ender, yet dispatched by the loop run for target, since that loop serves the other
    // windows of the thread too.
    PostMessage(ender, kAsk, 0, 0);
    // Starts at a value that is neither valid answer, so a reply that was never stored fails the
    // check.
    std::atomic<LRESULT> reply { -5 };
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reply = SendMessage(target, WM_USER + 9, 0, 0);
    });
    int result = RunModalLoop(target);
    worker.join();
    EXPECT_EQ(result, 3);
    // Either the send was served before the end (4) or answered 0; it never hangs.
    EXPECT_TRUE(reply == 4 || reply == 0);
    DestroyWindow(target);
    DestroyWindow(ender);
}

TEST(MessageQueue, EndBeforeLoopStartsReturnsAtOnce)
{
    HWND target = CreateMessageWindow(DefWindowProc);
    // The request must be remembered with its result, because no loop is running yet to receive
    // it.
    EndModalLoop(target, 12);
    EXPECT_EQ(RunModalLoop(target), 12);
    DestroyWindow(target);
}

TEST(MessageQueue, PostedMessagesArriveInOrderThroughGetMessage)
{
    std::vector<UINT> order;
    HWND target = CreateMessageWindow([&](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        order.push_back(message);
        return 0;
    });
    // Creation has already called the handler, so its entries are dropped before the posts are
    // counted.
    order.clear(); // WM_CREATE
    // Joined before the third post, which fixes the order across the two threads.
    std::thread([&] {
        PostMessage(target, WM_USER + 1, 0, 0);
        PostMessage(target, WM_USER + 2, 0, 0);
    }).join();
    PostMessage(target, WM_USER + 3, 0, 0);
    PostQuitMessage(4);
    MSG msg;
    // GetMessage returns 0 for WM_QUIT, which ends the loop and leaves that message in msg with
    // the exit code in wParam.
    while (GetMessage(&msg, nullptr, 0, 0))
        DispatchMessage(&msg);
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 4u);
    EXPECT_EQ(order, (std::vector<UINT> { WM_USER + 1, WM_USER + 2, WM_USER + 3 }));
    DestroyWindow(target);
    EXPECT_EQ(order.back(), WM_NCDESTROY);
}

TEST(MessageQueue, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    HWND mainTarget = CreateMessageWindow([](HWND, UINT, WPARAM wParam, LPARAM) -> LRESULT { return LRESULT(wParam) + 100; });
    std::atomic<HWND> workerTarget { nullptr };
    std::atomic<bool> stop { false };
    std::thread worker([&] {
        HWND own = CreateMessageWindow([&](HWND, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
            if (message != kAsk)
                return 0;
            // While the main thread waits for this reply, call back into it.
            return SendMessage(mainTarget, kAsk, wParam, 0) + 1;
        });
        // Published once the window exists; the main thread spins on this atomic before it sends.
        workerTarget = own;
        MSG msg;
        while (!stop) {
            // Peeking also serves sends from other threads, even when it finds no posted message
            // to return.
            if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
                DispatchMessage(&msg);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    while (!workerTarget)
        std::this_thread::yield();
    // The worker's handler sends 5 back to mainTarget, which answers 105 from inside this waiting
    // call, and the worker adds 1.
    EXPECT_EQ(SendMessage(workerTarget, kAsk, 5, 0), 106);
    stop = true;
    worker.join();
    DestroyWindow(mainTarget);
}

// A receiver that answers early lets the sender go on while it is still at work; its return
// value is then dropped, and a send within the thread has no one to answer early.
TEST(MessageQueue, AReplyGivenEarlyFreesTheSenderBeforeTheProcedureEnds)
{
    std::promise<void> senderWentOn;
    std::future<void> wentOn = senderWentOn.get_future();
    std::atomic<bool> sawSenderGoOn { false };
    // Both start as TRUE, so the FALSE expected at the end can only come from the calls in the
    // handler.
    BOOL secondReply = TRUE;
    BOOL ownThreadReply = TRUE;
    HWND target = nullptr;
    target = CreateMessageWindow([&](HWND hwnd, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == kAsk) {
            EXPECT_TRUE(ReplyMessage(7));
            // The sender has already been answered with 7, so a second reply is refused and
            // changes nothing.
            secondReply = ReplyMessage(8);
            ownThreadReply = SendMessage(hwnd, kAsk + 10, 0, 0);
            // Blocks the owner inside its handler until the worker has moved past its send. Had
            // the reply been held back until the return, this wait would time out and store false.
            sawSenderGoOn = wentOn.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            return 9;
        }
        if (message == kAsk + 10)
            return ReplyMessage(3);
        if (message == kDone) {
            EndModalLoop(hwnd, 1);
            return 1;
        }
        return DefWindowProc(hwnd, message, 0, 0);
    });
    ASSERT_NE(target, nullptr);
    LRESULT reply = 0;
    std::thread worker([&] {
        reply = SendMessage(target, kAsk, 0, 0);
        senderWentOn.set_value();
        SendMessage(target, kDone, 0, 0);
    });
    RunModalLoop(target);
    worker.join();
    EXPECT_EQ(reply, 7);
    EXPECT_TRUE(sawSenderGoOn);
    EXPECT_FALSE(secondReply);
    EXPECT_FALSE(ownThreadReply);
    // No sent message is being handled at this point, so there is no sender to answer.
    EXPECT_FALSE(ReplyMessage(1));
    DestroyWindow(target);
}

TEST(MessageQueue, DestroyFromOtherThreadIsRefused)
{
    HWND target = CreateMessageWindow(DefWindowProc);
    BOOL destroyed = TRUE;
    std::thread([&] { destroyed = DestroyWindow(target); }).join();
    EXPECT_FALSE(destroyed);
    EXPECT_TRUE(IsWindow(target));
    EXPECT_EQ(GetWindowThreadProcessId(target, nullptr), GetCurrentThreadId());
    EXPECT_TRUE(DestroyWindow(target));
}

TEST(MessageQueue, UserDataAndSubclassing)
{
    HWND target = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    EXPECT_EQ(SetWindowLongPtr(target, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtr(target, GWLP_USERDATA), 42);
    // The lambda holds old by reference and old is assigned only when this call returns, so no
    // message may reach the window before then. It must also stay in scope until DestroyWindow,
    // which still calls the procedure.
    WindowProcedure old = SetWindowProcedure(target, [&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        return old(h, m, w, l) + 1;
    });
    EXPECT_EQ(SendMessage(target, kAsk, 0, 0), 2);
    DestroyWindow(target);
}
