#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/threading/Threading.h"
#include "platform/ui/Testing.h"

namespace {

using namespace std::chrono_literals;

// Runs work on a thread the platform did not start and waits for it without running any work
// handed to the UI thread meanwhile; false when it did not end within the bound.
bool onPlainThreadWithoutUI(const std::function<void()>& work)
{
    std::packaged_task<void()> task(work);
    auto done = task.get_future();
    std::thread thread(std::move(task));
    const bool ended = done.wait_for(5s) == std::future_status::ready;
    if (ended)
        thread.join();
    else
        thread.detach();  // the test fails; never hang on it
    return ended;
}

bool settled()
{
    return plat::testing::waitUntil([] { return plat::backgroundWorkRunning() == 0; }, 5000);
}

class ThreadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::testing::clearBoxes();
        plat::testing::setBoxHandler(plat::testing::answerDefault);
    }
    void TearDown() override
    {
        EXPECT_TRUE(settled());
        plat::testing::processEvents();
    }
};

TEST_F(ThreadingTest, OnlyTheUIThreadIsTheUIThreadAndBeforeStartNoneIs)
{
    EXPECT_TRUE(TThread::IsUIThread());
    bool onWorker = true;
    ASSERT_TRUE(onPlainThreadWithoutUI([&] { onWorker = TThread::IsUIThread(); }));
    EXPECT_FALSE(onWorker);
    plat::testing::runBeforeStart([] {
        EXPECT_THROW(TThread::IsUIThread(), std::logic_error);
        EXPECT_THROW(TThread::Synchronize([] {}), std::logic_error);
        EXPECT_THROW(TThread::Queue([] {}), std::logic_error);
    });
    EXPECT_TRUE(TThread::IsUIThread());
}

