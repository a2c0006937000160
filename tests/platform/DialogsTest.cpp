#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Dialogs.h"
#include "platform/ui/Testing.h"

namespace {

using plat::testing::Box;
using plat::testing::BoxKind;
using plat::testing::lookOfBox;

// The boxes speak the counter's language: the toolkit's own Traditional Chinese button texts,
// whatever the machine's language, while the test hook still answers them by their results.
TEST(MessageBoxes, ButtonsReadInTraditionalChinese)
{
    struct Case {
        BoxKind kind;
        TMsgDlgButtons buttons;
        TMsgDlgBtn defaultButton;
        std::vector<std::pair<int, String>> shown;  // result and text, in the toolkit's order
    } cases[] = {
        {BoxKind::Confirmation, mbYes | mbNo, mbNo, {{mrYes, u"是"}, {mrNo, u"否"}}},
        {BoxKind::Information, mbOK, mbOK, {{mrOk, u"確定"}}},
        {BoxKind::Plain, mbOK, mbOK, {{mrOk, u"確定"}}},
        {BoxKind::Exception, mbOK, mbOK, {{mrOk, u"確定"}}},
        {BoxKind::Confirmation, mbOK | mbCancel, mbCancel, {{mrOk, u"確定"}, {mrCancel, u"取消"}}},
    };
    for (const auto& c : cases) {
        const auto look = lookOfBox(Box{c.kind, u"按確定", c.buttons, c.defaultButton});
        ASSERT_EQ(look.buttons.size(), c.shown.size());
        for (size_t i = 0; i < c.shown.size(); ++i) {
            EXPECT_EQ(look.buttons[i].result, c.shown[i].first);
            // The toolkit adds its keyboard mnemonic, as in 是(&Y); the word is what the cashier reads.
            EXPECT_EQ(look.buttons[i].text.substr(0, c.shown[i].second.size()), c.shown[i].second)
                << UTF8Encode(look.buttons[i].text);
        }
        EXPECT_EQ(look.defaultResult, c.defaultButton == mbNo ? mrNo : c.defaultButton == mbCancel ? mrCancel : mrOk);
    }
    // Answered by role, not by text.
    plat::testing::clearBoxes();
    plat::testing::setBoxHandler([](const Box&) { return mrYes; });
    EXPECT_EQ(MessageDlg(u"按確定", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbNo), mrYes);
    plat::testing::setBoxHandler(plat::testing::answerDefault);
    EXPECT_EQ(MessageDlg(u"按確定", TMsgDlgType::mtConfirmation, mbYes | mbNo, 0, mbNo), mrNo);
    EXPECT_EQ(plat::testing::boxes().size(), 2u);
}

// A box's text is at least as large as the labels of the dialogs (16 design units on a window
// drawn for 600 rows), on the small screen and on the large one.
TEST(MessageBoxes, TextIsAsLargeAsTheDialogsLabels)
{
    struct Case {
        int width, height;
    } cases[] = {{800, 600}, {1280, 1024}, {1024, 768}};
    for (const auto& c : cases) {
        plat::testing::overrideScreenSize(c.width, c.height);
        const int labelPixels = static_cast<int>(16.0f * static_cast<float>(c.height) / 600.0f);
        EXPECT_GE(lookOfBox(Box{BoxKind::Information, u"按確定", mbOK, mbOK}).fontPixelSize, labelPixels) << c.height;
    }
    plat::testing::overrideScreenSize(0, 0);
}

// Lines "1" to "n", one number a line.
String numberedLines(int n)
{
    String s = u"1";
    for (int i = 2; i <= n; ++i)
        s += u"\n" + IntToStr(i);
    return s;
}

// A backend's text can be megabytes long: a box shows its beginning, cut at a bound of characters
// and of lines, and marks the cut; what fits is shown whole.
TEST(MessageBoxes, ALongTextIsCutWithAMark)
{
    const String mark = u"\n……（以下省略）";
    const String pair = u"\U00020000";  // one character, two code units
    const struct Case {
        const char* what;
        String text;
        String shown;
    } cases[] = {
        {"short", u"連線錯誤或逾時", u"連線錯誤或逾時"},
        {"at the bound", String(2000, u'退'), String(2000, u'退')},
        {"one past the bound", String(2001, u'退'), String(2000, u'退') + mark},
        {"ten mebibytes", String(10 << 20, u'x'), String(2000, u'x') + mark},
        {"a pair across the bound", String(1999, u'x') + pair + u"yz", String(1999, u'x') + mark},
        {"a pair within the bound", String(1998, u'x') + pair + u"yz", String(1998, u'x') + pair + mark},
        {"thirty lines", numberedLines(30), numberedLines(30)},
        {"thirty-one lines", numberedLines(31), numberedLines(30) + mark},
        {"a thousand lines", numberedLines(1000), numberedLines(30) + mark},
        {"markup", u"<html><b>F3內容錯誤</b></html>", u"<html><b>F3內容錯誤</b></html>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lookOfBox(Box{BoxKind::Information, c.text, mbOK, mbOK}).text, c.shown) << c.what;
}

// A backend's reply can be markup (an HTML error page, a text with tags): the box draws it as the
// characters it is made of, tags and entities included, never as formatted text.
TEST(MessageBoxes, MarkupIsShownAsWritten)
{
    const String cases[] = {
        u"<b>退票失敗</b>",
        u"<html><head><title>502 Bad Gateway</title></head><body><h1>502 Bad Gateway</h1></body></html>",
        u"<p>發票 QQ12345600 &amp; QQ12345601</p>",
        u"<font color=red>餘額不足</font><br>請改用現金",
        u"<!DOCTYPE html>\n<html lang=\"zh-Hant\"><body><table><tr><td>錯誤</td></tr></table></body></html>",
    };
    for (const String& text : cases)
        for (BoxKind kind : {BoxKind::Information, BoxKind::Exception, BoxKind::Confirmation})
            EXPECT_EQ(lookOfBox(Box{kind, text, mbOK, mbOK}).text, text) << UTF8Encode(text);
}

// A run of Latin letters, digits and signs without a blank: a code the cashier reads character by
// character against another (a carrier's mobile barcode, an invoice number, an address).
bool inCode(char16_t c)
{
    return c > 0x20 && c < 0x7F;
}

// The screens of the counters: the small one, the usual ones, the square one and the wide one.
const struct ScreenSize {
    int width, height;
} kScreens[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}};

// The box ends its lines between Chinese characters or at a blank, never inside a code, on the
// small screen and on the large ones; its text stays the one it was given.
TEST(MessageBoxes, ACodeIsNeverBrokenAcrossLines)
{
    const String texts[] = {
        u"您輸入的手機條碼載具: /ABC9XY1\n\n請確實與顧客核對後再按確定!",
        u"您輸入的手機條碼載具: /+-.A1B2\n\n請確實與顧客核對後再按確定!",
        u"發票 QQ12345678 列印失敗，請至 127.0.0.1:8443/kovent/rest 查詢後重印",
        u"F3取得網路失敗 404 Not Found",
    };
    for (const ScreenSize& screen : kScreens) {
        plat::testing::overrideScreenSize(screen.width, screen.height);
        for (const String& text : texts) {
            const Box box{BoxKind::Confirmation, text, mbYes | mbNo, mbYes};
            const std::vector<String> lines = plat::testing::linesOfShownBox(box);
            const std::string what = std::to_string(screen.height) + " rows: " + UTF8Encode(text);
            String joined;
            for (const String& line : lines)
                joined += line;
            EXPECT_EQ(joined, text) << what;
            EXPECT_EQ(lookOfBox(box).text, text) << what;
            for (size_t i = 1; i < lines.size(); ++i) {
                const String& before = lines[i - 1];
                ASSERT_FALSE(before.empty()) << what;
                ASSERT_FALSE(lines[i].empty()) << what;
                EXPECT_FALSE(inCode(before.back()) && inCode(lines[i].front()))
                    << what << ": a line ends in \"" << UTF8Encode(before) << "\" and the next begins \""
                    << UTF8Encode(lines[i]) << "\"";
            }
        }
    }
    plat::testing::overrideScreenSize(0, 0);
}

// A code longer than a box of the toolkit's width holds: the box grows, with its font, as far as its
// limit for the screen and never past the screen, and stays centred over the screen. The limit is
// the toolkit's own (the whole width of a screen up to 1024 pixels wide, less a margin on wider
// ones) grown as the box's font is larger than on the 600 rows the windows are drawn for.
TEST(MessageBoxes, ABoxGrowsWithItsFontToKeepALongCodeWhole)
{
    const String carrier = u"您輸入的手機條碼載具: /ABC9XY1-TOO-LONG+CODE.2026/12345\n\n請確實與顧客核對後再按確定!";
    const String code = u"/ABC9XY1-TOO-LONG+CODE.2026/12345";
    const struct Case {
        int width, height;
        int limit;       // the widest the box grows
        bool codeWhole;  // the long code fits on one line of it
    } cases[] = {
        {800, 600, 800, true},   {1024, 768, 1024, true},  {1280, 1024, 1280, true},
        {1366, 768, 1132, true}, {1920, 1080, 1777, true}, {2560, 1440, 2388, true},
    };
    for (const Case& c : cases) {
        plat::testing::overrideScreenSize(c.width, c.height);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        const auto shown = plat::testing::shownBox(Box{BoxKind::Confirmation, carrier, mbYes | mbNo, mbYes});
        EXPECT_EQ(shown.widthLimit, c.limit) << what;
        EXPECT_LE(shown.width, c.limit) << what;
        const bool whole = std::any_of(shown.lines.begin(), shown.lines.end(),
                                       [&](const String& line) { return line.find(code) != String::npos; });
        EXPECT_EQ(whole, c.codeWhole) << what;
        // Centred over the screen the toolkit centres a box on, within a pixel of rounding.
        if (c.codeWhole) {
            EXPECT_NEAR(shown.left + shown.width / 2, c.width / 2, 1) << what;
            EXPECT_NEAR(shown.top + shown.height / 2, c.height / 2, 1) << what;
        }
    }
    plat::testing::overrideScreenSize(0, 0);
}

// A code longer than the widest box of any screen (a refusal quoting a reply, a reply that is one
// long token) is broken where its line ends, and the Chinese lines after it wrap at the box's width:
// every character of the text is laid out inside the label, the label inside the box, and the box
// at its width limit stands inside the screen, centred on it.
TEST(MessageBoxes, ACodeTooLongForAnyBoxIsBrokenWhereItsLineEnds)
{
    const String chinese =
        u"\n退票失敗：此發票已於本期申報，不得於本機作廢或折讓，請洽管理人員於後台辦理，並請顧客保留收據正本以便日後"
        u"查對。\n如有疑問請撥打客服專線，謝謝您的耐心等候與配合，造成不便敬請見諒，我們將盡快為您處理完畢並通知您。";
    String token;
    for (int i = 0; i < 300; ++i)
        token += static_cast<char16_t>(u"ABCDEFGHJKLMNPQRSTUVWXYZ0123456789/+-."[i % 38]);
    const struct Text {
        const char* what;
        String text;
    } texts[] = {
        {"sixty", u"退票失敗:" + token.substr(0, 60) + chinese},
        {"three hundred", u"F3內容錯誤:" + token + chinese},
        {"alone", token},
    };
    for (const ScreenSize& screen : kScreens) {
        plat::testing::overrideScreenSize(screen.width, screen.height);
        for (const Text& t : texts) {
            const std::string what = std::to_string(screen.width) + "x" + std::to_string(screen.height) + " " + t.what;
            const auto shown = plat::testing::shownBox(Box{BoxKind::Information, t.text, mbOK, mbOK});
            String joined;
            for (const String& line : shown.lines)
                joined += line;
            EXPECT_EQ(joined, t.text) << what;
            EXPECT_GT(shown.lines.size(), 2u) << what;
            // A line that ends inside the code, which the next line goes on with, is full: not even
            // one more character of the code (none wider than the font's size) would fit.
            const int font = lookOfBox(Box{BoxKind::Information, t.text, mbOK, mbOK}).fontPixelSize;
            ASSERT_EQ(shown.lineWidths.size(), shown.lines.size()) << what;
            for (size_t i = 0; i + 1 < shown.lines.size(); ++i) {
                const String& line = shown.lines[i];
                if (!line.empty() && inCode(line.back()) && inCode(shown.lines[i + 1].front())) {
                    EXPECT_GT(shown.lineWidths[i] + font, shown.lineWidth)
                        << what << ": \"" << UTF8Encode(line) << "\"";
                }
            }
            // The text within its label, which draws nothing outside itself.
            EXPECT_GE(shown.text.left, shown.label.left) << what;
            EXPECT_GE(shown.text.top, shown.label.top) << what;
            EXPECT_LE(shown.text.right, shown.label.right) << what;
            EXPECT_LE(shown.text.bottom, shown.label.bottom) << what;
            // The label within the box.
            EXPECT_GE(shown.label.left, 0) << what;
            EXPECT_GE(shown.label.top, 0) << what;
            EXPECT_LE(shown.label.right, shown.width) << what;
            EXPECT_LE(shown.label.bottom, shown.height) << what;
            // The box within the screen, at its width limit, centred within a pixel of rounding.
            EXPECT_LE(shown.width, shown.widthLimit) << what;
            EXPECT_GE(shown.left, 0) << what;
            EXPECT_GE(shown.top, 0) << what;
            EXPECT_LE(shown.left + shown.width, screen.width) << what;
            EXPECT_LE(shown.top + shown.height, screen.height) << what;
            EXPECT_NEAR(shown.left + shown.width / 2, screen.width / 2, 1) << what;
            EXPECT_NEAR(shown.top + shown.height / 2, screen.height / 2, 1) << what;
        }
    }
    plat::testing::overrideScreenSize(0, 0);
}

}  // namespace
