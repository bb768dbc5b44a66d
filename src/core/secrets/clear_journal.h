#pragma once
// Secrets that must not outlive the program's knowledge of them: those let go
// and waiting to be cleared, and those a move into the store is putting
// there before the file records them. They are listed in a small owner-only
// file beside the inventory while that is so, so that a run that ends before
// the clears are done (a crash, a kill, a power cut) leaves them to the next
// start instead of leaving them in the store for ever.
#include <QList>
#include <QString>

#include "core/inventory/server_record.h"

namespace secrets {

// The list's file for the inventory file at `config_file`; none (empty) in an
// instance that must write nothing.
void set_journal(const QString& journal_path);
QString journal_path_for(const QString& config_file);

// Adds these records' keys to the list, or takes them off it; the file is
// rewritten (or removed once the list is empty). Thread-safe.
void journal_add(const QList<ServerRecord>& records);
void journal_remove(const QList<ServerRecord>& records);

// What a run that ended early left in the file at `journal_path`: address,
// port and account of each secret (the rest of each record is empty).
QList<ServerRecord> read_journal(const QString& journal_path);

}  // namespace secrets
