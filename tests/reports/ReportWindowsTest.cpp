// What the three report windows share: a reply that comes after the window has closed.

#include "ReportFixture.h"

namespace {

using namespace reportfx;

class LateReplyTest : public ReportFixture { };

TEST_F(LateReplyTest, AReplyOrFailureForAClosedWindowChangesNothingAndShowsNothing)
{
    struct Window {
        const char* name;
        TForm* form;
        std::string endpoint;
        TStringGrid* grid;
        const std::unique_ptr<TJSONValue>* data;
    };
    const Window windows[] = {
        {"F3", F3_Form, "getF3.php", F3_Form->StringGrid1, &RESTDataModule->f3Data},
        {"F5", F5_Form, "getF5_new.php", F5_Form->StringGrid1, &RESTDataModule->f5Data},
        {"F6", F6_Form, "getF6.php", F6_Form->StringGrid1, &RESTDataModule->f6Data},
    };
    struct Late {
        const char* name;
        SimOverride answer;
    };
    const Late answers[] = {
        {"a table", simAnswer(200, R"([["x","y","z","1","2","3","4","5","6","7","8","9"]])")},
        {"no table", simAnswer(200, "x")},
        {"a refusal", simAnswer(404, "")},
        {"a server failure", simAnswer(500, "")},
        {"a dropped connection", simDropped()},
    };
    for (const Window& w : windows)
        for (const Late& late : answers) {
            const std::string what = std::string(w.name) + ", " + late.name;
            sim->clearOverride(w.endpoint);
            open(w.form);
            w.form->Close();
            const std::vector<String> before = columnTexts(w.grid, 0);
            ASSERT_FALSE(before.empty()) << what;
            const TJSONValue* stored = w.data->get();
            forget();

            SimOverride slow = late.answer;
            slow.delayMs = 700;
            sim->setOverride(w.endpoint, slow);
            onModal = [&](TForm* form) {
                ASSERT_EQ(form, w.form) << what;
                ASSERT_TRUE(sim->waitForRequests(w.endpoint, 1, 5000)) << what;
                plat::testing::pressKey(vkEscape, 0, 0, form);
            };
            w.form->ShowModal();
            onModal = nullptr;
            ASSERT_TRUE(testfx::settle()) << what;

            EXPECT_TRUE(testfx::boxTexts().empty()) << what << ": " << testfx::utf8(testfx::boxTexts().front());
            EXPECT_EQ(columnTexts(w.grid, 0), before) << what;
            EXPECT_EQ(w.data->get(), stored) << what << ": the stored reply was replaced";
            EXPECT_FALSE(w.form->Visible()) << what;
            EXPECT_EQ(MainForm->ScaledLayout1->Opacity(), 1.0f) << what;
        }
}

}  // namespace
