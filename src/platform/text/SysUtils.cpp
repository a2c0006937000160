/*
 * Implements the platform's UTF-16 text services: UTF-8 conversion, strict number and boolean
 * parsing, picture-format number output, ASCII-only trimming and case changes, 1-based substring
 * helpers, query encoding, and dates. Each strict StrToX function raises EConvertError around its
 * TryStrToX form, and TryStrToBool tries a number before the words true and false. Dates are
 * broken-down fields only: IncDay normalises them through timegm, and FormatDateTime matches
 * longer tokens before shorter ones.
 */
#include "platform/text/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// message_ is declared before utf8_, so it is filled first and the conversion reads the moved-in
// text, not the emptied parameter; what() then returns a pointer that lives as long as the
// exception.
Exception::Exception(String message) : message_(std::move(message)), utf8_(UTF8Encode(message_)) { }

// Both conversions write into a buffer of the largest size the result can have and cut it to
// size after: the backend's replies and requests pass through them on every call.
std::string UTF8Encode(const String& s)
{
    // Three bytes per unit is the most any input needs: a single unit gives at most three bytes,
    // and a surrogate pair gives four bytes for two units.
    std::string out(s.size() * 3, '\0');
    char* q = out.data();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
#ifdef __SSE2__
        // Eight ASCII units at a time.
        while (i + 8 <= n) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
            // Masking each unit with 0xFF80 leaves zero only below 0x80, so a movemask of 0xFFFF
            // means all eight are ASCII; otherwise the loop leaves and the scalar path takes unit
            // i.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(-128)), _mm_setzero_si128())) !=
                0xFFFF)
                break;
            // Saturating packing is exact here because every unit is below 0x80, and only the low
            // eight bytes are stored.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_packus_epi16(units, units));
            q += 8;
            i += 8;
        }
        // After a final full block i equals n, and reading s[i] would go past the end.
        if (i >= n)
            break;
#endif
        uint32_t c = s[i];
        if (c < 0x80) {
            *q++ = static_cast<char>(c);
            continue;
        }
        // A high surrogate followed by a low one forms one code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and i skips the low unit.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate has no UTF-8 form
        }
        if (c < 0x800) {
            *q++ = static_cast<char>(0xC0 | (c >> 6));
            *q++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *q++ = static_cast<char>(0xE0 | (c >> 12));
            *q++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *q++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {  // a pair: two units in, four bytes out
            *q++ = static_cast<char>(0xF0 | (c >> 18));
            *q++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *q++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *q++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(q - out.data()));
    return out;
}

String UTF8Decode(const std::string& bytes)
{
    // Every byte gives at most one unit (four bytes give two).
    String out(bytes.size(), u'\0');
    char16_t* q = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
#ifdef __SSE2__
        // Sixteen ASCII bytes at a time: replies are mostly ASCII.
        while (i + 16 <= n) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // Any byte with its high bit set makes the mask nonzero, and the block is left to the
            // byte-by-byte path.
            if (_mm_movemask_epi8(block))
                break;
            const __m128i zero = _mm_setzero_si128();
            // Interleaving with zero widens each byte to a 16-bit unit; the low and high halves
            // give units 0–7 and 8–15.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(q + 8), _mm_unpackhi_epi8(block, zero));
            q += 16;
            i += 16;
        }
#endif
        if (i >= n)
            break;
        uint32_t c = p[i];
        if (c < 0x80) {
            *q++ = char16_t(c);
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t min = 0;
        // The lead byte's pattern gives the number of continuation bytes and keeps its payload
        // bits. min is the smallest code point that length may carry, so an overlong form such as
        // C0 80 falls below it and is refused.
        if ((c & 0xE0) == 0xC0) {
            extra = 1, c &= 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, c &= 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, c &= 0x07, min = 0x10000;
        } else {
            *q++ = char16_t(0xFFFD);
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // On any failure only the lead byte is consumed, so the continuation bytes after a broken
        // sequence each become U+FFFD in turn. Surrogate code points and values above 0x10FFFF are
        // refused the same way.
        if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            *q++ = char16_t(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        // Code points above the BMP split into a pair: 0x1F600 minus 0x10000 is 0xF600, giving
        // D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            *q++ = char16_t(0xD800 + (c >> 10));
            *q++ = char16_t(0xDC00 + (c & 0x3FF));
        } else {
            *q++ = char16_t(c);
        }
    }
    out.resize(static_cast<size_t>(q - out.data()));
    return out;
}

