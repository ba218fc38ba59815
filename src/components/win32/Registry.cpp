// Win32 backend of the registry accessor.
#include "../Registry.h"

#include <windows.h>

#include <stdexcept>

namespace {

HKEY Key(void* key)
{
    return static_cast<HKEY>(key);
}

struct ValueInfo {
    LONG status;
    DWORD type;
    DWORD size;
};

ValueInfo QueryValue(void* key, const std::string& name)
{
    ValueInfo info{ERROR_INVALID_HANDLE, REG_NONE, 0};
    if (key) {
        info.status = RegQueryValueExA(Key(key), name.c_str(), nullptr, &info.type, nullptr, &info.size);
    }
    return info;
}

void Write(void* key, const std::string& name, DWORD type, const void* data, std::size_t size)
{
    if (!key || size > MAXDWORD ||
        RegSetValueExA(Key(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)) !=
            ERROR_SUCCESS) {
        throw std::runtime_error(FailedToSetData(name));
    }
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

TRegDataType TRegistry::GetDataType(const std::string& name) const
{
    ValueInfo info = QueryValue(key_, name);
    if (info.status != ERROR_SUCCESS) {
        return TRegDataType::Missing;
    }
    switch (info.type) {
    case REG_SZ: return TRegDataType::String;
    case REG_EXPAND_SZ: return TRegDataType::ExpandString;
    case REG_DWORD: return TRegDataType::Integer;
    case REG_BINARY: return TRegDataType::Binary;
    default: return TRegDataType::Other;
    }
}

std::string TRegistry::ReadString(const std::string& name) const
{
    ValueInfo info = QueryValue(key_, name);
    if (info.status != ERROR_SUCCESS || info.size == 0) {
        return std::string();
    }
    if (info.type != REG_SZ && info.type != REG_EXPAND_SZ) {
        throw std::runtime_error(InvalidDataType(name));
    }
    // One spare zero byte, so that data stored without its terminator still ends.
    std::string data(info.size + 1, '\0');
    DWORD size = info.size;
    DWORD type = REG_NONE;
    if (RegQueryValueExA(Key(key_), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    data.resize(data.find('\0'));
    return data;
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const
{
    std::int32_t value = 0;
    DWORD size = sizeof value;
    DWORD type = REG_NONE;
    if (!key_ || RegQueryValueExA(Key(key_), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                     ERROR_SUCCESS) {
        throw std::runtime_error(FailedToGetData(name));
    }
    if (type != REG_DWORD) {
        throw std::runtime_error(InvalidDataType(name));
    }
    return value;
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string& name) const
{
    ValueInfo info = QueryValue(key_, name);
    if (info.status != ERROR_SUCCESS) {
        throw std::runtime_error(FailedToGetData(name));
    }
    if (info.type != REG_BINARY) {
        throw std::runtime_error(InvalidDataType(name));
    }
    std::vector<std::uint8_t> data(info.size);
    DWORD size = info.size;
    if (info.size > 0 &&
        RegQueryValueExA(Key(key_), name.c_str(), nullptr, nullptr, data.data(), &size) != ERROR_SUCCESS) {
        throw std::runtime_error(FailedToGetData(name));
    }
    data.resize(size);
    return data;
}

void TRegistry::WriteString(const std::string& name, const std::string& text)
{
    Write(key_, name, REG_SZ, text.c_str(), text.size() + 1);  // the terminating zero counted
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value)
{
    Write(key_, name, REG_DWORD, &value, sizeof value);
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& data)
{
    Write(key_, name, REG_BINARY, data.data(), data.size());
}
