#include "printing/ProofCodes.h"

#include <algorithm>
#include <cstdio>

#include "platform/text/Encoding.h"
#include "printing/VerificationField.h"

namespace {

String formatted(const char* pattern, long long value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return Str(buffer);
}

// GS ( k with the length of the function's parameters.
std::string qrFunction(const std::string& parameters)
{
    if (parameters.size() > 0xFFFF)
        throw Exception(u"QR code data too long for the printer: " + IntToStr(static_cast<int64_t>(parameters.size())) +
                        u" bytes");
    std::string out = "\x1D\x28\x6B";
    out.push_back(static_cast<char>(parameters.size() & 0xFF));
    out.push_back(static_cast<char>(parameters.size() >> 8));
    return out + parameters;
}

std::string qrSymbol(const std::string& payload, char errorLevel)
{
    std::string out;
    out += qrFunction(std::string("\x31\x41\x32\x00", 4));        // model 2
    out += qrFunction("\x31\x43\x03");                            // module size 3 dots
    out += qrFunction(std::string("\x31\x45", 2) + errorLevel);   // error correction
    out += qrFunction(std::string("\x31\x50\x30", 3) + payload);  // store the data
    out += qrFunction("\x31\x51\x30");                            // print it
    return out;
}

}  // namespace

InvoicePeriod invoicePeriod(const String& datetime)
{
    TDateTime parsed;
    if (datetime.size() != 19 || !TryParseDateTime(datetime, parsed))
        throw Exception(u"發票日期時間格式錯誤: \"" + datetime + u"\"");
    if (parsed.year < 1912 || parsed.year > 2910)
        throw Exception(u"發票日期超出民國年範圍: \"" + datetime + u"\"");
    InvoicePeriod period;
    period.rocYear = parsed.year - 1911;
    period.oddMonth = parsed.month + (parsed.month & 1) - 1;
    period.evenMonth = parsed.month + (parsed.month & 1);
    return period;
}

String proofBarcode(const String& invNo, const String& rnd, const InvoicePeriod& period)
{
    return formatted("%03lld", period.rocYear) + formatted("%02lld", period.evenMonth) + invNo + rnd;
}

String qrItemEntry(const String& name, const String& count, const String& price)
{
    return name + u":" + count + u":" + price;
}

String leftQrPayload(const ProofCodeInput& input)
{
    // The amounts are 32-bit on the invoice; a negative one is written as its two's complement.
    auto amount = [](int64_t value) { return formatted("%08llx", static_cast<uint32_t>(value)); };
    String payload;
    payload += input.invNo;
    payload += IntToStr(input.period.rocYear) + Copy(input.datetime, 6, 2) + Copy(input.datetime, 9, 2);
    payload += input.rnd;
    payload += amount(input.price);
    payload += amount(input.total);
    payload += input.buyer;
    payload += input.seller;
    payload += verificationField(input.invNo, input.rnd);
    payload += u":**********:";
    payload += IntToStr(std::min(input.itemCount, 2));
    payload += u":";
    payload += IntToStr(input.itemCount);
    payload += u":1:";
    payload += String(17, u' ');
    return payload;
}

String rightQrPayload(const String& qrItemText)
{
    // Zero-width spaces lengthen the data to at least 66 bytes without changing the text that a
    // reader of the code sees.
    size_t length = UTF8Encode(qrItemText).size();
    size_t fillers = length > 65 ? 0 : (66 - length + 2) / 3;
    return u"**" + qrItemText + String(fillers, u'\u200B');
}

std::string proofCodeBlock(const ProofCodeInput& input)
{
    std::string left = UTF8Encode(leftQrPayload(input));
    std::string right = UTF8Encode(rightQrPayload(input.qrItemText));

    std::string out;
    out += "\x1B\x61\x01";                  // centre
    out += "\x1D\x50\x01\x01";              // motion units
    out += std::string("\x1D\x48\x00", 3);  // no text under the barcode
    out += "\x1D\x77\x01";                  // module width 1
    out += "\x1D\x68\x28";                  // height 40 dots
    out += "\x1D\x6B\x04";                  // Code 39, ended by NUL
    out += CP950Encode(proofBarcode(input.invNo, input.rnd, input.period));
    out.push_back('\0');
    out += "\x1B\x4C";                                                   // page mode
    out += std::string("\x1B\x57\x00\x00\x00\x00\x90\x01\x90\x00", 10);  // area 400 x 144
    out += std::string("\x1B\x24\x2C\x00", 4);                           // x 44
    out += std::string("\x1D\x24\x08\x00", 4);                           // y 8
    out += qrSymbol(left, '\x31');                                       // level M
    out += std::string("\x1B\x24\xF0\x00", 4);                           // x 240
    out += std::string("\x1D\x24\x08\x00", 4);                           // y 8
    out += qrSymbol(right, '\x32');                                      // level Q
    out += "\x0C";                                                       // print the page, back to standard mode
    out += "\x1B\x53";                                                   // standard mode
    out += "\x1B\x40";                                                   // initialise
    return out;
}
