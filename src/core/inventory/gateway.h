#pragma once
// A server's Remote Desktop Gateway: the address the client goes through and
// the credentials it shows there. Kept in the record's extra fields; these
// functions are the only readers and writers of those keys.
#include <QString>
#include <optional>
#include <utility>

#include "core/inventory/server_record.h"

namespace extra_keys {
inline const QString kGateway = QStringLiteral("gateway");  // host, or host:port
inline const QString kGatewayUser = QStringLiteral("gateway_user");
// In the clear in memory; obfuscated in the file like a server's password.
inline const QString kGatewayPassword = QStringLiteral("gateway_password");
inline const QString kGatewayBypassLocal = QStringLiteral("gateway_bypass_local");
// "1": the gateway's password is in the system's secret store.
inline const QString kGatewayPasswordInStore = QStringLiteral("gateway_password_in_store");
}  // namespace extra_keys

struct GatewaySettings {
    QString host;  // empty: no gateway
    QString port;  // empty: 443
    // Its own account and password; otherwise the server's are shown there too.
    bool own_credentials = false;
    QString username;
    QString password;
    bool bypass_local = false;  // local addresses are reached without it
    // The password is in the system's secret store (`password` is empty).
    bool password_in_store = false;

    bool enabled() const { return !host.isEmpty(); }
    QString port_or_default() const { return port.isEmpty() ? QStringLiteral("443") : port; }
    friend bool operator==(const GatewaySettings&, const GatewaySettings&) = default;
};

GatewaySettings gateway_of(const ServerRecord& record);
// Replaces every gateway key of the record; no gateway removes them all.
void set_gateway(ServerRecord& record, const GatewaySettings& gateway);
// The account under which the secret store keeps a gateway's own password,
// beside the server's own secret (same address and port).
inline QString gateway_secret_account(const QString& gateway_user) { return QStringLiteral("gateway:") + gateway_user; }

// The gateway's own password as a record of the vault's kind: the server's
// address and port, gateway_secret_account(), the password or its marker.
// Nothing when the gateway has no password of its own.
std::optional<ServerRecord> gateway_secret(const ServerRecord& record);

// "host:port" as shown and searched (an IPv6 literal in brackets); empty
// for no gateway.
QString gateway_text(const GatewaySettings& gateway);

// Where a probe of the server goes: its gateway when it has one (the server
// itself is usually not reachable from here), unless the gateway is bypassed
// for local addresses and the server's is one (a single-label name, a
// private or link-local address). Nothing: the server itself.
std::optional<std::pair<QString, QString>> probe_via(const ServerRecord& record);
