#pragma once
// The servers and the made groups. An index finds the first record of an
// address and port (the identity rule) without a search; every change below
// keeps it right, records that share an address and port included.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

#include "core/inventory/credential.h"
#include "core/inventory/identity_index.h"
#include "core/inventory/server_record.h"

#include <optional>
#include <stop_token>

class Inventory {
public:
    const QList<ServerRecord>& records() const { return records_; }
    const QStringList& custom_groups() const { return groups_; }
    // The named credentials and the groups' settings. The records carry
    // what these give them: a change here goes with the records it reaches.
    const InventorySettings& settings() const { return settings_; }
    void set_settings(InventorySettings settings) {
        settings_ = std::move(settings);
        ++changes_;
    }
    qsizetype size() const { return records_.size(); }
    const ServerRecord& at(qsizetype i) const { return records_[i]; }

    // Position of the first record, in file order, with this address and
    // port; -1 when there is none.
    qsizetype find(const QString& ip, const QString& port) const;
    // Builds the index now if a whole file came in since the last lookup.
    void prepare_index() const {
        if (!index_ready_) rebuild_index();
    }

    // The index built elsewhere (on a worker, from a copy of the records),
    // so that the UI thread never builds it for a whole file.
    struct PreparedIndex;
    bool has_index() const { return index_ready_; }
    // Counts the changes that move records or change their address or port.
    quint64 key_changes() const { return key_changes_; }
    // Counts every change but a status's (which no search looks at).
    quint64 changes() const { return changes_; }
    static std::optional<PreparedIndex> build_index(const QList<ServerRecord>& records, quint64 key_changes,
                                                    std::stop_token stop = {});
    // Taken when no index is there yet and no record moved or changed its
    // key since the copy it was built from; true when taken.
    bool adopt_index(PreparedIndex&& prepared);
    // The records share their list with a copy kept elsewhere (the file's
    // last known contents): the first change would copy the whole list, on
    // the thread making the change. `own`, a copy made elsewhere of
    // `original`, is taken in its place while nothing has changed since,
    // which leaves the records' list unshared; true when taken.
    bool adopt_unshared(const QList<ServerRecord>& original, QList<ServerRecord>&& own);

    void assign(QList<ServerRecord> records);
    void append(ServerRecord record);
    void append_many(QList<ServerRecord> records);
    void replace(qsizetype i, ServerRecord record);
    void set_status(qsizetype i, const QString& status);
    void set_group(qsizetype i, const QString& group);
    void remove_at(qsizetype i);
    // Removes the records at these positions in one pass; order and repeats
    // do not matter, positions out of range are ignored.
    void remove_many(const QList<qsizetype>& positions);
    // For each address and port listed, the first record that still has it
    // goes, as removing them one by one would do; in one pass.
    void remove_first_matches(const QList<std::pair<QString, QString>>& identities);
    // The positions remove_first_matches() removes, unsorted.
    QList<qsizetype> first_matches(const QList<std::pair<QString, QString>>& identities) const;
    // Every record of group `from` goes to group `to`; gives how many.
    qsizetype move_group(const QString& from, const QString& to);

    void set_custom_groups(QStringList groups) { groups_ = std::move(groups); }
    void add_custom_group(const QString& name);  // once
    void remove_custom_group(const QString& name) { groups_.removeOne(name); }

    // `start`, then the made groups, then the groups records use: no empty
    // names, each once, in that order.
    QStringList known_groups(QStringList start) const;

private:
    using Entry = IdentityIndex::Entry;
    void index_add(qsizetype i) const;
    void index_drop(qsizetype i);  // before record i changes its key or goes
    void rebuild_index() const;
    void forget_index();  // until the next lookup

    QList<ServerRecord> records_;
    QStringList groups_;
    InventorySettings settings_;
    // Built at the first lookup after a whole file came in, so that start-up
    // does not wait for it; kept right by every change after that.
    mutable IdentityIndex index_;
    mutable bool index_ready_ = false;
    quint64 key_changes_ = 0;
    quint64 changes_ = 0;

public:
    struct PreparedIndex {
        IdentityIndex index;
        quint64 key_changes = 0;
    };
};
