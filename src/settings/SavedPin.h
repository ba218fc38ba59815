// Where the window's settings are kept, and the PIN among them: protected for the current user, or as
// plain text where older settings hold it. Shared by the window and the command-line sender.
#pragma once

#include "store/Registry.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

extern const char SettingsKey[];

// The "PIN" value of the settings key, as stored (none when the key is not open).
struct TStoredPin {
    bool plain = false;              // plain text (older settings): `text`
    std::string text;
    std::vector<std::uint8_t> data;  // otherwise its protected form; empty when missing or of another type
    bool otherType = false;          // a value is there, of a type no PIN is stored as
};
TStoredPin ReadStoredPin(const TRegistry& registry);

// The PIN saved for the current user, read on its own (waiting for the keyring, within its bounds).
struct TSavedPin {
    std::optional<std::string> pin;  // none when none is saved
    bool unreadable = false;         // one is saved but cannot be read: a locked, stopped or absent
                                     // keyring, another account's data, a value of another type
};
TSavedPin LoadSavedPin();
