// Per-user data protection: data that only the current user account on this machine can read back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The protected form of `text`; throws std::runtime_error when the system cannot protect it.
std::vector<std::uint8_t> ProtectForCurrentUser(const std::string& text);

// The text back; nothing for data that is damaged or was protected for another account.
std::optional<std::string> UnprotectForCurrentUser(const std::vector<std::uint8_t>& data);
