#include "platform/text/Encoding.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One converter per direction and thread: iconv descriptors keep shift state and must not be
// shared between threads, and opening one per text would reload the code tables each time.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Exception(u"iconv cannot convert between " + Str(from) + u" and " + Str(to));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts as much as possible; returns false when it stopped at input it cannot take,
    // with `in` and `inLeft` standing at that input.
    bool convert(const char*& in, size_t& inLeft, std::string& out)
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            char buffer[1024];
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            size_t result = iconv(cd_, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr);
            if (result != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG)
                continue;
            return false;  // EILSEQ or EINVAL: the caller decides how to step over it
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Where the C library's table and the Windows code page part ways, Windows decides: the printer
// was set up for the bytes Windows sends. Windows writes four double-line box characters with
// its extension codes F9xx, maps the user-defined characters of the private use area to the
// lead bytes 81-A0 and FA-FE, and keeps U+F8F8 for the single byte FF.
struct UserDefinedRange {
    char16_t first;
    char16_t last;
    unsigned char firstLead;
};
const UserDefinedRange kUserDefined[] = {{0xE000, 0xE310, 0xFA}, {0xE311, 0xEEB7, 0x8E}, {0xEEB8, 0xF6B0, 0x81}};
const int kTrailsPerLead = 157;  // 40-7E and A1-FE

bool isTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); }

bool windowsOnlyBytes(char16_t c, std::string& out)
{
    unsigned char trail = 0;
    switch (c) {
    case 0x2550: trail = 0xF9; break;
    case 0x255E: trail = 0xE9; break;
    case 0x2561: trail = 0xEB; break;
    case 0x256A: trail = 0xEA; break;
    case 0xF8F8: out.push_back('\xFF'); return true;
    default: break;
    }
    if (trail) {
        out.push_back('\xF9');
        out.push_back(static_cast<char>(trail));
        return true;
    }
    for (const auto& range : kUserDefined) {
        if (c < range.first || c > range.last)
            continue;
        const int index = c - range.first;
        const int column = index % kTrailsPerLead;
        out.push_back(static_cast<char>(range.firstLead + index / kTrailsPerLead));
        out.push_back(static_cast<char>(column < 63 ? 0x40 + column : 0xA1 + column - 63));
        return true;
    }
    return false;
}

// The user-defined character of a lead and trail byte, 0 for any other pair.
char16_t userDefinedChar(unsigned char lead, unsigned char trail)
{
    if (!isTrail(trail))
        return 0;
    const int column = trail <= 0x7E ? trail - 0x40 : trail - 0xA1 + 63;
    for (const auto& range : kUserDefined) {
        const int leads = (range.last - range.first + 1) / kTrailsPerLead;
        if (lead >= range.firstLead && lead < range.firstLead + leads)
            return static_cast<char16_t>(range.first + (lead - range.firstLead) * kTrailsPerLead + column);
    }
    return 0;
}

void encodeRun(const char16_t* text, size_t size, std::string& out)
{
    thread_local Converter encoder("CP950", "UTF-16LE");
    std::string units;
    units.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        units.push_back(static_cast<char>(text[i] & 0xFF));
        units.push_back(static_cast<char>(text[i] >> 8));
    }
    const char* in = units.data();
    size_t left = units.size();
    while (!encoder.convert(in, left, out)) {
        // Step over one whole character: a high surrogate followed by a low one is one character.
        auto unitAt = [&](size_t offset) {
            return static_cast<char16_t>(static_cast<unsigned char>(in[offset]) |
                                         (static_cast<unsigned char>(in[offset + 1]) << 8));
        };
        size_t skip = 2;
        if (left >= 4 && unitAt(0) >= 0xD800 && unitAt(0) <= 0xDBFF && unitAt(2) >= 0xDC00 && unitAt(2) <= 0xDFFF)
            skip = 4;
        if (skip > left)
            skip = left;
        in += skip;
        left -= skip;
        out.push_back('?');
    }
}

void decodeRun(const char* bytes, size_t size, String& out)
{
    thread_local Converter decoder("UTF-16LE", "CP950");
    std::string units;
    const char* in = bytes;
    size_t left = size;
    while (!decoder.convert(in, left, units)) {
        ++in;
        --left;
        units.append("\xFD\xFF", 2);
    }
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(units[i]) |
                                            (static_cast<unsigned char>(units[i + 1]) << 8)));
}

}  // namespace

std::string CP950Encode(const String& text)
{
    std::string out;
    out.reserve(text.size() * 2);
    size_t runStart = 0;
    std::string special;
    for (size_t i = 0; i < text.size(); ++i) {
        special.clear();
        if (!windowsOnlyBytes(text[i], special))
            continue;
        encodeRun(text.data() + runStart, i - runStart, out);
        out += special;
        runStart = i + 1;
    }
    encodeRun(text.data() + runStart, text.size() - runStart, out);
    return out;
}

String CP950Decode(const std::string& bytes)
{
    String out;
    out.reserve(bytes.size());
    size_t runStart = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const auto trail = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        char16_t special = 0;
        size_t length = 1;
        if (lead == 0xFF) {
            special = 0xF8F8;
        } else if (lead >= 0x81 && lead <= 0xFE && isTrail(trail)) {
            special = userDefinedChar(lead, trail);
            length = 2;
        }
        if (special) {
            decodeRun(bytes.data() + runStart, i - runStart, out);
            out.push_back(special);
            runStart = i + length;
        }
        i += length;
    }
    decodeRun(bytes.data() + runStart, bytes.size() - runStart, out);
    return out;
}
