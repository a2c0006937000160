/*
 * Reads a whole ini file once into a flat list of entries, decoding the bytes by byte-order mark
 * and lowercasing section and key names. Lookups then scan that list in file order.
 */
#include "platform/ini/IniFiles.h"

#include <fstream>
#include <iterator>

#include "platform/text/Encoding.h"

namespace {

// Pairs bytes into UTF-16 units; a lone trailing byte is dropped.
String fromUtf16(const std::string& bytes, size_t start, bool bigEndian)
{
    String out;
    for (size_t i = start; i + 1 < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        out += bigEndian ? char16_t((a << 8) | b) : char16_t(a | (b << 8));
    }
    return out;
}

String caseFold(const String& s) { return LowerCase(s); }

}  // namespace

String DecodeProfileText(const std::string& bytes)
{
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        return fromUtf16(bytes, 2, false);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF)
        return fromUtf16(bytes, 2, true);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return UTF8Decode(bytes.substr(3));
    return CP950Decode(bytes);
}

TIniFile::TIniFile(const String& fileName) : fileName_(fileName)
{
    std::ifstream in(UTF8Encode(fileName), std::ios::binary);
    if (!in)
        return;  // like the profile functions: an unreadable file has no keys
    parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

TIniFile::TIniFile(const String& fileName, const std::string& bytes) : fileName_(fileName) { parse(bytes); }

void TIniFile::parse(const std::string& bytes)
{
    const String text = DecodeProfileText(bytes);

    String section;
    bool inSection = false;
    size_t pos = 0;
    // The loop runs once past the last line break, so a final line without one is still read; a CR
    // LF pair leaves an empty line between them, which is skipped.
    while (pos <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == String::npos)
            end = text.size();
        String line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == u';')
            continue;
        // The section name is the trimmed text up to the first ']', or the rest of the line if
        // there is none; anything after ']' is ignored.
        if (line[0] == u'[') {
            size_t close = line.find(u']');
            section = caseFold(Trim(line.substr(1, close == String::npos ? String::npos : close - 1)));
            inSection = true;
            continue;
        }
        size_t eq = line.find(u'=');
        // Lines before the first section and lines without '=' are skipped; the key and value
        // split at the first '='.
        if (!inSection || eq == String::npos)
            continue;
        String key = Trim(line.substr(0, eq));
        String value = Trim(line.substr(eq + 1));
        // Trimming comes first, so blanks inside the quotes stay: a value of 'a b' in single
        // quotes gives a b with its blank, and unmatched quotes are kept.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        if (value.size() > 2047)
            value.resize(2047);
        // Repeated keys are all kept, and ReadString returns the first of them in file order.
        entries_.push_back(Entry{section, caseFold(key), value});
    }
}

String TIniFile::ReadString(const String& section, const String& key, const String& def) const
{
    String s = caseFold(section), k = caseFold(key);
    for (const auto& e : entries_)
        if (e.section == s && e.key == k)
            return e.value;
    return def;
}

int64_t TIniFile::ReadInteger(const String& section, const String& key, int64_t def) const
{
    return StrToIntDef(ReadString(section, key, String()), def);
}
