#include "platform/ui/Forms.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/rest/CurlLibrary.h"
#include "platform/threading/Threading.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FrameExtents.h"
#include "platform/ui/KeyRouting.h"
#include "platform/ui/TestingInternal.h"
#include "platform/ui/Widgets.h"
#include "platform/ui/XFocus.h"

using namespace plat::detail;

TApplication* Application = nullptr;

// ---------------------------------------------------------------------------------------------
// Helpers

QColor plat::detail::toQColor(uint32_t argb)
{
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QString plat::detail::toQString(const String& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

String plat::detail::fromQString(const QString& s)
{
    return String(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
}

TForm* plat::detail::formOf(QWidget* w)
{
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* fw = dynamic_cast<FormWidget*>(p))
            return fw->form;
    return nullptr;
}

void plat::runGuarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        if (Application)
            Application->ShowException(e);
    } catch (...) {
        if (Application)
            Application->ShowException(Exception(u"Unknown!!"));
    }
}

// A scrolling control (a grid) draws its content in a view of its own, which an update of the
// control, or of anything around it, leaves as it was.
static void repaintWhole(QWidget* widget)
{
    widget->update();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        area->viewport()->update();
    for (QAbstractScrollArea* area : widget->findChildren<QAbstractScrollArea*>())
        area->viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// Widgets

FormWidget::FormWidget(TForm* f) : form(f), fill(Qt::white) { setAttribute(Qt::WA_DeleteOnClose, false); }

void FormWidget::closeEvent(QCloseEvent* e)
{
    e->ignore();
    TForm* f = form;
    plat::runGuarded([f] { f->handleCloseRequest(); });
}

void FormWidget::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) {
        TForm* f = form;
        plat::runGuarded([f] { f->handleActivate(); });
    }
    QWidget::changeEvent(e);
}

void FormWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    form->relayout();
}

void FormWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fill);
}

void ScaledWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    owner_->relayout();
}

void RectWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    p.setPen(stroke.alpha() ? QPen(stroke, strokeThickness) : Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

SpinnerWidget::SpinnerWidget()
{
    timer_.setInterval(60);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        update();
    });
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpinnerWidget::updateTimer()
{
    if (isVisible() && isEnabled())
        timer_.start();
    else
        timer_.stop();
}

void SpinnerWidget::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        updateTimer();
    QWidget::changeEvent(e);
}

void SpinnerWidget::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    updateTimer();
}

void SpinnerWidget::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    updateTimer();
}

void SpinnerWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    int side = std::min(width(), height()) - 6;
    QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    p.setPen(QPen(QColor(60, 60, 60, 200), std::max(2, side / 10), Qt::SolidLine, Qt::RoundCap));
    p.drawArc(r, -angle_ * 16, 270 * 16);
}

// ---------------------------------------------------------------------------------------------
// TControl

namespace {

// Hands left-button clicks and double-clicks on layouts, rectangles and labels to their OnClick
// and OnDblClick; buttons, edits and grids keep their own mouse handling. A control with neither
// handler lets the mouse pass on to its parent.
class MouseRelay : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        const QEvent::Type type = e->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* control = static_cast<TControl*>(obj->property("tcontrol").value<void*>());
        if (!control ||
            !(dynamic_cast<TLayout*>(control) || dynamic_cast<TRectangle*>(control) || dynamic_cast<TLabel*>(control)))
            return false;
        if (!control->OnClick && !control->OnDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (type == QEvent::MouseButtonRelease) {
            if (control->OnClick && control->widget()->rect().contains(mouse->position().toPoint()))
                plat::runGuarded([control] { control->OnClick(control); });
        } else if (type == QEvent::MouseButtonDblClick) {
            if (control->OnDblClick)
                plat::runGuarded([control] { control->OnDblClick(control); });
        }
        return true;
    }
};

MouseRelay* mouseRelay()
{
    static auto* relay = new MouseRelay();
    return relay;
}

}  // namespace

TComponent::~TComponent() { DestroyComponents(); }

void TComponent::DestroyComponents()
{
    while (!owned_.empty()) {
        std::unique_ptr<TComponent> last = std::move(owned_.back());
        owned_.pop_back();
    }
}

TControl::TControl(TControl* parent, QWidget* widget) : parent_(parent), widget_(widget)
{
    widget_->setProperty("tcontrol", QVariant::fromValue<void*>(this));
    widget_->installEventFilter(mouseRelay());
    if (parent_) {
        widget_->setParent(parent_->widget());
        parent_->children_.push_back(this);
        if (TForm* f = ParentForm())
            f->registerControl(this);
    }
    widget_->setFocusPolicy(Qt::NoFocus);
    applyFont();
}

TControl::~TControl()
{
    if (TForm* f = ParentForm())
        f->unregisterControl(this);
    for (TControl* c : std::vector<TControl*>(children_))
        delete c;
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    delete widget_;
}