// Each byte is widened to one unit, so only ASCII input keeps its meaning.
String Str(const std::string& ascii) { return String(ascii.begin(), ascii.end()); }

String IntToStr(int64_t value) { return Str(std::to_string(value)); }

bool TryStrToInt(const String& s, int64_t& value)
{
    if (s.empty())
        return false;
    size_t i = 0;
    bool negative = false;
    // Only one sign is allowed, and it must come before any hex prefix: "-$1F" is -31, but "$-1F"
    // fails at the '-'.
    if (s[0] == u'-' || s[0] == u'+') {
        negative = s[0] == u'-';
        i = 1;
    }
    int base = 10;
    if (i < s.size() && s[i] == u'$') {
        base = 16, ++i;
    } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16, i += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is no number.
    if (i >= s.size())
        return false;
    unsigned __int128 acc = 0;
    for (; i < s.size(); ++i) {
        char16_t c = s[i];
        int d;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        else
            return false;
        // The 128-bit accumulator cannot overflow before this check stops it past INT64_MAX, so a
        // long run of digits ends early with false.
        acc = acc * base + d;
        if (acc > static_cast<unsigned __int128>(INT64_MAX))
            return false;
    }
    // Whole numbers are the platform's 32-bit integers: anything beyond is no whole number.
    if (acc > (negative ? static_cast<unsigned __int128>(INT32_MAX) + 1 : static_cast<unsigned __int128>(INT32_MAX)))
        return false;
    // The range check above allows one more on the negative side, so "-2147483648" gives INT32_MIN
    // while "2147483648" fails. The negation is done in 128 bits.
    value = negative ? static_cast<int64_t>(-static_cast<__int128>(acc)) : static_cast<int64_t>(acc);
    return true;
}

int64_t StrToInt(const String& s)
{
    int64_t v;
    if (!TryStrToInt(s, v))
        throw EConvertError(u"'" + s + u"' is not a valid integer value");
    return v;
}

int64_t StrToIntDef(const String& s, int64_t def)
{
    int64_t v;
    return TryStrToInt(s, v) ? v : def;
}

bool TryStrToFloat(const String& s, double& value)
{
    // The character filter refuses blanks, commas, "inf", "nan" and hex floats before strtod sees
    // the text.
    if (s.empty() || s.size() > 64)
        return false;
    std::string narrow;
    for (char16_t c : s) {
        if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E'))
            return false;
        narrow += static_cast<char>(c);
    }
    char* end = nullptr;
    value = std::strtod(narrow.c_str(), &end);
    // strtod must consume every character, so "1e" and "1-2" fail, and "1e999", which overflows to
    // infinity, is refused.
    return end == narrow.c_str() + narrow.size() && std::isfinite(value);
}

double StrToFloat(const String& s)
{
    double v;
    if (!TryStrToFloat(s, v))
        throw EConvertError(u"'" + s + u"' is not a valid floating point value");
    return v;
}

bool TryStrToBool(const String& s, bool& value)
{
    double number;
    // Numbers come first, so "0", "0.0" and "-0" are false and "2" or "1e3" are true; only then
    // are the words compared, ignoring ASCII case.
    if (TryStrToFloat(s, number)) {
        value = number != 0;
        return true;
    }
    String lower = LowerCase(s);
    if (lower == u"true") {
        value = true;
        return true;
    }
    if (lower == u"false") {
        value = false;
        return true;
    }
    return false;
}

bool StrToBool(const String& s)
{
    bool v;
    if (!TryStrToBool(s, v))
        throw EConvertError(u"'" + s + u"' is not a valid boolean value");
    return v;
}

namespace {

// Walks the digits from the right and puts a comma before every third: "1234567" becomes
// "1,234,567".
std::string groupThousands(const std::string& digits)
{
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count && count % 3 == 0)
            out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return out;
}

}  // namespace

