#include "platform/ui/Grids.h"

#include <gtest/gtest.h>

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

}  // namespace
