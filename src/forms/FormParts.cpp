/*
 * Makes the controls that the dialog layouts are built from, each named, placed and styled the
 * same way wherever it is used. dialogFrame sets up the form and returns the scaling layout that
 * fills it. Every later control is placed inside that layout in design units. Labels go through
 * one text styler, and the Enter and Esc buttons are plain buttons with a modal result added.
 */
#include "forms/FormParts.h"

namespace formparts {

TScaledLayout* dialogFrame(TForm* form, const String& name, const String& caption, int width, int height, uint32_t fill,
                           TNotifyEvent onResized)
{
    form->Name = name;
    // An empty caption leaves the form's present caption as it is.
    if (!caption.empty())
        form->SetCaption(caption);
    form->SetClientSize(width, height);
    form->SetFill(fill);
    form->SetBorderIcons(TBorderIcons::SystemMenuOnly);
    // The layout's design size equals the client size, so what it holds starts unscaled.
    return scaledLayout(form, width, height, std::move(onResized));
}

TScaledLayout* scaledLayout(TControl* parent, float designWidth, float designHeight, TNotifyEvent onResized)
{
    auto* s = new TScaledLayout(parent);
    // Every scaling layout is named ScaledLayout1, whatever its parent.
    s->Name = u"ScaledLayout1";
    s->SetAlign(TAlignLayout::Client);
    s->OriginalWidth = designWidth;
    s->OriginalHeight = designHeight;
    s->OnResized = std::move(onResized);
    return s;
}

TLayout* layout(TControl* parent, const char16_t* name, Bounds bounds)
{
    auto* l = new TLayout(parent);
    l->Name = name;
    l->SetBounds(bounds.x, bounds.y, bounds.w, bounds.h);
    return l;
}

namespace {

void styleText(TLabel* l, const String& text, const TextStyle& style)
{
    l->SetText(text);
    l->SetFontSize(style.size);
    if (style.color)
        l->SetFontColor(*style.color);
    // The alignment is always set, and is centred unless the style says otherwise.
    l->SetTextAlign(style.align);
}

}  // namespace

TLabel* label(TControl* parent, const char16_t* name, Bounds bounds, const String& text, const TextStyle& style)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->SetBounds(bounds.x, bounds.y, bounds.w, bounds.h);
    styleText(l, text, style);
    return l;
}

TLabel* fillingLabel(TControl* parent, const char16_t* name, const String& text, const TextStyle& style)
{
    auto* l = new TLabel(parent);
    l->Name = name;
    l->SetAlign(TAlignLayout::Client);
    styleText(l, text, style);
    return l;
}

TButton* button(TControl* parent, const char16_t* name, Bounds bounds, const String& text, float fontSize)
{
    auto* b = new TButton(parent);
    b->Name = name;
    b->SetBounds(bounds.x, bounds.y, bounds.w, bounds.h);
    b->SetText(text);
    b->SetFontSize(fontSize);
    b->TabStop = false;
    return b;
}

TButton* enterButton(TControl* parent, const char16_t* name, Bounds bounds, const String& text, int modalResult)
{
    // Enter and Esc buttons start at font size 16. Dialogs that want 12 set it afterwards, as the
    // report windows do.
    auto* b = button(parent, name, bounds, text, 16);
    b->Default = true;
    b->ModalResult = modalResult;
    return b;
}

TButton* escapeButton(TControl* parent, const char16_t* name, Bounds bounds, const String& text, int modalResult)
{
    auto* b = button(parent, name, bounds, text, 16);
    b->Cancel = true;
    b->ModalResult = modalResult;
    return b;
}

TEdit* edit(TControl* parent, const char16_t* name, Bounds bounds, float fontSize)
{
    auto* e = new TEdit(parent);
    e->Name = name;
    e->SetBounds(bounds.x, bounds.y, bounds.w, bounds.h);
    e->SetFontSize(fontSize);
    return e;
}

TAniIndicator* busyIndicator(TControl* parent, float size)
{
    auto* a = new TAniIndicator(parent);
    // Every busy indicator is named AniIndicator1.
    a->Name = u"AniIndicator1";
    a->SetAlign(TAlignLayout::Center);
    // With centre alignment only the size counts, so 50 gives a 50 by 50 indicator in the parent's
    // middle.
    a->SetBounds(0, 0, size, size);
    a->SetVisible(false);
    return a;
}

TRadioButton* viewButton(TControl* parent, const char16_t* name, Bounds b, const String& text)
{
    auto* r = new TRadioButton(parent);
    r->Name = name;
    r->SetBounds(b.x, b.y, b.w, b.h);
    r->SetText(text);
    r->SetFontColor(TAlphaColors::Yellow);
    r->TabStop = false;
    return r;
}

}  // namespace formparts
