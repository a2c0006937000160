/*
 * Checks composeReceipt, which turns a parsed invoice object and a ReceiptConfig into one printer
 * byte stream, together with receiptItemLine, exchangeDeadline and readReceiptConfig. Golden cases
 * assemble the full expected stream from small byte builders (stubHeading, checkCode, stubTotal,
 * qrPage) and compare it byte for byte. The other cases take the proof-copy invoice, replace
 * single members through variant, and look for one fragment with contains. Compose calls receive
 * the fixed kToday unless a test passes another day, so expected texts name the deadline
 * 2025/6/22.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Big5Texts.h"
#include "ByteDiff.h"
#include "platform/json/JSON.h"
#include "printing/Receipt.h"

namespace {

struct Document {
    std::unique_ptr<TJSONValue> value;
    // Yields nullptr when nothing was parsed, so a broken test document reaches composeReceipt as
    // a null object rather than a dereference.
    const TJSONObject* object() const { return value ? value->AsObject() : nullptr; }
};

Document parse(const std::string& json)
{
    Document doc{TJSONValue::ParseJSONValue(json)};
    // EXPECT rather than ASSERT: the test goes on and reports the document it could not parse.
    EXPECT_NE(doc.object(), nullptr) << "test document is no JSON object: " << json;
    return doc;
}

// Seven days on from this day gives the 2025/6/22 deadline seen in the golden receipts.
const TDateTime kToday{2025, 6, 15, 10, 30, 0, 0};

ReceiptConfig siteConfig(const String& logo)
{
    ReceiptConfig config;
    config.port = 5;
    // A non-empty logo is printed as a text line heading the proof copy. An empty one selects the
    // stored-logo command bytes instead, as buyerReceipt shows.
    config.logo = logo;
    config.sellerNumber = u"24549210";
    config.title = u"嵐峰園區";
    return config;
}

std::string spaces(size_t n)
{
    return std::string(n, ' ');
}
std::string zwsp(size_t n)
{
    // Right-payload padding as in the proof code tests, used where expectations spell the payload
    // out.
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += "\xE2\x80\x8B";
    return out;
}

// The check stub's heading, the same on every receipt of the site.
std::string stubHeading()
{
    return cmd({0x1B, 0x61, 0x01, 0x1D, 0x21, 0x01}) + zh("嵐峰園區") + cmd({0x1B, 0x47, 0x01}) + " " + zh("驗 票 聯") +
        "\n\n" + cmd({0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00});
}

std::string checkCode(const std::string& code)
{
    // The code follows three blanks and a colon, and is printed bold between the two 0x1B 0x47
    // commands.
    return "   " + zh("檢查碼") + ":" + cmd({0x1B, 0x47, 0x01}) + code + cmd({0x1B, 0x47, 0x00});
}

std::string stubTotal(size_t blanks, const std::string& amount)
{
    // The blanks shrink as the formatted total widens: 25 minus its length, so "520" takes 22 and
    // "1,234,567" takes 16.
    return cmd({0x1B, 0x61, 0x00}) + spaces(blanks) + zh("總計") + ": " + amount + zh("元") +
        cmd({0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x1B, 0x47, 0x01});
}

std::string deadlineSentence(const std::string& date)
{
    return "\n\n" + zh("發票有問題欲退換者,請於") + date + zh("前辦理，逾期恕不受理。");
}

// The QR page of the proof copy with the two payloads' store commands written out by hand.
std::string qrPage(const std::string& barcode, unsigned char leftLength, const std::string& left,
    unsigned char rightLength, const std::string& right)
{
    // Each length is one byte with a zero high byte, so this helper only fits payloads that stay
    // within one byte after adding 3. The left payload gives 112 + 3 = 0x73; the right gives 68 +
    // 3 = 0x47.
    const std::string model = cmd({0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00});
    const std::string size = cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x03});
    const std::string print = cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30});
    return cmd({0x1B, 0x61, 0x01, 0x1D, 0x50, 0x01, 0x01, 0x1D, 0x48, 0x00, 0x1D, 0x77, 0x01, 0x1D, 0x68, 0x28, 0x1D,
               0x6B, 0x04}) +
        barcode + cmd({0x00}) + cmd({0x1B, 0x4C, 0x1B, 0x57, 0x00, 0x00, 0x00, 0x00, 0x90, 0x01, 0x90, 0x00}) +
        cmd({0x1B, 0x24, 0x2C, 0x00, 0x1D, 0x24, 0x08, 0x00}) + model + size +
        cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x31}) +
        cmd({0x1D, 0x28, 0x6B, leftLength, 0x00, 0x31, 0x50, 0x30}) + left + print +
        cmd({0x1B, 0x24, 0xF0, 0x00, 0x1D, 0x24, 0x08, 0x00}) + model + size +
        cmd({0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x32}) +
        cmd({0x1D, 0x28, 0x6B, rightLength, 0x00, 0x31, 0x50, 0x30}) + right + print +
        cmd({0x0C, 0x1B, 0x53, 0x1B, 0x40});
}

// ---- Golden receipts ------------------------------------------------------------------------

// A cash sale with a proof copy under a text logo: three items (a short name, a long name, a
// free kind) and a memo.
const char* const kProofCopyInvoice = R"({"InvNo":"AB12345678","SN":"","Carrier":"","Donation":"","Credit":"0",
"CardNo":"0000","Tax":0,"Price":520,"Total":520,"UID":"A01","Site":"71","PopUp":false,"RND":"1234",
"items":[{"tid":"1","tname":"全票","count":2,"price":250},{"tid":"2","tname":"長青優待票價","count":2,"price":10},
{"tid":"3","tname":"兒童","count":1,"price":0}],"datetime":"2025-06-15 14:23:07","memo":"園區內禁止吸菸",
"default_memo":""})";

std::string proofCopyReceipt()
{
    // Three items give ":2:3:", the first count being capped at 2.
    const std::string left =
        "AB1234567811406151234"
        "00000208"
        "00000208"
        "00000000"
        "24549210"
        "Z7Y2u288j9sjaz6677autQ=="
        ":**********:2:3:1:" +
        spaces(17);
    // Only the first two items appear, 36 bytes of item text padded with 10 fillers to 66; the
    // third item, priced 0, is not in it.
    const std::string right = "**全票:2:250:長青優待票價:2:10" + zwsp(10);
    // The period is printed as ROC year 114 and months 05-06, and the invoice number is split as
    // "AB-12345678". Thirteen blanks sit before the total because "520" has 3 characters (16 − 3).
    return cmd({0x1B, 0x40}) + cmd({0x1B, 0x61, 0x01}) + cmd({0x1D, 0x21, 0x11, 0x1B, 0x33, 0x40}) + zh("嵐峰園務署") +
        "\n" + zh("電子發票證明聯") + "\n" + cmd({0x1B, 0x47, 0x01}) + "114" + zh("年") + "05-06" + zh("月") + "\n" +
        "AB-12345678\n" + cmd({0x1B, 0x32, 0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00}) +
        "2025-06-15 14:23:07\n" + zh("隨機碼") + ":1234" + spaces(13) + zh("總計") + ":$520\n" + zh("賣方") +
        ":24549210" + "\n" + qrPage("11406AB123456781234", 0x73, left, 0x47, right) + "A01 71\n" +
        cmd({0x1B, 0x61, 0x01}) + std::string(33, '-') + "\n" +
        // check stub
        stubHeading() + "AB12345678" + checkCode("575") + "\nA01 71 2025-06-15 14:23:07\n\n" +
        cmd({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01}) + zh("全票") + ":\t\t250 2 500\n\n" + zh("長青優待票價") +
        ":\t\t\t10 2 20\n\n" + zh("兒童") + ": 1" + zh("人") + "\n\n" + stubTotal(22, "520") + "\n\n" +
        zh("園區內禁止吸菸") + deadlineSentence("2025/6/22");
}

// Free admissions: no proof copy, no invoice number, no exchange sentence although
// default_memo says true.
const char* const kFreeInvoice = R"({"InvNo":"free","SN":"","Carrier":"","Donation":"","Credit":"0","CardNo":"0000",
"Tax":0,"Price":0,"Total":0,"UID":"A01","Site":"71","PopUp":false,"RND":"0042",
"items":[{"tid":"3","tname":"兒童","count":3,"price":0}],"datetime":"2025-06-15 09:05:30","memo":"",
"default_memo":"true"})";

std::string freeReceipt()
{
    // The stub follows the reset directly, with no invoice number before the check code and 24
    // blanks before a total of "0".
    return cmd({0x1B, 0x40}) + stubHeading() + checkCode("500") + "\nA01 71 2025-06-15 09:05:30\n\n" +
        cmd({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01}) + zh("兒童") + ": 3" + zh("人") + "\n\n" + stubTotal(24, "0");
}

// A card sale to a mobile barcode carrier: no proof copy; card and carrier lines; a total wide
// enough to shrink the blanks before it; default_memo false.
const char* const kCarrierInvoice = R"({"InvNo":"AB12345679","SN":"","Carrier":"/ABC+123","Donation":"",
"Credit":"1","CardNo":"4321","Tax":0,"Price":1234567,"Total":1234567,"UID":"B02","Site":"72","PopUp":false,
"RND":"9999","items":[{"tid":"5","tname":"團體票","count":1,"price":1234567}],"datetime":"2025-12-31 18:00:01",
"memo":"","default_memo":"false"})";

std::string carrierReceipt()
{
    // The card line ends with "\n", and the carrier line is preceded by "\r\n".
    return cmd({0x1B, 0x40}) + stubHeading() + "AB12345679" + checkCode("111") + "\n" + zh("信用卡") + ": 4321" +
        "\r\n" + zh("手機條碼") + ": /ABC+123" + "\nB02 72 2025-12-31 18:00:01\n\n" +
        cmd({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01}) + zh("團體票") + ":\t\t1234567 1 1234567\n\n" +
        stubTotal(16, "1,234,567");
}

// A sale to a business buyer with the printer's stored logo: buyer on the proof copy, business
// number, sales amount and tax on the stub; a January invoice in the January-February period.
const char* const kBuyerInvoice = R"({"InvNo":"CD87654321","SN":"12345675","Carrier":"","Donation":"","Credit":"0",
"CardNo":"0000","Tax":12,"Price":238,"Total":250,"UID":"A01","Site":"71","PopUp":false,"RND":"0007",
"items":[{"tid":"1","tname":"全票","count":1,"price":250}],"datetime":"2025-01-31 23:59:59","memo":"",
"default_memo":""})";

std::string buyerReceipt()
{
    // 238 and 250 become ee and fa, the buyer number replaces the eight zeros, and the date is
    // 1140131.
    const std::string left =
        "CD87654321"
        "1140131"
        "0007"
        "000000ee"
        "000000fa"
        "12345675"
        "24549210"
        "GicMyE1WhxlFNudADqDApw=="
        ":**********:1:1:1:" +
        spaces(17);
    const std::string right = "**全票:1:250" + zwsp(18);
    // The empty logo prints the 0x1C 0x70 bytes in place of a text line. January falls in the
    // 01-02 period, so the barcode starts 11402.
    return cmd({0x1B, 0x40}) + cmd({0x1B, 0x61, 0x01}) + cmd({0x1C, 0x70, 0x01, 0x00, 0x1B, 0x33, 0x08}) + "\n" +
        cmd({0x1D, 0x21, 0x11, 0x1B, 0x33, 0x40}) + zh("電子發票證明聯") + "\n" + cmd({0x1B, 0x47, 0x01}) + "114" +
        zh("年") + "01-02" + zh("月") + "\n" + "CD-87654321\n" +
        cmd({0x1B, 0x32, 0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00}) + "2025-01-31 23:59:59\n" +
        zh("隨機碼") + ":0007" + spaces(13) + zh("總計") + ":$250\n" + zh("賣方") + ":24549210" + "       " +
        zh("買方") + ":12345675" + "\n" + qrPage("11402CD876543210007", 0x73, left, 0x47, right) + "A01 71\n" +
        cmd({0x1B, 0x61, 0x01}) + std::string(33, '-') + "\n" +
        // check stub
        stubHeading() + "CD87654321" + checkCode("192") + "\n" + zh("統編") + ": 12345675" +
        "\nA01 71 2025-01-31 23:59:59\n\n" + cmd({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01}) + zh("全票") +
        ":\t\t250 1 250\n\n" + zh("銷售額") + ": 238\n\n" + zh("稅額") + ": 12\n\n" + stubTotal(22, "250") +
        deadlineSentence("2025/6/22");
}

// Every optional line of the stub at once, to fix their order: card, business number, citizen
// certificate carrier, donation code. No proof copy (there is a carrier); default_memo missing.
const char* const kAllStubLinesInvoice = R"({"InvNo":"EF11223344","SN":"12345675","Carrier":"AB12345678901234",
"Donation":"8585","Credit":"1","CardNo":"8765","Tax":5,"Price":95,"Total":100,"UID":"C03","Site":"7C",
"PopUp":false,"RND":"5555","items":[{"tid":"1","tname":"全票","count":"1","price":"100"}],
"datetime":"2025-03-09 08:07:06","memo":""})";

std::string allStubLinesReceipt()
{
    // Count and price given as JSON strings still give "100 1 100", and Site "7C" is printed as it
    // stands. The lines run card, business number, "\r\n" carrier, then "\n" donation.
    return cmd({0x1B, 0x40}) + stubHeading() + "EF11223344" + checkCode("961") + "\n" + zh("信用卡") + ": 8765" + "\n" +
        zh("統編") + ": 12345675" + "\r\n" + zh("自然人憑證條碼") + ": AB12345678901234" + "\n" + zh("愛心碼") +
        ": 8585" + "\nC03 7C 2025-03-09 08:07:06\n\n" + cmd({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01}) + zh("全票") +
        ":\t\t100 1 100\n\n" + zh("銷售額") + ": 95\n\n" + zh("稅額") + ": 5\n\n" + stubTotal(22, "100") +
        deadlineSentence("2025/6/22");
}

struct GoldenCase {
    const char* name;
    String logo;
    const char* invoice;
    // A function rather than a string, so each expected stream is built inside its own test.
    std::string (*expected)();
};

class GoldenReceipt : public ::testing::TestWithParam<GoldenCase> { };

TEST_P(GoldenReceipt, ComposesTheStreamByteForByte)
{
    const GoldenCase& c = GetParam();
    Document invoice = parse(c.invoice);
    EXPECT_TRUE(sameBytes(c.expected(), composeReceipt(invoice.object(), siteConfig(c.logo), kToday)));
}

INSTANTIATE_TEST_SUITE_P(Receipts, GoldenReceipt,
    ::testing::Values(GoldenCase{"ProofCopy", u"嵐峰園務署", kProofCopyInvoice, proofCopyReceipt},
        GoldenCase{"Free", u"嵐峰園務署", kFreeInvoice, freeReceipt},
        GoldenCase{"Carrier", u"嵐峰園務署", kCarrierInvoice, carrierReceipt},
        GoldenCase{"BuyerNumber", u"", kBuyerInvoice, buyerReceipt},
        GoldenCase{"AllStubLines", u"", kAllStubLinesInvoice, allStubLinesReceipt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Rows under their conditions ----------------------------------------------------------

bool contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

// The proof copy invoice with some members replaced (members are appended, so a replaced one is
// removed first).
Document variant(std::initializer_list<std::pair<const char16_t*, std::unique_ptr<TJSONValue>>> changes)
{
    // A null second member only removes the named member, which is how "missing" cases are made.
    Document doc = parse(kProofCopyInvoice);
    auto* object = doc.value->AsObject();
    for (const auto& change : changes) {
        object->RemovePair(change.first);
        if (change.second)
            object->AddPair(change.first, change.second->Clone());
    }
    return doc;
}

std::unique_ptr<TJSONValue> textValue(const String& s)
{
    return std::make_unique<TJSONString>(s);
}

struct BuyerCase {
    const char16_t* sn;  // nullptr: member missing
    bool buyerShown;     // "買方:" on the proof copy and "統編: " on the stub
    bool amountsShown;   // sales amount and tax lines
};

class BuyerNumber : public ::testing::TestWithParam<BuyerCase> { };

TEST_P(BuyerNumber, DecidesTheBuyerLines)
{
    const BuyerCase& c = GetParam();
    Document invoice = variant({{u"SN", c.sn ? textValue(c.sn) : nullptr}});
    std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
    // The buyer appears on the proof copy after seven blanks following the seller number.
    EXPECT_EQ(contains(stream, "       " + zh("買方") + ":"), c.buyerShown);
    EXPECT_EQ(contains(stream, "\n" + zh("統編") + ": "), c.buyerShown);
    EXPECT_EQ(contains(stream, zh("銷售額") + ": 520\n\n" + zh("稅額") + ": 0\n\n"), c.amountsShown);
    // The buyer field of the left QR code takes the normalised number.
    const std::string buyerField = c.buyerShown ? UTF8Encode(c.sn) : "00000000";
    // The buyer field sits between the two amount fields (520 → 00000208) and the seller number.
    EXPECT_TRUE(contains(stream, "0000020800000208" + buyerField + "24549210"));
}

// "0", "00000000" and "12-34" all count as no buyer. "12345678" shows buyer and amounts. "-5"
// shows the buyer and goes into the QR field as it stands, but prints no amount lines.
INSTANTIATE_TEST_SUITE_P(Receipts, BuyerNumber,
    ::testing::Values(BuyerCase{nullptr, false, false}, BuyerCase{u"", false, false}, BuyerCase{u"0", false, false},
        BuyerCase{u"00000000", false, false}, BuyerCase{u"12-34", false, false}, BuyerCase{u"12345678", true, true},
        BuyerCase{u"-5", true, false}));

struct CarrierCase {
    const char16_t* carrier;
    const char16_t* donation;
    const char* label;  // expected stub line label, "" for none
};

class CarrierAndDonation : public ::testing::TestWithParam<CarrierCase> { };

TEST_P(CarrierAndDonation, DropTheProofCopyAndPrintTheirLine)
{
    const CarrierCase& c = GetParam();
    Document invoice = variant({{u"Carrier", textValue(c.carrier)}, {u"Donation", textValue(c.donation)}});
    std::string stream = composeReceipt(invoice.object(), siteConfig(u"嵐峰園務署"), kToday);
    EXPECT_FALSE(contains(stream, zh("電子發票證明聯")));
    EXPECT_FALSE(contains(stream, cmd({0x1D, 0x6B, 0x04})));
    // The expected code is the carrier when non-empty, otherwise the donation code.
    const std::string code = UTF8Encode(*c.carrier ? c.carrier : c.donation);
    for (const char* label : {"手機條碼", "自然人憑證條碼", "愛心碼"}) {
        bool wanted = std::string(c.label) == label;
        // Carrier lines follow "\r\n", the donation line a plain "\n".
        std::string lead = std::string(label) == "愛心碼" ? "\n" : "\r\n";
        EXPECT_EQ(contains(stream, lead + zh(label) + ": " + code), wanted) << label;
    }
    // The stub keeps the invoice number and the exchange sentence.
    EXPECT_TRUE(contains(stream, cmd({0x1B, 0x61, 0x00}) + "AB12345678   "));
    EXPECT_TRUE(contains(stream, zh("發票有問題欲退換者,請於")));
}

// The lower-case code and "1234567" get no carrier line at all, yet a non-empty carrier still
// suppresses the proof copy and its barcode.
INSTANTIATE_TEST_SUITE_P(Receipts, CarrierAndDonation,
    ::testing::Values(CarrierCase{u"/ABC+123", u"", "手機條碼"},
        CarrierCase{u"AB12345678901234", u"", "自然人憑證條碼"}, CarrierCase{u"ab12345678901234", u"", ""},
        CarrierCase{u"1234567", u"", ""}, CarrierCase{u"", u"8585", "愛心碼"}));

struct ItemLineCase {
    const char16_t* name;
    const char16_t* count;
    const char16_t* price;
    const char16_t* line;
};

class ItemLine : public ::testing::TestWithParam<ItemLineCase> { };

TEST_P(ItemLine, FollowsTheNameLengthAndPrice)
{
    const ItemLineCase& c = GetParam();
    EXPECT_EQ(UTF8Encode(receiptItemLine(c.name, c.count, c.price)), UTF8Encode(c.line));
}

// Names up to five characters take two tabs and six take three. A price of exactly "0" switches to
// the headcount form "count人", while "00" does not. The last figure is count × price: -1 × 250 →
// -250, and a count of "x" gives 0.
INSTANTIATE_TEST_SUITE_P(Receipts, ItemLine,
    ::testing::Values(ItemLineCase{u"全票", u"2", u"250", u"全票:\t\t250 2 500\n\n"},
        ItemLineCase{u"五個字票種", u"1", u"80", u"五個字票種:\t\t80 1 80\n\n"},
        ItemLineCase{u"六個字的票種", u"1", u"80", u"六個字的票種:\t\t\t80 1 80\n\n"},
        ItemLineCase{u"兒童", u"3", u"0", u"兒童: 3人\n\n"}, ItemLineCase{u"兒童", u"-1", u"0", u"兒童: -1人\n\n"},
        ItemLineCase{u"全票", u"-1", u"250", u"全票:\t\t250 -1 -250\n\n"},
        ItemLineCase{u"茶", u"x", u"90", u"茶:\t\t90 x 0\n\n"}, ItemLineCase{u"茶", u"2", u"00", u"茶:\t\t00 2 \n\n"},
        ItemLineCase{u"", u"", u"", u":\t\t  \n\n"}));

struct TotalCase {
    int total;
    const char* formatted;
    size_t proofBlanks;  // between the random code and "總計:$"
    size_t stubBlanks;   // before "總計: "
};

class TotalWidth : public ::testing::TestWithParam<TotalCase> { };

TEST_P(TotalWidth, KeepsTheTotalsAligned)
{
    const TotalCase& c = GetParam();
    // On the proof copy the blanks are 16 minus the formatted total's length; on the stub they are
    // 25 minus it.
    Document invoice = variant({{u"Total", std::make_unique<TJSONNumber>(c.total)}});
    std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
    EXPECT_TRUE(contains(stream, ":1234" + spaces(c.proofBlanks) + zh("總計") + ":$" + c.formatted + "\n"));
    EXPECT_TRUE(contains(stream,
        cmd({0x1B, 0x61, 0x00}) + spaces(c.stubBlanks) + zh("總計") + ": " + c.formatted + zh("元") +
            cmd({0x1D, 0x21, 0x00})));
}

// INT_MIN is formatted with separators to 14 characters, leaving 2 and 11 blanks.
INSTANTIATE_TEST_SUITE_P(Receipts, TotalWidth,
    ::testing::Values(TotalCase{0, "0", 15, 24}, TotalCase{520, "520", 13, 22}, TotalCase{1234567, "1,234,567", 7, 16},
        TotalCase{-2147483647 - 1, "-2,147,483,648", 2, 11}));

struct MemoCase {
    // A factory, because a unique_ptr member would make the parameter uncopyable; it also builds a
    // fresh value for each test.
    std::unique_ptr<TJSONValue> (*value)();  // nullptr: member missing
    bool sentence;
};

class DefaultMemo : public ::testing::TestWithParam<MemoCase> { };

TEST_P(DefaultMemo, DropsTheSentenceOnlyWhenFalse)
{
    const MemoCase& c = GetParam();
    Document invoice = variant({{u"default_memo", c.value ? c.value() : nullptr}});
    std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
    EXPECT_EQ(contains(stream, deadlineSentence("2025/6/22")), c.sentence);
}

// Only text that reads "false" once trimmed, in any case, or a JSON false drops the sentence; "",
// "0", "no" and a missing member keep it.
INSTANTIATE_TEST_SUITE_P(Receipts, DefaultMemo,
    ::testing::Values(MemoCase{nullptr, true}, MemoCase{[] { return textValue(u""); }, true},
        MemoCase{[] { return textValue(u"true"); }, true}, MemoCase{[] { return textValue(u"0"); }, true},
        MemoCase{[] { return textValue(u"no"); }, true}, MemoCase{[] { return textValue(u"false"); }, false},
        MemoCase{[] { return textValue(u" FALSE\t"); }, false},
        MemoCase{[]() -> std::unique_ptr<TJSONValue> { return std::make_unique<TJSONBool>(false); }, false}));

struct DeadlineCase {
    TDateTime today;
    TDateTime deadline;
};

class ExchangeDeadline : public ::testing::TestWithParam<DeadlineCase> { };

TEST_P(ExchangeDeadline, StaysInTheMonthWhileItCan)
{
    const DeadlineCase& c = GetParam();
    // The deadline is seven days on unless that leaves the month, in which case it is the last day
    // of the month; on that last day itself it is the next day.
    TDateTime d = exchangeDeadline(c.today);
    EXPECT_EQ(d.year, c.deadline.year);
    EXPECT_EQ(d.month, c.deadline.month);
    EXPECT_EQ(d.day, c.deadline.day);
}

// For example, 1/25 + 7 = 2/1 leaves January, so the deadline is 1/31; 1/31 is the month's end, so
// it becomes 2/1. 2024 is a leap year, so 2/28 maps to 2/29.
INSTANTIATE_TEST_SUITE_P(Receipts, ExchangeDeadline,
    ::testing::Values(DeadlineCase{{2025, 6, 1}, {2025, 6, 8}}, DeadlineCase{{2025, 6, 23}, {2025, 6, 30}},
        DeadlineCase{{2025, 1, 25}, {2025, 1, 31}}, DeadlineCase{{2025, 1, 29}, {2025, 1, 31}},
        DeadlineCase{{2025, 1, 30}, {2025, 1, 31}}, DeadlineCase{{2025, 1, 31}, {2025, 2, 1}},
        DeadlineCase{{2025, 2, 22}, {2025, 2, 28}}, DeadlineCase{{2024, 2, 28}, {2024, 2, 29}},
        DeadlineCase{{2025, 12, 31}, {2026, 1, 1}}));

// The deadline stands in the counter's short date form: year/month/day without leading zeros.
TEST(Receipt, PrintsTheExchangeDeadlineAsTheShortDate)
{
    struct Case {
        TDateTime today;
        const char* deadline;
    } cases[] = {
        {{2025, 1, 31}, "2025/2/1"},
        {{2025, 6, 1}, "2025/6/8"},
        {{2025, 9, 30}, "2025/10/1"},
        {{2025, 10, 25}, "2025/10/31"},
        {{2025, 12, 3}, "2025/12/10"},
    };
    // The invoice stays the same while today varies; the date is printed without leading zeros in
    // month or day.
    Document invoice = parse(kProofCopyInvoice);
    for (const Case& c : cases) {
        std::string stream = composeReceipt(invoice.object(), siteConfig(u""), c.today);
        EXPECT_TRUE(contains(stream, deadlineSentence(c.deadline))) << c.deadline;
    }
}

class BadDatetime : public ::testing::TestWithParam<const char16_t*> { };

TEST_P(BadDatetime, FailsAProofCopyInsteadOfPrintingAWrongPeriod)
{
    Document invoice = variant({{u"datetime", textValue(GetParam())}});
    try {
        composeReceipt(invoice.object(), siteConfig(u""), kToday);
        FAIL() << "composed a proof copy for datetime \"" << UTF8Encode(GetParam()) << "\"";
    } catch (const Exception& e) {
        // The exception message has to name the rejected text.
        EXPECT_NE(e.Message().find(GetParam()), String::npos) << "the message names the bad text: " << e.what();
    }
}

// Only "YYYY-MM-DD HH:MM:SS" forming a real date is accepted. 1911-12-31 would give ROC year 0,
// whereas 1912 passes in the Period tests.
INSTANTIATE_TEST_SUITE_P(Receipts, BadDatetime,
    ::testing::Values(u"", u"2025-06-15", u"2025/06/15 14:23:07", u"2025-13-01 00:00:00", u"2025-02-30 10:00:00",
        u"15-06-2025 14:23:07", u"1911-12-31 23:59:59", u"2025-06-15T14:23:07", u"2025-06-15 14:23:07.5"));

TEST(Receipt, StubWithoutProofCopyTakesAnyDatetimeAsItStands)
{
    // Without a proof copy nothing is derived from the date: the stub shows the text, the check
    // code takes what stands at its positions.
    Document invoice = parse(kFreeInvoice);
    invoice.value->AsObject()->RemovePair(u"datetime");
    invoice.value->AsObject()->AddPair(u"datetime", u"20250615");
    std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
    // The check code shrinks to the two characters "50" that the short text yields.
    EXPECT_TRUE(contains(stream, checkCode("50") + "\nA01 71 20250615\n\n"));
}

TEST(Receipt, ItemsThatAreNoListGiveNoItemLines)
{
    // The items member missing, a string, and an object.
    for (const char* items : {"", R"(,"items":"none")", R"(,"items":{})"}) {
        std::string json =
            R"({"InvNo":"AB12345678","RND":"1234","Total":100,"Price":100,"datetime":"2025-06-15 14:23:07")" +
            std::string(items) + "}";
        Document invoice = parse(json);
        std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
        // With no item list the counts are 0:0, the right payload is "**" with the full 22
        // fillers, and the stub goes from the item-heading bytes straight to the total's alignment
        // byte.
        EXPECT_TRUE(contains(stream, ":**********:0:0:1:" + spaces(17))) << json;
        EXPECT_TRUE(contains(stream, cmd({0x31, 0x50, 0x30}) + "**" + zwsp(22) + cmd({0x1D, 0x28, 0x6B}))) << json;
        EXPECT_TRUE(contains(stream, cmd({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01, 0x1B, 0x61, 0x00}))) << json;
    }
}

TEST(Receipt, DocumentWithoutNumberOrDateIsAComposingFailure)
{
    // An empty invoice number is no "free", so a proof copy is wanted, and it has no date.
    EXPECT_THROW(composeReceipt(nullptr, siteConfig(u""), kToday), Exception);
    // An empty object fails the same way as a null one.
    EXPECT_THROW(composeReceipt(parse("{}").object(), siteConfig(u""), kToday), Exception);
}

TEST(Receipt, UnencodableCharactersBecomeQuestionMarks)
{
    Document invoice = parse(kFreeInvoice);
    invoice.value->AsObject()->RemovePair(u"memo");
    invoice.value->AsObject()->AddPair(u"memo", u"堃①");
    std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
    // One "?" per unencodable character, after the bold command and the blank lines a memo starts
    // with.
    EXPECT_TRUE(contains(stream, cmd({0x1B, 0x47, 0x01}) + "\n\n??"));
}

// A receipt holds at most kMaxReceiptBytes: the stream exactly that long is composed, one byte
// more is a composing failure, whichever member makes it grow.
struct SizeCase {
    const char* what;
    int64_t overBound;  // bytes beyond the bound (<= 0: within it)
    bool chinese;       // a memo of two-byte characters instead of ASCII
};

class ReceiptSize : public ::testing::TestWithParam<SizeCase> { };

TEST_P(ReceiptSize, IsBoundedWhateverMakesItGrow)
{
    const SizeCase& c = GetParam();
    Document invoice = variant({{u"memo", textValue(u"")}});
    // Measured with an empty memo, which prints nothing, so the memo added below accounts for
    // every extra byte.
    const int64_t base = static_cast<int64_t>(composeReceipt(invoice.object(), siteConfig(u""), kToday).size());
    // An empty memo prints nothing; a memo prints "\n\n" and itself.
    const int64_t memoBytes = static_cast<int64_t>(kMaxReceiptBytes) + c.overBound - base - 2;
    auto* object = invoice.value->AsObject();
    object->RemovePair(u"memo");
    object->AddPair(
        u"memo", c.chinese ? String(memoBytes / 2, u'園') + String(memoBytes % 2, u'a') : String(memoBytes, u'a'));
    if (c.overBound <= 0) {
        const std::string stream = composeReceipt(invoice.object(), siteConfig(u""), kToday);
        EXPECT_EQ(static_cast<int64_t>(stream.size()), static_cast<int64_t>(kMaxReceiptBytes) + c.overBound);
    } else {
        try {
            composeReceipt(invoice.object(), siteConfig(u""), kToday);
            FAIL() << "composed a receipt " << c.overBound << " bytes over the bound";
        } catch (const Exception& e) {
            // The message names the bound, 65536.
            EXPECT_NE(e.Message().find(u"65536"), String::npos) << e.what();
        }
    }
}

// 60 << 20 is 62,914,560 bytes over the bound.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptSize,
    ::testing::Values(SizeCase{"memoAtTheBound", 0, false}, SizeCase{"memoOneByteOver", 1, false},
        SizeCase{"chineseMemoAtTheBound", 0, true}, SizeCase{"chineseMemoOneByteOver", 1, true},
        SizeCase{"memoOfSixtyMegabytes", 60 << 20, false}, SizeCase{"chineseMemoOfSixtyMegabytes", 60 << 20, true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(Receipt, ItemLinesCountTowardsTheSizeBound)
{
    Document invoice = variant({{u"memo", textValue(u"")}});
    auto* items = invoice.value->AsObject()->GetValue(u"items")->AsArray();
    // 9000 × 8 = 72,000 bytes of item lines, over the bound by themselves.
    for (int i = 0; i < 9000; ++i)  // 8 bytes each: "x: 1人\n\n"
        items->Add(TJSONValue::ParseJSONValue(std::string(R"({"tname":"x","count":1,"price":0})")));
    EXPECT_THROW(composeReceipt(invoice.object(), siteConfig(u""), kToday), Exception);
}

// The bound is on the whole receipt: item lines that stay under it by themselves still make a
// receipt too large once the rest of the receipt is added.
TEST(Receipt, ItemLinesUnderTheBoundStillCountWithTheRest)
{
    auto compose = [](int extraItems) {
        Document invoice = variant({{u"memo", textValue(u"")}});
        auto* items = invoice.value->AsObject()->GetValue(u"items")->AsArray();
        for (int i = 0; i < extraItems; ++i)  // 8 bytes each: "x: 1人\n\n"
            items->Add(TJSONValue::ParseJSONValue(std::string(R"({"tname":"x","count":1,"price":0})")));
        return composeReceipt(invoice.object(), siteConfig(u""), kToday);
    };
    const size_t base = compose(0).size();
    ASSERT_GT(base, 600u);
    // 8000 × 8 = 64,000 bytes of items plus a base above 600 bytes.
    EXPECT_GT(compose(8000).size(), 64000u) << "a receipt just under the bound composes";
    // 8,150 lines of 8 bytes are 65,200 bytes: with the few lines of the invoice itself the item
    // block stays under 65,536 bytes, the rest of the receipt takes it over.
    EXPECT_THROW(compose(8150), Exception);
}

// ---- Configuration -----------------------------------------------------------------------

struct ConfigCase {
    const char* json;
    bool debug;
    int64_t port;
};

class ConfigValues : public ::testing::TestWithParam<ConfigCase> { };

TEST_P(ConfigValues, AreReadWithTheirDefaults)
{
    Document config = parse(GetParam().json);
    ReceiptConfig read = readReceiptConfig(config.object());
    EXPECT_EQ(read.debug, GetParam().debug);
    EXPECT_EQ(read.port, GetParam().port);
}

// debug is true only for JSON true or the text "true" trimmed, in any case; "yes" and 1 give
// false. The port comes from a number or integer text, "x" and "7.5" give 0, and -1 is kept.
INSTANTIATE_TEST_SUITE_P(Receipts, ConfigValues,
    ::testing::Values(ConfigCase{"{}", false, 0}, ConfigCase{R"({"debug":true,"myPort":5})", true, 5},
        ConfigCase{R"({"debug":" TRUE ","myPort":"12"})", true, 12},
        ConfigCase{R"({"debug":"yes","myPort":"x"})", false, 0},
        ConfigCase{R"({"debug":false,"myPort":-1})", false, -1},
        ConfigCase{R"({"debug":1,"myPort":"7.5"})", false, 0}));

TEST(Receipt, ConfigTextsGoWhereTheyBelong)
{
    Document config = parse(R"({"myLogo":"嵐峰園務署","mySN":"24549210","myTitle":"嵐峰園區"})");
    // The members myLogo, mySN and myTitle become logo, sellerNumber and title.
    ReceiptConfig read = readReceiptConfig(config.object());
    EXPECT_EQ(read.logo, u"嵐峰園務署");
    EXPECT_EQ(read.sellerNumber, u"24549210");
    EXPECT_EQ(read.title, u"嵐峰園區");
    // A null configuration yields defaults, here an empty title.
    EXPECT_EQ(readReceiptConfig(nullptr).title, u"");
}

}  // namespace
