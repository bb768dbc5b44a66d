// Commands on many selected servers: their sessions together, bounded and
// with one box for their failures, and one change of account and password.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <atomic>
#include <thread>

#include "core/commands/batch_rules.h"
#include "core/inventory/gateway.h"
#include "test_support.h"

using namespace test_support;

namespace {

// mstsc started through a fake that takes a while and counts how many
// starts are under way at once; addresses ending in ".13" fail to start.
struct Fixture : WindowFixture {
    explicit Fixture(int servers) {
        ManagerOptions options = Window::quiet();
        options.client = sessions::ClientKind::Mstsc;
        PlatformOps ops;
        // Reports success and stores nothing, so a test's outcome hangs on start_client below.
        ops.write_credential = [](const std::string&, const std::string&, const std::string&, std::string*) {
            return true;
        };
        // Runs on several threads at once, hence the atomic counters. It holds this, so no start
        // may outlive the fixture.
        ops.start_client = [this](const std::string&, const std::string&, std::string* error) {
            const int now = ++running;
            int seen = most.load();
            // Raises most to now unless another thread has stored a higher peak. A failed exchange
            // reloads seen: with now 3 and seen 2, if another thread stores 4 first, seen becomes
            // 4 and the loop ends with the peak intact.
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Keeps starts overlapping; if they returned at once, the peak could stay at 1 even
            // with several threads.
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            --running;
            // Counted last and for failed starts too, so once started equals the number of rows,
            // most already includes every one of them.
            ++started;
            if (fail_all) {
                *error = "No such file or directory";
                return false;
            }
            return true;
        };
        options.platform = ops;
        open(options);
        QList<ServerRecord> records;
        for (int i = 1; i <= servers; ++i)
            records.append({QStringLiteral("10.1.1.%1").arg(i), "3389", QStringLiteral("user%1").arg(i), "pw", "在线",
                            "r", i % 2 ? "G" : "H"});
        show(records);
    }
    // Base class members are destroyed after those of this class, so without the reset the window
    // would outlive the counters its jobs still use.
    ~Fixture() { window.reset(); }  // its jobs count in the members below

    std::atomic<int> running{0}, most{0}, started{0};
    std::atomic<bool> fail_all{false};
};

}  // namespace

