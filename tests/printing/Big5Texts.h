#pragma once
// Code page 950 bytes of the receipt's fixed texts and of the sample data, as the iconv program
// gives them, so that expected receipts do not depend on the encoder under test.

#include <gtest/gtest.h>

#include <map>
#include <string>

inline std::string zh(const std::string& utf8)
{
    static const std::map<std::string, std::string> big5 = {
        {"嵐峰園務署", "\xB4\x50\xAE\x70\xB6\xE9\xB0\xC8\xB8\x70"},
        {"電子發票證明聯", "\xB9\x71\xA4\x6C\xB5\x6F\xB2\xBC\xC3\xD2\xA9\xFA\xC1\x70"},
        {"年", "\xA6\x7E"},
        {"月", "\xA4\xEB"},
        {"隨機碼", "\xC0\x48\xBE\xF7\xBD\x58"},
        {"總計", "\xC1\x60\xAD\x70"},
        {"賣方", "\xBD\xE6\xA4\xE8"},
        {"買方", "\xB6\x52\xA4\xE8"},
        {"驗 票 聯", "\xC5\xE7\x20\xB2\xBC\x20\xC1\x70"},
        {"檢查碼", "\xC0\xCB\xAC\x64\xBD\x58"},
        {"信用卡", "\xAB\x48\xA5\xCE\xA5\x64"},
        {"統編", "\xB2\xCE\xBD\x73"},
        {"手機條碼", "\xA4\xE2\xBE\xF7\xB1\xF8\xBD\x58"},
        {"自然人憑證條碼", "\xA6\xDB\xB5\x4D\xA4\x48\xBE\xCC\xC3\xD2\xB1\xF8\xBD\x58"},
        {"愛心碼", "\xB7\x52\xA4\xDF\xBD\x58"},
        {"銷售額", "\xBE\x50\xB0\xE2\xC3\x42"},
        {"稅額", "\xB5\x7C\xC3\x42"},
        {"元", "\xA4\xB8"},
        {"人", "\xA4\x48"},
        {"發票有問題欲退換者,請於",
            "\xB5\x6F\xB2\xBC\xA6\xB3\xB0\xDD\xC3\x44\xB1\xFD\xB0\x68\xB4\xAB\xAA\xCC\x2C\xBD\xD0\xA9\xF3"},
        {"前辦理，逾期恕不受理。",
            "\xAB\x65\xBF\xEC\xB2\x7A\xA1\x41\xB9\x4F\xB4\xC1\xAE\xA4\xA4\xA3\xA8\xFC\xB2\x7A\xA1\x43"},
        {"全票", "\xA5\xFE\xB2\xBC"},
        {"長青優待票價", "\xAA\xF8\xAB\x43\xC0\x75\xAB\xDD\xB2\xBC\xBB\xF9"},
        {"兒童", "\xA8\xE0\xB5\xA3"},
        {"嵐峰園區", "\xB4\x50\xAE\x70\xB6\xE9\xB0\xCF"},
        {"園區內禁止吸菸", "\xB6\xE9\xB0\xCF\xA4\xBA\xB8\x54\xA4\xEE\xA7\x6C\xB5\xD2"},
        {"團體票", "\xB9\xCE\xC5\xE9\xB2\xBC"},
    };
    auto found = big5.find(utf8);
    if (found == big5.end()) {
        ADD_FAILURE() << "no code page 950 bytes on file for \"" << utf8 << "\"";
        return {};
    }
    return found->second;
}

// Command bytes written as the printer's manual lists them.
inline std::string cmd(std::initializer_list<unsigned char> bytes)
{
    std::string out;
    for (unsigned char b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}
