#include "platform/text/RegularExpressions.h"

#include <map>
#include <mutex>
#include <pcre.h>

namespace {

// Compiled patterns live for the whole run: the program uses a handful of fixed patterns and
// compiles each once.
class PatternCache {
public:
    ~PatternCache()
    {
        for (auto& [text, code] : compiled_)
            pcre16_free(code);
    }

    pcre16* get(const String& pattern)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto it = compiled_.find(pattern); it != compiled_.end())
            return it->second;
        // Anchored at the start and followed by the absolute end, so that the engine backtracks
        // into a whole-input match where one exists ("a|ab" takes "ab").
        const String whole = u"(?:" + pattern + u")\\z";
        const char* error = nullptr;
        int errorOffset = 0;
        pcre16* code = pcre16_compile(reinterpret_cast<PCRE_SPTR16>(whole.c_str()),
                                      PCRE_UTF16 | PCRE_NEWLINE_ANY | PCRE_DOLLAR_ENDONLY | PCRE_ANCHORED, &error,
                                      &errorOffset, nullptr);
        if (!code)
            throw Exception(u"regular expression " + pattern + u" does not compile at " + IntToStr(errorOffset - 3) +
                            u": " + Str(error ? error : "unknown error"));
        compiled_.emplace(pattern, code);
        return code;
    }

private:
    std::mutex mutex_;
    std::map<String, pcre16*> compiled_;
};

PatternCache& cache()
{
    static PatternCache instance;
    return instance;
}

}  // namespace

bool IsWholeMatch(const String& input, const String& pattern)
{
    pcre16* code = cache().get(pattern);
    int ovector[30];
    const int length = static_cast<int>(input.size());
    const int rc = pcre16_exec(code, nullptr, reinterpret_cast<PCRE_SPTR16>(input.c_str()), length, 0, 0, ovector, 30);
    return rc >= 0 && ovector[0] == 0 && ovector[1] == length;
}
