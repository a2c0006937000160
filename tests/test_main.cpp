#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/threading/Threading.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Testing.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Windows in tests never need a screen, also when ctest lists the tests. The browser engine
    // runs without its sandbox (it refuses one as root, as in a build container) and without a
    // GPU; set here, so that a test program run by hand or by ctest alone behaves as under
    // scripts/test.sh.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    // One application object for the whole test program, as in the real program; no message box
    // may ever wait for a person.
    static TApplication app;
    app.Initialize();
    qApp->setProperty("tickets-testing", true);
    plat::testing::setBoxHandler(plat::testing::answerDefault);
    // The program's own waits (the menu's delayed selection, the repaint after a resize, the
    // timers) take a tenth of their time: most tests check what happens after them, not when.
    // A test that checks a wait's length keeps the real one (plat::testing::RealWaits).
    plat::testing::setWaitScale(0.1);
#ifdef TICKET_TESTS_WITHOUT_BROWSER_ENGINE
    plat::testing::setBrowserEngineAllowed(false);
#endif
    return RUN_ALL_TESTS();
}
