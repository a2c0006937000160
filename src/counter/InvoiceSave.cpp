// Storing an issued invoice at the backend and handing it on to printing.

#include "app/DM.h"
#include "app/JsonHelpers.h"
#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "platform/threading/Threading.h"

void TMainForm::saveInvoice(TJSONObject* invoice)
{
    TRESTDataModule* dm = RESTDataModule;
    dm->RESTRequest1->SetResource(u"saveInvoice.php");
    dm->RESTRequest1->ClearBody();
    dm->RESTRequest1->Params.Clear();
    dm->RESTRequest1->AddBody(invoice, TRESTObjectOwnership::ooApp);
    setBusy(true);
    std::shared_ptr<SaleCall> call = beginSaleCall();
    dm->RESTRequest1->ExecuteAsync(
        [this, dm, invoice, call] {
            SaleCallScope ending(call);
            try {
                int status = dm->RESTResponse1->StatusCode();
                if (status == 0)
                    status = -1;
                if (status != 200)
                    throw Exception(u"發票儲存網路失敗 " + IntToStr(status) + u" " + dm->RESTResponse1->StatusText());
                dm->saveResult = TJSONValue::ParseJSONValue(dm->RESTResponse1->Content());
                const TJSONValue* reply = dm->saveResult.get();
                if (GetValueStr(reply, u"status", u"") != u"OK")
                    throw Exception(GetValueStr(reply, u"error", u"發票儲存失敗"));
                addPairStr(invoice, u"datetime", GetValueStr(reply, u"datetime", u""));
                addPairStr(invoice, u"memo", GetValueStr(reply, u"memo", u""));
                addPairStr(invoice, u"default_memo", GetValueStr(reply, u"default_memo", u""));
                // The backend stores under another number when the one sent was taken meanwhile;
                // the receipt and the print record must carry the stored one.
                const String invno = GetValueStr(reply, u"invno", currentInvNo);
                if (invno != u"free" && invno != currentInvNo) {
                    currentInvNo = invno;
                    edtInvNo->SetText(invno);
                    invoice->RemovePair(u"InvNo");
                    addPairStr(invoice, u"InvNo", invno);
                }
                printInvoice(invoice);
            } catch (const Exception& e) {
                setBusy(false);
                const String message = e.Message();
                TThread::Synchronize([this, message] { showInfo(message); });
            } catch (const std::exception& e) {
                // Anything else that escapes the next steps is shown with its own text too,
                // rather than passing for a connection failure.
                setBusy(false);
                const String message = UTF8Decode(e.what());
                TThread::Synchronize([this, message] { showInfo(message); });
            }
        },
        true, true,
        [this, call](const Exception&) {
            SaleCallScope ending(call);
            setBusy(false);
            showInfo(u"連線錯誤或逾時");
        });
}
