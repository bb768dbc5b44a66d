// The server list on its own: every change through a row reaches the record
// it stands for (the first with its address and port), and rows and records
// never disagree afterwards.
#include <QTest>
#include <QWidget>

#include "core/inventory/server_search.h"
#include "widgets/server_list.h"

namespace {

// The file may hold a server twice; the second 10.0.0.1 is the duplicate.
QList<ServerRecord> records() {
    return {{"10.0.0.1", "3389", "a", "pw1", "未检测", "first", "G"},
            {"10.0.0.2", "3389", "b", "pw2", "未检测", "other", "H"},
            {"10.0.0.1", "3389", "c", "pw3", "未检测", "twin", "G"}};
}

// Members are built from top to bottom and destroyed in reverse, so the list goes before the
// inventory and table it was handed, and the table goes before its parent. Keep this order.
struct Lists {
    QWidget parent;
    ServerTable table{&parent};
    Inventory inventory;
    ServerList list{inventory, table};
    Lists() {
        inventory.assign(records());
        // With all groups and an empty search, rows 0 to 2 stand in the order of records 0 to 2.
        // The tests index both sides with the same number because of this.
        list.show(words::kAllGroups, ServerSearch(QString()));
    }
    RowHandle row(int i) const { return table.rows().at(i); }
    QString shown(int i, int column) const { return table.values(row(i))->at(column); }
};

}  // namespace

class ServerListTest : public QObject {
    Q_OBJECT

private slots:
    void a_row_stands_for_the_first_record_with_its_address() {
        Lists l;
        QCOMPARE(l.table.count(), 3);
        // The duplicate's own row too: its changes go to the first record.
        QCOMPARE(l.list.record_index(l.row(2)), 0);
        QCOMPARE(l.list.record_of(l.row(2))->remark, QStringLiteral("first"));

        QVERIFY(l.list.set_status(l.row(2), QStringLiteral("在线")));
        QCOMPARE(l.inventory.at(0).status, QStringLiteral("在线"));
        QCOMPARE(l.inventory.at(2).status, QStringLiteral("未检测"));
        // The clicked row shows the new status although its own record, index 2, keeps the old
        // one.
        QCOMPARE(l.shown(2, col::Status), QStringLiteral("在线"));

        QVERIFY(l.list.show_status(l.row(1), QStringLiteral("测试中")));
        QCOMPARE(l.inventory.at(1).status, QStringLiteral("未检测"));  // shown only

        // The handle is kept past the removal on purpose: a stale handle must give index -1 and a
        // refused change, not hit the record that moved up.
        const RowHandle gone = l.row(1);
        l.list.remove({gone});
        QCOMPARE(l.list.record_index(gone), -1);
        QVERIFY(!l.list.set_status(gone, QStringLiteral("离线")));
        QCOMPARE(l.inventory.size(), 2);
    }

    void removing_both_rows_of_a_server_removes_both_records() {
        Lists l;
        // Both handles resolve to record 0 at first, so dropping that index just once would leave
        // the twin behind.
        l.list.remove({l.row(0), l.row(2)});
        QCOMPARE(l.inventory.size(), 1);
        QCOMPARE(l.inventory.at(0).ip, QStringLiteral("10.0.0.2"));
        QCOMPARE(l.table.count(), 1);
    }

    void groups_and_accounts_change_rows_and_records_alike() {
        Lists l;
        l.list.set_group({l.row(1)}, QStringLiteral("新组"));
        QCOMPARE(l.inventory.at(1).group, QStringLiteral("新组"));
        QCOMPARE(l.shown(1, col::Group), QStringLiteral("新组"));

        l.list.delete_group(QStringLiteral("G"));
        // Unlike a status, a group change must reach the duplicate's record as well as the first
        // one.
        for (int i : {0, 2}) {
            QCOMPARE(l.inventory.at(i).group, words::kDefaultGroup);
            QCOMPARE(l.shown(i, col::Group), words::kDefaultGroup);
        }

        // An empty optional leaves that field alone. Rows 0 and 1 stand for records 0 and 1, so
        // two changes are counted and the twin of record 0 keeps account c.
        const qsizetype changed = l.list.change_credentials({l.row(0), l.row(1)}, {QStringLiteral("ops"), std::nullopt});
        QCOMPARE(changed, 2);
        QCOMPARE(l.inventory.at(0).username, QStringLiteral("ops"));
        QCOMPARE(l.inventory.at(1).username, QStringLiteral("ops"));
        QCOMPARE(l.inventory.at(2).username, QStringLiteral("c"));
        QCOMPARE(l.shown(0, col::Username), QStringLiteral("ops"));
        QCOMPARE(l.inventory.at(0).password, QStringLiteral("pw1"));  // no new password: kept
    }

    void the_filter_and_the_search_choose_the_rows() {
        Lists l;
        l.list.show(QStringLiteral("G"), ServerSearch(QString()));
        QCOMPARE(l.table.count(), 2);
        // The word is the remark of the second record alone, so one row is left.
        l.list.show(words::kAllGroups, ServerSearch(QStringLiteral("other")));
        QCOMPARE(l.table.count(), 1);
        QCOMPARE(l.shown(0, col::Ip), QStringLiteral("10.0.0.2"));
        ServerRecord added{"10.0.0.9", "3390", "z", "", "未检测", "new", "H"};
        // The new record matches "other" in no field, yet it gets a row after the one found.
        l.list.add(added);  // shown at once, whatever the search
        QCOMPARE(l.table.count(), 2);
        QCOMPARE(l.list.record_of(l.row(1))->port, QStringLiteral("3390"));
    }
};

QTEST_MAIN(ServerListTest)
#include "test_server_list.moc"
