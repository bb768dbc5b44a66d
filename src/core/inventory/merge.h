#pragma once
// Bringing another writer's changes into this program's inventory before a
// save, as a three-way merge: `base` is the file as this program last read
// or wrote it, `ours` the inventory now, `theirs` the file as it is now.
//
// Records are matched by address and port, and among records that share
// them by their order (the second 10.0.0.1:3389 of one list is the second of
// the other). The status is no part of a change: both sides set it all the
// time, and this program's status is kept.
#include <QList>
#include <QStringList>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

namespace inventory_merge {

struct Side {
    QList<ServerRecord> records;
    QStringList groups;
    InventorySettings settings;
};

struct Result {
    QList<ServerRecord> records;  // ours in our order, the other writer's additions after them
    QStringList groups;
    // Credentials and group settings by name: the other writer's change of
    // one that this program left as it was is taken.
    InventorySettings settings;
    // Records of the other writer brought in: added, changed or removed by it.
    qsizetype taken = 0;
    // Records both changed (or one changed and the other removed): ours won,
    // and the other writer's file should be kept in a copy.
    qsizetype conflicts = 0;
};

// What the other writer's version lacks of `base` is its removal, unless
// `Removals::Ignored`: for a version that may have been written from an
// older read than `base` (one written while this program was saving), where
// a missing record more likely means it never saw it than that it deleted it.
enum class Removals { Taken, Ignored };

Result merge(const Side& base, const Side& ours, const Side& theirs, Removals removals = Removals::Taken);

}  // namespace inventory_merge
