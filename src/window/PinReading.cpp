// The saved PIN on its way into the PIN box.
#include "PinReading.h"

#include "ui/Forms.h"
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
    // A value of another type is something stored that cannot be read; where the system keeps the
    // secret itself (the Linux keyring), the system may still have it.
    const State nothingMeans = stored.otherType ? State::Unreadable : State::NoneSaved;
    request_ = UnprotectLater(stored.data, [this, &box, nothingMeans](const TUnprotected& read) {
        Guarded([&] {
            switch (read.outcome) {
            case TUnprotected::Text:
                if (!box.Modified()) {
                    box.SetText(read.text);
                }
                state_ = State::Read;
                break;
            case TUnprotected::Nothing:
                state_ = nothingMeans;
                break;
            case TUnprotected::Failed:
                state_ = State::Unreadable;
                break;
            }
        });
    });
}

bool TPinReading::Missing(const TEdit& box) const
{
    return (state_ == State::NotRead || state_ == State::Reading || state_ == State::Unreadable) && !box.Modified();
}

void TPinReading::Stop()
{
    request_.reset();
}
