// Launching a Remote Desktop session: the connection file, the credential, the
// client start through a fake mstsc on PATH, the automatic adding, the failures.
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <mutex>

#include "core/inventory/config_codec.h"
#include "core/sessions/connection_files.h"
#include "core/sessions/launch_worker.h"
#include "core/sessions/rdp_file.h"
#include "platform/platform.h"
#include "test_support.h"

using namespace test_support;

namespace {

// Launches may write from another thread while a test reads, hence the lock. taken() hands out a
// copy and does not empty the list, so a later call still returns the earlier entries.
struct CredentialRecorder {
    std::mutex mutex;
    QStringList writes;  // "target|user|secret"
    QStringList taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return writes;
    }
};

// The real platform layer, whose credential writes go to `recorder` instead
// ("target|user|secret").
PlatformOps recording_credentials(const std::shared_ptr<CredentialRecorder>& recorder) {
    // Finding and starting programs stay real; just the credential write is replaced. The lambda
    // holds its own shared pointer, so the recorder lives as long as any copy of these operations.
    // It reports success, so a launch goes on to its next step.
    PlatformOps ops = real_platform_ops();
    ops.write_credential = [recorder](const std::string& t, const std::string& u, const std::string& s, std::string*) {
        std::lock_guard<std::mutex> lock(recorder->mutex);
        recorder->writes << QString::fromStdString(t + "|" + u + "|" + s);
        return true;
    };
    return ops;
}

// A connection file as it must be, byte for byte (tests/data, built in).
QByteArray golden(const char* name) {
    QFile file(QStringLiteral(":/data/") + QLatin1String(name));
    // A missing file yields a text instead of a test failure here, because QCOMPARE cannot leave a
    // function that returns a value. The caller's comparison then fails and shows the name.
    if (!file.open(QIODevice::ReadOnly)) return "missing golden file " + QByteArray(name);
    return file.readAll();
}

struct Fixture : WindowFixture {
    Fixture() {
        programs.add_stand_in(QStringLiteral("mstsc"));  // keeps its arguments and a copy of the file
        open(options());
    }
    ManagerOptions options() const {
        ManagerOptions o = Window::quiet();
        o.client = sessions::ClientKind::Mstsc;
        o.temp_file_delay = std::chrono::milliseconds(60000);
        o.platform = recording_credentials(credentials);
        return o;
    }
    ~Fixture() { window.reset(); }  // its launches run the stand-in of the folder below
    // The stand-in's notes, paths with '/' whatever the system's separator.
    QStringList calls() const {
        QStringList out;
        for (const QString& line :
             QString::fromUtf8(programs.read(QStringLiteral("mstsc.calls"))).split(u'\n', Qt::SkipEmptyParts))
            out << QDir::fromNativeSeparators(line.trimmed());
        return out;
    }

    FakePrograms programs;
    std::shared_ptr<CredentialRecorder> credentials = std::make_shared<CredentialRecorder>();
};

}  // namespace

class SessionLaunchTest : public QObject {
    Q_OBJECT

private slots:
    void connection_file_bytes() {
        QCOMPARE(sessions::build_rdp_file("10.0.0.5", "3389", "administrator", QStringLiteral("全屏幕"), false),
                 golden("full_screen.rdp"));
        // This case covers an account outside ASCII and a port with a leading zero; the next one
        // switches the local disks on.
        QCOMPARE(sessions::build_rdp_file("10.0.0.5", "080", "管理员", QStringLiteral("1024x768"), false),
                 golden("1024x768.rdp"));
        QCOMPARE(sessions::build_rdp_file("1.1.1.1", "1", "u", QStringLiteral("1920x1080"), true),
                 golden("1920x1080_local_disks.rdp"));
        QCOMPARE(sessions::_get_res_width(QStringLiteral("800x600")), 800);
        // A text that is not a resolution gives 0 instead of an error, and the screen mode falls
        // to 1.
        QCOMPARE(sessions::_get_res_height(QStringLiteral("other")), 0);
        QCOMPARE(sessions::screen_mode(QStringLiteral("other")), 1);
    }

