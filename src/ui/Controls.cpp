// The portable part of the components: registration with the form, the timer's switching, mnemonics,
// clicks, and which radio button the Tab key reaches.
#include "ui/Forms.h"
#include "base/Text.h"

// Ties components to their form and turns presses into handler calls. A drawn component is on the
// form's paint list from construction to destruction, and a timer holds a form timer only while it
// runs. Clicks go through the form's Invoke, so none starts a handler while another waits.
TControl::~TControl() = default;

TGraphicControl::TGraphicControl(TForm& owner, TBounds bounds) : TControl(owner, bounds)
{
    owner.AddGraphic(this);
}

TGraphicControl::~TGraphicControl()
{
    owner_.RemoveGraphic(this);
}

TTimer::TTimer(TForm& owner, const TTimerDesign& design) : owner_(owner), intervalMs_(design.intervalMs)
{
    SetEnabled(design.enabled);
}

TTimer::~TTimer()
{
    SetEnabled(false);
}

void TTimer::SetEnabled(bool enabled)
{
    // A nonzero id_ means running, so a repeated call neither registers a second timer nor removes
    // one twice.
    if (enabled && id_ == 0) {
        id_ = owner_.AddTimer(this, intervalMs_);
    } else if (!enabled && id_ != 0) {
        owner_.RemoveTimer(id_);
        id_ = 0;
    }
}

char MnemonicOf(const std::string& caption)
{
    // Stops before the last character, so a final "&" marks nothing and an empty caption is never
    // indexed. "A && &B" skips the pair and gives 'B'.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (caption[i + 1] != '&') {
                return caption[i + 1];
            }
            ++i;
        }
    }
    return 0;
}

void TButton::Click()
{
    owner_.Invoke(OnClick);
}

void TCheckBox::Click()
{
    owner_.Invoke(OnClick);
}

bool TRadioButton::IsTabStop() const
{
    return Checked() || !owner_.HasCheckedRadioButton();
}

std::string OneLinePaste(const std::string& text)
{
    return text.substr(0, FindLineBreak(text, 0));
}

std::string MultiLinePaste(const std::string& text, const char* lineBreak)
{
    return ReplaceLineBreaks(text, lineBreak);
}

void TMemo::AppendOnNewRow(const std::string& text)
{
    std::string now = Text();
    std::string lineBreak = LineBreak;
    // An empty box or one ending in a break already offers a fresh row; another break would leave
    // a blank one.
    bool endsRow = now.empty() || (now.size() >= lineBreak.size() && now.compare(now.size() - lineBreak.size(), lineBreak.size(), lineBreak) == 0);
    SetFocus();
    AppendText(endsRow ? text : lineBreak + text);
}