TEST_F(ThreadingTest, OnTheUIThreadSynchronizeAndQueueRunAtOnce)
{
    std::vector<int> order;
    EXPECT_TRUE(TThread::Synchronize([&] { order.push_back(1); }));
    order.push_back(2);
    TThread::Queue([&] { order.push_back(3); });
    order.push_back(4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

// ForceQueue on the UI thread runs its work from the event loop, after the work under way and in
// the order given.
TEST_F(ThreadingTest, ForceQueueOnTheUIThreadRunsLaterInOrder)
{
    std::vector<int> order;
    TThread::ForceQueue([&] { order.push_back(3); });
    TThread::ForceQueue([&] { order.push_back(4); });
    order.push_back(1);
    TThread::Queue([&] { order.push_back(2); });
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(plat::testing::waitUntil([&] { return order.size() == 4; }, 2000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(ThreadingTest, SynchronizeRunsOnTheUIThreadWhileTheWorkerWaits)
{
    std::atomic<bool> finished{false};
    bool ranOnUIThread = false, returned = false;
    int valueSeenByWorker = 0;
    int value = 0;
    TThread::CreateAnonymousThread([&] {
        returned = TThread::Synchronize([&] {
            ranOnUIThread = TThread::IsUIThread();
            value = 42;
        });
        valueSeenByWorker = value;  // written by the UI thread before Synchronize returned
        finished = true;
    });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return finished.load(); }));
    EXPECT_TRUE(returned);
    EXPECT_TRUE(ranOnUIThread);
    EXPECT_EQ(valueSeenByWorker, 42);
}

TEST_F(ThreadingTest, AnExceptionInHandedWorkIsShownAndTheWorkerGoesOn)
{
    std::atomic<bool> finished{false};
    bool returned = false;
    TThread::CreateAnonymousThread([&] {
        returned = TThread::Synchronize([] { throw std::runtime_error("handed over"); });
        TThread::Queue([] { throw Exception(u"queued"); });
        finished = true;
    });
    ASSERT_TRUE(plat::testing::waitUntil([&] { return finished.load() && plat::testing::boxes().size() == 2; }));
    EXPECT_TRUE(returned);
    const auto boxes = plat::testing::boxes();
    EXPECT_EQ(boxes[0].kind, plat::testing::BoxKind::Exception);
    EXPECT_EQ(boxes[0].text, u"handed over");
    EXPECT_EQ(boxes[1].text, u"queued");
}

TEST_F(ThreadingTest, QueueFromAWorkerDoesNotWaitAndKeepsTheOrder)
{
    std::vector<int> order;
    // The UI thread runs nothing until the worker has ended: a Queue that waited would never end.
    ASSERT_TRUE(onPlainThreadWithoutUI([&] {
        for (int i = 0; i < 5; ++i)
            TThread::Queue([&order, i] { order.push_back(i); });
    }));
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(plat::testing::waitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// The two ways the program starts background work.
struct BackgroundStart {
    const char* what;
    void (*start)(std::function<void()>);
};
const BackgroundStart kBackgroundStarts[] = {
    {"anonymous thread", [](std::function<void()> proc) { TThread::CreateAnonymousThread(std::move(proc)); }},
    {"pool task", [](std::function<void()> proc) { TTask::Run(std::move(proc)); }},
};

TEST_F(ThreadingTest, AnonymousThreadsAndPoolTasksRunOffTheUIThreadAndAreCounted)
{
    for (const auto& c : kBackgroundStarts) {
        std::atomic<bool> release{false}, onUIThread{true}, started{false};
        const int before = plat::backgroundWorkRunning();
        c.start([&] {
            onUIThread = TThread::IsUIThread();
            started = true;
            while (!release)
                std::this_thread::sleep_for(1ms);
        });
        ASSERT_TRUE(plat::testing::waitUntil([&] { return started.load(); })) << c.what;
        EXPECT_EQ(plat::backgroundWorkRunning(), before + 1) << c.what;
        EXPECT_FALSE(onUIThread) << c.what;
        release = true;
        EXPECT_TRUE(plat::testing::waitUntil([&] { return plat::backgroundWorkRunning() == before; })) << c.what;
    }
}

// The toolkit splits a large paint over its global thread pool and waits for the parts. Work the
// program started in the background, waiting meanwhile for the UI thread, must never hold a
// thread of that pool: here the pool has a single thread, as a one-processor machine gives it, and
// the UI thread waits for a paint while background work waits for the UI thread.
TEST_F(ThreadingTest, WorkWaitingForTheUIThreadNeverHoldsThePoolThePaintsWaitFor)
{
    QThreadPool* toolkitPool = QThreadPool::globalInstance();
    struct OneThread {
        QThreadPool* pool;
        int before = pool->maxThreadCount();
        ~OneThread() { pool->setMaxThreadCount(before); }
    } oneThread{toolkitPool};
    toolkitPool->setMaxThreadCount(1);
    for (const auto& c : kBackgroundStarts) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> waiting{false}, onToolkitPool{true};
        c.start([&] {
            onToolkitPool = toolkitPool->contains(QThread::currentThread());
            waiting = true;
            TThread::Synchronize([] {});
        });
        // Waited for without running the UI thread's work, which would let the worker go.
        ASSERT_TRUE(onPlainThreadWithoutUI([&] {
            while (!waiting)
                std::this_thread::sleep_for(1ms);
        }));
        EXPECT_FALSE(onToolkitPool.load());
        // A paint as the busy indicator's: a wide antialiased arc over a large image, which the
        // toolkit splits over its pool. Whatever it touches outlives the test, should it hang.
        auto painted = std::make_shared<std::atomic<bool>>(false);
        EXPECT_TRUE(onPlainThreadWithoutUI([painted] {
            QImage image(2400, 1800, QImage::Format_ARGB32_Premultiplied);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(60, 60, 60, 200), 120, Qt::SolidLine, Qt::RoundCap));
            painter.drawArc(QRectF(100, 100, 2200, 1600), 0, 270 * 16);
            *painted = true;
        })) << "the paint waits for a pool thread held by work that waits for the UI thread";
        ASSERT_TRUE(settled());
        EXPECT_TRUE(plat::testing::waitUntil([&] { return painted->load(); }));
    }
}

// Work that threads of an ended window generation hand to the UI thread is dropped: refused when
// they hand it later, skipped when it was already waiting. Threads started afterwards, pool
// threads that served the old generation among them, hand work over as before.
TEST_F(ThreadingTest, WorkOfAnEndedWindowGenerationIsDropped)
{
    for (const auto& c : kBackgroundStarts) {
        SCOPED_TRACE(c.what);
        std::atomic<bool> handOver{false}, finished{false};
        std::atomic<int> synchronized{-1};
        bool synchronizedRan = false, queuedRan = false;
        c.start([&] {
            while (!handOver)
                std::this_thread::sleep_for(1ms);
            synchronized = TThread::Synchronize([&] { synchronizedRan = true; }) ? 1 : 0;
            TThread::Queue([&] { queuedRan = true; });
            finished = true;
        });
        plat::invalidatePendingUIWork();
        handOver = true;
        ASSERT_TRUE(plat::testing::waitUntil([&] { return finished.load(); }));
        plat::testing::processEvents();
        EXPECT_EQ(synchronized.load(), 0);
        EXPECT_FALSE(synchronizedRan);
        EXPECT_FALSE(queuedRan);
        ASSERT_TRUE(settled());

        // Started after the generation ended: handed work runs.
        std::atomic<bool> laterFinished{false};
        bool laterRan = false;
        c.start([&] {
            TThread::Synchronize([&] { laterRan = true; });
            laterFinished = true;
        });
        ASSERT_TRUE(plat::testing::waitUntil([&] { return laterFinished.load(); }));
        EXPECT_TRUE(laterRan);
        ASSERT_TRUE(settled());
    }
}

TEST_F(ThreadingTest, WorkWaitingWhenItsGenerationEndsIsSkipped)
{
    bool ran = false;
    // Handed over by a thread the platform did not start: it belongs to the generation current
    // when it was handed over.
    ASSERT_TRUE(onPlainThreadWithoutUI([&] { TThread::Queue([&] { ran = true; }); }));
    plat::invalidatePendingUIWork();
    plat::testing::processEvents();
    EXPECT_FALSE(ran);
    ASSERT_TRUE(onPlainThreadWithoutUI([&] { TThread::Queue([&] { ran = true; }); }));
    EXPECT_TRUE(plat::testing::waitUntil([&] { return ran; }));
}

// At program end a worker waiting for the UI thread gives up instead of running its work later
// against destroyed objects.
TEST_F(ThreadingTest, AtProgramEndWaitingWorkersGiveUp)
{
    std::atomic<bool> posted{false}, finished{false};
    std::atomic<int> synchronized{-1};
    bool ran = false;
    TThread::CreateAnonymousThread([&] {
        posted = true;
        synchronized = TThread::Synchronize([&] { ran = true; }) ? 1 : 0;
        finished = true;
    });
    // Not processing events here: the worker's work stays waiting, or, handed over late, finds
    // the program ended.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!posted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    plat::shutdownUIDispatcher();
    while (!finished && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    plat::initUIDispatcher();  // the test program goes on
    ASSERT_TRUE(finished.load());
    EXPECT_EQ(synchronized.load(), 0);
    plat::testing::processEvents();
    EXPECT_FALSE(ran);
}

// Work handed to the UI thread, and what it holds, is destroyed there, run or dropped, and kept
// rather than destroyed by the thread that handed it once the program has ended. Work the UI
// thread hands itself runs later, never at once.
TEST_F(ThreadingTest, HandedWorkIsDestroyedOnTheUIThread)
{
    struct Probe {
        std::atomic<int>* onUIThread;
        std::atomic<int>* elsewhere;
        ~Probe() { ++(TThread::IsUIThread() ? *onUIThread : *elsewhere); }
    };
    std::atomic<int> onUIThread{0}, elsewhere{0};
    bool ran = false;
    plat::postToUIThread([probe = std::make_shared<Probe>(&onUIThread, &elsewhere), &ran] { ran = true; },
                         plat::currentUIGeneration());
    EXPECT_FALSE(ran);
    EXPECT_TRUE(plat::testing::waitUntil([&] { return ran && onUIThread.load() == 1; }));

    // Dropped because its windows are gone: destroyed on the UI thread all the same.
    plat::postToUIThread([probe = std::make_shared<Probe>(&onUIThread, &elsewhere), &ran] { ran = false; },
                         plat::currentUIGeneration() - 1);
    ASSERT_TRUE(
        onPlainThreadWithoutUI([&] { TThread::Queue([probe = std::make_shared<Probe>(&onUIThread, &elsewhere)] {}); }));
    EXPECT_TRUE(plat::testing::waitUntil([&] { return onUIThread.load() == 3; }));
    // Handed by a worker of windows that are gone: dropped, and destroyed on the UI thread too.
    const int gone = plat::currentUIGeneration();
    plat::invalidatePendingUIWork();
    ASSERT_TRUE(onPlainThreadWithoutUI([&] {
        plat::adoptUIGeneration(gone);
        TThread::Queue([probe = std::make_shared<Probe>(&onUIThread, &elsewhere), &ran] { ran = false; });
    }));
    EXPECT_TRUE(plat::testing::waitUntil([&] { return onUIThread.load() == 4; }));
    EXPECT_TRUE(ran);

    plat::shutdownUIDispatcher();
    const bool ended =
        onPlainThreadWithoutUI([&] { TThread::Queue([probe = std::make_shared<Probe>(&onUIThread, &elsewhere)] {}); });
    plat::initUIDispatcher();
    ASSERT_TRUE(ended);
    plat::testing::processEvents();
    EXPECT_EQ(onUIThread.load(), 4);
    EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
