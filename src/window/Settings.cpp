// Loading and saving the window's settings: host, PIN (protected for the current user), duration
// and position, in one key of the current user's registry.
#include "Announcer.h"

#include "store/DataProtection.h"
#include "settings/SavedPin.h"

#include <stdexcept>

namespace {

// Nothing when the system cannot protect it: the PIN is then not saved, never in the clear.
std::optional<std::vector<std::uint8_t>> ProtectedPin(const std::string& pin)
{
    try {
        return ProtectForCurrentUser(pin);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void TForm1::LoadSettings()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::CurrentUser);
    if (!registry.OpenKey(SettingsKey, false)) {
        // No settings; but where the system keeps the PIN itself (the keyring), it may still have it.
        SavedPinReading.Start(registry, txtPin);
        return;
    }
    txtHost.SetText(registry.ReadString("Host"));
    SavedPinReading.Start(registry, txtPin);
    txtDuration.SetText(registry.ReadString("Duration"));
    // Where the desktop places windows itself (Wayland), the saved place is neither read nor changed:
    // it stays for the next session that has one. Settings first saved there hold the other values and
    // neither of these, and the window opens where a first run opens; one without the other, or
    // neither in settings that lack the rest too (an emptied or damaged file), is reported.
    auto saved = [&](const char* name) { return registry.GetDataType(name) != TRegDataType::Missing; };
    bool noPlaceSaved = PositionMayBeUnsaved() && !saved("Top") && !saved("Left") && saved("Host") && saved("Duration");
    if (HasPosition() && !noPlaceSaved) {
        SetTop(registry.ReadInteger("Top"));
        SetLeft(registry.ReadInteger("Left"));
    }
    registry.CloseKey();
}

void TForm1::SaveSettings()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::CurrentUser);
    if (!registry.OpenKey(SettingsKey, true)) {
        return;
    }
    registry.WriteString("Host", txtHost.Text());
    // A saved PIN that has not reached its box (unread, unreadable, or never read because a value
    // before it was damaged) is replaced only by one the operator typed. A PIN that cannot be
    // protected costs only the PIN: the rest is still saved, then reported.
    bool keepSavedPin = SavedPinReading.Missing(txtPin);
    SavedPinReading.Stop();
    std::optional<std::vector<std::uint8_t>> pin;
    if (!keepSavedPin) {
        pin = ProtectedPin(txtPin.Text());
        if (pin) {
            registry.WriteBinaryData("PIN", *pin);
        }
    }
    registry.WriteString("Duration", txtDuration.Text());
    if (HasPosition()) {
        registry.WriteInteger("Top", Top());
        registry.WriteInteger("Left", Left());
    }
    registry.CloseKey();
    // Worth a word only when the operator typed a PIN that is now lost; an untouched one is still
    // where it was (or there was none).
    if (!keepSavedPin && !pin && txtPin.Modified()) {
        throw std::runtime_error(FailedToSetData("PIN"));
    }
}
