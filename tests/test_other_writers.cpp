// Another writer of server_config.txt: its records are merged in before a
// save instead of being overwritten, and a second instance in the same folder
// runs read-only.
#include <QDateTime>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "memory_source.h"
#include "record_builder.h"
#include "core/build_settings.h"
#include "core/inventory/inventory_file.h"
#include "core/inventory/merging_save.h"
#include "test_support.h"

using namespace test_support;

namespace {

ServerRecord rec(const QString& ip, const QString& remark = QStringLiteral("r"),
                 const QString& status = QStringLiteral("未检测")) {
    return test_support::server(ip)
        .password(QStringLiteral("pw"))
        .status(status)
        .remark(remark)
        .group(QStringLiteral("g"));
}

QStringList described(const QList<ServerRecord>& records) {
    QStringList out;
    for (const ServerRecord& r : records) out << r.ip + u'/' + r.remark + u'/' + r.status;
    return out;
}

// What another program does to the file: reads it, changes the records,
// writes it back whole.
void other_writer(const QString& path, const std::function<void(QList<ServerRecord>&, QStringList&)>& change) {
    inventory_file::LoadResult file = inventory_file::load(path, BUILD_ENC_SECRET);
    QStringList groups = file.custom_groups.value_or(QStringList());
    change(file.servers, groups);
    QCOMPARE(inventory_file::save(path, file.servers, groups, BUILD_ENC_SECRET), QString());
}

// The file as this program found it when it started a while ago: a version
// written a moment before another one may have been read by nobody.
void saved_a_while_ago(const QString& path, const QList<ServerRecord>& records, const QStringList& groups) {
    QCOMPARE(inventory_file::save(path, records, groups, BUILD_ENC_SECRET), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
}

using Change = std::function<void(QList<ServerRecord>&, QStringList&)>;
using OwnChange = std::function<void(Inventory&)>;

}  // namespace

Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(OwnChange)
Q_DECLARE_METATYPE(inventory_save::Moment)

class OtherWritersTest : public QObject {
    Q_OBJECT

private slots:
    void a_save_merges_what_another_writer_changed_data() {
        QTest::addColumn<Change>("theirs");
        QTest::addColumn<OwnChange>("ours");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("kept_theirs");
        const OwnChange add_d = [](Inventory& inv) { inv.append(rec("4.4.4.4")); };
        const QString merged = QStringLiteral("配置文件已被其他程序修改，已合并 %1 条记录");

        QTest::newRow("they appended, we added")
            << Change([](QList<ServerRecord>& r, QStringList&) { r << rec("8.8.8.8") << rec("9.9.9.9"); }) << add_d
            << QStringList{"1.1.1.1/r/未检测", "2.2.2.2/r/未检测", "3.3.3.3/r/未检测",
                           "4.4.4.4/r/未检测", "8.8.8.8/r/未检测", "9.9.9.9/r/未检测"}
            << merged.arg(2) << false;
        QTest::newRow("they changed one, we changed another")
            << Change([](QList<ServerRecord>& r, QStringList&) { r[1].remark = QStringLiteral("theirs"); })
            << OwnChange([](Inventory& inv) {
                   ServerRecord c = inv.at(2);
                   c.remark = QStringLiteral("ours");
                   inv.replace(2, c);
               })
            << QStringList{"1.1.1.1/r/未检测", "2.2.2.2/theirs/未检测", "3.3.3.3/ours/未检测"} << merged.arg(1)
            << false;
        QTest::newRow("they deleted one we left alone")
            << Change([](QList<ServerRecord>& r, QStringList&) { r.removeAt(0); }) << add_d
            << QStringList{"2.2.2.2/r/未检测", "3.3.3.3/r/未检测", "4.4.4.4/r/未检测"} << merged.arg(1) << false;
        QTest::newRow("both changed the same one: ours wins, theirs kept")
            << Change([](QList<ServerRecord>& r, QStringList&) { r[0].remark = QStringLiteral("theirs"); })
            << OwnChange([](Inventory& inv) {
                   ServerRecord c = inv.at(0);
                   c.remark = QStringLiteral("ours");
                   inv.replace(0, c);
               })
            << QStringList{"1.1.1.1/ours/未检测", "2.2.2.2/r/未检测", "3.3.3.3/r/未检测"}
            << merged.arg(0) +
                   QStringLiteral("；1 条记录两边都改过，以本程序为准，另一方的文件已备份到 server_config.txt.bak")
            << true;
        QTest::newRow("both changed one, they also changed and added others: those taken, ours wins the one")
            << Change([](QList<ServerRecord>& r, QStringList&) {
                   r[0].remark = QStringLiteral("theirs");
                   r[1].remark = QStringLiteral("theirs too");
                   r << rec("9.9.9.9");
               })
            << OwnChange([](Inventory& inv) {
                   ServerRecord c = inv.at(0);
                   c.remark = QStringLiteral("ours");
                   inv.replace(0, c);
               })
            << QStringList{"1.1.1.1/ours/未检测", "2.2.2.2/theirs too/未检测", "3.3.3.3/r/未检测", "9.9.9.9/r/未检测"}
            << merged.arg(2) +
                   QStringLiteral("；1 条记录两边都改过，以本程序为准，另一方的文件已备份到 server_config.txt.bak")
            << true;
        QTest::newRow("we deleted one they changed: the deletion stands, theirs kept")
            << Change([](QList<ServerRecord>& r, QStringList&) { r[2].remark = QStringLiteral("theirs"); })
            << OwnChange([](Inventory& inv) { inv.remove_at(2); })
            << QStringList{"1.1.1.1/r/未检测", "2.2.2.2/r/未检测"}
            << merged.arg(0) +
                   QStringLiteral("；1 条记录两边都改过，以本程序为准，另一方的文件已备份到 server_config.txt.bak")
            << true;
        QTest::newRow("only statuses changed there: ours kept, nothing said")
            << Change([](QList<ServerRecord>& r, QStringList&) { r[0].status = QStringLiteral("离线"); })
            << OwnChange([](Inventory& inv) { inv.set_status(0, QStringLiteral("在线")); })
            << QStringList{"1.1.1.1/r/在线", "2.2.2.2/r/未检测", "3.3.3.3/r/未检测"} << QString() << false;
        QTest::newRow("they changed one, ours unchanged keeps our status")
            << Change([](QList<ServerRecord>& r, QStringList&) { r[0].remark = QStringLiteral("theirs"); })
            << OwnChange([](Inventory& inv) { inv.set_status(0, QStringLiteral("在线")); })
            << QStringList{"1.1.1.1/theirs/在线", "2.2.2.2/r/未检测", "3.3.3.3/r/未检测"} << merged.arg(1) << false;
    }
    void a_save_merges_what_another_writer_changed() {
        QFETCH(Change, theirs);
        QFETCH(OwnChange, ours);
        QFETCH(QStringList, saved);
        QFETCH(QString, status);
        QFETCH(bool, kept_theirs);
        WorkDir dir;
        DialogRecorder boxes;
        saved_a_while_ago(dir.path(), {rec("1.1.1.1"), rec("2.2.2.2"), rec("3.3.3.3")}, {});
        Window w;
        other_writer(dir.path(), theirs);
        const QByteArray theirs_bytes = dir.read();
        ours(w->inventory());
        w->filter_by_group();  // the table shows our change, as after a command
        w->save_config();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(described(w->inventory().records()), saved);
        QCOMPARE(described(inventory_file::load(dir.path(), BUILD_ENC_SECRET).servers), saved);
        if (status.isEmpty()) QVERIFY(!w->status_line().contains(QStringLiteral("其他程序")));
        else QCOMPARE(w->status_line(), status);
        QCOMPARE(dir.read(QStringLiteral("server_config.txt.bak")), kept_theirs ? theirs_bytes : QByteArray());
        QCOMPARE(w->table().rows().size(), saved.size());  // the table shows the merged records

        // The next save measures against the file as saved: nothing more to merge.
        w->save_config();
        QCOMPARE(described(inventory_file::load(dir.path(), BUILD_ENC_SECRET).servers), saved);
    }

