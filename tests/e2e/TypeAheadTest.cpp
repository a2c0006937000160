// Keys typed ahead, on a real X server under a window manager (a desktop) and on a bare one (a
// kiosk): a barcode scanner, or a quick hand rolling two keys, sends the keys a few milliseconds
// apart, right after the key that opens a dialog, while the dialog is still being shown, or while
// one closes. Each key must go, in its order, to the window that is to hold the keys once it is
// shown: none lost, none reaching a window beneath a dialog. Each road below types its keys at
// such a pace and must end exactly where the same keys typed slowly, one window after the other,
// end.

#include "ProgramFixture.h"

namespace {

using namespace std::chrono_literals;

// A scanner's pace.
constexpr std::chrono::milliseconds kPace = 5ms;

class TypeAhead : public ProgramOnX {
protected:
    TypeAhead() { watchFocus_ = true; }

    void typeAhead(const std::vector<std::string>& keys) { x_->typeAt(keys, kPace); }

    // The keys of the characters of a text, one key each.
    static std::vector<std::string> keysOf(const std::string& text)
    {
        std::vector<std::string> keys;
        for (char c : text)
            keys.emplace_back(1, c);
        return keys;
    }

    static std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> keys;
        for (const auto& part : parts)
            keys.insert(keys.end(), part.begin(), part.end());
        return keys;
    }

    // The body of the one invoice saved, once it is saved.
    std::string savedInvoice()
    {
        waitFor("the sale's save", [&] { return savedInvoices() >= 1; });
        const auto saved = backend_.requests("saveInvoice.php");
        EXPECT_EQ(saved.size(), 1u);
        return saved.front().body;
    }

    // The sales window holds the keys and, once every key typed so far has been handled, is the
    // only window of the program on screen: no key went on to open anything more. The keys are
    // handled in their order, so all of them have been once a key typed after them has: F7 opens
    // the carrier entry only at the sales window, and Esc closes it again.
    void expectOnlySalesWindowSettled()
    {
        expectSales();
        x_->key("F7");
        expectWindow("輸入載具或捐贈碼");
        x_->key("Escape");
        expectSales();
        // A closed window may stand a moment after the sales window took the keys back.
        waitFor("the sales window alone", [&] { return x_->windowsOf(program_->pid()).size() == 1; });
    }

    // A cash sale of what is counted, typed slowly: F1, then Enter in the cash dialog.
    std::string cashSale()
    {
        x_->key("F1");
        expectWindow("現金列印");
        x_->key("Return");
        return savedInvoice();
    }
};

// Tab opens the buyer-number entry; the number and Enter follow at once.
TEST_P(TypeAhead, TheBuyerNumberAfterTab)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        typeAhead(joined({{"Tab"}, keysOf("24536806"), {"Return"}}));
        expectSales();
        EXPECT_NE(cashSale().find(R"("SN":"24536806")"), std::string::npos);
    });
}

// F2 opens the card dialog, Enter its card entry, then the four digits and Enter confirm the sale.
TEST_P(TypeAhead, TheCardDigitsAfterF2AndEnter)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("2");
        typeAhead({"F2", "Return", "1", "2", "3", "4", "Return"});
        const std::string saved = savedInvoice();
        EXPECT_NE(saved.find(R"("CardNo":"1234")"), std::string::npos) << saved;
        EXPECT_NE(saved.find(R"("Credit":"1")"), std::string::npos) << saved;
        expectOnlySalesWindowSettled();
    });
}

// Esc opens the refund entry, and the scanner sends the invoice's barcode (period, number and
// random code) with its Enter.
TEST_P(TypeAhead, AnInvoiceBarcodeAfterEsc)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        typeAhead(joined({{"Escape"}, keysOf("11312QQ123455960417"), {"Return"}}));
        waitFor("the invoice's lookup", [&] { return !backend_.requests("getInvoice.php").empty(); });
        // The looked-up invoice's dialog, which carries the refund entry's title and is the larger.
        expectFocus("the invoice looked up",
                    [this](const XWindowInfo& w) { return w.title == "退票作業" && w.width > screen_.width * 6 / 10; });
        const auto lookups = backend_.requests("getInvoice.php");
        ASSERT_EQ(lookups.size(), 1u);
        EXPECT_EQ(lookups[0].body, R"({"invno":"QQ12345596","rnd":"0417"})");
        x_->key("Escape");
        expectOnlySalesWindowSettled();
    });
}

