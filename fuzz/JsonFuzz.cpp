// The JSON parser and writer under arbitrary bytes: parsing reads nothing beyond the text and
// never fails other than with no value; whatever the writer writes, its parser reads back, and a
// second round gives the same text.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/json/JSON.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// parse -> write -> parse -> write: the two written texts are the same.
void roundTrip(const TJSONValue& value)
{
    for (TJSONOutput mode : {TJSONOutput::Escaped, TJSONOutput::NonAsciiAsIs}) {
        const String written = value.ToJSON(mode);
        const auto again = TJSONValue::ParseJSONValue(written);
        check(again != nullptr);
        check(again->ToJSON(mode) == written);
        check(again->ToJSON(TJSONOutput::Escaped) == value.ToJSON(TJSONOutput::Escaped));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A buffer exactly as long as the text, so that a read past its end is seen.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.shrink_to_fit();
    if (const auto value = TJSONValue::ParseJSONValue(text))
        roundTrip(*value);

    // The same bytes as UTF-16 code units (halves of pairs included) in a name and a text member,
    // as texts typed at the counter reach the writer.
    String units;
    for (size_t i = 0; i + 1 < size; i += 2)
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    TJSONObject object;
    object.AddPair(units, units);
    const auto back = TJSONValue::ParseJSONValue(object.ToJSON());
    check(back != nullptr && back->AsObject() && back->AsObject()->Count() == 1);
    roundTrip(*back);
    return 0;
}
