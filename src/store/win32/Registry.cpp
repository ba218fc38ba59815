// Win32 backend of the registry accessor: keys opened and closed, values read and written raw. Strings
// cross as UTF-16, the registry's own form, so that text the code page lacks is kept; to the portable
// part they are UTF-8, with their sizes as the code page's calls give them for ASCII text.
#include "store/Registry.h"
#include "base/win32/Wide.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace {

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
    std::string relative = !path.empty() && path[0] == '\\' ? path.substr(1) : path;
    HKEY opened = nullptr;
    LONG status = canCreate ? RegCreateKeyExA(Key(root_), relative.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                              KEY_ALL_ACCESS, nullptr, &opened, nullptr)
                            : RegOpenKeyExA(Key(root_), relative.c_str(), 0, KEY_ALL_ACCESS, &opened);
    if (status != ERROR_SUCCESS) {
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

namespace {

bool IsString(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// A string's UTF-16 data as UTF-8, its terminating zero (and whatever follows it) kept as zero bytes.
std::string FromWideData(const std::string& data)
{
    std::vector<wchar_t> units(data.size() / 2);
    std::memcpy(units.data(), data.data(), units.size() * 2);
    std::string text;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= units.size(); ++i) {
        if (i == units.size() || units[i] == L'\0') {
            text += Utf8Text(units.data() + start, static_cast<int>(i - start));
            if (i < units.size()) {
                text += '\0';
            }
            start = i + 1;
        }
    }
    if (data.size() % 2 != 0) {
        text += '\0';  // an odd last byte: no character, but the data goes on
    }
    return text;
}

std::string ToWideData(const std::string& utf8)
{
    std::string data;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= utf8.size(); ++i) {
        if (i == utf8.size() || utf8[i] == '\0') {
            std::vector<wchar_t> wide = WideText(utf8.substr(start, i - start));
            std::size_t units = wide.size() - (i == utf8.size() ? 1 : 0);  // the zero only where the text has one
            data.append(reinterpret_cast<const char*>(wide.data()), units * 2);
            start = i + 1;
        }
    }
    return data;
}

}  // namespace

bool TRegistry::ReadValue(const std::string& name, std::uint32_t& type, std::string& data) const
{
    std::vector<wchar_t> wideName = WideText(name);
    // The size first, then the data; a value that grows in between is read again.
    for (int attempt = 0; key_ && attempt < 3; ++attempt) {
        DWORD size = 0;
        DWORD kind = REG_NONE;
        if (RegQueryValueExW(Key(key_), wideName.data(), nullptr, &kind, nullptr, &size) != ERROR_SUCCESS) {
            return false;
        }
        data.assign(size, '\0');
        LONG status = RegQueryValueExW(Key(key_), wideName.data(), nullptr, &kind,
                                       reinterpret_cast<BYTE*>(size ? &data[0] : nullptr), &size);
        if (status == ERROR_SUCCESS) {
            data.resize(size);
            if (IsString(kind)) {
                data = FromWideData(data);
            }
            type = kind;
            return true;
        }
        if (status != ERROR_MORE_DATA) {
            return false;
        }
    }
    return false;
}

void TRegistry::WriteValue(const std::string& name, std::uint32_t type, const std::string& data)
{
    const std::string stored = IsString(type) ? ToWideData(data) : data;
    if (!key_ || stored.size() > MAXDWORD ||
        RegSetValueExW(Key(key_), WideText(name).data(), 0, type, reinterpret_cast<const BYTE*>(stored.data()),
                       static_cast<DWORD>(stored.size())) != ERROR_SUCCESS) {
        throw std::runtime_error(FailedToSetData(name));
    }
}
