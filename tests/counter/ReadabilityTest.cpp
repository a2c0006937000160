// What a cashier must read is drawn readable, on the small screen and on the large one: checked
// on the windows as they are rendered.

#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <cmath>

#include "SaleFixture.h"

namespace {

using salefx::SaleFixture;

double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The rendered text of a control: the strongest contrast of a pixel with the control's face (the
// colour just inside its frame, at the left end of its middle row), and the columns that hold
// text pixels (those nearer the text's colour than the face's), all inside a frame of 3 pixels.
struct RenderedText {
    double contrast = 0;
    int left = -1, right = -1;
    int width = 0;
};

RenderedText renderedText(TControl* control)
{
    const QImage image = control->widget()->grab().toImage();
    RenderedText out;
    out.width = image.width();
    const QRgb face = image.pixel(3, image.height() / 2);
    QRgb strongest = face;
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (contrast(image.pixel(x, y), face) > contrast(strongest, face))
                strongest = image.pixel(x, y);
    out.contrast = contrast(strongest, face);
    for (int y = 3; y < image.height() - 3; ++y) {
        for (int x = 2; x < image.width() - 2; ++x) {
            const QRgb p = image.pixel(x, y);
            if (contrast(p, face) > 1.5 && contrast(p, strongest) < contrast(p, face)) {
                out.left = out.left < 0 ? x : std::min(out.left, x);
                out.right = std::max(out.right, x);
            }
        }
    }
    return out;
}

// The width an edit's text takes at the edit's font, and the width the edit has for it.
bool editShowsItsWholeText(TEdit* edit)
{
    auto* e = static_cast<QLineEdit*>(edit->widget());
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    return QFontMetricsF(e->font()).horizontalAdvance(e->text()) <= e->width() - 2 * (frame + 2);
}

// The first column of text pixels inside a cell of a grid, counted from the cell's left edge.
int textStartInCell(TStringGrid* grid, int column, int row)
{
    auto* view = static_cast<QTableView*>(grid->widget());
    const QRect cell = view->visualRect(view->model()->index(row, column));
    const QImage image = view->viewport()->grab(cell).toImage();
    const QRgb face = image.pixel(image.width() - 2, 2);
    for (int x = 0; x < image.width(); ++x)
        for (int y = 2; y < image.height() - 2; ++y)
            if (contrast(image.pixel(x, y), face) > 2.0)
                return x;
    return -1;
}

struct Screen {
    int width, height;
};

class Readability : public SaleFixture, public ::testing::WithParamInterface<Screen> {
protected:
    void SetUp() override
    {
        plat::testing::overrideScreenSize(GetParam().width, GetParam().height);
        SaleFixture::SetUp();
        login();
    }
    void TearDown() override
    {
        SaleFixture::TearDown();
        plat::testing::overrideScreenSize(0, 0);
    }
};

constexpr double kReadable = 4.5;  // the usual least contrast of body text

TEST_P(Readability, PaymentDialogButtonsAreReadable)
{
    struct Case {
        const char* what;
        TForm* dialog;
        TButton* button;
    } cases[] = {
        {"確定列印 of the cash dialog", F1_Form, F1_Form->btnOK},
        {"收現找零", F1_Form, F1_Form->btnF1},
        {"確定列印 of the card dialog", F2_Form, F2_Form->btnOK},
        {"取消", F1_Form, F1_Form->btnCancel},
    };
    for (const Case& c : cases) {
        RenderedText text;
        expectDialog(c.dialog, [&](TForm* f) {
            text = renderedText(c.button);
            f->SetModalResult(mrCancel);
        });
        c.dialog->ShowModal();
        EXPECT_GE(text.contrast, kReadable) << c.what;
        EXPECT_GE(text.left, 4) << c.what;
        EXPECT_LE(text.right, text.width - 5) << c.what;
    }
}

TEST_P(Readability, DisplayOnlyFieldsShowTheirWholeTextReadably)
{
    MainForm->edtSN->SetText(u"12345678");
    MainForm->edtCarrier->SetText(u"/ABC+123");
    MainForm->edtDonation->SetText(u"1680010");
    ASSERT_EQ(MainForm->edtInvNo->Text(), u"QQ12345600");
    for (TEdit* edit : {MainForm->edtInvNo, MainForm->edtSN, MainForm->edtCarrier, MainForm->edtDonation}) {
        EXPECT_GE(renderedText(edit).contrast, kReadable) << UTF8Encode(edit->Name);
        EXPECT_TRUE(editShowsItsWholeText(edit)) << UTF8Encode(edit->Name);
    }
}

TEST_P(Readability, CommandCaptionsKeepClearOfTheirButtonsEdges)
{
    // The design's longest caption, and one a login reply may set.
    for (const String& caption : {String(u"  F10 游標瞬移免費票"), String(u"  F10 游標瞬移免費票券查詢")}) {
        MainForm->btnF10->SetText(caption);
        const RenderedText text = renderedText(MainForm->btnF10);
        EXPECT_GE(text.contrast, kReadable);
        EXPECT_LE(text.right, text.width - 5) << UTF8Encode(caption);
    }
    for (TButton* button : {MainForm->btnF7, MainForm->btnCutPaper, MainForm->btnF5})
        EXPECT_LE(renderedText(button).right, renderedText(button).width - 5) << UTF8Encode(button->Name);
}

TEST_P(Readability, FreeAndTeaRowsKeepTheGridsInset)
{
    auto rowOf = [](TStringGrid* grid, const String& category) {
        for (int row = 1; row < grid->RowCount(); ++row)
            if (grid->Cells(4, row) == category)
                return row;
        return -1;
    };
    TStringGrid* grid = MainForm->StringGrid1;
    const int ordinary = rowOf(grid, u"門票"), free = rowOf(grid, u"免費");
    ASSERT_GE(ordinary, 1);
    ASSERT_GE(free, 1);
    const int inset = textStartInCell(grid, 0, ordinary);
    EXPECT_GE(inset, 2);
    EXPECT_NEAR(textStartInCell(grid, 0, free), inset, 1);

    // The tea kinds are on a later page of the second grid.
    for (int page = 0; page < 4 && rowOf(MainForm->StringGrid2, u"茶葉") < 0; ++page)
        command(vkF12);
    const int tea = rowOf(MainForm->StringGrid2, u"茶葉");
    ASSERT_GE(tea, 1);
    EXPECT_NEAR(textStartInCell(MainForm->StringGrid2, 0, tea), inset, 1);
}

INSTANTIATE_TEST_SUITE_P(Screens, Readability, ::testing::Values(Screen{800, 600}, Screen{1280, 1024}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
