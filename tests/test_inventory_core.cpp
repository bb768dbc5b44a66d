// The inventory core without any window: the identity index under every
// change, and loading and saving with their results and errors.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <initializer_list>
#include <optional>

#include "record_builder.h"
#include "core/inventory/inventory.h"
#include "core/inventory/inventory_file.h"
#include "core/inventory/inventory_store.h"

namespace {

ServerRecord rec(const char* ip, const char* port, const char* user = "u") {
    return test_support::server(QString::fromLatin1(ip))
        .port(QString::fromLatin1(port))
        .user(QString::fromLatin1(user))
        .status({})
        .remark({})
        .group({});
}

// Where each address and port is found, as "ip:port=position user".
QString lookups(const Inventory& inv, const QStringList& keys) {
    // A key is cut at every colon and only the first two parts are used, so a key must hold
    // exactly one colon. The user name is printed beside the position because twins share address
    // and port: only the name shows which of them was found.
    QStringList out;
    for (const QString& key : keys) {
        const QStringList parts = key.split(u':');
        const qsizetype at = inv.find(parts[0], parts[1]);
        out << key + u'=' + (at < 0 ? QStringLiteral("-") : QString::number(at) + u' ' + inv.at(at).username);
    }
    return out.join(u',');
}

// The index must give what a search from the top gives.
QString searched(const Inventory& inv, const QStringList& keys) {
    QStringList out;
    for (const QString& key : keys) {
        const QStringList parts = key.split(u':');
        qsizetype at = -1;
        for (qsizetype i = 0; i < inv.size() && at < 0; ++i)
            if (inv.at(i).ip == parts[0] && inv.at(i).port == parts[1]) at = i;
        out << key + u'=' + (at < 0 ? QStringLiteral("-") : QString::number(at) + u' ' + inv.at(at).username);
    }
    return out.join(u',');
}

}  // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in `_data` supplies the rows
// for the slot of the same name. Tests share no members: each builds its own inventory, store or
// temporary folder, so they can be run singly or in another order. Index tests compare `lookups`
// with `searched`, file tests read the result back from disk.
class InventoryCoreTest : public QObject {
    Q_OBJECT

private slots:
    // A save through a link replaces the link's target: the target's folder
    // is the one whose entry must be made durable.
    void a_link_saves_into_its_targets_folder() {
#ifdef _WIN32
        QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
#endif
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
        const QString target = dir.filePath(QStringLiteral("real/server_config.txt"));
        const QString link = dir.filePath(QStringLiteral("server_config.txt"));
        // An empty string means the save succeeded. The target has to exist before the folder
        // checks below, because `canonicalPath` gives an empty string for a file that is not
        // there.
        QCOMPARE(inventory_file::save(target, {}, {}, "k"), QString());
        if (!QFile::link(target, link)) QSKIP("this system makes no symbolic links");
        // Both spellings must lead to the folder "real". The canonical path is compared because
        // the temporary folder may itself be reached through a link.
        QCOMPARE(inventory_file::folder_to_sync(link), QFileInfo(target).canonicalPath());
        QCOMPARE(inventory_file::folder_to_sync(target), QFileInfo(target).canonicalPath());
        QCOMPARE(inventory_file::save(link, {{"1.2.3.4", "1", "u", "", "s", "r", "g"}}, {}, "k"), QString());
        QVERIFY(QFileInfo(link).isSymLink());  // still a link, to the file just written
        // The target was first saved with no servers, so finding one here proves that the save
        // through the link reached it.
        QCOMPARE(inventory_file::load(target, "k").servers.size(), 1);
    }

