// The window's components: drawn ones (label, bevel, picture), controls with a window of their own,
// and the timer. Each belongs to one form, which must outlive it; the form paints the drawn ones and
// routes the others' events. Handlers run on the UI thread; an exception a handler throws goes to the
// application's error box and never further.
#pragma once

#include "ui/Graphics.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TForm;
struct NativeFont;
using TNotifyEvent = std::function<void()>;
using NativeHandle = void*;


// A component's place and settings in the window's design, by name. Each setter returns the same
// settings, so that a design reads as one line a component:
//   TEditDesign({152, 20, 57, 21}).TabOrder(1).Font(Bold(-24)).MaxLength(4).PasswordChar('*')
// Positions are pixels at 96 dots per inch; the font is the window's unless set.
template <typename Self>
struct TControlDesign {
    explicit TControlDesign(TBounds place) : bounds(place) {}
    Self& TabOrder(int order)
    {
        tabOrder = order;
        return static_cast<Self&>(*this);
    }
    Self& Font(const TFont& chosen)
    {
        font = chosen;
        return static_cast<Self&>(*this);
    }
    // The control's number, by which programs outside find it (Windows' control ID).
    Self& Id(int number)
    {
        id = number;
        return static_cast<Self&>(*this);
    }

    TBounds bounds;
    int tabOrder = 0;
    int id = 0;
    TFont font;
};

// A component that shows a caption; on a button an "&" marks the mnemonic key ("&&" is a plain "&").
template <typename Self>
struct TCaptionedDesign : TControlDesign<Self> {
    using TControlDesign<Self>::TControlDesign;
    Self& Caption(std::string text)
    {
        caption = std::move(text);
        return static_cast<Self&>(*this);
    }
    std::string caption;
};

struct TLabelDesign : TCaptionedDesign<TLabelDesign> {
    using TCaptionedDesign::TCaptionedDesign;
};

struct TCheckBoxDesign : TCaptionedDesign<TCheckBoxDesign> {
    using TCaptionedDesign::TCaptionedDesign;
};

struct TButtonDesign : TCaptionedDesign<TButtonDesign> {
    using TCaptionedDesign::TCaptionedDesign;
    // The window's default button, which Enter presses.
    TButtonDesign& Default()
    {
        isDefault = true;
        return *this;
    }
    bool isDefault = false;
};

struct TRadioButtonDesign : TCaptionedDesign<TRadioButtonDesign> {
    using TCaptionedDesign::TCaptionedDesign;
    TRadioButtonDesign& Checked()
    {
        checked = true;
        return *this;
    }
    bool checked = false;
};

struct TEditDesign : TControlDesign<TEditDesign> {
    using TControlDesign::TControlDesign;
    TEditDesign& Text(std::string value)
    {
        text = std::move(value);
        return *this;
    }
    // At most this many characters can be typed (text the program sets is not cut); 0: no limit.
    TEditDesign& MaxLength(int characters)
    {
        maxLength = characters;
        return *this;
    }
    // Shows each character as this one.
    TEditDesign& PasswordChar(char shown)
    {
        passwordChar = shown;
        return *this;
    }
    std::string text;
    int maxLength = 0;
    char passwordChar = 0;
};

struct TMemoDesign : TControlDesign<TMemoDesign> {
    using TControlDesign::TControlDesign;
};

struct TUpDownDesign : TControlDesign<TUpDownDesign> {
    using TControlDesign::TControlDesign;
    TUpDownDesign& Range(int lowest, int highest)
    {
        min = lowest;
        max = highest;
        return *this;
    }
    TUpDownDesign& Position(int start)
    {
        position = start;
        return *this;
    }
    int min = 0;
    int max = 100;
    int position = 0;
};

struct TTimerDesign {
    TTimerDesign& Interval(unsigned milliseconds)
    {
        intervalMs = milliseconds;
        return *this;
    }
    // Not running until enabled.
    TTimerDesign& Stopped()
    {
        enabled = false;
        return *this;
    }
    unsigned intervalMs = 1000;
    bool enabled = true;
};

class TControl {
public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;
    virtual ~TControl();
    // Lays the control out again at its form's scale, after that changed (the Windows edition's
    // window moved to a monitor of another DPI); the desktop's toolkit does it elsewhere.
    virtual void Rescale() {}

protected:
    TControl(TForm& owner, TBounds bounds) : owner_(owner), bounds_(bounds) {}
    TForm& owner_;
    TBounds bounds_;
};

// A component the form draws onto its own background; it takes no focus. (A label on Windows is a
// static text control, which screen readers read, and draws itself.)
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
    TLabel(TForm& owner, const TLabelDesign& design);
    ~TLabel() override;
    void Paint(NativeHandle canvas) const override;
    void Rescale() override;
    // The input this label names: a screen reader announces the input by the label's text (without
    // its closing colon). The input must outlive the label's use of it, as components of one form do.
    void SetFocusControl(TWinControl& control);
    const std::string& Caption() const { return caption_; }

    struct Native;  // the backend's part: its font, and on Windows the static text control showing it

