// The form's dialog keys, as a Windows dialog has them on every platform: Tab and the arrows move
// the focus in tab order, Enter and Alt with a button's letter press it.
#include "ui/Forms.h"

#include "ui/Controls.h"

#include <algorithm>

// Turns key strokes into focus moves and button presses. DialogKey sends Tab and the arrows
// through NextInTabOrder, and asks ButtonFor which button Enter or a mnemonic means. PressesButton
// asks ButtonFor too, so what it foretells matches what DialogKey does. Each call reads the focus
// and the controls' state afresh; nothing is remembered between strokes.
TWinControl* TForm::NextInTabOrder(TWinControl* from, bool forward, bool byArrow) const
{
    std::vector<TWinControl*> order;
    for (TWinControl* c : controls_) {
        // Once one radio button is checked the others stop being tab stops, so the arrows need
        // this exception to reach them.
        bool reachable = c->IsTabStop() || (byArrow && dynamic_cast<TRadioButton*>(c) != nullptr);
        if (reachable && c->CanFocus()) {
            order.push_back(c);
        }
    }
    if (order.empty()) {
        return nullptr;
    }
    // Stable, so controls with equal tab orders keep the order in which they registered with the
    // form.
    std::stable_sort(order.begin(), order.end(),
                     [](TWinControl* a, TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    if (from == nullptr) {
        return forward ? order.front() : order.back();
    }
    // Where `from` stands, or would stand, in the order.
    int n = static_cast<int>(order.size());
    int i = 0;
    while (i < n && order[i]->TabOrder() < from->TabOrder()) {
        ++i;
    }
    bool present = i < n && order[i] == from;
    // A `from` that is not in the list still has a place. With tab orders 1, 3, 5 and `from` at 4,
    // i is 2: forward takes index 2 (5), backward index 1 (3).
    int next = forward ? (present ? i + 1 : i) : i - 1;
    // Wraps at both ends. The added n is needed because % keeps the sign in C++: with n = 3, -1
    // becomes 2 and 3 becomes 0.
    return order[static_cast<std::size_t>((next % n + n) % n)];
}

bool TForm::HasCheckedRadioButton() const
{
    for (TWinControl* c : controls_) {
        auto* radio = dynamic_cast<TRadioButton*>(c);
        if (radio && radio->Checked()) {
            return true;
        }
    }
    return false;
}

TButton* TForm::FindButton(const std::function<bool(const TButton&)>& matches) const
{
    for (TWinControl* c : controls_) {
        auto* b = dynamic_cast<TButton*>(c);
        // A disabled or hidden button is passed over, so neither its mnemonic nor Enter can press
        // it. If several match, the one registered first wins.
        if (b && b->CanFocus() && matches(*b)) {
            return b;
        }
    }
    return nullptr;
}

bool TForm::DialogKey(const TKeyStroke& stroke)
{
    TWinControl* focused = ActiveControl();
    bool plain = !stroke.shift && !stroke.control && !stroke.alt;
    switch (stroke.key) {
    case TKey::Tab:
        if (stroke.control || stroke.alt) {
            return false;
        }
        // Tab counts as handled even when no control can take the focus.
        if (TWinControl* next = NextInTabOrder(focused, !stroke.shift, false)) {
            next->SetFocus();
        }
        return true;
    case TKey::Return:
        if (!plain || (focused && focused->WantsReturns())) {
            return false;
        }
        // Without a usable default button Enter does nothing, but is still kept from the focused
        // control.
        if (TButton* b = ButtonFor(stroke)) {
            b->Click();
        }
        return true;
    case TKey::Left:
    case TKey::Up:
    case TKey::Right:
    case TKey::Down:
        if (!plain || focused == nullptr || focused->WantsArrows()) {
            return false;
        }
        if (TWinControl* next = NextInTabOrder(focused, stroke.key == TKey::Right || stroke.key == TKey::Down, true)) {
            next->SetFocus();
            // For a radio button this also selects it, so the arrows move the choice along with
            // the focus.
            next->EnteredByArrow();
        }
        return true;
    case TKey::Other:
        break;
    }
    TButton* b = ButtonFor(stroke);
    if (b == nullptr) {
        return false;
    }
    b->Click();
    return true;
}

TButton* TForm::ButtonFor(const TKeyStroke& stroke) const
{
    TWinControl* focused = ActiveControl();
    bool plain = !stroke.shift && !stroke.control && !stroke.alt;
    if (stroke.key == TKey::Return) {
        if (!plain || (focused && focused->WantsReturns())) {
            return nullptr;
        }
        return FindButton([](const TButton& b) { return b.Default(); });
    }
    // A mnemonic: with Alt anywhere, without it where the focused control takes no typed characters.
    if (stroke.key != TKey::Other || stroke.character == 0 || stroke.character > 0x7F || stroke.control ||
        (!stroke.alt && focused && focused->WantsTypedCharacters())) {
        return nullptr;
    }
    // The letters a-z and A-Z alike, whatever the user's locale (Turkish has a dotted capital i).
    auto upper = [](unsigned ch) { return ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch; };
    return FindButton([&](const TButton& b) {
        // The cast keeps a non-ASCII mnemonic from turning into a huge value where char is signed.
        // Alt+s and a caption marking 'S' both compare as 83.
        return b.Mnemonic() != 0 && upper(static_cast<unsigned char>(b.Mnemonic())) == upper(stroke.character);
    });
}

bool TForm::PressesButton(const TKeyStroke& stroke) const
{
    bool plain = !stroke.shift && !stroke.control && !stroke.alt;
    // Space on a focused button is tested here because ButtonFor knows only Enter and mnemonics.
    return ButtonFor(stroke) != nullptr ||
           (plain && stroke.character == ' ' && dynamic_cast<TButton*>(ActiveControl()) != nullptr);
}

bool TForm::IsButton(NativeHandle handle) const
{
    // A handle outside every control gives nullptr, which the cast passes on as false.
    return dynamic_cast<TButton*>(ControlOf(handle)) != nullptr;
}
