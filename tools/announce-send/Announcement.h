// What announce-send sends: the PIN and the announce command, from its options and standard input,
// by the window's text rule.
#pragma once

#include "Options.h"

#include <functional>
#include <optional>
#include <string>

struct Announcement {
    std::string pin;      // as given (UTF-8), checked as the PIN line takes it
    std::string command;  // the service's bytes
};

// Reads standard input where the message or the PIN comes from it, finds the PIN and composes the
// command; Usage for what cannot be sent or read. `stopped` is asked while standard input is read:
// when it says so, nothing is composed (none returned).
std::optional<Announcement> ComposeAnnouncement(const Options& options, const std::function<bool()>& stopped);
