#pragma once
// What the report windows make of the backend's replies, apart from any window: the rows that a
// filter keeps, the totals, and how a cell of the sales amount table is painted.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/json/JSON.h"
#include "platform/ui/Grids.h"

// Amounts add up in the platform's 32-bit integers; a text that is no whole number adds 0 (leading
// blanks and hexadecimal numbers are whole numbers, as everywhere the counter reads one).
int32_t addAmount(int32_t sum, const String& amount);
// A total or subtotal as the report windows show it: "#,##0".
String formatTotal(int32_t total);

// The columns of today's invoices (StringGrid1 of F3), in the order of the reply's rows.
enum TodaysInvoiceColumn : int {
    todayTime,
    todayInvNo,
    todaySN,       // the buyer number
    todayCarrier,  // the carrier or donation code
    todayTotal,
    todayUID,      // the cashier
    todayPrinted,  // "成功" or "失敗"
    todayRemark,   // refunds and changes to card payment
    todayColumnCount
};

// Today's invoices: the reply's rows that the filters keep, in the reply's order, and their total.
struct InvoiceListing {
    std::vector<std::array<String, todayColumnCount>> rows;
    int32_t total = 0;
};
// The first filter searches the buyer number and the carrier, else the second filter the remark,
// else every row is kept (exact, case-sensitive substrings). Elements that are no arrays are left
// out; missing cells of a short row are empty.
InvoiceListing listTodaysInvoices(const TJSONArray& reply, const String& firstFilter, const String& secondFilter);

// Sales invoice statistics: cash sales, card sales, cash refunds, card refunds.
struct StatisticsList {
    std::vector<std::array<String, 3>> rows;  // invno, sn, total; "ERR" for a missing member
    int32_t subtotal = 0;
};
struct SalesInvoiceStatistics {
    std::array<StatisticsList, 4> lists;
    int32_t cash = 0;
    int32_t card = 0;
};
// No value when the reply has fewer than four lists or one of them is no array: such a reply
// cannot give totals that agree with their lists.
std::optional<SalesInvoiceStatistics> readSalesInvoiceStatistics(const TJSONArray& reply);

// The text of cell `column` of a row of the sales amount table. A row that is no array, or has
// too few values, raises the JSON array's index failure.
String amountTableCell(const TJSONValue* row, int column);

// How one cell of the sales amount table is painted, in the grid's design units.
struct AmountCellPaint {
    bool filled = true;
    uint32_t fillColor = 0;
    TRectF fillRect;
    uint32_t textColor = 0;
    bool bold = false;
    TRectF textRect;
    TTextAlign horizontal = TTextAlign::Center;
    TTextAlign vertical = TTextAlign::Center;
    uint32_t borderColor = 0;
    TSides borders = 0;
};
AmountCellPaint amountCellPaint(int column, int row, const String& text, float columnWidth, const TRectF& bounds);