    // Windows users get mstsc with the password in the credential store
    // without choosing anything; elsewhere the FreeRDP client.
    void the_systems_own_client_is_the_default() {
        WorkDir dir;
        DialogRecorder boxes;
#ifdef _WIN32
        FakePrograms programs;
        // The fake client must be in place before the window launches anything, or the real mstsc
        // of the machine could start. No client kind is set in these options, since the default is
        // what is tested.
        programs.add_stand_in(QStringLiteral("mstsc"));
        ManagerOptions options = Window::quiet();
        auto written = std::make_shared<CredentialRecorder>();
        options.platform = recording_credentials(written);
        Window w(options);
        type_quick_connect(w.manager.get(), QStringLiteral("10.2.2.2"), QStringLiteral("3389"), QStringLiteral("u"),
                           QStringLiteral("pw"));
        w->connect();
        // connect() returns before the client has run, so its notes are polled for instead of read
        // once.
        QTRY_VERIFY(QString::fromUtf8(programs.read(QStringLiteral("mstsc.calls"))).contains(QStringLiteral(".rdp")));
        // Remote Desktop looks a saved password up under TERMSRV/ and the host, so the port is not
        // part of the target.
        QCOMPARE(written->taken(), QStringList{"TERMSRV/10.2.2.2|u|pw"});
        QVERIFY(boxes.asked.isEmpty());
#else
        QCOMPARE(ManagerOptions().client, sessions::ClientKind::FreeRdp);
#endif
    }