TForm* TControl::ParentForm() const
{
    const TControl* c = this;
    while (c) {
        if (auto* f = dynamic_cast<const TForm*>(c))
            return const_cast<TForm*>(f);
        c = c->parent_;
    }
    return nullptr;
}

void TControl::SetBounds(float x, float y, float w, float h)
{
    x_ = x, y_ = y, w_ = w, h_ = h;
    relayout();
}

int TControl::PixelWidth() const { return widget_->width(); }
int TControl::PixelHeight() const { return widget_->height(); }

void TControl::SetAlign(TAlignLayout align)
{
    align_ = align;
    relayout();
}

void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    widget_->setVisible(visible);
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    widget_->setEnabled(enabled);
}

void TControl::SetOpacity(float opacity)
{
    opacity_ = opacity;
    if (opacity >= 1.0f) {
        widget_->setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsOpacityEffect(widget_);
        effect->setOpacity(opacity);
        widget_->setGraphicsEffect(effect);
    }
    // The grids inside draw their cells at the opacity of this moment.
    repaintWhole(widget_);
}

void TControl::SetHitTest(bool hitTest)
{
    hitTest_ = hitTest;
    widget_->setAttribute(Qt::WA_TransparentForMouseEvents, !hitTest);
}

void TControl::SetCanFocus(bool can)
{
    canFocus_ = can;
    widget_->setFocusPolicy(can ? Qt::ClickFocus : Qt::NoFocus);
}

void TControl::SetFocus()
{
    if (canFocus_ && visible_ && enabled_)
        widget_->setFocus(Qt::OtherFocusReason);
}

bool TControl::claimsKey(uint16_t, TShiftState) const { return false; }

bool TControl::IsFocused() const
{
    // Focus within the control's own window, as the form keeps it, whether or not the window is
    // the active one right now.
    return widget_->window()->focusWidget() == widget_;
}

void TControl::SetFontSize(float size)
{
    fontSize_ = size;
    applyFont();
}

void TControl::SetFontColor(uint32_t argb)
{
    fontColor_ = argb;
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::WindowText, toQColor(argb));
    pal.setColor(QPalette::Text, toQColor(argb));
    pal.setColor(QPalette::ButtonText, toQColor(argb));
    // The toolkit's button face is light grey: a light caption (azure on the payment dialogs'
    // confirm buttons) gets a dark face, so that it can be read.
    if (qobject_cast<QPushButton*>(widget_) && toQColor(argb).lightnessF() > 0.6)
        pal.setColor(QPalette::Button, QColor(0x2F, 0x4F, 0x4F));
    widget_->setPalette(pal);
}

void TControl::SetFontBold(bool bold)
{
    fontBold_ = bold;
    applyFont();
}

// The widget's font at the control's size, scaled as the control is, and weight.
static QFont scaledFont(const QWidget* widget, float size, float scale, bool bold)
{
    QFont f = widget->font();
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * scale))));
    f.setBold(bold);
    return f;
}

void TControl::applyFont() { widget_->setFont(scaledFont(widget_, fontSize_, scaleY(), fontBold_)); }

void TControl::Invalidate() { repaintWhole(widget_); }

void TControl::Update() { widget_->repaint(); }

float TControl::childScaleX() const { return scaleX(); }
float TControl::childScaleY() const { return scaleY(); }

void TControl::relayout()
{
    if (parent_) {
        const float sx = scaleX(), sy = scaleY();
        const int pw = parent_->widget()->width(), ph = parent_->widget()->height();
        const int w = static_cast<int>(std::lround(w_ * sx)), h = static_cast<int>(std::lround(h_ * sy));
        QRect r;
        switch (align_) {
        case TAlignLayout::Top: r = QRect(0, 0, pw, h); break;
        case TAlignLayout::Bottom: r = QRect(0, ph - h, pw, h); break;
        case TAlignLayout::Left: r = QRect(0, 0, w, ph); break;
        case TAlignLayout::Right: r = QRect(pw - w, 0, w, ph); break;
        case TAlignLayout::Client:
        case TAlignLayout::Contents: r = QRect(0, 0, pw, ph); break;
        case TAlignLayout::Center: r = QRect((pw - w) / 2, (ph - h) / 2, w, h); break;
        case TAlignLayout::None:
            r = QRect(static_cast<int>(std::lround(x_ * sx)), static_cast<int>(std::lround(y_ * sy)), w, h);
            break;
        }
        if (widget_->geometry() != r)
            widget_->setGeometry(r);  // a resize of a scaled layout re-enters relayout from its resize event
    }
    applyFont();
    for (TControl* c : children_)
        c->relayout();
}

// ---------------------------------------------------------------------------------------------
// Simple controls

TLayout::TLayout(TControl* parent) : TControl(parent, new QWidget()) { }

