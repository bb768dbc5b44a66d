#pragma once
// Reading servers to import from the files users have them in: a CSV from a
// spreadsheet, Remote Desktop (.rdp) files, another manager's .rdg file and
// this program's own inventory file. The kind is found from the content.
// Nothing here decides what happens to a server: see import_plan.h.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <stop_token>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

namespace transfer {

// Files above this size are refused whole: an inventory of a million
// servers is well below it.
inline constexpr qint64 kMaxImportBytes = 64 * 1024 * 1024;

enum class SourceKind { Csv, RdpFile, Rdg, OwnFile };

// The fields a source gave: the rest take their defaults (for a new server)
// or keep what the listed server has (for one updated).
enum Given : unsigned {
    GivenPort = 1,
    GivenUser = 2,
    GivenPassword = 4,
    GivenRemark = 8,
    GivenGroup = 16,
    GivenGateway = 32,
};

struct ImportEntry {
    QString where;        // file name, and line or entry, as the preview names it
    ServerRecord record;  // port "3389" and account "administrator" when not given
    unsigned given = 0;
    QString problem;  // why it cannot be imported, found while reading
};

struct ImportFile {
    QString name;
    SourceKind kind = SourceKind::Csv;
    QList<ImportEntry> entries;
    QStringList groups;  // groups an inventory file keeps without servers
    // Named credentials the file defines or its groups' logons make, and the
    // groups' credentials; the entries name them (their accounts filled in).
    InventorySettings settings;
    QStringList notes;  // said once, above the list
    QString error;      // nothing was read, and why
};

// `name` names the file in the preview; `key` decodes the passwords of an
// inventory file. Reading ends early (with what was read) once `stop` is
// asked.
ImportFile read_import(const QString& name, const QByteArray& bytes, const QByteArray& key, std::stop_token stop = {});

// Reads the file at `path` (refusing one above kMaxImportBytes).
ImportFile read_import_file(const QString& path, const QByteArray& key, std::stop_token stop = {});

}  // namespace transfer
