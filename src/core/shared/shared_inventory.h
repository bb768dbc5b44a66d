#pragma once
// The inventory a team shares on a PostgreSQL server. Every change is one
// transaction whose rows carry revisions, so a row another copy changed
// since this one showed it is never overwritten: the change is refused and
// the latest version shown. Changes by other copies are told on a channel
// and reported as outside changes. Passwords and statuses never go to the
// server: each user's passwords stay in a local owner-only file (or the
// system's secret store) keyed by address, port and account, and statuses
// are this copy's own. While the server cannot be reached, the last copy of
// the list is shown read-only and the connection is tried again in the
// background, with longer pauses each time; no call here waits for a
// connection to be made.
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "core/inventory/inventory_source.h"
#include "core/shared/connection_settings.h"
#include "core/shared/local_passwords.h"

namespace shared {

class PgConnection;

class SharedInventory final : public InventorySource {
public:
    struct Options {
        ConnectionSettings settings;
        // The database password, asked for on the thread that connects
        // (it may ask the system's secret store); empty leaves it to libpq
        // (its password file, service file, environment).
        std::function<QString()> password;
        QString folder;  // where the list's last copy and this user's passwords are kept
        QByteArray key;  // their obfuscation, as the inventory file's
        std::chrono::milliseconds first_retry{1000};
        std::chrono::milliseconds longest_retry{30000};
    };
    explicit SharedInventory(Options options);
    ~SharedInventory() override;
    SharedInventory(const SharedInventory&) = delete;
    SharedInventory& operator=(const SharedInventory&) = delete;

    // Starts connecting and returns at once; load() shows the last copy
    // until the connection is made. Once open, opening again does nothing.
    Access open() override;
    void close() override;
    bool read_only() const override { return !live() || !may_write_; }
    Snapshot load() override;
    inventory_save::Report apply(const inventory_merge::Side& ours) override;
    QString place() const override;
    QString banner() const override;
    QString change_note(const QString& ip, const QString& port) const override;

    bool live() const { return conn_ != nullptr; }
    bool may_write() const { return may_write_; }
    const ConnectionSettings& settings() const { return options_.settings; }
    QString copy_path() const;
    QString passwords_path() const;
    // Writes the list's last copy now, when one is due (it is written on a
    // thread of its own a moment after a change, and at close()).
    void flush_copy();

private:
    struct Row {
        qint64 id = 0;
        qint64 revision = 0;
        QString changed_by;
        qint64 changed_at = 0;  // ms since the epoch
    };
    struct LiveRead {
        bool ok = false;
        bool connection_lost = false;
        QString error;
        QList<ServerRecord> records;
        QList<Row> rows;
        QStringList groups;
        QStringList lost;  // rows and groups that cannot be shown, and why
    };
    static LiveRead read_live(PgConnection& conn, const QString& schema);
    Snapshot adopt(LiveRead read);
    struct Connected;
    void start_connecting();
    void take_connection(const std::shared_ptr<Connected>& made);
    void connection_failed(const QString& reason);
    void go_offline(const QString& reason);
    void read_notifications();
    void note_notifications();
    Snapshot load_live();
    Snapshot load_copy();
    void write_copy(const QList<ServerRecord>& records, const QStringList& groups);
    void start_copy_writer();
    QString conflict_text(const QString& sql_id);

    Options options_;
    LocalPasswords passwords_;
    std::unique_ptr<QObject> context_;  // posts from the connecting thread land here
    std::unique_ptr<PgConnection> conn_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer tell_timer_;
    bool may_write_ = false;
    bool opened_ = false;
    QString offline_reason_;
    // The last snapshot or applied inventory, and its rows' ids and
    // revisions in the same order.
    QList<ServerRecord> base_;
    QList<Row> rows_;
    QStringList base_groups_;
    std::optional<Snapshot> first_read_;  // made while connecting, for the next load()
    // The copy due, and its writer; both used on the owner's thread only.
    struct Copy {
        QList<ServerRecord> records;
        QStringList groups;
    };
    std::optional<Copy> copy_due_;
    QTimer copy_timer_;
    std::jthread copy_writer_;
    std::jthread connector_;
};

}  // namespace shared
