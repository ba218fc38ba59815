// The portable part of the form and the application object: handlers run guarded as operations, the
// rules of waiting inside one, and the main form's end. The dialog keys are DialogKeys.cpp.
#include "Forms.h"

#include <algorithm>
#include <cctype>
#include <exception>

// Treats each handler run as an operation, during which waits keep the window responsive under
// restricted input rules. The outermost Operation sets and clears the shared flags; nested ones
// leave them alone. Wait and KeepAlive turn the event loop through WaitOnce, and cancelling or
// quitting only sets flags that they and the Operation's end act on. Ending the program inside a
// handler is thus put off until that handler has unwound.
TApplication Application;

void TForm::Invoke(const TNotifyEvent& handler)
{
    if (!handler || Application.Waiting()) {
        return;
    }
    // The operation lies inside the guard, so its destructor sees a handler's exception still in
    // flight and ends the busy state before the guard deals with the error.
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
    // Set before the handler runs, so OnDestroy runs once even though EndSession and
    // DestroyMainForm can both come here.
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
    // Compared with the count at the start, so an operation begun during another exception's
    // unwinding is not taken as failed.
    bool failed = std::uncaught_exceptions() > exceptions_;
    bool closing = a.quitAfterOperation_;
    // Passes true only if the operation neither failed, was cancelled nor is closing the program.
    a.ReleaseHeldInput(!(failed || a.cancelled_ || closing));
    a.cancelled_ = false;
    if (closing) {
        a.quitAfterOperation_ = false;
        a.QuitLoop();
    }
}

net::WaitResult TApplication::Wait(const net::Waitable& what, net::Deadline deadline)
{
    // Without a form, or inside another wait, no events are handled: the call simply blocks.
    if (!mainForm_ || waiting_) {
        return net::BlockingWait(what, deadline);
    }
    Operation operation(*this);  // a wait outside any handler is an operation of its own
    // `done` is destroyed before `operation`, so waiting_ is false again when the held input is
    // released.
    waiting_ = true;
    struct Done {
        bool& waiting;
        ~Done() { waiting = false; }
    } done{waiting_};
    const net::Deadline busyAt = net::OperationStart() + BusyDelay;
    for (;;) {
        // Checked before the deadline, so a cancel wins over a timeout. The flag lasts until the
        // outermost operation ends, so later waits in it return Cancelled too.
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
        // Until the busy state shows, the wait is cut at busyAt: if that is 1 s away and the
        // deadline 5 s, it returns after 1 s at the latest, shows the state and waits on.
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
    // Held only until the busy state shows; from then on keys and clicks are discarded.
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
    // Long work without waits has no result to check, so a cancel leaves it by exception.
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
    // Handlers may still be running on the form's behalf, so it is hidden and its OnDestroy run,
    // but it is not freed here.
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
        // Makes waits in the running operation end early; the outermost Operation's destructor
        // then quits the loop.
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
    // Removed after OnDestroy has run and before the form is freed.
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
    // Removes every entry equal to the pointer; one that is not listed changes nothing.
    controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
}