TScaledLayout::TScaledLayout(TControl* parent) : TControl(parent, new ScaledWidget(this)) { }

float TScaledLayout::childScaleX() const { return OriginalWidth > 0 ? widget_->width() / OriginalWidth : 1.0f; }
float TScaledLayout::childScaleY() const { return OriginalHeight > 0 ? widget_->height() / OriginalHeight : 1.0f; }

void TScaledLayout::relayout()
{
    TControl::relayout();
    if (widget_->width() != lastW_ || widget_->height() != lastH_) {
        lastW_ = widget_->width();
        lastH_ = widget_->height();
        if (OnResized)
            plat::runGuarded([this] { OnResized(this); });
    }
}

TLabel::TLabel(TControl* parent) : TControl(parent, new QLabel())
{
    auto* l = static_cast<QLabel*>(widget_);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetHitTest(false);
}

void TLabel::SetText(const String& text)
{
    text_ = text;
    static_cast<QLabel*>(widget_)->setText(toQString(text));
    if (autoSize_)
        fitToText();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    if (autoSize_)
        fitToText();
}

void TLabel::fitToText()
{
    // Measured at the design font size, so that the width is in design units at any scale.
    QFont font = widget_->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize_))));
    const float width = static_cast<float>(std::ceil(QFontMetricsF(font).horizontalAdvance(toQString(text_))));
    SetBounds(x_, y_, width, h_);
}

static Qt::Alignment toQtAlign(TTextAlign h, TTextAlign v)
{
    Qt::Alignment a;
    a |= h == TTextAlign::Center ? Qt::AlignHCenter : h == TTextAlign::Leading ? Qt::AlignLeft : Qt::AlignRight;
    a |= v == TTextAlign::Center ? Qt::AlignVCenter : v == TTextAlign::Leading ? Qt::AlignTop : Qt::AlignBottom;
    return a;
}

void TLabel::SetTextAlign(TTextAlign horizontal, TTextAlign vertical)
{
    static_cast<QLabel*>(widget_)->setAlignment(toQtAlign(horizontal, vertical));
}

int plat::detail::fittingPixelSize(const QFont& font, const QString& text, qreal available)
{
    QFont f(font);
    int size = f.pixelSize();
    const int smallest = std::max(1, size * 3 / 5);
    for (; size > smallest; --size) {
        f.setPixelSize(size);
        if (QFontMetricsF(f).horizontalAdvance(text) <= available)
            break;
    }
    return size;
}

void TLabel::SetWordWrap(bool wrap) { static_cast<QLabel*>(widget_)->setWordWrap(wrap); }

namespace {

void fitFont(QWidget* widget, const QString& text, int available)
{
    QFont f = widget->font();
    if (f.pixelSize() <= 0)
        return;
    const int size = fittingPixelSize(f, text, available);
    if (size != f.pixelSize()) {
        f.setPixelSize(size);
        widget->setFont(f);
    }
}

}  // namespace

TEdit::TEdit(TControl* parent) : TControl(parent, new QLineEdit())
{
    SetCanFocus(true);
    widget_->setFocusPolicy(Qt::StrongFocus);
    // Disabled edits show values the cashier reads (the invoice number): dark text on the
    // toolkit's light disabled face instead of its light grey.
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Disabled, QPalette::Text, QColor(0x40, 0x40, 0x40));
    widget_->setPalette(pal);
    auto* e = static_cast<QLineEdit*>(widget_);
    QObject::connect(e, &QLineEdit::textEdited, [this](const QString&) {
        if (OnTyping)
            plat::runGuarded([this] { OnTyping(this); });
    });
    QObject::connect(e, &QLineEdit::textChanged, [this](const QString&) {
        applyFont();
        if (OnChange)
            plat::runGuarded([this] { OnChange(this); });
    });
}

void TEdit::SetText(const String& text)
{
    static_cast<QLineEdit*>(widget_)->setText(toQString(text));
    applyFont();
}

void TEdit::applyFont()
{
    auto* e = static_cast<QLineEdit*>(widget_);
    QFont f = scaledFont(e, fontSize_, scaleY(), fontBold_);
    // The frame and the toolkit's own margin of two pixels at each side, the pixel it adds to the
    // text and the cursor's.
    const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
    // Set once, at the size that fits: the text changes at every key, and each change of the font
    // lays the field out again.
    f.setPixelSize(fittingPixelSize(f, e->displayText(), e->width() - 2 * (frame + 2) - 2));
    if (f != e->font())
        e->setFont(f);
}
String TEdit::Text() const { return fromQString(static_cast<QLineEdit*>(widget_)->text()); }
void TEdit::SetPassword(bool password)
{
    static_cast<QLineEdit*>(widget_)->setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
}
void TEdit::SetReadOnly(bool readOnly) { static_cast<QLineEdit*>(widget_)->setReadOnly(readOnly); }
void TEdit::SetMaxLength(int length) { static_cast<QLineEdit*>(widget_)->setMaxLength(length > 0 ? length : 32767); }
void TEdit::SetTextAlign(TTextAlign horizontal)
{
    static_cast<QLineEdit*>(widget_)->setAlignment(toQtAlign(horizontal, TTextAlign::Center));
}
void TEdit::SelectAll() { static_cast<QLineEdit*>(widget_)->selectAll(); }

