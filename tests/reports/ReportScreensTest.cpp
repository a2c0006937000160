// The report windows as the screens of the counters show them: with the sales window filling a
// small or a large screen, under a window manager (whose frame takes rows from the sales window's
// layout) and without one.

#include <QHeaderView>
#include <QImage>
#include <QTableView>
#include <cmath>

#include "ReportFixture.h"

namespace {

using namespace reportfx;

class ReportScreens : public ReportOnScreen {
protected:
    // Every text of the grid's rows as the window draws it: whole, and at its font size scaled as
    // the window is (drawn smaller only where the text would not fit at it).
    void expectRowsWhole(TForm* form, TStringGrid* grid, float designFontSize, const char* window)
    {
        plat::testing::paintNow(form);
        const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
        int texts = 0;
        for (int row = 0; row < grid->RowCount(); ++row)
            for (int col = 0; col < grid->ColumnCount(); ++col) {
                const String text = grid->Cells(col, row);
                if (text.empty() || !grid->Columns(col)->Visible || grid->Columns(col)->Width <= 0)
                    continue;
                ++texts;
                const auto shown = plat::testing::shownCell(grid, col, row);
                const std::string where = std::string(window) + " row " + std::to_string(row) + " column " +
                    std::to_string(col) + " \"" + UTF8Encode(text) + "\"";
                EXPECT_EQ(shown.text, text) << where << " shows \"" << UTF8Encode(shown.text) << "\"";
                EXPECT_FALSE(shown.cut) << where << " is cut";
                EXPECT_LE(shown.pixelSize, designFontSize * scale + 0.01f) << where;
                EXPECT_GE(shown.pixelSize, designFontSize * scale * 0.6f - 0.01f) << where;
            }
        EXPECT_GT(texts, 0) << window;
    }

    // Every header of the grid shows its text: dark ink inside its own section, as wide as the
    // text nearly is at the grid's scale.
    void expectHeadersShown(TStringGrid* grid, const char* window)
    {
        auto* view = static_cast<QTableView*>(grid->widget());
        QHeaderView* header = view->horizontalHeader();
        if (!header->isVisible())
            return;
        const QImage image = header->grab().toImage();
        const float scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
        for (int col = 0; col < grid->ColumnCount(); ++col) {
            if (view->isColumnHidden(col) || grid->Columns(col)->Header.empty())
                continue;
            const int left = header->sectionViewportPosition(col), width = header->sectionSize(col);
            int inkLeft = -1, inkRight = -1;
            for (int x = left + 1; x < left + width - 1; ++x)
                for (int y = 2; y < image.height() - 2; ++y)
                    if (qGray(image.pixel(x, y)) < 100) {
                        inkLeft = inkLeft < 0 ? x : inkLeft;
                        inkRight = x;
                        break;
                    }
            const std::string what = std::string(window) + " header " + UTF8Encode(grid->Columns(col)->Header);
            ASSERT_GE(inkLeft, 0) << what << " shows nothing";
            // Each character of the headers is at least half the font size wide.
            const float least = static_cast<float>(grid->Columns(col)->Header.size()) * 6 * scale * 0.6f;
            EXPECT_GE(inkRight - inkLeft + 1, least) << what;
        }
    }
};

// Both print states, a carrier code, a buyer number, and the remarks that the backend and the
// change to card payment write: the longest reads "刷卡:5566 已退票".
const char* const kTodaysInvoices = R"([
  ["09:01","QQ12345678","12348135","","1,200","71","成功","刷卡:5566 已退票"],
  ["09:02","QQ12345679","","/ABC9XY1","500","1001","失敗","匯款 已退票"],
  ["23:59","WW87654321","99999999","/+-.ZZZ9","-12345","9999","成功","刷卡:4321"]
])";

