#include "platform/ui/Forms.h"

#include "platform/ui/Testing.h"

#include <QTimer>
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
