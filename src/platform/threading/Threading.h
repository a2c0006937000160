#pragma once
// Threading of the platform: all program state lives on the UI thread; other threads only wait
// and hand work to it.

#include <functional>
#include <memory>

class TThread {
public:
    // Runs proc on the UI thread and waits until it has run; runs at once on the UI thread.
    // Returns false when the program is ending and proc was not run.
    static bool Synchronize(const std::function<void()>& proc);
    // Runs proc on the UI thread without waiting; at once when called on the UI thread.
    static void Queue(std::function<void()> proc);
    // Runs proc on the UI thread from its event loop, never at once, also when called there: for
    // what must come after the work under way, such as a window that is about to be shown.
    static void ForceQueue(std::function<void()> proc);
    // A thread that frees itself when proc returns.
    static void CreateAnonymousThread(std::function<void()> proc);
    // Throws std::logic_error before the application object has started: until then no thread
    // is the UI thread.
    static bool IsUIThread();
    // Blocks the calling thread for ms milliseconds (a test may shorten every such wait, see
    // plat::testing::setWaitScale).
    static void Sleep(int ms);
};

namespace TTask {
// A pool task: short waits that then hand a UI action to the UI thread. It runs on the program's
// own pool, never on the toolkit's, whose threads the UI thread waits for while it paints.
void Run(std::function<void()> proc);
}  // namespace TTask

namespace plat {
// Called once at start, before any other thread runs: every thread allocates from one heap.
void shareOneHeap();
// Called once the UI thread exists (by the application object).
void initUIDispatcher();
// Called when the program ends: workers waiting to hand work to the UI thread give up instead
// of touching destroyed objects.
void shutdownUIDispatcher();
// Runs every piece of work handed to the UI thread so far (tests waiting for a condition).
void processUIEvents(int maxMs = 0);
// Sleeps until work is handed to the UI thread (or a window event arrives), then runs it: a wait
// that leaves the processor to the threads it waits for.
void waitForUIEvents();
// Anonymous threads and pool tasks still running.
int backgroundWorkRunning();
// Called before the windows are destroyed: work that threads started earlier still want to hand
// to the UI thread is dropped instead of touching destroyed objects.
void invalidatePendingUIWork();
// The generation of windows a worker thread belongs to; a thread started by the platform takes
// the generation current at its start.
int currentUIGeneration();
void adoptUIGeneration(int generation);
// Runs proc later on the UI thread, from its event loop, never at once: work the UI thread hands
// itself. proc runs only if the windows of the given generation are still current; dropped, it
// is destroyed on the UI thread all the same.
void postToUIThread(std::function<void()> proc, int generation);
}  // namespace plat

namespace plat::testing {
// Runs proc on the UI thread as the platform stands before the application object has started:
// no thread is known as the UI thread. For the platform's own tests.
void runBeforeStart(const std::function<void()>& proc);
// The share of the asked time that TThread::Sleep waits: 1 by default. A test whose subject is not
// the length of a wait shortens the program's waits with it; the same code runs, only sooner.
void setWaitScale(double scale);
double waitScale();
// Keeps the asked lengths of waits for as long as it lives: for tests that check a wait's length.
class RealWaits {
public:
    RealWaits() : saved_(waitScale()) { setWaitScale(1.0); }
    ~RealWaits() { setWaitScale(saved_); }
    RealWaits(const RealWaits&) = delete;
    RealWaits& operator=(const RealWaits&) = delete;

private:
    double saved_;
};
}  // namespace plat::testing
