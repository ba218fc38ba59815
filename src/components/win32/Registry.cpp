// Win32 backend of the registry accessor: keys opened and closed, values read and written raw.
#include "../Registry.h"

#include <windows.h>

#include <stdexcept>

namespace {

// Keeps at most one registry key open under the current user's root and moves values through it as
// a type and raw bytes. OpenKey comes before reading or writing; without an open key a read
// returns false and a write throws. Opening another key, changing the root or destroying the
// object closes the one held.
HKEY Key(void* key)
{
    return static_cast<HKEY>(key);
}

}  // namespace

TRegistry::TRegistry() : root_(HKEY_CURRENT_USER) {}

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(TRootKey)
{
    CloseKey();
    root_ = HKEY_CURRENT_USER;
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate)
{
    CloseKey();
    // Key paths are relative to the root, so one leading backslash goes: "\Software\X" becomes
    // "Software\X".
    std::string relative = !path.empty() && path[0] == '\\' ? path.substr(1) : path;
    HKEY opened = nullptr;
    LONG status = canCreate ? RegCreateKeyExA(Key(root_), relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                            : RegOpenKeyExA(Key(root_), relative.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (status != ERROR_SUCCESS) {
        // The key held before is closed by now, so a failed open leaves none open.
        return false;
    }
    key_ = opened;
    return true;
}

void TRegistry::CloseKey()
{
    if (key_) {
        RegCloseKey(Key(key_));
        key_ = nullptr;
    }
}

bool TRegistry::ReadValue(const std::string& name, std::uint32_t& type, std::string& data) const
{
    // The size first, then the data; a value that grows in between is read again.
    for (int attempt = 0; key_ && attempt < 3; ++attempt) {
        DWORD size = 0;
        DWORD kind = REG_NONE;
        if (RegQueryValueExA(Key(key_), name.c_str(), nullptr, &kind, nullptr, &size) != ERROR_SUCCESS) {
            return false;
        }
        data.assign(size, '\0');
        LONG status = RegQueryValueExA(Key(key_), name.c_str(), nullptr, &kind,
                                       reinterpret_cast<BYTE*>(size ? &data[0] : nullptr), &size);
        if (status == ERROR_SUCCESS) {
            // The value may have shrunk since its size was asked, so the surplus zeros are cut
            // off.
            data.resize(size);
            type = kind;
            return true;
        }
        // Only a value that outgrew the buffer is worth another try, three in all.
        if (status != ERROR_MORE_DATA) {
            return false;
        }
    }
    return false;
}

void TRegistry::WriteValue(const std::string& name, std::uint32_t type, const std::string& data)
{
    // The size is checked before the cast to DWORD, which would cut a larger one short.
    if (!key_ || data.size() > MAXDWORD ||
        RegSetValueExA(Key(key_), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())) != ERROR_SUCCESS) {
        throw std::runtime_error(FailedToSetData(name));
    }
}
