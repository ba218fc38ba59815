// The window's components: drawn ones (label, bevel, picture), controls with a window of their own,
// and the timer. Each belongs to one form, which must outlive it; the form paints the drawn ones and
// routes the others' events. Handlers run on the UI thread; an exception a handler throws goes to the
// application's error box and never further.
#pragma once

#include "Graphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;
struct NativeFont;
using TNotifyEvent = std::function<void()>;
using NativeHandle = void*;

class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();

protected:
    TControl(TForm& owner, TBounds bounds) : owner_(owner), bounds_(bounds) {}
    TForm& owner_;
    TBounds bounds_;
};

// A component without a window: the form draws it onto its own background and it takes no focus.
class TGraphicControl : public TControl {
public:
    ~TGraphicControl() override;
    virtual void Paint(NativeHandle canvas) const = 0;

protected:
    TGraphicControl(TForm& owner, TBounds bounds);
};

class TWinControl;

class TLabel : public TGraphicControl {
public:
    // Sizes itself to its text.
    TLabel(TForm& owner, TBounds bounds, std::string caption, TFont font);
    ~TLabel() override;
    void Paint(NativeHandle canvas) const override;
    // The input this label names: a screen reader announces the input by the label's text (without
    // its closing colon). The input must outlive the label's use of it, as components of one form do.
    void SetFocusControl(TWinControl& control);
    const std::string& Caption() const { return caption_; }

private:
    std::string caption_;
    TFont font_;
    std::unique_ptr<NativeFont> nativeFont_;
};

// A raised line along the top edge of its rectangle.
class TBevel : public TGraphicControl {
public:
    TBevel(TForm& owner, TBounds bounds);
    void Paint(NativeHandle canvas) const override;
};

// Shows an icon from the program's resources.
class TImage : public TGraphicControl {
public:
    TImage(TForm& owner, TBounds bounds, int iconResource);
    ~TImage() override;
    void Paint(NativeHandle canvas) const override;

private:
    NativeHandle icon_;
};

// A control with a window of its own; it may take the focus.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    int TabOrder() const { return tabOrder_; }
    NativeHandle Handle() const { return handle_; }
    const TFont& Font() const { return font_; }
    void SetFocus();
    // Whether it can take the focus now: shown and enabled.
    bool CanFocus() const;

    // What the keyboard handling of the form asks of a control.
    virtual bool IsTabStop() const { return true; }
    virtual bool WantsTypedCharacters() const { return false; }
    virtual bool WantsArrows() const { return false; }
    virtual bool WantsReturns() const { return false; }
    // Reached with the arrow keys (a radio button is then selected).
    virtual void EnteredByArrow() {}

    // Called by the form for the control's notifications.
    virtual void Notify(int code);

    // What the control is called for a screen reader when it shows no caption of its own (a label's
    // text, see TLabel::SetFocusControl, or a short description); also shown as its tooltip.
    void SetHint(const std::string& hint);

protected:
    TWinControl(TForm& owner, TBounds bounds, int tabOrder, const TFont& font);
    // The backend makes the native control: Win32 from a window class, GTK from a ready widget.
    void Create(const char* windowClass, unsigned long style, unsigned long exStyle, const std::string& text);
    void Attach(NativeHandle widget);

    NativeHandle handle_ = nullptr;
    int tabOrder_;
    TFont font_;
    std::unique_ptr<NativeFont> nativeFont_;
};

// The mnemonic key an "&" marks in a caption ("&&" is a plain "&"); 0 for none.
char MnemonicOf(const std::string& caption);

class TButton : public TWinControl {
public:
    // An "&" in the caption marks the mnemonic key; the default button takes Enter.
    TButton(TForm& owner, TBounds bounds, int tabOrder, const TFont& font, std::string caption, bool isDefault);
    TNotifyEvent OnClick;
    bool Default() const { return default_; }
    char Mnemonic() const { return mnemonic_; }
    // Runs OnClick as a press of the button does; the focus stays where it is.
    void Click();
    void Notify(int code) override;

private:
    bool default_;
    char mnemonic_;
};

class TCheckBox : public TWinControl {
public:
    TCheckBox(TForm& owner, TBounds bounds, int tabOrder, const TFont& font, std::string caption);
    // Runs when the ticked state changes, by mouse or by the Space key.
    TNotifyEvent OnClick;
    bool Checked() const;
    void Notify(int code) override;
};

// Radio buttons of one form exclude each other. Only the selected one is a tab stop.
class TRadioButton : public TWinControl {
public:
    TRadioButton(TForm& owner, TBounds bounds, int tabOrder, const TFont& font, std::string caption, bool checked);
    bool Checked() const;
    void SetChecked(bool checked);
    bool IsTabStop() const override;
    void EnteredByArrow() override { SetChecked(true); }
};

// A one-line edit box. It selects all its text when it receives the focus other than by the mouse.
class TEdit : public TWinControl {
public:
    // maxLength 0: no limit on typing; passwordChar 0: text shown as typed.
    TEdit(TForm& owner, TBounds bounds, int tabOrder, const TFont& font, std::string text, int maxLength = 0,
          char passwordChar = 0);
    std::string Text() const;
    void SetText(const std::string& text);  // not cut to the typing limit
    // Whether the operator has changed the text since the program last set it.
    bool Modified() const;
    void SelectAll();
    bool WantsTypedCharacters() const override { return true; }
    bool WantsArrows() const override { return true; }
};

// A multi-line box that wraps at its width, has no scroll bars and scrolls with the caret.
class TMemo : public TWinControl {
public:
    TMemo(TForm& owner, TBounds bounds, int tabOrder, const TFont& font);
    void SetText(const std::string& text);
    void Clear() { SetText(std::string()); }
    // Every row as the box shows it, wrapped and scrolled-out ones included, without line breaks.
    // Like the box, it reports one empty row after a final line break, and one for no text at all.
    std::vector<std::string> ShownRows() const;
    bool WantsTypedCharacters() const override { return true; }
    bool WantsArrows() const override { return true; }
    bool WantsReturns() const override { return true; }
};

// Spin arrows bound to an edit box: they step the number in it within [min, max], without wrapping,
// starting from the number the box shows; the Up and Down keys in the box step it too. Binding writes
// the starting position into the box, so it happens before the box's text is loaded.
class TUpDown : public TWinControl {
public:
    TUpDown(TForm& owner, TBounds bounds, int tabOrder, int min, int max, int position);
    void SetAssociate(TEdit& associate);
    bool IsTabStop() const override { return false; }
    bool WantsArrows() const override { return true; }
    // Steps the number in the associated box by `delta` within [min, max]: the spin arrows' and the
    // Up and Down keys' work. A box that holds no number steps from the last position.
    void Step(int delta);

private:
    int min_;
    int max_;
    int position_;
    TEdit* associate_ = nullptr;
};

// Fires OnTimer every interval while enabled. A disabled timer costs no wake-ups.
class TTimer {
public:
    TTimer(TForm& owner, unsigned intervalMs, bool enabled);
    ~TTimer();
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;
    TNotifyEvent OnTimer;

    bool Enabled() const { return id_ != 0; }
    // Enabling a running timer changes nothing; enabling a stopped one starts a full interval.
    void SetEnabled(bool enabled);

private:
    TForm& owner_;
    unsigned intervalMs_;
    std::uintptr_t id_ = 0;  // 0: stopped
};
