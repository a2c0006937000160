/*
 * Tests describeInvoice, which turns an invoice JSON value into an InvoiceView of mode, caption,
 * offered actions, payment kind, display fields and item rows, and itemAmount, which multiplies a
 * price text by a count text. Each test builds documents from table cases and compares the view's
 * members with the expected values, so no form or network is involved. The cases cover how Credit,
 * printed, isback and back_rnd are read, the defaults for missing members, the choice of buyer
 * field, and item amounts at the edges of the integer range.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "refund/InvoiceView.h"

namespace {

// The parse is expected to succeed, but the result is returned either way, so a failure shows up
// both as this check and as a null invoice.
std::unique_ptr<TJSONValue> parse(const std::string& json)
{
    auto value = TJSONValue::ParseJSONValue(json);
    EXPECT_TRUE(value) << json;
    return value;
}

// The caption of a view-mode invoice that is not marked printed.
const String kReprintCaption = u"發票列印沒有成功，可以按【重印】鈕，再印一次!";

// The mode and the offers, by the members that decide them.
TEST(InvoiceView, ModesAndOffers)
{
    struct Case {
        const char* name;
        // Because RND is "0417", a back_rnd of "0417" means refund mode and any other back_rnd
        // means mismatch.
        std::string members;  // inside the invoice object, after InvNo and RND "0417"
        InvoiceMode mode;
        String caption;
        bool refund, reprint, cardChange, refunded;
        String paymentKind;
    };
    // Credit is read as an integer: 0 is cash, 1 is card with the last digits taken from CardNo,
    // and 2 is remittance. A missing Credit and "1.0", which is no whole number, both count as
    // cash. Leading blanks and hexadecimal written as "x1" or "$FFFFFFFF" are accepted, and eight
    // hex digits wrap to a negative number with no payment kind. In view mode the card change is
    // offered only for cash and remittance on an invoice not refunded, and isback of " TRUE ",
    // with blanks and upper case, still counts as refunded.
    const Case cases[] = {
        {"view, printed, cash", R"("printed":true,"Credit":"0")", InvoiceMode::view, u"發票明細", false, false, true,
         false, u"現金"},
        {"view, printed, card", R"("printed":true,"Credit":"1","CardNo":"5566")", InvoiceMode::view, u"發票明細", false,
         false, false, false, u"刷卡(後4碼:5566)"},
        {"view, printed, remittance", R"("printed":"true","Credit":2)", InvoiceMode::view, u"發票明細", false, false,
         true, false, u"匯款"},
        {"view, printed, unknown payment kind", R"("printed":true,"Credit":"3")", InvoiceMode::view, u"發票明細", false,
         false, false, false, u""},
        {"view, Credit no whole number counts as cash", R"("printed":true,"Credit":"1.0")", InvoiceMode::view,
         u"發票明細", false, false, true, false, u"現金"},
        {"view, Credit with leading blanks", R"("printed":true,"Credit":"  1","CardNo":"0001")", InvoiceMode::view,
         u"發票明細", false, false, false, false, u"刷卡(後4碼:0001)"},
        {"view, Credit in hexadecimal after x", R"("printed":true,"Credit":"x1","CardNo":"0002")", InvoiceMode::view,
         u"發票明細", false, false, false, false, u"刷卡(後4碼:0002)"},
        {"view, Credit of eight hexadecimal digits is negative", R"("printed":true,"Credit":"$FFFFFFFF")",
         InvoiceMode::view, u"發票明細", false, false, false, false, u""},
        {"view, Credit missing", R"("printed":true)", InvoiceMode::view, u"發票明細", false, false, true, false,
         u"現金"},
        {"view, printed false", R"("printed":false,"Credit":"0")", InvoiceMode::view, kReprintCaption, false, true,
         true, false, u"現金"},
        {"view, printed missing", R"("Credit":"1","CardNo":"1")", InvoiceMode::view, kReprintCaption, false, true,
         false, false, u"刷卡(後4碼:1)"},
        {"view, printed the latest of two counts only as the first", R"("printed":false,"printed":true)",
         InvoiceMode::view, kReprintCaption, false, true, true, false, u"現金"},
        {"view, refunded", R"("printed":false,"Credit":"0","isback":true)", InvoiceMode::view, kReprintCaption, false,
         false, false, true, u"現金"},
        {"refund, cash", R"("back_rnd":"0417","printed":false,"Credit":"0")", InvoiceMode::refund, u"退票作業", true,
         false, false, false, u"現金"},
        {"refund, card", R"("back_rnd":"0417","printed":true,"Credit":"1","CardNo":"5566")", InvoiceMode::refund,
         u"退票作業", true, false, false, false, u"刷卡(後4碼:5566)"},
        {"refund, remittance", R"("back_rnd":"0417","Credit":"2")", InvoiceMode::refund, u"退票作業", true, false,
         false, false, u"匯款"},
        {"refund, already refunded", R"("back_rnd":"0417","Credit":"0","isback":" TRUE ")", InvoiceMode::refund,
         u"退票作業", false, false, false, true, u"現金"},
        {"mismatch", R"("back_rnd":"0418","printed":false,"Credit":"0")", InvoiceMode::mismatch, u"發票明細", false,
         false, false, false, u""},
        {"mismatch by letter case", R"("RND":"ab12","back_rnd":"AB12")", InvoiceMode::mismatch, u"發票明細", false,
         false, false, false, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The members are pasted into the object text, so a case can add a second "printed" key
        // and test which one counts.
        const auto invoice = parse(R"({"InvNo":"QQ12345596","RND":"0417",)" + c.members + "}");
        const InvoiceView v = describeInvoice(invoice.get());
        EXPECT_EQ(v.mode, c.mode);
        EXPECT_EQ(v.caption, c.caption);
        EXPECT_EQ(v.offerRefund, c.refund);
        EXPECT_EQ(v.offerReprint, c.reprint);
        EXPECT_EQ(v.offerCardChange, c.cardChange);
        EXPECT_EQ(v.refunded, c.refunded);
        EXPECT_EQ(v.paymentKind, c.paymentKind);
    }
}

TEST(InvoiceView, NoInvoiceShowsAndOffersNothing)
{
    // The empty text stands for no value at all; an array and a string are values but not objects,
    // and all three give mode none.
    for (const char* text : {"", "[1,2]", "\"text\""}) {
        // Calls parse only for non-empty texts, so the empty case passes a null pointer.
        const auto value = *text ? parse(text) : nullptr;
        const InvoiceView v = describeInvoice(value.get());
        EXPECT_EQ(v.mode, InvoiceMode::none) << text;
        EXPECT_EQ(v.caption, u"發票明細");
        EXPECT_FALSE(v.offerRefund || v.offerReprint || v.offerCardChange);
    }
}

TEST(InvoiceView, FieldsAndTheirDefaults)
{
    const auto empty = parse("{}");
    InvoiceView v = describeInvoice(empty.get());
    EXPECT_EQ(v.dateTime, u"0000-00-00 00:00:00");
    EXPECT_EQ(v.total, u"0");
    // siteUser joins Site and UID with a blank, so with both missing it is that single blank.
    EXPECT_EQ(v.siteUser, u" ");
    EXPECT_EQ(v.buyerCaption, u"統一編號:");
    EXPECT_EQ(v.buyer, u"");
    EXPECT_TRUE(v.items.empty());

    const auto full = parse(R"({"InvNo":"QQ12345597","RND":"3920","datetime":"2026-12-12 09:40:31","Site":"71",)"
                            R"("UID":"1001","Total":12345,"isback":true,"bk_datetime":"2026-12-12 10:20:13",)"
                            R"("bk_Site":"7C","bk_UID":"2001"})");
    v = describeInvoice(full.get());
    EXPECT_EQ(v.invNo, u"QQ12345597");
    EXPECT_EQ(v.rnd, u"3920");
    EXPECT_EQ(v.dateTime, u"2026-12-12 09:40:31");
    EXPECT_EQ(v.siteUser, u"71 1001");
    // Read from a JSON number, without thousands separators.
    EXPECT_EQ(v.total, u"12345") << "as the document holds it, without separators";
    // Joins the refund's date and time, site and user, each separated by a blank.
    EXPECT_EQ(v.refundDetail, u"2026-12-12 10:20:13 7C 2001");
}

TEST(InvoiceView, BuyerFieldIsTheFirstOfThree)
{
    struct Case {
        std::string members;
        String caption, value;
    };
    // The first non-empty of SN, Carrier and Donation is shown, with its own caption; when all
    // three are empty the SN caption is kept with an empty value.
    const Case cases[] = {
        {R"("SN":"24536806","Carrier":"/ABC9XY1","Donation":"8585")", u"統一編號:", u"24536806"},
        {R"("SN":"","Carrier":"/ABC9XY1","Donation":"8585")", u"載具條碼:", u"/ABC9XY1"},
        {R"("Donation":"8585")", u"愛心捐贈:", u"8585"},
        {R"("SN":"","Carrier":"","Donation":"")", u"統一編號:", u""},
    };
    for (const auto& c : cases) {
        const auto invoice = parse("{" + c.members + "}");
        const InvoiceView v = describeInvoice(invoice.get());
        EXPECT_EQ(v.buyerCaption, c.caption) << c.members;
        EXPECT_EQ(v.buyer, c.value) << c.members;
    }
}

TEST(InvoiceView, ItemRows)
{
    // Five elements: a full row; an object with no name or count; the number 7, which is no
    // object; a price that is no whole number; and a negative price.
    const auto invoice = parse(R"({"items":[{"tname":"全票","price":1500,"count":2},)"
                               R"({"price":"80"},7,{"tname":"茶","price":"12.5","count":"2"},)"
                               R"({"tname":"退","price":"-150","count":"2"}]})");
    const InvoiceView v = describeInvoice(invoice.get());
    ASSERT_EQ(v.items.size(), 5u);
    EXPECT_TRUE(v.items[0].written);
    EXPECT_EQ(v.items[0].name, u"全票");
    EXPECT_EQ(v.items[0].price, u"1500");
    EXPECT_EQ(v.items[0].count, u"2");
    EXPECT_EQ(v.items[0].amount, u"3000");
    // A missing name shows as ERR and a missing count as 0, which makes the amount 0.
    EXPECT_EQ(v.items[1].name, u"ERR");
    EXPECT_EQ(v.items[1].count, u"0");
    EXPECT_EQ(v.items[1].amount, u"0");
    EXPECT_FALSE(v.items[2].written) << "an element that is no object";
    EXPECT_EQ(v.items[3].amount, u"") << "a price that is no whole number";
    // -150 × 2 gives -300: negative prices are multiplied like any other.
    EXPECT_EQ(v.items[4].amount, u"-300");

    const auto notArray = parse(R"({"items":{"tname":"全票"}})");
    // An items member that is an object and not an array gives no rows at all.
    EXPECT_TRUE(describeInvoice(notArray.get()).items.empty());
}

TEST(InvoiceView, ItemAmounts)
{
    struct Case {
        String price, count, amount;
    };
    // 2147483647 × 2 = 4294967294 is more than 32 bits hold, so the product is wider than the
    // inputs. A price of 2147483648 does not fit a 32-bit int and gives no amount. "1,500" with a
    // separator and an empty count also give none, while "$10" reads as hexadecimal 16, so 16 × 2
    // = 32.
    const Case cases[] = {
        {u"150", u"3", u"450"},     {u"2147483647", u"2", u"4294967294"},
        {u"0", u"5", u"0"},         {u"1,500", u"1", u""},
        {u"150", u"", u""},         {u"$10", u"2", u"32"},
        {u"2147483648", u"1", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(itemAmount(c.price, c.count), c.amount) << UTF8Encode(c.price) << " x " << UTF8Encode(c.count);
}

}  // namespace
