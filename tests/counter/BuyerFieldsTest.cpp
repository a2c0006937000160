/*
 * Tests the three buyer fields of the sale screen. Tab, or a click on btnTAB, opens the InputNum
 * dialog for a business number, and F7, key or button, opens it for a carrier or donation code.
 * Each test sets inDialog before the key press; when the dialog opens, that callback records what
 * it showed, then types and confirms or cancels. Afterwards the tests compare the three fields,
 * the carrier font size, the message boxes and the focus, which must return to the first grid.
 */
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "counter/InputNum.h"

namespace {

using namespace entryfx;
using plat::testing::BoxKind;

// Appended to every carrier and donation confirmation question.
const String kTail = u"\n\n請確實與顧客核對後再按確定!";
// The information box shown when a typed business number fails the checksum.
const String kSnRefused = u"統編不符合格式，請再重新輸入";

class BuyerFieldsTest : public EntryFixture {
protected:
    void SetUp() override
    {
        EntryFixture::SetUp();
        login();
        plat::testing::clearBoxes();
    }

    // Tab as a keyboard sends it: the form moves the focus on key-down, the entry opens on key-up.
    void tab(const String& typed, uint16_t key = vkReturn)
    {
        // enter only prepares the dialog callback; the Tab press below is what opens the dialog
        // and runs it.
        enter(typed, key);
        press(vkTab);
    }

    void f7(const String& typed, int answer = mrYes)
    {
        // The reply is set before the press because any confirmation is asked while F7 is still
        // being handled.
        answerQuestions(answer);
        enter(typed, vkReturn);
        press(vkF7);
    }

    void enter(const String& typed, uint16_t key)
    {
        // typed and key are captured by value because the lambda runs later, during the key press,
        // after enter has returned.
        inDialog = [this, typed, key](TForm* form) {
            // The texts are read before anything is typed, so they show the dialog as it opened,
            // with an empty number field.
            dialogTexts = {form->Caption(), InputNum->labTitle->Text(), InputNum->labHint->Text(),
                           InputNum->edtNumber->Text()};
            hintVisible = InputNum->labHint->Visible();
            plat::testing::typeText(typed, form);
            plat::testing::pressKey(key, 0, 0, form);
        };
    }

    std::vector<std::pair<BoxKind, String>> boxes()
    {
        std::vector<std::pair<BoxKind, String>> out;
        for (const auto& b : plat::testing::boxes())
            out.emplace_back(b.kind, b.text);
        return out;
    }

    std::vector<String> fields()
    {
        // Ordered as SN, carrier, donation, the same order as the before lists of the exclusion
        // cases.
        return {MainForm->edtSN->Text(), MainForm->edtCarrier->Text(), MainForm->edtDonation->Text()};
    }

    // Filled only by the dialog callback and kept from the last dialog, so a test that opens none
    // must not rely on it.
    std::vector<String> dialogTexts;
    bool hintVisible = false;
};

TEST_F(BuyerFieldsTest, BusinessNumberEntries)
{
    // 04595257 has the checksum sum 40, so it is accepted and no box appears.
    tab(u"04595257");
    EXPECT_EQ(dialogTexts, (std::vector<String>{u"輸入統一編號", u"統一編號", u"請輸入8位數字", u""}));
    EXPECT_TRUE(hintVisible);
    EXPECT_EQ(MainForm->edtSN->Text(), u"04595257");
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());

    tab(u"7", vkEscape);  // cancelled: unchanged
    EXPECT_EQ(MainForm->edtSN->Text(), u"04595257");

    tab(u"12345678");  // refused: the valid number before is lost too
    EXPECT_EQ(boxes(), (std::vector<std::pair<BoxKind, String>>{{BoxKind::Information, kSnRefused}}));
    EXPECT_EQ(MainForm->edtSN->Text(), u"");

