// Reading the saved PIN, for the window and for the command-line sender.
#include "SavedPin.h"

#include "components/DataProtection.h"

const char SettingsKey[] = "\\Software\\quorvel\\HalvaneAnnouncer";

TStoredPin ReadStoredPin(const TRegistry& registry)
{
    TStoredPin stored;
    switch (registry.GetDataType("PIN")) {
    case TRegDataType::String:
    case TRegDataType::ExpandString:
        stored.plain = true;
        stored.text = registry.ReadString("PIN");
        break;
    case TRegDataType::Binary:
        stored.data = registry.ReadBinaryData("PIN");
        break;
    case TRegDataType::Missing:
        break;
    case TRegDataType::Integer:
    case TRegDataType::Other:
        stored.otherType = true;
        break;
    }
    return stored;
}

std::optional<std::string> LoadSavedPin()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::CurrentUser);
    if (!registry.OpenKey(SettingsKey, false)) {
        return std::nullopt;
    }
    TStoredPin stored = ReadStoredPin(registry);
    if (stored.plain) {
        return stored.text;
    }
    TUnprotected read = UnprotectForCurrentUser(stored.data);
    return read.outcome == TUnprotected::Text ? read.text : std::string();
}