    void quick_connect_launches_and_adds_the_new_server() {
        Fixture f;
        // The port and account are left empty and come out as 3389 and administrator. The blanks
        // around the address and password are dropped: " s3cret " is stored as "s3cret".
        f.type(QStringLiteral(" 10.1.1.1 "), QString(), QString(), QStringLiteral(" s3cret "));
        child<QRadioButton>(f.m(), "res_radio_1")->click();  // 1024x768
        f.m()->connect();
        // Compared without waiting: this text is set before connect() returns, and the launch
        // replaces it later from the event loop.
        QCOMPARE(f.m()->status_line(), QStringLiteral("正在准备连接 10.1.1.1:3389..."));
        QTRY_COMPARE(f.m()->inventory().records().size(), 1);
        QCOMPARE(f.m()->status_line(), QStringLiteral("正在连接到 10.1.1.1:3389"));
        QVERIFY(f.boxes.asked.isEmpty());

        QTRY_COMPARE(f.calls().size(), 2);  // the client runs on its own
        const QStringList calls = f.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0], QStringLiteral("1"));  // one argument: the file's full path
        QVERIFY(calls[1].endsWith(QStringLiteral(".rdp")));
        QVERIFY(QFileInfo(calls[1]).isAbsolute());
        QVERIFY(calls[1].startsWith(QDir::tempPath()));
        const QByteArray file = f.programs.read(QStringLiteral("last.rdp"));
        QCOMPARE(file, golden("quick_connect_1024x768.rdp"));
        QVERIFY(!file.contains("s3cret"));
        // The file is UTF-16, where a zero byte follows each ASCII character, so the plain byte
        // search above could not find the password in that form. The decoding skips the first two
        // bytes, one code unit: a file of 10 bytes gives 10 / 2 - 1 = 4 units to search.
        QVERIFY(!QString::fromUtf16(reinterpret_cast<const char16_t*>(file.constData() + 2), file.size() / 2 - 1)
                     .contains(QStringLiteral("s3cret")));
        QCOMPARE(f.credentials->taken(), QStringList{"TERMSRV/10.1.1.1|administrator|s3cret"});

        const ServerRecord& r = f.m()->inventory().records()[0];
        QCOMPARE(QStringList({r.ip, r.port, r.username, r.password, r.status, r.remark, r.group}),
                 (QStringList{"10.1.1.1", "3389", "administrator", "s3cret", "未检测", "临时添加", "默认分组"}));
        QCOMPARE(all_rows(*f.m()), QStringList{"10.1.1.1|3389|administrator|未检测|临时添加|默认分组"});
        QVERIFY(f.dir.read().startsWith("10.1.1.1|3389|administrator|"));
        QCOMPARE(child<GroupFilterBox>(f.m(), "group_combobox")->count(), 2);  // the drop-down is not refreshed
        QFile::remove(calls[1]);
    }

    void when_nothing_is_added() {
        Fixture f;
        // The record is put straight into the inventory, which writes nothing to disk. The last
        // check depends on that: a file in the folder could come just from a launch that saved.
        f.m()->inventory().append({"10.2.2.2", "3389", "old", "oldpw", "在线", "r", "g"});
        f.type(QStringLiteral("10.2.2.2"), QStringLiteral("3389"), QStringLiteral("new"), QString());
        f.m()->connect();  // listed already; empty password writes no credential
        child<QCheckBox>(f.m(), "save_credentials_check")->setChecked(false);
        f.type(QStringLiteral("10.3.3.3"), QStringLiteral("3389"), QStringLiteral("u"), QStringLiteral("pw"));
        f.m()->connect();  // not listed, but 保存凭据 is off
        QTRY_COMPARE(f.calls().size(), 4);
        // A server is added after its client has started, so seeing both starts is not enough.
        // Waiting for the background work to end gives a wrong addition time to show up.
        QTRY_VERIFY(f.m()->background_idle());
        QCOMPARE(f.m()->inventory().records().size(), 1);
        QCOMPARE(f.m()->inventory().records()[0].username, QStringLiteral("old"));
        // Switching the check box off stops the adding to the list but not the credential, which
        // the client still needs for this session.
        QCOMPARE(f.credentials->taken(), QStringList{"TERMSRV/10.3.3.3|u|pw"});
        QVERIFY(!QFile::exists(f.dir.path()));
    }

    void two_quick_connects_add_the_server_once() {
        Fixture f;
        f.type(QStringLiteral("10.4.4.4"), QStringLiteral("3389"), QStringLiteral("u"), QString());
        f.m()->connect();
        // The second call follows before the first launch has been able to add its record, so both
        // begin with the server unlisted. Whether it is listed has to be decided again when the
        // record is added, not just at the click.
        f.m()->connect();
        QTRY_COMPARE(f.calls().size(), 4);
        QTRY_COMPARE(f.m()->inventory().records().size(), 1);
        QTRY_VERIFY(f.m()->background_idle());
        // The count passes through 1 as soon as the first launch adds its record, so it is
        // compared again once the second launch has ended too.
        QCOMPARE(f.m()->inventory().records().size(), 1);
        QCOMPARE(f.m()->table().count(), 1);
    }

    void double_click_uses_the_first_records_password() {
        Fixture f;
        f.dir.write(QByteArray());
        f.m()->inventory().assign(
            {{"10.5.5.5", "3389", "a", "first", "", "", ""}, {"10.5.5.5", "3389", "b", "second", "", "", ""}});
        f.m()->filter_by_group();
        const QList<RowHandle> rows = f.m()->table().rows();

        f.m()->connect_selected();
        f.m()->table().select(rows);
        f.m()->connect_selected();
        QCOMPARE(f.boxes.texts(), (QStringList{"请先选择要连接的服务器", "请只选择一个服务器进行连接"}));
        QCOMPARE(f.boxes.asked[0].kind, dialogs::Kind::Warning);
        QCOMPARE(f.m()->status_line(), QStringLiteral("就绪"));

        f.m()->table().select({rows[1]});
        QWidget* viewport = table_view(f.m())->viewport();
        const QRect cell = row_rect(f.m(), 1);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
        QTRY_COMPARE(f.m()->status_line(), QStringLiteral("正在连接到 10.5.5.5:3389"));
        QTRY_COMPARE(f.credentials->taken(), QStringList{"TERMSRV/10.5.5.5|b|first"});
        QCOMPARE(f.m()->inventory().records().size(), 2);
    }

    void input_checks_stop_before_anything_starts() {
        Fixture f;
        f.type(QStringLiteral("1.2.3"), QStringLiteral("3389"), QString(), QString());
        f.m()->connect();
        f.type(QStringLiteral("1.2.3.4"), QStringLiteral("33a"), QString(), QString());
        f.m()->connect();
        f.type(QStringLiteral("1.2.3.4"), QStringLiteral("3389"), QStringLiteral("a|b"), QString());
        f.m()->connect();
        f.type(QStringLiteral("1.2.3.4"), QStringLiteral("3389"), QString(), QString());
        f.m()->set_group_var(QStringLiteral("x,y"));
        f.m()->connect();
        QCOMPARE(f.boxes.texts(), (QStringList{"请输入有效的IP地址或主机名", "端口必须是 1 到 65535 之间的数字",
                                               "输入内容不能包含字符“|”", "分组名称不能包含字符“,”"}));
        QCOMPARE(f.m()->status_line(), QStringLiteral("就绪"));
        QTRY_VERIFY(f.m()->background_idle());
        QVERIFY(f.calls().isEmpty());
    }

    // Beyond the credential store's limit the password could not be stored:
    // refused before anything is written or started.
    void a_password_the_store_cannot_keep_is_refused() {
        Fixture f;
        f.type(QStringLiteral("10.8.8.8"), QStringLiteral("3389"), QStringLiteral("u"), QString(1281, u'x'));
        f.m()->connect();
        QTRY_VERIFY(f.m()->status_line().startsWith(QStringLiteral("连接 10.8.8.8:3389 失败")));
        QCOMPARE(f.boxes.texts(), QStringList{"连接失败：10.8.8.8:3389：密码过长：Windows 凭据管理器最多保存 1280 "
                                              "个字符的密码，此密码有 1281 个字符"});
        QVERIFY(f.credentials->taken().isEmpty());
        QVERIFY(f.calls().isEmpty());
        QCOMPARE(f.m()->inventory().records().size(), 0);
    }

    void missing_client_reports_after_the_connecting_text() {
        Fixture f;
        f.programs.only_fakes();
        QFile::remove(f.programs.program(QStringLiteral("mstsc")));
        QString status_when_shown;
        dialogs::set_handler([&](const dialogs::Request& r) {
            f.boxes.asked << r;
            status_when_shown = f.m()->status_line();
            return dialogs::Answer{};
        });
        f.type(QStringLiteral("10.6.6.6"), QStringLiteral("3389"), QString(), QStringLiteral("pw"));
        f.m()->connect();
        QTRY_VERIFY(f.m()->status_line().startsWith(QStringLiteral("连接 10.6.6.6:3389 失败")));
        QCOMPARE(f.boxes.asked.size(), 1);
        QCOMPARE(f.boxes.asked[0].kind, dialogs::Kind::Error);
        // The program's words first; the system's own after them, which
        // differ between Windows versions.
        const QString own = QStringLiteral("连接失败：10.6.6.6:3389：无法启动远程桌面客户端 mstsc.exe（");
        QVERIFY2(f.boxes.asked[0].text.startsWith(own), qPrintable(f.boxes.asked[0].text));
        QVERIFY(f.boxes.asked[0].text.size() > own.size() + 1);
#ifndef _WIN32
        QCOMPARE(f.boxes.asked[0].text, own + QStringLiteral("No such file or directory）"));
#endif
        // By the time the box shows, the status line says it failed.
        QVERIFY2(status_when_shown.startsWith(QStringLiteral("连接 10.6.6.6:3389 失败：无法启动远程桌面客户端")),
                 qPrintable(status_when_shown));
        QCOMPARE(f.credentials->taken().size(), 1);  // written before the start
        QCOMPARE(f.m()->inventory().records().size(), 0);
    }

    // A client that is not installed is named, with how to get it, before
    // anything is written or asked; on every system, for both clients.
    void a_missing_client_is_named_data() {
        QTest::addColumn<bool>("mstsc");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mstsc") << true
                               << QStringLiteral(
                                      "连接失败：10.9.9.9:3389：未找到远程桌面客户端 mstsc.exe（它是 Windows "
                                      "自带的“远程桌面连接”，应位于 Windows 系统文件夹 System32 中）");
        QTest::newRow("xfreerdp") << false
                                  << QStringLiteral(
                                         "连接失败：10.9.9.9:3389：未找到远程桌面客户端 xfreerdp（请安装 "
                                         "FreeRDP 客户端：在 Debian 或 Ubuntu 上为软件包 freerdp2-x11，"
                                         "例如 sudo apt install freerdp2-x11）");
    }
    void a_missing_client_is_named() {
        QFETCH(bool, mstsc);
        QFETCH(QString, expected);
        WorkDir dir;
        DialogRecorder boxes;
        FakePrograms programs;
        programs.only_fakes();  // on Windows the system folder is still searched
        if (mstsc && !platform::find_program("mstsc").empty()) QSKIP("this system has mstsc in its system folder");
        ManagerOptions options = Window::quiet();
        options.client = mstsc ? sessions::ClientKind::Mstsc : sessions::ClientKind::FreeRdp;
        auto written = std::make_shared<CredentialRecorder>();
        options.platform = recording_credentials(written);
        Window w(options);
        type_quick_connect(w.manager.get(), QStringLiteral("10.9.9.9"), QStringLiteral("3389"), QStringLiteral("u"),
                           QStringLiteral("pw"));
        w->connect();
        QTRY_VERIFY(w->status_line().startsWith(QStringLiteral("连接 10.9.9.9:3389 失败")));
        QCOMPARE(boxes.texts(), QStringList{expected});
        QCOMPARE(boxes.asked[0].kind, dialogs::Kind::Error);
        QVERIFY(written->taken().isEmpty());
        // No connection file left behind.
        QCOMPARE(QDir(dir.path(QStringLiteral("tmp"))).entryList({QStringLiteral("*.rdp")}, QDir::Files),
                 QStringList());
        QCOMPARE(w->inventory().records().size(), 0);
    }

    void unwritable_temporary_directory_fails_before_the_credential() {
        Fixture f;
        const QByteArray old_tmp = qgetenv(kTempVariable);
        f.dir.write("not a folder", QStringLiteral("file"));
        qputenv(kTempVariable, QDir::toNativeSeparators(f.dir.path(QStringLiteral("file/sub"))).toLocal8Bit());
        f.type(QStringLiteral("10.7.7.7"), QStringLiteral("3389"), QString(), QStringLiteral("pw"));
        f.m()->connect();
        QTRY_VERIFY(f.m()->status_line().startsWith(QStringLiteral("连接 10.7.7.7:3389 失败")));
        qputenv(kTempVariable, old_tmp);
        if (old_tmp.isEmpty()) qunsetenv(kTempVariable);
        QCOMPARE(f.boxes.texts(),
                 QStringList{QStringLiteral("连接失败：10.7.7.7:3389：临时文件夹不存在，无法写入连接文件")});
        QVERIFY(f.credentials->taken().isEmpty());
        QVERIFY(f.calls().isEmpty());
        QCOMPARE(f.m()->inventory().records().size(), 0);
    }

    void control_characters_never_reach_the_file_data() {
        QTest::addColumn<int>("field");  // 0 address, 1 port, 2 account
        QTest::addColumn<QString>("character");
        const QList<QPair<const char*, QString>> characters = {
            {"LF", QStringLiteral("\n")},         {"CR", QStringLiteral("\r")},
            {"U+2028", QStringLiteral("\u2028")}, {"U+2029", QStringLiteral("\u2029")},
            {"U+0085", QStringLiteral("\u0085")}, {"NUL", QString(QChar(0))},
            {"U+001E", QStringLiteral("\u001e")}};
        const char* names[] = {"address", "port", "account"};
        for (int field = 0; field < 3; ++field) {
            for (const auto& [name, c] : characters) QTest::addRow("%s %s", names[field], name) << field << c;
        }
    }
    void control_characters_never_reach_the_file() {
        QFETCH(int, field);
        QFETCH(QString, character);
        Fixture f;
        QStringList values{"10.8.8.8", "3389", "evil"};
        values[field] += character + QStringLiteral("screen mode id:i:1");
        f.m()->inventory().assign({{values[0], values[1], values[2], "", "", "", ""}});
        f.m()->filter_by_group();
        f.m()->table().select(f.m()->table().rows());
        f.m()->connect_selected();
        QTRY_VERIFY(f.m()->status_line().contains(QStringLiteral(" 失败：")));
        QCOMPARE(f.boxes.asked.size(), 1);
        const char* what[] = {"地址中含有换行符或控制字符", "端口中含有换行符或控制字符", "账号中含有换行符或控制字符"};
        QVERIFY2(f.boxes.asked[0].text.contains(QString::fromUtf8(what[field])), qPrintable(f.boxes.asked[0].text));
        QVERIFY(f.calls().isEmpty());
    }

    void remover_deletes_the_file_after_its_delay() {
        WorkDir dir;
        const QString a = dir.path(QStringLiteral("a.rdp")), b = dir.path(QStringLiteral("b.rdp"));
        dir.write("x", QStringLiteral("a.rdp"));
        dir.write("x", QStringLiteral("b.rdp"));
        {
            // The inner block ends the object's life at a known point, so the check after it sees
            // what its destructor did to b, which was added but not removed.
            sessions::ConnectionFiles files;
            files.add(a);
            files.add(b);
            // Removing a file by hand deletes it at once and drops it from those waiting, without
            // regard to any delay.
            files.remove(a);
            QVERIFY(!QFile::exists(a) && !files.waiting(a));
            files.remove(a);  // gone: fine
            QVERIFY(QFile::exists(b) && files.waiting(b));
        }
        QVERIFY(!QFile::exists(b));  // the end removes every file still waiting

        Fixture f;
        // The fixture's window waits a minute before removing files, so it is closed and replaced
        // by one with a short delay.
        f.window.reset();
        ManagerOptions options = Window::quiet();
        options.client = sessions::ClientKind::Mstsc;
        // Long enough that the file is still there when the client's start
        // is seen, however slowly the system starts processes (Wine).
        options.temp_file_delay = std::chrono::milliseconds(2000);
        f.window = std::make_unique<Window>(options);
        // These options were not given the recorder. The empty password keeps the launch from
        // writing a credential, and switching the check box off below keeps the server from being
        // added.
        f.type(QStringLiteral("10.9.9.9"), QStringLiteral("3389"), QString(), QString());
        child<QCheckBox>(f.m(), "save_credentials_check")->setChecked(false);
        f.m()->connect();
        QTRY_COMPARE(f.calls().size(), 2);
        const QString path = f.calls()[1];
        QVERIFY(QFile::exists(path));
        // The file has to go by its timer while the window is still open. The limit of 10 seconds
        // leaves ample room after the delay of 2.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(path), 10000);
    }

    // 最近连接 keeps the last ten servers connected, the latest first, across
    // a restart; so do the pane's choices for a connection.
    void recent_servers_and_the_panes_choices_are_kept() {
        Fixture f;
        QList<ServerRecord> records;
        for (int i = 1; i <= 12; ++i)
            records.append({QStringLiteral("10.9.0.%1").arg(i), "3389", "admin", "pw", "未检测", "r", "默认分组"});
        f.dir.write(config_codec::serialize(records, {}, AppContext::config_key()));
        f.window.reset();
        f.open(f.options());
        f.m()->filter_by_group();
        for (const ServerRecord& r : records) {
            f.select(r.ip);
            f.m()->connect_selected();
        }
        f.select("10.9.0.5");
        f.m()->connect_selected();  // again: to the top
        child<QRadioButton>(f.m(), "res_radio_1")->click();
        child<QCheckBox>(f.m(), "local_disk_check")->setChecked(true);
        QTRY_VERIFY(f.m()->background_idle());
        f.window.reset();

        f.open(f.options());
        QCOMPARE(f.m()->context().res_var(), QStringLiteral("1024x768"));
        QVERIFY(f.m()->context().local_disk_var());
        auto* menu = f.m()->window()->findChild<QMenu*>(QStringLiteral("recent_menu"));
        emit menu->aboutToShow();
        QStringList shown;
        for (QAction* a : menu->actions()) shown << a->data().toString();
        QCOMPARE(shown.size(), 10);
        QCOMPARE(shown.first(), QStringLiteral("10.9.0.5|3389"));
        QCOMPARE(shown[1], QStringLiteral("10.9.0.12|3389"));
        QVERIFY(!shown.contains(QStringLiteral("10.9.0.1|3389")));
        const qsizetype calls = f.calls().size();
        menu->actions()[1]->trigger();
        QTRY_VERIFY(f.calls().size() > calls);
    }
};

QTEST_MAIN(SessionLaunchTest)
#include "test_session_launch.moc"
