// What the report windows share: a reply that comes after the window has closed, and texts that
// a cashier reads whole on the small screen and on the large ones.

#include <QFontMetricsF>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <ctime>

#include "ReportFixture.h"

namespace {

using namespace reportfx;

class ReportDateTest : public ReportFixture { };

// Today's date, as a report's caption names it.
std::string today()
{
    return testfx::localNow().substr(0, 10);
}

// A report opened at once after the login, before the sales window's clock has ticked, names
// today in its caption, as one opened later does; and its request goes out.
TEST_F(ReportDateTest, AReportOpenedAtOnceCarriesTodaysDate)
{
    struct Window {
        TForm* form;
        String caption;
        std::string endpoint;
    };
    const Window windows[] = {
        {F3_Form, u"本日發票明細 ", "getF3.php"},
        {F5_Form, u"銷售發票統計 ", "getF5_new.php"},
        {F6_Form, u"銷售金額統計表 ", "getF6.php"},
    };
    for (const Window& w : windows) {
        const std::string before = today();
        open(w.form);
        const std::string shown = UTF8Encode(w.form->Caption());
        EXPECT_TRUE(shown == UTF8Encode(w.caption) + before || shown == UTF8Encode(w.caption) + today()) << shown;
        EXPECT_EQ(sim->requests(w.endpoint).size(), 1u) << shown;
        w.form->Close();
    }
}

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

// What a cashier reads in the report windows is drawn whole and large enough, on the small screen
// and on the large ones: checked on the windows as they are rendered.

namespace {

using namespace reportfx;

// The pixels of an image that stand out from its background colour, inside a rectangle.
struct Ink {
    int left = -1, right = -1, top = -1, bottom = -1;
    int width() const { return left < 0 ? 0 : right - left + 1; }
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};

Ink inkIn(const QImage& image, const QRect& area, QRgb background)
{
    auto distance = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
    };
    Ink ink;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (distance(image.pixel(x, y), background) > 120) {
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = ink.top < 0 ? y : std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
    return ink;
}

// The sales window fills the screen, as it does at the counter.
using ReportReadability = ReportOnScreen;

TEST_P(ReportReadability, TheFilterButtonsOfTodaysInvoicesShowTheirWholeCaption)
{
    open(F3_Form);
    for (TButton* button : {F3_Form->btnBack, F3_Form->btnCrt}) {
        auto* widget = static_cast<QPushButton*>(button->widget());
        const QImage image = widget->grab().toImage();
        const QRgb face = image.pixel(3, image.height() / 2);
        const Ink ink = inkIn(image, image.rect().adjusted(2, 2, -3, -3), face);
        const std::string name = UTF8Encode(button->Text());
        EXPECT_GE(widget->font().pixelSize(), 10) << name;
        EXPECT_GE(ink.height(), 9) << name;
        EXPECT_GE(ink.left, 3) << name << ": the caption touches the frame";
        EXPECT_LE(ink.right, image.width() - 4) << name << ": the caption touches the frame";
    }
}

TEST_P(ReportReadability, TheSalesAmountTableDrawsItsTextsInTheCellsThemselves)
{
    const char* table = R"([
      ["付","款","門票人數","","","","","","車輛","商品","發票","銷售"],
      ["方","式","全票","半票","優待","團體","敬老","免費","台數","件數","張數","金額"],
      ["合","計","6","1","0","20","0","2","0","0","3","3,380"]
    ])";
    sim->setOverride("getF6.php", simAnswer(200, table));
    open(F6_Form);
    auto* view = static_cast<QTableView*>(F6_Form->StringGrid1->widget());
    const QImage image = view->viewport()->grab().toImage();
    const float scale = F6_Form->ScaledLayout1->childScaleX();
    auto cell = [view](int col, int row) { return view->visualRect(view->model()->index(row, col)); };

    // The group header, one cell wide, is whole: as wide as its text at its font.
    QFont bold = view->font();
    bold.setPixelSize(12);
    bold.setBold(true);
    const double textWidth = QFontMetricsF(bold).horizontalAdvance(QStringLiteral("門票人數")) * scale;
    const QRect group = cell(2, 0).united(cell(7, 0)).adjusted(1, 2, -3, -3);
    const Ink header = inkIn(image, group, image.pixel(group.left() + 1, group.top() + 1));
    EXPECT_GE(header.width(), textWidth - 1 - scale) << "門票人數 is cut: " << header.width() << " of " << textWidth;
    EXPECT_LE(header.right, cell(2, 0).right()) << "門票人數 strays from its cell";

    // 合 at the right end of its cell and 計 at the left end of the next read as one word.
    const QRect total = cell(0, 2).united(cell(1, 2)).adjusted(0, 2, -2, -3);
    const QRect first = cell(0, 2).adjusted(0, 2, 0, -3), second = cell(1, 2).adjusted(0, 2, -2, -3);
    const QRgb fill = image.pixel(total.left() + 1, total.top() + 1);
    const Ink he = inkIn(image, first, fill), ji = inkIn(image, second, fill);
    ASSERT_GT(he.width(), 0);
    ASSERT_GT(ji.width(), 0);
    EXPECT_LE(ji.left - he.right - 1, 2 + 2 * scale) << "a gap between 合 and 計";
    EXPECT_GE(he.height(), 9);
}

INSTANTIATE_TEST_SUITE_P(Screens, ReportReadability,
                         ::testing::Values(CounterScreen{800, 600}, CounterScreen{1280, 1024},
                                           CounterScreen{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