String FormatFloat(const String& format, double value)
{
    // Picture formats: an optional thousands group ("#,##0"), then an optional fraction of
    // required '0' and optional '#' places. Halves round away from zero, as the platform does.
    std::string fmt = UTF8Encode(format);
    // A comma anywhere in the picture turns grouping on; apart from that the integer part's
    // picture is not read.
    bool thousands = fmt.find(',') != std::string::npos;
    size_t dot = fmt.find('.');
    int required = 0, optional = 0;
    if (dot != std::string::npos) {
        // Only '0' and '#' after the first dot count as places; other characters there are
        // skipped.
        for (size_t i = dot + 1; i < fmt.size(); ++i) {
            if (fmt[i] == '0')
                ++required;
            else if (fmt[i] == '#')
                ++optional;
        }
    }
    int places = required + optional;
    double scale = std::pow(10.0, places);
    // Decimal rounding on the printed digits avoids 2.675 -> 2.67 style binary surprises.
    char buf[64];
    // The magnitude is rounded on its own, so halves go away from zero. After scaling, the 1e-9
    // nudge lifts a product that lands just under a half, such as 2.675 scaled by 100 for "0.00",
    // over it, so std::round rounds it up.
    std::snprintf(buf, sizeof buf, "%.*f", places + 3, std::fabs(value));
    double shifted = std::round(std::strtod(buf, nullptr) * scale + 1e-9);
    // The sign is dropped when the rounded digits are all zero: -0.001 with "0.##" prints "0", not
    // "-0".
    bool negative = value < 0 && shifted != 0;
    std::snprintf(buf, sizeof buf, "%.0f", shifted);
    std::string digits = buf;
    // Leading zeros make the digit string at least places+1 long, so the integer part is never
    // empty: 0.05 at two places is "5", padded to "005" and split into "0" and "05".
    while (static_cast<int>(digits.size()) <= places)
        digits.insert(digits.begin(), '0');
    std::string intPart = digits.substr(0, digits.size() - places);
    std::string frac = digits.substr(digits.size() - places);
    // Zeros beyond the required places are dropped: 1.5 prints as "1.5" with "0.##" but "1.50"
    // with "0.00", and 1 with "0.##" loses its dot as well.
    while (static_cast<int>(frac.size()) > required && !frac.empty() && frac.back() == '0')
        frac.pop_back();
    if (thousands)
        intPart = groupThousands(intPart);
    std::string out = (negative ? "-" : "") + intPart + (frac.empty() ? "" : "." + frac);
    return Str(out);
}

int64_t RoundSingle(float value)
{
    // The float widens exactly to double, so the rounding is that of the single-precision value:
    // 2.5f gives 3 and -2.5f gives -3.
    const double rounded = std::round(static_cast<double>(value));
    // 2^63 itself is the first value outside; a NaN fails both tests.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) {
        char text[32];
        // Nine significant digits show the float's value in the message.
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
        throw EConvertError(u"'" + Str(text) + u"' cannot be rounded to a whole number");
    }
    return static_cast<int64_t>(rounded);
}

String Trim(const String& s) { return TrimLeft(TrimRight(s)); }

String TrimLeft(const String& s)
{
    size_t i = 0;
    // Every unit up to 32 counts as blank, so tabs, line breaks and other control characters go
    // along with spaces, while non-ASCII spaces stay.
    while (i < s.size() && s[i] <= 32)
        ++i;
    return s.substr(i);
}

String TrimRight(const String& s)
{
    size_t n = s.size();
    while (n > 0 && s[n - 1] <= 32)
        --n;
    return s.substr(0, n);
}

String LowerCase(const String& s)
{
    String out = s;
    for (auto& c : out)
        if (c >= u'A' && c <= u'Z')
            c = c - u'A' + u'a';
    return out;
}

String UpperCase(const String& s)
{
    String out = s;
    for (auto& c : out)
        if (c >= u'a' && c <= u'z')
            c = c - u'a' + u'A';
    return out;
}

String Copy(const String& s, int64_t index, int64_t count)
{
    // An index below 1 becomes 1 without shortening count, so Copy("abc", 0, 2) gives "ab"; substr
    // clips a count that runs past the end.
    if (index < 1)
        index = 1;
    if (count <= 0 || index > static_cast<int64_t>(s.size()))
        return String();
    return s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(count));
}

String EncodeQueryValue(const String& value)
{
    static const char hex[] = "0123456789ABCDEF";
    String out;
    // Works on UTF-8 bytes, so "é" becomes "%C3%A9", and a space becomes "%20", never "+".
    for (unsigned char byte : UTF8Encode(value)) {
        bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out += char16_t(byte);
        } else {
            out += u'%';
            out += char16_t(hex[byte >> 4]);
            out += char16_t(hex[byte & 15]);
        }
    }
    return out;
}

int64_t Pos(const String& sub, const String& s)
{
    // An empty sub gives 0, where find would report position 0.
    if (sub.empty())
        return 0;
    size_t p = s.find(sub);
    return p == String::npos ? 0 : static_cast<int64_t>(p) + 1;
}

