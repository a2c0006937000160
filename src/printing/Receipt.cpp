/*
 * Builds the printer bytes of one invoice and sends them. printReceipt reads the settings, and
 * composeReceipt reads the invoice members and the item list once each. It then writes an optional
 * e-invoice proof copy and the check stub into a PrinterBytes that never grows past
 * kMaxReceiptBytes. In debug mode the stream and the invoice go to files; otherwise the cut is
 * added and everything goes to the serial port in one transfer. Failures while composing raise
 * Exception, and port failures come back as a result code.
 */
#include "printing/Receipt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/text/Encoding.h"
#include "platform/text/IOUtils.h"
#include "printing/PrinterPort.h"
#include "printing/ProofCodes.h"
#include "services/JsonHelpers.h"

namespace {

// The buyer number that stands for no buyer; hasBuyer and the left QR code both rely on this exact
// text.
const String kNoBuyer = u"00000000";

String text(const TJSONValue* doc, const char16_t* name, const String& def = String())
{
    return GetValueStr(doc, name, def);
}

// A text that is no whole number counts as 0.
int64_t whole(const String& s)
{
    // Both "12a" and an empty text give 0.
    return StrToIntDef(s, 0);
}

String money(int64_t value)
{
    // 1234567 gives "1,234,567".
    return FormatFloat(u"#,##0", static_cast<double>(value));
}

String twoDigits(int value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d", value);
    return Str(buffer);
}

[[noreturn]] void receiptTooLarge()
{
    throw Exception(u"收據資料超過 " + IntToStr(static_cast<int64_t>(kMaxReceiptBytes)) + u" 位元組，無法列印");
}

// Bytes for the printer: text goes in code page 950, commands as they stand. Never more than a
// receipt may hold: a text that would pass the bound is refused before it is even encoded (each
// character takes at least one byte, a pair of halves at least one), so an oversized member of a
// reply costs neither the memory nor the time of its encoding.
class PrinterBytes {
public:
    PrinterBytes& operator<<(const String& s)
    {
        // This is a coarse test on half the UTF-16 length; command then tests the exact encoded
        // size against the same room. Because bytes_ never exceeds the bound, the subtraction
        // cannot wrap.
        if (s.size() / 2 > kMaxReceiptBytes - bytes_.size())
            receiptTooLarge();
        return command(CP950Encode(s));
    }
    PrinterBytes& operator<<(const char16_t* s) { return *this << String(s); }
    PrinterBytes& command(const std::string& raw)
    {
        if (raw.size() > kMaxReceiptBytes - bytes_.size())
            receiptTooLarge();
        bytes_ += raw;
        return *this;
    }
    PrinterBytes& command(std::initializer_list<unsigned char> raw)
    {
        return command(std::string(raw.begin(), raw.end()));
    }
    // This returns a reference so that callers can move the finished stream out; the object is not
    // used afterwards.
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

struct ItemPass {
    std::string block;  // the check stub's item lines
    // Only the first two items, joined by ":"; items A and B give "A:1:100:B:2:50".
    String qrItemText;
    // Counts every element, including those past the second.
    int count = 0;
};

ItemPass readItems(const TJSONObject* invoice)
{
    ItemPass pass;
    const TJSONValue* items = invoice ? invoice->GetValue(u"items") : nullptr;
    const TJSONArray* array = items ? items->AsArray() : nullptr;
    if (!array)
        return pass;  // a document without an item list prints no item lines
    PrinterBytes lines;
    pass.count = array->Count();
    for (int i = 0; i < array->Count(); ++i) {
        const TJSONValue* item = array->Items(i);
        String name = text(item, u"tname");
        String countText = text(item, u"count");
        String priceText = text(item, u"price");
        lines << receiptItemLine(name, countText, priceText);

        if (i < 2) {
            if (i == 1)
                pass.qrItemText += u":";
            pass.qrItemText += qrItemEntry(name, countText, priceText);
        }
    }
    pass.block = std::move(lines.bytes());
    return pass;
}

}  // namespace

String receiptItemLine(const String& name, const String& countText, const String& priceText)
{
    // A free kind shows the head count, not an amount.
    String line;
    // A price of "0" selects the head-count form: "Child", "0", "3" gives "Child: 3人\n\n", with no
    // amount, since whole("0") is 0.
    if (priceText == u"0")
        line = name + u": " + countText + u"人";
    else
        line = name + (name.size() > 5 ? u":\t\t\t" : u":\t\t") + priceText + u" " + countText + u" ";
    const int64_t price = whole(priceText);
    if (price != 0)
        line += IntToStr(price * whole(countText));
    return line + u"\n\n";
}

ReceiptConfig readReceiptConfig(const TJSONObject* config)
{
    ReceiptConfig result;
    result.debug = jsonBool(config, u"debug", false);
    // A missing or non-numeric port gives 0, so the printer name becomes "COM0".
    result.port = whole(text(config, u"myPort", u"0"));
    result.logo = text(config, u"myLogo");
    result.sellerNumber = text(config, u"mySN");
    result.title = text(config, u"myTitle");
    return result;
}

bool needsProofCopy(const TJSONObject* invoice)
{
    // The proof copy is printed only for a real invoice number with neither a carrier nor a
    // donation code.
    return text(invoice, u"InvNo") != kFreeInvNo && text(invoice, u"Carrier").empty() &&
        text(invoice, u"Donation").empty();
}

TDateTime exchangeDeadline(const TDateTime& today)
{
    // This takes the furthest day, from seven days down to two, that stays in the current month.
    // On the 28th of a 30-day month, +7 through +3 fall in the next month, so +2 (the 30th) is
    // returned.
    for (int days = 7; days >= 2; --days) {
        TDateTime candidate = today.IncDay(days);
        if (candidate.month == today.month)
            return candidate;
    }
    // On the last day of a month, every candidate leaves the month, so the result is the next day.
    return today.IncDay(1);
}

namespace {

// The members the receipt reads, each read once with its default.
struct InvoiceFields {
    String invNo, buyer, carrier, donation, uid, site, datetime, rnd, cardNo, memo;
    int64_t total = 0, price = 0, tax = 0, credit = 0;
    bool defaultMemo = true;
    bool hasBuyer() const { return buyer != kNoBuyer; }
};

InvoiceFields readInvoice(const TJSONObject* invoice)
{
    InvoiceFields f;
    f.invNo = text(invoice, u"InvNo");
    f.buyer = text(invoice, u"SN", u"0");
    // A zero, an empty value or a non-numeric SN all become kNoBuyer.
    if (whole(f.buyer) == 0)
        f.buyer = kNoBuyer;
    f.carrier = text(invoice, u"Carrier");
    f.donation = text(invoice, u"Donation");
    f.uid = text(invoice, u"UID");
    f.site = text(invoice, u"Site");
    f.datetime = text(invoice, u"datetime");
    f.rnd = text(invoice, u"RND");
    f.total = whole(text(invoice, u"Total"));
    f.price = whole(text(invoice, u"Price"));
    f.tax = whole(text(invoice, u"Tax"));
    f.credit = whole(text(invoice, u"Credit"));
    f.cardNo = text(invoice, u"CardNo");
    f.memo = text(invoice, u"memo");
    f.defaultMemo = jsonBool(invoice, u"default_memo", true);
    return f;
}

String blanks(int64_t count)
{
    // Negative counts give no spaces, so a text that is too wide only pushes the line longer.
    return String(static_cast<size_t>(std::max<int64_t>(0, count)), u' ');
}

void appendProofCopy(PrinterBytes& out, const InvoiceFields& f, const ItemPass& items, const ReceiptConfig& config)
{
    // Checked before a single byte of the copy: a wrong period would make it a false document.
    const InvoicePeriod period = invoicePeriod(f.datetime);

    out.command({0x1B, 0x61, 0x01});
    if (!config.logo.empty()) {
        out.command({0x1D, 0x21, 0x11, 0x1B, 0x33, 0x40});
        out << config.logo << u"\n電子發票證明聯\n";
    } else {
        out.command({0x1C, 0x70, 0x01, 0x00, 0x1B, 0x33, 0x08});
        out << u"\n";
        out.command({0x1D, 0x21, 0x11, 0x1B, 0x33, 0x40});
        out << u"電子發票證明聯\n";
    }
    out.command({0x1B, 0x47, 0x01});
    // The month picks its two-month pair: 5 and 6 both give 05-06.
    out << IntToStr(period.rocYear) + u"年";
    out << twoDigits(period.oddMonth) + u"-" + twoDigits(period.evenMonth) + u"月\n";
    // The first two characters, a dash, then the next eight.
    out << Copy(f.invNo, 1, 2) + u"-" + Copy(f.invNo, 3, 8) + u"\n";
    out.command({0x1B, 0x32, 0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00});
    out << f.datetime + u"\n";
    const String total = money(f.total);
    // Pads so that the total ends the line: "1,250" has five units, so 11 blanks separate it from
    // the random code.
    out << u"隨機碼:" + f.rnd + blanks(16 - static_cast<int64_t>(total.size())) + u"總計:$" + total + u"\n";
    out << u"賣方:" + config.sellerNumber;
    if (f.hasBuyer())
        out << u"       買方:" + f.buyer;
    out << u"\n";

    ProofCodeInput codes;
    codes.invNo = f.invNo;
    codes.rnd = f.rnd;
    codes.datetime = f.datetime;
    codes.period = period;
    codes.price = f.price;
    codes.total = f.total;
    codes.buyer = f.buyer;
    codes.seller = config.sellerNumber;
    codes.itemCount = items.count;
    codes.qrItemText = items.qrItemText;
    // An Exception from the QR block leaves composeReceipt as well, so no part of this receipt
    // reaches the printer.
    out.command(proofCodeBlock(codes));

    out << f.uid + u" " + f.site + u"\n";
    // No cut between the copy and the stub: the line parts them, one cut ends the receipt.
    out.command({0x1B, 0x61, 0x01});
    out << String(33, u'-') + u"\n";
}

// Three characters taken one by one: the day's second digit, the last character of the date
// and time, and the first digit of the total.
String checkCode(const InvoiceFields& f)
{
    // This guards substr, which needs at least one character.
    const String last = f.datetime.empty() ? String() : f.datetime.substr(f.datetime.size() - 1);
    // The third character is the total's first digit: 1250 gives "1".
    return Copy(f.datetime, 10, 1) + last + Copy(IntToStr(f.total), 1, 1);
}

void appendCheckStub(PrinterBytes& out, const InvoiceFields& f, const ItemPass& items, const ReceiptConfig& config,
                     const TDateTime& today)
{
    out.command({0x1B, 0x61, 0x01, 0x1D, 0x21, 0x01});
    out << config.title;
    out.command({0x1B, 0x47, 0x01});
    out << u" 驗 票 聯\n\n";
    out.command({0x1B, 0x47, 0x00, 0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00});
    if (f.invNo != kFreeInvNo)
        out << f.invNo;
    out << u"   檢查碼:";
    out.command({0x1B, 0x47, 0x01});
    out << checkCode(f);
    out.command({0x1B, 0x47, 0x00});
    if (f.credit == 1)
        out << u"\n信用卡: " + f.cardNo;
    if (f.hasBuyer())
        out << u"\n統編: " + f.buyer;
    if (!f.carrier.empty()) {
        // A carrier beginning with neither '/' nor an upper-case letter is not printed.
        if (f.carrier[0] == u'/')
            out << u"\r\n手機條碼: " + f.carrier;
        else if (f.carrier[0] >= u'A' && f.carrier[0] <= u'Z')
            out << u"\r\n自然人憑證條碼: " + f.carrier;
    }
    if (!f.donation.empty())
        out << u"\n愛心碼: " + f.donation;
    out << u"\n" + f.uid + u" " + f.site + u" " + f.datetime + u"\n\n";

    out.command({0x1D, 0x21, 0x01, 0x1B, 0x47, 0x01});
    // The item block was bounded on its own; here it is checked again against the room that the
    // whole receipt has left.
    out.command(items.block);
    // The sales amount and the tax are shown only for a positive buyer number.
    if (whole(f.buyer) > 0) {
        out << u"銷售額: " + money(f.price) + u"\n\n";
        out << u"稅額: " + money(f.tax) + u"\n\n";
    }
    out.command({0x1B, 0x61, 0x00});
    const String totalLine = u"總計: " + money(f.total) + u"元";
    // This right-aligns the total within 30 UTF-16 units.
    out << blanks(30 - static_cast<int64_t>(totalLine.size())) + totalLine;
    out.command({0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00, 0x1B, 0x47, 0x01});
    if (!f.memo.empty())
        out << u"\n\n" + f.memo;
    if (f.defaultMemo && f.invNo != kFreeInvNo)
        out << u"\n\n發票有問題欲退換者,請於" + DateToStr(exchangeDeadline(today)) + u"前辦理，逾期恕不受理。";
}

}  // namespace

std::string composeReceipt(const TJSONObject* invoice, const ReceiptConfig& config, const TDateTime& today)
{
    const InvoiceFields fields = readInvoice(invoice);
    const ItemPass items = readItems(invoice);
    PrinterBytes out;
    // The initialise command comes first, so modes left over from an earlier job do not carry into
    // this receipt.
    out.command({0x1B, 0x40});
    // The proof copy, when needed, comes before the check stub in the same stream.
    if (needsProofCopy(invoice))
        appendProofCopy(out, fields, items, config);
    appendCheckStub(out, fields, items, config, today);
    return std::move(out.bytes());
}

void writeDebugFiles(const TJSONObject* invoice, const std::string& stream, const std::string& folder)
{
    // A UTF-8 byte-order mark goes first; a null invoice is written as "null".
    std::string json = "\xEF\xBB\xBF";
    json += invoice ? UTF8Encode(invoice->ToJSON(TJSONOutput::NonAsciiAsIs)) : std::string("null");
    WriteBytesToFile(TPath::Combine(UTF8Decode(folder), u"print.json"), json);
    WriteBytesToFile(TPath::Combine(UTF8Decode(folder), u"output.bin"), stream);
}

int printReceipt(const TJSONObject* invoice, const TJSONObject* config, const std::string& programFolder)
{
    const ReceiptConfig settings = readReceiptConfig(config);
    std::string stream = composeReceipt(invoice, settings, TDateTime::Now());
    // Debug mode never touches the port and always reports success; its output.bin has no cut.
    if (settings.debug) {
        writeDebugFiles(invoice, stream);
        return PrinterOk;
    }
    // The cut is added only to the stream that goes to the port.
    stream += receiptCut();
    return sendToPrinter(stream, printerPortName(settings.port), programFolder);
}
