// The refund of an invoice at the backend, after the cashier confirmed it.

#include "counter/Main.h"
#include "platform/ui/Dialogs.h"
#include "services/BackendCall.h"

void TMainForm::doRefund(const TJSONObject* invoice)
{
    const String invNo = GetValueStr(invoice, u"InvNo", u"");
    const String total = GetValueStr(invoice, u"Total", u"");
    const String credit = GetValueStr(invoice, u"Credit", u"");
    const String cardNo = GetValueStr(invoice, u"CardNo", u"");
    // A card sale is paid back at the card terminal first; the counter only records it.
    const String question =
        credit == u"1" ? u"本發票為刷卡發票, 請問您確定刷卡機的部份已退款成功嗎?" : u"請再次確認要退票嗎?";
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbYes) != mrYes)
        return;
    // The cashier and site of this counter now, not those who issued the invoice.
    BackendCall(u"reFund.php")
        .body({{u"invno", invNo},
               {u"uid", labUID->Text()},
               {u"site", labSite->Text()},
               {u"total", total},
               {u"credit", credit},
               {u"cardno", cardNo}})
        .busy([this](bool busy) { setBusy(busy); })
        .handlerFailures(HandlerFailures::allShown)
        .start([this] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"退票[網路失敗] "));
            String state, error;
            {
                // A reply that is JSON but no object carries no status either.
                const std::unique_ptr<TJSONValue> reply = parseReply();
                state = GetValueStr(reply.get(), u"status", u"ERR");
                error = GetValueStr(reply.get(), u"error", u"退票儲存失敗");
            }
            if (state != u"OK")
                throw Exception(error);
            endCallBusy();
            showInfo(u"退票成功");
        });
}
