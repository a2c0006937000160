#include "counter/SalesRules.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// "0." alone is what empty digits give; it names no factor and must not price everything at 0.
// Digits with an exponent ("5e40", "9e9", "5e1") make a number that is no share of a price at
// all: like any other text that is no factor, it leaves the price as it is.
float readFactor(const String& text)
{
    double parsed;
    if (text.empty() || text.back() == u'.' || !TryStrToFloat(text, parsed) || !(parsed >= 0.0 && parsed <= 1.0))
        return 1.0f;
    return static_cast<float>(parsed);
}

}  // namespace

int64_t discountedPrice(int64_t price, const String& factorText)
{
    // The product is taken in double and only then narrowed: a unit price above 2^24 has no
    // exact single-precision form, and narrowing it first would shift the result.
    const double product = static_cast<double>(readFactor(factorText)) * static_cast<double>(price);
    return RoundSingle(static_cast<float>(product));
}

float discountFactor(const String& digits)
{
    return readFactor(u"0." + digits);
}

String discountPreview(const String& digits, const String& discountText, int64_t price)
{
    return digits + discountText + u" = " + IntToStr(discountedPrice(price, u"0." + digits));
}

TaxSplit splitTax(int64_t total, bool businessBuyer)
{
    if (!businessBuyer)
        return {0, total};
    // The divisor is the single-precision 1.05 and the quotient is rounded to single precision
    // before it is rounded to a whole number: from a total of 275,258 on this can differ by one
    // from exact rounding, and the invoices must match those already issued.
    const double quotient = static_cast<double>(total) / static_cast<double>(1.05f);
    const int64_t price = RoundSingle(static_cast<float>(quotient));
    return {total - price, price};
}

String randomCode(const std::function<int()>& draw)
{
    int n = 0;
    do {
        n = draw();
    } while (n == 0);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d", n);
    return Str(buffer);
}

String randomCode()
{
    return randomCode([] { return std::rand() % 10000; });
}

void appendSaleInvoice(TJSONObject& invoice, const SaleInvoice& sale)
{
    invoice.AddPair(u"InvNo", sale.invNo);
    invoice.AddPair(u"SN", sale.sn);
    invoice.AddPair(u"Carrier", sale.carrier);
    invoice.AddPair(u"Donation", sale.donation);
    invoice.AddPair(u"Credit", IntToStr(sale.credit));
    invoice.AddPair(u"CardNo", sale.cardNo);
    // Only a buyer number makes the tax show; a carrier or donation code does not.
    const TaxSplit split = splitTax(sale.total, !sale.sn.empty());
    invoice.AddPair(u"Tax", std::make_unique<TJSONNumber>(split.tax));
    invoice.AddPair(u"Price", std::make_unique<TJSONNumber>(split.price));
    invoice.AddPair(u"Total", std::make_unique<TJSONNumber>(sale.total));
    invoice.AddPair(u"UID", sale.uid);
    invoice.AddPair(u"Site", sale.site);
    invoice.AddPair(u"PopUp", std::make_unique<TJSONBool>(false));
    invoice.AddPair(u"RND", sale.rnd);
    auto items = std::make_unique<TJSONArray>();
    for (const OrderRow& row : sale.rows) {
        const int64_t count = StrToInt(row.count);
        if (count == 0)
            continue;
        const int64_t unitPrice = StrToInt(row.unitPrice);
        auto item = std::make_unique<TJSONObject>();
        item->AddPair(u"tid", row.kindId);
        item->AddPair(u"tname", row.name);
        item->AddPair(u"count", std::make_unique<TJSONNumber>(count));
        item->AddPair(u"price", std::make_unique<TJSONNumber>(discountedPrice(unitPrice, row.factor)));
        items->Add(std::move(item));
    }
    invoice.AddPair(u"items", std::move(items));
}

