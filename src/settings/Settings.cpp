// Loading and saving the window's settings: host, PIN (protected for the current user), duration
// and position, in one key of the current user's registry.
#include "components/DataProtection.h"
#include "components/Registry.h"
#include "window/Announcer.h"

#include <stdexcept>

namespace {

const char SettingsKey[] = "\\Software\\quorvel\\HalvaneAnnouncer";

// Protected data is unprotected; a plain string, as older settings hold it, is taken as it is (the
// next save protects it). Anything else, or data this account cannot unprotect, gives no PIN rather
// than an error: the operator types it again.
std::string ReadPin(const TRegistry& registry)
{
    switch (registry.GetDataType("PIN")) {
    case TRegDataType::Binary:
        return UnprotectForCurrentUser(registry.ReadBinaryData("PIN")).value_or(std::string());
    case TRegDataType::String:
    case TRegDataType::ExpandString:
        return registry.ReadString("PIN");
    default:
        return std::string();
    }
}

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
    txtPin.SetText(ReadPin(registry));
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