TButton::TButton(TControl* parent) : TControl(parent, new QPushButton())
{
    TabStop = false;
    auto* b = static_cast<QPushButton*>(widget_);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, [this] { plat::runGuarded([this] { Click(); }); });
}

void TButton::SetText(const String& text)
{
    text_ = text;
    static_cast<QPushButton*>(widget_)->setText(toQString(text));
    applyFont();
}

void TButton::applyFont()
{
    TControl::applyFont();
    // The caption keeps clear of the button's edges: its frame and a few pixels each side, fewer
    // on a button only as wide as one character, whose caption would otherwise shrink unreadably.
    fitFont(widget_, toQString(text_), widget_->width() - std::min(12, widget_->width() / 5));
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
    if (ModalResult != mrNone)
        if (TForm* f = ParentForm())
            f->SetModalResult(ModalResult);
}

void TButton::SetTextAlign(TTextAlign horizontal)
{
    const char* align = horizontal == TTextAlign::Leading ? "left"
        : horizontal == TTextAlign::Trailing              ? "right"
                                                          : "center";
    widget_->setStyleSheet(QStringLiteral("text-align: %1; padding-left: 2px;").arg(QLatin1String(align)));
}

TRadioButton::TRadioButton(TControl* parent) : TControl(parent, new QRadioButton())
{
    auto* r = static_cast<QRadioButton*>(widget_);
    r->setAutoExclusive(true);
    QObject::connect(r, &QRadioButton::toggled, [this](bool) {
        if (OnChange)
            plat::runGuarded([this] { OnChange(this); });
    });
}

void TRadioButton::SetText(const String& text) { static_cast<QRadioButton*>(widget_)->setText(toQString(text)); }
void TRadioButton::SetChecked(bool checked) { static_cast<QRadioButton*>(widget_)->setChecked(checked); }
bool TRadioButton::IsChecked() const { return static_cast<QRadioButton*>(widget_)->isChecked(); }

TRectangle::TRectangle(TControl* parent) : TControl(parent, new RectWidget()) { }

void TRectangle::SetFill(uint32_t argb)
{
    fill_ = argb;
    static_cast<RectWidget*>(widget_)->fill = toQColor(argb);
    widget_->update();
}

void TRectangle::SetStroke(uint32_t argb, float thickness)
{
    auto* r = static_cast<RectWidget*>(widget_);
    r->stroke = toQColor(argb);
    r->strokeThickness = thickness;
    widget_->update();
}

void TRectangle::SetCornerRadius(float radius)
{
    static_cast<RectWidget*>(widget_)->radius = radius;
    widget_->update();
}

TAniIndicator::TAniIndicator(TControl* parent) : TControl(parent, new SpinnerWidget()) { SetVisible(false); }

struct TTimer::Impl {
    QTimer timer;
};

TTimer::TTimer() : impl_(std::make_unique<Impl>())
{
    QObject::connect(&impl_->timer, &QTimer::timeout, [this] {
        if (OnTimer)
            plat::runGuarded([this] { OnTimer(this); });
    });
}

TTimer::~TTimer() = default;

namespace {
// The time a timer really waits: its interval, shortened only where a test asked for shorter waits.
int realInterval(int ms)
{
    if (ms <= 0)
        return ms;
    return std::max(1, static_cast<int>(ms * plat::testing::waitScale()));
}
}  // namespace

void TTimer::SetInterval(int ms)
{
    interval_ = ms;
    impl_->timer.setInterval(realInterval(ms));
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (enabled)
        impl_->timer.start(realInterval(interval_));
    else
        impl_->timer.stop();
}

// ---------------------------------------------------------------------------------------------
// TForm

// Forms whose modal loop runs, innermost last: a request to end the program ends them first.
static std::vector<TForm*> openModalForms;

// The forms on screen in the order they were last shown, the latest last: when a window closes
// and no other claims the keys, the latest shown that is still on screen takes them.
static std::vector<TForm*> shownForms;

static void forgetShown(TForm* form)
{
    shownForms.erase(std::remove(shownForms.begin(), shownForms.end(), form), shownForms.end());
}

// The window the keys were last given to: shown to take them, or handed them back.
static QPointer<QWidget> keysGivenTo;

// The keys given to the window; the X input focus is taken back to it should it fall off the
// program meanwhile.
static void giveKeysTo(QWidget* window)
{
    keysGivenTo = window;
    keysGoTo(window);
}

