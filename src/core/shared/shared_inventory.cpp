#include "core/shared/shared_inventory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <condition_variable>
#include <mutex>

#include "core/commands/server_rules.h"
#include "core/inventory/config_codec.h"
#include "core/inventory/text_rules.h"
#include "core/shared/pg_connection.h"
#include "core/shared/shared_schema.h"
#include "core/transfer/export.h"

namespace shared {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("SharedInventory", text); }

// A value longer than this is no server's field: a row holding one is left
// out of what is shown, as a line of the file would be.
constexpr qsizetype kLongestField = 4096;

QString identity(const ServerRecord& r) { return r.ip + QLatin1Char('\n') + r.port; }

bool has_control(const QString& text) {
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return true;
    return false;
}

// Why a row of the database cannot be shown or kept as a record of the
// inventory, or empty.
QString refusal_of(const ServerRecord& r) {
    for (const QString* f : {&r.ip, &r.port, &r.username, &r.remark, &r.group})
        if (f->size() > kLongestField) return tr("字段过长（%1 个字符）").arg(f->size());
    if (commands::Verdict v = commands::check_address_and_port(r.ip, r.port)) return v->text;
    for (const QString* f : {&r.ip, &r.port, &r.username, &r.remark, &r.group})
        if (has_control(*f)) return tr("字段含有换行或控制字符");
    return text_rules::uncarriable_text_error({r.ip, r.port, r.username, r.remark}, r.group);
}

bool same_fields(const ServerRecord& a, const ServerRecord& b) {
    return a.username == b.username && a.remark == b.remark && a.group == b.group;
}

