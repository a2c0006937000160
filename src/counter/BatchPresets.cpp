// F8's remittance sale and the batch presets of F8 and F11: a fixed number of invoices of one
// kind, issued one after another, each started by the print record of the one before.

#include "counter/Main.h"
#include "counter/SalesRules.h"
#include "platform/ui/Dialogs.h"
#include "printing/Receipt.h"
#include "services/DM.h"

void TMainForm::doF8()
{
    const String caption = btnF8->Text();
    if (caption == u"  F8 匯款發票") {
        if (labTotalCount->Text() == u"0")
            showInfo(u"尚未選擇任何票種");
        else
            issueInvoice(2, u"0000");
    } else {
        runPresetByCaption(caption, PresetKey::F8);
    }
    focusSelectedGrid();
}

bool TMainForm::runPresetByCaption(const String& caption, PresetKey key)
{
    const BatchPreset* preset = findBatchPreset(caption, key);
    if (!preset)
        return false;
    // A preset issues invoices: it waits, as F1 and F2 do, while the current invoice is in use.
    if (invoiceInUse())
        return true;
    if (MessageDlg(preset->question, TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbYes) == mrYes)
        quickPrint(preset->kindId, preset->invoices);
    return true;
}

void TMainForm::quickPrint(const String& tid, int count)
{
    TRESTDataModule* dm = RESTDataModule;
    if (count <= 0 || !dm->menuData)
        return;
    MenuKind kind;
    try {
        kind = findMenuKind(dm->menuData.get(), tid);
    } catch (const Exception&) {
        showInfo(u"錯誤: 找不到票價資訊!!");
        return;
    }
    if (kind.name.empty()) {
        showInfo(u"錯誤: 沒有此票種");
        return;
    }
    BatchInvoice batch;
    batch.repeat = count;
    batch.kindId = tid;
    const bool charity = tid == kCharityKind;
    batch.invNo = charity ? kFreeInvNo : currentInvNo;
    batch.itemCount = charity ? 2 : 1;
    batch.kindName = kind.name;
    batch.price = kind.price;
    batch.uid = labUID->Text();
    batch.site = labSite->Text();
    batch.rnd = randomCode();
    const auto invoice = std::make_shared<TJSONObject>();
    dm->invoiceData = invoice;
    appendBatchInvoice(*invoice, batch);
    saveInvoice(invoice);
}