QWidget* plat::detail::nextKeyHolder(QWidget* previous, QWidget* leaving)
{
    auto takes = [leaving](QWidget* w) { return w && w != leaving && w->isVisible(); };
    if (QWidget* modal = QApplication::activeModalWidget(); takes(modal))
        return modal;
    for (auto it = openModalForms.rbegin(); it != openModalForms.rend(); ++it)
        if (takes((*it)->widget()))
            return (*it)->widget();
    if (previous && takes(previous->window()))
        return previous->window();
    for (auto it = shownForms.rbegin(); it != shownForms.rend(); ++it)
        if (takes((*it)->widget()))
            return (*it)->widget();
    return nullptr;
}

QWidget* plat::detail::keyHolder()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (keysGivenTo && keysGivenTo->isVisible())
        return keysGivenTo;
    return nextKeyHolder(nullptr, nullptr);
}

TForm::TForm() : TControl(nullptr, new FormWidget(this))
{
    visible_ = false;
    widget_->setProperty("tform", QVariant::fromValue<void*>(this));
    widget_->resize(640, 480);
}

// One modal showing of a form: its loop, and how it ended other than by a result.
struct TForm::ModalRun {
    QEventLoop loop;
    bool abandoned = false;  // the form's window was hidden while the loop ran
    bool destroyed = false;  // the form itself is gone
};

TForm::~TForm()
{
    forgetShown(this);
    for (ModalRun* run : modalRuns_) {
        run->destroyed = true;
        run->loop.quit();
    }
    openModalForms.erase(std::remove(openModalForms.begin(), openModalForms.end(), this), openModalForms.end());
    // The timers go before the controls that their handlers fill.
    DestroyComponents();
}

void TForm::SetCaption(const String& caption)
{
    caption_ = caption;
    widget_->setWindowTitle(toQString(caption));
}

void TForm::SetFill(uint32_t argb)
{
    fill_ = argb;
    static_cast<FormWidget*>(widget_)->fill = toQColor(argb);
    widget_->update();
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    if (icons == TBorderIcons::SystemMenuOnly)
        widget_->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    else
        widget_->setWindowFlags(Qt::Window);
}

void TForm::SetClientSize(int width, int height) { widget_->resize(width, height); }
int TForm::ClientWidth() const { return widget_->width(); }
int TForm::ClientHeight() const { return widget_->height(); }
// The outer top-left corner, frame included, whether or not the window was shown before: the
// window area goes where that frame puts it. (Moving the widget would place the window area itself
// at the point on a first showing, and the frame there on later ones.)
void TForm::SetPosition(int left, int top)
{
    const QMargins frame = frameMarginsOf(widget_);  // the native window exists from here on
    // A move adds the frame the widget last knew of (none before its first framing) to the point;
    // the window area goes where the frame of now puts it.
    const QPoint windowArea(left + frame.left(), top + frame.top());
    widget_->move(windowArea - (widget_->geometry().topLeft() - widget_->pos()));
}
// The outer rectangle, frame included, also before the window was first shown: a dialog is
// placed by its outer size before it appears, and the window manager's frame is part of it. The
// frame is the one a placement adds (the toolkit's own idea of it lags behind a window that the
// manager is still framing, or let go when it was hidden).
static QRect outerGeometry(QWidget* w) { return w->geometry().marginsAdded(frameMarginsOf(w)); }

int TForm::FormLeft() const { return outerGeometry(widget_).x(); }
int TForm::FormTop() const { return outerGeometry(widget_).y(); }
int TForm::FormWidth() const { return outerGeometry(widget_).width(); }
int TForm::FormHeight() const { return outerGeometry(widget_).height(); }

void TForm::SetWindowBounds(int left, int top, int width, int height)
{
    widget_->move(left, top);
    widget_->resize(width, height);
}

void TForm::Maximize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        widget_->setGeometry(screen->availableGeometry());
    widget_->setWindowState(widget_->windowState() | Qt::WindowMaximized);
}

void TForm::Show() { showWindow(nullptr); }

void TForm::showWindow(QWidget* owner)
{
    forgetShown(this);
    shownForms.push_back(this);
    if (!visible_) {
        visible_ = true;
        if (OnShow)
            OnShow(this);
    }
    giveKeysTo(widget_);
    showOwned(widget_, owner, [this] { widget_->show(); });
    widget_->raise();
    widget_->activateWindow();
    relayout();
}

void TForm::Hide()
{
    const bool hadKeys = widget_->isActiveWindow() || holdsXFocus(widget_);
    hideWindow(nextKeyHolder(nullptr, widget_));
    if (hadKeys)
        handKeysBack(nullptr);
}

