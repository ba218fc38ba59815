// The portable part of the form and the application object: handlers run guarded as operations, the
// rules of waiting inside one, the dialog keys, and the main form's end.
#include "Forms.h"

#include <algorithm>
#include <cctype>
#include <exception>

TApplication Application;

void TForm::Invoke(const TNotifyEvent& handler)
{
    if (!handler || Application.Waiting()) {
        return;
    }
    Guarded([&] {
        TApplication::Operation operation(Application);
        handler();
    });
}

void TForm::DoDestroy()
{
    if (destroyHandled_) {
        return;
    }
    destroyHandled_ = true;
    if (OnDestroy) {
        Guarded([&] {
            TApplication::Operation operation(Application);
            OnDestroy();
        });
    }
}

TApplication::Operation::Operation(TApplication& application)
    : application_(application), outermost_(!application.inOperation_), exceptions_(std::uncaught_exceptions())
{
    if (outermost_) {
        scope_.emplace();
        application.inOperation_ = true;
        application.cancelled_ = false;
    }
}

TApplication::Operation::~Operation()
{
    if (!outermost_) {
        return;
    }
    TApplication& a = application_;
    a.inOperation_ = false;
    if (a.busy_) {
        a.busy_ = false;
        a.ShowBusy(false);
    }
    bool failed = std::uncaught_exceptions() > exceptions_;
    bool closing = a.quitAfterOperation_;
    a.ReleaseHeldInput(!(failed || a.cancelled_ || closing));
    a.cancelled_ = false;
    if (closing) {
        a.quitAfterOperation_ = false;
        a.QuitLoop();
    }
}

net::WaitResult TApplication::Wait(const net::Waitable& what, net::Deadline deadline)
{
    if (!mainForm_ || waiting_) {
        return net::BlockingWait(what, deadline);
    }
    Operation operation(*this);  // a wait outside any handler is an operation of its own
    waiting_ = true;
    struct Done {
        bool& waiting;
        ~Done() { waiting = false; }
    } done{waiting_};
    const net::Deadline busyAt = net::OperationStart() + BusyDelay;
    for (;;) {
        if (cancelled_) {
            return net::WaitResult::Cancelled;
        }
        auto now = net::Clock::now();
        if (!busy_ && now >= busyAt) {
            busy_ = true;
            ShowBusy(true);
        }
        if (now >= deadline) {
            return net::WaitResult::TimedOut;
        }
        if (WaitOnce(what, busy_ ? deadline : std::min(deadline, busyAt))) {
            return net::WaitResult::Ready;
        }
    }
}

TWaitAction TApplication::WhileWaiting(TWaitInput input) const
{
    switch (input) {
    case TWaitInput::Escape: return TWaitAction::Cancel;
    case TWaitInput::CloseRequest: return TWaitAction::Close;
    case TWaitInput::ButtonPress: return TWaitAction::Drop;
    case TWaitInput::KeyOrClick: return busy_ ? TWaitAction::Drop : TWaitAction::Hold;
    case TWaitInput::Other: break;
    }
    return TWaitAction::Handle;
}

void TApplication::KeepAlive()
{
    if (!mainForm_ || !inOperation_ || waiting_) {
        return;
    }
    // One turn of a wait for nothing, ending at once: what came is handled by the waiting rules.
    if (!keepAliveOn_) {
        keepAliveOn_ = std::make_unique<net::Wakeup>();
    }
    waiting_ = true;
    struct Done {
        bool& waiting;
        ~Done() { waiting = false; }
    } done{waiting_};
    if (!busy_ && net::Clock::now() >= net::OperationStart() + BusyDelay) {
        busy_ = true;
        ShowBusy(true);
    }
    WaitOnce(keepAliveOn_->Get(), net::Clock::now());
    if (cancelled_) {
        throw EAbort();
    }
}

void TApplication::CancelWait() noexcept
{
    if (inOperation_) {
        cancelled_ = true;
    }
}

void TApplication::EndSession()
{
    if (!mainForm_) {
        return;
    }
    if (inOperation_) {
        mainForm_->Hide();
        mainForm_->DoDestroy();
        Terminate();
        return;
    }
    DestroyMainForm();
    QuitLoop();
}

void TApplication::Terminate()
{
    if (inOperation_) {
        cancelled_ = true;
        quitAfterOperation_ = true;
        return;
    }
    QuitLoop();
}

void TApplication::DestroyMainForm()
{
    if (!mainForm_) {
        return;
    }
    mainForm_->Hide();
    mainForm_->DoDestroy();
    net::SetWaiter(nullptr);
    mainForm_.reset();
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
        bool reachable = c->IsTabStop() || (byArrow && dynamic_cast<TRadioButton*>(c) != nullptr);
        if (reachable && c->CanFocus()) {
            order.push_back(c);
        }
    }
    if (order.empty()) {
        return nullptr;
    }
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
    int next = forward ? (present ? i + 1 : i) : i - 1;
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
        if (TWinControl* next = NextInTabOrder(focused, !stroke.shift, false)) {
            next->SetFocus();
        }
        return true;
    case TKey::Return:
        if (!plain || (focused && focused->WantsReturns())) {
            return false;
        }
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
    auto upper = [](unsigned ch) { return std::toupper(static_cast<unsigned char>(ch)); };
    return FindButton([&](const TButton& b) {
        return b.Mnemonic() != 0 && upper(static_cast<unsigned char>(b.Mnemonic())) == upper(stroke.character);
    });
}

bool TForm::PressesButton(const TKeyStroke& stroke) const
{
    bool plain = !stroke.shift && !stroke.control && !stroke.alt;
    return ButtonFor(stroke) != nullptr ||
           (plain && stroke.character == ' ' && dynamic_cast<TButton*>(ActiveControl()) != nullptr);
}

bool TForm::IsButton(NativeHandle handle) const
{
    return dynamic_cast<TButton*>(ControlOf(handle)) != nullptr;
}
