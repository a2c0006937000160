// Today's invoice details with a full day of 2,000 invoices: the reply parsed, filtered and
// totalled, and the rows written into the window's grid, through the window's own fill.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CounterScreen.h"
#include "platform/json/JSON.h"
#include "platform/ui/Forms.h"
#include "reports/F3_Form.h"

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

// The today's-invoices window itself, over the timed programs' counter screen.
TF3_Form* window()
{
    static TF3_Form* form = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static TApplication application;
        application.Initialize();
        openCounterScreen("ticket-bench-reports");
        F3_Form = new TF3_Form();
        return F3_Form;
    }();
    return form;
}

const String& replyText()
{
    static const String text = UTF8Decode(dayOfInvoices(2000));
    return text;
}

// A reply arrives: parsed, listed without filters, totalled and filled in.
void TodaysInvoicesReplyFilled(benchmark::State& state)
{
    TF3_Form* w = window();
    for (auto _ : state) {
        auto reply = TJSONValue::ParseJSONValue(replyText());
        w->showF3(reply->AsArray(), u"", u"");
    }
}
BENCHMARK(TodaysInvoicesReplyFilled)->Unit(benchmark::kMillisecond);

// A filter over the stored reply: the "退" button, then a search by business number.
void TodaysInvoicesFiltered(benchmark::State& state)
{
    TF3_Form* w = window();
    auto reply = TJSONValue::ParseJSONValue(replyText());
    w->showF3(reply->AsArray(), u"", u"");
    bool back = false;
    for (auto _ : state) {
        back = !back;
        w->showF3(reply->AsArray(), back ? u"" : u"2209", back ? u"退" : u"");
    }
}
BENCHMARK(TodaysInvoicesFiltered)->Unit(benchmark::kMillisecond);

// The same after the grid showed every row: a filter back to all 2,000 rows.
void TodaysInvoicesAllRowsAgain(benchmark::State& state)
{
    TF3_Form* w = window();
    auto reply = TJSONValue::ParseJSONValue(replyText());
    for (auto _ : state) {
        state.PauseTiming();
        w->showF3(reply->AsArray(), u"沒有", u"");
        state.ResumeTiming();
        w->showF3(reply->AsArray(), u"", u"");
    }
}
BENCHMARK(TodaysInvoicesAllRowsAgain)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
