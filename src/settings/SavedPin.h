// The PIN as the window saves it: protected for the current user in the settings key.
#pragma once

#include "components/Registry.h"

#include <optional>
#include <string>

extern const char SettingsKey[];

// The "PIN" value of the open settings key: protected data unprotected, a plain string (as older
// settings hold it) as it is. Anything else, or data this account cannot unprotect, gives an empty
// PIN rather than an error: the operator types it again.
std::string ReadSavedPin(const TRegistry& registry);

// The PIN saved for the current user, read on its own; nothing when no settings are saved.
std::optional<std::string> LoadSavedPin();
