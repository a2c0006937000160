// The buyer's business number, carrier and donation code of the sale under way. At most one of
// the three fields holds a value.

#include "counter/BuyerCodes.h"
#include "counter/InputNum.h"
#include "counter/Main.h"
#include "platform/ui/Dialogs.h"

namespace {

// Shows the code with a reminder to check it against the customer, and returns true only when Yes
// is chosen; otherwise the caller leaves the fields as they were.
bool confirmWithCustomer(const String& what, const String& code)
{
    return MessageDlg(what + code + u"\n\n請確實與顧客核對後再按確定!", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0,
                      mbYes) == mrYes;
}

}  // namespace

void TMainForm::doTAB()
{
    // A business number is refused while a carrier or donation code is set, which keeps at most
    // one buyer field filled; the carrier is tested first.
    if (!edtCarrier->Text().empty()) {
        showInfo(u"已經刷載具了，不能再輸入統編。(欲輸統編請先將載具條碼清除)");
    } else if (!edtDonation->Text().empty()) {
        showInfo(u"已經刷捐贈碼了，不能再輸入統編。(欲輸統編請先將捐贈碼清除)");
    } else {
        if (InputNum->ask(u"輸入統一編號", u"統一編號", u"請輸入8位數字", true, u"")) {
            const String number = InputNum->edtNumber->Text();
            // checkSN accepts the empty text, so confirming an empty entry clears the business
            // number; a failing number is cleared as well.
            if (checkSN(number)) {
                edtSN->SetText(number);
            } else {
                showInfo(u"統編不符合格式，請再重新輸入");
                edtSN->SetText(u"");
            }
        }
    }
    focusSelectedGrid();
}

void TMainForm::doF7()
{
    // Works the other way round from doTAB: carriers and donation codes are refused while a
    // business number is set.
    if (!edtSN->Text().empty()) {
        showInfo(u"已經有統編了，不能再刷載具條碼或捐贈碼。(可先清除統編再刷)");
    } else {
        if (InputNum->ask(u"輸入載具或捐贈碼", u"載具或捐贈碼", u"請儘量用掃描的比較不會打錯", true, u""))
            checkCarrier(InputNum->edtNumber->Text());
    }
    focusSelectedGrid();
}

void TMainForm::checkCarrier(const String& code)
{
    // Each accepted code clears the other field: a carrier empties the donation code and a
    // donation code empties the carrier, so this switch never leaves both set.
    switch (classifyCarrier(code)) {
    case CarrierKind::Empty:
        edtDonation->SetText(u"");
        edtCarrier->SetText(u"");
        break;
    case CarrierKind::MobileBarcode:
        if (confirmWithCustomer(u"您輸入的手機條碼載具: ", code)) {
            edtCarrier->SetText(code);
            edtCarrier->SetFontSize(16);
            edtDonation->SetText(u"");
        }
        break;
    case CarrierKind::CitizenCertificate:
        // Sixteen characters fit the field only at the smaller font.
        if (confirmWithCustomer(u"您輸入的自然人憑證: ", code)) {
            edtCarrier->SetText(code);
            edtCarrier->SetFontSize(10);
            edtDonation->SetText(u"");
        }
        break;
    case CarrierKind::DonationCode:
        if (confirmWithCustomer(u"您輸入的捐贈碼: ", code)) {
            edtDonation->SetText(code);
            edtCarrier->SetText(u"");
        }
        break;
    // An unrecognised code clears both fields, which also discards any earlier valid entry.
    case CarrierKind::Unrecognised:
        showInfo(u"您輸入的是: " + code +
                 u"\n\n這不是手機條碼，也不是自然人憑證條碼，也不是捐贈愛心碼。\n\n請再確認條碼是否正確!!");
        edtDonation->SetText(u"");
        edtCarrier->SetText(u"");
        break;
    }
}
