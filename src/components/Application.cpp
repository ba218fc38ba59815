// The portable part of the form and the application object: handlers run guarded, and the main
// form's end.
#include "Forms.h"

#include <algorithm>

// Runs the form's handlers through Guarded, takes the main form down in a fixed order and keeps
// the form's lists of components. The lists hold plain pointers that the form does not own, so a
// component has to be removed before it dies. NextInTabOrder works out focus movement from the
// control list at each call, so changes in visibility or enabling count at once.
TApplication Application;

void TForm::Invoke(const TNotifyEvent& handler)
{
    if (handler) {
        Guarded(handler);
    }
}

void TApplication::DestroyMainForm()
{
    if (!mainForm_) {
        return;
    }
    mainForm_->Hide();
    mainForm_->DoDestroy();
    mainForm_.reset();
    // Called once the form is gone, then emptied so that it runs only once.
    if (forgetForm_) {
        forgetForm_();
        forgetForm_ = nullptr;
    }
}

void TApplication::ShowException(const std::exception& error)
{
    ShowErrorText(error.what());
}

void TForm::AddGraphic(const TGraphicControl* control)
{
    graphics_.push_back(control);
}

void TForm::RemoveGraphic(const TGraphicControl* control)
{
    graphics_.erase(std::remove(graphics_.begin(), graphics_.end(), control), graphics_.end());
}

void TForm::AddWinControl(TWinControl* control)
{
    controls_.push_back(control);
}

void TForm::RemoveWinControl(TWinControl* control)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}

TWinControl* TForm::NextInTabOrder(TWinControl* from, bool forward, bool byArrow) const
{
    std::vector<TWinControl*> order;
    for (TWinControl* c : controls_) {
        // Arrow keys also reach radio buttons that are no tab stop at the moment.
        bool reachable = c->IsTabStop() || (byArrow && dynamic_cast<TRadioButton*>(c) != nullptr);
        if (reachable && c->CanFocus()) {
            order.push_back(c);
        }
    }
    if (order.empty()) {
        return nullptr;
    }
    // Stable, so controls with equal tab orders keep the order in which they were added.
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
    // With orders 1, 4, 7 and an absent `from` of order 5, i is 2: forward picks 7, backward picks
    // 4.
    int next = forward ? (present ? i + 1 : i) : i - 1;
    // Wraps at both ends: going back from the first of three gives -1, which becomes 2.
    return order[static_cast<std::size_t>((next % n + n) % n)];
}
