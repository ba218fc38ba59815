// The rules of waiting inside a handler, the same on every platform: the operation a handler runs as,
// the busy pointer half a second after the press, what input does meanwhile and after, and the cancel.
// Each backend's Waiting.cpp gives one turn of the wait, sorts the input that comes and replays it.
#include "ui/Forms.h"
#include "net/Socket.h"
#include "base/Text.h"
#include "ui/Controls.h"

#include <algorithm>
#include <iterator>
#include <exception>

TApplication::Operation::Operation(TApplication& application)
    : application_(application), outermost_(!application.inOperation_), exceptions_(std::uncaught_exceptions())
{
    if (outermost_) {
        scope_.emplace();
        application.inOperation_ = true;
        application.cancelled_ = false;
        // Input held from here on is told from the press that started this handler, if one did; or,
        // when that press was replayed and held input is still to come after it, from the last of that.
        TPressId press = application.CurrentPress();
        application.startedByPress_ = press.kind != TPressId::None;
        if (!application.HoldsInput()) {
            application.pressBefore_ = press;
            application.typedSincePress_ = !application.startedByPress_;
            application.clickDropped_ = false;
        }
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
    a.ReleaseHeldInput(failed || a.cancelled_, closing);
    a.cancelled_ = false;
    if (closing) {
        a.quitAfterOperation_ = false;
        a.QuitLoop();
    }
}

net::WaitResult TApplication::Wait(const net::Waitable* what, std::size_t count, net::Deadline deadline)
{
    if (!mainForm_ || waiting_) {
        return net::BlockingWait(what, count, deadline);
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
        if (WaitOnce(what, count, busy_ ? deadline : std::min(deadline, busyAt))) {
            return net::WaitResult::Ready;
        }
    }
}

TWaitAction TApplication::WhileWaiting(const TWaitEvent& event)
{
    // The same press twice (a double click, Enter held or pressed twice) is one press; any other key,
    // a different press among them, is kept for where it lands once the handler is over.
    bool repeated = event.pressesButton && !typedSincePress_ && event.id == pressBefore_;
    switch (event.input) {
    case TWaitInput::Escape: return TWaitAction::Cancel;
    case TWaitInput::CloseRequest: return TWaitAction::Close;
    case TWaitInput::Key:
        if (repeated) {
            return TWaitAction::Drop;
        }
        if (heldKeys_ >= MaxHeldKeys) {
            return TWaitAction::Refuse;
        }
        ++heldKeys_;
        if (event.pressesButton) {
            pressBefore_ = event.id;
            typedSincePress_ = false;
        } else if (!event.modifierKey) {
            typedSincePress_ = true;
        }
        return TWaitAction::Hold;
    case TWaitInput::KeyRelease: return TWaitAction::Hold;
    case TWaitInput::Click:
        // A press of Send after typing is a Send of its own; other clicks count only in the first half
        // second, before the pointer shows that the window is busy.
        clickDropped_ = repeated || (!event.pressesButton && busy_);
        if (clickDropped_) {
            return TWaitAction::Drop;
        }
        if (event.pressesButton) {
            pressBefore_ = event.id;
            typedSincePress_ = false;
        }
        return TWaitAction::Hold;
    case TWaitInput::ClickRelease: return clickDropped_ ? TWaitAction::Drop : TWaitAction::Hold;
    case TWaitInput::Other: break;
    }
    return TWaitAction::Handle;
}

TReplayAction TApplication::Replaying(const TWaitEvent& event)
{
    switch (event.input) {
    case TWaitInput::Key:
        heldKeys_ = std::max(0, heldKeys_ - 1);
        break;
    case TWaitInput::Click:
        replayClickDropped_ = event.pressesButton && !replayTypedSincePress_;
        if (replayClickDropped_) {
            return TReplayAction::Drop;
        }
        break;
    case TWaitInput::ClickRelease: return replayClickDropped_ ? TReplayAction::Drop : TReplayAction::Deliver;
    default: return TReplayAction::Deliver;
    }
    if (event.pressesButton) {
        // Where it lands now it presses Send: a Send of what was typed since the press before, or,
        // with nothing typed, that press again.
        if (!replayTypedSincePress_) {
            return TReplayAction::Drop;
        }
        replayTypedSincePress_ = false;
    } else if (event.input == TWaitInput::Key && !event.modifierKey) {
        replayTypedSincePress_ = true;
    }
    return TReplayAction::Deliver;
}

TApplication::ReplayTurn::ReplayTurn(TApplication& application)
    : application_(application), taken_(!application.replaying_ && !application.inOperation_ && application.mainForm_)
{
    if (taken_) {
        application_.replaying_ = true;
    }
}

TApplication::ReplayTurn::~ReplayTurn()
{
    if (taken_) {
        application_.replaying_ = false;
    }
}

void TApplication::ReleaseHeldInput(bool failed, bool closing)
{
    if (closing || failed) {
        std::vector<TTypedKey> keys = TakeHeldKeys();
        heldKeys_ = 0;
        TMemo* box = mainForm_ ? mainForm_->TypeAheadBox() : nullptr;
        if (closing || !box) {
            return;
        }
        std::string text = TypedText(keys, LineBreak);
        if (!text.empty()) {
            box->AppendOnNewRow(text);
        }
        return;
    }
    // The replay starts from the press this handler ran for, if it was one.
    replayTypedSincePress_ = !startedByPress_;
    replayClickDropped_ = false;
    if (!ScheduleReplay()) {
        heldKeys_ = 0;
    }
}

std::string TypedText(const std::vector<TTypedKey>& keys, const std::string& lineBreak)
{
    // What each key or paste added, so that Backspace takes back one key's text whatever its encoding,
    // and an undo the last thing put in.
    struct Piece {
        std::string text;
        bool inserted;
    };
    std::vector<Piece> pieces, undone;
    auto isBreak = [&](const Piece& p) { return !p.inserted && p.text == lineBreak; };
    auto breakLine = [&] {
        if (!pieces.empty() && !isBreak(pieces.back())) {
            pieces.push_back(Piece{lineBreak, false});
        }
    };
    for (const TTypedKey& key : keys) {
        const TKeyStroke& s = key.stroke;
        bool plain = !s.control && !s.alt;
        if (key.undo) {
            // As the box's own undo: the last paste, or the keys typed since it or since the row
            // began; a second undo straight after puts them back.
            if (!undone.empty()) {
                pieces.insert(pieces.end(), undone.begin(), undone.end());
                undone.clear();
            } else if (!pieces.empty() && pieces.back().inserted) {
                undone.push_back(pieces.back());
                pieces.pop_back();
            } else {
                auto from = pieces.end();
                while (from != pieces.begin() && !std::prev(from)->inserted && !isBreak(*std::prev(from))) {
                    --from;
                }
                undone.assign(from, pieces.end());
                pieces.erase(from, pieces.end());
            }
            continue;
        }
        undone.clear();
        if (key.inserted) {
            std::string text = MultiLinePaste(key.text, lineBreak.c_str());
            if (!text.empty()) {
                pieces.push_back(Piece{std::move(text), true});
            }
            continue;
        }
        // A letter or Space that pressed Send where it was typed (on the button) is text where the
        // operator meant it; Enter, Alt+S and a click start the next message on a row of its own.
        if ((s.key == TKey::Return && plain) || (key.press && !(plain && s.character != 0))) {
            breakLine();
        } else if (s.character == '\b' && plain) {
            if (!pieces.empty()) {
                pieces.pop_back();
            }
        } else if (plain && !key.text.empty() && static_cast<unsigned char>(key.text[0]) >= 0x20 && key.text != "\x7f") {
            pieces.push_back(Piece{key.text, false});
        }
    }
    while (!pieces.empty() && isBreak(pieces.back())) {
        pieces.pop_back();
    }
    std::string text;
    for (const Piece& piece : pieces) {
        text += piece.text;
    }
    return text;
}

void TApplication::KeepAlive()
{
    if (!mainForm_ || !inOperation_ || waiting_) {
        return;
    }
    // One turn of a wait for nothing, ending at once: what came is handled by the waiting rules.
    waiting_ = true;
    struct Done {
        bool& waiting;
        ~Done() { waiting = false; }
    } done{waiting_};
    if (!busy_ && net::Clock::now() >= net::OperationStart() + BusyDelay) {
        busy_ = true;
        ShowBusy(true);
    }
    net::Waitable nothing = net::Never();
    WaitOnce(&nothing, 1, net::Clock::now());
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
