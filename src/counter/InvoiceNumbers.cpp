// The next invoice number of the site, asked for before every sale.

#include "app/DM.h"
#include "counter/Main.h"
#include "counter/SaleCall.h"
#include "platform/ui/Dialogs.h"

void TMainForm::getInvNo(const String& tid, int count)
{
    TRESTDataModule* dm = RESTDataModule;
    dm->RESTRequest1->SetResource(u"getInvNo.php?site=" + labSite->Text());
    dm->RESTRequest1->ClearBody();
    dm->RESTRequest1->Params.Clear();
    AniIndicator1->SetVisible(true);
    AniIndicator1->SetEnabled(true);
    auto busyOff = [this] {
        AniIndicator1->SetVisible(false);
        AniIndicator1->SetEnabled(false);
    };
    std::shared_ptr<SaleCall> call = beginSaleCall();
    dm->RESTRequest1->ExecuteAsync(
        [this, dm, tid, count, busyOff, call] {
            SaleCallScope ending(call);
            try {
                int status = dm->RESTResponse1->StatusCode();
                if (status == 0)
                    status = -1;
                if (status != 200)
                    throw Exception(u"發票號取得網路失敗 " + IntToStr(status) + u" " + dm->RESTResponse1->StatusText());
                String number;
                {
                    std::unique_ptr<TJSONValue> reply = TJSONValue::ParseJSONValue(dm->RESTResponse1->Content());
                    number = GetValueStr(reply.get(), u"InvNo", u"");
                }
                busyOff();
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
            } catch (const Exception& e) {
                busyOff();
                MessageDlg(e.Message(), TMsgDlgType::mtInformation, mbOK, 0, mbOK);
                calcTotal();
            }
        },
        true, true,
        [this, busyOff, call](const Exception&) {
            SaleCallScope ending(call);
            busyOff();
            MessageDlg(u"連線錯誤或逾時", TMsgDlgType::mtInformation, mbOK, 0, mbOK);
            calcTotal();
        });
    edtSN->SetText(u"");
    edtCarrier->SetText(u"");
    edtDonation->SetText(u"");
}
