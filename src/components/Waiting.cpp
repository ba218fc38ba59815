// The rules of waiting inside a handler, the same on every platform: the operation a handler runs as,
// the busy pointer half a second after the press, what input does meanwhile, and the cancel. Each
// backend's Waiting.cpp gives one turn of the wait and sorts the input that comes.
#include "Forms.h"
#include "Socket.h"

#include <algorithm>
#include <exception>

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
