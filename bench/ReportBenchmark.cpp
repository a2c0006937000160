// Today's invoice details with a full day of 2,000 invoices: the reply parsed, filtered and
// totalled, and the rows written into the window's grid, as each fill and each filter does.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "reports/ReportRules.h"

namespace {

std::string dayOfInvoices(int count)
{
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(12340000 + i);
        const std::string remark = i % 7 == 0 ? R"("刷卡:4321")" : i % 11 == 0 ? R"("已退票")" : R"("")";
        text += std::string(i ? "," : "") + R"([")" + std::to_string(8 + i % 10) + ":" + std::to_string(10 + i % 50) +
            R"(","QQ)" + n + R"(",")" + (i % 5 == 0 ? "2209" + n.substr(4) : "") + R"(",")" +
            (i % 9 == 0 ? "/ABC" + n.substr(5) : "") + R"(",")" + std::to_string(100 + i % 900) + R"(","71",)" +
            (i % 13 == 0 ? R"("失敗")" : R"("成功")") + "," + remark + "]";
    }
    return text + "]";
}

// The grid of the window, in a window of its own size.
struct Window {
    Window()
    {
        form.SetClientSize(670, 500);
        grid = new TStringGrid(&form);
        grid->SetBounds(50, 128, 570, 317);
        const float widths[] = {55, 89, 71, 79, 65, 48, 31, 104};
        for (float w : widths)
            grid->AddColumn(u"", u"", w, true);
    }
    void fill(const InvoiceListing& listing)
    {
        const int rows = static_cast<int>(listing.rows.size());
        grid->SetRowCount(rows);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < 8; ++col)
                grid->SetCells(col, row, listing.rows[row][col]);
        grid->SetSelected(0);
    }
    TForm form;
    TStringGrid* grid;
};

Window& window()
{
    static TApplication* application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* app = new TApplication();
        app->Initialize();
        return app;
    }();
    (void)application;
    static Window w;
    return w;
}

const String& replyText()
{
    static const String text = UTF8Decode(dayOfInvoices(2000));
    return text;
}

// A reply arrives: parsed, listed without filters, totalled and filled in.
void TodaysInvoicesReplyFilled(benchmark::State& state)
{
    Window& w = window();
    for (auto _ : state) {
        auto reply = TJSONValue::ParseJSONValue(replyText());
        const InvoiceListing listing = listTodaysInvoices(*reply->AsArray(), u"", u"");
        w.fill(listing);
        benchmark::DoNotOptimize(listing.total);
    }
}
BENCHMARK(TodaysInvoicesReplyFilled)->Unit(benchmark::kMillisecond);

// A filter over the stored reply: the "退" button, then a search by business number.
void TodaysInvoicesFiltered(benchmark::State& state)
{
    Window& w = window();
    auto reply = TJSONValue::ParseJSONValue(replyText());
    w.fill(listTodaysInvoices(*reply->AsArray(), u"", u""));
    bool back = false;
    for (auto _ : state) {
        back = !back;
        const InvoiceListing listing = listTodaysInvoices(*reply->AsArray(), back ? u"" : u"2209", back ? u"退" : u"");
        w.fill(listing);
        benchmark::DoNotOptimize(listing.total);
    }
}
BENCHMARK(TodaysInvoicesFiltered)->Unit(benchmark::kMillisecond);

// The same after the grid showed every row: a filter back to all 2,000 rows.
void TodaysInvoicesAllRowsAgain(benchmark::State& state)
{
    Window& w = window();
    auto reply = TJSONValue::ParseJSONValue(replyText());
    for (auto _ : state) {
        state.PauseTiming();
        w.fill(listTodaysInvoices(*reply->AsArray(), u"沒有", u""));
        state.ResumeTiming();
        const InvoiceListing listing = listTodaysInvoices(*reply->AsArray(), u"", u"");
        w.fill(listing);
        benchmark::DoNotOptimize(listing.total);
    }
}
BENCHMARK(TodaysInvoicesAllRowsAgain)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
