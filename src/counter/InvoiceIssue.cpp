// The cash and card sale: the payment dialogs, and the invoice document built from the order.

#include "counter/F1_Form.h"
#include "counter/F2_Form.h"
#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "counter/SalesRules.h"
#include "printing/Receipt.h"
#include "services/DM.h"
#include "services/ModalResults.h"

std::shared_ptr<SaleCall> TMainForm::beginSaleCall()
{
    return std::make_shared<SaleCall>(saleCalls);
}

void TMainForm::setBusy(bool busy)
{
    // Every call switches the indicator on once and off once, so a count tells whether any call
    // of this window or its dialogs is still in flight.
    busyCalls += busy ? 1 : -1;
    const bool shown = busyCalls > 0;
    AniIndicator1->SetVisible(shown);
    AniIndicator1->SetEnabled(shown);
}

void TMainForm::fillPaymentDialog(PaymentDialog* dialog)
{
    dialog->lvInvNo->SetText(currentInvNo);
    // One buyer field: the business number before the carrier before the donation code.
    if (!edtSN->Text().empty()) {
        dialog->labSN_Carrier->SetText(u"統一編號");
        dialog->lvSN_Carrier->SetText(edtSN->Text());
    } else if (!edtCarrier->Text().empty()) {
        dialog->labSN_Carrier->SetText(u"載具條碼");
        dialog->lvSN_Carrier->SetText(edtCarrier->Text());
    } else if (!edtDonation->Text().empty()) {
        dialog->labSN_Carrier->SetText(u"愛心捐贈");
        dialog->lvSN_Carrier->SetText(edtDonation->Text());
    } else {
        dialog->labSN_Carrier->SetText(u"統一編號");
        dialog->lvSN_Carrier->SetText(edtSN->Text());
    }
    dialog->lvCount->SetText(edtCount->Text());
    // The plain whole number, since the cash dialog computes the change from it.
    dialog->lvAR->SetText(edtTotal->Text());
}

void TMainForm::doF1()
{
    if (labTotalCount->Text() == u"0") {
        showInfo(u"尚未選擇任何票種");
    } else if (labTotalAmount->Text() == u"0") {
        issueInvoice(0, u"0000");  // free admissions need no payment
    } else {
        fillPaymentDialog(F1_Form);
        F1_Form->SetCaption(u"現金列印");
        F1_Form->lvCash->SetText(u"");
        F1_Form->lvChange->SetText(u"");
        const int result = F1_Form->ShowModal();
        if (result == mrOk)
            issueInvoice(0, u"0000");
        else if (result == mrSwitchPayment)
            runKeyCommand(vkF2, 0, false);  // through the table, which knows what F2 waits for
    }
    focusSelectedGrid();
}

void TMainForm::doF2()
{
    if (labTotalCount->Text() == u"0") {
        showInfo(u"尚未選擇任何票種");
    } else if (labTotalAmount->Text() == u"0") {
        showInfo(u"免費票列印請按F1");
    } else {
        fillPaymentDialog(F2_Form);
        F2_Form->lvCardNo->SetText(u"");
        F2_Form->SetCaption(u"刷卡列印");
        const int result = F2_Form->ShowModal();
        if (result == mrOk)
            issueInvoice(1, F2_Form->lvCardNo->Text());
        else if (result == mrSwitchPayment)
            runKeyCommand(vkF1, 0, false);
    }
    focusSelectedGrid();
}

void TMainForm::issueInvoice(int credit, const String& cardNo)
{
    TRESTDataModule* dm = RESTDataModule;
    const auto invoice = std::make_shared<TJSONObject>();
    dm->invoiceData = invoice;

    SaleInvoice sale;
    sale.total = StrToIntDef(edtTotal->Text(), 0);
    sale.invNo = sale.total != 0 ? currentInvNo : kFreeInvNo;
    if (sale.total == 0 && credit == 1) {
        invoice->AddPair(u"InvNo", sale.invNo);
        showInfo(u"免費票列印請按F1");
        return;
    }
    sale.sn = edtSN->Text();
    sale.carrier = edtCarrier->Text();
    sale.donation = edtDonation->Text();
    sale.credit = credit;
    sale.cardNo = cardNo;
    sale.uid = labUID->Text();
    sale.site = labSite->Text();
    sale.rnd = randomCode();
    for (TStringGrid* grid : {StringGrid1, StringGrid2})
        for (int row = 0; row < grid->RowCount(); ++row)
            sale.rows.push_back({grid->Cells(orderName, row), grid->Cells(orderUnitPrice, row),
                                 grid->Cells(orderCount, row), grid->Cells(orderKindId, row),
                                 grid->Cells(orderFactor, row)});
    appendSaleInvoice(*invoice, sale);
    saveInvoice(invoice);
}