void TForm::hideWindow(QWidget* next)
{
    visible_ = false;
    forgetShown(this);
    // A dialog's loop never outlives its window: nothing could answer it any more, and the end of
    // the program would wait for it.
    for (ModalRun* run : modalRuns_) {
        run->abandoned = true;
        run->loop.quit();
    }
    FocusHandOver handOver(widget_, next);
    widget_->hide();
    handOver.unmapped();
}

static bool terminationRequested() { return Application && Application->Terminated(); }

void plat::detail::handKeysBack(QWidget* previous)
{
    if (terminationRequested())
        return;
    QWidget* target = nextKeyHolder(previous, nullptr);
    if (!target || !target->windowHandle())
        return;
    giveKeysTo(target);
    // Without a window manager nobody else gives the focus back when a window above closes: the X
    // server leaves it on the root window and the cashier's keys go nowhere. The request goes out
    // even when the toolkit still counts the window as active, since the X server may not; but not
    // where the X server has the focus on the window already (handed on by the closing window): a
    // manager that carries it out late would take the focus from a window shown meanwhile.
    target->raise();
    if (!holdsXFocus(target))
        target->windowHandle()->requestActivate();
}

int TForm::ShowModal()
{
    modalResult_ = mrNone;
    // The program is ending: a dialog opened now would hold the end back with nobody to answer it.
    if (terminationRequested())
        return mrCancel;
    widget_->setWindowModality(Qt::ApplicationModal);
    // The window the dialog is opened over, its owner: the one that holds the keys until it shows,
    // which takes them back when it closes (the active window may still be an earlier one, when
    // keys typed ahead opened the dialog before the owner's activation came).
    const QPointer<QWidget> owner = keyHolder();
    showWindow(owner.data());
    ModalRun run;
    modalRuns_.push_back(&run);
    openModalForms.push_back(this);
    plat::testing::detail::modalShown(this);
    for (;;) {
        if (modalResult_ == mrNone && !run.abandoned)
            run.loop.exec();
        if (run.destroyed)
            return mrCancel;
        if (run.abandoned)
            break;
        if (terminationRequested()) {
            // Ended from outside: a dialog nobody confirmed counts as cancelled, and no close
            // handler may keep it open.
            if (modalResult_ == mrNone)
                modalResult_ = mrCancel;
            break;
        }
        bool canClose = true;
        if (OnCloseQuery)
            plat::runGuarded([&] { OnCloseQuery(this, canClose); });
        if (!canClose) {
            modalResult_ = mrNone;
            continue;
        }
        TCloseAction action = caHide;
        if (OnClose)
            plat::runGuarded([&] { OnClose(this, action); });
        if (action == caNone) {
            modalResult_ = mrNone;
            continue;
        }
        break;
    }
    modalRuns_.erase(std::find(modalRuns_.begin(), modalRuns_.end(), &run));
    openModalForms.erase(std::find(openModalForms.rbegin(), openModalForms.rend(), this).base() - 1);
    plat::testing::detail::modalClosed(this);
    if (run.abandoned) {
        // Its window went while the loop ran, the keys handed on then: a dialog nobody answered.
        if (modalRuns_.empty())
            widget_->setWindowModality(Qt::NonModal);
        modalResult_ = mrCancel;
        return mrCancel;
    }
    // Keys typed while the dialog closes are the next window's.
    QWidget* next = nextKeyHolder(owner.data(), widget_);
    giveKeysTo(next);
    const int result = modalResult_;
    hideWindow(next);
    widget_->setWindowModality(Qt::NonModal);
    // The window the dialog was opened over takes the keys again.
    handKeysBack(owner.data());
    return result;
}

void TForm::quitModalLoop()
{
    for (ModalRun* run : modalRuns_)
        run->loop.quit();
}

void TForm::SetModalResult(int result)
{
    modalResult_ = result;
    if (result != mrNone && !modalRuns_.empty())
        modalRuns_.back()->loop.quit();
}

void TForm::Close()
{
    if (IsModal()) {
        SetModalResult(mrCancel);
        return;
    }
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    if (!canClose)
        return;
    TCloseAction action = caHide;
    if (OnClose)
        OnClose(this, action);
    if (action != caNone)
        Hide();
}

bool TForm::handleCloseRequest()
{
    Close();
    return true;
}

void TForm::handleActivate()
{
    if (OnActivate)
        OnActivate(this);
}

TControl* TForm::Focused() const
{
    QWidget* fw = widget_->focusWidget();
    for (TControl* c : controls_)
        if (c->widget() == fw)
            return c;
    return nullptr;
}

void TForm::relayout()
{
    for (TControl* c : children_)
        c->relayout();
}

void TForm::registerControl(TControl* control) { controls_.push_back(control); }

