// The reachability probe against real sockets on 127.0.0.1 with a fake ping on
// PATH, the status sweep and the manual test.
#include "loopback_listener.h"
#include "reachability/probe.h"
#include "test_support.h"

using namespace test_support;

namespace {

// Port texts of loopback listeners, as the table holds them.
class Listener : public LoopbackListener {
public:
    QString port() const { return QString::number(LoopbackListener::port()); }
};

QString closed_port() {
    Listener l;
    const QString p = l.port();
    l.close();
    return p;
}

// ping stand-in: logs its arguments, exits with the status in ping.status.
const QByteArray kFakePing =
    "here=$(dirname \"$0\")\n"
    "echo \"$*\" >> \"$here/ping.calls\"\n"
    "[ -f \"$here/ping.delay\" ] && sleep \"$(cat \"$here/ping.delay\")\"\n"
    "exit \"$(cat \"$here/ping.status\" 2>/dev/null || echo 1)\"\n";

struct Fixture {
    explicit Fixture(bool sweep = false) {
        programs.add(QStringLiteral("ping"), kFakePing);
        set_ping_status(1);
        ManagerOptions options = Window::quiet();
        options.probe_timeout = std::chrono::milliseconds(1000);
        options.start_status_sweep = sweep;
        options.sweep_first_delay = std::chrono::milliseconds(0);
        options.sweep_interval = std::chrono::milliseconds(100);
        window = std::make_unique<Window>(options);
    }
    RemoteServerManager* m() const { return window->manager.get(); }
    void set_ping_status(int status) { write(QStringLiteral("ping.status"), QByteArray::number(status)); }
    void write(const QString& name, const QByteArray& data) {
        QFile f(programs.file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QStringList pings() const {
        return QString::fromUtf8(programs.read(QStringLiteral("ping.calls"))).split(u'\n', Qt::SkipEmptyParts);
    }
    void show(const QList<ServerRecord>& records) {
        m()->servers = records;
        m()->filter_by_group();
    }
    QString row_status(int i) const { return m()->tree->values(m()->tree->rows()[i])->at(col::Status); }

    WorkDir dir;
    DialogRecorder boxes;
    FakePrograms programs;
    std::unique_ptr<Window> window;
};

QString probe(const QString& ip, const QString& port) {
    return reachability::_check_server_availability(ip, port, real_platform_ops(), std::chrono::milliseconds(1000));
}

}  // namespace

class ReachabilityTest : public QObject {
    Q_OBJECT

private slots:
    void probe_outcomes() {
        FakePrograms programs;
        programs.add(QStringLiteral("ping"), kFakePing);
        auto pings = [&] { return QString::fromUtf8(programs.read(QStringLiteral("ping.calls"))).split(u'\n', Qt::SkipEmptyParts); };
        auto set_status = [&](int s) {
            QFile f(programs.file(QStringLiteral("ping.status")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray::number(s));
        };
        Listener listening;
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), listening.port()), QStringLiteral("在线"));
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), QStringLiteral("０") + listening.port()), QStringLiteral("在线"));
        QVERIFY(pings().isEmpty());

        const QString closed = closed_port();
        set_status(0);
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), closed), QStringLiteral("在线(仅ping通)"));
        QCOMPARE(pings(), QStringList{"-c 2 -W 1 127.0.0.1"});
        set_status(1);
        QCOMPARE(probe(QStringLiteral("127.000.0.1"), closed), QStringLiteral("离线"));
        QCOMPARE(pings().last(), QStringLiteral("-c 2 -W 1 127.000.0.1"));

        const int before = pings().size();
        for (const auto& [ip, port] : {std::pair{"127.0.0.1", "70000"}, {"127.0.0.1", "abc"}, {"127.0.0.1", "-1"},
                                       {"127.0.0.1", "³"}, {"999.1.1.1", "3389"}, {"1.2.3", "3389"}, {"", "3389"}})
            QVERIFY2(probe(QString::fromUtf8(ip), QString::fromUtf8(port)) == QStringLiteral("检测错误"),
                     qPrintable(QStringLiteral("%1 %2").arg(QString::fromUtf8(ip), QString::fromUtf8(port))));
        QCOMPARE(pings().size(), before);

        programs.only_fakes();
        QFile::remove(programs.file(QStringLiteral("ping")));
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), closed), QStringLiteral("检测错误"));
    }

    void real_ping_of_loopback() {
        if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) QSKIP("no ping installed");
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), closed_port()), QStringLiteral("在线(仅ping通)"));
    }

    void sweep_shows_changes_and_never_saves() {
        Listener up;
        const QString down = closed_port();
        Fixture f(true);
        f.m()->servers.clear();
        f.show({{"127.0.0.1", up.port(), "a", "", "离线", "", ""},
                {"127.0.0.2", down, "b", "", "离线", "", ""},
                {"127.0.0.3", down, "c", "", "未检测", "", ""}});
        f.m()->servers[1].status = QStringLiteral("stale");  // same result as the row: left alone
        f.m()->tree->set_value(f.m()->tree->rows()[2], col::Status, words::kTesting);
        QTRY_COMPARE(f.row_status(0), QStringLiteral("在线"));
        QCOMPARE(f.m()->servers[0].status, QStringLiteral("在线"));
        QTRY_VERIFY(f.pings().size() >= 2);  // a second sweep came round
        QVERIFY(!f.pings().join(u' ').contains(QStringLiteral("127.0.0.3")));
        QCOMPARE(f.row_status(2), words::kTesting);
        QCOMPARE(f.m()->servers[1].status, QStringLiteral("stale"));
        QVERIFY(!QFile::exists(f.dir.path()));
    }

    void filter_during_a_sweep_skips_the_rows_gone() {
        const QString down = closed_port();
        Fixture f(true);
        f.write(QStringLiteral("ping.delay"), "0.4");
        f.show({{"127.0.0.11", down, "a", "", "未检测", "", "G"},
                {"127.0.0.12", down, "b", "", "未检测", "", "G"},
                {"127.0.0.13", down, "c", "", "未检测", "", "H"}});
        QTRY_COMPARE(f.pings().size(), 1);
        f.m()->set_group_var(QStringLiteral("H"));
        f.m()->filter_by_group();  // rows of G are gone, the old row of H too
        // The next sweep probes what is shown now ...
        QTRY_VERIFY_WITH_TIMEOUT(f.pings().contains(QStringLiteral("-c 2 -W 1 127.0.0.13")), 5000);
        // ... while the first probe's result was dropped with its row, record
        // included, and the rest of the earlier sweep was never probed.
        QCOMPARE(f.m()->servers[0].status, QStringLiteral("未检测"));
        QCOMPARE(f.pings().first(), QStringLiteral("-c 2 -W 1 127.0.0.11"));
        QVERIFY(!f.pings().contains(QStringLiteral("-c 2 -W 1 127.0.0.12")));
    }

    void manual_test_in_table_order_with_one_save() {
        const QString down = closed_port();
        Listener up;
        Fixture f;
        f.show({{"127.0.0.4", down, "a", "", "在线", "", ""},
                {"127.0.0.1", up.port(), "b", "", "在线", "", ""},
                {"127.0.0.5", down, "c", "", "", "", ""},
                {"127.0.0.5", down, "second", "", "未检测", "", ""}});
        f.m()->test_connection();
        QCOMPARE(f.boxes.texts(), QStringList{"请先选择要测试的服务器"});
        QCOMPARE(f.m()->status_text->text(), QStringLiteral("就绪"));

        const QList<RowHandle> rows = f.m()->tree->rows();
        f.m()->tree->select({rows[3], rows[0], rows[1]});
        f.m()->test_connection();
        QCOMPARE(f.m()->status_text->text(), QStringLiteral("正在测试服务器连接..."));
        QTRY_COMPARE(f.m()->status_text->text(), QStringLiteral("服务器连接测试完成"));
        QCOMPARE(f.pings(), (QStringList{"-c 2 -W 1 127.0.0.4", "-c 2 -W 1 127.0.0.5"}));
        QCOMPARE(all_rows(*f.m()), (QStringList{QStringLiteral("127.0.0.4|%1|a|离线||").arg(down),
                                                QStringLiteral("127.0.0.1|%1|b|在线||").arg(up.port()),
                                                QStringLiteral("127.0.0.5|%1|c|||").arg(down),
                                                QStringLiteral("127.0.0.5|%1|second|离线||").arg(down)}));
        // The fourth row's result went to the first record of that server.
        QCOMPARE(f.m()->servers[2].status, QStringLiteral("离线"));
        QCOMPARE(f.m()->servers[3].status, QStringLiteral("未检测"));
        QVERIFY(f.dir.read().contains(QStringLiteral("127.0.0.4|%1|a||离线||").arg(down).toUtf8()));
    }

    void filter_during_a_test_drops_the_rest() {
        const QString down = closed_port();
        Fixture f;
        f.write(QStringLiteral("ping.delay"), "0.5");
        f.show({{"127.0.0.6", down, "a", "", "在线", "", ""},
                {"127.0.0.7", down, "b", "", "在线", "", ""},
                {"127.0.0.8", down, "c", "", "在线", "", ""}});
        f.m()->tree->select(f.m()->tree->rows());
        f.m()->test_connection();
        QTRY_COMPARE(f.pings().size(), 1);
        QCOMPARE(f.row_status(0), words::kTesting);
        QCOMPARE(f.m()->servers[0].status, QStringLiteral("在线"));  // the record keeps its status meanwhile
        f.m()->filter_by_group();
        QTRY_COMPARE(f.m()->status_text->text(), QStringLiteral("服务器连接测试完成"));
        QCOMPARE(f.pings().size(), 1);
        for (int i = 0; i < 3; ++i) QCOMPARE(f.m()->servers[i].status, QStringLiteral("在线"));
        QCOMPARE(f.row_status(0), QStringLiteral("在线"));
        QVERIFY(QFile::exists(f.dir.path()));
    }

    void closing_the_window_releases_a_waiting_worker() {
        const QString down = closed_port();
        auto f = std::make_unique<Fixture>();
        f->write(QStringLiteral("ping.delay"), "0.3");
        f->show({{"127.0.0.9", down, "a", "", "", "", ""}, {"127.0.0.10", down, "b", "", "", "", ""}});
        f->m()->tree->select(f->m()->tree->rows());
        f->m()->test_connection();
        QTRY_COMPARE(f->pings().size(), 1);
        f->window.reset();  // the worker's next read finds the window gone and ends
        QTest::qWait(600);
        QCOMPARE(f->pings().size(), 1);
    }
};

QTEST_MAIN(ReachabilityTest)
#include "test_reachability.moc"
