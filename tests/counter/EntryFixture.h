#pragma once
// The sales window after a login, with a small menu of one kind of each sort, and helpers that act
// inside the entry dialogs with real key events.

#include "LoggedInFixture.h"

#include <functional>

namespace entryfx {

// Rows of the first grid (menu page 0).
enum Row { Adult = 0, Free = 1, GuidedFree = 2, Tea = 3, Goods = 4 };

class EntryFixture : public testfx::LoggedInFixture {
protected:
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        auto kind = [](const char* id, const char* item, const char* price, const char* cat) {
            SimKind k;
            k.id = id, k.item = item, k.price = price, k.cat = cat;
            return k;
        };
        const std::vector<SimMenuPage> menu = {
            {kind("01", "全票", "150", "門票"), kind("F01", "免費票", "0", "免費"),
             kind("F06", "導覽免費", "0", "免費"), kind("T01", "紅玉紅茶", "500", "茶葉"),
             kind("G01", "園區導覽手冊", "120", "商品")},
            {kind("16", "小型車", "100", "車輛"), kind("T02", "蜜香紅茶", "45", "茶葉")},
        };
        sim->setMenu("71", menu);
        sim->setMenu("7C", menu);
        recordDialogs([this](TForm* form) {
            if (inDialog)
                inDialog(form);
            else
                form->SetModalResult(mrCancel);
        });
    }

    // The next dialog: types the text into its focused edit and closes it with the key.
    void typeAndPress(const String& text, uint16_t key = vkReturn)
    {
        inDialog = [text, key](TForm* form) {
            plat::testing::typeText(text, form);
            plat::testing::pressKey(key, 0, 0, form);
        };
    }

    std::vector<String> rowCells(TStringGrid* grid, int row)
    {
        std::vector<String> cells;
        for (int col = 0; col < 7; ++col)
            cells.push_back(grid->Cells(col, row));
        return cells;
    }

    std::function<void(TForm*)> inDialog;
};

}  // namespace entryfx
