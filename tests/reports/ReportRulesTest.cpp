/*
 * Checks the rules of reports/ReportRules.h on parsed JSON, with no window. They list the day's
 * invoices under two filters, sum amount texts into a 32-bit total and format it, read the four
 * lists of the invoice statistics reply, and give the cell texts and paint of the sales amount
 * table. Each test parses its text with parse and passes the values straight to one rule.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reports/ReportRules.h"

namespace {

// Records a failure naming the text when ParseJSONValue gives nothing, and returns its result
// either way.
std::unique_ptr<TJSONValue> parse(const std::string& json)
{
    auto value = TJSONValue::ParseJSONValue(json);
    EXPECT_TRUE(value) << json;
    return value;
}

// Seven invoices of a day, some of them odd.
const char* const kTodaysInvoices = R"([
  ["09:01","QQ00000001","12348135","","500","71","成功","刷卡:4321"],
  ["09:02","QQ00000002","","/ABC9XY1","1,200","71","失敗","退"],
  ["09:03","QQ00000003","","","-300","71","成功","已退票","ninth"],
  ["09:04","QQ00000004","","","12.5","71","成功",""],
  "not a row",
  ["09:05","QQ00000005"],
  ["09:06","QQ00000006",22099131,null,7,true,"成功","匯款"]
])";

// In these rows a non-empty first filter matched text in column 2 or 3 and decided alone; when it
// is empty, the second filter matched column 7. With no filter the total is 500 + 0 for "1,200" -
// 300 + 0 for "12.5" + 0 for the missing amount + 7 = 207. The string "not a row" is left out.
TEST(TodaysInvoices, FiltersAndTotal)
{
    struct Case {
        const char16_t* first;
        const char16_t* second;
        std::vector<String> numbers;
        const char16_t* total;
    };
    const Case cases[] = {
        {u"", u"", {u"QQ00000001", u"QQ00000002", u"QQ00000003", u"QQ00000004", u"QQ00000005", u"QQ00000006"}, u"207"},
        {u"8135", u"", {u"QQ00000001"}, u"500"},
        {u"AB", u"", {u"QQ00000002"}, u"0"},
        {u"/abc", u"", {}, u"0"},                   // case-sensitive
        {u"8135", u"退", {u"QQ00000001"}, u"500"},  // the second filter plays no part
        {u"2209", u"", {u"QQ00000006"}, u"7"},      // a number's own text is searched
        {u"", u"退", {u"QQ00000002", u"QQ00000003"}, u"-300"},
        {u"", u"刷", {u"QQ00000001"}, u"500"},
        {u"", u"4321", {u"QQ00000001"}, u"500"},
        {u"", u"刷卡:43", {u"QQ00000001"}, u"500"},
        {u"", u"沒有", {}, u"0"},
    };
    auto reply = parse(kTodaysInvoices);
    for (const Case& c : cases) {
        // Walks the parsed array with both filters and returns the kept rows and their total.
        const InvoiceListing listing = listTodaysInvoices(*reply->AsArray(), c.first, c.second);
        std::vector<String> numbers;
        for (const auto& row : listing.rows)
            numbers.push_back(row[1]);
        EXPECT_EQ(numbers, c.numbers) << UTF8Encode(c.first) << " / " << UTF8Encode(c.second);
        EXPECT_EQ(formatTotal(listing.total), c.total) << UTF8Encode(c.first) << " / " << UTF8Encode(c.second);
    }
}

// Each kept row has eight texts. Missing values become empty, values past the eighth are dropped,
// and numbers, null and true become their JSON texts.
TEST(TodaysInvoices, CellsAsTheReplyHasThem)
{
    auto reply = parse(kTodaysInvoices);
    const InvoiceListing listing = listTodaysInvoices(*reply->AsArray(), u"", u"");
    ASSERT_EQ(listing.rows.size(), 6u);
    // The amount keeps its comma, as sent.
    EXPECT_EQ(listing.rows[1][4], u"1,200");
    EXPECT_EQ(listing.rows[2][7], u"已退票") << "values after the eighth are ignored";
    EXPECT_EQ(listing.rows[4], (std::array<String, 8>{u"09:05", u"QQ00000005", u"", u"", u"", u"", u"", u""}));
    EXPECT_EQ(listing.rows[5],
              (std::array<String, 8>{u"09:06", u"QQ00000006", u"22099131", u"null", u"7", u"true", u"成功", u"匯款"}));
}

// addAmount reads each text as a 32-bit whole number and adds it, or adds 0 for a text it cannot
// read. For example, " 5" + "$10" + "-x2" is 5 + 16 - 2 = 19: leading blanks pass, and "$" and "x"
// mark hexadecimal. A trailing blank, a decimal point, an inner blank or a comma make the text
// worth 0.
TEST(ReportTotals, WholeNumbersIn32Bits)
{
    struct Case {
        std::vector<const char16_t*> amounts;
        const char16_t* shown;
    };
    const Case cases[] = {
        {{}, u"0"},
        {{u"12345"}, u"12,345"},
        {{u"-1200"}, u"-1,200"},
        {{u"1234567", u"+0"}, u"1,234,567"},
        {{u"500", u"1,200", u"-300"}, u"200"},
        {{u"12.5", u"", u"ERR", u"5 ", u"1 2"}, u"0"},
        {{u" 5", u"$10", u"-x2"}, u"19"},            // leading blanks; hexadecimal numbers
        {{u"$FFFFFFFF"}, u"-1"},                     // eight hexadecimal digits are a 32-bit value
        {{u"2147483647", u"1"}, u"-2,147,483,648"},  // the platform's integers wrap
        {{u"2147483648"}, u"0"},                     // no whole number of the platform
    };
    for (const Case& c : cases) {
        // A list with no amounts leaves 0, shown as "0".
        int32_t sum = 0;
        for (const char16_t* amount : c.amounts)
            sum = addAmount(sum, amount);
        EXPECT_EQ(formatTotal(sum), c.shown);
    }
}

// Each of the first four elements is a list of objects, read as invno, sn and total texts. A
// missing key reads "ERR", a non-object row reads three "ERR", and a number reads as its text.
// List 3 sums -300 + 0 for "ERR" + 0 for "1,000" = -300. Cash is lists 1, 3 and 4, 1200 - 300 + 0
// = 900, and card is list 2, 500. The fifth element is ignored.
TEST(SalesInvoiceStatistics, ListsSubtotalsAndTotals)
{
    auto reply = parse(R"([
      [{"invno":"QQ00000001","sn":"","total":"1200"}],
      [{"total":500}],
      [{"invno":"QQ00000003","sn":"22099131","total":"-300"}, "odd", {"invno":"QQ00000004","total":"1,000"}],
      [],
      ["a fifth element is ignored"]
    ])");
    const auto statistics = readSalesInvoiceStatistics(*reply->AsArray());
    ASSERT_TRUE(statistics);
    EXPECT_EQ(statistics->lists[0].rows, (std::vector<std::array<String, 3>>{{u"QQ00000001", u"", u"1200"}}));
    EXPECT_EQ(statistics->lists[1].rows, (std::vector<std::array<String, 3>>{{u"ERR", u"ERR", u"500"}}));
    EXPECT_EQ(statistics->lists[2].rows,
              (std::vector<std::array<String, 3>>{
                  {u"QQ00000003", u"22099131", u"-300"}, {u"ERR", u"ERR", u"ERR"}, {u"QQ00000004", u"ERR", u"1,000"}}));
    EXPECT_TRUE(statistics->lists[3].rows.empty());
    const int32_t subtotals[] = {1200, 500, -300, 0};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(statistics->lists[k].subtotal, subtotals[k]) << k;
    EXPECT_EQ(statistics->cash, 900);
    EXPECT_EQ(statistics->card, 500);
}

// Fewer than four elements, or any of the first four that is not an array, gives no statistics.
TEST(SalesInvoiceStatistics, MalformedRepliesGiveNothing)
{
    const char* replies[] = {
        "[]", "[[],[],[]]", R"([[],{},[],[]])", R"([[],[],[],"list"])", R"([[],[],[],null])",
    };
    for (const char* text : replies) {
        auto reply = parse(text);
        EXPECT_FALSE(readSalesInvoiceStatistics(*reply->AsArray())) << text;
    }
}

// Column c of a row reads element c. Strings show as sent; true, false and null as words; an
// object or array as empty; and numbers in their written form, such as "1.50" and "-0". The
// thirteenth element lies past the twelve columns read. A row that is too short, not an array or
// null throws "Argument out of range".
TEST(SalesAmountTable, CellTexts)
{
    auto row = parse(R"(["合","計",true,false,null,{"a":1},[1],1.50,"1,234",-0,"",12,"thirteenth"])");
    const std::vector<String> expected = {u"合", u"計",   u"true",  u"false", u"null", u"",
                                          u"",   u"1.50", u"1,234", u"-0",    u"",     u"12"};
    for (int c = 0; c < 12; ++c)
        EXPECT_EQ(amountTableCell(row.get(), c), expected[c]) << c;

    auto shortRow = parse(R"(["a","b"])");
    auto notARow = parse(R"({"a":"b"})");
    const TJSONValue* badRows[] = {shortRow.get(), notARow.get(), nullptr};
    for (const TJSONValue* bad : badRows) {
        try {
            amountTableCell(bad, 2);
            // Reached only if the call returned instead of throwing.
            ADD_FAILURE() << "no failure for a missing value";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), u"Argument out of range");
        }
    }
}

// Every painting rule of the sales amount table, cell by cell, on a cell at (100, 200) of 50 x 22.
TEST(SalesAmountTable, PaintingRules)
{
    // The same colours as the window tests, plus black for body text.
    constexpr uint32_t steel = 0xFF4682B4, sea = 0xFF2E8B57, cyan = 0xFFE0FFFF, silk = 0xFFFFF8DC;
    constexpr uint32_t azure = 0xFFF0FFFF, black = 0xFF000000, grey = 0xFF808080;
    using T = TTextAlign;
    // Sides are bit flags, and a case's borders combine them with |.
    const unsigned top = TSide::Top, left = TSide::Left, bottom = TSide::Bottom, right = TSide::Right;
    struct Case {
        int column, row;
        const char16_t* text;
        float width;
        bool filled;
        uint32_t fill;
        float fillLeft, fillRight;  // the fill's edges relative to the cell's
        T horizontal, vertical;
        float textTop, textRight;  // the text rectangle's edges relative to the cell's
        uint32_t textColor;
        bool bold;
        unsigned borders;
        uint32_t borderColor;
    };
    // In the header rows, columns 0, 1 and 9 to 11 fill steel blue and columns 2 to 8 sea green,
    // with bold azure text and azure borders; column 0 adds a left border. In row 0, columns 2 to
    // 6 reach 10 past their right edge and draw only top and bottom borders, while column 7 closes
    // the group with a right border; the zero-width column 4 is the one case left unfilled.
    // Outside the group, row 0 text sits at the bottom and row 1 text at the top.
    const Case cases[] = {
        {0, 0, u"付", 30, true, steel, 0, 0, T::Center, T::Trailing, 0, 0, azure, true, top | right | left, azure},
        {1, 0, u"款", 30, true, steel, 0, 0, T::Center, T::Trailing, 0, 0, azure, true, top | right, azure},
        {9, 0, u"商品", 50, true, steel, 0, 0, T::Center, T::Trailing, 0, 0, azure, true, top | right, azure},
        {11, 0, u"銷售", 60, true, steel, 0, 0, T::Center, T::Trailing, 0, 0, azure, true, top | right, azure},
        {8, 0, u"車輛", 50, true, sea, 0, 0, T::Center, T::Trailing, 0, 0, azure, true, top | right, azure},
        {2, 0, u"門票人數", 50, true, sea, 0, 10, T::Center, T::Center, 0, 0, azure, true, top | bottom, azure},
        {6, 0, u"", 50, true, sea, 0, 10, T::Center, T::Center, 0, 0, azure, true, top | bottom, azure},
        {4, 0, u"", 0, false, sea, 0, 10, T::Center, T::Center, 0, 0, azure, true, top | bottom, azure},
        {7, 0, u"", 50, true, sea, 0, 0, T::Center, T::Center, 0, 0, azure, true, top | bottom | right, azure},
        {0, 1, u"方", 30, true, steel, 0, 0, T::Center, T::Leading, 0, 0, azure, true, bottom | right | left, azure},
        {10, 1, u"張數", 50, true, steel, 0, 0, T::Center, T::Leading, 0, 0, azure, true, bottom | right, azure},
        {11, 1, u"金額", 60, true, steel, 0, 0, T::Center, T::Leading, -8, 0, azure, true, bottom | right, azure},
        {8, 1, u"台數", 50, true, sea, 0, 0, T::Center, T::Leading, 0, 0, azure, true, bottom | right, azure},
        {3, 1, u"半票", 50, true, sea, 0, 0, T::Center, T::Center, 0, 0, azure, true, bottom | right, azure},
        {7, 1, u"免費", 50, true, sea, 0, 0, T::Center, T::Center, 0, 0, azure, true, bottom | right, azure},
        {0, 2, u"現", 30, true, silk, 0, 0, T::Center, T::Center, 0, 0, black, false, bottom | right, grey},
        {0, 5, u"合", 30, true, silk, 0, 10, T::Trailing, T::Center, 0, 0, black, false, bottom, grey},
        {1, 5, u"計", 30, true, silk, -10, 0, T::Leading, T::Center, 0, 0, black, false, bottom | right, grey},
        {1, 3, u"合", 30, true, silk, 0, 0, T::Trailing, T::Center, 0, 0, black, false, bottom, grey},
        {0, 3, u"計", 30, true, silk, 0, 0, T::Leading, T::Center, 0, 0, black, false, bottom | right, grey},
        {2, 2, u"1,234", 50, true, cyan, 0, 0, T::Trailing, T::Center, 0, -5, black, false, bottom | right, grey},
        {8, 4, u"3", 50, true, cyan, 0, 0, T::Trailing, T::Center, 0, -5, black, false, bottom | right, grey},
        {9, 4, u"3", 50, true, silk, 0, 0, T::Trailing, T::Center, 0, -5, black, false, bottom | right, grey},
        {11, 9, u"合", 60, true, silk, 0, 0, T::Trailing, T::Center, 0, -5, black, false, bottom | right, grey},
    };
    // A cell of 50 x 22 at (100, 200). Edges are compared relative to it, so a fillRight of 10
    // means the fill ends at 160.
    const TRectF cell{100, 200, 150, 222};
    for (const Case& c : cases) {
        // In body rows, text is plain black and borders are grey, and texts from column 2 on align
        // right with an inset of 5. "合" aligns right with no right border and "計" aligns left; in
        // row 5 their fills reach 10 into each other, in row 3 they do not. Fills depend on column
        // and row, for example (8, 4) is light cyan but (9, 4) is cornsilk.
        const AmountCellPaint p = amountCellPaint(c.column, c.row, c.text, c.width, cell);
        const std::string where = "column " + std::to_string(c.column) + ", row " + std::to_string(c.row);
        EXPECT_EQ(p.filled, c.filled) << where;
        EXPECT_EQ(p.fillColor, c.fill) << where;
        EXPECT_EQ(p.fillRect.Left - cell.Left, c.fillLeft) << where;
        EXPECT_EQ(p.fillRect.Right - cell.Right, c.fillRight) << where;
        // In every case the fill spans the cell's full height.
        EXPECT_EQ(p.fillRect.Top, cell.Top) << where;
        EXPECT_EQ(p.fillRect.Bottom, cell.Bottom) << where;
        EXPECT_EQ(p.horizontal, c.horizontal) << where;
        EXPECT_EQ(p.vertical, c.vertical) << where;
        EXPECT_EQ(p.textRect.Top - cell.Top, c.textTop) << where;
        EXPECT_EQ(p.textRect.Right - cell.Right, c.textRight) << where;
        // The text rectangle always starts at the cell's left edge; only its top and right move,
        // for example up by 8 for the last header cell of row 1.
        EXPECT_EQ(p.textRect.Left, cell.Left) << where;
        EXPECT_EQ(p.textColor, c.textColor) << where;
        EXPECT_EQ(p.bold, c.bold) << where;
        EXPECT_EQ(p.borders, c.borders) << where;
        EXPECT_EQ(p.borderColor, c.borderColor) << where;
    }
}

}  // namespace
