#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTextDocument>
#include <QTranslator>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "platform/ui/Testing.h"
#include "platform/ui/TestingInternal.h"
#include "platform/ui/Widgets.h"

using namespace plat::detail;

namespace {

std::mutex hookMutex;
plat::testing::BoxHandler boxHandler;
std::vector<plat::testing::Box> recorded;

bool answeredByHook(const plat::testing::Box& box, int& result)
{
    plat::testing::BoxHandler handler;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        if (!boxHandler)
            return false;
        recorded.push_back(box);
        handler = boxHandler;
    }
    result = handler(box);
    return true;
}

struct ButtonMap {
    TMsgDlgBtn ours;
    QMessageBox::StandardButton qt;
    int result;
};
const ButtonMap kButtons[] = {{mbYes, QMessageBox::Yes, mrYes},
                              {mbNo, QMessageBox::No, mrNo},
                              {mbOK, QMessageBox::Ok, mrOk},
                              {mbCancel, QMessageBox::Cancel, mrCancel}};

// The windows are drawn for 600 rows and scaled to the screen; a box's text is never smaller
// than the labels of the dialogs around it (16 design units), whatever the screen.
constexpr float kBoxFontDesignSize = 18;

int boxFontPixels()
{
    return std::max(1,
                    static_cast<int>(std::lround(kBoxFontDesignSize * static_cast<float>(Screen::Height()) / 600.0f)));
}

// A backend's reply can reach a box whole (a refusal's text, a page that is no JSON), and laid out
// whole, megabytes of it hold the counter for minutes. A box shows what a cashier can read, and
// says that the rest was left out.
constexpr size_t kBoxTextLimit = 2000;
constexpr size_t kBoxLineLimit = 30;
const char16_t kBoxTextCutMark[] = u"\n……（以下省略）";

String shownBoxText(const String& text)
{
    size_t end = std::min(text.size(), kBoxTextLimit);
    size_t lines = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == u'\n' && ++lines > kBoxLineLimit) {
            end = i;
            break;
        }
    }
    if (end == text.size())
        return text;
    // Half of a character written as a pair of code units would show as a stray mark.
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    std::fprintf(stderr, "message box: a text of %zu characters shown as its first %zu\n", text.size(), end);
    return text.substr(0, end) + kBoxTextCutMark;
}

void setShownText(QMessageBox& box, const String& text)
{
    // A reply that looks like markup is still only text to read.
    box.setTextFormat(Qt::PlainText);
    box.setText(toQString(shownBoxText(text)));
}

QMessageBox::Icon iconOf(plat::testing::BoxKind kind)
{
    using plat::testing::BoxKind;
    switch (kind) {
    case BoxKind::Confirmation: return QMessageBox::Question;
    case BoxKind::Error:
    case BoxKind::Exception: return QMessageBox::Critical;
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Plain: return QMessageBox::NoIcon;
    default: return QMessageBox::Information;
    }
}

void buildQtBox(QMessageBox& box, const plat::testing::Box& what)
{
    // Without a title of its own a box would carry the binary's file name, in Latin letters.
    if (Application && !Application->Title.empty())
        box.setWindowTitle(toQString(Application->Title));
    box.setIcon(iconOf(what.kind));
    setShownText(box, what.text);
    box.setWindowModality(Qt::ApplicationModal);
    QFont font = box.font();
    font.setPixelSize(boxFontPixels());
    box.setFont(font);
    QMessageBox::StandardButtons qtButtons;
    for (const auto& m : kButtons)
        if (what.buttons & m.ours)
            qtButtons |= m.qt;
    box.setStandardButtons(qtButtons);
    for (const auto& m : kButtons)
        if (m.ours == what.defaultButton && (what.buttons & m.ours))
            box.setDefaultButton(m.qt);
}

int showQtBox(const plat::testing::Box& what)
{
    QMessageBox box;
    buildQtBox(box, what);
    const QPointer<QWidget> previous = QApplication::activeWindow();
    int r = box.exec();
    handKeysBack(previous.data());
    for (const auto& m : kButtons)
        if (r == m.qt)
            return m.result;
    // Closing the box through its frame counts as its escape answer.
    return (what.buttons & mbNo) ? mrNo : (what.buttons & mbCancel) ? mrCancel : mrOk;
}

}  // namespace

int MessageDlg(const String& msg, TMsgDlgType type, TMsgDlgButtons buttons, int, TMsgDlgBtn defaultButton)
{
    using plat::testing::BoxKind;
    BoxKind kind = type == TMsgDlgType::mtConfirmation ? BoxKind::Confirmation
        : type == TMsgDlgType::mtError                 ? BoxKind::Error
        : type == TMsgDlgType::mtWarning               ? BoxKind::Warning
                                                       : BoxKind::Information;
    const plat::testing::Box box{kind, msg, buttons, defaultButton};
    int result;
    if (answeredByHook(box, result))
        return result;
    return showQtBox(box);
}

void ShowMessage(const String& msg)
{
    const plat::testing::Box box{plat::testing::BoxKind::Plain, msg, mbOK, mbOK};
    int result;
    if (answeredByHook(box, result))
        return;
    showQtBox(box);
}

void plat::testing::detail::showExceptionBox(const String& text)
{
    const plat::testing::Box box{plat::testing::BoxKind::Exception, text, mbOK, mbOK};
    int result;
    if (answeredByHook(box, result))
        return;
    showQtBox(box);
}

void plat::detail::loadToolkitTranslations()
{
    // The counter reads Traditional Chinese: the toolkit's own texts, the buttons of every
    // message box among them, follow it whatever the machine's language. Without the
    // translations installed the boxes keep the toolkit's English.
    static QTranslator* translator = nullptr;
    if (translator || !qApp)
        return;
    translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_zh_TW"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

namespace {

// The characters the box's label puts on the screen: a text it takes as markup shows as what the
// markup renders, not as written.
String drawnBoxText(const QMessageBox& box)
{
    const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return fromQString(box.text());
    const QString text = label->text();
    const Qt::TextFormat format = label->textFormat();
    QTextDocument rendered;
    if (format == Qt::MarkdownText)
        rendered.setMarkdown(text);
    else if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)))
        rendered.setHtml(text);
    else
        return fromQString(text);
    return fromQString(rendered.toPlainText());
}

}  // namespace

plat::testing::BoxLook plat::testing::lookOfBox(const Box& box)
{
    QMessageBox qtBox;
    buildQtBox(qtBox, box);
    BoxLook look;
    for (const auto& m : kButtons) {
        if (QAbstractButton* button = qtBox.button(m.qt)) {
            look.buttons.push_back({m.result, fromQString(button->text())});
            if (qtBox.defaultButton() == button)
                look.defaultResult = m.result;
        }
    }
    look.fontPixelSize = qtBox.font().pixelSize();
    look.title = fromQString(qtBox.windowTitle());
    look.text = drawnBoxText(qtBox);
    return look;
}

void plat::testing::setBoxHandler(BoxHandler handler)
{
    std::lock_guard<std::mutex> lock(hookMutex);
    boxHandler = std::move(handler);
}

int plat::testing::answerDefault(const Box& box)
{
    switch (box.defaultButton) {
    case mbYes: return mrYes;
    case mbNo: return mrNo;
    case mbCancel: return mrCancel;
    default: return mrOk;
    }
}

std::vector<plat::testing::Box> plat::testing::boxes()
{
    std::lock_guard<std::mutex> lock(hookMutex);
    return recorded;
}

void plat::testing::clearBoxes()
{
    std::lock_guard<std::mutex> lock(hookMutex);
    recorded.clear();
}
