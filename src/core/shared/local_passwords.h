#pragma once
// This user's passwords for the servers of a shared inventory, which never
// go to the shared database: an owner-only file beside the program's other
// files, obfuscated as the inventory file's passwords are, one entry per
// address, port and account, with the password of the server's gateway
// where it has one of its own. A password kept in the system's secret store
// has the store's marker here.
#include <QByteArray>
#include <QHash>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

namespace shared {

class LocalPasswords {
public:
    LocalPasswords(QString path, QByteArray key);

    // An unreadable file is as good as none: its passwords are asked for
    // again.
    void read();
    // Fills the password (or the store's flag) of each record from here.
    void fill(QList<ServerRecord>& records) const;
    // The same for each named credential (kept as its secret's record,
    // credentials::credential_secret()).
    void fill(InventorySettings& settings) const;
    // After a change: the passwords of the records `gone` are dropped, then
    // those of `now` kept (a record whose account changed is in both, as it
    // was and as it is). Writes the file when something changed; the
    // error's reason, or empty.
    QString take(const QList<ServerRecord>& gone, const QList<ServerRecord>& now);

    const QString& path() const { return path_; }

private:
    struct Entry {
        QString password;
        bool in_store = false;
        QString gateway_password;
        bool gateway_in_store = false;
        bool operator==(const Entry&) const = default;
    };
    // The record's own strings: no text is made to look one up.
    struct Key {
        QString ip, port, account;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& k, size_t seed = 0) noexcept {
            return qHashMulti(seed, k.ip, k.port, k.account);
        }
    };
    static Key key_of(const ServerRecord& r);
    QString write() const;

    QString path_;
    QByteArray key_;
    QHash<Key, Entry> entries_;
};

}  // namespace shared
