// The registry accessor's portable part: the value types, their sizes and the messages, over each
// backend's raw read and write.
#include "store/Registry.h"

#include "base/Text.h"
#include "base/Windows1252.h"

#include <cstring>
#include <stdexcept>

std::string InvalidDataType(const std::string& name)
{
    return "Invalid data type for '" + name + "'";
}

std::string FailedToGetData(const std::string& name)
{
    return "Failed to get data for '" + name + "'";
}

std::string FailedToSetData(const std::string& name)
{
    return "Failed to set data for '" + name + "'";
}

TRegDataType TRegistry::GetDataType(const std::string& name) const
{
    std::uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data)) {
        return TRegDataType::Missing;
    }
    switch (type) {
    case RegSz: return TRegDataType::String;
    case RegExpandSz: return TRegDataType::ExpandString;
    case RegDword: return TRegDataType::Integer;
    case RegBinary: return TRegDataType::Binary;
    default: return TRegDataType::Other;
    }
}

std::string TRegistry::ReadString(const std::string& name) const
{
    std::uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data) || data.empty()) {
        return std::string();
    }
    if (type != RegSz && type != RegExpandSz) {
        throw std::runtime_error(InvalidDataType(name));
    }
    // Up to the first zero byte: data stored without its terminator still ends. Text is UTF-8; what is
    // not was written in Windows-1252 by an older version (Linux) and is read as that.
    std::string text = data.substr(0, data.find('\0'));
    return IsUtf8(text) ? text : Windows1252ToUtf8(text);
}

std::int32_t TRegistry::ReadInteger(const std::string& name) const
{
    std::uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data) || data.size() > 4) {
        throw std::runtime_error(FailedToGetData(name));
    }
    if (type != RegDword) {
        throw std::runtime_error(InvalidDataType(name));
    }
    std::uint32_t bits = 0;
    std::memcpy(&bits, data.data(), data.size());
    return static_cast<std::int32_t>(bits);
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string& name) const
{
    std::uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data)) {
        throw std::runtime_error(FailedToGetData(name));
    }
    if (type != RegBinary) {
        throw std::runtime_error(InvalidDataType(name));
    }
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

void TRegistry::WriteString(const std::string& name, const std::string& text)
{
    WriteValue(name, RegSz, text + std::string(1, '\0'));  // the terminating zero counted
}

void TRegistry::WriteInteger(const std::string& name, std::int32_t value)
{
    WriteValue(name, RegDword, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& data)
{
    WriteValue(name, RegBinary, std::string(data.begin(), data.end()));
}
