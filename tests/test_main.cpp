#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/ui/Forms.h"
#include "platform/ui/Testing.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Windows in tests never need a screen, also when ctest lists the tests.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // One application object for the whole test program, as in the real program; no message box
    // may ever wait for a person.
    static TApplication app;
    app.Initialize();
    qApp->setProperty("tickets-testing", true);
    plat::testing::setBoxHandler(plat::testing::answerDefault);
#ifdef TICKET_TESTS_WITHOUT_BROWSER_ENGINE
    plat::testing::setBrowserEngineAllowed(false);
#endif
    return RUN_ALL_TESTS();
}