    // Each row is a small command, an operation followed by its arguments, and the lookups
    // expected afterwards. `identity_index` interprets the commands, so a new operation needs a
    // branch there too.
    void identity_index_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("expected");
        // Start: a 1.1.1.1:1, b 2.2.2.2:2, c 1.1.1.1:1 (twin of a), d 3.3.3.3:03
        const QString base = QStringLiteral("1.1.1.1:1=0 a,2.2.2.2:2=1 b,3.3.3.3:03=3 d,3.3.3.3:3=-");
        QTest::newRow("loaded, twins") << "" << base;
        // The list becomes b, c, d. The index must not just drop the identity with a: c takes it
        // over, at position 1 after the shift.
        QTest::newRow("first twin removed") << "remove 0"
                                            << "1.1.1.1:1=1 c,2.2.2.2:2=0 b,3.3.3.3:03=2 d,3.3.3.3:3=-";
        QTest::newRow("second twin removed") << "remove 2" << "1.1.1.1:1=0 a,2.2.2.2:2=1 b,3.3.3.3:03=2 d,3.3.3.3:3=-";
        QTest::newRow("both twins removed at once")
            << "many 0 2" << "1.1.1.1:1=-,2.2.2.2:2=0 b,3.3.3.3:03=1 d,3.3.3.3:3=-";
        // The identity that a leaves passes to c at 2, while a is found under its new port 3 at
        // position 0. No position shifts, since a change leaves the record where it is.
        QTest::newRow("first twin moved away")
            << "change 0 3.3.3.3 3" << "1.1.1.1:1=2 c,2.2.2.2:2=1 b,3.3.3.3:03=3 d,3.3.3.3:3=0 a";
        // d at 3 now equals b at 1, so b must keep the answer, and d's old identity must vanish
        // from the index.
        QTest::newRow("later record becomes a twin of an earlier")
            << "change 3 2.2.2.2 2" << "1.1.1.1:1=0 a,2.2.2.2:2=1 b,3.3.3.3:03=-,3.3.3.3:3=-";
        QTest::newRow("earlier record becomes a twin of a later")
            << "change 1 3.3.3.3 03" << "1.1.1.1:1=0 a,2.2.2.2:2=-,3.3.3.3:03=1 b,3.3.3.3:3=-";
        QTest::newRow("status and group keep the identity")
            << "status 0 x" << base;
        // The new record lands at position 4, behind a and c, so no lookup changes.
        QTest::newRow("appended twin is not the first") << "append 1.1.1.1 1 e" << base;
        // The same pair given twice takes two records, a and then c. Given once, as in the next
        // row, it takes only a.
        QTest::newRow("first two of one server removed as rows")
            << "rows 1.1.1.1 1 1.1.1.1 1" << "1.1.1.1:1=-,2.2.2.2:2=0 b,3.3.3.3:03=1 d,3.3.3.3:3=-";
        QTest::newRow("one row of a twin removes the first")
            << "rows 1.1.1.1 1" << "1.1.1.1:1=1 c,2.2.2.2:2=0 b,3.3.3.3:03=2 d,3.3.3.3:3=-";
        QTest::newRow("emptied") << "assign" << "1.1.1.1:1=-,2.2.2.2:2=-,3.3.3.3:03=-,3.3.3.3:3=-";
    }

    void identity_index() {
        QFETCH(QString, steps);
        QFETCH(QString, expected);
        Inventory inv;
        inv.assign({rec("1.1.1.1", "1", "a"), rec("2.2.2.2", "2", "b"), rec("1.1.1.1", "1", "c"),
                    rec("3.3.3.3", "03", "d")});
        // Empty steps give an empty list, so the first row checks the index exactly as `assign`
        // left it.
        const QStringList s = steps.split(u' ', Qt::SkipEmptyParts);
        if (!s.isEmpty()) {
            const QString op = s[0];
            if (op == QStringLiteral("remove")) inv.remove_at(s[1].toInt());
            // The list repeats the first position and adds 99, which lies past the end. With "many
            // 0 2" it is 0, 2, 0, 99, and still just a and c may go.
            if (op == QStringLiteral("many")) inv.remove_many({s[1].toInt(), s[2].toInt(), s[1].toInt(), 99});
            if (op == QStringLiteral("change")) {
                // `replace` takes a whole record, so the old one is copied and only its key
                // altered. The user name stays and identifies the record in the expected text.
                ServerRecord r = inv.at(s[1].toInt());
                r.ip = s[2];
                r.port = s[3];
                inv.replace(s[1].toInt(), r);
            }
            if (op == QStringLiteral("status")) {
                inv.set_status(s[1].toInt(), s[2]);
                inv.set_group(s[1].toInt(), s[2]);
            }
            if (op == QStringLiteral("append")) inv.append(rec("1.1.1.1", "1", "e"));
            if (op == QStringLiteral("rows")) {
                QList<std::pair<QString, QString>> ids;
                // Arguments are read in pairs of address and port; the test on `i + 1` stops
                // before a last word that has no partner.
                for (int i = 1; i + 1 < s.size(); i += 2) ids.append({s[i], s[i + 1]});
                inv.remove_first_matches(ids);
            }
            if (op == QStringLiteral("assign")) inv.assign({});
        }
        // The order must match the expected strings, as `lookups` prints its answers in the order
        // of the keys.
        const QStringList keys{"1.1.1.1:1", "2.2.2.2:2", "3.3.3.3:03", "3.3.3.3:3"};
        QCOMPARE(lookups(inv, keys), expected);
        // The second check guards against an expected string that is itself wrong, since it is
        // worked out from the records alone.
        QCOMPARE(lookups(inv, keys), searched(inv, keys));
    }

    // Only an address's and a port's usual spelling has a number: any other
    // spelling is another identity and must not share it.
    void identity_numbers() {
        const auto number = [](const char* ip, const char* port) {
            return IdentityIndex::number_of(QString::fromLatin1(ip), QString::fromLatin1(port));
        };
        QCOMPARE(number("10.0.0.1", "3389"), std::optional<quint64>((quint64(0x0A000001) << 16) | 3389));
        QCOMPARE(number("255.255.255.255", "65535"), std::optional<quint64>((quint64(0xFFFFFFFF) << 16) | 65535));
        // All zeros is a usual spelling too. Its number would be 0, so what is tested is that the
        // optional holds a value, not that the value is nonzero.
        QVERIFY(number("0.0.0.0", "0"));
        // Each pair breaks one rule: leading zeros, a part above 255 or of four digits, too few
        // parts, an empty part, a trailing dot, a leading space, a port that is empty or above
        // 65535, or an address that is no dotted IPv4 at all.
        for (const auto& [ip, port] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"010.0.0.1", "3389"}, {"10.0.0.1", "03389"}, {"10.0.0.256", "1"}, {"10.0.0", "1"},
                 {"10.0.0.1.", "1"}, {"10.0.0.1", "65536"}, {"10..0.1", "1"}, {" 10.0.0.1", "1"},
                 {"10.0.0.1", ""}, {"server.example", "3389"}, {"::1", "3389"}, {"1000.0.0.1", "1"}})
            QVERIFY2(!number(ip, port), ip);
        Inventory inv;
        inv.assign({rec("10.0.0.1", "1", "a"), rec("010.0.0.1", "1", "b"), rec("host", "1", "c"),
                    rec("10.0.0.1", "01", "d")});
        const QStringList keys{"10.0.0.1:1", "010.0.0.1:1", "host:1", "10.0.0.1:01", "host:2"};
        QCOMPARE(lookups(inv, keys), QStringLiteral("10.0.0.1:1=0 a,010.0.0.1:1=1 b,host:1=2 c,10.0.0.1:01=3 d,host:2=-"));
        // Removing the numbered record shifts the three others down by one, so the entries kept by
        // spelling must follow as well.
        inv.remove_at(0);
        QCOMPARE(lookups(inv, keys), searched(inv, keys));
    }

    // Thousands of servers, twins among them, through removals, key
    // changes and appends: every lookup as a search from the top gives.
    void the_index_holds_through_many_changes() {
        QList<ServerRecord> records;
        // Spreads the number over the last three parts in base 256: 4999 is 19 * 256 + 135 and
        // gives 10.0.19.135.
        const auto address = [](int i) { return QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256); };
        // The remainder makes records 5000 to 5999 twins of 0 to 999. The user name is the running
        // number, so a lookup that finds the wrong twin shows up.
        for (int i = 0; i < 6000; ++i)
            records.append(ServerRecord{address(i % 5000), QStringLiteral("3389"), QString::number(i), {}, {}, {}, {}});
        Inventory inv;
        inv.assign(records);
        QStringList keys;
        // Every seventh address keeps the slow search affordable. Those from 5000 up belong to no
        // record at first and appear only through the changes below, so absent keys are tested
        // too.
        for (int i = 0; i < 5200; i += 7) keys << address(i) + QStringLiteral(":3389");
        quint32 seed = 1;
        const auto next = [&seed](int below) {
            // A fixed seed and wrapping unsigned arithmetic make every run the same, so a failure
            // can be repeated. The low 8 bits are dropped because they vary least in such a
            // generator. The first draw is 1103527590, shifted to 4310654, which below 6000 gives
            // position 2654.
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % quint32(below));
        };
        for (int step = 0; step < 40; ++step) {
            QList<qsizetype> gone;
            // Positions may repeat, so a step removes at most 50 records and then appends 30. Over
            // 40 steps at least 5200 remain, which keeps the argument of `next` above zero, as its
            // remainder requires.
            for (int k = 0; k < 50; ++k) gone << next(int(inv.size()));
            inv.remove_many(gone);
            for (int k = 0; k < 30; ++k) {
                const qsizetype at = next(int(inv.size()));
                ServerRecord r = inv.at(at);
                r.ip = address(next(5200));
                inv.replace(at, r);
                inv.append(ServerRecord{address(next(5200)), QStringLiteral("3389"), QStringLiteral("new"), {}, {}, {}, {}});
            }
            QCOMPARE(lookups(inv, keys), searched(inv, keys));
        }
    }

    void groups_known_and_moved() {
        Inventory inv;
        inv.set_custom_groups({"B", "A"});
        inv.assign({rec("1", "1"), rec("2", "2"), rec("3", "3")});
        inv.set_group(0, "C");
        inv.set_group(1, "A");
        inv.set_group(2, "C");
        // The order is the given fixed names, then the custom groups as they were set, unsorted,
        // then groups known only from records. C is used twice but listed once, and A is not
        // repeated although a record uses it.
        QCOMPARE(inv.known_groups({"所有分组", "默认分组"}), (QStringList{"所有分组", "默认分组", "B", "A", "C"}));
        // The result is the number of records moved, here those at 0 and 2.
        QCOMPARE(inv.move_group("C", "默认分组"), 2);
        QCOMPARE(inv.at(2).group, QStringLiteral("默认分组"));
        // A is already a custom group, so adding it again must not list it twice.
        inv.add_custom_group("A");
        inv.remove_custom_group("B");
        QCOMPARE(inv.custom_groups(), QStringList{"A"});
    }

    void load_and_save_report_instead_of_showing() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server_config.txt"));
        const QByteArray key = "k";

        // A missing file is not an error: `found` is false and `error` stays empty, so callers
        // have to look at both.
        inventory_file::LoadResult none = inventory_file::load(path, key);
        QVERIFY(!none.found);
        QVERIFY(none.error.isEmpty());

        QList<ServerRecord> servers{rec("1.2.3.4", "3389", "admin")};
        // Text outside Latin-1 shows that the password survives the whole way to disk and back.
        servers[0].password = QStringLiteral("密码");
        QCOMPARE(inventory_file::save(path, servers, {"G"}, key), QString());
