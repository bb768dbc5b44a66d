#pragma once
// Where a server's account and gateway come from: its own, a named
// credential, or its group (then the default group). The records carry the
// effective account, password and gateway in their own fields, so that
// everything that reads a record (the table, a session, an export, an older
// version of the program) sees what the server uses; these rules fill them
// in from the sources and are the only readers and writers of the keys that
// name the sources.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

namespace extra_keys {
// A server's or a group's named credential.
inline const QString kCredential = QStringLiteral("credential");
// What a server takes from its group: "account", "gateway", joined by ",".
inline const QString kInherit = QStringLiteral("inherit");
}  // namespace extra_keys

namespace credentials {

enum class AccountSource { Own, Named, Group };
struct AccountChoice {
    AccountSource source = AccountSource::Own;
    QString credential;  // AccountSource::Named
    friend bool operator==(const AccountChoice&, const AccountChoice&) = default;
};

AccountChoice account_choice(const ServerRecord& record);
void set_account_choice(ServerRecord& record, const AccountChoice& choice);
bool inherits_gateway(const ServerRecord& record);
void set_inherits_gateway(ServerRecord& record, bool inherit);
// Whether the record takes anything from elsewhere (a fast test on records
// that do not: most of them).
inline bool has_sources(const ServerRecord& record) {
    return !record.extra.isEmpty() &&
           (record.extra.contains(extra_keys::kCredential) || record.extra.contains(extra_keys::kInherit));
}

// A group's credential by name, and its gateway's keys.
QString group_credential(const InventorySettings& settings, const QString& group);
void set_group_credential(InventorySettings& settings, const QString& group, const QString& name);

// Credentials by name without regard to case, for many lookups.
class CredentialIndex {
public:
    explicit CredentialIndex(const InventorySettings& settings);
    const Credential* find(const QString& name) const;

private:
    const InventorySettings& settings_;
    QHash<QString, qsizetype> by_name_;  // case-folded
    QHash<QString, qsizetype> as_written_;
};

// The credential whose account the server uses: its own named one, or
// (inheriting) its group's, then the default group's. Null for none.
const Credential* effective_credential(const ServerRecord& record, const CredentialIndex& index,
                                       const InventorySettings& settings);
// The group whose gateway an inheriting server uses: its own group when it
// has a gateway, then the default group; empty for none.
QString gateway_group(const QString& group, const InventorySettings& settings);

// Fills in the record's account, password and gateway from its sources;
// true when anything changed. A named credential that does not exist
// leaves the account the record carries.
bool resolve(ServerRecord& record, const CredentialIndex& index, const InventorySettings& settings);
bool resolve(ServerRecord& record, const InventorySettings& settings);
// The positions of the records resolve() would change.
QList<qsizetype> unresolved(const QList<ServerRecord>& records, const InventorySettings& settings);
// resolve() for every record; the number changed. Records that need no
// change are not touched (a list shared with another copy stays shared
// when nothing changes).
qsizetype resolve_all(QList<ServerRecord>& records, const InventorySettings& settings);

// A credential's password as the secret store keeps it: a record of the
// vault's kind, "凭据" and the credential's name in place of an address and
// port, no account (a new account keeps its secret), the password or its
// marker.
ServerRecord credential_secret(const Credential& credential);

// How many servers use each credential (directly or through a group), by
// the credential's position in the settings.
QList<qsizetype> users_per_credential(const QList<ServerRecord>& records, const InventorySettings& settings);
// The positions of the records whose account comes from the credential.
QList<qsizetype> users_of(const QList<ServerRecord>& records, const InventorySettings& settings, const QString& name);

// A credential's name as typed is refused with the reason, or taken
// (empty): 1 to 64 characters, no line break, no "|", and no other
// credential's name in any letter case (`renaming` is the one being renamed,
// whose own name does not count).
QString name_refusal(const InventorySettings& settings, const QString& name, const QString& renaming = {});

// A rename reaches every reference in the same change: the servers' and
// the groups'.
void rename(InventorySettings& settings, QList<ServerRecord>& records, const QString& from, const QString& to);

// What the users of a deleted credential get instead.
struct Replacement {
    enum Kind { Credential, Group, None } kind = None;
    QString credential;  // Kind::Credential
};
// Removes the credential: its servers get the replacement (with None they
// keep the account as their own, without its password); groups that named
// it get the replacement credential, or none.
void remove(InventorySettings& settings, QList<ServerRecord>& records, const QString& name,
            const Replacement& replacement);

// References to credentials that do not exist (a hand-edited file): each
// such server keeps the account its own fields carry and becomes its own;
// each such group loses it. Gives the positions of the servers changed, and
// the groups' names in `groups`.
QList<qsizetype> drop_dangling(QList<ServerRecord>& records, InventorySettings& settings, QStringList* groups);

}  // namespace credentials
