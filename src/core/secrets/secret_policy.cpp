#include "core/secrets/secret_policy.h"

#include <QSet>

#include "core/inventory/gateway.h"
#include "core/secrets/password_vault.h"

namespace secrets {

QList<ServerRecord> secrets_of(const ServerRecord& record) {
    QList<ServerRecord> out{record};
    if (const std::optional<ServerRecord> gateway = gateway_secret(record)) out.append(*gateway);
    return out;
}

QList<ServerRecord> secrets_of(const QList<ServerRecord>& records) {
    QList<ServerRecord> out;
    out.reserve(records.size());
    for (const ServerRecord& r : records) {
        out.append(r);
        if (const std::optional<ServerRecord> gateway = gateway_secret(r)) out.append(*gateway);
    }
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

QList<ServerRecord> unused_after(const QList<ServerRecord>& before, const QList<ServerRecord>& now) {
    QList<ServerRecord> unused;
    QSet<QString> in_use;
    bool scanned = false;
    for (const ServerRecord& r : secrets_of(before)) {
        if (!r.password_in_store) continue;
        if (!scanned) {  // only once a secret is at stake: `now` may be long
            for (const ServerRecord& kept : now) {
                if (kept.password_in_store) in_use.insert(secret_key(kept));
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
