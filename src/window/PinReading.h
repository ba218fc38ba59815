// The saved PIN on its way into the PIN box: at once, or when the keyring answers (the window does not
// wait for it). A saved PIN that is still unread or could not be read is replaced at close only by
// one the operator typed.
#pragma once

#include "components/Controls.h"
#include "components/DataProtection.h"
#include "components/Registry.h"

#include <memory>

class TPinReading {
public:
    // Starts reading the "PIN" value of the open settings key into `box`, which must outlive this
    // reading. If the operator types into the box before the keyring answers, the answer is dropped.
    void Start(const TRegistry& registry, TEdit& box);
    // At close: ends a reading still under way, and tells whether the saved PIN is to stay as it is
    // (it could not be read, and the operator has not typed a new one).
    bool KeepsSavedPin(const TEdit& box);

private:
    enum class State { NoneSaved, Reading, Read, Unreadable };
    State state_ = State::NoneSaved;
    std::unique_ptr<TUnprotectRequest> request_;
};
