// The sales window's printing: one saved invoice to the receipt printer (or to the debug files),
// the outcome settled with the cashier, and the paper cut.

#include "counter/Main.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "printing/PrinterPort.h"
#include "printing/Receipt.h"
#include "refund/InvoiceForm.h"
#include "services/BackendCall.h"
#include "services/DM.h"
#include "services/JsonHelpers.h"

void TMainForm::printInvoice(std::shared_ptr<TJSONObject> invoice)
{
    int code = PrinterOk;
    bool composed = true;
    String failure;
    // The transfer blocks the window for as long as the line needs (seconds for a long receipt);
    // the cashier sees the window as it is now, the busy indicator among it, until it ends.
    Update();
    try {
        code = printReceipt(invoice.get(), RESTDataModule->config.get());
    } catch (const Exception& e) {
        // Nothing reached the printer, but the invoice is stored already: it takes the way of a
        // failed print, so that the cashier can print it again from the invoice dialog instead
        // of issuing the same sale a second time.
        composed = false;
        failure = e.Message();
    }
    TThread::Synchronize([] { endCallBusy(); });

    if (composed && code == PrinterOk) {
        replacePair(invoice.get(), u"printed", std::make_unique<TJSONBool>(true));
        setPrint(invoice.get());
        return;
    }
    InvoiceForm->invoiceJson = invoice;
    const String question = composed ? printFailureQuestion(code) : printFailureQuestion(failure);
    // No is the default: a receipt wrongly counted as printed loses the invoice dialog's reprint
    // offer, which only the unlock code brings back.
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbNo) == mrYes) {
        replacePair(invoice.get(), u"printed", std::make_unique<TJSONBool>(true));
        setPrint(invoice.get());
        return;
    }
    // The latest outcome is the one the invoice dialog reads: after a failed reprint of a
    // looked-up invoice, the backend's own "printed" must not hide the reprint offer.
    replacePair(invoice.get(), u"printed", std::make_unique<TJSONBool>(false));
    const int action = InvoiceForm->ShowModal();
    {
        // A reprint that fails again comes back here with its RePrint set: it is still the first
        // print of the invoice just issued when the road began with one.
        const bool outer = reprintOfFirstPrint;
        reprintOfFirstPrint = outer || GetValueStr(invoice.get(), u"RePrint", u"false") != u"true";
        struct Restore {
            bool& flag;
            bool value;
            ~Restore() { flag = value; }
        } restore{reprintOfFirstPrint, outer};
        runInvoiceAction(action, invoice);
    }
    showMenu();
}

void TMainForm::doCutPaper()
{
    const TJSONObject* config = RESTDataModule->config.get();
    if (jsonBool(config, u"debug", false)) {
        showInfo(kCuttingPaperNotice);
        return;
    }
    const int64_t port = StrToIntDef(GetValueStr(config, u"myPort", u"0"), 0);
    if (sendToPrinter(cutPaperCommand(), printerPortName(port)) != PrinterOk)
        showInfo(kCutPaperFailed);
}
