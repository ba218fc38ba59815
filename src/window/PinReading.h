// The saved PIN on its way into the PIN box: at once, or when the keyring answers (the window does not
// wait for it). Until it has arrived, or is known not to exist, the saved PIN is neither sent as an
// empty PIN line nor replaced at close, unless the operator typed one.
#pragma once

#include "ui/Controls.h"
#include "store/DataProtection.h"
#include "store/Registry.h"

#include <memory>

class TPinReading {
public:
    // Starts reading the "PIN" value of the settings key (or, where the key did not open, whatever the
    // system keeps for it) into `box`, which must outlive this reading. If the operator types into the
    // box before the keyring answers, the answer is dropped.
    void Start(const TRegistry& registry, TEdit& box);
    // Whether a saved PIN may exist that has not reached the box (its reading never started, is still
    // under way, or failed) while the operator has typed none: such a PIN is not to be replaced, and a
    // PIN line is not to be sent in its place.
    bool Missing(const TEdit& box) const;
    // At close: ends a reading still under way (its answer no longer matters).
    void Stop();

private:
    enum class State { NotRead, Reading, Read, NoneSaved, Unreadable };
    State state_ = State::NotRead;
    std::unique_ptr<TUnprotectRequest> request_;
};
