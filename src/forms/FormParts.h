#pragma once
// The pieces the window layouts are built from. Every dialog repeats the same frame, labels,
// buttons and edits; building them in one place keeps their look the same in all windows.

#include <optional>

#include "platform/ui/Forms.h"

namespace formparts {

// A control's place in its parent, in design units.
struct Bounds {
    float x, y, w, h;
};

// How a label draws its text. Without a colour the label keeps the platform's text colour.
struct TextStyle {
    float size;
    std::optional<uint32_t> color;
    TTextAlign align = TTextAlign::Center;
};

// The key hints under the dialogs' buttons: "【ENTER】", "【ESC】".
inline constexpr TextStyle kKeyHint{14, TAlphaColors::Azure, TTextAlign::Center};

// A dialog window of a fixed client size with only the system menu, and the scaling layout that
// fills it at that size; the window's own events stay with its layout code.
TScaledLayout* dialogFrame(TForm* form, const String& name, const String& caption, int width, int height, uint32_t fill,
                           TNotifyEvent onResized);
// The layout that fills its parent and scales what it holds from the design size.
TScaledLayout* scaledLayout(TControl* parent, float designWidth, float designHeight, TNotifyEvent onResized);

TLayout* layout(TControl* parent, const char16_t* name, Bounds bounds);
TLabel* label(TControl* parent, const char16_t* name, Bounds bounds, const String& text, const TextStyle& style);
// A label that fills its parent: the prompt shown inside an empty edit.
TLabel* fillingLabel(TControl* parent, const char16_t* name, const String& text, const TextStyle& style);
// Buttons are reached by their keys, never by Tab.
TButton* button(TControl* parent, const char16_t* name, Bounds bounds, const String& text, float fontSize);
// The dialog buttons that Enter and Esc press, with the modal result they hand to the dialog.
TButton* enterButton(TControl* parent, const char16_t* name, Bounds bounds, const String& text, int modalResult);
TButton* escapeButton(TControl* parent, const char16_t* name, Bounds bounds, const String& text, int modalResult);
TEdit* edit(TControl* parent, const char16_t* name, Bounds bounds, float fontSize);
// The report windows' switch between the cashier's and the site's report: yellow, out of the tab order.
TRadioButton* viewButton(TControl* parent, const char16_t* name, Bounds bounds, const String& text);
// The busy indicator in the middle of its parent, hidden until a call runs.
TAniIndicator* busyIndicator(TControl* parent, float size);

}  // namespace formparts
