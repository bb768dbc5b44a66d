#include "core/secrets/secret_policy.h"

#include <QSet>

#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/secrets/password_vault.h"

namespace secrets {

namespace {

// A password a record has from a credential or its group is kept where
// that credential or group keeps it: it is no secret of the record's.
void add_secrets(QList<ServerRecord>& out, const ServerRecord& record) {
    if (!credentials::has_sources(record)) {
        out.append(record);
        if (const std::optional<ServerRecord> gateway = gateway_secret(record)) out.append(*gateway);
        return;
    }
    if (credentials::account_choice(record).source == credentials::AccountSource::Own) out.append(record);
    if (credentials::inherits_gateway(record)) return;
    if (const std::optional<ServerRecord> gateway = gateway_secret(record)) out.append(*gateway);
}

}  // namespace

QList<ServerRecord> secrets_of(const ServerRecord& record) {
    QList<ServerRecord> out;
    add_secrets(out, record);
    return out;
}

QList<ServerRecord> secrets_of(const QList<ServerRecord>& records) {
    QList<ServerRecord> out;
    out.reserve(records.size());
    for (const ServerRecord& r : records) add_secrets(out, r);
    return out;
}

bool in_store_mode(const QList<ServerRecord>& records) {
    for (const ServerRecord& r : records) {
        if (r.password_in_store) return true;
        if (!r.extra.isEmpty() && r.extra.value(extra_keys::kGatewayPasswordInStore) == u"1") return true;
    }
    return false;
}

bool keep_in_store(const ServerRecord& record, bool store_mode, bool read_only) {
    if (!store_mode || read_only) return false;
    for (const ServerRecord& secret : secrets_of(record))
        if (!secret.password_in_store && !secret.password.isEmpty()) return true;
    return false;
}

QList<ServerRecord> unused_after(const QList<ServerRecord>& before, const QList<ServerRecord>& now,
                                 const QList<ServerRecord>& kept_elsewhere) {
    QList<ServerRecord> unused;
    QSet<QString> in_use;
    bool scanned = false;
    for (const ServerRecord& r : secrets_of(before)) {
        if (!r.password_in_store) continue;
        if (!scanned) {  // only once a secret is at stake: `now` may be long
            for (const ServerRecord& kept : kept_elsewhere) in_use.insert(secret_key(kept));
            for (const ServerRecord& kept : now) {
                // A password from a credential is the credential's secret.
                if (kept.password_in_store &&
                    (!credentials::has_sources(kept) ||
                     credentials::account_choice(kept).source == credentials::AccountSource::Own))
                    in_use.insert(secret_key(kept));
                if (kept.extra.isEmpty()) continue;
                if (const std::optional<ServerRecord> g = gateway_secret(kept); g && g->password_in_store)
                    in_use.insert(secret_key(*g));
            }
            scanned = true;
        }
        if (!in_use.contains(secret_key(r))) unused.append(r);
    }
    return unused;
}

}  // namespace secrets
