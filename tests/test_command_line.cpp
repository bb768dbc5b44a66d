// The program's command line: --help, --version, --list and --connect, with
// no copy running (it starts its window and becomes the one that answers)
// and with one running (which takes the request), for servers it finds, does
// not find, or finds more than once.
#include <QProcess>
#include <QTemporaryDir>
#include <signal.h>

#include "app/command_line.h"
#include "app/session_controller.h"
#include "core/sessions/open_sessions.h"
#include "test_support.h"

using namespace test_support;

namespace {

struct Run {
    int status = -1;
    QString out, err;
};

// The program in the working folder, with a configuration folder of the
// test's own.
QProcessEnvironment environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir::current().filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

Run run(const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(QStringLiteral(PROGRAM), args);
    Run r;
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

void write_inventory() {
    QFile f(QStringLiteral("server_config.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        "10.0.0.1|3389|admin||未检测|web01|默认分组\r\n"
        "10.0.0.2|3389|admin||未检测|web01|默认分组\r\n"
        "10.0.0.3|3390|root||未检测|db|数据库\r\n");
}

}  // namespace

class CommandLineTest : public QObject {
    Q_OBJECT

private slots:
    void printing_needs_no_window() {
        WorkDir dir;
        write_inventory();
        const Run help = run({"--help"});
        QCOMPARE(help.status, 0);
        QVERIFY(help.out.contains(u"--connect"));
        const Run version = run({"--version"});
        QCOMPARE(version.status, 0);
        QVERIFY(version.out.startsWith(u"corlith-remote-manager "));
        const Run list = run({"--list"});
        QCOMPARE(list.status, 0);
        QCOMPARE(list.out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{"10.0.0.1\t3389\tadmin\t默认分组\t未检测", "10.0.0.2\t3389\tadmin\t默认分组\t未检测",
                              "10.0.0.3\t3390\troot\t数据库\t未检测"}));
        const Run bad = run({"--frobnicate"});
        QCOMPARE(bad.status, 2);
        QVERIFY(bad.err.contains(u"--frobnicate"));
    }

    // With no copy running: a name nobody has, or several have, ends with 2
    // and says so; a known one starts the window, which then answers.
    void connect_without_a_running_copy() {
        WorkDir dir;
        write_inventory();
        const Run unknown = run({"--connect", "nothere"});
        QCOMPARE(unknown.status, 2);
        QVERIFY2(unknown.err.contains(u"nothere"), qPrintable(unknown.err));
        const Run ambiguous = run({"--connect", "WEB01"});
        QCOMPARE(ambiguous.status, 2);
        QVERIFY(ambiguous.err.contains(u"10.0.0.1\t3389") && ambiguous.err.contains(u"10.0.0.2\t3389"));

        QProcess window;
        window.setProcessEnvironment(environment());
        window.start(QStringLiteral(PROGRAM), {"--connect", "10.0.0.3:3390"});
        QVERIFY(window.waitForStarted());
        // It is the running copy now: the next request goes to it.
        std::optional<Reply> listed;
        QTRY_VERIFY_WITH_TIMEOUT((listed = ask_running_instance(QStringLiteral("list"), 500)).has_value(), 15000);
        QCOMPARE(listed->status, 0);
        QCOMPARE(listed->text.count(u'\n'), 3);
        ::kill(static_cast<pid_t>(window.processId()), SIGTERM);
        if (!window.waitForFinished(10000)) window.kill();
    }

    // With this test's window as the running copy: --connect hands the
    // request over, which opens the session here.
    void connect_goes_to_the_running_copy() {
        WorkDir dir;
        write_inventory();
        DialogRecorder boxes;
        WindowFixture f;
        ManagerOptions options = Window::quiet();
        PlatformOps ops;
        ops.start_client = [](const std::string&, const std::string&, std::string*) { return true; };
        ops.write_credential = [](const std::string&, const std::string&, const std::string&, std::string*) {
            return true;
        };
        options.platform = ops;
        options.client = sessions::ClientKind::Mstsc;
        f.open(options);
        f.m()->inventory().assign({{"10.0.0.3", "3390", "root", "pw", "未检测", "db", "数据库"},
                                   {"10.0.0.4", "3389", "a", "", "未检测", "x", "g"},
                                   {"10.0.0.5", "3389", "a", "", "未检测", "x", "g"}});
        f.m()->filter_by_group();
        InstanceServer server([&f](const QString& request) { return f.m()->answer_request(request); });
        QVERIFY(server.listening());

        QProcess client;
        client.setProcessEnvironment(environment());
        client.start(QStringLiteral(PROGRAM), {"--connect", "db"});
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 15000);
        QCOMPARE(client.exitCode(), 0);
        QTRY_COMPARE(f.m()->sessions().open_sessions().all().size(), 1);
        QCOMPARE(f.m()->sessions().open_sessions().all()[0].ip, QStringLiteral("10.0.0.3"));

        client.start(QStringLiteral(PROGRAM), {"--connect", "x"});
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QProcess::NotRunning, 15000);
        QCOMPARE(client.exitCode(), 2);
        QVERIFY(QString::fromUtf8(client.readAllStandardError()).contains(u"10.0.0.5"));
        QCOMPARE(f.m()->sessions().open_sessions().all().size(), 1);
    }
};

QTEST_MAIN(CommandLineTest)
#include "test_command_line.moc"
