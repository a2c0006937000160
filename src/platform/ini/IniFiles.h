#pragma once
// Ini reader with the Windows profile rules: section and key names without regard to letter
// case, blanks around values trimmed, one pair of enclosing quotes removed, values cut at 2047
// characters; only a missing key gives the default. Files may be in code page 950 (no byte-order
// mark), UTF-8 with BOM, or UTF-16 with BOM.

#include <vector>

#include "platform/text/SysUtils.h"

class TIniFile {
public:
    explicit TIniFile(const String& fileName);
    // The same reading of a file's bytes already at hand.
    TIniFile(const String& fileName, const std::string& bytes);
    const String& FileName() const { return fileName_; }
    String ReadString(const String& section, const String& key, const String& def) const;
    // A value that is not a whole number counts as the default.
    int64_t ReadInteger(const String& section, const String& key, int64_t def) const;

private:
    void parse(const std::string& bytes);

    struct Entry {
        String section, key, value;
    };
    String fileName_;
    std::vector<Entry> entries_;
};

// Decodes an ini file's bytes by its byte-order mark, code page 950 without one.
String DecodeProfileText(const std::string& bytes);
