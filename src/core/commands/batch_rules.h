#pragma once
// The rules of the commands that act on many selected servers at once:
// values in, values out, no widget and no box.
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "core/commands/refusal.h"
#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/inventory/inventory.h"

namespace commands {

// Sessions opened together; above this many the user is asked first.
constexpr int kBatchConnectAskAbove = 10;
// How many of them are being started at one time.
constexpr int kBatchConnectAtOnce = 4;
// The question before opening `sessions` sessions, or nothing when none is asked.
std::optional<QString> batch_connect_question(qsizetype sessions);

// One box for the launches of a batch that failed: (server, cause) each.
QString batch_failure_text(const QList<std::pair<QString, QString>>& failures);

// What a batch change of credentials sets; a field left out stays as it is.
struct CredentialChange {
    std::optional<QString> username;
    std::optional<QString> password;
    // The gateway's address (a port in it taken); an empty one removes the
    // gateway. A server that had one keeps its gateway credentials.
    std::optional<GatewaySettings> gateway;
    // Where the account comes from (a credential, the group, the server's
    // own). A new account or password without it makes the account the
    // server's own.
    std::optional<credentials::AccountChoice> account;
};
// The dialog's fields under the editor's rules: the account trimmed, the
// password trimmed and kept only while credentials are saved (an empty one
// clears the stored password).
CredentialChange credential_change(bool change_username, const QString& username, bool change_password,
                                   const QString& password, bool save_credentials, bool change_gateway = false,
                                   const QString& gateway = {});
// One record with the change made.
void apply_change_to(ServerRecord& record, const CredentialChange& change);
Verdict check_credential_change(const CredentialChange& change);
// The first record of each server, by address and port, takes the change;
// gives how many records changed.
qsizetype apply_credential_change(Inventory& inventory, const QList<std::pair<QString, QString>>& servers,
                                  const CredentialChange& change);

}  // namespace commands
