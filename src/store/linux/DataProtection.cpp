// Per-user data protection on the Linux desktop: the secret goes into the user's keyring (its default
// collection, which outlives the session) through the Secret Service (libsecret); what the caller
// stores is only a reference to it, never the secret. One item per user: saving again replaces it.
#include "store/DataProtection.h"
#include "base/Text.h"
#include "base/Windows1252.h"
#include "base/linux/ScopedGLib.h"

#include <glib-unix.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <vector>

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

// The same items, looked up by their own attribute only: a keyring whose file is still locked (after a
// restart without the login password) knows the items' attributes but not their schema name, and
// finds nothing when asked for it. The schema name is checked once the item is unlocked.
const SecretSchema* LookupSchema()
{
    static const SecretSchema schema = {
        "net.quorvel.HalvaneAnnouncer",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

const char Reference[] = "secret-service:PIN";

// How long the keyring may give no sign of life before a wait for it ends, and how long it has to
// answer when asked whether it is there at all.
constexpr guint SilenceMs = 5000;
constexpr gint PingMs = 1000;

// Once the session ends, the moment every wait for the keyring gives up.
std::optional<std::chrono::steady_clock::time_point> waitLimit;

// Milliseconds until the wait limit, at most `most`.
guint UntilLimit(guint most)
{
    if (!waitLimit) {
        return most;
    }
    auto left = std::chrono::ceil<std::chrono::milliseconds>(*waitLimit - std::chrono::steady_clock::now()).count();
    return static_cast<guint>(std::clamp<long long>(left, 0, most));
}

bool PastLimit()
{
    return waitLimit && std::chrono::steady_clock::now() >= *waitLimit;
}

// The keyring takes text; the code page's bytes go in as Latin-1 code points, so any byte survives.
// The keyring keeps text as UTF-8, as the program holds it.
std::string ToKeyring(const std::string& text)
{
    return ValidUtf8(text);
}

// Older versions kept Windows-1252 bytes each as the Latin-1 character of that byte: the same character
// for every byte but 0x80-0x9F, which come back as the characters Windows-1252 has there.
TUnprotected FromKeyring(const char* text)
{
    if (!text) {
        return TUnprotected{TUnprotected::Failed, {}};
    }
    std::string stored = ValidUtf8(text), read;
    for (std::size_t i = 0; i < stored.size();) {
        char32_t code = 0;
        std::size_t length = 1;
        DecodeUtf8(stored, i, code, length);
        char32_t mapped = code >= 0x80 && code <= 0x9F ? Windows1252ToUnicode(static_cast<unsigned char>(code)) : 0;
        if (mapped != 0) {
            AppendUtf8(read, mapped);
        } else {
            read.append(stored, i, length);
        }
        i += length;
    }
    return TUnprotected{TUnprotected::Text, read};
}

// The end of an asynchronous call, kept for whoever waits for it.
struct AsyncCall {
    GObjectRef<GAsyncResult> result;
};

void CallFinished(GObject*, GAsyncResult* result, gpointer data) noexcept
{
    auto* call = static_cast<std::shared_ptr<AsyncCall>*>(data);
    (*call)->result.Reset(G_ASYNC_RESULT(g_object_ref(result)));
    delete call;
}

gpointer Track(const std::shared_ptr<AsyncCall>& call)
{
    return new std::shared_ptr<AsyncCall>(call);
}

// Keyring calls waited for in a main context of their own, so that nothing of the window runs
// meanwhile (nor anything that needs the display, which may be gone). A wait ends when the call
// ends; when the keyring has given no sign of life for 5 s (a stopped daemon), the call is cancelled.
// A keyring that shows an unlock prompt still answers when asked, and is waited for, however long the
// operator takes, until the session ends: then at most until the wait limit.
class KeyringWait {
public:
    KeyringWait() : context_(g_main_context_new())
    {
        g_main_context_push_thread_default(context_.Get());
        // The program's own handlers of these run in its main loop, which does not turn meanwhile.
        for (int number : {SIGTERM, SIGHUP, SIGINT}) {
            signals_.emplace_back(g_unix_signal_source_new(number));
            g_source_set_callback(signals_.back().Get(), SessionEnds, GINT_TO_POINTER(number), nullptr);
            g_source_attach(signals_.back().Get(), context_.Get());
        }
    }
    ~KeyringWait()
    {
        signals_.clear();
        g_main_context_pop_thread_default(context_.Get());
        // Taken here only to cut the wait short: the signal now goes where it would have gone.
        if (caught != 0) {
            int number = caught;
            caught = 0;
            std::raise(number);
        }
    }
    KeyringWait(const KeyringWait&) = delete;
    KeyringWait& operator=(const KeyringWait&) = delete;

    // Iterates until `finished`; cancels `cancellable` when the keyring falls silent or the wait
    // limit passes. False when the call has not ended even a moment after it was cancelled (a call
    // cancelled while its prompt shows may never report back).
    bool Run(const std::function<bool()>& finished, GCancellable* cancellable)
    {
        while (!finished()) {
            bool cancelled = g_cancellable_is_cancelled(cancellable);
            bool due = false;
            AttachedSource timer(g_timeout_source_new(cancelled ? PingMs : UntilLimit(SilenceMs)));
            g_source_set_callback(timer.Get(), SetFlag, &due, nullptr);
            g_source_attach(timer.Get(), context_.Get());
            bool limited = waitLimit.has_value();
            while (!finished() && !due && limited == waitLimit.has_value()) {
                g_main_context_iteration(context_.Get(), TRUE);
            }
            if (finished()) {
                break;
            }
            if (cancelled && due) {
                return false;
            }
            if (PastLimit() || (due && !Alive())) {
                g_cancellable_cancel(cancellable);
            }
        }
        return true;
    }

private:
    static gboolean SetFlag(gpointer flag) noexcept
    {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
    }

    static gboolean SessionEnds(gpointer number) noexcept
    {
        caught = GPOINTER_TO_INT(number);
        if (!waitLimit) {
            waitLimit = std::chrono::steady_clock::now() + SessionEndGrace;
        }
        return G_SOURCE_CONTINUE;
    }

    bool Alive()
    {
        GObjectRef<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) {
            return false;
        }
        auto call = std::make_shared<AsyncCall>();
        g_dbus_connection_call(bus.Get(), "org.freedesktop.secrets", "/org/freedesktop/secrets",
                               "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                               PingMs, nullptr, CallFinished, Track(call));
        while (!call->result) {
            g_main_context_iteration(context_.Get(), TRUE);
        }
        GVariantRef reply(g_dbus_connection_call_finish(bus.Get(), call->result.Get(), nullptr));
        return static_cast<bool>(reply);
    }

    GMainContextRef context_;
    std::vector<AttachedSource> signals_;
    static inline int caught = 0;  // a signal that ended the session during the wait
};

// Looking the secret up: the Secret Service, then a search that unlocks (prompting, if the keyring is
// locked) and loads what it finds. An item that stays locked is a secret that could not be read,
// which is not the same as no secret at all.
class KeyringLookup : public TUnprotectRequest {
public:
    // `referenced`: the settings say a PIN was kept, so a keyring that is not there at all has lost it
    // (or is not running yet) rather than never held it.
    KeyringLookup(bool referenced, std::function<void(const TUnprotected&)> done)
        : state_(std::make_shared<State>(
              State{std::move(done), GObjectRef<GCancellable>(g_cancellable_new()), {}, referenced}))
    {
        secret_service_get(SECRET_SERVICE_OPEN_SESSION, state_->cancellable.Get(), GotService, Keep(state_));
    }
    // Drops the answer, but lets the lookup run its course: cancelled, it would dismiss an unlock
    // prompt that the operator may be answering, which ends gnome-keyring's daemon here.
    ~KeyringLookup() override { state_->done = nullptr; }
    GCancellable* Cancellable() const { return state_->cancellable.Get(); }

private:
    struct State {
        std::function<void(const TUnprotected&)> done;  // empty once delivered or cancelled
        GObjectRef<GCancellable> cancellable;
        GObjectRef<SecretService> service;
        bool referenced;

        void Deliver(const TUnprotected& result)
        {
            auto done = std::move(this->done);
            this->done = nullptr;
            if (done) {
                done(result);
            }
        }
    };

    static gpointer Keep(const std::shared_ptr<State>& state) { return new std::shared_ptr<State>(state); }

    static void GotService(GObject*, GAsyncResult* result, gpointer data) noexcept
    {
        std::unique_ptr<std::shared_ptr<State>> kept(static_cast<std::shared_ptr<State>*>(data));
        State& state = **kept;
        GError* raw = nullptr;
        state.service.Reset(secret_service_get_finish(result, &raw));
        GErrorHolder failure(raw);
        if (!state.service) {
            // No Secret Service on this desktop at all: nothing can have been kept there, unless the
            // settings say otherwise. Any other failure (a keyring that does not answer) may hide one.
            bool absent = g_error_matches(failure.Get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                          g_error_matches(failure.Get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
            state.Deliver(TUnprotected{absent && !state.referenced ? TUnprotected::Nothing : TUnprotected::Failed, {}});
            return;
        }
        GHashTableRef attributes(secret_attributes_build(LookupSchema(), "item", "PIN", nullptr));
        auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        secret_service_search(state.service.Get(), LookupSchema(), attributes.Get(), flags, state.cancellable.Get(), Searched,
                              kept.release());
    }

    static void Searched(GObject*, GAsyncResult* result, gpointer data) noexcept
    {
        std::unique_ptr<std::shared_ptr<State>> kept(static_cast<std::shared_ptr<State>*>(data));
        State& state = **kept;
        GError* raw = nullptr;
        GList* items = secret_service_search_finish(state.service.Get(), result, &raw);
        GErrorHolder failure(raw);
        if (failure) {
            state.Deliver(TUnprotected{TUnprotected::Failed, {}});
            return;
        }
        // Ours, with its secret loaded; one whose secret could not be loaded stayed locked (its prompt
        // refused, say). An item found while its keyring was locked still shows the generic schema
        // once unlocked (its attributes were not known when it was found).
        TUnprotected read{TUnprotected::Nothing, {}};
        for (GList* i = items; i; i = i->next) {
            auto* item = static_cast<SecretItem*>(i->data);
            GChars schema(secret_item_get_schema_name(item));
            std::string name = schema ? schema.Get() : "";
            if (name != Schema()->name && name != "org.freedesktop.Secret.Generic" && !name.empty()) {
                continue;
            }
            SecretValue* value = secret_item_get_secret(item);
            if (!value) {
                read = TUnprotected{TUnprotected::Failed, {}};
                continue;
            }
            read = FromKeyring(secret_value_get_text(value));
            secret_value_unref(value);
            break;
        }
        g_list_free_full(items, g_object_unref);
        state.Deliver(read);
    }

    std::shared_ptr<State> state_;
};

}  // namespace

const char UnreadPinAdvice[] =
    "The saved PIN could not be read from the keyring. Unlock the keyring, or type the PIN into the Pin "
    "Number box, and press Send again.";

void LimitSecretStoreWaits(std::chrono::steady_clock::time_point deadline)
{
    waitLimit = deadline;
}

std::vector<std::uint8_t> ProtectForCurrentUser(const std::string& text)
{
    std::string secret = ToKeyring(text);
    KeyringWait wait;
    GObjectRef<GCancellable> cancellable(g_cancellable_new());
    auto call = std::make_shared<AsyncCall>();
    secret_password_store(Schema(), SECRET_COLLECTION_DEFAULT, "Halvane Announcer PIN", secret.c_str(),
                          cancellable.Get(), CallFinished, Track(call), "item", "PIN", nullptr);
    if (!wait.Run([&] { return static_cast<bool>(call->result); }, cancellable.Get())) {
        throw std::runtime_error("The keyring did not answer.");
    }
    GError* raw = nullptr;
    bool stored = secret_password_store_finish(call->result.Get(), &raw);
    GErrorHolder failure(raw);
    if (!stored) {
        throw std::runtime_error(std::string("The keyring could not keep the data") +
                                 (failure ? std::string(": ") + failure.Get()->message : std::string()));
    }
    return std::vector<std::uint8_t>(Reference, Reference + sizeof Reference - 1);
}

std::unique_ptr<TUnprotectRequest> UnprotectLater(const std::vector<std::uint8_t>& data,
                                                  std::function<void(const TUnprotected&)> done)
{
    return std::make_unique<KeyringLookup>(!data.empty(), std::move(done));
}

TUnprotected UnprotectForCurrentUser(const std::vector<std::uint8_t>& data)
{
    KeyringWait wait;
    std::optional<TUnprotected> read;
    auto lookup = UnprotectLater(data, [&](const TUnprotected& result) { read = result; });
    if (!wait.Run([&] { return read.has_value(); }, static_cast<KeyringLookup&>(*lookup).Cancellable())) {
        return TUnprotected{TUnprotected::Failed, {}};
    }
    return *read;
}