// compare clips at the end of s, so a prefix longer than s is unequal, and an empty prefix always
// matches.
bool StartsStr(const String& prefix, const String& s) { return s.compare(0, prefix.size(), prefix) == 0; }

int CompareStr(const String& a, const String& b)
{
    int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The milliseconds come from the same gettimeofday reading as the local date and time fields, so
// they belong to that second.
TDateTime TDateTime::Now()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    std::tm tm;
    localtime_r(&tv.tv_sec, &tm);
    TDateTime dt;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = tm.tm_sec;
    dt.msec = static_cast<int>(tv.tv_usec / 1000);
    return dt;
}

TDateTime TDateTime::IncDay(int days) const
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day + days;
    tm.tm_hour = 12;  // noon keeps daylight-saving shifts from moving the date
    // timegm normalises the out-of-range day inside tm and rolls the month and year: 2024-01-31
    // plus 30 gives tm_mday 61, which becomes 2024-03-01. The returned time value is not used.
    timegm(&tm);
    TDateTime dt = *this;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    return dt;
}

String FormatDateTime(const String& format, const TDateTime& dt)
{
    String out;
    auto two = [](int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%02d", v);
        return Str(b);
    };
    size_t i = 0;
    while (i < format.size()) {
        auto starts = [&](const char16_t* t) {
            return format.compare(i, std::char_traits<char16_t>::length(t), t) == 0;
        };
        // Tokens are tried longest first, so "yyyy" is not read as two "yy", and "mm" and "dd" win
        // over "m" and "d". "mm" is always the month, and any unmatched unit, such as a lone "y",
        // "h" or "n", is copied as it is.
        if (starts(u"yyyy")) {
            char b[8];
            std::snprintf(b, sizeof b, "%04d", dt.year);
            out += Str(b), i += 4;
        } else if (starts(u"zzz")) {
            char b[8];
            std::snprintf(b, sizeof b, "%03d", dt.msec);
            out += Str(b), i += 3;
        } else if (starts(u"yy")) {
            // A year prints as its last two digits: 2025 gives "25".
            out += two(dt.year % 100), i += 2;
        } else if (starts(u"mm")) {
            out += two(dt.month), i += 2;
        } else if (starts(u"dd")) {
            out += two(dt.day), i += 2;
        } else if (starts(u"hh")) {
            out += two(dt.hour), i += 2;
        } else if (starts(u"nn")) {
            out += two(dt.minute), i += 2;
        } else if (starts(u"ss")) {
            out += two(dt.second), i += 2;
        } else if (starts(u"m")) {
            out += IntToStr(dt.month), i += 1;
        } else if (starts(u"d")) {
            out += IntToStr(dt.day), i += 1;
        } else {
            out += format[i++];
        }
    }
    return out;
}

String DateToStr(const TDateTime& dt) { return FormatDateTime(kShortDateFormat, dt); }

bool TryParseDateTime(const String& s, TDateTime& dt)
{
    auto digits = [&](size_t at, size_t n, int& v) {
        if (at + n > s.size())
            return false;
        v = 0;
        for (size_t k = at; k < at + n; ++k) {
            if (s[k] < u'0' || s[k] > u'9')
                return false;
            v = v * 10 + (s[k] - u'0');
        }
        return true;
    };
    TDateTime r;
    // Only lengths 10 and 19 with fixed separators pass, so "2025-6-8", a "T" between date and
    // time, and fractional seconds all fail. The time fields stay zero in the ten-character form.
    if (s.size() != 10 && s.size() != 19)
        return false;
    if (!digits(0, 4, r.year) || s[4] != u'-' || !digits(5, 2, r.month) || s[7] != u'-' || !digits(8, 2, r.day))
        return false;
    if (s.size() == 19) {
        if (s[10] != u' ' || !digits(11, 2, r.hour) || s[13] != u':' || !digits(14, 2, r.minute) || s[16] != u':' ||
            !digits(17, 2, r.second))
            return false;
    }
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (r.month < 1 || r.month > 12 || r.year < 1)
        return false;
    // Gregorian leap rule: 2024 and 2000 have 29 February, 1900 does not. dt is assigned only
    // after every check passes.
    bool leap = (r.year % 4 == 0 && r.year % 100 != 0) || r.year % 400 == 0;
    int maxDay = days[r.month - 1] + (r.month == 2 && leap ? 1 : 0);
    if (r.day < 1 || r.day > maxDay || r.hour > 23 || r.minute > 59 || r.second > 59)
        return false;
    dt = r;
    return true;
}
