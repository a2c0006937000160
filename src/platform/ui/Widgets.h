#pragma once
// Qt widgets behind the platform's controls. Internal to the platform.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWidget>

class TForm;
class TScaledLayout;

namespace plat::detail {

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form);
    TForm* form;
    QColor fill;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

class ScaledWidget : public QWidget {
public:
    explicit ScaledWidget(TScaledLayout* owner) : owner_(owner) { }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    TScaledLayout* owner_;
};

class RectWidget : public QWidget {
public:
    QColor fill = Qt::white, stroke = Qt::transparent;
    float strokeThickness = 1, radius = 0;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class SpinnerWidget : public QWidget {
public:
    SpinnerWidget();

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void updateTimer();
    QTimer timer_;
    int angle_ = 0;
};

QColor toQColor(uint32_t argb);
QString toQString(const String& s);
String fromQString(const QString& s);
TForm* formOf(QWidget* w);
// The window that takes the keys when `leaving` goes (nullptr: none is leaving): the innermost
// dialog still open, a message box among them, whichever window it was opened over; otherwise the
// window `previous` when it is still shown; otherwise the last shown of the visible forms.
QWidget* nextKeyHolder(QWidget* previous, QWidget* leaving);
// Gives the X input focus to the window that should take the keys now that a window above it
// closed or hid: the innermost dialog still open, otherwise the one given when it is still shown,
// otherwise the last shown of the visible forms.
void handKeysBack(QWidget* previous);
// Installs the toolkit's Traditional Chinese texts; called once the application object exists.
void loadToolkitTranslations();
// The widest, in pixels, that a message box grows to keep a code on one line, on a screen of the
// width given with its text at the font size given: the toolkit's own limit for the screen, grown
// as the box's font is larger than on the 600 rows the windows are drawn for, and never wider than
// the screen.
int boxWidthLimit(int screenWidth, int fontPixels);

// The largest pixel size, from the font's own down to three fifths of it, at which the text fits
// the width given (in pixels of the font's size): a text is drawn smaller before any of it is cut.
int fittingPixelSize(const QFont& font, const QString& text, qreal available);

}  // namespace plat::detail