    void groups_made_elsewhere_are_kept() {
        WorkDir dir;
        DialogRecorder boxes;
        saved_a_while_ago(dir.path(), {rec("1.1.1.1")}, {QStringLiteral("A")});
        Window w;
        other_writer(dir.path(), [](QList<ServerRecord>&, QStringList& groups) { groups << QStringLiteral("B"); });
        w->inventory().add_custom_group(QStringLiteral("C"));
        w->save_config();
        QCOMPARE(w->inventory().custom_groups(), (QStringList{"A", "C", "B"}));
        QCOMPARE(*inventory_file::load(dir.path(), BUILD_ENC_SECRET).custom_groups, (QStringList{"A", "C", "B"}));
        QVERIFY(child<GroupFilterBox>(w, "group_combobox")->findText(QStringLiteral("B")) >= 0);
    }

    // Two instances in one folder: the second is told and runs read-only, so
    // that it never overwrites the first one's saves.
    void a_second_instance_runs_read_only() {
        WorkDir dir;
        DialogRecorder boxes;
        Window first;
        first->inventory().append(rec("1.1.1.1"));
        first->save_config();
        {
            Window second;
            QCOMPARE(boxes.asked.size(), 1);
            QCOMPARE(boxes.asked[0].kind, dialogs::Kind::Warning);
            QCOMPARE(boxes.texts()[0],
                     QStringLiteral("另一个实例（进程 %1）正在使用此文件夹中的配置文件。\n"
                                    "本实例以只读方式运行：可以查看和连接服务器，但更改只在内存中，不会保存。")
                         .arg(QCoreApplication::applicationPid()));
            QVERIFY(second->source().read_only());
            QVERIFY(second.root->windowTitle().endsWith(QStringLiteral("（只读）")));
            QCOMPARE(second->inventory().size(), 1);  // it reads the file all the same
            second->inventory().append(rec("2.2.2.2"));
            second->save_config();
            QCOMPARE(boxes.texts().last(),
                     QStringLiteral(
                         "保存配置失败: 另一个实例正在使用此文件夹中的配置文件，本实例只读（本次更改只在内存中）"));
        }
        first->inventory().append(rec("3.3.3.3"));
        first->save_config();
        QCOMPARE(described(inventory_file::load(dir.path(), BUILD_ENC_SECRET).servers),
                 (QStringList{"1.1.1.1/r/未检测", "3.3.3.3/r/未检测"}));
        QVERIFY(!first->source().read_only());
    }

