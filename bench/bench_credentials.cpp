// Named credentials at scale, each beside its baseline in the same run:
//   start-up of 100,000 servers that use 50 credentials (directly, and a
//   third of them through their group) against the same inventory with the
//   same accounts and passwords as each server's own: the CPU time of all
//   threads until the process settles and the peak memory, each start in a
//   process of its own;
//   one change of a credential's password reaching 20,000 servers (its save
//   included) against today's batch change of the password of the same
//   20,000 selected servers: how long the window's thread is held.
// min / median / max over the rounds after a warm-up.
// Usage: bench_credentials [rounds]   (child-program is its own)
//        bench_credentials write FOLDER with|without   (the start-up's file, to profile)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QCheckBox>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "app/remote_server_manager.h"
#include "bench_figures.h"
#include "core/inventory/config_codec.h"
#include "core/inventory/credentials.h"
#include "start_up_child.h"
#include "widgets/dialogs.h"

namespace {

constexpr int kCredentials = 50;

QString group_of(int i) {
    return i % 3 == 0 ? QStringLiteral("生产") : i % 3 == 1 ? QStringLiteral("测试") : QStringLiteral("默认分组");
}

// The same servers either way: with credentials, each names one (those of
// 生产 take their group's); without, each carries that account and
// password as its own.
QByteArray make_file(int count, bool with_credentials, const QByteArray& key) {
    InventorySettings settings;
    for (int k = 0; k < kCredentials; ++k)
        settings.credentials.append(Credential{QStringLiteral("cred-%1").arg(k),
                                               QStringLiteral("CORP\\user-%1").arg(k),
                                               QStringLiteral("pw-%1").arg(k),
                                               {},
                                               false,
                                               {}});
    credentials::set_group_credential(settings, QStringLiteral("生产"), QStringLiteral("cred-0"));
    QList<ServerRecord> records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        ServerRecord r{QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg((i / 256) % 256).arg(i % 256),
                       QStringLiteral("3389"),
                       {},
                       {},
                       words::kOnline,
                       QStringLiteral("机房 %1 号机").arg(i),
                       group_of(i),
                       false,
                       {}};
        if (i % 3 == 0) credentials::set_account_choice(r, {credentials::AccountSource::Group, {}});
        else credentials::set_account_choice(r, {credentials::AccountSource::Named, settings.credentials[i % 50].name});
        credentials::resolve(r, settings);
        if (!with_credentials) r.extra.clear();
        records.append(std::move(r));
    }
    return config_codec::serialize(records, {QStringLiteral("生产"), QStringLiteral("测试")}, key,
                                   with_credentials ? settings : InventorySettings{});
}

