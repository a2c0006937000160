// The change of the default tea discount through the discount badge.

#include "counter/InputNum.h"
#include "counter/Main.h"
#include "services/BackendCall.h"
#include "services/DM.h"
#include "services/JsonHelpers.h"

namespace {

// Stored by the backend for the next logins; nobody waits for the answer, and no failure of it
// reaches the cashier.
void saveDiscount(const String& typed)
{
    BackendCall(u"saveDiscount.php").body({{u"default_discount", typed}}).send();
}

}  // namespace

void TMainForm::rectDiscClick(TObject*)
{
    if (InputNum->ask(u"修改預設折扣數", u"預設折扣", u"請輸入折扣數", false,
                      GetValueStr(RESTDataModule->loginInfo.get(), u"default_discount", u""))) {
        const String typed = InputNum->edtNumber->Text();
        const int64_t value = StrToIntDef(typed, 0);
        if (value < 1 || value > 99) {
            showInfo(u"折扣數不合理");
        } else {
            // Kept as typed, not reformatted: "085" stays "085" and its factor is 0.085.
            TJSONValue* info = RESTDataModule->loginInfo.get();
            if (TJSONObject* object = info ? info->AsObject() : nullptr)
                replacePair(object, u"default_discount", std::make_unique<TJSONString>(typed));
            lvDisc->SetText(typed);
            saveDiscount(typed);
            calcTotal();
        }
    }
    focusSelectedGrid();
}
