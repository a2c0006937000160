#include "counter/PaymentDialog.h"

#include "counter/Main.h"
#include "services/Placement.h"

void PaymentDialog::FormShow(TObject*)
{
    // Raised a little, so that the totals of the sales window stay in sight below it; the
    // cashier reads the order while taking the payment, so the window is not dimmed.
    showOverSalesWindow(this, ScaledLayout1, 550, shownHeight_, raisedBy_);
    undimSalesWindow();
}

void PaymentDialog::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void PaymentDialog::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}

uint16_t PaymentDialog::takeKey(uint16_t& Key, char16_t& KeyChar)
{
    const uint16_t key = Key;
    Key = 0;
    KeyChar = 0;
    return key;
}