private:
    std::string caption_;
    TFont font_;
    std::unique_ptr<Native> native_;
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
    void Rescale() override;

private:
    int iconResource_;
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
    void Rescale() override;

    // What the keyboard handling of the form asks of a control.
    virtual bool IsTabStop() const { return true; }
    virtual bool WantsTypedCharacters() const { return false; }
    virtual bool WantsArrows() const { return false; }
    virtual bool WantsReturns() const { return false; }
    // Reached with the arrow keys (a radio button is then selected).
    virtual void EnteredByArrow() {}

    // What the control is called for a screen reader when it shows no caption of its own (a label's
    // text, see TLabel::SetFocusControl, or a short description); also shown as its tooltip.
    void SetHint(const std::string& hint);

    // The backend's part: making the native control and putting it at its place.
    struct Native;

protected:
    template <typename Design>
    TWinControl(TForm& owner, const Design& design)
        : TControl(owner, design.bounds), tabOrder_(design.tabOrder), id_(design.id), font_(design.font)
    {
    }

    friend struct Native;
    NativeHandle handle_ = nullptr;
    int tabOrder_;
    int id_;
    TFont font_;
    std::unique_ptr<NativeFont> nativeFont_;
};

// The mnemonic key an "&" marks in a caption ("&&" is a plain "&"); 0 for none.
char MnemonicOf(const std::string& caption);

class TButton : public TWinControl {
public:
    TButton(TForm& owner, const TButtonDesign& design);
    TNotifyEvent OnClick;
    bool Default() const { return default_; }
    char Mnemonic() const { return mnemonic_; }
    // Runs OnClick as a press of the button does; the focus stays where it is.
    void Click();

private:
    bool default_;
    char mnemonic_;
};

class TCheckBox : public TWinControl {
public:
    TCheckBox(TForm& owner, const TCheckBoxDesign& design);
    // Runs when the ticked state changes, by mouse or by the Space key.
    TNotifyEvent OnClick;
    bool Checked() const;
    // Runs OnClick as a change of the ticked state does.
    void Click();
};

// Radio buttons of one form exclude each other. Only the selected one is a tab stop (any one, while
// none is selected).
class TRadioButton : public TWinControl {
public:
    TRadioButton(TForm& owner, const TRadioButtonDesign& design);
    bool Checked() const;
    void SetChecked(bool checked);
    bool IsTabStop() const override;
    void EnteredByArrow() override { SetChecked(true); }
};

// What a paste puts into a one-line box: the text up to its first line break (CR, LF, or Unicode's
// own: U+0085, U+2028, U+2029), so that nothing pasted can split a line that goes to the service.
std::string OneLinePaste(const std::string& text);
// What a paste puts into the multi-line box: every line break (CR LF, a lone CR or LF, Unicode's own)
// as `lineBreak`, the platform's own, so that the box shows a row break wherever the text has one.
std::string MultiLinePaste(const std::string& text, const char* lineBreak);

// A one-line edit box. It selects all its text when it receives the focus other than by the mouse.
class TEdit : public TWinControl {
public:
    TEdit(TForm& owner, const TEditDesign& design);
    std::string Text() const;
    void SetText(const std::string& text);  // not cut to the typing limit
    // Whether the operator has changed the text since the program last set it.
    bool Modified() const;
    void SelectAll();
    bool WantsTypedCharacters() const override { return true; }
    bool WantsArrows() const override { return true; }
};

// A multi-line box that wraps at its width, has no scroll bars and scrolls with the caret. Its text
// has the platform's line breaks (LineBreak).
class TMemo : public TWinControl {
public:
    TMemo(TForm& owner, const TMemoDesign& design);
    void SetText(const std::string& text);
    void Clear() { SetText(std::string()); }
    std::string Text() const;
    // Adds `text` after the box's own text, on a row of its own, and puts the focus into the box with
    // the caret at the end.
    void AppendOnNewRow(const std::string& text);
    // Every row as the box shows it, wrapped and scrolled-out ones included, without line breaks.
    // Like the box, it reports one empty row after a final line break, and one for no text at all.
    std::vector<std::string> ShownRows() const;
    bool WantsTypedCharacters() const override { return true; }
    bool WantsArrows() const override { return true; }
    bool WantsReturns() const override { return true; }

private:
    // The backend's part: `text` inserted at the end, the caret after it and in view.
    void AppendText(const std::string& text);
};

// Spin arrows bound to an edit box: they step the number in it within their range, without
// wrapping, starting from the number the box shows; the Up and Down keys in the box step it too.
// Binding writes the starting position into the box, so it happens before the box's text is loaded.
class TUpDown : public TWinControl {
public:
    TUpDown(TForm& owner, const TUpDownDesign& design);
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
    TTimer(TForm& owner, const TTimerDesign& design);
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
