#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>

#include "platform/ui/FrameExtents.h"
#include "platform/ui/KeyRouting.h"
#include "platform/ui/Testing.h"
#include "platform/ui/TestingInternal.h"
#include "platform/ui/Widgets.h"
#include "platform/ui/XFocus.h"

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

// Line breaking. A box's text reads as the cashier's language does, a line may end between any
// two Chinese characters; but a run of Latin letters, digits and signs without a blank in it is a
// code, a number or an address that the cashier compares character by character with another
// (the mobile barcode "/ABC9XY1" of a carrier), and the toolkit's rules would break it after its
// slash or its hyphen. The box is made wide enough that every line ends outside such a run, as far
// as the screen allows; a run too long for the widest box is broken where its line ends.

bool inCode(QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; }

// How the toolkit lays the text out at the width given: each line's first character and the width
// its text takes (more than the width given where a run without a break opportunity overflows).
struct LaidLine {
    int start;
    qreal naturalWidth;
    qreal height;
};
std::vector<LaidLine> laidLines(const QFont& font, const QString& text, qreal width, QTextOption::WrapMode mode)
{
    std::vector<LaidLine> lines;
    int paragraphStart = 0;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(mode);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back({paragraphStart + line.textStart(), line.naturalTextWidth(), line.height()});
        }
        layout.endLayout();
        paragraphStart += static_cast<int>(paragraph.size()) + 1;
    }
    return lines;
}

// The least width, from the one given up to the limit, at which no line ends inside a code and no
// code runs past the end of its line; -1 when no width up to the limit does.
qreal widthKeepingCodesWhole(const QFont& font, const QString& text, qreal width, qreal limit,
                             QTextOption::WrapMode mode)
{
    const QFontMetricsF metrics(font);
    for (int tries = 0; tries < 100 && width <= limit; ++tries) {
        const std::vector<LaidLine> lines = laidLines(font, text, width, mode);
        qreal needed = 0;
        for (size_t line = 0; line < lines.size(); ++line) {
            // A code without a break opportunity in it is not broken: it runs past the line's end.
            if (lines[line].naturalWidth > width)
                needed = std::max(needed, lines[line].naturalWidth);
            const int at = lines[line].start;
            if (line == 0 || at <= 0 || at >= text.size() || !inCode(text[at - 1]) || !inCode(text[at]))
                continue;
            // The line before the break has to reach the end of the code.
            int end = at;
            while (end < text.size() && inCode(text[end]))
                ++end;
            const int lineStart = lines[line - 1].start;
            needed = std::max(needed, metrics.horizontalAdvance(text.mid(lineStart, end - lineStart)));
        }
        if (needed == 0)
            return width;
        width = std::max(width + 1, std::ceil(needed) + 1);
    }
    return -1;
}

// Zero width space: a place where a line may end, drawn as nothing.
constexpr char16_t kBreakOpportunity = 0x200B;

// The text with a break opportunity between each two characters of the codes that are to break,
// each code given by its first character and the one after it.
QString withCodesBreakable(const QString& text, const std::function<bool(int, int)>& toBreak)
{
    QString broken;
    for (int at = 0; at < text.size();) {
        int end = at;
        while (end < text.size() && inCode(text[end]))
            ++end;
        if (end == at) {
            broken += text[at++];
            continue;
        }
        const bool breaks = toBreak(at, end);
        for (int i = at; i < end; ++i) {
            if (breaks && i > at)
                broken += QChar(kBreakOpportunity);
            broken += text[i];
        }
        at = end;
    }
    return broken;
}

// The text with a break opportunity between each two characters of every code that no box up to
// the widest keeps whole on a line, so that such a code fills its lines and goes on in the next;
// every other code keeps none. A code wider than the widest line is one; so is a code that the
// word it is joined to (no line ends between "失敗:" and the code after it) carries past the end of
// the widest line.
QString withLongCodesBreakable(const QFont& font, const QString& text, qreal widest)
{
    const QFontMetricsF metrics(font);
    // A pixel to spare for the rounding of the layout's widths.
    const QString broken = withCodesBreakable(
        text, [&](int start, int end) { return metrics.horizontalAdvance(text.mid(start, end - start)) + 1 > widest; });
    if (widthKeepingCodesWhole(font, broken, widest, widest, QTextOption::WordWrap) >= 0)
        return broken;
    const std::vector<LaidLine> lines = laidLines(font, broken, widest, QTextOption::WordWrap);
    return withCodesBreakable(broken, [&](int start, int end) {
        for (size_t line = 0; line < lines.size(); ++line) {
            const int lineEnd = line + 1 < lines.size() ? lines[line + 1].start : static_cast<int>(broken.size());
            if ((lines[line].start > start && lines[line].start < end) ||
                (lines[line].naturalWidth > widest && lines[line].start < end && lineEnd > start))
                return true;
        }
        return false;
    });
}

