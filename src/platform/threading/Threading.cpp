#include "platform/threading/Threading.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/ui/Forms.h"

namespace {

std::atomic<int> uiGeneration{0};

struct Waiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

const QEvent::Type kRunEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class RunEvent : public QEvent {
public:
    // The generation is the one the handing thread belongs to: taken from the global here, a
    // window generation that ended between the thread's check and this event would pass.
    RunEvent(std::function<void()> proc, std::shared_ptr<Waiter> waiter, int generation)
        : QEvent(kRunEvent), proc_(std::move(proc)), waiter_(std::move(waiter)), generation_(generation)
    {
    }
    ~RunEvent() override
    {
        // Also reached when the event is dropped at shutdown: never leave a worker waiting.
        if (waiter_) {
            std::lock_guard<std::mutex> lock(waiter_->mutex);
            waiter_->done = true;
            waiter_->cv.notify_all();
        }
    }
    void run()
    {
        if (proc_ && generation_ == uiGeneration.load())
            plat::runGuarded(proc_);
    }

private:
    std::function<void()> proc_;
    std::shared_ptr<Waiter> waiter_;
    int generation_;
};

class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == kRunEvent) {
            static_cast<RunEvent*>(e)->run();
            return true;
        }
        return QObject::event(e);
    }
};

std::atomic<Dispatcher*> dispatcher{nullptr};
std::atomic<int> backgroundRunning{0};
thread_local int workerGeneration = -1;  // -1: a thread the platform did not start

bool workerIsStale() { return workerGeneration != -1 && workerGeneration != uiGeneration.load(); }
int handingGeneration() { return workerGeneration != -1 ? workerGeneration : uiGeneration.load(); }
std::atomic<bool> shuttingDown{false};
// Held while work is posted and while the dispatcher goes away, so no post reaches a deleted one.
std::mutex dispatcherMutex;
// Known once the application object has started; asking which thread is the UI thread before
// then is a fault of the caller, not a question with an answer.
std::atomic<Qt::HANDLE> uiThreadId{nullptr};

}  // namespace

void plat::shareOneHeap()
{
    // The C library gives concurrent threads heaps of their own, and what a short-lived thread
    // (a pool task, a name lookup of the backend client) allocated then stays in its heap as free
    // memory that no other thread reuses. The counter's threads do little at a time; one shared
    // heap costs them nothing measurable.
    mallopt(M_ARENA_MAX, 1);
}

void plat::initUIDispatcher()
{
    if (dispatcher.load())
        return;
    uiThreadId = QThread::currentThreadId();
    shuttingDown = false;
    dispatcher = new Dispatcher();
}

void plat::shutdownUIDispatcher()
{
    shuttingDown = true;
    std::lock_guard<std::mutex> lock(dispatcherMutex);
    Dispatcher* d = dispatcher.exchange(nullptr);
    if (d) {
        QCoreApplication::removePostedEvents(d);  // wakes every waiting worker through ~RunEvent
        delete d;
    }
}

void plat::processUIEvents(int maxMs) { QCoreApplication::processEvents(QEventLoop::AllEvents, maxMs); }

void plat::waitForUIEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

bool TThread::IsUIThread()
{
    const Qt::HANDLE ui = uiThreadId.load();
    if (!ui)
        throw std::logic_error(
            "TThread::IsUIThread: the application has not been initialised, no thread is the UI thread yet");
    return QThread::currentThreadId() == ui;
}

bool TThread::Synchronize(const std::function<void()>& proc)
{
    if (IsUIThread()) {
        plat::runGuarded(proc);
        return true;
    }
    if (workerIsStale())
        return false;
    auto waiter = std::make_shared<Waiter>();
    auto ran = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard<std::mutex> postLock(dispatcherMutex);
        Dispatcher* d = dispatcher.load();
        if (!d || shuttingDown)
            return false;
        QCoreApplication::postEvent(d,
                                    new RunEvent(
                                        [proc, ran] {
                                            ran->store(true);
                                            proc();
                                        },
                                        waiter, handingGeneration()));
    }
    std::unique_lock<std::mutex> lock(waiter->mutex);
    while (!waiter->done) {
        // Poll the shutdown flag so a worker never outlives the objects it would touch.
        waiter->cv.wait_for(lock, std::chrono::milliseconds(100));
        if (shuttingDown && !waiter->done)
            return false;
    }
    return ran->load();
}

namespace {

// Hands proc to the UI thread's event loop: it runs there if the windows of the given generation
// are still current, and is destroyed there, run or dropped. Once the program has ended it is
// kept, never destroyed: what its destructor would touch may be gone already.
void post(std::function<void()> proc, int generation)
{
    std::lock_guard<std::mutex> postLock(dispatcherMutex);
    if (Dispatcher* d = dispatcher.load(); d && !shuttingDown) {
        QCoreApplication::postEvent(d, new RunEvent(std::move(proc), nullptr, generation));
        return;
    }
    static auto* keptAtEnd = new std::vector<std::function<void()>>();
    keptAtEnd->push_back(std::move(proc));
}

}  // namespace

void TThread::Queue(std::function<void()> proc)
{
    if (IsUIThread()) {
        plat::runGuarded(proc);
        return;
    }
    post(std::move(proc), handingGeneration());
}

void TThread::ForceQueue(std::function<void()> proc) { post(std::move(proc), handingGeneration()); }

void TThread::CreateAnonymousThread(std::function<void()> proc)
{
    ++backgroundRunning;
    std::thread([proc = std::move(proc), generation = uiGeneration.load()] {
        workerGeneration = generation;
        proc();
        --backgroundRunning;
    }).detach();
}

namespace {

// The program's pool tasks run on threads of the program's own, never on the toolkit's global pool:
// the toolkit splits a large paint over its global pool and the UI thread waits for the parts, so
// a task there that waits for the UI thread (a Synchronize) would hold a thread the UI thread
// waits for, and on a machine of one or two processors the paint never ends. The rule: work that
// may wait for the UI thread runs only on threads the UI thread never waits for; this pool is one,
// never waited for, not even at the end (it is never destroyed). Its tasks only wait and hand
// over, so it has threads enough that none waits for another.
QThreadPool& programTasks()
{
    static QThreadPool* pool = [] {
        auto* tasks = new QThreadPool();
        tasks->setMaxThreadCount(64);
        return tasks;
    }();
    return *pool;
}

}  // namespace

void TTask::Run(std::function<void()> proc)
{
    ++backgroundRunning;
    programTasks().start([proc = std::move(proc), generation = uiGeneration.load()] {
        workerGeneration = generation;
        proc();
        workerGeneration = -1;  // pool threads are reused
        --backgroundRunning;
    });
}

void plat::postToUIThread(std::function<void()> proc, int generation) { post(std::move(proc), generation); }

namespace {
std::atomic<double> sleepScale{1.0};
}  // namespace

void TThread::Sleep(int ms)
{
    const auto scaled = static_cast<long long>(ms * sleepScale.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(scaled));
}

void plat::testing::setWaitScale(double scale) { sleepScale = scale; }
double plat::testing::waitScale() { return sleepScale.load(); }

void plat::testing::runBeforeStart(const std::function<void()>& proc)
{
    struct Restore {
        Qt::HANDLE ui = uiThreadId.exchange(nullptr);
        ~Restore() { uiThreadId = ui; }
    } restore;
    proc();
}

int plat::backgroundWorkRunning() { return backgroundRunning.load(); }

void plat::invalidatePendingUIWork() { ++uiGeneration; }
int plat::currentUIGeneration() { return uiGeneration.load(); }
void plat::adoptUIGeneration(int generation) { workerGeneration = generation; }
