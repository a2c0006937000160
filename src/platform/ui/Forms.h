#pragma once
// The UI framework of the platform: application object, forms with modal results, controls in
// design units scaled by a scaling layout, key events with virtual-key codes.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/text/SysUtils.h"

class QWidget;
class QEventLoop;
class QKeyEvent;

class TObject {
public:
    virtual ~TObject() = default;
};

// Virtual-key codes as the key events carry them.
enum : uint16_t {
    vkBack = 8,
    vkTab = 9,
    vkReturn = 13,
    vkShift = 16,
    vkControl = 17,
    vkEscape = 27,
    vkSpace = 32,
    vkPrior = 33,
    vkNext = 34,
    vkEnd = 35,
    vkHome = 36,
    vkLeft = 37,
    vkUp = 38,
    vkRight = 39,
    vkDown = 40,
    vkDelete = 46,
    vkF1 = 112,
    vkF2,
    vkF3,
    vkF4,
    vkF5,
    vkF6,
    vkF7,
    vkF8,
    vkF9,
    vkF10,
    vkF11,
    vkF12,
};

using TShiftState = unsigned;
enum : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, char16_t& KeyChar, TShiftState Shift)>;

// Modal results.
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8
};

enum class TAlignLayout { None, Top, Bottom, Left, Right, Client, Center, Contents };
enum class TTextAlign { Center, Leading, Trailing };

struct TAlphaColor {
    uint32_t argb;
};
namespace TAlphaColors {
constexpr uint32_t Black = 0xFF000000, White = 0xFFFFFFFF, Yellow = 0xFFFFFF00, Azure = 0xFFF0FFFF, Grey = 0xFF808080,
                   Red = 0xFFFF0000, Blue = 0xFF0000FF, Seagreen = 0xFF2E8B57, Green = 0xFF008000,
                   Steelblue = 0xFF4682B4, Lightcyan = 0xFFE0FFFF, Cornsilk = 0xFFFFF8DC, Lightcoral = 0xFFF08080,
                   Mediumaquamarine = 0xFF66CDAA, Null = 0x00000000;
}

class TForm;
class TScaledLayout;

class TComponent : public TObject {
public:
    TComponent() = default;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;
    // Destroys the components it owns.
    ~TComponent() override;

    String Name;
    int64_t Tag = 0;
    // Any object the owner wants to find from this component; never owned.
    TObject* TagObject = nullptr;

    // Non-visual components (timers, the backend client) live as long as their owner.
    template <class T>
    T* Own(T* component)
    {
        owned_.emplace_back(component);
        return component;
    }

protected:
    // Destroys the owned components, the last taken first, since a later one may use an earlier
    // one to the end. Owners call it where their own parts still stand.
    void DestroyComponents();

private:
    std::vector<std::unique_ptr<TComponent>> owned_;
};

// A visual control. Geometry and font sizes are in design units; a scaling layout above the
// control turns them into pixels.
class TControl : public TComponent {
public:
    explicit TControl(TControl* parent, QWidget* widget);
    ~TControl() override;

    TControl* Parent() const { return parent_; }
    QWidget* widget() const { return widget_; }
    TForm* ParentForm() const;

    void SetBounds(float x, float y, float w, float h);
    float Left() const { return x_; }
    float Top() const { return y_; }
    float Width() const { return w_; }
    float Height() const { return h_; }
    // The control's size on screen, in pixels.
    int PixelWidth() const;
    int PixelHeight() const;

    void SetAlign(TAlignLayout align);
    TAlignLayout Align() const { return align_; }

