// The Secret Service through libsecret. The calls are synchronous: libsecret
// runs a main context of its own for each, so they are safe on any thread.
#include "secrets.h"

#include <libsecret/secret.h>

#include <cstring>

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

}  // namespace

bool store_secret(const SecretRef& ref, const std::string& secret, std::string* error) {
    GError* failure = nullptr;
    const gboolean ok = secret_password_store_sync(
        schema(), SECRET_COLLECTION_DEFAULT, ref.label.c_str(), secret.c_str(), nullptr, &failure, "service",
        ref.service.c_str(), "server", ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    if (take_error(failure, error)) return false;
    if (!ok && error) *error = "the secret store refused the secret";
    return ok;
}

SecretStatus lookup_secret(const SecretRef& ref, std::string* secret, std::string* error) {
    GError* failure = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &failure, "service", ref.service.c_str(), "server",
                                               ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    if (take_error(failure, error)) {
        if (found) secret_password_free(found);
        return SecretStatus::Failed;
    }
    if (!found) return SecretStatus::Missing;
    if (secret) secret->assign(found, std::strlen(found));
    secret_password_free(found);  // overwrites it before freeing
    return SecretStatus::Found;
}

bool clear_secret(const SecretRef& ref, std::string* error) {
    GError* failure = nullptr;
    secret_password_clear_sync(schema(), nullptr, &failure, "service", ref.service.c_str(), "server",
                               ref.server.c_str(), "account", ref.account.c_str(), nullptr);
    return !take_error(failure, error);
}

}  // namespace platform