void TForm::unregisterControl(TControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

static bool effectivelyVisible(TControl* c)
{
    for (TControl* p = c; p; p = p->Parent())
        if (!p->Visible() && !dynamic_cast<TForm*>(p))
            return false;
    return true;
}

void TForm::focusNext(bool backwards)
{
    std::vector<TControl*> order;
    for (TControl* c : controls_)
        if (c->CanFocus() && c->TabStop && c->Enabled() && effectivelyVisible(c))
            order.push_back(c);
    if (order.empty())
        return;
    std::stable_sort(order.begin(), order.end(), [](TControl* a, TControl* b) { return a->TabOrder < b->TabOrder; });
    auto it = std::find(order.begin(), order.end(), Focused());
    size_t index;
    if (it == order.end())
        index = backwards ? order.size() - 1 : 0;
    else if (backwards)
        index = (it - order.begin() + order.size() - 1) % order.size();
    else
        index = (it - order.begin() + 1) % order.size();
    order[index]->SetFocus();
}

namespace {

struct KeyInfo {
    uint16_t key = 0;
    char16_t keyChar = 0;
    TShiftState shift = 0;
};

KeyInfo translate(QKeyEvent* e)
{
    KeyInfo k;
    Qt::KeyboardModifiers m = e->modifiers();
    if (m & Qt::ShiftModifier)
        k.shift |= ssShift;
    if (m & Qt::ControlModifier)
        k.shift |= ssCtrl;
    if (m & Qt::AltModifier)
        k.shift |= ssAlt;
    const int qk = e->key();
    static const std::pair<int, uint16_t> special[] = {
        {Qt::Key_Return, vkReturn},   {Qt::Key_Enter, vkReturn},   {Qt::Key_Escape, vkEscape}, {Qt::Key_Tab, vkTab},
        {Qt::Key_Backtab, vkTab},     {Qt::Key_Backspace, vkBack}, {Qt::Key_Delete, vkDelete}, {Qt::Key_Left, vkLeft},
        {Qt::Key_Right, vkRight},     {Qt::Key_Up, vkUp},          {Qt::Key_Down, vkDown},     {Qt::Key_Home, vkHome},
        {Qt::Key_End, vkEnd},         {Qt::Key_PageUp, vkPrior},   {Qt::Key_PageDown, vkNext}, {Qt::Key_Shift, vkShift},
        {Qt::Key_Control, vkControl},
    };
    for (auto [q, vk] : special)
        if (qk == q) {
            k.key = vk;
            return k;
        }
    if (qk >= Qt::Key_F1 && qk <= Qt::Key_F12) {
        k.key = static_cast<uint16_t>(vkF1 + (qk - Qt::Key_F1));
        return k;
    }
    const QString text = e->text();
    if ((k.shift & (ssCtrl | ssAlt)) == 0 && !text.isEmpty() && text[0].unicode() >= 32) {
        k.keyChar = text[0].unicode();  // a typed character arrives with key code 0
        return k;
    }
    if ((qk >= Qt::Key_A && qk <= Qt::Key_Z) || (qk >= Qt::Key_0 && qk <= Qt::Key_9))
        k.key = static_cast<uint16_t>(qk);
    return k;
}

TButton* findButton(const std::vector<TControl*>& controls, bool wantDefault)
{
    for (TControl* c : controls)
        if (auto* b = dynamic_cast<TButton*>(c))
            if ((wantDefault ? b->Default : b->Cancel) && b->Enabled() && effectivelyVisible(b))
                return b;
    return nullptr;
}

}  // namespace

// The control of ours that holds the keyboard focus of a window: the focused widget's own, or that
// of the nearest control around it (a browser's page, a box inside it).
static TControl* controlHolding(QWidget* focused)
{
    for (QWidget* w = focused; w; w = w->parentWidget())
        if (auto* control = static_cast<TControl*>(w->property("tcontrol").value<void*>()))
            return control;
    return nullptr;
}

bool TForm::handleKeyPress(QKeyEvent* event)
{
    KeyInfo k = translate(event);
    if (TControl* holder = controlHolding(widget_->focusWidget()); holder && holder->claimsKey(k.key, k.shift))
        return false;
    if (k.key == vkTab && !(k.shift & ssCtrl)) {
        // The form moves the focus before any key handler sees Tab.
        focusNext(k.shift & ssShift);
        return true;
    }
    if (k.key == vkReturn || k.key == vkEscape) {
        if (TButton* b = findButton(controls_, k.key == vkReturn)) {
            plat::runGuarded([b] { b->Click(); });
            return true;
        }
    }
    if (k.key == 0 && k.keyChar == 0)
        return false;
    bool consumed = false;
    auto deliver = [&](const TKeyEvent& handler, TObject* sender) {
        if (consumed || !handler)
            return;
        const char16_t typed = k.keyChar;
        plat::runGuarded([&] { handler(sender, k.key, k.keyChar, k.shift); });
        consumed = k.key == 0 && (typed == 0 || k.keyChar == 0);
    };
    if (TControl* f = Focused())
        deliver(f->OnKeyDown, f);
    deliver(OnKeyDown, this);
    return consumed;
}

bool TForm::handleKeyRelease(QKeyEvent* event)
{
    KeyInfo k = translate(event);
    if (k.key == 0 && k.keyChar == 0)
        return false;
    if (TControl* holder = controlHolding(widget_->focusWidget()); holder && holder->claimsKey(k.key, k.shift))
        return false;
    if (TControl* f = Focused())
        if (f->OnKeyUp)
            plat::runGuarded([&] { f->OnKeyUp(f, k.key, k.keyChar, k.shift); });
    if (OnKeyUp)
        plat::runGuarded([&] { OnKeyUp(this, k.key, k.keyChar, k.shift); });
    return k.key == vkTab;
}

// ---------------------------------------------------------------------------------------------
// Application

namespace {

class KeyRouter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
            return false;
        auto* w = qobject_cast<QWidget*>(obj);
        if (!w)
            return false;
        // Qt hands a key event first to the focus widget (or the window when nothing has focus)
        // and then to its parents; route it once, at that first receiver.
        // Within the receiving window, whichever window is active at the moment.
        QWidget* window = w->window();
        QWidget* first = window->focusWidget() ? window->focusWidget() : window;
        if (w != first)
            return false;
        TForm* form = formOf(w);
        if (!form)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        return e->type() == QEvent::KeyPress ? form->handleKeyPress(ke) : form->handleKeyRelease(ke);
    }
};

