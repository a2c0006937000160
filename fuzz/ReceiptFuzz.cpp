// The receipt composer fed an invoice made from arbitrary bytes. The last six bytes choose the
// day and the site's texts; the rest is read as the invoice's JSON text (the seeds are readable
// invoices followed by those six bytes), and when that is no JSON object, the invoice is built
// member by member from the same bytes instead. The composer either gives a receipt within its bound that starts with
// the printer's initialisation, or raises the framework's Exception; nothing else.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/json/JSON.h"
#include "printing/Receipt.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Texts the composer looks for, so that the byte-built invoices reach its branches.
const char16_t* const kLikelyTexts[] = {u"",
                                        u"free",
                                        u"AB12345678",
                                        u"2025-06-15 14:23:07",
                                        u"2024-12-31 23:59:59",
                                        u"1911-12-31 23:59:59",
                                        u"00000000",
                                        u"12345678",
                                        u"0",
                                        u"1",
                                        u"-1",
                                        u"2147483647",
                                        u"-2147483648",
                                        u"true",
                                        u"false",
                                        u"/ABC+123",
                                        u"AB12345678901234",
                                        u"168001",
                                        u"1234",
                                        u"全票",
                                        u"長青優待票價",
                                        u"園區內禁止吸菸",
                                        u"堃①",
                                        u"😀"};

const char16_t* const kMembers[] = {u"InvNo",        u"SN",    u"Carrier", u"Donation", u"Credit", u"CardNo",   u"Tax",
                                    u"Price",        u"Total", u"UID",     u"Site",     u"RND",    u"datetime", u"memo",
                                    u"default_memo", u"items", u"tname",   u"count",    u"price"};

class InvoiceMaker {
public:
    explicit InvoiceMaker(FuzzedDataProvider& bytes) : bytes_(bytes) { }

    String text()
    {
        String out;
        const int kind = bytes_.ConsumeIntegralInRange(0, 7);
        if (kind <= 2) {
            out = bytes_.PickValueInArray(kLikelyTexts);
        } else if (kind <= 4) {
            out = UTF8Decode(bytes_.ConsumeRandomLengthString(64));
        } else if (kind <= 6) {
            for (uint8_t n = bytes_.ConsumeIntegral<uint8_t>() % 16; n > 0; --n)
                out.push_back(bytes_.ConsumeIntegral<char16_t>());
        } else {
            // A long text now and then, so that the receipt's bound is met.
            const String part = bytes_.PickValueInArray(kLikelyTexts);
            const int times = bytes_.ConsumeIntegralInRange(0, 40000);
            for (int i = 0; i < times && out.size() < 70000; ++i)
                out += part.empty() ? u"x" : part;
        }
        return out;
    }

    std::unique_ptr<TJSONValue> value(int depth)
    {
        switch (bytes_.ConsumeIntegralInRange(0, depth > 0 ? 6 : 4)) {
        case 0: return std::make_unique<TJSONString>(text());
        case 1: return TJSONNumber::FromText(text());
        case 2: return std::make_unique<TJSONBool>(bytes_.ConsumeBool());
        case 3: return std::make_unique<TJSONNull>();
        case 4: return std::make_unique<TJSONNumber>(bytes_.ConsumeIntegral<int64_t>());
        case 5: return object(depth - 1);
        default: {
            auto array = std::make_unique<TJSONArray>();
            for (uint8_t n = bytes_.ConsumeIntegral<uint8_t>() % 8; n > 0 && bytes_.remaining_bytes() > 0; --n)
                array->Add(value(depth - 1));
            return array;
        }
        }
    }

    std::unique_ptr<TJSONObject> object(int depth)
    {
        auto object = std::make_unique<TJSONObject>();
        for (uint8_t n = bytes_.ConsumeIntegral<uint8_t>() % 24; n > 0 && bytes_.remaining_bytes() > 0; --n)
            object->AddPair(bytes_.PickValueInArray(kMembers), value(depth));
        return object;
    }

private:
    FuzzedDataProvider& bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider bytes(data, size);
    // From the back: the day and the site's texts.
    TDateTime today;
    today.year = bytes.ConsumeIntegralInRange(1990, 2200);
    today.month = bytes.ConsumeIntegralInRange(1, 12);
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = today.year % 4 == 0 && (today.year % 100 != 0 || today.year % 400 == 0);
    today.day = bytes.ConsumeIntegralInRange(1, kDays[today.month - 1] + (today.month == 2 && leap ? 1 : 0));
    ReceiptConfig config;
    config.logo = bytes.PickValueInArray({u"", u"嵐峰園區", u"LOGO"});
    config.sellerNumber = bytes.PickValueInArray({u"24549210", u"", u"1234567890123"});
    config.title = bytes.PickValueInArray({u"嵐峰園區", u"", u"堃①😀"});

    const std::string front = bytes.ConsumeRemainingBytesAsString();
    std::unique_ptr<TJSONValue> parsed = TJSONValue::ParseJSONValue(front);
    std::unique_ptr<TJSONObject> built;
    const TJSONObject* invoice = parsed ? parsed->AsObject() : nullptr;
    if (!invoice) {
        FuzzedDataProvider again(reinterpret_cast<const uint8_t*>(front.data()), front.size());
        built = InvoiceMaker(again).object(2);
        invoice = built.get();
    }
    try {
        const std::string receipt = composeReceipt(invoice, config, today);
        check(receipt.size() <= kMaxReceiptBytes);
        check(receipt.compare(0, 2, "\x1B\x40") == 0);
    } catch (const Exception&) {
        // a composing failure: the cashier is asked and nothing is sent
    }
    return 0;
}
