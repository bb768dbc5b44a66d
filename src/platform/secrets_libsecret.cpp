// The Secret Service through libsecret. The calls are synchronous: libsecret
// runs a main context of its own for each, so they are safe on any thread.
//
// libsecret is loaded at the first call rather than by the loader at start:
// an inventory with no password in the store never needs it, nor GIO, which
// it brings.
#include "secrets.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform.h"

namespace platform {

namespace {

struct Libsecret {
    decltype(&::secret_password_store_sync) store = nullptr;
    decltype(&::secret_password_lookup_sync) lookup = nullptr;
    decltype(&::secret_password_clear_sync) clear = nullptr;
    decltype(&::secret_password_free) free_password = nullptr;
    // GLib's and GIO's, found through libsecret, which depends on them.
    decltype(&::g_cancellable_new) cancellable_new = nullptr;
    decltype(&::g_cancellable_cancel) cancellable_cancel = nullptr;
    decltype(&::g_object_unref) object_unref = nullptr;
    decltype(&::g_error_free) error_free = nullptr;
    std::string error;  // why it could not be loaded; empty when it was
};

Libsecret load_libsecret() {
    Libsecret out;
    // Loaded for good: nothing unloads it.
    void* library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        out.error = why ? why : "libsecret-1.so.0 cannot be loaded";
        return out;
    }
    const auto take = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
        if (!function && out.error.empty()) out.error = std::string("libsecret-1.so.0 has no function ") + name;
    };
    take(out.store, "secret_password_store_sync");
    take(out.lookup, "secret_password_lookup_sync");
    take(out.clear, "secret_password_clear_sync");
    take(out.free_password, "secret_password_free");
    take(out.cancellable_new, "g_cancellable_new");
    take(out.cancellable_cancel, "g_cancellable_cancel");
    take(out.object_unref, "g_object_unref");
    take(out.error_free, "g_error_free");
    return out;
}

// The library, loaded by the first call on any thread; null, with the reason
// in *error, when it cannot be.
const Libsecret* libsecret(std::string* error) {
    static const Libsecret loaded = load_libsecret();
    if (loaded.error.empty()) return &loaded;
    if (error) *error = loaded.error;
    return nullptr;
}

// Items carry the service, the server and the account as attributes, so that
// `secret-tool lookup service … server … account …` finds them too.
const SecretSchema* schema() {
    static const SecretSchema s = {
        "org.corlith.RemoteManager",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &s;
}

bool take_error(const Libsecret& lib, GError* failure, std::string* error) {
    if (!failure) return false;
    if (error) *error = failure->message;
    lib.error_free(failure);
    return true;
}

// Set once by give_up_on_secret_calls(); every deadline watches it.
struct GiveUp {
    std::mutex mutex;
    std::condition_variable changed;
    bool given_up = false;
};
GiveUp& give_up() {
    static GiveUp g;
    return g;
}

// A call that gets no answer is cancelled once the time is up: libsecret's
// calls wait on D-Bus, which waits for ever on a service that took the call
// and never replies. The watch is a thread of the call's own, joined when the
// call is over.
class Deadline {
public:
    explicit Deadline(const Libsecret& lib)
        : lib_(lib), cancellable_(lib.cancellable_new()), watch_([this] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSecretStoreTimeoutMs);
              std::unique_lock<std::mutex> lock(give_up().mutex);
              if (give_up().changed.wait_until(lock, until, [this] { return over_ || give_up().given_up; }) && over_)
                  return;
              expired_ = true;
              lib_.cancellable_cancel(cancellable_);
          }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(give_up().mutex);
            over_ = true;
        }
        give_up().changed.notify_all();
        watch_.join();
        lib_.object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() {
        std::lock_guard<std::mutex> lock(give_up().mutex);
        return expired_;
    }

private:
    const Libsecret& lib_;
    bool over_ = false;
    bool expired_ = false;
    GCancellable* cancellable_;
    std::thread watch_;  // last: started once everything above is ready
};

SecretCall outcome(const Libsecret& lib, Deadline& deadline, GError* failure, std::string* error) {
    if (!take_error(lib, failure, error)) return SecretCall::Done;
    return deadline.expired() ? SecretCall::NoAnswer : SecretCall::Failed;
}

}  // namespace

void give_up_on_secret_calls() {
    {
        std::lock_guard<std::mutex> lock(give_up().mutex);
        give_up().given_up = true;
    }
    give_up().changed.notify_all();
}

SecretCall store_secret(const SecretRef& ref, const std::string& secret, std::string* error) {
    const Libsecret* lib = libsecret(error);
    if (!lib) return SecretCall::Failed;
    Deadline deadline(*lib);
    GError* failure = nullptr;
    const gboolean ok = lib->store(
        schema(), SECRET_COLLECTION_DEFAULT, ref.label.c_str(), secret.c_str(), deadline.cancellable(), &failure,
        "service", ref.service.c_str(), "server", ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    if (failure) return outcome(*lib, deadline, failure, error);
    if (!ok && error) *error = "the secret store refused the secret";
    return ok ? SecretCall::Done : SecretCall::Failed;
}

SecretStatus lookup_secret(const SecretRef& ref, std::string* secret, std::string* error) {
    const Libsecret* lib = libsecret(error);
    if (!lib) return SecretStatus::Failed;
    Deadline deadline(*lib);
    GError* failure = nullptr;
    gchar* found = lib->lookup(schema(), deadline.cancellable(), &failure, "service", ref.service.c_str(), "server",
                               ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    if (failure) {
        if (found) lib->free_password(found);
        return outcome(*lib, deadline, failure, error) == SecretCall::NoAnswer ? SecretStatus::NoAnswer
                                                                                : SecretStatus::Failed;
    }
    if (!found) return SecretStatus::Missing;
    if (secret) secret->assign(found, std::strlen(found));
    lib->free_password(found);  // overwrites it before freeing
    return SecretStatus::Found;
}

SecretCall clear_secret(const SecretRef& ref, std::string* error) {
    const Libsecret* lib = libsecret(error);
    if (!lib) return SecretCall::Failed;
    Deadline deadline(*lib);
    GError* failure = nullptr;
    lib->clear(schema(), deadline.cancellable(), &failure, "service", ref.service.c_str(), "server",
               ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    return outcome(*lib, deadline, failure, error);
}

}  // namespace platform
