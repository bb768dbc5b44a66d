#pragma once
// When a password belongs in the system's secret store, and which secrets a
// change leaves unused: rules on records alone, with no state of their own.
#include <QList>

#include "core/inventory/server_record.h"

namespace secrets {

// Any record's password is in the store: new passwords go there too.
bool in_store_mode(const QList<ServerRecord>& records);

// A typed password goes to the store rather than the file: in store mode,
// when there is one and it is not there already. A read-only instance never
// changes the store (its saves are refused).
bool keep_in_store(const ServerRecord& record, bool store_mode, bool read_only);

// The secrets that records in `before` held and that no record in `now`
// uses: records that share an address, port and account share a secret.
QList<ServerRecord> unused_after(const QList<ServerRecord>& before, const QList<ServerRecord>& now);

}  // namespace secrets
