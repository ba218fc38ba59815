// The saved PIN on its way into the PIN box.
#include "PinReading.h"

#include "components/Forms.h"
#include "settings/SavedPin.h"

void TPinReading::Start(const TRegistry& registry, TEdit& box)
{
    TStoredPin stored = ReadStoredPin(registry);
    if (stored.plain) {
        box.SetText(stored.text);
        state_ = State::Read;
        return;
    }
    state_ = State::Reading;
    request_ = UnprotectLater(stored.data, [this, &box](const TUnprotected& read) {
        Guarded([&] {
            switch (read.outcome) {
            case TUnprotected::Text:
                if (!box.Modified()) {
                    box.SetText(read.text);
                }
                state_ = State::Read;
                break;
            case TUnprotected::Nothing:
                state_ = State::NoneSaved;
                break;
            case TUnprotected::Failed:
                state_ = State::Unreadable;
                break;
            }
        });
    });
}

bool TPinReading::KeepsSavedPin(const TEdit& box)
{
    request_.reset();
    return (state_ == State::Reading || state_ == State::Unreadable) && !box.Modified();
}