TEST_P(ReportScreens, EveryRowOfTheReportsShowsWhole)
{
    sim->setOverride("getF3.php", simAnswer(200, kTodaysInvoices));
    open(F3_Form);
    ASSERT_EQ(F3_Form->StringGrid1->RowCount(), 3);
    expectRowsWhole(F3_Form, F3_Form->StringGrid1, 12, "F3");
    expectHeadersShown(F3_Form->StringGrid1, "F3");
    // The print record's write into the selected row shows as whole as the reply's texts.
    F3_Form->StringGrid1->SetCells(7, 1, F3_Form->StringGrid1->Cells(7, 1) + u"刷卡:1234");
    expectRowsWhole(F3_Form, F3_Form->StringGrid1, 12, "F3 after a write");
    F3_Form->Close();

    sim->setOverride("getF5_new.php", simAnswer(200, R"([
      [{"invno":"QQ12345678","sn":"12348135","total":"1,234,567"},{"invno":"WW87654321","sn":"ERR","total":-12345}],
      [{"invno":"QQ12345679","sn":"99999999","total":500}],
      [], [{"total":"-300"}]
    ])"));
    open(F5_Form);
    for (TStringGrid* grid : {F5_Form->StringGrid1, F5_Form->StringGrid2, F5_Form->StringGrid4}) {
        expectRowsWhole(F5_Form, grid, 12, "F5");
        expectHeadersShown(grid, "F5");
    }
    F5_Form->Close();

    sim->setOverride("getF6.php", simAnswer(200, R"([
      ["付","款","門票人數","","","","","","車輛","商品","發票","銷售"],
      ["方","式","全票","半票","優待","團體","敬老","免費","台數","件數","張數","金額"],
      ["現","金","1,234","56","0","120","9","2","15","3","1,260","1,234,567"],
      ["合","計","12,345","56","0","120","9","2","15","3","1,260","12,345,678"]
    ])"));
    open(F6_Form);
    expectRowsWhole(F6_Form, F6_Form->StringGrid1, 12, "F6");
}

// A report whose first request fails stands over the sales window at its design size scaled as
// every dialog is, beside its message, and shows no figure that no reply gave.
TEST_P(ReportScreens, AReportWhoseRequestFailedStandsOverTheSalesWindow)
{
    struct Window {
        const char* name;
        TForm* form;
        TScaledLayout* layout;
        std::string endpoint;
        float width, height;
        int lowered;
        std::vector<TLabel*> figures;
    };
    const Window windows[] = {
        {"F3", F3_Form, F3_Form->ScaledLayout1, "getF3.php", 670, 500, 0, {F3_Form->lvTotal}},
        {"F5",
         F5_Form,
         F5_Form->ScaledLayout1,
         "getF5_new.php",
         670,
         534,
         10,
         {F5_Form->lvSum1, F5_Form->lvSum2, F5_Form->lvSum3, F5_Form->lvSum4, F5_Form->lvCashTot,
          F5_Form->lvCreditTot}},
        {"F6", F6_Form, F6_Form->ScaledLayout1, "getF6.php", 670, 400, 0, {}},
    };
    const struct Failure {
        const char* name;
        SimOverride answer;
        String message;
    } failures[] = {
        {"no answer", simDropped(), u"連線錯誤或逾時"},
        {"a server failure", simAnswer(500, ""), u"連線錯誤或逾時"},
    };
    for (const Failure& failure : failures)
        for (const Window& w : windows) {
            const std::string what = std::string(w.name) + " with " + failure.name;
            sim->setOverride(w.endpoint, failure.answer);
            plat::testing::clearBoxes();
            open(w.form);
            ASSERT_EQ(plat::testing::boxes().size(), 1u) << what;
            EXPECT_EQ(plat::testing::boxes()[0].text, failure.message) << what;
            const auto [width, height] = scaledSize(w.width, w.height);
            EXPECT_EQ(w.form->ClientWidth(), width) << what;
            EXPECT_EQ(w.form->ClientHeight(), height) << what;
            EXPECT_FLOAT_EQ(w.layout->OriginalWidth, w.width) << what;
            EXPECT_FLOAT_EQ(w.layout->OriginalHeight, w.height) << what;
            expectCentred(w.form, w.lowered);
            for (TLabel* figure : w.figures)
                EXPECT_EQ(figure->Text(), u"") << what << ": " << UTF8Encode(figure->Name);
            w.form->Close();
        }

    // Filled, the window takes the size its reply gives it; a later failure leaves it there.
    sim->clearOverrides();
    open(F3_Form);
    EXPECT_FLOAT_EQ(F3_Form->ScaledLayout1->OriginalHeight, 495);
    const auto [width, height] = scaledSize(670, 495);
    EXPECT_EQ(F3_Form->ClientWidth(), width);
    EXPECT_EQ(F3_Form->ClientHeight(), height);
    const String total = F3_Form->lvTotal->Text();
    EXPECT_NE(total, u"");
    F3_Form->Close();
    sim->setOverride("getF3.php", simDropped());
    open(F3_Form);
    EXPECT_EQ(F3_Form->ClientWidth(), width);
    EXPECT_EQ(F3_Form->ClientHeight(), height);
    expectCentred(F3_Form, 0);
    EXPECT_EQ(F3_Form->lvTotal->Text(), total) << "the last reply's total stays";
}

INSTANTIATE_TEST_SUITE_P(Screens, ReportScreens, ::testing::ValuesIn(testfx::kCounterScreens),
                         [](const auto& info) { return testfx::counterScreenName(info.param); });

}  // namespace
