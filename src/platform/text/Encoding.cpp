#include "platform/text/Encoding.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One converter per direction and thread: iconv descriptors keep shift state and must not be
// shared between threads, and opening one per text would reload the code tables each time.
class Converter {
public:
    Converter(const char* to, const char* from)
        : cd_(iconv_open(to, from))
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

}  // namespace

std::string CP950Encode(const String& text)
{
    thread_local Converter encoder("CP950", "UTF-16LE");
    std::string units;
    units.reserve(text.size() * 2);
    for (char16_t c : text) {
        units.push_back(static_cast<char>(c & 0xFF));
        units.push_back(static_cast<char>(c >> 8));
    }
    std::string out;
    out.reserve(text.size() * 2);
    const char* in = units.data();
    size_t left = units.size();
    while (!encoder.convert(in, left, out)) {
        // Step over one whole character: a high surrogate followed by a low one is one character.
        auto unitAt = [&](size_t offset) {
            return static_cast<char16_t>(
                static_cast<unsigned char>(in[offset]) | (static_cast<unsigned char>(in[offset + 1]) << 8));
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
    return out;
}

String CP950Decode(const std::string& bytes)
{
    thread_local Converter decoder("UTF-16LE", "CP950");
    std::string units;
    const char* in = bytes.data();
    size_t left = bytes.size();
    while (!decoder.convert(in, left, units)) {
        ++in;
        --left;
        units.append("\xFD\xFF", 2);
    }
    String out;
    out.reserve(units.size() / 2);
    for (size_t i = 0; i + 1 < units.size(); i += 2)
        out.push_back(static_cast<char16_t>(
            static_cast<unsigned char>(units[i]) | (static_cast<unsigned char>(units[i + 1]) << 8)));
    return out;
}