    tab(u"00004070");  // only the seventh-digit rule accepts it
    EXPECT_EQ(MainForm->edtSN->Text(), u"00004070");
    plat::testing::clearBoxes();
    tab(u"");  // an empty entry clears without a word
    EXPECT_EQ(MainForm->edtSN->Text(), u"");
    EXPECT_TRUE(boxes().empty());

    // Clicking btnTAB runs the same business-number entry as the Tab key.
    enter(u"00000005", vkReturn);
    plat::testing::clickControl(MainForm->btnTAB);
    EXPECT_EQ(MainForm->edtSN->Text(), u"00000005");
}

TEST_F(BuyerFieldsTest, EntriesExcludeEachOther)
{
    struct Case {
        const char* name;
        std::vector<String> before;  // SN, carrier, donation
        uint16_t key;
        String message;
    } cases[] = {
        {"tab_after_carrier",
         {u"", u"/ABC+123", u""},
         vkTab,
         u"已經刷載具了，不能再輸入統編。(欲輸統編請先將載具條碼清除)"},
        {"tab_after_donation",
         {u"", u"", u"168"},
         vkTab,
         u"已經刷捐贈碼了，不能再輸入統編。(欲輸統編請先將捐贈碼清除)"},
        {"f7_after_business_number",
         {u"04595257", u"", u""},
         vkF7,
         u"已經有統編了，不能再刷載具條碼或捐贈碼。(可先清除統編再刷)"},
    };
    for (const auto& c : cases) {
        MainForm->edtSN->SetText(c.before[0]);
        MainForm->edtCarrier->SetText(c.before[1]);
        MainForm->edtDonation->SetText(c.before[2]);
        plat::testing::clearBoxes();
        // shown is cleared so that an empty list afterwards proves the refusal came before any
        // dialog opened.
        shown.clear();
        press(c.key);
        EXPECT_TRUE(shown.empty()) << c.name;
        EXPECT_EQ(boxes(), (std::vector<std::pair<BoxKind, String>>{{BoxKind::Information, c.message}})) << c.name;
        // The fields must still equal the values set above, so a refused key changes none of them.
        EXPECT_EQ(fields(), c.before) << c.name;
        EXPECT_TRUE(MainForm->StringGrid1->IsFocused()) << c.name;
    }
}

// answer is the reply to the confirmation; carrier, donation and carrierFont are the field states
// expected after the entry.
struct CarrierCase {
    const char* name;
    String code;
    int answer;
    std::vector<std::pair<BoxKind, String>> boxes;
    String carrier, donation;
    float carrierFont;
};

class CarrierCases : public BuyerFieldsTest, public ::testing::WithParamInterface<CarrierCase> { };

TEST_P(CarrierCases, F7Entry)
{
    const CarrierCase& c = GetParam();
    // Something to replace or keep: a citizen certificate at the small font.
    MainForm->edtCarrier->SetText(u"XY00000000000000");
    // Font 10 is the size a citizen certificate leaves; in these cases only an accepted mobile
    // barcode changes it to 16.
    MainForm->edtCarrier->SetFontSize(10);
    f7(c.code, c.answer);
    EXPECT_EQ(dialogTexts,
              (std::vector<String>{u"輸入載具或捐贈碼", u"載具或捐贈碼", u"請儘量用掃描的比較不會打錯", u""}));
    EXPECT_TRUE(hintVisible);
    EXPECT_EQ(boxes(), c.boxes);
    for (const auto& b : plat::testing::boxes())
        if (b.kind == BoxKind::Confirmation) {
            EXPECT_EQ(b.defaultButton, mbYes);
        }
    EXPECT_EQ(MainForm->edtCarrier->Text(), c.carrier);
    EXPECT_EQ(MainForm->edtDonation->Text(), c.donation);
    EXPECT_EQ(MainForm->edtCarrier->FontSize(), c.carrierFont);
    EXPECT_TRUE(MainForm->StringGrid1->IsFocused());
}

