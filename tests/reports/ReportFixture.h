#pragma once
// A logged-in program for the report windows: the seeded cashier 1001 of the first site, message
// boxes answered and recorded, modal dialogs (the invoice dialog) closed at once and remembered.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoggedInFixture.h"

namespace reportfx {

using testfx::columnTexts;

// The client size of a window designed at width x height over the sales window: the design size
// times its layout's height over 600, the fractions dropped.
inline std::pair<int, int> scaledSize(float width, float height)
{
    const double scale = static_cast<float>(MainForm->ScaledLayout1->PixelHeight()) / 600.0f;
    return {static_cast<int>(scale * width), static_cast<int>(scale * height)};
}

// Centred over the sales window, lowered by the pixels given. The offscreen platform adds a
// window frame of 2 pixels once a window has been shown, so its outer size may have grown by 4
// since it was placed.
inline void expectCentred(TForm* form, int lowered)
{
    EXPECT_NEAR(form->FormLeft(), MainForm->FormLeft() + (MainForm->FormWidth() - form->FormWidth()) / 2, 2);
    EXPECT_NEAR(form->FormTop(), MainForm->FormTop() + (MainForm->FormHeight() - form->FormHeight()) / 2 + lowered, 2);
}

class ReportFixture : public testfx::LoggedInFixture {
protected:
    struct Cashier {
        String uid, pass;
    };
    // The seeded cashier of the first site, unless the test's site is another.
    virtual Cashier cashier() const { return {u"1001", u"1234"}; }

    void SetUp() override
    {
        LoggedInFixture::SetUp();
        recordDialogs([this](TForm* form) {
            if (form == InvoiceForm)
                opened.push_back(GetValueStr(InvoiceForm->invoiceJson.get(), u"InvNo", u"?"));
            if (onModal)
                onModal(form);
            else
                form->SetModalResult(mrCancel);
        });
        const Cashier who = cashier();
        login(who.uid, who.pass);
        if (HasFatalFailure())
            return;
        forget();
    }

    void TearDown() override
    {
        for (TForm* f : {static_cast<TForm*>(F3_Form), static_cast<TForm*>(F5_Form), static_cast<TForm*>(F6_Form)})
            if (f && f->Visible())
                f->Close();
        LoggedInFixture::TearDown();
    }

    void forget() override
    {
        LoggedInFixture::forget();
        opened.clear();
    }

    // Shows a report window as the sales window does, without its modal loop, and waits for
    // its request to be answered.
    void open(TForm* form)
    {
        form->Show();
        ASSERT_TRUE(testfx::settle());
    }

    std::vector<std::string> requestedPaths(const std::string& endpoint)
    {
        std::vector<std::string> paths;
        for (const auto& r : sim->requests(endpoint))
            paths.push_back(r.rawPath);
        return paths;
    }

    std::vector<String> opened;  // invoice numbers the invoice dialog showed
    std::function<void(TForm*)> onModal;
};

using testfx::CounterScreen;

// The report windows over a sales window that fills the screen given, as it does at the counter.
class ReportOnScreen : public ReportFixture, public ::testing::WithParamInterface<CounterScreen> {
protected:
    void SetUp() override
    {
        plat::testing::overrideScreenSize(GetParam().width, GetParam().height);
        ReportFixture::SetUp();
        if (HasFatalFailure())
            return;
        const int height = GetParam().salesLayoutHeight();
        MainForm->SetClientSize(GetParam().width, height);
        ASSERT_TRUE(
            plat::testing::waitUntil([height] { return MainForm->ScaledLayout1->PixelHeight() == height; }, 2000));
    }
    void TearDown() override
    {
        ReportFixture::TearDown();
        plat::testing::overrideScreenSize(0, 0);
    }
};

}  // namespace reportfx
