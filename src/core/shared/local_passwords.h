#pragma once
// This user's passwords for the servers of a shared inventory, which never
// go to the shared database: an owner-only file beside the program's other
// files, obfuscated as the inventory file's passwords are, one entry per
// address, port and account. A password kept in the system's secret store
// has the store's marker here.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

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
    // Takes the passwords of `now` after a change from `before`: those of
    // records gone are dropped, those of `now` kept. Writes the file when
    // something changed; the error's reason, or empty.
    QString take(const QList<ServerRecord>& before, const QList<ServerRecord>& now);

    const QString& path() const { return path_; }

private:
    struct Entry {
        QString password;
        bool in_store = false;
        bool operator==(const Entry&) const = default;
    };
    static QString key_of(const ServerRecord& r);
    QString write() const;

    QString path_;
    QByteArray key_;
    QHash<QString, Entry> entries_;
};

}  // namespace shared
