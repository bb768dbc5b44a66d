#pragma once
// When a password belongs in the system's secret store, and which secrets a
// change leaves unused: rules on records alone, with no state of their own.
#include <QList>

#include "core/inventory/server_record.h"

namespace secrets {

// A record's secrets as the vault keeps them: its own password, and its
// gateway's own (gateway_secret()), each with its password or marker.
QList<ServerRecord> secrets_of(const ServerRecord& record);
QList<ServerRecord> secrets_of(const QList<ServerRecord>& records);

// Any record's password (or its gateway's) is in the store: new passwords go
// there too.
bool in_store_mode(const QList<ServerRecord>& records);

// A typed password (the server's or its gateway's) goes to the store rather
// than the file: in store mode, when there is one and it is not there
// already. A read-only instance never
// changes the store (its saves are refused).
bool keep_in_store(const ServerRecord& record, bool store_mode, bool read_only);

// The secrets that records in `before` held and that no record in `now`
// uses: records that share an address, port and account share a secret.
// `kept`: secrets held elsewhere than in records (the credentials'), in use
// too.
QList<ServerRecord> unused_after(const QList<ServerRecord>& before, const QList<ServerRecord>& now,
                                 const QList<ServerRecord>& kept = {});

}  // namespace secrets
