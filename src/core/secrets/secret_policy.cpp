#include "core/secrets/secret_policy.h"

#include <QSet>

#include "core/secrets/password_vault.h"

namespace secrets {

bool in_store_mode(const QList<ServerRecord>& records) {
    for (const ServerRecord& r : records) {
        if (r.password_in_store) return true;
    }
    return false;
}

bool keep_in_store(const ServerRecord& record, bool store_mode, bool read_only) {
    return store_mode && !read_only && !record.password_in_store && !record.password.isEmpty();
}

QList<ServerRecord> unused_after(const QList<ServerRecord>& before, const QList<ServerRecord>& now) {
    QList<ServerRecord> unused;
    QSet<QString> in_use;
    bool scanned = false;
    for (const ServerRecord& r : before) {
        if (!r.password_in_store) continue;
        if (!scanned) {  // only once a secret is at stake: `now` may be long
            for (const ServerRecord& kept : now) {
                if (kept.password_in_store) in_use.insert(secret_key(kept));
            }
            scanned = true;
        }
        if (!in_use.contains(secret_key(r))) unused.append(r);
    }
    return unused;
}

}  // namespace secrets
