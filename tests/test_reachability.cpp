// The reachability probe against real sockets on 127.0.0.1 with a fake ping on
// PATH, the status sweep and the manual test.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <condition_variable>
#include <map>
#include <mutex>

#include "loopback_listener.h"
#include "core/reachability/probe.h"
#include "core/reachability/probe_pool.h"
#include "core/reachability/probe_runs.h"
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

// Starting a process takes far longer under Wine than on Linux: the tests that
// need many pings running at once let each run this much longer there.
#ifdef _WIN32
constexpr int kSlowStart = 5;
#else
constexpr int kSlowStart = 1;
#endif

// What the program passes to ping for an address, on this system.
QString ping_call(const QString& ip) {
    QStringList args;
    for (const std::string& option : platform::ping_options()) args << QString::fromStdString(option);
    return (args << ip).join(u' ');
}

struct Fixture : WindowFixture {
    explicit Fixture(bool sweep = false, std::chrono::milliseconds interval = std::chrono::milliseconds(100)) {
        programs.add_stand_in(QStringLiteral("ping"));
        set_ping_status(1);
        ManagerOptions options = Window::quiet();
        options.probe_timeout = std::chrono::milliseconds(1000);
        options.start_status_sweep = sweep;
        options.sweep_first_delay = std::chrono::milliseconds(0);
        options.sweep_interval = interval;
        open(options);
    }
    ~Fixture() { window.reset(); }  // its probes run the stand-in of the folder below
    void set_ping_status(int status) { write(QStringLiteral("ping.status"), QByteArray::number(status)); }
    void write(const QString& name, const QByteArray& data) {
        QFile f(programs.file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    QStringList pings() const {
        return QString::fromUtf8(programs.read(QStringLiteral("ping.calls"))).split(u'\n', Qt::SkipEmptyParts);
    }
    QString row_status(int i) const { return row_value(i, col::Status); }
    bool pinged(const QString& ip) const { return pings().contains(ping_call(ip)); }

    FakePrograms programs;
};

QString probe(const QString& ip, const QString& port) {
    return reachability::_check_server_availability(ip, port, real_platform_ops(), std::chrono::milliseconds(1000));
}

// A resolver that knows a few names: srv-up.test is 127.0.0.1, dual.test is
// ::1 (where nothing listens on the port asked) and 127.0.0.1, nowhere.test
// does not exist, broken.test fails, and hangs.test never answers until
// released.
class StandInResolver {
public:
    ~StandInResolver() { release(); }
    reachability::Resolve function() {
        auto state = state_;
        return [state](const std::string& name, std::vector<platform::NetAddress>* found, std::string*) {
            {
                std::unique_lock<std::mutex> lock(state->mutex);
                ++state->asked[name];
                if (name == "hangs.test") state->released.wait(lock, [&] { return state->free; });
            }
            platform::NetAddress a;
            if (name == "dual.test") {
                platform::numeric_address("::1", &a);
                found->push_back(a);
            }
            if (name == "srv-up.test" || name == "dual.test") {
                platform::numeric_address("127.0.0.1", &a);
                found->push_back(a);
                return platform::LookupStatus::Found;
            }
            return name == "broken.test" ? platform::LookupStatus::Failed : platform::LookupStatus::NotFound;
        };
    }
    int asked(const std::string& name) const {
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->asked[name];
    }
    void release() {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->free = true;
        state_->released.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable released;
        bool free = false;
        std::map<std::string, int> asked;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

// A change made while the sweep's probes run, and what the rows and records
// show once the sweep's results came back.
struct Race {
    const char* name;
    const char* twin_ip;  // the second row's address
    std::function<void(Fixture&, const QList<RowHandle>&)> act;
    bool third_row_stays;  // filtered away: the third row gets no result to wait for
    std::function<void(Fixture&, const Inventory&)> check;
    int held = 0;  // jobs that a gated ping holds while the check runs
};

const Race kRaces[] = {
    {"deleted", "127.0.0.22",
     [](Fixture& f, const QList<RowHandle>& rows) {
         f.m()->table().select({rows[0]});
         f.m()->delete_server();
     },
     false,
     [](Fixture& f, const Inventory& inv) {
         QCOMPARE(inv.size(), 2);
         QCOMPARE(inv.at(0).ip, QStringLiteral("127.0.0.22"));
         QCOMPARE(f.row_status(0), QStringLiteral("离线"));
     }},
    {"edited", "127.0.0.22",
     [](Fixture& f, const QList<RowHandle>& rows) {
         f.m()->table().select({rows[0]});
         f.m()->modify_server();
         QWidget* editor = open_window("modify_window");
         QVERIFY(editor);
         editor->findChild<QLineEdit*>(QStringLiteral("edit_ip_entry"))->setText(QStringLiteral("127.0.0.30"));
         editor->findChild<QPushButton*>(QStringLiteral("save_button"))->click();
     },
     false,
     [](Fixture& f, const Inventory& inv) {
         QCOMPARE(inv.at(0).ip, QStringLiteral("127.0.0.30"));
         QCOMPARE(inv.at(0).status, QStringLiteral("未检测"));
         QCOMPARE(f.row_status(0), QStringLiteral("未检测"));
     }},
    {"filtered", "127.0.0.22",
     [](Fixture& f, const QList<RowHandle>&) {
         f.m()->set_group_var(QStringLiteral("H"));
         f.m()->filter_by_group();
     },
     true,
     [](Fixture& f, const Inventory& inv) {
         // The rows filtered away, H's old row included, took their results with them.
         QCOMPARE(f.m()->table().count(), 1);
         QCOMPARE(f.row_status(0), QStringLiteral("未检测"));
         for (qsizetype i = 0; i < 3; ++i) QCOMPARE(inv.at(i).status, QStringLiteral("未检测"));
     }},
    {"manual test", "127.0.0.22",
     [](Fixture& f, const QList<RowHandle>& rows) {
         f.write(QStringLiteral("ping.gate"), "");  // the test's own probe ends when the check says
         f.m()->table().select({rows[0]});
         f.m()->test_connection();
     },
     false,
     [](Fixture& f, const Inventory& inv) {
         QCOMPARE(f.row_status(0), words::kTesting);
         QCOMPARE(inv.at(0).status, QStringLiteral("未检测"));
         QVERIFY(QFile::remove(f.programs.file(QStringLiteral("ping.gate"))));
         QTRY_COMPARE(f.m()->status_line(), QStringLiteral("服务器连接测试完成"));
         QCOMPARE(f.row_status(0), QStringLiteral("离线"));
         QCOMPARE(inv.at(0).status, QStringLiteral("离线"));
     },
     1},
    {"same server twice", "127.0.0.20", nullptr, false,
     [](Fixture& f, const Inventory& inv) {
         // Both rows show their result; the first record of the server gets it.
         QCOMPARE(f.row_status(0), QStringLiteral("离线"));
         QCOMPARE(f.row_status(1), QStringLiteral("离线"));
         QCOMPARE(inv.at(0).status, QStringLiteral("离线"));
         QCOMPARE(inv.at(1).status, QStringLiteral("未检测"));
     }},
};

class ReachabilityTest : public QObject {
    Q_OBJECT

private slots:
    void probe_outcomes() {
        FakePrograms programs;
        programs.add_stand_in(QStringLiteral("ping"));
        auto pings = [&] {
            return QString::fromUtf8(programs.read(QStringLiteral("ping.calls"))).split(u'\n', Qt::SkipEmptyParts);
        };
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
        QCOMPARE(pings(), QStringList{ping_call(QStringLiteral("127.0.0.1"))});
        set_status(1);
        QCOMPARE(probe(QStringLiteral("127.000.0.1"), closed), QStringLiteral("离线"));
        QCOMPARE(pings().last(), ping_call(QStringLiteral("127.000.0.1")));

        const int before = pings().size();
        for (const auto& [ip, port] : {std::pair{"127.0.0.1", "70000"},
                                       {"127.0.0.1", "abc"},
                                       {"127.0.0.1", "-1"},
                                       {"127.0.0.1", "³"},
                                       {"999.1.1.1", "3389"},
                                       {"1.2.3", "3389"},
                                       {"", "3389"}})
            QVERIFY2(probe(QString::fromUtf8(ip), QString::fromUtf8(port)) == QStringLiteral("检测错误"),
                     qPrintable(QStringLiteral("%1 %2").arg(QString::fromUtf8(ip), QString::fromUtf8(port))));
        QCOMPARE(pings().size(), before);

#ifndef _WIN32  // Windows always has its own ping in the system folder
        programs.only_fakes();
        QFile::remove(programs.program(QStringLiteral("ping")));
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), closed), QStringLiteral("检测错误"));
#endif
    }

    // Names go through the resolver (a stand-in here) within the probe's
    // time-out; its addresses are tried in turn; a name without any gets a
    // state of its own and no ping.
    void names_are_resolved_within_the_time_out() {
        FakePrograms programs;
        programs.add_stand_in(QStringLiteral("ping"));
        Listener listening;
        const QString closed = closed_port();
        StandInResolver resolver;
        PlatformOps ops = real_platform_ops();
        ops.resolve_host = resolver.function();
        auto probe_name = [&](const char* name, const QString& port) {
            return word_of(
                reachability::probe_server(QString::fromLatin1(name), port, ops, std::chrono::milliseconds(1000)));
        };
        QCOMPARE(probe_name("srv-up.test", listening.port()), QStringLiteral("在线"));
        QCOMPARE(probe_name("SRV-UP.test", listening.port()), QStringLiteral("在线"));
        // An IPv6 address first that refuses, then the IPv4 one that answers.
        QCOMPARE(probe_name("dual.test", listening.port()), QStringLiteral("在线"));
        QCOMPARE(probe_name("nowhere.test", listening.port()), QStringLiteral("无法解析"));
        QCOMPARE(probe_name("broken.test", listening.port()), QStringLiteral("无法解析"));
        QVERIFY(!QFile::exists(programs.file(QStringLiteral("ping.calls"))));
        // Reached but not answering: the ping gets the name.
        QCOMPARE(probe_name("srv-up.test", closed), QStringLiteral("离线"));
        QCOMPARE(QString::fromUtf8(programs.read(QStringLiteral("ping.calls"))).trimmed(), ping_call("srv-up.test"));

        QElapsedTimer took;
        took.start();
        QCOMPARE(probe_name("hangs.test", listening.port()), QStringLiteral("无法解析"));
        QVERIFY2(took.elapsed() < 1000 + 500, qPrintable(QString::number(took.elapsed())));
        resolver.release();
    }

    // A sweep asks each name once, and a hung resolver costs only the server
    // whose name it holds: its probe ends with its own time-out, and every
    // other server's result comes as it would.
    void a_hung_lookup_holds_only_its_own_server() {
        Listener listening;
        StandInResolver resolver;
        PlatformOps ops = real_platform_ops();
        ops.resolve_host = resolver.function();
        QList<reachability::ProbeTarget> targets;
        for (int i = 0; i < 40; ++i)
            targets.append({RowHandle(i),
                            i == 7 ? QStringLiteral("hangs.test") : QStringLiteral("srv-up.test"),
                            listening.port(),
                            {},
                            {}});
        // The gateway's address is what a server behind one is probed at.
        targets.append({RowHandle(40), QStringLiteral("behind.gateway.test"), closed_port(),
                        QStringLiteral("srv-up.test"), listening.port()});
        QList<reachability::ProbeEvent> events;
        bool given = false;
        reachability::ProbeRun run;
        run.next_batch = [&]() -> std::optional<QList<reachability::ProbeTarget>> {
            if (given) return QList<reachability::ProbeTarget>{};
            given = true;
            return targets;
        };
        run.deliver = [&](QList<reachability::ProbeEvent> batch) {
            events << batch;
            return true;
        };
        run.timeout = std::chrono::milliseconds(1000);
        QElapsedTimer took;
        took.start();
        QVERIFY(reachability::run_probes(run, ops));
        QVERIFY2(took.elapsed() < 1000 + 700, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(events.size(), targets.size());
        for (const reachability::ProbeEvent& e : events)
            QCOMPARE(word_of(e.result), e.target.row == 7 ? QStringLiteral("无法解析") : QStringLiteral("在线"));
        QCOMPARE(resolver.asked("srv-up.test"), 1);
        resolver.release();
    }

    void real_ping_of_loopback() {
        if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty()) QSKIP("no ping installed");
        QCOMPARE(probe(QStringLiteral("127.0.0.1"), closed_port()), QStringLiteral("在线(仅ping通)"));
    }

    void sweep_shows_changes_and_never_saves() {
        Listener up;
        const QString down = closed_port();
        Fixture f(true);
        f.m()->inventory().assign({});
        f.show({{"127.0.0.1", up.port(), "a", "", "离线", "", ""},
                {"127.0.0.2", down, "b", "", "离线", "", ""},
                {"127.0.0.3", down, "c", "", "未检测", "", ""}});
        // The row shows 离线 while its record says otherwise: a result the
        // same as the row shows leaves the record alone.
        f.m()->inventory().set_status(1, QStringLiteral("stale"));
        f.m()->table().set_value(f.m()->table().rows()[1], col::Status, QStringLiteral("离线"));
        f.m()->table().set_value(f.m()->table().rows()[2], col::Status, words::kTesting);
        QTRY_COMPARE(f.row_status(0), QStringLiteral("在线"));
        QCOMPARE(f.m()->inventory().records()[0].status, QStringLiteral("在线"));
        QTRY_VERIFY(f.pings().size() >= 2);  // a second sweep came round
        QVERIFY(!f.pings().join(u' ').contains(QStringLiteral("127.0.0.3")));
        QCOMPARE(f.row_status(2), words::kTesting);
        QCOMPARE(f.m()->inventory().records()[1].status, QStringLiteral("stale"));
        QVERIFY(!QFile::exists(f.dir.path()));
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
        QCOMPARE(f.m()->status_line(), QStringLiteral("就绪"));

        const QList<RowHandle> rows = f.m()->table().rows();
        f.m()->table().select({rows[3], rows[0], rows[1]});
        f.m()->test_connection();
        QCOMPARE(f.m()->status_line(), QStringLiteral("正在测试服务器连接..."));
        QTRY_COMPARE(f.m()->status_line(), QStringLiteral("服务器连接测试完成"));
        QStringList pings = f.pings();
        pings.sort();  // probes run at once: their order is the system's
        QCOMPARE(pings, (QStringList{ping_call(QStringLiteral("127.0.0.4")), ping_call(QStringLiteral("127.0.0.5"))}));
        QCOMPARE(all_rows(*f.m()), (QStringList{QStringLiteral("127.0.0.4|%1|a|离线||").arg(down),
                                                QStringLiteral("127.0.0.1|%1|b|在线||").arg(up.port()),
                                                QStringLiteral("127.0.0.5|%1|c|离线||").arg(down),
                                                QStringLiteral("127.0.0.5|%1|second|离线||").arg(down)}));
        // The fourth row's result went to the first record of that server,
        // and shows in that record's row too.
        QCOMPARE(f.m()->inventory().records()[2].status, QStringLiteral("离线"));
        QCOMPARE(f.m()->inventory().records()[3].status, QStringLiteral("未检测"));
        QVERIFY(f.dir.read().contains(QStringLiteral("127.0.0.4|%1|a||离线||").arg(down).toUtf8()));
    }

    // Results that arrive after their row changed are dropped; the rows and
    // records say which status each got. Each case brings what it does while
    // the sweep's probes run and what it then finds.
    // A long manual test shows how far it got, then its end as before.
    void manual_test_shows_progress() {
        const QString down = closed_port();
        Fixture f;
        f.write(QStringLiteral("ping.delay"), "0.3");
        QList<ServerRecord> records;
        const int rows = reachability::probe_pool_width() + 8;  // two waves of probes
        for (int i = 0; i < rows; ++i)
            records.append({QStringLiteral("127.0.3.%1").arg(i + 1), down, "u", "", "", "", ""});
        f.show(records);
        f.m()->table().select(f.m()->table().rows());
        f.m()->test_connection();
        QCOMPARE(f.m()->status_line(), QStringLiteral("正在测试服务器连接..."));
        const QRegularExpression progress(QStringLiteral("^正在测试 (\\d+) / %1$").arg(rows));
        QTRY_VERIFY_WITH_TIMEOUT(progress.match(f.m()->status_line()).hasMatch(), 5000 * kSlowStart);
        QVERIFY(progress.match(f.m()->status_line()).captured(1).toInt() < rows);
        QTRY_COMPARE_WITH_TIMEOUT(f.m()->status_line(), QStringLiteral("服务器连接测试完成"), 5000 * kSlowStart);
    }

    void stale_sweep_results_are_dropped_data() {
        QTest::addColumn<int>("race");
        for (int i = 0; i < int(std::size(kRaces)); ++i) QTest::newRow(kRaces[i].name) << i;
    }
    void stale_sweep_results_are_dropped() {
        QFETCH(int, race);
        const Race& c = kRaces[race];
        const QString down = closed_port();
        Fixture f(false, std::chrono::hours(1));
        f.write(QStringLiteral("ping.delay"), "0.5");
        f.show({{"127.0.0.20", down, "a", "", "未检测", "", "G"},
                {c.twin_ip, down, "b", "", "未检测", "", "G"},
                {"127.0.0.21", down, "c", "", "未检测", "", "H"}});
        const QList<RowHandle> rows = f.m()->table().rows();
        f.m()->check_server_status_start();  // one sweep, at once
        QTRY_COMPARE(f.pings().size(), 3);   // every probe of the sweep is under way

        if (c.act) c.act(f, rows);
        if (QTest::currentTestFailed()) return;
        if (!c.third_row_stays) {
            // The untouched row gets its result, and so would every row of its batch.
            QTRY_COMPARE(f.m()->table().values(rows[2]).value_or(QStringList(col::Count)).at(col::Status),
                         QStringLiteral("离线"));
        }
        // The sweep ended its run and rests, and every result it handed back
        // was applied; a job held by a gated ping is still at work.
        QTRY_VERIFY_WITH_TIMEOUT(f.m()->work().busy() == c.held && f.m()->work().pending() == 0, 10000);
        c.check(f, f.m()->inventory());
    }

    void manual_test_results_of_rows_gone_are_dropped() {
        const QString down = closed_port();
        Fixture f;
        f.write(QStringLiteral("ping.delay"), "0.5");
        f.show({{"127.0.0.6", down, "a", "", "在线", "", ""},
                {"127.0.0.7", down, "b", "", "在线", "", ""},
                {"127.0.0.8", down, "c", "", "在线", "", ""}});
        f.m()->table().select(f.m()->table().rows());
        f.m()->test_connection();
        QTRY_COMPARE(f.row_status(0), words::kTesting);                     // shown when its probe starts
        QTRY_COMPARE(f.pings().size(), 3);                                  // all at once
        QCOMPARE(f.m()->inventory().at(0).status, QStringLiteral("在线"));  // the record keeps its status meanwhile
        f.m()->filter_by_group();
        QTRY_COMPARE(f.m()->status_line(), QStringLiteral("服务器连接测试完成"));
        for (int i = 0; i < 3; ++i) QCOMPARE(f.m()->inventory().at(i).status, QStringLiteral("在线"));
        QCOMPARE(f.row_status(0), QStringLiteral("在线"));
        QVERIFY(QFile::exists(f.dir.path()));
    }

    // The ping stand-in notes how many pings run when it starts; held, the
    // first pool's worth of them all start and wait, however slowly the
    // system starts processes.
    void never_more_probes_at_once_than_the_pool_allows() {
        const int width = reachability::probe_pool_width();
        const QString down = closed_port();
        Fixture f;
        f.write(QStringLiteral("ping.hold"), "");
        QList<ServerRecord> records;
        for (int i = 0; i < width * 2 + 10; ++i)
            records.append({QStringLiteral("127.0.1.%1").arg(i + 1), down, "u", "", "", "", ""});
        f.show(records);
        f.m()->table().select(f.m()->table().rows());
        f.m()->test_connection();
        QTRY_COMPARE_WITH_TIMEOUT(f.pings().size(), width, 20000 * kSlowStart);
        // A probe beyond the pool would count one more running ping below.
        QVERIFY(QFile::remove(f.programs.file(QStringLiteral("ping.hold"))));
        QTRY_COMPARE_WITH_TIMEOUT(f.m()->status_line(), QStringLiteral("服务器连接测试完成"), 20000 * kSlowStart);
        const QStringList counts =
            QString::fromUtf8(f.programs.read(QStringLiteral("counts"))).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(counts.size(), records.size());
        int most = 0;
        for (const QString& c : counts) most = std::max(most, c.toInt());
        QCOMPARE(most, width);
        for (int i = 0; i < records.size(); ++i) QCOMPARE(f.row_status(i), QStringLiteral("离线"));
    }

    void closing_the_window_starts_no_more_probes() {
        const int width = reachability::probe_pool_width();
        const QString down = closed_port();
        auto f = std::make_unique<Fixture>();
        f->write(QStringLiteral("ping.hold"), "");  // none ends before the window closes
        QList<ServerRecord> records;
        for (int i = 0; i < width + 8; ++i)
            records.append({QStringLiteral("127.0.2.%1").arg(i + 1), down, "u", "", "", "", ""});
        f->show(records);
        f->m()->table().select(f->m()->table().rows());
        f->m()->test_connection();
        QTRY_COMPARE_WITH_TIMEOUT(f->pings().size(), width, 20000 * kSlowStart);
        // The pings under way are killed, the probes that wait never start,
        // and the window is gone once the run's threads were joined.
        QElapsedTimer closing;
        closing.start();
        f->window.reset();
        QVERIFY2(closing.elapsed() < 2000, qPrintable(QString::number(closing.elapsed())));
        QVERIFY(QFile::remove(f->programs.file(QStringLiteral("ping.hold"))));
        QCOMPARE(f->pings().size(), width);
    }
};

QTEST_MAIN(ReachabilityTest)
#include "test_reachability.moc"