int qtArgc = 1;
char qtArg0[] = "ticket-counter";
char* qtArgv[] = {qtArg0, nullptr};
KeyRouter* keyRouter = nullptr;

}  // namespace

TApplication::TApplication() { Application = this; }

TApplication::~TApplication()
{
    DestroyComponents();
    plat::shutdownUIDispatcher();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize()
{
    // No shared OpenGL contexts: nothing at start-up draws with OpenGL, and asking for them makes
    // the toolkit build a (software) OpenGL context before the first window. The browser, loaded
    // later, renders without them.
    if (!QApplication::instance()) {
        // Before the toolkit starts its threads.
        plat::shareOneHeap();
        plat::detail::prepareCurlLibrary();
        new QApplication(qtArgc, qtArgv);
    }
    plat::detail::loadToolkitTranslations();
    plat::initUIDispatcher();
    if (!keyRouter) {
        keyRouter = new KeyRouter();
        qApp->installEventFilter(keyRouter);
        installKeyRouting();
        installFocusKeeping();
    }
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::Run()
{
    auto registered = std::move(registered_);
    registered_.clear();
    for (auto& make : registered) {
        TComponent* obj = make();
        created_.push_back(obj);
        if (auto* form = dynamic_cast<TForm*>(obj); form && !mainForm_)
            mainForm_ = form;
    }
    if (mainForm_)
        mainForm_->Show();
    QEventLoop loop;
    mainLoop_ = &loop;
    if (terminated_) {
        // A request made while starting: the loop ends after its first message.
        QTimer::singleShot(0, &loop, [&loop] { loop.exit(0); });
    }
    loop.exec();
    mainLoop_ = nullptr;
}

void TApplication::Terminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    // The main loop can only end once every modal loop above it has returned, so those end first.
    for (TForm* form : openModalForms)
        form->quitModalLoop();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QDialog*>(w); box && box->isVisible())
            QMetaObject::invokeMethod(box, &QDialog::reject, Qt::QueuedConnection);
    // Only the application's own loop ends; QCoreApplication::exit would also refuse every later
    // nested loop of the process.
    if (mainLoop_)
        QMetaObject::invokeMethod(
            qApp,
            [this] {
                if (mainLoop_)
                    mainLoop_->exit(0);
            },
            Qt::QueuedConnection);
}

void TApplication::ShowException(const std::exception& e)
{
    auto* ex = dynamic_cast<const Exception*>(&e);
    String text = ex ? ex->Message() : UTF8Decode(e.what());
    plat::testing::detail::showExceptionBox(text);
}

void TApplication::DestroyComponents()
{
    plat::invalidatePendingUIWork();
    while (!created_.empty()) {
        TComponent* c = created_.back();
        created_.pop_back();
        delete c;
    }
    for (auto& reset : resetters_)
        reset();
    resetters_.clear();
    mainForm_ = nullptr;
}

int Screen::Width()
{
    int w, h;
    if (plat::testing::detail::screenOverride(w, h))
        return w;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().width() : 800;
}

int Screen::Height()
{
    int w, h;
    if (plat::testing::detail::screenOverride(w, h))
        return h;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 600;
}

int Screen::WorkAreaHeight()
{
    int w, h;
    if (plat::testing::detail::screenOverride(w, h))
        return h;
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().height() : 600;
}
