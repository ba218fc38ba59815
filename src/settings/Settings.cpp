// Loading and saving the window's settings: host, PIN (protected for the current user), duration
// and position, in one key of the current user's registry.
#include "SavedPin.h"

#include "components/DataProtection.h"
#include "window/Announcer.h"

#include <stdexcept>

namespace {

std::vector<std::uint8_t> ProtectedPin(const std::string& pin)
{
    try {
        return ProtectForCurrentUser(pin);
    } catch (const std::exception&) {
        // Never fall back to storing it in the clear.
        throw std::runtime_error(FailedToSetData("PIN"));
    }
}

}  // namespace

void TForm1::LoadSettings()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::CurrentUser);
    if (!registry.OpenKey(SettingsKey, false)) {
        return;
    }
    txtHost.SetText(registry.ReadString("Host"));
    txtPin.SetText(ReadSavedPin(registry));
    txtDuration.SetText(registry.ReadString("Duration"));
    SetTop(registry.ReadInteger("Top"));
    SetLeft(registry.ReadInteger("Left"));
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
    registry.WriteBinaryData("PIN", ProtectedPin(txtPin.Text()));
    registry.WriteString("Duration", txtDuration.Text());
    registry.WriteInteger("Top", Top());
    registry.WriteInteger("Left", Left());
    registry.CloseKey();
}