void write_file(const QString& folder, const QByteArray& bytes) {
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/server_config.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void start_ups(const QString& self, QTemporaryDir& dir, int rounds, Figures& figures) {
    const QByteArray key = AppContext::config_key();
    for (const bool with : {false, true})
        write_file(dir.filePath(with ? "with" : "without"), make_file(100000, with, key));
    for (int round = 0; round <= rounds; ++round) {
        for (const bool with : {false, true}) {
            QProcess p;
            p.start(self, {QStringLiteral("child-program"), dir.filePath(with ? "with" : "without")});
            p.waitForFinished(-1);
            const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
            if (parts.size() != 4 || round == 0) continue;
            const QString who = with ? QStringLiteral("50 credentials") : QStringLiteral("own accounts");
            figures.note(QStringLiteral("100000: start-up CPU until settled, ms (%1)").arg(who), parts[0].toDouble());
            figures.note(QStringLiteral("100000: peak memory, MB (%1)").arg(who), parts[2].toDouble() / 1024.0);
        }
    }
}

template <class T>
T* top(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<T*>(w);
    return nullptr;
}

// One window over 20,000 servers of one credential: the time the click on
// 保存 holds the window's thread (the change, its rows and its save).
double credential_change(const QString& folder, int round) {
    QDir::setCurrent(folder);
    QMainWindow root;
    RemoteServerManager m(&root, bench_options());
    m.open_credentials();
    top<QWidget>("credentials_window")->findChild<QPushButton*>(QStringLiteral("credential_edit_button"))->click();
    QWidget* editor = top<QWidget>("credential_editor");
    editor->findChild<QLineEdit*>(QStringLiteral("credential_password_entry"))
        ->setText(QStringLiteral("new-%1").arg(round));
    QPushButton* save = editor->findChild<QPushButton*>(QStringLiteral("credential_save_button"));
    QElapsedTimer t;
    t.start();
    save->click();
    const double ms = t.nsecsElapsed() / 1e6;
    if (m.inventory().at(0).password != QStringLiteral("new-%1").arg(round)) std::fprintf(stderr, "not changed\n");
    return ms;
}

double batch_change(const QString& folder, int round) {
    QDir::setCurrent(folder);
    QMainWindow root;
    RemoteServerManager m(&root, bench_options());
    m.table().select(m.table().rows());
    m.batch_edit_credentials();
    QWidget* dialog = top<QWidget>("batch_credentials_window");
    dialog->findChild<QCheckBox*>(QStringLiteral("batch_password_check"))->setChecked(true);
    dialog->findChild<QLineEdit*>(QStringLiteral("batch_password_entry"))->setText(QStringLiteral("new-%1").arg(round));
    QPushButton* ok = dialog->findChild<QPushButton*>(QStringLiteral("ok_button"));
    QElapsedTimer t;
    t.start();
    ok->click();
    return t.nsecsElapsed() / 1e6;
}

// 20,000 servers of cred-0 (or of their own account with its password).
QByteArray one_credential_file(bool with_credentials) {
    InventorySettings settings;
    settings.credentials = {Credential{"cred-0", "CORP\\user-0", "pw-0", {}, false, {}}};
    QList<ServerRecord> records;
    for (int i = 0; i < 20000; ++i) {
        ServerRecord r{QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256),
                       "3389",
                       {},
                       {},
                       words::kOnline,
                       QStringLiteral("r%1").arg(i),
                       group_of(i),
                       false,
                       {}};
        credentials::set_account_choice(r, {credentials::AccountSource::Named, "cred-0"});
        credentials::resolve(r, settings);
        if (!with_credentials) r.extra.clear();
        records.append(r);
    }
    return config_codec::serialize(records, {}, AppContext::config_key(),
                                   with_credentials ? settings : InventorySettings{});
}

void changes(QTemporaryDir& dir, int rounds, Figures& figures) {
    const QString cwd = QDir::currentPath();
    for (int round = 0; round <= rounds; ++round) {
        for (const bool with : {false, true}) {
            const QString folder = dir.filePath(QStringLiteral("change-%1-%2").arg(with).arg(round));
            write_file(folder, one_credential_file(with));
            const double ms = with ? credential_change(folder, round) : batch_change(folder, round);
            if (round == 0) continue;
            figures.note(with ? QStringLiteral("20000: one credential's change, window held, ms")
                              : QStringLiteral("20000: batch change of the same servers, window held, ms"),
                         ms);
        }
    }
    QDir::setCurrent(cwd);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "child-program") run_start_up_child(argv[2]);
    if (argc > 3 && QByteArray(argv[1]) == "write") {
        QCoreApplication app(argc, argv);
        write_file(QString::fromLocal8Bit(argv[2]),
                   make_file(100000, QByteArray(argv[3]) == "with", AppContext::config_key()));
        return 0;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    QTemporaryDir dir;
    Figures figures;
    start_ups(QCoreApplication::applicationFilePath(), dir, rounds, figures);
    changes(dir, rounds, figures);
    figures.print("figure", [](const QString&) { return 1; });
    const auto ratio = [&](const QString& a, const QString& b) { return figures.median(a) / figures.median(b); };
    std::printf(
        "\nratios of medians: start-up CPU %.2fx, peak memory %.2fx (50 credentials to own accounts);"
        " a credential's change %.2fx the batch change\n",
        ratio(QStringLiteral("100000: start-up CPU until settled, ms (50 credentials)"),
              QStringLiteral("100000: start-up CPU until settled, ms (own accounts)")),
        ratio(QStringLiteral("100000: peak memory, MB (50 credentials)"),
              QStringLiteral("100000: peak memory, MB (own accounts)")),
        ratio(QStringLiteral("20000: one credential's change, window held, ms"),
              QStringLiteral("20000: batch change of the same servers, window held, ms")));
    std::fflush(stdout);
    return 0;
}
