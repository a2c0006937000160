#pragma once
// Text services of the stand-in platform: the UTF-16 string type the whole system works in,
// the exception classes, number conversions and formats, dates and times.

#include <cstdint>
#include <stdexcept>
#include <string>

using String = std::u16string;

// The framework's exception class: every failure the system raises and shows carries a message.
class Exception : public std::exception {
public:
    explicit Exception(String message);
    const String& Message() const { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    String message_;
    std::string utf8_;
};

// Raised by the strict conversions (StrToInt, StrToFloat, StrToBool).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// Raised by an index at or beyond the end of a list (a JSON array's Items).
class EArgumentOutOfRangeException : public Exception {
public:
    EArgumentOutOfRangeException() : Exception(u"Argument out of range") { }
};

// UTF-8 <-> UTF-16. Invalid UTF-8 bytes decode to U+FFFD instead of failing.
std::string UTF8Encode(const String& s);
String UTF8Decode(const std::string& bytes);
// Narrow ASCII helper for texts of the program itself (numbers, fixed names).
String Str(const std::string& ascii);

String IntToStr(int64_t value);
// Whole-number texts: optional sign and decimal digits, or "$"/"0x" hexadecimal, blanks not allowed,
// within the 32-bit range of the platform's integers.
bool TryStrToInt(const String& s, int64_t& value);
int64_t StrToInt(const String& s);  // raises EConvertError
int64_t StrToIntDef(const String& s, int64_t def);
bool TryStrToFloat(const String& s, double& value);
double StrToFloat(const String& s);  // raises EConvertError
// Numbers convert to false when 0 and true otherwise; "true"/"false" in any letter case.
bool TryStrToBool(const String& s, bool& value);
bool StrToBool(const String& s);  // raises EConvertError

// FormatFloat with the picture formats the system uses: "#,##0", "0", "0.##", "0.00", "#,##0.##".
String FormatFloat(const String& format, double value);
// Rounds half away from zero after converting to single precision, as the counter's amounts do.
// A value that is not finite or has no 64-bit whole number raises EConvertError.
int64_t RoundSingle(float value);

String Trim(const String& s);  // removes characters <= 32 at both ends
String TrimLeft(const String& s);
String TrimRight(const String& s);
String LowerCase(const String& s);  // ASCII letters only
String UpperCase(const String& s);
// 1-based substring: characters index .. index+count-1, clipped to the text.
String Copy(const String& s, int64_t index, int64_t count);
// 1-based position of sub in s, 0 when absent.
int64_t Pos(const String& sub, const String& s);
bool StartsStr(const String& prefix, const String& s);
// A value for a query string: its UTF-8 bytes with every byte but the unreserved ASCII letters,
// digits and - . _ ~ written as %XX, so a value can never end its own pair or add another.
String EncodeQueryValue(const String& value);
// Ordinal comparison of UTF-16 code units: <0, 0, >0.
int CompareStr(const String& a, const String& b);

// Date and time, local time, held as seconds since the epoch plus milliseconds.
struct TDateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, msec = 0;
    static TDateTime Now();
    TDateTime IncDay(int days) const;
};
// Delphi-style format: yyyy mm dd hh nn ss zzz, m and d (month and day without a leading zero)
// and literal text.
String FormatDateTime(const String& format, const TDateTime& dt);
// The short date of the counter's regional settings (Chinese, Taiwan): 2025/6/8.
inline const String kShortDateFormat = u"yyyy/m/d";
String DateToStr(const TDateTime& dt);
// Parses "yyyy-mm-dd hh:nn:ss" (time part optional) strictly; false on any other shape or an invalid date.
bool TryParseDateTime(const String& s, TDateTime& dt);