QLabel* textLabelOf(QMessageBox& box) { return box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); }

// What a box may take of the screen it shows on, the tests' stand-in screen included.
QRect boxScreenArea(const QWidget& box)
{
    int width, height;
    if (plat::testing::detail::screenOverride(width, height))
        return QRect(0, 0, width, height);
    return box.screen() ? box.screen()->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The toolkit's own box is sized and placed when it is shown: made wider then, where a line would
// end inside a code, as far as the box's limit for its screen and font, and centred again over what
// it was centred on.
class CounterBox : public QMessageBox {
public:
    // The window the box was opened over, which takes the keys back after it.
    QPointer<QWidget> owner;

    // The toolkit closes a box by hiding it (not through done()): the X input focus goes on to the
    // window that takes the keys next before the box unmaps.
    void setVisible(bool visible) override
    {
        if (visible && !isVisible()) {
            showOwned(this, owner.data(), [this] { QMessageBox::setVisible(true); });
            keysGoTo(this);
            return;
        }
        if (visible || !isVisible()) {
            QMessageBox::setVisible(visible);
            return;
        }
        FocusHandOver handOver(this, nextKeyHolder(owner.data(), this));
        QMessageBox::setVisible(false);
        handOver.unmapped();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        keepCodesWhole();
    }

    bool event(QEvent* event) override
    {
        if (widened_ == 0 || !isVisible())
            return QMessageBox::event(event);
        // A window manager that frames the box from what it saw of it before it was sized places it
        // by that, and may hand it that size back: the box stands where it was placed, at its size,
        // until it first appears; later a move is the cashier's.
        if (event->type() == QEvent::Paint)
            painted_ = true;
        else if (event->type() == QEvent::Move && !painted_ && geometry().topLeft() != centredAt_)
            centreAgain();
        // A box that sizes itself keeps its width: the toolkit would take it back to its own limit,
        // and break the lines anywhere, at every new layout.
        if (event->type() != QEvent::LayoutRequest)
            return QMessageBox::event(event);
        const bool done = QDialog::event(event);
        if (fitWidened())
            centreAgain();
        return done;
    }

private:
    void keepCodesWhole()
    {
        QLabel* label = textLabelOf(*this);
        if (!label || !label->wordWrap() || label->text().isEmpty())
            return;
        // The widest box, its frame (the window manager's estimate before the box first appears)
        // within the screen too.
        const int screenWidth = boxScreenArea(*this).width();
        const QMargins frame = plat::detail::frameMarginsOf(this);
        const int limit = std::min(plat::detail::boxWidthLimit(screenWidth, label->font().pixelSize()),
                                   screenWidth - frame.left() - frame.right());
        const int around = width() - label->contentsRect().width();
        const qreal now = label->contentsRect().width();
        const qreal widest = limit - around;
        const QString given = label->text();
        const QString text = withLongCodesBreakable(label->font(), given, widest);
        // A code broken where its line ends takes the widest box, the fewest lines. Otherwise the
        // least width that keeps every code whole; there is one, no code being wider than the widest
        // box, and the widest box otherwise.
        qreal wanted = widest;
        if (text == given) {
            const qreal found = widthKeepingCodesWhole(label->font(), text, now, widest, QTextOption::WordWrap);
            if (found >= 0)
                wanted = found;
            if (wanted <= now)
                return;
        }
        // The box sizes itself from here on, its label wrapping at words and at the break
        // opportunities of a long code: the toolkit's box at its limit breaks its lines anywhere,
        // and past the label's width where the label is wider than the box.
        if (text != given)
            label->setText(text);
        widened_ = static_cast<int>(std::ceil(wanted)) + around;
        label->setWordWrap(true);
        fitWidened();
        centreAgain();
    }

    // The box at its own width and the height its text takes there; whether its size changed.
    bool fitWidened()
    {
        layout()->activate();
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(widened_)
                                                         : layout()->totalMinimumSize().height();
        sized_ = QSize(widened_, height);
        if (size() == sized_)
            return false;
        setFixedSize(sized_);
        return true;
    }

    // The box's window area centred over the window the toolkit centres it on (its owner), or the
    // screen when it has none, and kept on the screen with its frame.
    void centreAgain()
    {
        const QMargins frame = plat::detail::frameMarginsOf(this);
        const QRect screenArea = boxScreenArea(*this);
        QRect over = screenArea;
        if (parentWidget() && parentWidget()->window()->isVisible())
            over = parentWidget()->window()->geometry();
        else if (windowHandle() && windowHandle()->transientParent() && windowHandle()->transientParent()->isVisible())
            over = windowHandle()->transientParent()->geometry();
        // The size the box was given: the window's own may still be the one a window manager handed
        // back.
        QRect area(QPoint(), widened_ != 0 ? sized_ : size());
        area.moveCenter(over.center());
        QRect outer = area.marginsAdded(frame);
        outer.moveLeft(std::max(screenArea.left(), std::min(outer.left(), screenArea.right() + 1 - outer.width())));
        outer.moveTop(std::max(screenArea.top(), std::min(outer.top(), screenArea.bottom() + 1 - outer.height())));
        area = outer.marginsRemoved(frame);
        // A move places the frame as the toolkit knows it: none before the window first appears.
        move(area.topLeft() - (geometry().topLeft() - pos()));
        centredAt_ = area.topLeft();
    }

    int widened_ = 0;   // the width the box keeps, sized by itself; 0: the toolkit's width
    QSize sized_;       // the size it gave itself
    QPoint centredAt_;  // where its window area was placed
    bool painted_ = false;
};

}  // namespace

