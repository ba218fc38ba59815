// Reading the saved PIN, for the window and for the command-line sender.
#include "SavedPin.h"

#include "components/DataProtection.h"

const char SettingsKey[] = "\\Software\\quorvel\\HalvaneAnnouncer";

std::string ReadSavedPin(const TRegistry& registry)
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

std::optional<std::string> LoadSavedPin()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::CurrentUser);
    if (!registry.OpenKey(SettingsKey, false)) {
        return std::nullopt;
    }
    return ReadSavedPin(registry);
}
