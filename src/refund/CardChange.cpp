// The change of a cash or remittance invoice to card payment at the backend, and the open report
// window brought up to date.

#include "counter/F2_Form.h"
#include "counter/Main.h"
#include "reports/F3_Form.h"
#include "reports/F5_Form.h"
#include "reports/ReportRules.h"
#include "services/BackendCall.h"

namespace {

// Today's invoices show the change in the remark of the changed invoice's own row, whichever
// row is selected when the reply comes; an invoice without a row gets nothing.
void markCardChange(TStringGrid* grid, const String& invNo, const String& cardNo)
{
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (grid->Cells(todayInvNo, row) == invNo) {
            grid->SetCells(todayRemark, row, grid->Cells(todayRemark, row) + u"刷卡:" + cardNo);
            return;
        }
    }
}

}  // namespace

void TMainForm::toCredit(const TJSONObject* invoice)
{
    const String invNo = GetValueStr(invoice, u"InvNo", u"");
    const String total = GetValueStr(invoice, u"Total", u"");
    String cardNo;
    // Only four real digits are sent: anything else is asked for again, as the card dialog does.
    if (!askCardDigits(cardNo))
        return;
    BackendCall(u"toCredit.php")
        .body({{u"invno", invNo},
               {u"cardno", cardNo},
               {u"total", total},
               {u"uid", labUID->Text()},
               {u"site", labSite->Text()}})
        .busy([this](bool busy) { setBusy(busy); })
        .handlerFailures(HandlerFailures::allShown)
        .start([this, invNo, cardNo] {
            if (replyStatus() != 200)
                throw Exception(replyFailure(u"現金改刷卡[網路失敗] "));
            // Only the status counts; a refusal's own text is not shown.
            if (GetValueStr(parseReply().get(), u"status", u"ERR") != u"OK")
                throw Exception(u"現金改刷卡[儲存失敗]");
            endCallBusy();
            if (F3_Form && F3_Form->Visible())
                markCardChange(F3_Form->StringGrid1, invNo, cardNo);
            else if (F5_Form && F5_Form->Visible())
                F5_Form->getF5();
            showInfo(u"現金改刷卡成功");
        });
}
