#include "platform/ui/Grids.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>

#include <functional>
#include <map>
#include <memory>

#include "platform/ui/Testing.h"

namespace {

// A shown window with a grid whose second column draws a mark that it reads from a hidden third
// column, as the order grids draw the tea discount's factor beside a price: a change of the hidden
// cell alone repaints nothing that shows it, so the grid's own repaint has to.
class GridRepaint : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm>();
        form->SetClientSize(400, 300);
        layout = new TScaledLayout(form.get());
        layout->SetAlign(TAlignLayout::Client);
        layout->OriginalWidth = 400;
        layout->OriginalHeight = 300;
        grid = new TStringGrid(layout);
        grid->SetBounds(10, 10, 380, 200);
        grid->AddColumn(u"name", u"name", 150, true);
        grid->AddColumn(u"price", u"price", 150, true);
        grid->AddColumn(u"factor", u"factor", 0, false);
        grid->SetRowCount(3);
        for (int row = 0; row < 3; ++row) {
            grid->SetCells(0, row, u"tea");
            grid->SetCells(1, row, u"300");
        }
        grid->OnDrawColumnCell = [this](TObject*, TCanvas&, TStringColumn* column, const TRectF&, int row,
                                        const String&) {
            if (column->Index == 1)
                markPainted[row] = grid->Cells(2, row);
        };
        form->Show();
        ASSERT_TRUE(plat::testing::waitUntil([this] { return markPainted.size() == 3; }, 2000)) << "first paint";
    }

    void TearDown() override { form->Hide(); }

    std::unique_ptr<TForm> form;
    TScaledLayout* layout = nullptr;
    TStringGrid* grid = nullptr;
    std::map<int, String> markPainted;  // row: the mark that the price cell last painted
};

TEST_F(GridRepaint, RepaintAndInvalidatePaintTheCellsAgain)
{
    const struct Case {
        const char* what;
        std::function<void(TStringGrid*)> repaint;
    } cases[] = {
        {"Repaint", [](TStringGrid* g) { g->Repaint(); }},
        {"Invalidate", [](TStringGrid* g) { g->Invalidate(); }},
    };
    for (const Case& c : cases) {
        for (const String& mark : {String(u"0.85"), String(u"")}) {
            for (int row = 0; row < 3; ++row)
                grid->SetCells(2, row, mark);
            c.repaint(grid);
            EXPECT_TRUE(plat::testing::waitUntil(
                [&] {
                    for (int row = 0; row < 3; ++row)
                        if (markPainted[row] != mark)
                            return false;
                    return true;
                },
                2000))
                << c.what << " with the mark \"" << UTF8Encode(mark) << "\"";
        }
    }
}

// The horizontal extent of the dark pixels in a rectangle of the image: -1 and -1 when none.
std::pair<int, int> darkSpan(const QImage& image, const QRect& area)
{
    int left = -1, right = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 100) {
                left = left < 0 ? x : left;
                right = x;
                break;
            }
    return {left, right};
}

// A layout stretched twice as much across as down (a window drawn for 4:3 on a wide screen):
// the grid's texts, its own, its header's and those a paint handler writes, keep their
// proportions, as the labels do, at the vertical scale.
TEST(GridTexts, KeepTheirProportionsOnALayoutStretchedAcross)
{
    TForm form;
    form.SetClientSize(800, 300);
    auto* layout = new TScaledLayout(&form);
    layout->SetAlign(TAlignLayout::Client);
    layout->OriginalWidth = 400;
    layout->OriginalHeight = 300;
    auto* grid = new TStringGrid(layout);
    grid->SetBounds(10, 10, 380, 200);
    grid->SetOptions(TGridOption::Header | TGridOption::ColLines | TGridOption::RowLines);
    grid->AddColumn(u"own", u"8888", 150, true, TTextAlign::Leading);
    grid->AddColumn(u"handler", u"8888", 150, true, TTextAlign::Leading);
    grid->SetRowCount(1);
    grid->SetCells(0, 0, u"8888");
    grid->SetCells(1, 0, u"8888");
    grid->OnDrawColumnCell = [](TObject*, TCanvas& canvas, TStringColumn* column, const TRectF& bounds, int,
                                const String& value) {
        if (column->Index != 1)
            return;
        canvas.FillColor = TAlphaColors::Black;
        canvas.FillText(bounds, value, false, 1, TTextAlign::Leading, TTextAlign::Center);
    };
    form.Show();
    ASSERT_TRUE(plat::testing::waitUntil([&] { return layout->PixelHeight() == 300; }, 2000));

    auto* view = static_cast<QTableWidget*>(grid->widget());
    QFont font = view->font();
    font.setPixelSize(12);
    const double natural = QFontMetricsF(font).horizontalAdvance(QStringLiteral("8888"));
    const QImage cells = view->viewport()->grab().toImage();
    const QImage header = view->horizontalHeader()->grab().toImage();
    for (int col = 0; col < 2; ++col) {
        const QRect cell = view->visualRect(view->model()->index(0, col));
        const auto [left, right] = darkSpan(cells, cell.adjusted(1, 1, -1, -1));
        ASSERT_GE(left, 0) << "column " << col << " shows nothing";
        EXPECT_LE(right - left + 1, natural * 1.25) << "column " << col << " is stretched";
        EXPECT_GE(right - left + 1, natural * 0.75) << "column " << col;
        EXPECT_EQ(plat::testing::shownCell(grid, col, 0).text, u"8888");
        const int sectionLeft = view->horizontalHeader()->sectionViewportPosition(col);
        const QRect section(sectionLeft + 1, 1, view->horizontalHeader()->sectionSize(col) - 2, header.height() - 2);
        const auto [headerLeft, headerRight] = darkSpan(header, section);
        ASSERT_GE(headerLeft, 0) << "header " << col << " shows nothing";
        EXPECT_LE(headerRight - headerLeft + 1, natural * 1.25) << "header " << col << " is stretched";
    }
    form.Hide();
}

}  // namespace