    // A read-only instance writes nothing, not even the copy of a file with a
    // line it could not read: the owner makes that copy.
    void a_read_only_instance_keeps_no_copy() {
        WorkDir dir;
        DialogRecorder boxes;
        Window first;
        dir.write("1.1.1.1|1|a||s|r|g\r\nshort|line\r\n");
        Window second;
        QVERIFY(second->source().read_only());
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("配置文件中有 1 处内容未能读取（已读取 1 台服务器，1 行被忽略），原文件未改动：\n"
                                "第 2 行：字段不足 7 个，整行已忽略"));
        QCOMPARE(QDir(dir.path(QString())).entryList({QStringLiteral("*.bak*")}, QDir::Files), QStringList());
        QCOMPARE(dir.read(), QByteArray("1.1.1.1|1|a||s|r|g\r\nshort|line\r\n"));
    }

    void the_lock_goes_with_the_instance_and_a_dead_ones_is_taken_over() {
        WorkDir dir;
        DialogRecorder boxes;
        { Window w; }
        {
            Window again;
            QVERIFY(!again->source().read_only());
        }
        // A lock left by a process that is gone.
        qint64 gone = 0;
        {
            QProcess process;
            process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/stand_in"), {});
            QVERIFY(process.waitForStarted(20000));
            gone = process.processId();
            QVERIFY(process.waitForFinished(20000));
        }
        QFile lock(dir.path(QStringLiteral("server_config.txt.lock")));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // No host name: the owner is looked for on this machine (Qt names the
        // host differently on Windows and elsewhere).
        lock.write(QByteArray::number(gone) + "\n" + QCoreApplication::applicationName().toUtf8() + "\n\n");
        lock.close();
        Window after_crash;
        QVERIFY(!after_crash->source().read_only());
        QVERIFY(boxes.asked.isEmpty());
    }

