// Times load_config into the table, filter_by_group and save_config for
// inventories of 10,000 and 100,000 servers.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QMainWindow>
#include <cstdio>

#include "app/dialogs.h"
#include "app/remote_server_manager.h"

namespace {

QByteArray make_file(int count) {
    QByteArray out = "#GROUPS|生产,测试\r\n";
    for (int i = 0; i < count; ++i) {
        out += QStringLiteral("10.%1.%2.%3|3389|administrator|IRREBDtdQRw=|在线|机房 %4 号机|%5\r\n")
                   .arg(i / 65536)
                   .arg((i / 256) % 256)
                   .arg(i % 256)
                   .arg(i)
                   .arg(i % 3 == 0 ? QStringLiteral("生产") : i % 3 == 1 ? QStringLiteral("测试") : QStringLiteral("默认分组"))
                   .toUtf8();
    }
    return out;
}

double ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

void run(int count) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    QDir::setCurrent(dir.path());
    QMainWindow root;
    ManagerOptions options;
    options.start_status_sweep = false;
    RemoteServerManager m(&root, options);
    {
        QFile f(QStringLiteral("server_config.txt"));
        f.open(QIODevice::WriteOnly);
        f.write(make_file(count));
    }
    QElapsedTimer t;
    t.start();
    m.load_config();
    const double load = ms(t);
    m.set_group_var(QStringLiteral("生产"));
    t.restart();
    m.filter_by_group();
    const double filter_one = ms(t);
    m.set_group_var(QStringLiteral("所有分组"));
    t.restart();
    m.filter_by_group();
    const double filter_all = ms(t);
    t.restart();
    m.save_config();
    const double save = ms(t);
    std::printf("%7d records: load_config %8.1f ms, filter_by_group (one group) %8.1f ms, "
                "filter_by_group (all) %8.1f ms, save_config %8.1f ms\n",
                count, load, filter_one, filter_all, save);
    QDir::setCurrent(old);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request& r) {
        std::printf("box: %s\n", qPrintable(r.text));
        return dialogs::Answer{};
    });
    run(10000);
    run(100000);
    return 0;
}
