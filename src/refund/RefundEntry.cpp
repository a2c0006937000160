// The refund entry behind Esc and the invoice lookup that shows a stored invoice in the invoice
// dialog.

#include "counter/InputNum.h"
#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "refund/InvoiceForm.h"
#include "services/BackendCall.h"
#include "services/DM.h"

namespace {

// Fills the entry dialog for one question of the refund entry; true when it was confirmed.
bool askRefundEntry(const String& title, const String& hint, String& entry)
{
    const bool confirmed = InputNum->ask(u"退票作業", title, hint, true, u"");
    entry = InputNum->edtNumber->Text();
    return confirmed;
}

}  // namespace

void TMainForm::doESC()
{
    String entry;
    if (askRefundEntry(u"發票號碼", u"建議直接刷發票上的條碼", entry)) {
        if (entry.size() == 19) {
            getInvoice(Copy(entry, 6, 10), Copy(entry, 16, 4));
        } else if (entry.size() == 10) {
            String rnd;
            if (!askRefundEntry(u"隨機碼", u"請輸入隨機碼", rnd))
                showInfo(u"未輸入隨機碼");
            else if (rnd.size() != 4)
                showInfo(u"隨機碼長度不符");
            else
                getInvoice(entry, rnd);
        } else {
            showInfo(u"發票號碼長度不符!");
        }
    }
    focusSelectedGrid();
}

void TMainForm::getInvoice(const String& invNo, const String& rnd)
{
    // A second lookup while one is out or its dialog is open would replace the invoice that the
    // first one shows and acts on.
    if (invoiceInUse() || InvoiceForm->IsModal())
        return;
    TRESTDataModule* dm = RESTDataModule;
    BackendCall(u"getInvoice.php")
        .body({{u"invno", invNo}, {u"rnd", rnd}})
        .busy([this](bool busy) { setBusy(busy); })
        .onEnd([call = beginSaleCall()] { call->end(); })
        .handlerFailures(HandlerFailures::shown)
        .start([this, dm] {
            const int status = replyStatus();
            if (status == 404)
                throw Exception(u"查無此發票號");
            if (status != 200)
                throw Exception(replyFailure(u"發票取得網路連線失敗 "));
            const std::shared_ptr<TJSONObject> invoice =
                std::dynamic_pointer_cast<TJSONObject>(std::shared_ptr<TJSONValue>(parseReply()));
            if (!invoice) {
                // Nothing can be shown, refunded or printed from such a reply; the invoice
                // current before stays.
                throw Exception(u"發票資料無法讀取");
            }
            dm->invoiceData = invoice;
            InvoiceForm->invoiceJson = invoice;
            const int action = InvoiceForm->ShowModal();
            runInvoiceAction(action, invoice);
            endCallBusy();
        });
}