void appendBatchInvoice(TJSONObject& invoice, const BatchInvoice& batch)
{
    invoice.AddPair(u"repeat", std::make_unique<TJSONNumber>(batch.repeat));
    invoice.AddPair(u"rp_tid", batch.kindId);
    invoice.AddPair(u"InvNo", batch.invNo);
    invoice.AddPair(u"SN", u"");
    invoice.AddPair(u"Carrier", u"");
    invoice.AddPair(u"Donation", u"");
    invoice.AddPair(u"Credit", u"0");
    // The backend has always received a batch invoice's tax as text.
    invoice.AddPair(u"Tax", u"0");
    invoice.AddPair(u"Price", std::make_unique<TJSONNumber>(batch.price));
    invoice.AddPair(u"Total", std::make_unique<TJSONNumber>(batch.price));
    invoice.AddPair(u"UID", batch.uid);
    invoice.AddPair(u"Site", batch.site);
    invoice.AddPair(u"PopUp", std::make_unique<TJSONBool>(false));
    invoice.AddPair(u"RND", batch.rnd);
    auto item = std::make_unique<TJSONObject>();
    item->AddPair(u"tid", batch.kindId);
    item->AddPair(u"tname", batch.kindName);
    item->AddPair(u"count", std::make_unique<TJSONNumber>(static_cast<int64_t>(batch.itemCount)));
    item->AddPair(u"price", std::make_unique<TJSONNumber>(batch.price));
    auto items = std::make_unique<TJSONArray>();
    items->Add(std::move(item));
    invoice.AddPair(u"items", std::move(items));
}

namespace {

bool isNull(const TJSONValue* value)
{
    return !value || dynamic_cast<const TJSONNull*>(value);
}

}  // namespace

MenuKind findMenuKind(const TJSONValue* menu, const String& kindId)
{
    const TJSONArray* pages = menu ? menu->AsArray() : nullptr;
    if (!pages)
        throw Exception(u"the menu is no list of pages");
    MenuKind found;
    for (int p = 0; p < pages->Count(); ++p) {
        const TJSONValue* page = pages->Items(p);
        if (isNull(page))
            continue;
        const TJSONObject* object = page->AsObject();
        if (!object)
            throw Exception(u"menu page " + IntToStr(p) + u" is no object");
        const TJSONValue* data = object->GetValue(u"data");
        if (!isNull(data)) {
            const TJSONArray* kinds = data->AsArray();
            if (!kinds)
                throw Exception(u"menu page " + IntToStr(p) + u" has no list of kinds");
            for (int k = 0; k < kinds->Count(); ++k) {
                const TJSONValue* kind = kinds->Items(k);
                if (isNull(kind))
                    continue;
                if (!kind->AsObject())
                    throw Exception(u"menu page " + IntToStr(p) + u" has a kind that is no object");
                if (GetValueStr(kind, u"id", u"ERR") == kindId) {
                    found.name = GetValueStr(kind, u"item", u"");
                    found.price = StrToIntDef(GetValueStr(kind, u"price", u""), 0);
                    break;
                }
            }
        }
        if (!found.name.empty())
            break;
    }
    return found;
}

namespace {

const BatchPreset kBatchPresets[] = {
    {u"  F8 連印5接駁", u"  F11 連印5接駁", u"確定連印5接駁?", u"28", 5},
    {u"  F8 連印5小型車", u"  F11 連印5小型車", u"確定連印5小型車?", u"16", 5},
    {u"  F8 單印愛心票2人", u"  F11 單印愛心票2人", u"確定單印愛心票2人?", u"F04", 1},
    {u"  F8 單印1小型車", u"  F11 單印1小型車", u"確定單印1小型車?", u"16", 1},
    {u"  F8 連印5特惠", u"  F11 連印5特惠", u"確定連印5特惠?", u"07", 5},
};

}  // namespace

const BatchPreset* findBatchPreset(const String& caption, PresetKey key)
{
    for (const BatchPreset& preset : kBatchPresets)
        if (caption == (key == PresetKey::F8 ? preset.f8Caption : preset.f11Caption))
            return &preset;
    return nullptr;
}
