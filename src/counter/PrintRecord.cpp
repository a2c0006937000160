// The print record: one call per printed receipt, then the next sale or the next invoice of a
// batch.

#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "platform/threading/Threading.h"
#include "printing/Receipt.h"
#include "reports/F3_Form.h"
#include "reports/ReportRules.h"
#include "services/BackendCall.h"
#include "services/JsonHelpers.h"

void TMainForm::setPrint(const TJSONObject* invoice)
{
    const String invNo = GetValueStr(invoice, u"InvNo", u"");
    const String reprint = GetValueStr(invoice, u"RePrint", u"false");
    // Members are only ever appended and every reader takes the first of a name, so what the
    // success step needs reads the same now as when the reply comes; taken now, the handlers
    // never reach into a document that a later invoice may have replaced.
    const bool popUp = jsonBool(invoice, u"PopUp", false);
    const String batchKind = GetValueStr(invoice, u"rp_tid", u"");
    const int64_t repeat = StrToIntDef(GetValueStr(invoice, u"repeat", u"0"), 0);
    // A reprint of a looked-up invoice only records the print: a stored batch invoice still
    // carries its place in the batch, and going on from there would issue the rest of a batch
    // once more. The reprint of a batch invoice whose first print failed is the print the rest of
    // its batch waits for.
    const bool continuesBatch = repeat >= 2 && (reprint != u"true" || reprintOfFirstPrint);

    // A free pass has no number: the backend tells it from the document itself.
    BackendCall(u"setPrint.php?invno=" + EncodeQueryValue(invNo) + u"&reprint=" + EncodeQueryValue(reprint))
        .body(invNo == kFreeInvNo ? invoice : nullptr)
        .busy([this](bool busy) { setBusy(busy); })
        .onEnd([call = beginSaleCall()] { call->end(); })
        .handlerFailures(HandlerFailures::allShown)
        .start([this, invNo, popUp, batchKind, repeat, continuesBatch] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"列印[網路失敗] "));
            String state, error;
            {
                std::unique_ptr<TJSONValue> reply = parseReply();
                state = GetValueStr(reply.get(), u"status", u"ERR");
                error = GetValueStr(reply.get(), u"error", u"列印儲存失敗");
            }
            if (state != u"OK")
                throw Exception(error);
            TThread::Synchronize([&] {
                endCallBusy();
                if (F3_Form && F3_Form->Visible()) {
                    const int row = F3_Form->StringGrid1->Selected();
                    if (row >= 0 && F3_Form->StringGrid1->Cells(todayPrinted, row) == u"失敗")
                        F3_Form->StringGrid1->SetCells(todayPrinted, row, u"成功");
                }
                if (popUp)
                    showInfo(invNo == kFreeInvNo ? u"免費票列印成功\n\n若免費票印錯，不需退票，可再開立負數的免費票沖抵"
                                                 : u"發票列印成功");
                if (continuesBatch)
                    getInvNo(batchKind, static_cast<int>(repeat - 1));
                else
                    showMenu();
            });
        });
}
