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

    // A key that is there gives its value whatever the default and the letter case: a section of
    // our own, appended on lines of its own to a text without a byte-order mark (so read in the
    // same character set), is found whatever came before it.
    const bool marked = size >= 2 &&
        ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF) ||
         (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF));
    if (!marked) {
        const TIniFile probed(u"fuzz.ini", bytes + "\r\n\r\n[~FzProbe~]\r\n~FzKey~=v\r\n");
        check(probed.ReadString(u"~FzProbe~", u"~FzKey~", u"a") == u"v");
        check(probed.ReadString(u"~fZpROBE~", u"~fZkEY~", u"b") == u"v");
        check(probed.ReadString(u"~FzProbe~", u"~FzOther~", u"b") == u"b");
    }
    return 0;
}