#ifndef _WIN32  // Windows files take their folder's access list
        // The file holds passwords, so neither the group nor others may read it.
        QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
        inventory_file::LoadResult back = inventory_file::load(path, key);
        QVERIFY(back.found);
        QVERIFY(back.error.isEmpty());
        QCOMPARE(back.servers.size(), 1);
        QCOMPARE(back.servers[0].password, QStringLiteral("密码"));
        QCOMPARE(back.custom_groups, std::optional<QStringList>(QStringList{"G"}));

        // A bad byte loses its line only: the lines around it, the loss, and a copy.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // 0xff can never occur in UTF-8. It stands on a line of its own between two good ones, so
        // with the server saved earlier 3 servers must be read and 1 line ignored.
        f.write("9.9.9.9|1|u||s|r|g\r\n\xff\r\n8.8.8.8|1|u||s|r|g\r\n");
        f.close();
        inventory_file::LoadResult cut = inventory_file::load(path, key);
        QCOMPARE(cut.servers.size(), 3);
        // A partly read file counts as read: `error` stays empty and `unread` false, while
        // `losses` carries the message and `backup` names the copy.
        QVERIFY2(cut.error.isEmpty(), qPrintable(cut.error));
        QCOMPARE(cut.backup, path + QStringLiteral(".bak"));
        QVERIFY(!cut.unread);
        QVERIFY2(cut.losses.contains(QStringLiteral("已读取 3 台服务器，1 行被忽略")), qPrintable(cut.losses));
        QVERIFY2(cut.losses.endsWith(QStringLiteral("：含有不是 UTF-8 的字节 0xff，整行已忽略")), qPrintable(cut.losses));

        // A save that cannot happen says why and leaves nothing behind.
        const QString nowhere = dir.filePath(QStringLiteral("missing/server_config.txt"));
        QVERIFY(!inventory_file::save(nowhere, servers, {}, key).isEmpty());
        QVERIFY(!QFile::exists(nowhere));
        QVERIFY(inventory_file::may_replace_unread(nowhere));  // nothing there to lose
    }

    // The store below the window, without one: the lock, a refused save, an
    // unread file, dropped lines and another writer, each as a report.
    void the_store_reports_instead_of_showing_data() {
        // `records_after` counts what is on disk after one more server is added: 2 + 1 = 3 when
        // the save goes through, and still 2 when it is refused.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("second_instance");
        QTest::addColumn<QString>("load_says");
        QTest::addColumn<QString>("save_says");
        QTest::addColumn<int>("records_after");
        const QByteArray two = "1.1.1.1|1|u||s|r|g\r\n2.2.2.2|2|u||s|r|g\r\n";
        QTest::newRow("plain") << two << false << QString() << QString() << 3;
        QTest::newRow("a second instance: read-only, its save refused")
            << two << true << QString() << QStringLiteral("另一个实例正在使用此文件夹中的配置文件，本实例只读（本次更改只在内存中）") << 2;
        QTest::newRow("a dropped line: told, the rest saved")
            << two + "short|line\r\n" << false << QStringLiteral("已读取 2 台服务器，1 行被忽略") << QString() << 3;
    }
    void the_store_reports_instead_of_showing() {
        QFETCH(QByteArray, file);
        QFETCH(bool, second_instance);
        QFETCH(QString, load_says);
        QFETCH(QString, save_says);
        QFETCH(int, records_after);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server_config.txt"));
        {
            // The inner block closes the file, which flushes it before a store reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        InventoryStore first(path, "k");
        // The first store must open before the second, since whoever opens first gets the lock.
        QVERIFY(!first.open().read_only);
        InventoryStore second(path, "k");
        InventoryStore& store = second_instance ? second : first;
        if (second_instance) {
            const InventorySource::Access lock = second.open();
            QVERIFY(lock.read_only);
            // Both stores live in this process, so the owner reported to the second is this very
            // process.
            QCOMPARE(lock.owner, QCoreApplication::applicationPid());
        }
        InventorySource::Snapshot loaded = store.load();
        QVERIFY(loaded.found);
        QCOMPARE(loaded.error, QString());
        if (load_says.isEmpty()) QCOMPARE(loaded.losses, QString());
        else QVERIFY2(loaded.losses.contains(load_says), qPrintable(loaded.losses));
        loaded.servers.append(rec("3.3.3.3", "3"));
        const inventory_save::Report saved = store.apply({loaded.servers, {}});
        QCOMPARE(saved.error, save_says);
        // Counted from the file itself, so a report that claims success without writing would be
        // caught.
        QCOMPARE(inventory_file::load(path, "k", false).servers.size(), records_after);
        if (second_instance) {
            // A read-only instance must not leave backup copies in the folder either.
            QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.bak*")}, QDir::Files), QStringList());
        }
    }

    // What another writer added between two saves is merged in and
    // reported; an unread file is never saved over.
    void the_store_merges_and_keeps_an_unread_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server_config.txt"));
        QCOMPARE(inventory_file::save(path, {rec("1.1.1.1", "1")}, {}, "k"), QString());
        InventoryStore store(path, "k");
        QVERIFY(!store.open().read_only);
        QCOMPARE(store.load().servers.size(), 1);
        // Written past the store, as another program would do it. The store still remembers the
        // single record it loaded.
        QCOMPARE(inventory_file::save(path, {rec("1.1.1.1", "1"), rec("9.9.9.9", "9")}, {}, "k"), QString());
        const inventory_save::Report saved = store.apply({{rec("1.1.1.1", "1"), rec("2.2.2.2", "2")}, {}});
        QCOMPARE(saved.error, QString());
        QCOMPARE(saved.taken, 1);
        QCOMPARE(saved.saved.records.size(), 3);

#ifndef _WIN32
        // A folder in the file's place is neither read nor replaced.
        const QString odd = dir.filePath(QStringLiteral("odd/server_config.txt"));
        // Creates a folder that bears the file's own name, so that reading it as a file must fail.
        QVERIFY(QDir().mkpath(odd));
        InventoryStore unread(odd, "k");
        QVERIFY(!unread.load().error.isEmpty());
        QVERIFY(!unread.apply({{rec("1.1.1.1", "1")}, {}}).error.isEmpty());
        QVERIFY(QFileInfo(odd).isDir());
#endif
    }

    // The index built on another thread from a copy of the records is taken
    // only while no record moved or changed its key; lookups agree with it.
    void an_index_built_elsewhere_is_taken_only_if_still_true() {
        Inventory inv;
        inv.assign({rec("1.1.1.1", "1"), rec("2.2.2.2", "2"), rec("1.1.1.1", "1")});
        const QList<ServerRecord> copy = inv.records();
        // The count of key changes travels with the copy and is how the inventory later tells
        // whether the index still fits its records.
        std::optional<Inventory::PreparedIndex> built = Inventory::build_index(copy, inv.key_changes());
        QVERIFY(built);
        inv.set_status(1, QStringLiteral("在线"));  // no key changes
        QVERIFY(inv.adopt_index(std::move(*built)));
        QCOMPARE(inv.find("1.1.1.1", "1"), 0);
        QCOMPARE(inv.find("2.2.2.2", "2"), 1);
        // The adopted index must also follow later changes: the twin at 2 becomes the first of its
        // identity and moves to position 1.
        inv.remove_at(0);
        QCOMPARE(inv.find("1.1.1.1", "1"), 1);

        Inventory moved;
        moved.assign({rec("1.1.1.1", "1"), rec("2.2.2.2", "2")});
        std::optional<Inventory::PreparedIndex> stale = Inventory::build_index(moved.records(), moved.key_changes());
        moved.remove_at(0);
        QVERIFY(!moved.adopt_index(std::move(*stale)));
        QCOMPARE(moved.find("2.2.2.2", "2"), 0);

        std::stop_source stop;
        stop.request_stop();
        // With the stop requested beforehand, the build gives up and returns no index.
        QVERIFY(!Inventory::build_index(moved.records(), 0, stop.get_token()));
    }

    // Records that share their list with the store's copy take a copy made
    // elsewhere, so that their first change copies nothing; not once a
    // change has made them a list of their own.
    void records_take_an_unshared_copy_while_unchanged() {
        Inventory inv;
        const QList<ServerRecord> kept{rec("1.1.1.1", "1"), rec("2.2.2.2", "2")};
        inv.assign(kept);
        QList<ServerRecord> own = kept;
        // Assigning a `QList` only shares its data; `detach` makes the real copy here, which is
        // the costly part meant to happen elsewhere.
        own.detach();
        // `kept` is passed along so the inventory can check that it still holds that very list
        // before it swaps in the copy.
        QVERIFY(inv.adopt_unshared(kept, std::move(own)));
        QVERIFY(!inv.records().isSharedWith(kept));
        QCOMPARE(inv.at(1).ip, QStringLiteral("2.2.2.2"));

        Inventory changed;
        changed.assign(kept);
        QList<ServerRecord> late = kept;
        late.detach();
        // The change gives the inventory a list of its own. Taking the late copy after that would
        // lose the new status, so it must be refused.
        changed.set_status(0, QStringLiteral("在线"));
        QVERIFY(!changed.adopt_unshared(kept, std::move(late)));
        QCOMPARE(changed.at(0).status, QStringLiteral("在线"));
    }
};

// Starts a `QCoreApplication` without any window system. The generated moc file is included below
// because the class with `Q_OBJECT` is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(InventoryCoreTest)
#include "test_inventory_core.moc"
