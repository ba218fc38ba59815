// Per-user data protection: data that only the current user account on this machine can read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The protected form of `text`; throws std::runtime_error when the system cannot protect it (on Linux
// also when the keyring gives no sign of life for 5 s; an unlock prompt it shows is waited for).
std::vector<std::uint8_t> ProtectForCurrentUser(const std::string& text);

// How long the program has to save what it can once the session ends (a signal, a logout).
constexpr std::chrono::seconds SessionEndGrace{5};

// The session is ending: from now on every wait for the system's secret store (the Linux keyring,
// its unlock prompt included) ends by `deadline`, one under way too. On Linux a signal that ends the
// session (SIGTERM, SIGHUP, SIGINT) during such a wait sets it SessionEndGrace ahead by itself.
void LimitSecretStoreWaits(std::chrono::steady_clock::time_point deadline);

// What the operator can do when the saved PIN could not be read: a sentence for the error box.
extern const char UnreadPinAdvice[];

// What reading protected data back gave.
struct TUnprotected {
    enum Outcome {
        Text,     // the text, in `text`
        Nothing,  // nothing is kept: no data, or (Linux) no secret in the keyring
        Failed,   // something is kept but could not be read: damaged, another account's, a locked or
                  // silent keyring, an unlock prompt refused
    } outcome;
    std::string text;
};

// The text back, waiting for it (on Linux at most as long as ProtectForCurrentUser does).
TUnprotected UnprotectForCurrentUser(const std::vector<std::uint8_t>& data);

// A reading under way; destroying it cancels it, and its `done` never runs then.
class TUnprotectRequest {
public:
    virtual ~TUnprotectRequest() = default;
};

// Reads protected data back without holding up the caller: `done` runs on the UI thread with the
// result, at once where the system answers at once (Windows: then nullptr is returned), otherwise
// when it answers, as the program's event loop runs (the Linux keyring, after an unlock prompt if it
// shows one). On Linux the keyring is asked even for damaged or missing data, since it keeps the
// secret itself.
std::unique_ptr<TUnprotectRequest> UnprotectLater(const std::vector<std::uint8_t>& data,
                                                  std::function<void(const TUnprotected&)> done);
