// From the lookup's reply to the invoice dialog painted: the reply of an invoice of 20 items
// parsed and made the current invoice, the dialog filled and placed over the sales window, and
// the whole dialog painted once.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "CounterScreen.h"
#include "counter/InputNum.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Testing.h"
#include "refund/InvoiceForm.h"
#include "services/DM.h"

namespace {

// As the backend sends it: PHP's escapes for every non-ASCII character and slash.
std::string lookupReply(int items)
{
    std::string json = R"({"InvNo":"QQ12345600","SN":"24536806","Carrier":"","Donation":"","Credit":"0",)"
                       R"("CardNo":"0000","Tax":"","Price":"","Total":12345,"UID":"1001","Site":"71","RND":"4821",)"
                       R"("items":[)";
    for (int i = 0; i < items; ++i) {
        json += i ? "," : "";
        json += R"({"tid":")" + std::to_string(i) + R"(","tname":"\u9ad8\u5c71\u70cf\u9f8d\u8336 )" +
            std::to_string(i) + R"(","count":)" + std::to_string(1 + i % 3) + R"(,"price":)" +
            std::to_string(50 + 10 * i) + "}";
    }
    json += R"(],"datetime":"2026-12-12 09:40:31","memo":"\u672c\u7968\u5238","default_memo":"true",)"
            R"("printed":true,"isback":false,"bk_datetime":"","bk_UID":"","bk_Site":"","back_rnd":"4821"})";
    return json;
}

void LookupReplyToDialogPainted(benchmark::State& state)
{
    const std::string reply = lookupReply(static_cast<int>(state.range(0)));
    TRESTDataModule* dm = RESTDataModule;
    for (auto _ : state) {
        dm->invoiceData =
            std::dynamic_pointer_cast<TJSONObject>(std::shared_ptr<TJSONValue>(TJSONValue::ParseJSONValue(reply)));
        InvoiceForm->invoiceJson = dm->invoiceData;
        InvoiceForm->Show();
        plat::testing::paintNow(InvoiceForm);
        state.PauseTiming();
        if (InvoiceForm->StringGrid1->RowCount() != state.range(0))
            state.SkipWithError("the dialog did not show the items");
        InvoiceForm->Hide();
        state.ResumeTiming();
    }
}
BENCHMARK(LookupReplyToDialogPainted)->Arg(20)->Unit(benchmark::kMillisecond);

// A program folder with a site file, the data module and the windows the dialog uses, the sales
// window at the size of a counter screen.
void createWindows()
{
    openCounterScreen("ticket-bench-invoice");
    InputNum = new TInputNum();
    InvoiceForm = new TInvoiceForm();
    plat::testing::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static TApplication app;
    app.Initialize();
    createWindows();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