    // Another program that writes in the moment a save is under way: just
    // before the file is replaced, or right after (when the next save must
    // still see the change). Every change of both sides stays, in the file
    // or, when the other program never stops, in a copy that says so.
    void a_change_made_during_a_save_is_kept_data() {
        QTest::addColumn<inventory_save::Moment>("moment");
        QTest::addColumn<bool>("every_time");
        QTest::addColumn<int>("copies");
        QTest::newRow("just before the file is replaced") << inventory_save::Moment::BeforeReplace << false << 0;
        QTest::newRow("right after the file is replaced") << inventory_save::Moment::AfterReplace << false << 0;
        QTest::newRow("before every replacement: given up, their last version kept")
            << inventory_save::Moment::BeforeReplace << true << 1;
    }
    void a_change_made_during_a_save_is_kept() {
        QFETCH(inventory_save::Moment, moment);
        QFETCH(bool, every_time);
        QFETCH(int, copies);
        WorkDir dir;
        const QString path = dir.path();
        QCOMPARE(inventory_file::save(path, {rec("1.1.1.1"), rec("2.2.2.2")}, {}, BUILD_ENC_SECRET), QString());
        const inventory_file::LoadResult start = inventory_file::load(path, BUILD_ENC_SECRET);
        const inventory_merge::Side base{start.servers, {}};
        QStringList theirs;
        const inventory_save::Hook hook = [&](inventory_save::Moment now) {
            if (now != moment || (!every_time && !theirs.isEmpty())) return;
            theirs << QStringLiteral("9.9.9.%1").arg(theirs.size() + 1);
            other_writer(path, [&](QList<ServerRecord>& r, QStringList&) { r << rec(theirs.last()); });
        };
        inventory_merge::Side ours = base;
        ours.records << rec("4.4.4.4");
        const inventory_save::Report first =
            inventory_save::save(path, BUILD_ENC_SECRET, base, start.stamp, ours, hook);
        QCOMPARE(first.error, QString());
        QCOMPARE(first.kept.size(), copies);
        QCOMPARE(first.warnings.size(), copies);  // the give-up, said

        // The next save starts from what the first one reports.
        inventory_merge::Side next = first.saved;
        next.records << rec("5.5.5.5");
        const inventory_save::Report second =
            inventory_save::save(path, BUILD_ENC_SECRET, first.saved, first.stamp, next);
        QCOMPARE(second.error, QString());
        QCOMPARE(described(second.saved.records), described(inventory_file::load(path, BUILD_ENC_SECRET).servers));

        QStringList found;
        for (const ServerRecord& r : second.saved.records) found << r.ip;
        for (const QString& copy : first.kept)
            for (const ServerRecord& r : inventory_file::load(copy, BUILD_ENC_SECRET).servers) found << r.ip;
        for (const QString& ip : QStringList{"1.1.1.1", "2.2.2.2", "4.4.4.4", "5.5.5.5"} + theirs)
            QVERIFY2(found.contains(ip), qPrintable(ip + QStringLiteral(" lost")));
        QVERIFY(!theirs.isEmpty());
        // Nothing left behind but the copies.
        QCOMPARE(QDir(dir.path(QString())).entryList(QDir::Files).size(), 1 + copies);
    }

    // A version written a moment after the one this program read may come
    // from an older read: what it lacks stays, what it adds or changes is
    // taken. Written later, a deletion is taken.
    void what_a_hasty_version_lacks_is_not_taken_as_deleted_data() {
        QTest::addColumn<bool>("a_while_ago");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("a moment after ours") << false << QStringList{"1.1.1.1", "2.2.2.2", "4.4.4.4", "9.9.9.9"};
        QTest::newRow("an hour after ours") << true << QStringList{"1.1.1.1", "4.4.4.4", "9.9.9.9"};
    }
    void what_a_hasty_version_lacks_is_not_taken_as_deleted() {
        QFETCH(bool, a_while_ago);
        QFETCH(QStringList, saved);
        WorkDir dir;
        const QString path = dir.path();
        if (a_while_ago) saved_a_while_ago(path, {rec("1.1.1.1"), rec("2.2.2.2")}, {});
        else QCOMPARE(inventory_file::save(path, {rec("1.1.1.1"), rec("2.2.2.2")}, {}, BUILD_ENC_SECRET), QString());
        const inventory_file::LoadResult start = inventory_file::load(path, BUILD_ENC_SECRET);
        other_writer(path, [](QList<ServerRecord>& r, QStringList&) {
            r.removeAt(1);
            r << rec("9.9.9.9");
        });
        inventory_merge::Side ours{start.servers, {}};
        ours.records << rec("4.4.4.4");
        const inventory_save::Report report =
            inventory_save::save(path, BUILD_ENC_SECRET, {start.servers, {}}, start.stamp, ours);
        QCOMPARE(report.error, QString());
        QStringList ips;
        for (const ServerRecord& r : inventory_file::load(path, BUILD_ENC_SECRET).servers) ips << r.ip;
        QCOMPARE(ips, saved);
    }

    // The window runs on any source of the inventory: it shows the source's
    // records, hands it every change, and shows another writer's change as
    // soon as the source tells of it, keeping the statuses it found itself.

