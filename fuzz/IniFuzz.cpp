// The site file reader under arbitrary bytes (any byte-order mark or none): it never fails, keeps
// every value within 2047 characters, and finds a key whatever the letter case it is asked in.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/ini/IniFiles.h"
#include "services/DM.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// The first section and the first key after it, as a person reading the text would find them.
bool firstSectionAndKey(const String& text, String& section, String& key)
{
    bool inSection = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", pos);
        if (end == String::npos)
            end = text.size();
        const String line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == u';')
            continue;
        if (line[0] == u'[') {
            const size_t close = line.find(u']');
            section = Trim(line.substr(1, close == String::npos ? String::npos : close - 1));
            inSection = true;
        } else if (inSection && line.find(u'=') != String::npos) {
            key = Trim(line.substr(0, line.find(u'=')));
            return true;
        }
    }
    return false;
}

String swapCase(const String& s)
{
    String out = s;
    for (auto& c : out)
        c = (c >= u'a' && c <= u'z') ? c - u'a' + u'A' : (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const TIniFile ini(u"fuzz.ini", bytes);

    // What the start-up reads of a site file.
    const String missing = u"\x01missing";
    for (const char16_t* key : {u"PLACEID", u"Port", u"SERVER", u"LOGO", u"DB", u"SN", u"Title", u"Debug"}) {
        const String value = ini.ReadString(u"SQLCA", key, missing);
        check(value == missing || value.size() <= 2047);
        check(ini.ReadString(u"sqlca", swapCase(key), missing) == value);
    }
    (void)ini.ReadInteger(u"SQLCA", u"Port", 0);
    bool debug = false;
    (void)TryStrToBool(ini.ReadString(u"SQLCA", u"Debug", u"0"), debug);
    (void)backendBaseAddress(ini.ReadString(u"SQLCA", u"SERVER", kDefaultServerSite1));

    // A key that is there gives its value whatever the default; one that is not gives the default.
    String section, key;
    if (firstSectionAndKey(DecodeProfileText(bytes), section, key)) {
        const String value = ini.ReadString(section, key, u"a");
        check(ini.ReadString(section, key, u"b") == value);
        check(ini.ReadString(swapCase(section), swapCase(key), u"b") == value);
    }
    return 0;
}
