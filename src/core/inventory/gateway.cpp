#include "core/inventory/gateway.h"

#include "core/inventory/address.h"

#include <QStringList>

GatewaySettings gateway_of(const ServerRecord& record) {
    GatewaySettings g;
    if (record.extra.isEmpty()) return g;
    const QString where = record.extra.value(extra_keys::kGateway);
    if (where.isEmpty()) return g;
    if (const std::optional<address::Parsed> parsed = address::parse(where)) {
        g.host = parsed->host;
        g.port = parsed->port;
    } else {
        g.host = where;  // kept as read: the session's check names it
    }
    g.own_credentials = record.extra.contains(extra_keys::kGatewayUser);
    g.username = record.extra.value(extra_keys::kGatewayUser);
    g.password = record.extra.value(extra_keys::kGatewayPassword);
    g.bypass_local = record.extra.value(extra_keys::kGatewayBypassLocal) == u"1";
    g.password_in_store = g.own_credentials && record.extra.value(extra_keys::kGatewayPasswordInStore) == u"1";
    if (g.password_in_store) g.password.clear();
    return g;
}

void set_gateway(ServerRecord& record, const GatewaySettings& g) {
    for (const QString& key : {extra_keys::kGateway, extra_keys::kGatewayUser, extra_keys::kGatewayPassword,
                               extra_keys::kGatewayBypassLocal, extra_keys::kGatewayPasswordInStore})
        record.extra.remove(key);
    if (!g.enabled()) return;
    record.extra.insert(extra_keys::kGateway, g.port.isEmpty() ? g.host : gateway_text(g));
    if (g.own_credentials) {
        record.extra.insert(extra_keys::kGatewayUser, g.username);
        if (g.password_in_store) record.extra.insert(extra_keys::kGatewayPasswordInStore, QStringLiteral("1"));
        else if (!g.password.isEmpty()) record.extra.insert(extra_keys::kGatewayPassword, g.password);
    }
    if (g.bypass_local) record.extra.insert(extra_keys::kGatewayBypassLocal, QStringLiteral("1"));
}

std::optional<ServerRecord> gateway_secret(const ServerRecord& record) {
    if (record.extra.isEmpty()) return std::nullopt;
    const GatewaySettings g = gateway_of(record);
    if (!g.enabled() || !g.own_credentials || (g.password.isEmpty() && !g.password_in_store)) return std::nullopt;
    ServerRecord secret;
    secret.ip = record.ip;
    secret.port = record.port;
    secret.username = gateway_secret_account(g.username);
    secret.password = g.password;
    secret.password_in_store = g.password_in_store;
    secret.status = words::kNotProbed;
    return secret;
}

QString gateway_text(const GatewaySettings& g) {
    if (!g.enabled()) return {};
    return address::shown(g.host, g.port_or_default());
}

namespace {

bool is_local_address(const QString& host) {
    if (host.contains(u':')) {
        const QString h = host.toLower();
        return h.startsWith(QStringLiteral("fe80:")) || h.startsWith(u"fc") || h.startsWith(u"fd") || h == u"::1";
    }
    if (!address::is_dotted_ipv4(host)) return !host.contains(u'.');
    const QStringList parts = address::ascii_digits(host).split(u'.');
    const int a = parts[0].toInt(), b = parts[1].toInt();
    return a == 10 || a == 127 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) || (a == 169 && b == 254);
}

}  // namespace

std::optional<std::pair<QString, QString>> probe_via(const ServerRecord& record) {
    const GatewaySettings g = gateway_of(record);
    if (!g.enabled() || (g.bypass_local && is_local_address(record.ip))) return std::nullopt;
    return std::pair{g.host, g.port_or_default()};
}
