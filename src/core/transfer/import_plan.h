#pragma once
// What an import does to each server it read: adds it, updates the listed
// server with its address and port, or skips it and says why. The plan is
// made before anything changes, shown in the preview, then applied whole.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/inventory/inventory.h"
#include "core/transfer/import_read.h"

namespace transfer {

enum class ImportAction { Add, Update, Skip };

struct PlannedEntry {
    QString where;
    ServerRecord record;  // as it will be listed (an update: merged with the listed one)
    ImportAction action = ImportAction::Skip;
    QString reason;           // for a skip
    qsizetype existing = -1;  // for an update: the listed record's position
};

struct ImportPlan {
    QList<PlannedEntry> entries;
    QStringList new_groups;  // groups that do not exist yet, in order of first use
    // Credentials the files bring that the inventory has no credential of
    // that name for (one it has is used instead), and the credentials
    // groups get; the entries' accounts are filled in from them.
    QList<Credential> new_credentials;
    QMap<QString, QString> group_credentials;
    // The settings of groups the inventory has none for, whole (a gateway too).
    QMap<QString, ExtraFields> new_group_settings;
    qsizetype added = 0, updated = 0, skipped = 0;
};

struct PlanOptions {
    QString default_group;         // for a server whose source names none
    bool update_existing = false;  // else a listed server is skipped
};

// `groups`: the groups that exist now (every group servers use and the
// empty ones kept). `files` in the order they were read.
ImportPlan plan_import(const Inventory& inventory, const QStringList& groups, const QList<ImportFile>& files,
                       const PlanOptions& options);

// The inventory with the plan applied: records updated in place (found by
// address and port, keeping their status), the new ones after them in the
// plan's order (unless listed meanwhile).
QList<ServerRecord> apply_import(QList<ServerRecord> records, const ImportPlan& plan);
// The settings with the plan's credentials and group credentials added
// where there are none of those names yet.
InventorySettings import_settings(InventorySettings settings, const ImportPlan& plan);

}  // namespace transfer