int plat::detail::boxWidthLimit(int screenWidth, int fontPixels)
{
    // The toolkit lets a box take a small screen's whole width, and a large one's less a margin.
    const int toolkitLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int fontAtDesign = static_cast<int>(std::lround(kBoxFontDesignSize));
    return std::min(screenWidth, toolkitLimit * std::max(fontPixels, fontAtDesign) / fontAtDesign);
}

namespace {

int showQtBox(const plat::testing::Box& what)
{
    CounterBox box;
    buildQtBox(box, what);
    // The box belongs to the window it opens over, the one that holds the keys until it shows and
    // takes them back when it closes.
    const QPointer<QWidget> owner = keyHolder();
    box.owner = owner;
    int r = box.exec();
    handKeysBack(owner.data());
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
String drawnBoxText(QMessageBox& box)
{
    const QLabel* label = textLabelOf(box);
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
    CounterBox qtBox;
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

plat::testing::ShownBox plat::testing::shownBox(const Box& what)
{
    CounterBox box;
    buildQtBox(box, what);
    box.setWindowModality(Qt::NonModal);
    box.show();
    QCoreApplication::processEvents();
    ShownBox shown;
    shown.left = box.geometry().x();
    shown.top = box.geometry().y();
    shown.width = box.width();
    shown.height = box.height();
    shown.widthLimit = plat::detail::boxWidthLimit(boxScreenArea(box).width(), box.font().pixelSize());
    if (QLabel* label = textLabelOf(box)) {
        // Painted once, so that the label has settled how it lays its text out.
        label->grab();
        const QRect labelArea(label->mapTo(&box, QPoint()), label->size());
        shown.label = {labelArea.left(), labelArea.top(), labelArea.right() + 1, labelArea.bottom() + 1};
        // The label's text area: its contents less its margin, and its indent on the side it aligns to.
        const int margin = label->margin();
        QRect area = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        if (label->indent() > 0 && (label->alignment() & Qt::AlignLeft))
            area.setLeft(area.left() + label->indent());
        // The label wraps by its own text document where the toolkit gave it one (the toolkit's box
        // at its width limit sets that document to break anywhere), otherwise at words.
        QTextOption::WrapMode mode = label->wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap;
        if (const QTextDocument* document = label->findChild<QTextDocument*>(); document && label->wordWrap())
            mode = document->defaultTextOption().wrapMode();
        const QString text = label->text();
        const std::vector<LaidLine> laid = laidLines(label->font(), text, area.width(), mode);
        shown.lineWidth = area.width();
        qreal widest = 0, height = 0;
        for (size_t i = 0; i < laid.size(); ++i) {
            const int end = i + 1 < laid.size() ? laid[i + 1].start : static_cast<int>(text.size());
            // A break opportunity given to a long code is no character of the text: nothing is drawn.
            shown.lines.push_back(fromQString(text.mid(laid[i].start, end - laid[i].start).remove(QChar(0x200B))));
            shown.lineWidths.push_back(laid[i].naturalWidth);
            widest = std::max(widest, laid[i].naturalWidth);
            height += laid[i].height;
        }
        int top = area.top();
        if (label->alignment() & Qt::AlignVCenter)
            top += static_cast<int>(std::floor((area.height() - height) / 2));
        else if (label->alignment() & Qt::AlignBottom)
            top += static_cast<int>(std::floor(area.height() - height));
        shown.text = {labelArea.left() + area.left(), labelArea.top() + top,
                      labelArea.left() + area.left() + static_cast<int>(std::ceil(widest)),
                      labelArea.top() + top + static_cast<int>(std::ceil(height))};
    }
    box.hide();
    return shown;
}

std::vector<String> plat::testing::linesOfShownBox(const Box& what) { return shownBox(what).lines; }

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
