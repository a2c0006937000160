#include "platform/ui/Forms.h"

#include "platform/ui/Testing.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Ending the program while dialogs are open: every modal loop gives way, innermost first, so
// the main loop can end; no dialog may hold the end back for a person to answer it.
class TerminateTest : public ::testing::Test {
protected:
    void SetUp() override { Application->ClearTerminated(); }
    void TearDown() override
    {
        plat::testing::setModalHandler(nullptr);
        Application->ClearTerminated();
    }
};

TEST_F(TerminateTest, EndsNestedModalLoopsAsCancelledWithoutAskingTheirCloseHandlers)
{
    TForm outer, inner;
    bool innerAsked = false;
    inner.OnCloseQuery = [&](TObject*, bool& canClose) {
        innerAsked = true;
        canClose = false;  // a dialog that refuses every ordinary close
    };
    int innerResult = -1;
    plat::testing::setModalHandler([&](TForm* form) {
        if (form == &outer)
            innerResult = inner.ShowModal();
        else if (form == &inner)
            Application->Terminate();
    });
    const int firings = plat::testing::watchdogFirings();
    const int outerResult = outer.ShowModal();
    EXPECT_EQ(innerResult, mrCancel);
    EXPECT_EQ(outerResult, mrCancel);
    EXPECT_FALSE(innerAsked);
    EXPECT_FALSE(inner.IsModal());
    EXPECT_FALSE(outer.Visible());
    EXPECT_EQ(plat::testing::watchdogFirings(), firings) << "a loop stayed open until the watchdog";
}

TEST_F(TerminateTest, AResultGivenBeforeTheEndIsKept)
{
    TForm dialog;
    plat::testing::setModalHandler([&](TForm*) {
        dialog.SetModalResult(mrOk);
        Application->Terminate();
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
}

TEST_F(TerminateTest, ADialogOpenedAfterTheRequestDoesNotWaitForAnyone)
{
    TForm dialog;
    bool shown = false;
    plat::testing::setModalHandler([&](TForm*) { shown = true; });
    Application->Terminate();
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
    EXPECT_FALSE(dialog.Visible());
    plat::testing::processEvents();
    EXPECT_FALSE(shown);
}

// A dialog's modal loop never outlives its window: when the window goes while the loop runs, the
// loop ends as cancelled, and nothing is left running that only its window could end. The same
// form shown modally again from inside its own loop (as a dialog used for several entries is, by a
// handler that runs while it is open) closes both showings with its window; a dialog hidden while
// its loop runs ends it, also when its own close query hides it while keeping it open (its loop is
// not waited in again). Either way the end of the program is not held back.
TEST_F(TerminateTest, ADialogsLoopEndsWithItsWindow)
{
    struct Case {
        const char* name;
        // What happens inside the dialog's loop; sets what the inner showing returned, if any.
        std::function<void(TForm& dialog, int& inner)> meanwhile;
        int inner;  // -1: no inner showing
    };
    const Case cases[] = {
        {"shown again inside its own loop and confirmed there",
         [](TForm& dialog, int& inner) {
             plat::testing::setModalHandler([](TForm* form) { form->SetModalResult(mrOk); });
             inner = dialog.ShowModal();
         },
         mrOk},
        {"shown again inside its own loop and cancelled there",
         [](TForm& dialog, int& inner) {
             plat::testing::setModalHandler([](TForm* form) { form->Close(); });
             inner = dialog.ShowModal();
         },
         mrCancel},
        {"hidden while its loop runs", [](TForm& dialog, int&) { dialog.Hide(); }, -1},
        {"hidden by its own close query, which keeps it open",
         [](TForm& dialog, int&) {
             dialog.OnCloseQuery = [&dialog](TObject*, bool& canClose) {
                 dialog.Hide();
                 canClose = false;
             };
             dialog.SetModalResult(mrOk);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm dialog;
        int closes = 0;
        dialog.OnClose = [&](TObject*, TCloseAction&) { ++closes; };
        int inner = -1;
        plat::testing::setModalHandler([&](TForm*) { c.meanwhile(dialog, inner); });
        // Should the outer loop run on, nothing of the program could end it: the test ends it
        // itself, as a failure.
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&] {
            ADD_FAILURE() << "the dialog's loop outlived its window";
            QCoreApplication::exit(1);
        });
        rescue.start(5000);
        const int outer = dialog.ShowModal();
        rescue.stop();
        EXPECT_EQ(outer, mrCancel);
        EXPECT_EQ(inner, c.inner);
        EXPECT_FALSE(dialog.IsModal());
        EXPECT_FALSE(dialog.Visible());
        EXPECT_FALSE(dialog.widget()->isVisible());
        // Its close handler ran once, for the showing that was answered; a hidden dialog was not
        // closed by anyone.
        EXPECT_EQ(closes, c.inner == -1 ? 0 : 1);
        plat::testing::setModalHandler(nullptr);
    }
    // The end of the program comes as asked.
    TForm last;
    plat::testing::setModalHandler([](TForm*) { Application->Terminate(); });
    EXPECT_EQ(last.ShowModal(), mrCancel);
}

// A window the toolkit counts as active hands the keys back when it hides, also where no window
// system tells which window has the keys (its input focus may already be elsewhere): the window
// left becomes active again.
TEST(KeysHandedBackOnHide, TheWindowLeftBecomesActive)
{
    TForm first, second;
    first.Show();
    second.Show();
    ASSERT_TRUE(plat::testing::waitUntil([&] { return second.widget()->isActiveWindow(); }));
    second.Hide();
    EXPECT_TRUE(plat::testing::waitUntil([&] { return first.widget()->isActiveWindow(); }))
        << "the window left never became active";
    first.Hide();
}

// Owned components go with their owner, the last taken first, so that a later one may still use
// an earlier one while it goes.
TEST(ComponentOwnership, OwnedComponentsGoWithTheOwnerLastTakenFirst)
{
    struct Probe : TComponent {
        Probe(std::vector<String>& log, String name) : log_(log) { Name = std::move(name); }
        ~Probe() override { log_.push_back(Name); }
        std::vector<String>& log_;
    };
    std::vector<String> gone;
    {
        TDataModule owner;
        owner.Own(new Probe(gone, u"client"));
        owner.Own(new Probe(gone, u"request"));
        EXPECT_TRUE(gone.empty());
    }
    EXPECT_EQ(gone, (std::vector<String>{u"request", u"client"}));
}

}  // namespace
