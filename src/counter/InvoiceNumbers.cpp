// The next invoice number of the site, asked for before every sale.

#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "platform/ui/Dialogs.h"
#include "services/BackendCall.h"

void TMainForm::getInvNo(const String& tid, int count)
{
    BackendCall(u"getInvNo.php?site=" + EncodeQueryValue(labSite->Text()))
        .busy([this](bool busy) { setBusy(busy); })
        .onEnd([call = beginSaleCall()] { call->end(); })
        .handlerFailures(HandlerFailures::shown)
        .afterFailure([this] { calcTotal(); })
        .start([this, tid, count] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"發票號取得網路失敗 "));
            const String number = GetValueStr(parseReply().get(), u"InvNo", u"");
            endCallBusy();
            currentInvNo = u"";
            edtInvNo->SetText(u"");
            if (!number.empty()) {
                currentInvNo = number;
                edtInvNo->SetText(number);
                if (count > 0)
                    quickPrint(tid, count);  // the next invoice of a batch
            } else {
                MessageDlg(u"本站台未分配當期發票字軌(或已用完)", TMsgDlgType::mtInformation, mbOK, 0, mbOK);
            }
            calcTotal();
        });
    // Asking for the next number ends the previous sale's buyer data.
    edtSN->SetText(u"");
    edtCarrier->SetText(u"");
    edtDonation->SetText(u"");
}
