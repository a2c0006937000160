/*
 * Turns the report replies into what the windows show, independent of any window: filtered rows of
 * today's invoices with their total, the four statistics lists with their subtotals and the cash
 * and card totals, the cells of the amount table, and a paint plan for each of its cells. All sums
 * go through addAmount, which reads amounts as the counter does and wraps in 32 bits.
 */
#include "reports/ReportRules.h"

#include "services/WholeNumbers.h"

namespace {

bool contains(const String& text, const String& part)
{
    return text.find(part) != String::npos;
}

// Sums wrap around as the platform's integers do.
int32_t wrappingAdd(int32_t a, int32_t b)
{
    // Unsigned addition wraps modulo 2^32. For example, 2147483647 + 1 gives −2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

int32_t addAmount(int32_t sum, const String& amount)
{
    // Amounts are read as the counter reads numbers.
    return wrappingAdd(sum, wholeNumberDef(amount, 0));
}

String formatTotal(int32_t total)
{
    // For example, 1234567 shows as "1,234,567" and −1500 as "-1,500".
    return FormatFloat(u"#,##0", total);
}

InvoiceListing listTodaysInvoices(const TJSONArray& reply, const String& firstFilter, const String& secondFilter)
{
    InvoiceListing listing;
    // The reserved size is an upper bound, since the filters and non-array elements drop rows.
    listing.rows.reserve(static_cast<size_t>(reply.Count()));
    // The buffer is reused across rows, but each row overwrites all its cells, so nothing carries
    // over from the previous row.
    std::array<String, todayColumnCount> cells;
    for (int i = 0; i < reply.Count(); ++i) {
        const TJSONArray* row = reply.Items(i)->AsArray();
        if (!row)
            continue;
        for (int c = 0; c < todayColumnCount; ++c)
            cells[c] = c < row->Count() ? row->Items(c)->Value() : String();
        bool matches = true;
        // A non-empty first filter decides alone, and the second is then ignored. For example,
        // "AB" keeps a row whose buyer number is "12AB34".
        if (!firstFilter.empty())
            matches = contains(cells[todaySN], firstFilter) || contains(cells[todayCarrier], firstFilter);
        else if (!secondFilter.empty())
            matches = contains(cells[todayRemark], secondFilter);
        if (!matches)
            continue;
        // Only the kept rows count towards the total.
        listing.total = addAmount(listing.total, cells[todayTotal]);
        listing.rows.push_back(cells);
    }
    return listing;
}

std::optional<SalesInvoiceStatistics> readSalesInvoiceStatistics(const TJSONArray& reply)
{
    // Elements after the fourth are ignored.
    if (reply.Count() < 4)
        return std::nullopt;
    SalesInvoiceStatistics statistics;
    for (int k = 0; k < 4; ++k) {
        const TJSONArray* list = reply.Items(k)->AsArray();
        if (!list)
            return std::nullopt;
        StatisticsList& out = statistics.lists[k];
        for (int i = 0; i < list->Count(); ++i) {
            // A row that is no object has none of the members.
            const TJSONValue* row = list->Items(i)->AsObject() ? list->Items(i) : nullptr;
            const String total = GetValueStr(row, u"total", u"ERR");
            out.rows.push_back({GetValueStr(row, u"invno", u"ERR"), GetValueStr(row, u"sn", u"ERR"), total});
            out.subtotal = addAmount(out.subtotal, total);
        }
        // Lists 0 and 2, the cash sales and cash refunds, join the cash total; lists 1 and 3 join
        // the card total. Refund subtotals are added with the sign the reply gives them.
        int32_t& joined = k % 2 == 0 ? statistics.cash : statistics.card;
        joined = wrappingAdd(joined, out.subtotal);
    }
    return statistics;
}

String amountTableCell(const TJSONValue* row, int column)
{
    const TJSONArray* values = row ? row->AsArray() : nullptr;
    if (!values)
        throw EArgumentOutOfRangeException();
    return values->Items(column)->Value();
}

AmountCellPaint amountCellPaint(int column, int row, const String& text, float columnWidth, const TRectF& bounds)
{
    const int k = column;
    AmountCellPaint paint;
    paint.fillRect = bounds;
    paint.textRect = bounds;
    if (row <= 1) {
        // The two header lines: columns 0, 1 and 8 to 11 read as one cell of two lines, row 0 of
        // columns 2 to 7 as one group header over them.
        paint.textColor = TAlphaColors::Azure;
        paint.bold = true;
        paint.borderColor = TAlphaColors::Azure;
        const bool group = k >= 2 && k <= 7;
        paint.fillColor = group || k == 8 ? TAlphaColors::Seagreen : TAlphaColors::Steelblue;
        if (row == 0) {
            paint.vertical = group ? TTextAlign::Center : TTextAlign::Trailing;
            if (k >= 2 && k <= 6) {
                // In row 0, columns 2 to 6 spread their fill 10 into the next column and draw no
                // side borders, so columns 2 to 7 read as one band. A column of width 0 paints no
                // fill.
                paint.fillRect.Right += 10;
                paint.filled = columnWidth != 0;
                paint.borders = TSide::Top | TSide::Bottom;
            } else if (k == 7) {
                paint.borders = TSide::Top | TSide::Bottom | TSide::Right;
            } else {
                paint.borders = TSide::Top | TSide::Right | (k == 0 ? TSide::Left : 0);
            }
        } else {
            paint.vertical = group ? TTextAlign::Center : TTextAlign::Leading;
            paint.borders = TSide::Bottom | TSide::Right | (k == 0 ? TSide::Left : 0);
            if (k == 11) {
                // Column 11's second line is raised 8 to continue the first line's text.
                paint.textRect.Top -= 8;
                paint.textRect.Bottom -= 8;
            }
        }
        return paint;
    }
    // Data rows; "合" and "計" in the two narrow columns read as one word across their border.
    paint.fillColor = k >= 2 && k <= 8 ? TAlphaColors::Lightcyan : TAlphaColors::Cornsilk;
    paint.textColor = TAlphaColors::Black;
    paint.borderColor = TAlphaColors::Grey;
    paint.borders = TSide::Bottom | TSide::Right;
    // In a "合"/"計" pair, column 0 leans its text right and drops its right border, and each fill
    // reaches 10 into the other column.
    if (k <= 1) {
        if (text == u"合") {
            paint.horizontal = TTextAlign::Trailing;
            paint.borders = TSide::Bottom;
            if (k == 0)
                paint.fillRect.Right += 10;
        } else if (text == u"計") {
            paint.horizontal = TTextAlign::Leading;
            if (k == 1)
                paint.fillRect.Left -= 10;
        }
    } else {
        paint.horizontal = TTextAlign::Trailing;
        // Amounts are right-aligned, 5 in from the cell's right edge.
        paint.textRect.Right -= 5;
    }
    return paint;
}
