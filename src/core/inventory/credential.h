#pragma once
// Named credentials and the settings of groups, as the file keeps them
// beside the servers. Only the types: the file format needs them without
// the rules (credentials.h).
#include <QList>
#include <QMap>
#include <QString>

#include "core/inventory/server_record.h"

// An account that many servers use by its name: a change of its password
// reaches every one of them.
struct Credential {
    QString name;
    QString username;  // with its domain when it has one: CORP\admin
    QString password;  // in the clear in memory, obfuscated only in the file
    QString remark;
    // The password lives in the system's secret store; `password` is empty.
    bool password_in_store = false;
    ExtraFields extra;  // keys of a newer version, kept as read
    friend bool operator==(const Credential&, const Credential&) = default;
};

// What the file holds beside its servers and group names: the named
// credentials, and each group's settings by the group's name ("默认分组"'s
// being the inventory's default). A group's settings are pieces of the same
// keys as a server's extra fields (its credential's name, its gateway).
struct InventorySettings {
    QList<Credential> credentials;
    QMap<QString, ExtraFields> groups;

    bool empty() const { return credentials.isEmpty() && groups.isEmpty(); }
    // By name, without regard to letter case; null when there is none.
    const Credential* credential(const QString& name) const {
        for (const Credential& c : credentials)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
        return nullptr;
    }
    friend bool operator==(const InventorySettings&, const InventorySettings&) = default;
};