    void SetVisible(bool visible);
    bool Visible() const { return visible_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    void SetOpacity(float opacity);
    float Opacity() const { return opacity_; }
    // Whether the control catches mouse clicks; when it does not, they reach what lies beneath.
    void SetHitTest(bool hitTest);
    bool HitTest() const { return hitTest_; }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // Focus: CanFocus says whether the control takes the keyboard focus at all; TabStop whether
    // Tab visits it.
    void SetCanFocus(bool can);
    bool CanFocus() const { return canFocus_; }
    bool TabStop = true;
    int TabOrder = 0;
    void SetFocus();
    bool IsFocused() const;
    // Whether the control, holding the keyboard focus (on itself or on a part inside it), takes
    // the key itself before its form does: Tab, Enter and Esc are otherwise the form's.
    virtual bool claimsKey(uint16_t key, TShiftState shift) const;

    void SetFontSize(float size);
    float FontSize() const { return fontSize_; }
    void SetFontColor(uint32_t argb);
    uint32_t FontColor() const { return fontColor_; }
    void SetFontBold(bool bold);

    void Invalidate();
    void Repaint() { Invalidate(); }
    // Paints the control and what lies in it now, not on a later turn of the event loop: for a
    // caller about to block the UI thread, so that the window shows its current state meanwhile.
    void Update();

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;

    const std::vector<TControl*>& Children() const { return children_; }
    // Applies geometry and font for the current scale; recurses into children.
    virtual void relayout();
    // Scale factors from design units to pixels for this control's children.
    virtual float childScaleX() const;
    virtual float childScaleY() const;

protected:
    virtual void applyFont();
    float scaleX() const { return parent_ ? parent_->childScaleX() : 1.0f; }
    float scaleY() const { return parent_ ? parent_->childScaleY() : 1.0f; }

    TControl* parent_;
    QWidget* widget_;
    std::vector<TControl*> children_;
    float x_ = 0, y_ = 0, w_ = 100, h_ = 30;
    TAlignLayout align_ = TAlignLayout::None;
    bool visible_ = true, enabled_ = true, canFocus_ = false;
    float opacity_ = 1.0f;
    bool hitTest_ = true;
    float fontSize_ = 12;
    uint32_t fontColor_ = TAlphaColors::Black;
    bool fontBold_ = false;
};

class TLayout : public TControl {
public:
    explicit TLayout(TControl* parent);
};

// Scales geometry and fonts of its children from OriginalWidth x OriginalHeight to its size.
class TScaledLayout : public TControl {
public:
    explicit TScaledLayout(TControl* parent);
    float OriginalWidth = 800, OriginalHeight = 600;
    TNotifyEvent OnResized;
    float childScaleX() const override;
    float childScaleY() const override;
    void relayout() override;

private:
    int lastW_ = -1, lastH_ = -1;
};

class TLabel : public TControl {
public:
    explicit TLabel(TControl* parent);
    void SetText(const String& text);
    String Text() const { return text_; }
    void SetTextAlign(TTextAlign horizontal, TTextAlign vertical = TTextAlign::Center);
    void SetWordWrap(bool wrap);
    // A label that sizes itself to its text: each text set makes its width, in design units, the
    // width of the text at the label's font size.
    void SetAutoSize(bool autoSize);
    bool AutoSize() const { return autoSize_; }

private:
    void fitToText();
    String text_;
    bool autoSize_ = false;
};

class TEdit : public TControl {
public:
    explicit TEdit(TControl* parent);
    void SetText(const String& text);
    String Text() const;
    void SetPassword(bool password);
    void SetReadOnly(bool readOnly);
    void SetMaxLength(int length);
    void SetTextAlign(TTextAlign horizontal);
    void SelectAll();
    TNotifyEvent OnTyping;  // after each change typed by the user
    TNotifyEvent OnChange;

protected:
    // An edit shows its whole text: a text wider than the edit (a scanned code of a receipt's 19
    // characters in the wide letters of this system's font, a value on display) is drawn smaller,
    // down to three fifths of the edit's font, instead of being cut at its start; only a text
    // longer than that scrolls as it is typed.
    void applyFont() override;
};

class TButton : public TControl {
public:
    explicit TButton(TControl* parent);
    void SetText(const String& text);
    String Text() const { return text_; }
    int ModalResult = mrNone;
    bool Default = false;  // takes Enter in its form
    bool Cancel = false;   // takes Esc in its form
    // Runs OnClick, then hands ModalResult to the form.
    void Click();
    void SetTextAlign(TTextAlign horizontal);

protected:
    // A caption wider than its button is drawn smaller until it fits inside the button's edges
    // (captions come from the backend and may be longer than the design's).
    void applyFont() override;

private:
    String text_;
};

class TRadioButton : public TControl {
public:
    explicit TRadioButton(TControl* parent);
    void SetText(const String& text);
    void SetChecked(bool checked);
    bool IsChecked() const;
    String GroupName;
    TNotifyEvent OnChange;
};

class TRectangle : public TControl {
public:
    explicit TRectangle(TControl* parent);
    void SetFill(uint32_t argb);
    uint32_t Fill() const { return fill_; }
    void SetStroke(uint32_t argb, float thickness = 1);
    void SetCornerRadius(float radius);

private:
    uint32_t fill_ = TAlphaColors::White;
};

// The busy indicator: visible and Enabled (animating) while a call runs.
class TAniIndicator : public TControl {
public:
    explicit TAniIndicator(TControl* parent);
};

class TTimer : public TComponent {
public:
    TTimer();
    ~TTimer() override;
    void SetInterval(int ms);
    int Interval() const { return interval_; }
    void SetEnabled(bool enabled);
    bool Enabled() const { return enabled_; }
    TNotifyEvent OnTimer;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int interval_ = 1000;
    bool enabled_ = false;
};

enum class TBorderIcons { SystemMenuOnly, All };
using TCloseAction = int;
enum : int { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };

class TForm : public TControl {
public:
    TForm();
    ~TForm() override;