class BatchTest : public QObject {
    Q_OBJECT
private slots:
    // Four rows go ahead unasked and eleven need a yes, so the limit for asking lies somewhere
    // between.
    void batch_connect_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("asked");
        QTest::newRow("1 row") << 1 << false;
        QTest::newRow("4 rows") << 4 << false;
        QTest::newRow("11 rows") << 11 << true;
    }
    void batch_connect() {
        QFETCH(int, rows);
        QFETCH(bool, asked);
        Fixture f(rows);
        f.select_all();
        f.m()->batch_connect();
        // Checked without waiting, since the question has to come up inside batch_connect itself,
        // before the sessions open.
        QCOMPARE(!f.boxes.asked.isEmpty(), asked);
        if (asked) {
            QCOMPARE(f.boxes.asked[0].kind, dialogs::Kind::Question);
            QCOMPARE(f.boxes.asked[0].text, QStringLiteral("将打开 11 个远程桌面会话，确定吗？"));
        }
        // Eleven starts, four at a time, take at least three rounds of 60 ms, so the count is
        // polled.
        QTRY_COMPARE(f.started.load(), rows);
        // At most four at a time, as the command promises.
        QVERIFY2(f.most.load() <= 4, qPrintable(QString::number(f.most.load())));
        // Shows that starts really overlap; a single row never could.
        if (rows >= 4) QVERIFY(f.most.load() >= 2);
        QCOMPARE(f.boxes.asked.size(), asked ? 1 : 0);  // nothing failed
    }

    void batch_connect_answered_no_starts_nothing() {
        Fixture f(11);
        f.select_all();
        // Set before the call, because the question is answered while batch_connect runs.
        f.boxes.cancel_next();
        f.m()->batch_connect();
        QTRY_VERIFY(f.m()->background_idle());  // nothing is started later either
        QCOMPARE(f.started.load(), 0);
    }

    void failures_are_gathered_into_one_box() {
        Fixture f(3);
        f.fail_all = true;
        f.select_all();
        f.m()->batch_connect();
        QTRY_COMPARE(f.boxes.asked.size(), 1);
        QCOMPARE(f.boxes.asked[0].kind, dialogs::Kind::Error);
        QCOMPARE(f.boxes.asked[0].text,
                 QStringLiteral("以下 3 台服务器连接失败：\n"
                                "10.1.1.1:3389：无法启动远程桌面客户端 mstsc.exe（No such file or directory）\n"
                                "10.1.1.2:3389：无法启动远程桌面客户端 mstsc.exe（No such file or directory）\n"
                                "10.1.1.3:3389：无法启动远程桌面客户端 mstsc.exe（No such file or directory）"));
        QTRY_VERIFY(f.m()->background_idle());
        QCOMPARE(f.boxes.asked.size(), 1);

        Fixture one(1);
        one.fail_all = true;
        one.select_all();
        one.m()->batch_connect();
        QTRY_COMPARE(
            one.boxes.texts(),
            QStringList{"连接失败：10.1.1.1:3389：无法启动远程桌面客户端 mstsc.exe（No such file or directory）"});
    }

    void batch_edit_data() {
        QTest::addColumn<bool>("account");
        QTest::addColumn<QString>("new_account");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("new_password");
        QTest::addColumn<QString>("user_after");
        QTest::addColumn<QString>("password_after");
        QTest::newRow("account only") << true << " ops " << false << ""
                                      << "ops"
                                      << "pw";
        QTest::newRow("password only") << false << "" << true << "n3w"
                                       << "user1"
                                       << "n3w";
        QTest::newRow("both") << true << "ops" << true << "n3w"
                              << "ops"
                              << "n3w";
        QTest::newRow("empty password clears") << false << "" << true << ""
                                               << "user1"
                                               << "";
    }
    void batch_edit() {
        QFETCH(bool, account);
        QFETCH(QString, new_account);
        QFETCH(bool, password);
        QFETCH(QString, new_password);
        QFETCH(QString, user_after);
        QFETCH(QString, password_after);
        Fixture f(4);
        // Only group G shown (rows 1 and 3): group H's records are hidden.
        f.m()->set_group_var(QStringLiteral("G"));
        f.m()->filter_by_group();
        f.select_all();
        f.m()->batch_edit_credentials();
        QWidget* dialog = open_window("batch_credentials_window");
        QVERIFY(dialog);
        if (account) dialog->findChild<QCheckBox*>(QStringLiteral("batch_username_check"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("batch_username_entry"))->setText(new_account);
        if (password) dialog->findChild<QCheckBox*>(QStringLiteral("batch_password_check"))->setChecked(true);
        dialog->findChild<QLineEdit*>(QStringLiteral("batch_password_entry"))->setText(new_password);
        dialog->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
        QVERIFY(f.boxes.asked.isEmpty());
        QTRY_VERIFY(!open_window("batch_credentials_window"));
        QCOMPARE(f.m()->status_line(), QStringLiteral("已更新 2 台服务器的凭据"));

        const Inventory& inv = f.m()->inventory();
        for (int i : {0, 2}) {
            QCOMPARE(inv.at(i).username,
                     user_after == QStringLiteral("user1") ? QStringLiteral("user%1").arg(i + 1) : user_after);
            QCOMPARE(inv.at(i).password, password_after);
            QCOMPARE(inv.at(i).status, QStringLiteral("在线"));  // statuses kept
        }
        for (int i : {1, 3}) {  // hidden: untouched
            QCOMPARE(inv.at(i).username, QStringLiteral("user%1").arg(i + 1));
            QCOMPARE(inv.at(i).password, QStringLiteral("pw"));
        }
        QCOMPARE(f.m()->table().values(f.m()->table().rows()[0])->at(col::Username),
                 account ? user_after : QStringLiteral("user1"));
        // Saved at once, and the password is nowhere in the clear.
        QVERIFY(f.dir.read().contains(QStringLiteral("10.1.1.2|3389|user2|").toUtf8()));
        if (!new_password.isEmpty()) QVERIFY(!f.dir.read().contains(new_password.toUtf8()));
        if (account) QVERIFY(f.dir.read().contains(QStringLiteral("10.1.1.1|3389|%1|").arg(user_after).toUtf8()));
    }

    // The same step sets the gateway of every selected server (a server that
    // had one keeps its gateway account) or clears it.
    void batch_edit_sets_and_clears_the_gateway() {
        Fixture f(2);
        ServerRecord own = f.m()->inventory().at(1);
        set_gateway(own, GatewaySettings{"old-gw", {}, true, "gwuser", "gwpass", false});
        f.m()->inventory().replace(1, own);
        f.select_all();
        auto run = [&](const QString& gateway) {
            f.m()->batch_edit_credentials();
            QWidget* dialog = open_window("batch_credentials_window");
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>(QStringLiteral("batch_gateway_entry"))->setText(gateway);
            dialog->findChild<QCheckBox*>(QStringLiteral("batch_gateway_check"))->setChecked(true);
            dialog->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
            QTRY_VERIFY(!open_window("batch_credentials_window"));
        };
        run(QStringLiteral("gw.corp.example:8443"));
        const Inventory& inv = f.m()->inventory();
        QCOMPARE(gateway_of(inv.at(0)), (GatewaySettings{"gw.corp.example", "8443", false, {}, {}, false}));
        QCOMPARE(gateway_of(inv.at(1)), (GatewaySettings{"gw.corp.example", "8443", true, "gwuser", "gwpass", false}));
        QCOMPARE(inv.at(0).username, QStringLiteral("user1"));  // only the gateway was ticked
        QVERIFY(f.dir.read().contains("gateway=gw.corp.example:8443"));
        run(QString());
        QVERIFY(!gateway_of(inv.at(0)).enabled() && !gateway_of(inv.at(1)).enabled());
        QVERIFY(!f.dir.read().contains("gateway"));
    }

    void batch_edit_refusals() {
        Fixture f(2);
        f.select_all();
        f.m()->batch_edit_credentials();
        QWidget* dialog = open_window("batch_credentials_window");
        QVERIFY(dialog);
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok_button"));
        ok->click();
        QCOMPARE(f.boxes.texts().last(), QStringLiteral("请勾选要修改的账号、密码、凭据或网关"));
        dialog->findChild<QCheckBox*>(QStringLiteral("batch_username_check"))->setChecked(true);
        ok->click();
        QCOMPARE(f.boxes.texts().last(), QStringLiteral("请输入登录账号"));
        dialog->findChild<QLineEdit*>(QStringLiteral("batch_username_entry"))->setText(QStringLiteral("a|b"));
        ok->click();
        QCOMPARE(f.boxes.texts().last(), QStringLiteral("输入内容不能包含字符“|”"));
        QVERIFY(open_window("batch_credentials_window"));  // still open, nothing changed
        QCOMPARE(f.m()->inventory().at(0).username, QStringLiteral("user1"));
        dialog->close();
    }
};

QTEST_MAIN(BatchTest)
#include "test_batch.moc"
