// Win32 backend of per-user data protection: the system's (DPAPI), which answers at once.
#include "store/DataProtection.h"
#include "base/win32/ScopedWin.h"
#include "base/win32/Wide.h"
#include "base/Text.h"

#include <wincrypt.h>

#include <stdexcept>

// Encrypts text for the current Windows user and turns such bytes back into UTF-8 text. Encryption
// throws when it fails, while decryption returns its outcome as a state beside the text. The
// callback form runs the direct one to its end before returning.
const char UnreadPinAdvice[] =
    "The saved PIN could not be read. Type the PIN into the Pin Number box and press Send again.";

// The system answers at once: nothing to limit.
void LimitSecretStoreWaits(std::chrono::steady_clock::time_point) {}

std::vector<std::uint8_t> ProtectForCurrentUser(const std::string& text)
{
    DATA_BLOB in{static_cast<DWORD>(text.size()), reinterpret_cast<BYTE*>(const_cast<char*>(text.data()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        throw std::runtime_error("The system could not protect the data.");
    }
    // DPAPI allocates the output and leaves freeing it to the caller; taking ownership first
    // covers a throw while the vector is built.
    ScopedLocal owner(out.pbData);
    return std::vector<std::uint8_t>(out.pbData, out.pbData + out.cbData);
}

TUnprotected UnprotectForCurrentUser(const std::vector<std::uint8_t>& data)
{
    // No bytes give Nothing, distinct from Failed, without a system call.
    if (data.empty()) {
        return TUnprotected{TUnprotected::Nothing, {}};
    }
    DATA_BLOB in{static_cast<DWORD>(data.size()), const_cast<BYTE*>(data.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return TUnprotected{TUnprotected::Failed, {}};
    }
    ScopedLocal owner(out.pbData);
    std::string text(reinterpret_cast<char*>(out.pbData), out.cbData);
    // Wipes the plaintext before the buffer is freed, hence after the copy.
    SecureZeroMemory(out.pbData, out.cbData);
    // UTF-8, as the program holds text; older versions protected the code page's bytes.
    if (!IsUtf8(text)) {
        // A lone 0xE9 byte is converted; plain ASCII stays unchanged.
        text = AnsiToUtf8(text);
    }
    return TUnprotected{TUnprotected::Text, std::move(text)};
}

std::unique_ptr<TUnprotectRequest> UnprotectLater(const std::vector<std::uint8_t>& data,
                                                  std::function<void(const TUnprotected&)> done)
{
    // Whatever done uses must be ready before this call; null leaves no request to hold.
    done(UnprotectForCurrentUser(data));
    return nullptr;
}