    // A version written in place within the clock's step, to the same size,
    // has the very stamp of the one this program knows: its bytes tell it
    // apart, and its change is merged, not written over.
    void a_version_with_our_stamp_but_other_bytes_is_merged() {
        WorkDir dir;
        const QString path = dir.path();
        QCOMPARE(inventory_file::save(path, {rec("1.1.1.1"), rec("2.2.2.2")}, {}, BUILD_ENC_SECRET), QString());
        // Whole milliseconds, so that setting the time again gives the same.
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
        auto set_time = [&] {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
        };
        set_time();
        const inventory_file::LoadResult start = inventory_file::load(path, BUILD_ENC_SECRET);
        QVERIFY(start.digest);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));  // the same file, truncated and written again
            const QByteArray theirs =
                config_codec::serialize({rec("1.1.1.1", QStringLiteral("x")), rec("2.2.2.2")}, {}, BUILD_ENC_SECRET);
            QCOMPARE(file.write(theirs), theirs.size());
        }
        set_time();
        QCOMPARE(inventory_file::stamp(path), start.stamp);  // nothing but the bytes tells them apart

        inventory_merge::Side ours{start.servers, {}};
        ours.records << rec("4.4.4.4");
        const inventory_save::Report report =
            inventory_save::save(path, BUILD_ENC_SECRET, {start.servers, {}}, start.stamp, ours, {}, start.digest);
        QCOMPARE(report.error, QString());
        QCOMPARE(described(inventory_file::load(path, BUILD_ENC_SECRET).servers),
                 (QStringList{"1.1.1.1/x/未检测", "2.2.2.2/r/未检测", "4.4.4.4/r/未检测"}));
        QCOMPARE(report.taken, 1);
    }
    void the_window_runs_on_another_source() {
        WindowFixture f;
        MemorySource* source = nullptr;
        ManagerOptions options = Window::quiet();
        options.inventory_source = [&source] {
            auto made = std::make_unique<MemorySource>(QList<ServerRecord>{rec("1.1.1.1"), rec("2.2.2.2")});
            source = made.get();
            return made;
        };
        f.open(std::move(options));
        QVERIFY(source);
        QCOMPARE(f.m()->table().rows().size(), 2);
        QVERIFY(!QFileInfo::exists(f.dir.path()));

        f.type(QStringLiteral("3.3.3.3"), QStringLiteral("3389"), QStringLiteral("u"), QStringLiteral("pw"));
        f.m()->add_server();
        QCOMPARE(source->applied, 1);
        QCOMPARE(described(source->held().records),
                 (QStringList{"1.1.1.1/r/未检测", "2.2.2.2/r/未检测", "3.3.3.3/无备注/未检测"}));
        QVERIFY(!QFileInfo::exists(f.dir.path()));

        f.m()->inventory().set_status(0, QStringLiteral("在线"));
        source->change_outside({rec("1.1.1.1", QStringLiteral("renamed")), rec("9.9.9.9")});
        QCOMPARE(described(f.m()->inventory().records()), (QStringList{"1.1.1.1/renamed/在线", "9.9.9.9/r/未检测"}));
        QCOMPARE(f.m()->table().rows().size(), 2);
        QCOMPARE(f.row_value(0, col::Remark), QStringLiteral("renamed"));
        QCOMPARE(source->applied, 1);  // showing a change is no change to hand back
    }

    // Two programs that save as this one does, in a tight loop, each adding
    // a record of its own at every save: not one is lost.
    // Between the two renames of another writer's replacement (Wine's
    // ReplaceFileW) the file is gone. A save in that gap waits for the new
    // version instead of making a file that the second rename replaces.
    void a_file_gone_between_two_renames_is_waited_for() {
        WorkDir dir;
        const QString path = dir.path();
        const inventory_merge::Side base{{rec(QStringLiteral("10.0.0.1"))}, {}};
        QCOMPARE(inventory_file::save(path, base.records, {}, BUILD_ENC_SECRET), QString());
        const platform::FileStamp stamp = inventory_file::stamp(path);
        const QString theirs = path + QStringLiteral(".theirs");
        QCOMPARE(
            inventory_file::save(theirs, base.records + QList{rec(QStringLiteral("10.0.0.2"))}, {}, BUILD_ENC_SECRET),
            QString());
        QVERIFY(QFile::rename(path, path + QStringLiteral(".old")));  // the first rename
        std::thread second_rename([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            std::filesystem::rename(theirs.toStdWString(), path.toStdWString());  // over whatever is there
        });
        inventory_merge::Side ours = base;
        ours.records << rec(QStringLiteral("10.0.0.3"));
        const inventory_save::Report r = inventory_save::save(path, BUILD_ENC_SECRET, base, stamp, ours);
        second_rename.join();
        QCOMPARE(r.error, QString());
        QStringList found;
        for (const ServerRecord& record : inventory_file::load(path, BUILD_ENC_SECRET).servers) found << record.ip;
        found.sort();
        QCOMPARE(found,
                 QStringList({QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.3")}));
    }

    // Two writers keep displaced versions under the same backup names at
    // once, each freeing its name again once merged: no copy is refused and
    // none lands on another's.
    void two_writers_taking_backup_names_at_once_keep_both() {
        WorkDir dir;
        const QString path = dir.path();
        std::atomic<int> refused{0}, overwritten{0};
        auto writer = [&](int who) {
            for (int n = 0; n < 400; ++n) {
                const QString source = path + QStringLiteral(".displaced-%1-%2").arg(who).arg(n);
                const QByteArray mark = QByteArray::number(who) + '-' + QByteArray::number(n);
                QFile out(source);
                if (!out.open(QIODevice::WriteOnly) || out.write(mark) != mark.size()) ++refused;
                out.close();
                QString error;
                const QString kept = inventory_file::move_to_backup(source, path, &error);
                if (kept.isEmpty()) {
                    ++refused;
                    continue;
                }
                QFile in(kept);
                if (!in.open(QIODevice::ReadOnly) || in.readAll() != mark) ++overwritten;
                in.close();
                QFile::remove(kept);
            }
        };
        std::thread other(writer, 1);
        writer(0);
        other.join();
        QCOMPARE(refused.load(), 0);
        QCOMPARE(overwritten.load(), 0);
    }

    void two_writers_in_a_tight_loop_lose_nothing() {
        WorkDir dir;
        const QString path = dir.path();
        QCOMPARE(inventory_file::save(path, {}, {}, BUILD_ENC_SECRET), QString());
        struct Writer {
            inventory_merge::Side base;
            platform::FileStamp stamp;
            QStringList added, errors, copies;
            void save_one(const QString& path, const QString& ip) {
                inventory_merge::Side ours = base;
                ours.records << rec(ip);
                const inventory_save::Report r = inventory_save::save(path, BUILD_ENC_SECRET, base, stamp, ours);
                if (!r.error.isEmpty()) {
                    errors << r.error;
                    return;
                }
                added << ip;
                copies << r.kept;
                base = r.saved;
                stamp = r.stamp;
            }
        };
        // A thousand saves a side where they are quick; fewer where every
        // call is many times slower (the thread checker, Wine), which still
        // gives hundreds of saves made in each other's moment.
#if defined(_WIN32) || defined(__SANITIZE_THREAD__)
        const int saves = 200;
#else
        const int saves = 1000;
#endif
        Writer ours{{}, inventory_file::stamp(path)}, theirs{{}, inventory_file::stamp(path)};
        std::atomic<bool> done{false};
        std::thread other([&] {
            for (int n = 0; n < saves && !done.load(); ++n)
                theirs.save_one(path, QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250));
        });
        for (int n = 0; n < saves; ++n) ours.save_one(path, QStringLiteral("10.0.%1.%2").arg(n / 250).arg(n % 250));
        done = true;
        other.join();
        QVERIFY2(ours.errors.isEmpty(), qPrintable(ours.errors.join(u'|')));
        QVERIFY2(theirs.errors.isEmpty(), qPrintable(theirs.errors.join(u'|')));
        QSet<QString> found;
        for (const ServerRecord& r : inventory_file::load(path, BUILD_ENC_SECRET).servers) found.insert(r.ip);
        for (const QString& copy : ours.copies + theirs.copies)
            for (const ServerRecord& r : inventory_file::load(copy, BUILD_ENC_SECRET).servers) found.insert(r.ip);
        QStringList lost;
        for (const QString& ip : ours.added + theirs.added)
            if (!found.contains(ip)) lost << ip;
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(u' ')));
        QCOMPARE(ours.added.size(), saves);
        QVERIFY(theirs.added.size() > 0);
        qInfo("their saves: %lld; versions kept in copies: %lld", qlonglong(theirs.added.size()),
              qlonglong(ours.copies.size() + theirs.copies.size()));
    }
};

QTEST_MAIN(OtherWritersTest)
#include "test_other_writers.moc"
