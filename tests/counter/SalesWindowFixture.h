#pragma once
// The sales window of a whole program, with the helpers its tests share: shaped menus, key
// presses into the window, and a watch on the keys that the grids' handler leaves unconsumed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoggedInFixture.h"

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

using testfx::columnTexts;

class SalesWindowFixture : public testfx::LoggedInFixture {
protected:
    void SetUp() override
    {
        LoggedInFixture::SetUp();
        // Report windows and dialogs close at once and are remembered.
        recordDialogs([](TForm* form) { form->SetModalResult(mrOk); });
        // Questions are answered No, so that F9 never logs out unless a test wants it to.
        answerQuestions(mrNo);
    }

    // Puts the selection and the focus where a cashier would have them; the other grid keeps its
    // selection.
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
        forget();
        unconsumed.clear();
    }

    std::vector<uint16_t> unconsumed;
};

}  // namespace salesfx
