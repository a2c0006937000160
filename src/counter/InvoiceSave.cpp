// Storing an issued invoice at the backend and handing it on to printing.

#include <memory>

#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "printing/Receipt.h"
#include "services/BackendCall.h"
#include "services/JsonHelpers.h"

void TMainForm::saveInvoice(std::shared_ptr<TJSONObject> invoice)
{
    BackendCall(u"saveInvoice.php")
        .body(invoice.get())
        .busy([this](bool busy) { setBusy(busy); })
        .onEnd([call = beginSaleCall()] { call->end(); })
        .handlerFailures(HandlerFailures::allShown)
        // The handler holds the invoice it completes and prints, whatever becomes current.
        .start([this, invoice = std::move(invoice)] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"發票儲存網路失敗 "));
            const std::unique_ptr<TJSONValue> parsed = parseReply();
            const TJSONValue* reply = parsed.get();
            if (GetValueStr(reply, u"status", u"") != u"OK")
                throw Exception(GetValueStr(reply, u"error", u"發票儲存失敗"));
            addPairStr(invoice.get(), u"datetime", GetValueStr(reply, u"datetime", u""));
            addPairStr(invoice.get(), u"memo", GetValueStr(reply, u"memo", u""));
            addPairStr(invoice.get(), u"default_memo", GetValueStr(reply, u"default_memo", u""));
            // The backend stores under another number when the one sent was taken meanwhile;
            // the receipt and the print record must carry the stored one.
            const String invno = GetValueStr(reply, u"invno", currentInvNo);
            if (invno != kFreeInvNo && invno != currentInvNo) {
                currentInvNo = invno;
                edtInvNo->SetText(invno);
                replacePair(invoice.get(), u"InvNo", std::make_unique<TJSONString>(invno));
            }
            printInvoice(invoice);
        });
}
