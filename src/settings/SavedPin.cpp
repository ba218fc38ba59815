// Reading the saved PIN, for the window and for the command-line sender.
#include "SavedPin.h"

#include "store/DataProtection.h"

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

TSavedPin LoadSavedPin()
{
    TRegistry registry;
    registry.SetRootKey(TRootKey::CurrentUser);
    // Without settings too: where the system keeps the PIN itself (the keyring), it may still have it.
    registry.OpenKey(SettingsKey, false);
    TStoredPin stored = ReadStoredPin(registry);
    if (stored.plain) {
        return TSavedPin{stored.text, false};
    }
    TUnprotected read = UnprotectForCurrentUser(stored.data);
    switch (read.outcome) {
    case TUnprotected::Text: return TSavedPin{read.text, false};
    case TUnprotected::Nothing: return TSavedPin{std::nullopt, stored.otherType};
    case TUnprotected::Failed: break;
    }
    return TSavedPin{std::nullopt, true};
}
