// Per-user data protection on the Linux desktop: the secret goes into the user's keyring through the
// Secret Service (libsecret); what the caller stores is only a reference to it, never the secret.
#include "../DataProtection.h"
#include "ScopedGtk.h"

#include <libsecret/secret.h>

#include <cstring>
#include <stdexcept>

namespace {

const SecretSchema* Schema()
{
    static const SecretSchema schema = {
        "net.quorvel.HalvaneAnnouncer",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// What the settings store in place of the secret. One item per user: saving again replaces it.
const char Reference[] = "secret-service:PIN";

void FreeSecret(gchar* secret)
{
    secret_password_free(secret);
}
using Secret = Scoped<gchar, FreeSecret>;

}  // namespace

std::vector<std::uint8_t> ProtectForCurrentUser(const std::string& text)
{
    GError* failure = nullptr;
    // The keyring takes text; the code page's bytes go in as Latin-1 code points, so any byte survives.
    GChars secret(g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "ISO-8859-1", nullptr, nullptr,
                            nullptr));
    if (!secret ||
        !secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, "Halvane Announcer PIN", secret.Get(), nullptr,
                                    &failure, "item", "PIN", nullptr)) {
        GErrorHolder owner(failure);
        throw std::runtime_error(std::string("The keyring could not keep the data") +
                                 (failure ? std::string(": ") + failure->message : std::string()));
    }
    return std::vector<std::uint8_t>(Reference, Reference + sizeof Reference - 1);
}

std::optional<std::string> UnprotectForCurrentUser(const std::vector<std::uint8_t>& data)
{
    if (data.size() != sizeof Reference - 1 || std::memcmp(data.data(), Reference, data.size()) != 0) {
        return std::nullopt;
    }
    GError* failure = nullptr;
    Secret secret(secret_password_lookup_sync(Schema(), nullptr, &failure, "item", "PIN", nullptr));
    GErrorHolder owner(failure);
    if (!secret) {
        return std::nullopt;
    }
    GChars bytes(g_convert(secret.Get(), -1, "ISO-8859-1", "UTF-8", nullptr, nullptr, nullptr));
    if (!bytes) {
        return std::nullopt;
    }
    return std::string(bytes.Get());
}