QString shown_time(const QDateTime& t) {
    return QLocale::system().toString(t.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime time_of(const QString& epoch_ms) { return QDateTime::fromMSecsSinceEpoch(epoch_ms.toLongLong()); }

}  // namespace

// A connection made on the connecting thread, ready for the owner's thread.
struct SharedInventory::Connected {
    std::unique_ptr<PgConnection> conn;
    bool may_write = false;
};

SharedInventory::SharedInventory(Options options)
    : options_(std::move(options)), passwords_(passwords_path(), options_.key), context_(std::make_unique<QObject>()) {
    tell_timer_.setSingleShot(true);
    tell_timer_.setInterval(20);  // a burst of notifications is one reload
    QObject::connect(&tell_timer_, &QTimer::timeout, context_.get(), [this] { tell_outside_change(); });
}

SharedInventory::~SharedInventory() { close(); }

QString SharedInventory::copy_path() const {
    return QDir(options_.folder).filePath(QStringLiteral("shared-%1.copy.txt").arg(options_.settings.local_id()));
}

QString SharedInventory::passwords_path() const {
    return QDir(options_.folder).filePath(QStringLiteral("shared-%1.passwords.txt").arg(options_.settings.local_id()));
}

InventorySource::Access SharedInventory::open() {
    opened_ = true;
    passwords_.read();
    offline_reason_.clear();  // not failed yet: still connecting
    start_connecting();
    return {};
}

void SharedInventory::close() {
    opened_ = false;
    if (connector_.joinable()) {
        connector_.request_stop();
        connector_.join();
    }
    notifier_.reset();
    conn_.reset();
}

QString SharedInventory::place() const { return tr("共享清单 %1").arg(options_.settings.place()); }

QString SharedInventory::banner() const {
    if (live()) return {};
    const QFileInfo copy(copy_path());
    if (offline_reason_.isEmpty()) {
        if (!copy.exists()) return tr("正在连接共享清单（只读）");
        return tr("正在连接共享清单，暂时显示 %1 的副本（只读）").arg(shown_time(copy.lastModified()));
    }
    if (!copy.exists())
        return tr("共享清单不可用：%1。没有本地副本（只读）").arg(offline_reason_);
    return tr("共享清单不可用：%1。显示 %2 的副本（只读）").arg(offline_reason_, shown_time(copy.lastModified()));
}

QString SharedInventory::change_note(const QString& ip, const QString& port) const {
    for (qsizetype i = 0; i < base_.size() && i < rows_.size(); ++i) {
        if (base_[i].ip != ip || base_[i].port != port) continue;
        if (rows_[i].changed_by.isEmpty()) return {};
        return tr("最后修改：%1，%2").arg(rows_[i].changed_by, shown_time(rows_[i].changed_at));
    }
    return {};
}

// Connects, prepares the schema and listens, all on a thread of its own,
// waiting longer after each failure; the result is posted to the owner.
void SharedInventory::start_connecting() {
    if (connector_.joinable()) {
        connector_.request_stop();
        connector_.join();
    }
    QPointer<QObject> context = context_.get();
    SharedInventory* self = this;
    connector_ = std::jthread([settings = options_.settings, password = options_.password, first = options_.first_retry,
                               longest = options_.longest_retry, context, self](const std::stop_token& stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::chrono::milliseconds pause{0};
        while (!stop.stop_requested()) {
            if (pause.count() > 0) {
                std::unique_lock lock(m);
                if (cv.wait_for(lock, stop, pause, [] { return false; })) return;
                if (stop.stop_requested()) return;
            }
            pause = pause.count() == 0 ? first : std::min(longest, pause * 2);
            QString reason;
            auto made = std::make_shared<Connected>();
            made->conn = PgConnection::connect(settings, password ? password() : QString(), &reason);
            if (made->conn) {
                const SchemaState schema = prepare_schema(*made->conn, settings.schema);
                if (!schema.error.isEmpty()) {
                    reason = schema.error;
                    made->conn.reset();
                } else if (PgResult listen = made->conn->exec_script(
                               QStringLiteral("LISTEN \"%1\"").arg(change_channel(settings.schema)));
                           !listen.ok()) {
                    reason = listen.error();
                    made->conn.reset();
                } else {
                    made->may_write = schema.may_write;
                }
            }
            if (stop.stop_requested()) return;
            if (made->conn) {
                QMetaObject::invokeMethod(context, [self, made] { self->take_connection(made); }, Qt::QueuedConnection);
                return;
            }
            QMetaObject::invokeMethod(context, [self, reason] { self->connection_failed(reason); },
                                      Qt::QueuedConnection);
        }
    });
}

void SharedInventory::take_connection(const std::shared_ptr<Connected>& made) {
    if (!opened_ || !made->conn) return;
    conn_ = std::move(made->conn);
    may_write_ = made->may_write;
    offline_reason_.clear();
    notifier_ = std::make_unique<QSocketNotifier>(conn_->socket(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, context_.get(), [this] { read_notifications(); });
    tell_state_change();
    // What load() gives changes from the copy to the live list.
    tell_outside_change();
}

void SharedInventory::connection_failed(const QString& reason) {
    if (!opened_ || live()) return;
    offline_reason_ = reason;
    tell_state_change();
}

void SharedInventory::go_offline(const QString& reason) {
    notifier_.reset();
    conn_.reset();
    offline_reason_ = reason.isEmpty() ? tr("连接已断开") : reason;
    tell_state_change();
    if (opened_) start_connecting();
}

void SharedInventory::read_notifications() {
    if (!conn_) return;
    if (!conn_->consume_input()) {
        go_offline(conn_->last_error());
        return;
    }
    note_notifications();
}

void SharedInventory::note_notifications() {
    if (conn_ && conn_->take_notifications() > 0) tell_timer_.start();
}

InventorySource::Snapshot SharedInventory::load() {
    if (live()) {
        Snapshot snapshot = load_live();
        if (live()) return snapshot;
    }
    return load_copy();
}

InventorySource::Snapshot SharedInventory::load_live() {
    const QString& schema = options_.settings.schema;
    Snapshot snapshot;
    // One view of both tables.
    if (!conn_->exec_script(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")).ok()) {
        go_offline(conn_->last_error());
        return snapshot;
    }
    const PgResult servers = conn_->exec(qPrintable(
        QStringLiteral("SELECT id, revision, ip, port, username, remark, group_name, changed_by,"
                       " (extract(epoch from changed_at) * 1000)::bigint FROM %1 ORDER BY position, id")
            .arg(table(schema, "servers"))));
    const PgResult groups =
        conn_->exec(qPrintable(QStringLiteral("SELECT name FROM %1 ORDER BY position").arg(table(schema, "groups"))));
    conn_->exec_script(QStringLiteral("COMMIT"));
    if (!servers.ok() || !groups.ok()) {
        const QString reason = servers.ok() ? groups.error() : servers.error();
        if (!conn_->alive()) {
            go_offline(reason);
            return snapshot;
        }
        snapshot.found = true;
        snapshot.error = tr("无法读取共享清单：%1").arg(reason);
        return snapshot;
    }
    QList<ServerRecord> records;
    QList<Row> rows;
    records.reserve(servers.rows());
    rows.reserve(servers.rows());
    QStringList lost;
    for (int i = 0; i < servers.rows(); ++i) {
        ServerRecord r;
        r.ip = servers.value(i, 2);
        r.port = servers.value(i, 3);
        r.username = servers.value(i, 4);
        r.remark = servers.value(i, 5);
        r.group = servers.value(i, 6);
        r.status = words::kNotProbed;
        if (const QString refused = refusal_of(r); !refused.isEmpty()) {
            lost << tr("第 %1 条（编号 %2）：%3").arg(i + 1).arg(servers.value(i, 0), refused);
            continue;
        }
        records.append(std::move(r));
        rows.append({servers.value(i, 0).toLongLong(), servers.value(i, 1).toLongLong(), servers.value(i, 7),
                     time_of(servers.value(i, 8))});
    }
    QStringList group_names;
    for (int i = 0; i < groups.rows(); ++i) {
        const QString g = groups.value(i, 0);
        if (g.isEmpty() || g.size() > kLongestField || has_control(g) || g.contains(QLatin1Char(',')) ||
            g.contains(QLatin1Char('|')))
            lost << tr("分组“%1”：名称无法保存").arg(g.left(64));
        else
            group_names << g;
    }
    write_copy(records, group_names);
    passwords_.fill(records);
    base_ = records;
    rows_ = std::move(rows);
    base_groups_ = group_names;
    snapshot.found = true;
    snapshot.servers = std::move(records);
    snapshot.custom_groups = std::move(group_names);
    if (!lost.isEmpty())
        snapshot.losses = tr("共享清单中有 %1 项无法显示，已略过：\n%2").arg(lost.size()).arg(lost.mid(0, 20).join(u'\n'));
    note_notifications();
    return snapshot;
}

InventorySource::Snapshot SharedInventory::load_copy() {
    Snapshot snapshot;
    QFile file(copy_path());
    base_.clear();
    rows_.clear();
    base_groups_.clear();
    if (!file.open(QIODevice::ReadOnly)) return snapshot;
    config_codec::Contents contents = config_codec::parse_file(file.readAll(), options_.key);
    snapshot.found = true;
    passwords_.fill(contents.servers);
    snapshot.servers = std::move(contents.servers);
    snapshot.custom_groups = contents.custom_groups.value_or(QStringList());
    return snapshot;
}

void SharedInventory::write_copy(const QList<ServerRecord>& records, const QStringList& groups) {
    // Without passwords or statuses: those are this user's and kept apart.
    QList<ServerRecord> copy = records;
    for (ServerRecord& r : copy) {
        r.password.clear();
        r.password_in_store = false;
        r.status = words::kNotProbed;
    }
    // A copy that cannot be written only makes the offline view older.
    transfer::write_export(copy_path(), config_codec::serialize(copy, groups, options_.key), true);
}

QString SharedInventory::conflict_text(const QString& sql_id) {
    const PgResult now = conn_->exec(
        qPrintable(QStringLiteral("SELECT changed_by, (extract(epoch from changed_at) * 1000)::bigint, ip, port FROM %1"
                                  " WHERE id = $1")
                       .arg(table(options_.settings.schema, "servers"))),
        {sql_id});
    if (now.rows() == 0) return tr("该服务器已被其他用户删除，已显示最新内容");
    return tr("该服务器已被 %1 于 %2 修改，已显示最新内容").arg(now.value(0, 0), shown_time(time_of(now.value(0, 1))));
}

inventory_save::Report SharedInventory::apply(const inventory_merge::Side& ours) {
    inventory_save::Report report;
    if (!live()) {
        report.error = tr("共享清单不可用（%1），本次更改只在内存中").arg(offline_reason_);
        return report;
    }
    if (!may_write_) {
        report.error = tr("没有修改共享清单的权限（只读），本次更改只在内存中");
        return report;
    }
    const QString& schema = options_.settings.schema;
    const QString servers = table(schema, "servers");

    // Matched by address and port, the n-th of a kind to the n-th, as a
    // merge of the file matches them.
    QHash<QString, QList<qsizetype>> in_base;
    in_base.reserve(base_.size());
    for (qsizetype i = 0; i < base_.size(); ++i) in_base[identity(base_[i])].append(i);
    QList<qsizetype> matched(ours.records.size(), -1);
    QList<bool> kept(base_.size(), false);
    {
        QHash<QString, qsizetype> used;
        for (qsizetype i = 0; i < ours.records.size(); ++i) {
            const QString id = identity(ours.records[i]);
            const auto found = in_base.constFind(id);
            if (found == in_base.cend()) continue;
            qsizetype& n = used[id];
            if (n < found->size()) {
                matched[i] = found->at(n);
                kept[found->at(n)] = true;
            }
            ++n;
        }
    }

    struct Failure {
        QString text;
        bool conflict = false;
    };
    std::optional<Failure> failed;
    auto fail_on = [&](const PgResult& r) {
        if (!failed) failed = Failure{r.error()};
    };
    QList<Row> rows(ours.records.size());
    qsizetype notes = 0;
    bool began = conn_->exec_script(QStringLiteral("BEGIN")).ok();
    if (!began) failed = Failure{conn_->last_error()};

    for (qsizetype b = 0; !failed && b < base_.size(); ++b) {
        if (kept[b]) continue;
        const QString id = QString::number(rows_[b].id);
        const PgResult del = conn_->exec(
            qPrintable(QStringLiteral("DELETE FROM %1 WHERE id = $1 AND revision = $2").arg(servers)),
            {id, QString::number(rows_[b].revision)});
        if (!del.ok()) {
            fail_on(del);
        } else if (del.affected() == 0) {
            const PgResult still = conn_->exec(qPrintable(QStringLiteral("SELECT 1 FROM %1 WHERE id = $1").arg(servers)),
                                               {id});
            if (still.rows() > 0) failed = Failure{conflict_text(id), true};
            else ++notes;  // deleted already: nothing to do
        }
    }
    for (qsizetype i = 0; !failed && i < ours.records.size(); ++i) {
        const ServerRecord& r = ours.records[i];
        const qsizetype b = matched[i];
        if (b >= 0 && same_fields(r, base_[b])) {
            rows[i] = rows_[b];
            continue;
        }
        if (const QString refused = refusal_of(r); !refused.isEmpty()) {
            failed = Failure{tr("%1:%2：%3").arg(r.ip, r.port, refused)};
            break;
        }
        PgResult done;
        if (b >= 0) {
            done = conn_->exec(qPrintable(QStringLiteral("UPDATE %1 SET username = $3, remark = $4, group_name = $5,"
                                                         " revision = revision + 1, changed_by = current_user,"
                                                         " changed_at = now() WHERE id = $1 AND revision = $2"
                                                         " RETURNING id, revision, changed_by,"
                                                         " (extract(epoch from changed_at) * 1000)::bigint")
                                              .arg(servers)),
                               {QString::number(rows_[b].id), QString::number(rows_[b].revision), r.username,
                                r.remark, r.group});
            if (done.ok() && done.rows() == 0) {
                failed = Failure{conflict_text(QString::number(rows_[b].id)), true};
                break;
            }
        } else {
            done = conn_->exec(qPrintable(QStringLiteral("INSERT INTO %1 (ip, port, username, remark, group_name,"
                                                         " position) VALUES ($1, $2, $3, $4, $5,"
                                                         " (SELECT coalesce(max(position), 0) + 1 FROM %1))"
                                                         " RETURNING id, revision, changed_by,"
                                                         " (extract(epoch from changed_at) * 1000)::bigint")
                                              .arg(servers)),
                               {r.ip, r.port, r.username, r.remark, r.group});
        }
        if (!done.ok()) {
            fail_on(done);
            break;
        }
        rows[i] = {done.value(0, 0).toLongLong(), done.value(0, 1).toLongLong(), done.value(0, 2),
                   time_of(done.value(0, 3))};
    }
    if (!failed && ours.groups != base_groups_) {
        // The groups this change added or removed, on top of what the
        // database holds now: another copy's new group stays.
        const QString groups = table(schema, "groups");
        for (const QString& g : base_groups_) {
            if (failed || ours.groups.contains(g)) continue;
            if (PgResult r = conn_->exec(qPrintable(QStringLiteral("DELETE FROM %1 WHERE name = $1").arg(groups)), {g});
                !r.ok())
                fail_on(r);
        }
        for (qsizetype i = 0; !failed && i < ours.groups.size(); ++i) {
            const QString& g = ours.groups[i];
            if (base_groups_.contains(g)) continue;
            if (PgResult r = conn_->exec(
                    qPrintable(QStringLiteral("INSERT INTO %1 (name, position) VALUES ($1,"
                                              " (SELECT coalesce(max(position), 0) + 1 FROM %1))"
                                              " ON CONFLICT (name) DO NOTHING")
                                   .arg(groups)),
                    {g});
                !r.ok())
                fail_on(r);
        }
    }
    if (!failed && began) {
        const PgResult committed = conn_->exec_script(QStringLiteral("COMMIT"));
        if (!committed.ok()) failed = Failure{committed.error().isEmpty() ? conn_->last_error() : committed.error()};
    } else if (began && conn_->alive()) {
        conn_->exec_script(QStringLiteral("ROLLBACK"));
    }

    if (failed) {
        if (!conn_->alive()) {
            const QString reason = conn_->last_error();
            go_offline(reason);
            report.error = tr("与共享清单的连接中断，本次更改未保存（只在内存中）：%1").arg(reason);
            return report;
        }
        report.error = failed->conflict ? failed->text : tr("共享清单拒绝了本次更改：%1").arg(failed->text);
        if (failed->conflict) {
            // The other copy's version replaces this one's, in view too.
            const Snapshot latest = load_live();
            report.saved = {latest.servers, latest.custom_groups.value_or(QStringList())};
            report.refreshed = live();
        }
        return report;
    }
    if (QString error = passwords_.take(base_, ours.records); !error.isEmpty())
        report.warnings << tr("本机密码文件 %1 无法写入：%2").arg(passwords_.path(), error);
    base_ = ours.records;
    rows_ = std::move(rows);
    base_groups_ = ours.groups;
    write_copy(base_, base_groups_);
    report.saved = ours;
    if (notes > 0) report.warnings << tr("%1 台服务器已被其他用户删除，无需再删除").arg(notes);
    note_notifications();
    return report;
}

}  // namespace shared