    void SetCaption(const String& caption);
    String Caption() const { return caption_; }
    void SetFill(uint32_t argb);
    uint32_t Fill() const { return fill_; }
    void SetBorderIcons(TBorderIcons icons);

    // Client area in pixels, outer position and size in pixels.
    void SetClientSize(int width, int height);
    int ClientWidth() const;
    int ClientHeight() const;
    void SetPosition(int left, int top);
    int FormLeft() const;
    int FormTop() const;
    int FormWidth() const;
    int FormHeight() const;
    void SetWindowBounds(int left, int top, int width, int height);
    void Maximize();

    void Show();
    void Hide();
    int ShowModal();
    void Close();
    bool IsModal() const { return !modalRuns_.empty(); }
    void SetModalResult(int result);
    int ModalResult() const { return modalResult_; }

    TNotifyEvent OnShow;
    TNotifyEvent OnActivate;
    std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;
    std::function<void(TObject* Sender, bool& CanClose)> OnCloseQuery;

    // The control holding the keyboard focus in this form, if it is one of ours.
    TControl* Focused() const;
    void relayout() override;

    // Internal: key and window events routed by the application's event filter.
    bool handleKeyPress(QKeyEvent* event);
    bool handleKeyRelease(QKeyEvent* event);
    void handleActivate();
    bool handleCloseRequest();
    // Ends the modal loop without a result, for the application's end.
    void quitModalLoop();
    void registerControl(TControl* control);
    void unregisterControl(TControl* control);

private:
    struct ModalRun;
    void focusNext(bool backwards);
    // Off the screen, the X input focus given to `next` (the window that takes the keys now) if the
    // window had it; the keys themselves are handed on by the caller, who knows who takes them. A
    // modal loop of the form still running ends with its window, as cancelled.
    void hideWindow(QWidget* next);
    // Shows the window, named as opened over `owner` (none: nullptr).
    void showWindow(QWidget* owner);
    String caption_;
    uint32_t fill_ = TAlphaColors::White;
    int modalResult_ = mrNone;
    // The modal showings of the form still running, the latest last: a second showing of a form
    // whose loop runs (its loop nested in the first one's) ends the first one with it.
    std::vector<ModalRun*> modalRuns_;
    std::vector<TControl*> controls_;
};

// A non-visual holder of components, created before the forms.
class TDataModule : public TComponent {
public:
    virtual ~TDataModule() = default;
};

class TApplication {
public:
    TApplication();
    ~TApplication();
    void Initialize();
    // Registers an object to create when the application runs; the global is set as it is made.
    template <class T>
    void CreateForm(T*& global)
    {
        registered_.push_back([this, &global]() -> TComponent* {
            global = nullptr;
            auto* obj = new T();
            global = obj;
            // The global must not outlive its object.
            resetters_.push_back([&global, obj] {
                if (global == obj)
                    global = nullptr;
            });
            return obj;
        });
    }
    // Creates the registered objects in order, shows the main form, runs the event loop until
    // Terminate.
    void Run();
    // A request: the loop ends after the current message.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Tests run several start-ups in one process.
    void ClearTerminated() { terminated_ = false; }
    TForm* MainForm() const { return mainForm_; }
    // The program's own name as the cashier reads it: the title of every message box.
    String Title;
    // The framework's exception box.
    void ShowException(const std::exception& e);
    // Deletes the objects made by Run, last first.
    void DestroyComponents();

private:
    std::vector<std::function<TComponent*()>> registered_;
    std::vector<TComponent*> created_;
    std::vector<std::function<void()>> resetters_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    QEventLoop* mainLoop_ = nullptr;
};

extern TApplication* Application;

namespace Screen {
int Width();
int Height();
// The height that windows may take: the screen without the desktop's panels.
int WorkAreaHeight();
}  // namespace Screen

namespace plat {
// Runs an event handler; an exception that escapes it goes to the exception box and the
// program goes on.
void runGuarded(const std::function<void()>& handler);
}  // namespace plat
