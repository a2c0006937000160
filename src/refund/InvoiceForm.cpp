// The invoice dialog: fills itself from the invoice document at every showing and hands the
// cashier's choice back as its modal result.

#include "refund/InvoiceForm.h"

#include "counter/InputNum.h"
#include "counter/Main.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "refund/InvoiceView.h"
#include "services/DM.h"
#include "services/ModalResults.h"
#include "services/Placement.h"

TInvoiceForm* InvoiceForm = nullptr;

TInvoiceForm::TInvoiceForm()
{
    createComponents();
}

void TInvoiceForm::offer(TButton* button, TLabel* hint, bool offered)
{
    button->SetEnabled(offered);
    button->SetVisible(offered);
    hint->SetVisible(offered);
}

void TInvoiceForm::FormShow(TObject*)
{
    // Nothing of an earlier showing acts in this one: neither its offers nor its timer, also
    // during the moment a mismatch is on screen and for another invoice.
    ++showings;
    Timer1->SetEnabled(false);
    refundMode = false;
    offer(btnOK, labOK, false);
    offer(btnP, labP, false);
    offer(btnQ, labQ, false);

    showOverSalesWindow(this, ScaledLayout1, 550, 322);
    dimSalesWindow();
    ScaledLayout1->SetVisible(true);
    SetCaption(u"發票明細");
    const InvoiceView view = describeInvoice(invoiceJson.get());
    if (view.mode == InvoiceMode::none)
        return;
    showView(view);
    if (view.mode == InvoiceMode::mismatch) {
        ScaledLayout1->SetVisible(false);
        // The message stands over the emptied dialog, so it waits until the dialog is on screen;
        // a showing that ended meanwhile, or a later one, is left alone.
        const unsigned showing = showings;
        TThread::ForceQueue([this, showing] {
            if (showing != showings || !IsModal())
                return;
            MainForm->showInfo(u"隨機碼不符，無法退票");
            Timer1->SetInterval(300);
            Timer1->SetEnabled(true);
        });
        return;
    }
    refundMode = view.offerRefund;
    SetCaption(view.caption);
    offer(btnOK, labOK, view.offerRefund);
    offer(btnP, labP, view.offerReprint);
    offer(btnQ, labQ, view.offerCardChange);
}

void TInvoiceForm::showView(const InvoiceView& view)
{
    lvInvNo->SetText(view.invNo);
    labSN_Carrier->SetText(view.buyerCaption);
    lvSN_Carrier->SetText(view.buyer);
    lvDateTime->SetText(view.dateTime);
    lvSite_User->SetText(view.siteUser);
    lvRND->SetText(view.rnd);
    lvTotal->SetText(view.total);
    lvCrType->SetText(view.paymentKind);
    lvIsBack->SetVisible(view.refunded);
    lvBkDetail->SetVisible(view.refunded);
    lvBkDetail->SetText(view.refundDetail);

    StringGrid1->SetRowCount(0);
    StringGrid1->SetRowCount(static_cast<int>(view.items.size()));
    for (size_t i = 0; i < view.items.size(); ++i) {
        const InvoiceItemRow& item = view.items[i];
        if (!item.written)
            continue;
        const int row = static_cast<int>(i);
        StringGrid1->SetCells(0, row, item.name);
        StringGrid1->SetCells(1, row, item.price);
        StringGrid1->SetCells(2, row, item.count);
        StringGrid1->SetCells(3, row, item.amount);
    }
}

void TInvoiceForm::FormClose(TObject*, TCloseAction&)
{
    undimSalesWindow();
}

void TInvoiceForm::FormKeyDown(TObject*, uint16_t& Key, char16_t& KeyChar, TShiftState)
{
    const char16_t typed = KeyChar >= u'a' && KeyChar <= u'z' ? static_cast<char16_t>(KeyChar - u'a' + u'A') : KeyChar;
    if (btnQ->Enabled() && typed == u'Q')
        SetModalResult(mrChangeToCard);
    else if (btnP->Enabled() && typed == u'P')
        SetModalResult(mrReprint);
    else if (Key == vkReturn && refundMode)
        SetModalResult(mrOk);
    else if (Key == vkEscape)
        SetModalResult(mrCancel);
}

void TInvoiceForm::Timer1Timer(TObject*)
{
    Timer1->SetEnabled(false);
    SetModalResult(mrClosedByItself);
}

void TInvoiceForm::ScaledLayout1Resized(TObject*)
{
    repaintLater(this);
}

void TInvoiceForm::Label1DblClick(TObject*)
{
    if (!InputNum->ask(u"輸入解鎖密碼", u"解鎖密碼", u"請輸入8位數字", true, u""))
        return;
    // Without a code from the login reply nothing unlocks: an empty entry must not open the
    // reprint to anyone.
    const String expected = GetValueStr(RESTDataModule->loginInfo.get(), u"secret", u"");
    if (expected.empty() || InputNum->edtNumber->Text() != expected) {
        ShowMessage(u"密碼錯誤");
        return;
    }
    offer(btnP, labP, true);
}
