// From the cashier's confirmation to the save request: the invoice document of a full order and
// its body as the request takes it.

#include <benchmark/benchmark.h>

#include <memory>

#include "counter/SalesRules.h"
#include "platform/json/JSON.h"

namespace {

// Both grids full: ten rows each, every one ordered, tea at a discount, a buyer number.
SaleInvoice fullOrder()
{
    SaleInvoice sale;
    sale.invNo = u"QQ12345600";
    sale.sn = u"22099131";
    sale.credit = 1;
    sale.cardNo = u"0042";
    sale.uid = u"1001";
    sale.site = u"71";
    sale.rnd = u"4821";
    int64_t total = 0;
    for (int row = 0; row < 20; ++row) {
        const bool tea = row >= 10;
        const int64_t price = 50 + 10 * row;
        sale.rows.push_back({tea ? u"高山烏龍茶" : u"全票", IntToStr(price), IntToStr(1 + row % 3), IntToStr(row),
                             tea ? u"0.85" : u""});
        total += discountedPrice(price, tea ? u"0.85" : u"") * (1 + row % 3);
    }
    sale.total = total;
    return sale;
}

void IssueAndSerialize(benchmark::State& state)
{
    const SaleInvoice sale = fullOrder();
    for (auto _ : state) {
        auto invoice = std::make_unique<TJSONObject>();
        appendSaleInvoice(*invoice, sale);
        // What the request takes at the start of the call: the escaped text, then its bytes.
        std::string body = UTF8Encode(invoice->ToJSON(TJSONOutput::Escaped));
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(IssueAndSerialize)->Unit(benchmark::kMicrosecond);

void BatchInvoiceAndSerialize(benchmark::State& state)
{
    auto menu = TJSONValue::ParseJSONValue(std::string(
        R"([{"data":[{"id":"01","item":"全票","price":"150"},{"id":"02","item":"半票","price":"80"}]},)"
        R"({"data":[{"id":"16","item":"小型車","price":"100"},{"id":"28","item":"接駁車","price":"50"}]}])"));
    for (auto _ : state) {
        const MenuKind kind = findMenuKind(menu.get(), u"28");
        BatchInvoice batch;
        batch.repeat = 5;
        batch.kindId = u"28";
        batch.invNo = u"QQ12345600";
        batch.kindName = kind.name;
        batch.price = kind.price;
        batch.uid = u"1002";
        batch.site = u"71";
        batch.rnd = u"1234";
        auto invoice = std::make_unique<TJSONObject>();
        appendBatchInvoice(*invoice, batch);
        std::string body = UTF8Encode(invoice->ToJSON(TJSONOutput::Escaped));
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BatchInvoiceAndSerialize)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
