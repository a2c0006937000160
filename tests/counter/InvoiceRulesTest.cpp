/*
 * Unit tests of the sales rules that involve no window or network. They cover the tax split of an
 * invoice total, the discounted item price, the four-digit random code, the JSON documents built
 * for sale and batch invoices, the search for a kind in a menu, and the batch preset chosen by a
 * caption and key. The json helper renders an object without escaping non-ASCII text, so the
 * expected strings can hold the item names as written.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "counter/SalesRules.h"
#include "platform/json/JSON.h"

namespace {

// Keeps non-ASCII characters unescaped and converts to UTF-8, so results compare directly with the
// raw UTF-8 literals below.
std::string json(const TJSONObject& object)
{
    return UTF8Encode(object.ToJSON(TJSONOutput::NonAsciiAsIs));
}

// With a buyer, price is the total divided by 1.05 and rounded, and tax is the rest. For example,
// 11 gives price 10 and tax 1. Without a buyer, tax is 0 and price equals the total. Negative
// totals mirror positive ones (-105 gives -100 and -5). 275258 gives price 262151 rather than the
// exactly rounded 262150.
TEST(InvoiceTaxSplit, SingleDivisorAndRoundingGiveTheTaxOfBusinessInvoices)
{
    struct Case {
        int64_t total;
        bool buyer;
        int64_t tax, price;
    };
    const Case cases[] = {
        {100, true, 5, 95},
        {105, true, 5, 100},
        {11, true, 1, 10},
        {10, true, 0, 10},
        {1, true, 0, 1},
        {1050, true, 50, 1000},
        {275258, true, 13107, 262151},
        {0, true, 0, 0},
        {-105, true, -5, -100},
        {100, false, 0, 100},
        {275258, false, 0, 275258},
    };
    for (const Case& c : cases) {
        const TaxSplit split = splitTax(c.total, c.buyer);
        EXPECT_EQ(split.tax, c.tax) << c.total << (c.buyer ? " with" : " without") << " buyer";
        EXPECT_EQ(split.price, c.price) << c.total << (c.buyer ? " with" : " without") << " buyer";
    }
}

TEST(InvoiceTaxSplit, BelowTheFirstSinglePrecisionStepItIsExactRounding)
{
    // Exact rounding of total * 100 / 105 with halves upward, in integers.
    for (int64_t total = 1; total < 275258; ++total) {
        // Integer round-half-up of total*100/105: doubling both sides and adding half the divisor
        // gives floor(x + 0.5). Worked example: 105 gives 21105 / 210, which is 100.
        const int64_t exact = (total * 200 + 105) / 210;
        ASSERT_EQ(splitTax(total, true).price, exact) << total;
    }
    // The first total at which splitTax departs from exact rounding; this is why the loop stops
    // just below it.
    EXPECT_NE(splitTax(275258, true).price, (275258 * 200 + 105) / 210);
}

// The factor text multiplies the unit price and the result is rounded half away from zero. 250 *
// 0.85 = 212.5 gives 213, and -250 gives -213. An empty or non-numeric factor leaves the unit
// price unchanged. The two large cases hold the results of single-precision arithmetic, not of
// exact arithmetic.
TEST(InvoiceItemPrice, FactorAppliedInSinglePrecisionHalvesAwayFromZero)
{
    struct Case {
        int64_t unitPrice;
        const char16_t* factor;
        int64_t price;
    };
    const Case cases[] = {
        {250, u"0.85", 213},
        {150, u"0.9", 135},
        {199, u"0.8", 159},
        {250, u"", 250},
        {250, u"abc", 250},
        {0, u"0.85", 0},
        {-250, u"0.85", -213},
        // Above 2^24 the unit price itself has no exact single-precision form.
        {16777217, u"0.9", 15099495},
        {33554435, u"0.8", 26843548},
    };
    for (const Case& c : cases)
        EXPECT_EQ(discountedPrice(c.unitPrice, c.factor), c.price) << c.unitPrice << " " << UTF8Encode(c.factor);
}

// randomCode pads a draw to four digits and draws again while the draw is zero. {0, 0, 7}
// therefore gives "0007" after three draws, and drawn checks that no extra draw is made.
TEST(InvoiceRandomCode, FourDigitsAndNeverAllZeros)
{
    struct Case {
        std::vector<int> draws;
        const char16_t* code;
        size_t drawn;
    };
    const Case cases[] = {
        {{7}, u"0007", 1}, {{0, 0, 7}, u"0007", 3}, {{9999}, u"9999", 1}, {{0, 1}, u"0001", 2}, {{1234}, u"1234", 1},
    };
    for (const Case& c : cases) {
        size_t next = 0;
        // at() throws on a draw beyond the listed ones, so asking for one draw too many fails the
        // case.
        const String code = randomCode([&] { return c.draws.at(next++); });
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(next, c.drawn);
    }
}

// A sale whose rows cover an ordered row, a row with count 0, a discounted row and a free row with
// a negative count.
SaleInvoice aSale()
{
    SaleInvoice sale;
    sale.invNo = u"QQ12345600";
    sale.sn = u"22099131";
    sale.credit = 1;
    sale.cardNo = u"0042";
    // The same total as the tax-split case, so the document below carries Tax 13107 and Price
    // 262151.
    sale.total = 275258;
    sale.uid = u"1001";
    sale.site = u"71";
    sale.rnd = u"0007";
    sale.rows = {
        {u"全票", u"150", u"2", u"01", u""},
        {u"半票", u"80", u"0", u"02", u""},            // not ordered: left out
        {u"紅玉紅茶", u"250", u"1", u"T01", u"0.85"},  // discounted item price
        {u"身障免費", u"0", u"-1", u"F02", u""},       // a negative count of a free kind stays
    };
    return sale;
}

TEST(InvoiceDocument, SaleMembersInOrderWithTheirJsonTypes)
{
    TJSONObject invoice;
    appendSaleInvoice(invoice, aSale());
    // Members come in fixed order. Credit is text even though the field is numeric, while Tax,
    // Price and Total are JSON numbers. The row with count 0 is left out. The tea row's price is
    // 213, from 250 at factor 0.85.
    EXPECT_EQ(json(invoice),
              R"({"InvNo":"QQ12345600","SN":"22099131","Carrier":"","Donation":"","Credit":"1","CardNo":"0042",)"
              R"("Tax":13107,"Price":262151,"Total":275258,"UID":"1001","Site":"71","PopUp":false,"RND":"0007",)"
              R"("items":[{"tid":"01","tname":"全票","count":2,"price":150},)"
              R"({"tid":"T01","tname":"紅玉紅茶","count":1,"price":213},)"
              R"({"tid":"F02","tname":"身障免費","count":-1,"price":0}]})");
}

// With no tax ID and only a carrier code, tax is 0 and price equals the total. The output writes
// the slash as "\/", and no rows give an empty items array.
TEST(InvoiceDocument, ACarrierCodeAloneCarriesNoTax)
{
    SaleInvoice sale = aSale();
    sale.sn.clear();
    sale.carrier = u"/ABC1234";
    sale.total = 100;
    sale.credit = 2;
    sale.cardNo = u"0000";
    sale.rows.clear();
    TJSONObject invoice;
    appendSaleInvoice(invoice, sale);
    EXPECT_EQ(json(invoice),
              R"({"InvNo":"QQ12345600","SN":"","Carrier":"\/ABC1234","Donation":"","Credit":"2","CardNo":"0000",)"
              R"("Tax":0,"Price":100,"Total":100,"UID":"1001","Site":"71","PopUp":false,"RND":"0007","items":[]})");
}

// A count that is not a number, or a price with a fraction, throws EConvertError after the members
// up to RND are appended but before items is added. A caller that catches the exception is left
// holding a partly built object.
TEST(InvoiceDocument, ACellThatIsNoWholeNumberStopsTheDocumentBeforeItsItems)
{
    const OrderRow broken[] = {{u"全票", u"150", u"x", u"01", u""}, {u"全票", u"1.5", u"1", u"01", u""}};
    for (const OrderRow& row : broken) {
        SaleInvoice sale = aSale();
        sale.rows = {row};
        TJSONObject invoice;
        EXPECT_THROW(appendSaleInvoice(invoice, sale), EConvertError);
        // The last member present is RND, which shows exactly where building stopped.
        EXPECT_EQ(invoice.Pairs(invoice.Count() - 1).JsonString, u"RND");
        EXPECT_EQ(invoice.GetValue(u"items"), nullptr);
    }
}

// The batch document starts with repeat and rp_tid, writes Tax as the text "0" unlike the sale's
// number, sets Total to the price and lists the kind once with count 1.
TEST(InvoiceDocument, BatchInvoiceMembersInOrderWithTaxAsText)
{
    BatchInvoice batch;
    batch.repeat = 5;
    batch.kindId = u"28";
    batch.invNo = u"QQ12345600";
    batch.kindName = u"接駁車";
    batch.price = 50;
    batch.uid = u"1002";
    batch.site = u"71";
    batch.rnd = u"4321";
    TJSONObject invoice;
    appendBatchInvoice(invoice, batch);
    EXPECT_EQ(json(invoice),
              R"({"repeat":5,"rp_tid":"28","InvNo":"QQ12345600","SN":"","Carrier":"","Donation":"","Credit":"0",)"
              R"("Tax":"0","Price":50,"Total":50,"UID":"1002","Site":"71","PopUp":false,"RND":"4321",)"
              R"("items":[{"tid":"28","tname":"接駁車","count":1,"price":50}]})");
}

// The menu is an array of pages, each with a data array of kinds, searched page by page. Within a
// page, the first kind with the id decides even if its name is empty. Across pages, a match with
// an empty name lets the search go on. A price is read from text or a number; missing or
// unreadable gives 0. No match gives an empty name and price 0.
TEST(InvoiceMenuKind, FirstNamedKindOfTheIdPageByPage)
{
    struct Case {
        const char* menu;
        const char16_t* id;
        const char16_t* name;
        int64_t price;
    };
    const Case cases[] = {
        {R"([{"data":[{"id":"01","item":"全票","price":"150"}]},{"data":[{"id":"28","item":"接駁車","price":"50"}]}])",
         u"28", u"接駁車", 50},
        // An empty name on page 2 does not end the search; page 3 decides, price included.
        {R"([{"data":[]},{"data":[{"id":"16","item":"","price":"90"}]},{"data":[{"id":"16","item":"小型車","price":"100"}]}])",
         u"16", u"小型車", 100},
        // Within a page the first kind of the id decides, even without a name.
        {R"([{"data":[{"id":"16","item":"","price":"90"},{"id":"16","item":"小型車","price":"100"}]}])", u"16", u"",
         90},
        {R"([{"data":[{"id":"16","item":"小型車","price":"100"}]},{"data":[{"id":"16","item":"別的","price":"7"}]}])",
         u"16", u"小型車", 100},
        {R"([{"data":[{"id":"01","item":"全票","price":"150"}]}])", u"28", u"", 0},
        {R"j([{"data":[{"id":"F04","item":"愛心票(2人)"}]}])j", u"F04", u"愛心票(2人)", 0},
        {R"([{"data":[{"id":"07","item":"特惠票","price":"abc"}]}])", u"07", u"特惠票", 0},
        {R"([{"data":[{"id":"07","item":"特惠票","price":100}]}])", u"07", u"特惠票", 100},
        // Missing entries and pages without kinds are passed over; a kind without id is "ERR".
        {R"([null,{"page":"2"},{"data":[null,{"item":"x"},{"id":"07","item":"特惠票","price":"100"}]}])", u"07",
         u"特惠票", 100},
        {R"([{"data":[{"item":"無代碼","price":"5"}]}])", u"ERR", u"無代碼", 5},
        {R"([])", u"07", u"", 0},
    };
    for (const Case& c : cases) {
        // Parses text held in a std::string; a null result would mean the test data itself is
        // invalid JSON.
        auto menu = TJSONValue::ParseJSONValue(std::string(c.menu));
        ASSERT_TRUE(menu) << c.menu;
        const MenuKind kind = findMenuKind(menu.get(), c.id);
        EXPECT_EQ(kind.name, c.name) << c.menu;
        EXPECT_EQ(kind.price, c.price) << c.menu;
    }
}

// Unlike null entries, which are skipped, these throw: a menu that is not an array, a page or kind
// entry that is a number or an array, or data that is not an array.
TEST(InvoiceMenuKind, EntriesOfAnUnexpectedKindFailTheSearch)
{
    const char* const menus[] = {
        R"({"data":[]})",         R"([1,{"data":[{"id":"07","item":"特惠票"}]}])",
        R"([{"data":"none"}])",   R"([{"data":[5,{"id":"07","item":"特惠票"}]}])",
        R"([{"data":[["07"]]}])",
    };
    for (const char* text : menus) {
        auto menu = TJSONValue::ParseJSONValue(std::string(text));
        ASSERT_TRUE(menu) << text;
        EXPECT_THROW(findMenuKind(menu.get(), u"07"), Exception) << text;
    }
}

// A caption matches only exactly, with two leading spaces, and only together with the key it
// names. The same preset text under F8 and F11 gives the same question, kind and invoice count. A
// single leading space, the other key, or an unknown caption gives nullptr.
TEST(InvoiceBatchPresets, CaptionsOfEachKeyNameTheirPresets)
{
    struct Case {
        const char16_t* caption;
        PresetKey key;
        const char16_t* question;
        const char16_t* kindId;
        int invoices;
    };
    const Case found[] = {
        {u"  F8 連印5接駁", PresetKey::F8, u"確定連印5接駁?", u"28", 5},
        {u"  F8 連印5小型車", PresetKey::F8, u"確定連印5小型車?", u"16", 5},
        {u"  F8 單印愛心票2人", PresetKey::F8, u"確定單印愛心票2人?", u"F04", 1},
        {u"  F8 單印1小型車", PresetKey::F8, u"確定單印1小型車?", u"16", 1},
        {u"  F8 連印5特惠", PresetKey::F8, u"確定連印5特惠?", u"07", 5},
        {u"  F11 連印5接駁", PresetKey::F11, u"確定連印5接駁?", u"28", 5},
        {u"  F11 連印5小型車", PresetKey::F11, u"確定連印5小型車?", u"16", 5},
        {u"  F11 單印愛心票2人", PresetKey::F11, u"確定單印愛心票2人?", u"F04", 1},
        {u"  F11 單印1小型車", PresetKey::F11, u"確定單印1小型車?", u"16", 1},
        {u"  F11 連印5特惠", PresetKey::F11, u"確定連印5特惠?", u"07", 5},
    };
    for (const Case& c : found) {
        const BatchPreset* preset = findBatchPreset(c.caption, c.key);
        ASSERT_NE(preset, nullptr) << UTF8Encode(c.caption);
        EXPECT_EQ(String(preset->question), c.question);
        EXPECT_EQ(String(preset->kindId), c.kindId);
        EXPECT_EQ(preset->invoices, c.invoices);
    }
    const std::pair<const char16_t*, PresetKey> none[] = {
        {u"  F8 匯款發票", PresetKey::F8},   {u"  F8 ERR", PresetKey::F8},      {u"  F11 連印5接駁", PresetKey::F8},
        {u"  F8 連印5接駁", PresetKey::F11}, {u" F8 連印5接駁", PresetKey::F8}, {u"  F11 茶葉折扣", PresetKey::F11},
    };
    for (const auto& [caption, key] : none)
        EXPECT_EQ(findBatchPreset(caption, key), nullptr) << UTF8Encode(caption);
}

}  // namespace
