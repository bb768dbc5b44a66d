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
#include <QTimer>
#include <atomic>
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
        // How long a change may wait for the server's answer on the owner's
        // thread before it is given up (and the connection with it).
        std::chrono::milliseconds answer_timeout{5000};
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
    // What the owner and the link's thread share. `epoch` counts the
    // owner's decisions that the link is broken: a post of an older epoch
    // is old news. `applied` counts this copy's changes: a read begun
    // before the last of them may lack it.
    struct Link {
        std::atomic<int> epoch{0};
        std::atomic<quint64> applied{0};
        std::atomic<bool> read_wanted{false};
        std::atomic<bool> reconnect{false};
    };
    struct Connected {
        int epoch = 0;
        std::unique_ptr<PgConnection> conn;  // for changes, used on the owner's thread
        int writer_pid = 0;
        bool may_write = false;
        quint64 generation = 0;
        std::optional<LiveRead> first;
    };
    struct Read {
        int epoch = 0;
        quint64 generation = 0;
        LiveRead read;
    };
    // How long a read of the whole list on the link's thread may wait.
    static constexpr int kReadMs = 30000;
    void start_connecting();
    void take_connection(const std::shared_ptr<Connected>& made);
    void take_read(const std::shared_ptr<Read>& snapshot);
    void connection_failed(const QString& reason, int epoch);
    void link_lost(const QString& reason, int epoch);
    void go_offline(const QString& reason);
    Snapshot load_copy();
    void write_copy(const QList<ServerRecord>& records, const QStringList& groups);
    void start_copy_writer();
    QString conflict_text(const QString& sql_id);

    Options options_;
    LocalPasswords passwords_;
    std::unique_ptr<QObject> context_;  // posts from the connecting thread land here
    std::unique_ptr<PgConnection> conn_;
    QTimer tell_timer_;
    bool may_write_ = false;
    bool opened_ = false;
    QString offline_reason_;
    // The last snapshot or applied inventory, and its rows' ids and
    // revisions in the same order.
    QList<ServerRecord> base_;
    QList<Row> rows_;
    QStringList base_groups_;
    QString losses_;  // of the last read
    std::shared_ptr<Link> link_ = std::make_shared<Link>();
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
