#include "core/shared/local_passwords.h"

#include <QFile>

#include "core/inventory/config_codec.h"
#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/transfer/export.h"

namespace shared {

LocalPasswords::LocalPasswords(QString path, QByteArray key) : path_(std::move(path)), key_(std::move(key)) {}

LocalPasswords::Key LocalPasswords::key_of(const ServerRecord& r) { return {r.ip, r.port, r.username}; }

void LocalPasswords::read() {
    entries_.clear();
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const config_codec::Contents contents = config_codec::parse_file(file.readAll(), key_);
    for (const ServerRecord& r : contents.servers)
        entries_.insert(key_of(r), {r.password, r.password_in_store, r.extra.value(extra_keys::kGatewayPassword),
                                    r.extra.value(extra_keys::kGatewayPasswordInStore) == u"1"});
}

void LocalPasswords::fill(QList<ServerRecord>& records) const {
    if (entries_.isEmpty()) return;
    for (ServerRecord& r : records) {
        const auto found = entries_.constFind(key_of(r));
        if (found == entries_.cend()) continue;
        r.password = found->password;
        r.password_in_store = found->in_store;
        if (found->gateway_password.isEmpty() && !found->gateway_in_store) continue;
        GatewaySettings g = gateway_of(r);
        if (!g.own_credentials) continue;
        g.password = found->gateway_password;
        g.password_in_store = found->gateway_in_store;
        set_gateway(r, g);
    }
}

void LocalPasswords::fill(InventorySettings& settings) const {
    if (entries_.isEmpty()) return;
    for (Credential& c : settings.credentials) {
        const auto found = entries_.constFind(key_of(credentials::credential_secret(c)));
        if (found == entries_.cend()) continue;
        c.password = found->password;
        c.password_in_store = found->in_store;
    }
}

QString LocalPasswords::take(const QList<ServerRecord>& gone, const QList<ServerRecord>& now) {
    if (gone.isEmpty() && now.isEmpty()) return {};
    QHash<Key, Entry> next = entries_;
    for (const ServerRecord& r : gone) next.remove(key_of(r));
    for (const ServerRecord& r : now) {
        const GatewaySettings g = gateway_of(r);
        if (r.password.isEmpty() && !r.password_in_store && g.password.isEmpty() && !g.password_in_store) continue;
        next.insert(key_of(r), {r.password_in_store ? QString() : r.password, r.password_in_store, g.password,
                                g.password_in_store});
    }
    if (next == entries_) return {};
    const QHash<Key, Entry> previous = std::exchange(entries_, std::move(next));
    if (QString error = write(); !error.isEmpty()) {
        entries_ = previous;
        return error;
    }
    return {};
}

QString LocalPasswords::write() const {
    QList<ServerRecord> records;
    records.reserve(entries_.size());
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it) {
        ServerRecord r;
        r.ip = it.key().ip;
        r.port = it.key().port;
        r.username = it.key().account;
        r.password = it->password;
        r.password_in_store = it->in_store;
        if (!it->gateway_password.isEmpty()) r.extra.insert(extra_keys::kGatewayPassword, it->gateway_password);
        if (it->gateway_in_store) r.extra.insert(extra_keys::kGatewayPasswordInStore, QStringLiteral("1"));
        r.status = words::kNotProbed;
        records.append(r);
    }
    return transfer::write_export(path_, config_codec::serialize(records, {}, key_), true);
}

}  // namespace shared
