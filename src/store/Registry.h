// The registry accessor: one key at a time under a root key, with typed reads and writes. Failures
// are exceptions whose messages name the value; opening a key reports failure by its result instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TRootKey { CurrentUser };

enum class TRegDataType { Missing, String, ExpandString, Integer, Binary, Other };

// Registry type numbers, as the system and the Linux settings file store them.
enum : std::uint32_t { RegSz = 1, RegExpandSz = 2, RegBinary = 3, RegDword = 4 };

class TRegistry {
public:
    TRegistry();  // full access rights; root key CurrentUser
    ~TRegistry();  // closes the open key
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    void SetRootKey(TRootKey root);
    // Opens a path below the root key (a leading "\" is allowed) with full access; when told to, creates
    // it and any missing key above it. Raises nothing, but where the system gives the user no place
    // for settings at all (Linux: no home folder) and it is told to create: an error that says so.
    bool OpenKey(const std::string& path, bool canCreate);
    void CloseKey();

    TRegDataType GetDataType(const std::string& name) const;
    // A string or expandable string value, as stored (not expanded), up to its first zero byte; empty
    // when the value is missing or empty whatever its type; "Invalid data type for '<name>'" otherwise.
    std::string ReadString(const std::string& name) const;
    // Read into 4 bytes: "Failed to get data for '<name>'" when missing or longer; "Invalid data type
    // for '<name>'" when it fits but is not a 32-bit integer.
    std::int32_t ReadInteger(const std::string& name) const;
    // The bytes of a binary value; "Invalid data type for '<name>'" for another type.
    std::vector<std::uint8_t> ReadBinaryData(const std::string& name) const;
    // Writes replace any value of that name; "Failed to set data for '<name>'" when a write fails.
    void WriteString(const std::string& name, const std::string& text);
    void WriteInteger(const std::string& name, std::int32_t value);
    void WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& data);

private:
    // Each backend's raw access to the open key's values (types by their registry numbers, data as
    // stored): false when there is no such value or no open key; a write that fails throws
    // "Failed to set data for '<name>'".
    bool ReadValue(const std::string& name, std::uint32_t& type, std::string& data) const;
    void WriteValue(const std::string& name, std::uint32_t type, const std::string& data);

    void* root_;
    void* key_ = nullptr;
};

// The messages of registry failures.
std::string InvalidDataType(const std::string& name);
std::string FailedToGetData(const std::string& name);
std::string FailedToSetData(const std::string& name);