// Must equal the carrier set at the start of F7Entry, because a No answer leaves that text in
// place.
const String kOld = u"XY00000000000000";
// Builds the information box for a code that fits none of the three kinds, quoting the code as
// typed.
String notACode(const String& code)
{
    return u"您輸入的是: " + code +
        u"\n\n這不是手機條碼，也不是自然人憑證條碼，也不是捐贈愛心碼。\n\n請再確認條碼是否正確!!";
}

// Refused codes clear both fields and keep font 10. An accepted donation code clears the carrier,
// and a No keeps the old carrier. An empty code clears both without any box.
INSTANTIATE_TEST_SUITE_P(
    Codes, CarrierCases,
    ::testing::Values(
        CarrierCase{"mobile_yes",
                    u"/ABC+123",
                    mrYes,
                    {{BoxKind::Confirmation, u"您輸入的手機條碼載具: /ABC+123" + kTail}},
                    u"/ABC+123",
                    u"",
                    16},
        CarrierCase{"mobile_no",
                    u"/ABC+123",
                    mrNo,
                    {{BoxKind::Confirmation, u"您輸入的手機條碼載具: /ABC+123" + kTail}},
                    kOld,
                    u"",
                    10},
        CarrierCase{"citizen_yes",
                    u"AB12345678901234",
                    mrYes,
                    {{BoxKind::Confirmation, u"您輸入的自然人憑證: AB12345678901234" + kTail}},
                    u"AB12345678901234",
                    u"",
                    10},
        CarrierCase{
            "donation_yes", u"168", mrYes, {{BoxKind::Confirmation, u"您輸入的捐贈碼: 168" + kTail}}, u"", u"168", 10},
        CarrierCase{"donation_seven",
                    u"1234567",
                    mrNo,
                    {{BoxKind::Confirmation, u"您輸入的捐贈碼: 1234567" + kTail}},
                    kOld,
                    u"",
                    10},
        CarrierCase{"small_letters", u"/abc1234", mrYes, {{BoxKind::Information, notACode(u"/abc1234")}}, u"", u"", 10},
        CarrierCase{
            "nine_with_slash", u"/ABC+1234", mrYes, {{BoxKind::Information, notACode(u"/ABC+1234")}}, u"", u"", 10},
        CarrierCase{"two_digits", u"12", mrYes, {{BoxKind::Information, notACode(u"12")}}, u"", u"", 10},
        CarrierCase{"eight_digits", u"12345678", mrYes, {{BoxKind::Information, notACode(u"12345678")}}, u"", u"", 10},
        CarrierCase{"empty", u"", mrYes, {}, u"", u"", 10}),
    [](const ::testing::TestParamInfo<CarrierCase>& info) { return std::string(info.param.name); });

TEST_F(BuyerFieldsTest, CarrierFontAndReplacement)
{
    // An accepted citizen certificate sets the carrier font to 10.
    f7(u"AB12345678901234");
    EXPECT_EQ(MainForm->edtCarrier->FontSize(), 10);
    f7(u"168");  // a donation code replaces the carrier and leaves the font
    EXPECT_EQ(fields(), (std::vector<String>{u"", u"", u"168"}));
    EXPECT_EQ(MainForm->edtCarrier->FontSize(), 10);
    enter(u"/ABC+123", vkReturn);
    plat::testing::clickControl(MainForm->btnF7);  // the button runs the same entry
    EXPECT_EQ(fields(), (std::vector<String>{u"", u"/ABC+123", u""}));
    EXPECT_EQ(MainForm->edtCarrier->FontSize(), 16);
    plat::testing::clearBoxes();
    enter(u"168", vkEscape);  // a cancelled entry checks nothing
    press(vkF7);
    EXPECT_EQ(fields(), (std::vector<String>{u"", u"/ABC+123", u""}));
    EXPECT_TRUE(boxes().empty());
    f7(u"", mrYes);  // an empty entry clears both without a question
    EXPECT_EQ(fields(), (std::vector<String>{u"", u"", u""}));
}

}  // namespace