// F1 opens the cash dialog, F1 in it the cash-received entry; Esc closes that entry and Esc the
// cash dialog, while each is still closing or opening: the second Esc is the cash dialog's, never
// the sales window's (where it would open the refund entry).
TEST_P(TypeAhead, TwoEscapesCloseTheCashDialogsOpenedByTwoF1s)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        typeAhead({"F1", "F1", "Escape", "Escape"});
        expectOnlySalesWindowSettled();
        EXPECT_EQ(savedInvoices(), 0u);
        // The same sale is still there to be paid.
        cashSale();
    });
}

// A message box opening and closing: the donation code typed with its Enter, the Enter that
// confirms the code in the box that comes up, and F1 for the sales window while the box goes.
TEST_P(TypeAhead, TheEnterForTheBoxThatComesUpAndTheKeyAfterIt)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        typeAhead({"F7", "8", "5", "8", "5", "Return", "Return", "F1"});
        expectWindow("現金列印");
        x_->key("Return");
        const std::string saved = savedInvoice();
        EXPECT_NE(saved.find(R"("Donation":"8585")"), std::string::npos) << saved;
    });
}

// A dialog closing: Esc leaves the buyer-number entry that Tab opened, and F1 is the sales
// window's, typed while the entry goes.
TEST_P(TypeAhead, TheKeyAfterTheOneThatClosesADialog)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        countFirstRow("1");
        typeAhead({"Tab", "Escape", "F1"});
        expectWindow("現金列印");
        x_->key("Escape");
        expectOnlySalesWindowSettled();
    });
}

// Keys sent all at once, as a scanner sends a code, reach the program in one read and are handed
// on together: a key that opens or closes a dialog or a box still divides them between the
// windows, in their order. Enter opens the count entry that takes 150 and its Enter, the box that
// asks whether so many are meant takes the next Enter, and F1 is the sales window's; then F1 and
// Esc open and close the cash dialogs, Tab the buyer-number entry that takes the number and its
// Enter, and the last F1 is the sales window's again.
TEST_P(TypeAhead, KeysSentAllAtOnce)
{
    run([&] {
        login("1001", "1234");
        expectMenu();
        x_->typeAt({"Return", "1", "5", "0", "Return", "Return", "F1"}, 0ms);
        expectWindow("現金列印");
        x_->key("Escape");
        expectSales();
        x_->typeAt(joined({{"F1", "F1", "Escape", "Escape", "Tab"}, keysOf("24536806"), {"Return", "F1"}}), 0ms);
        expectWindow("現金列印");
        x_->key("Return");
        const std::string saved = savedInvoice();
        EXPECT_NE(saved.find(R"("count":150,)"), std::string::npos) << saved;
        EXPECT_NE(saved.find(R"("SN":"24536806")"), std::string::npos) << saved;
        expectSales();
    });
}

// Also under a window manager that takes 50 ms over its fallback focus, as openbox does now and
// then on a busy machine: a key typed while a window that holds the focus closes is lost unless the
// program hands the focus on itself, at every such close of every road, not one run in twenty. Under
// fluxbox, which gives the focus on to the root from any window it does not manage and maps the
// windows it is asked for when it gets to them. And under a manager that carries out the
// activation of the window it gave the focus to late, once the focus leaves that window, at once
// then: as the program hands the focus on from a closing window, the manager gives it back to that
// window, just before it unmaps; every moment the focus spends off the program's windows counts
// there, however short.
INSTANTIATE_TEST_SUITE_P(X, TypeAhead,
                         ::testing::Values(Desk(true), Desk(false), Desk(WindowManager::slowFallback),
                                           Desk(WindowManager::fluxbox), Desk(WindowManager::lateActivations)),
                         [](const auto& info) {
                             switch (info.param.manager) {
                             case WindowManager::slowFallback: return "SlowFallbackDesktop";
                             case WindowManager::fluxbox: return "FluxboxDesktop";
                             case WindowManager::lateActivations: return "LateActivationsDesktop";
                             case WindowManager::openbox: return "Desktop";
                             default: return "Kiosk";
                             }
                         });

}  // namespace
