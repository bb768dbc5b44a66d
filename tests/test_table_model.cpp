// The server table's model: checked by Qt's own model tester through every
// kind of change, and row handles that stay safe after their rows are gone.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "widgets/server_table_model.h"

namespace {
ServerRecord rec(int i) {
    return {QStringLiteral("10.0.0.%1").arg(i), "3389", "u", "", "未检测", "r", "G"};
}
QStringList row(int i) {
    const ServerRecord r = rec(i);
    return {r.ip, r.port, r.username, r.status, r.remark, r.group};
}
// Fills the model with a reset and gives the handles of its rows.
QList<RowHandle> fill(ServerTableModel& model, const QList<int>& numbers) {
    QList<ServerRecord> records;
    for (int i : numbers) records << rec(i);
    model.reset_records(records);
    return model.rows();
}
}  // namespace

class TableModelTest : public QObject {
    Q_OBJECT

private slots:
    void model_tester_through_every_change() {
        ServerTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<int> numbers;
        for (int i = 0; i < 40; ++i) numbers << i;
        QList<RowHandle> h = fill(model, numbers);
        QCOMPARE(model.rowCount(), 40);
        QCOMPARE(model.columnCount(), 6);
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("网络状态"));

        h << model.append(row(40));
        model.append_records({rec(41), rec(42)});
        h << model.rows().mid(41);
        QVERIFY(model.set_value(h[5], col::Status, QStringLiteral("在线")));
        QVERIFY(model.set_values(h[6], row(99)));
        model.remove_many({h[0]});
        QVERIFY(!model.exists(h[0]));
        model.remove_many({h[1], h[2], h[10]});  // a few runs: removed as runs
        QList<RowHandle> scattered;
        for (int i = 12; i < 43; i += 2) scattered << h[i];
        model.remove_many(scattered);  // many runs: one reset
        QCOMPARE(model.rowCount(), 43 - 4 - static_cast<int>(scattered.size()));
        QCOMPARE(model.index(0, col::Status).data().toString(), QStringLiteral("未检测"));
        QCOMPARE(model.values(h[5])->at(col::Status), QStringLiteral("在线"));
        QCOMPARE(model.values(h[6])->at(col::Ip), QStringLiteral("10.0.0.99"));
        model.reset_records({});
        QCOMPARE(model.rowCount(), 0);
    }

    void handles_of_rows_gone_find_nothing() {
        ServerTableModel model;
        const QList<RowHandle> before = fill(model, {1, 2, 3});
        model.remove_many({before[1]});
        QVERIFY(!model.exists(before[1]));
        QVERIFY(!model.set_value(before[1], col::Status, QStringLiteral("在线")));
        QVERIFY(!model.values(before[1]));
        QCOMPARE(model.position(before[2]), 1);

        // A filter makes new rows: a worker's old handle reaches none of them,
        // even where a new row shows the same server.
        const QList<RowHandle> after = fill(model, {1, 3});
        for (RowHandle old : before) {
            QVERIFY(!model.exists(old));
            QVERIFY(!model.set_value(old, col::Status, QStringLiteral("在线")));
        }
        for (RowHandle now : after) QVERIFY(!before.contains(now));
        QCOMPARE(model.values(after[0])->at(col::Status), QStringLiteral("未检测"));
        model.remove_many({before[0], before[2], 0, 987654});
        QCOMPARE(model.rowCount(), 2);
    }

    void single_changes_are_single_row_signals() {
        ServerTableModel model;
        const QList<RowHandle> h = fill(model, {1, 2, 3});
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.set_value(h[2], col::Status, QStringLiteral("离线"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed[0][0].toModelIndex(), model.index(2, col::Status));
        model.remove_many({h[1]});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][1].toInt(), 1);
        QCOMPARE(reset.size(), 0);
    }

    void long_cells_shown_shortened() {
        ServerTableModel model;
        const QString remark(5000, u'备');
        QStringList values = row(1);
        values[col::Remark] = remark;
        const RowHandle h = model.append(values);
        QCOMPARE(model.index(0, col::Remark).data().toString(), remark.left(1000) + QChar(0x2026));
        QCOMPARE(model.values(h)->at(col::Remark), remark);
        QCOMPARE(model.index(0, col::Remark).data(Qt::EditRole), QVariant());
    }
};

QTEST_GUILESS_MAIN(TableModelTest)
#include "test_table_model.moc"
