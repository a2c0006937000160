#pragma once
// The sales window of a whole program, with the helpers its tests share: shaped menus, key
// presses into the window, and a watch on the keys that the grids' handler leaves unconsumed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppFixture.h"

namespace salesfx {

inline SimKind kind(const std::string& id, const std::string& item, const std::string& price, const std::string& cat)
{
    SimKind k;
    k.id = id;
    k.item = item;
    k.price = price;
    k.cat = cat;
    return k;
}

// A page of ordinary admissions with the ids prefix0, prefix1, ...
inline SimMenuPage admissions(const std::string& prefix, int count)
{
    SimMenuPage page;
    for (int i = 0; i < count; ++i)
        page.push_back(kind(prefix + std::to_string(i), "票" + prefix + std::to_string(i), "100", "門票"));
    return page;
}

inline std::vector<String> columnTexts(TStringGrid* grid, int col)
{
    std::vector<String> texts;
    for (int row = 0; row < grid->RowCount(); ++row)
        texts.push_back(grid->Cells(col, row));
    return texts;
}

class SalesWindowFixture : public testfx::AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Report windows and dialogs close at once and are remembered.
        plat::testing::setModalHandler([this](TForm* form) {
            shown.push_back(form);
            form->SetModalResult(mrOk);
        });
        // Questions are answered No, so that F9 never logs out unless a test wants it to.
        plat::testing::setBoxHandler([](const plat::testing::Box& box) {
            return box.kind == plat::testing::BoxKind::Confirmation ? mrNo : plat::testing::answerDefault(box);
        });
    }

    void press(uint16_t key, TShiftState shift = 0) { plat::testing::pressKey(key, 0, shift, MainForm); }

    // Presses a key in the focused grid and waits until every call it started has been answered.
    void command(uint16_t key)
    {
        press(key);
        ASSERT_TRUE(testfx::settle());
    }

    // Puts the selection and the focus where a cashier would have them.
    void selectRow(TStringGrid* grid, int row)
    {
        grid->SetFocus();
        grid->SetSelected(row);
        grid->SetFocus();
    }

    // The window has no key-down handler of its own; one installed here hears exactly the keys
    // that the grids' handler did not consume.
    void watchUnconsumedKeys()
    {
        MainForm->OnKeyDown = [this](TObject*, uint16_t& key, char16_t&, TShiftState) { unconsumed.push_back(key); };
    }

    void forgetEvents()
    {
        shown.clear();
        unconsumed.clear();
        plat::testing::clearBoxes();
        sim->clearLog();
    }

    std::vector<TForm*> shown;
    std::vector<uint16_t> unconsumed;
};

}  // namespace salesfx
