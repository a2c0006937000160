#pragma once
// Byte-stream comparison for printer output: on a mismatch it names the first differing offset
// and shows both streams around it as a hex dump with the printable characters beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace bytediff {

inline std::string dumpRows(const std::string& bytes, size_t from, size_t to)
{
    std::string out;
    for (size_t row = from; row < to && row < bytes.size(); row += 16) {
        char line[128];
        int n = std::snprintf(line, sizeof line, "  %06zx ", row);
        std::string hex(line, static_cast<size_t>(n));
        std::string shown;
        for (size_t i = row; i < row + 16; ++i) {
            if (i < bytes.size()) {
                unsigned char c = static_cast<unsigned char>(bytes[i]);
                std::snprintf(line, sizeof line, "%02X ", c);
                hex += line;
                shown.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.');
            } else {
                hex += "   ";
            }
        }
        out += hex + " |" + shown + "|\n";
    }
    return out;
}

}  // namespace bytediff

// Use as EXPECT_TRUE(sameBytes(expected, actual)).
inline ::testing::AssertionResult sameBytes(const std::string& expected, const std::string& actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at])
        ++at;
    size_t from = (at / 16 >= 2 ? at / 16 - 2 : 0) * 16;
    size_t to = (at / 16 + 4) * 16;
    char head[160];
    std::snprintf(head, sizeof head, "streams differ at offset %zu (0x%zx); expected %zu bytes, got %zu\n", at, at,
        expected.size(), actual.size());
    return ::testing::AssertionFailure() << head << "expected:\n"
                                         << bytediff::dumpRows(expected, from, to) << "actual:\n"
                                         << bytediff::dumpRows(actual, from, to);
}
