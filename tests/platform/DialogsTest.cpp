#include <gtest/gtest.h>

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

}  // namespace
