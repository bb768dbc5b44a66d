// The Secret Service through libsecret. The calls are synchronous: libsecret
// runs a main context of its own for each, so they are safe on any thread.
#include "secrets.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform.h"

namespace platform {

namespace {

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

bool take_error(GError* failure, std::string* error) {
    if (!failure) return false;
    if (error) *error = failure->message;
    g_error_free(failure);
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
    Deadline()
        : cancellable_(g_cancellable_new()), watch_([this] {
              const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSecretStoreTimeoutMs);
              std::unique_lock<std::mutex> lock(give_up().mutex);
              if (give_up().changed.wait_until(lock, until, [this] { return over_ || give_up().given_up; }) && over_)
                  return;
              expired_ = true;
              g_cancellable_cancel(cancellable_);
          }) {}
    ~Deadline() {
        {
            std::lock_guard<std::mutex> lock(give_up().mutex);
            over_ = true;
        }
        give_up().changed.notify_all();
        watch_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    GCancellable* cancellable() const { return cancellable_; }
    bool expired() {
        std::lock_guard<std::mutex> lock(give_up().mutex);
        return expired_;
    }

private:
    bool over_ = false;
    bool expired_ = false;
    GCancellable* cancellable_;
    std::thread watch_;  // last: started once everything above is ready
};

SecretCall outcome(Deadline& deadline, GError* failure, std::string* error) {
    if (!take_error(failure, error)) return SecretCall::Done;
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
    Deadline deadline;
    GError* failure = nullptr;
    const gboolean ok = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, ref.label.c_str(), secret.c_str(), deadline.cancellable(), &failure,
        "service", ref.service.c_str(), "server", ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    if (failure) return outcome(deadline, failure, error);
    if (!ok && error) *error = "the secret store refused the secret";
    return ok ? SecretCall::Done : SecretCall::Failed;
}

SecretStatus lookup_secret(const SecretRef& ref, std::string* secret, std::string* error) {
    Deadline deadline;
    GError* failure = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), deadline.cancellable(), &failure, "service",
                                               ref.service.c_str(), "server", ref.server.c_str(), "account",
                                               ref.account.c_str(), nullptr);
    if (failure) {
        if (found) secret_password_free(found);
        return outcome(deadline, failure, error) == SecretCall::NoAnswer ? SecretStatus::NoAnswer
                                                                          : SecretStatus::Failed;
    }
    if (!found) return SecretStatus::Missing;
    if (secret) secret->assign(found, std::strlen(found));
    secret_password_free(found);  // overwrites it before freeing
    return SecretStatus::Found;
}

SecretCall clear_secret(const SecretRef& ref, std::string* error) {
    Deadline deadline;
    GError* failure = nullptr;
    secret_password_clear_sync(schema(), deadline.cancellable(), &failure, "service", ref.service.c_str(), "server",
                               ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    return outcome(deadline, failure, error);
}

}  // namespace platform
