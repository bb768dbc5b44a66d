// Pictures of the window for the user's guide: the main window over a small
// sample inventory, the server editor and the import preview, in the
// language named by CORLITH_LANG, saved as PNG files into the folder given.
// scripts/make-screenshots.sh runs it under a virtual display in both
// languages.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "app/process_exit.h"
#include "app/remote_server_manager.h"
#include "test_support.h"
#include "widgets/language.h"

namespace {

const char kSample[] =
    "#GROUPS|数据库,Web 前端,跳板机\r\n"
    "10.20.0.11|3389|administrator||在线|订单库主节点|数据库\r\n"
    "10.20.0.12|3389|administrator||在线|订单库从节点|数据库\r\n"
    "10.20.0.13|3389|dba||离线|报表库（维护中）|数据库\r\n"
    "10.20.1.21|3389|webadmin||在线|门户 IIS 01|Web 前端\r\n"
    "10.20.1.22|3389|webadmin||在线(仅ping通)|门户 IIS 02|Web 前端\r\n"
    "10.20.1.23|3390|webadmin||未检测|测试站点|Web 前端\r\n"
    "10.20.9.1|3389|ops||在线|运维跳板机|跳板机\r\n"
    "10.20.5.40|3389|administrator||检测错误|文件服务器|默认分组\r\n"
    "10.20.5.41|3389|administrator||未检测|打印服务器|默认分组\r\n";

// A colleague's list: two new servers, one already listed, one with no address.
const char kImport[] =
    "主机IP,端口,登录账号,备注,分组\r\n"
    "10.20.2.31,3389,administrator,域控制器 01,域控\r\n"
    "10.20.2.32,3389,administrator,域控制器 02,域控\r\n"
    "10.20.0.11,3389,administrator,订单库主节点,数据库\r\n"
    ",3389,administrator,没有地址的一行,\r\n";

bool write_file(const QString& name, const char* bytes) {
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) >= 0;
}

bool save(QWidget* widget, const QDir& out, const QString& name) {
    const QString path = out.filePath(name + QStringLiteral(".png"));
    if (widget->grab().save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: screenshot_helper OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir out(QDir::current().absoluteFilePath(QString::fromLocal8Bit(argv[1])));
    prepare_application();
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    const language::Language shown = language::chosen(work.filePath(QStringLiteral("view.ini")));
    language::install(&app, shown);
    const QString suffix = shown == language::Language::English ? QStringLiteral("_en") : QStringLiteral("_zh");
    if (!write_file(QStringLiteral("server_config.txt"), kSample) || !write_file(QStringLiteral("import.csv"), kImport))
        return 1;
    // Every box is answered at once: none is wanted in the pictures.
    const test_support::DialogRecorder boxes;

    QMainWindow root;
    ManagerOptions options;
    options.start_status_sweep = false;
    options.view_settings_file = work.filePath(QStringLiteral("view.ini"));
    RemoteServerManager manager(&root, options);
    root.resize(1000, 650);
    int failed = 0;
    QTimer::singleShot(300, &root, [&] {
        failed += !save(&root, out, QStringLiteral("main_window") + suffix);
        manager.table().select({manager.table().rows().at(3)});
        manager.modify_server();
        if (QWidget* editor = test_support::open_window("modify_window")) {
            failed += !save(editor, out, QStringLiteral("server_editor") + suffix);
            editor->close();
        }
        manager.import_files({QDir::current().absoluteFilePath(QStringLiteral("import.csv"))});
    });
    // The import's preview comes once its worker read the file.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &root, [&] {
        QWidget* preview = test_support::open_window("import_preview");
        if (!preview) return;
        poll.stop();
        preview->resize(900, 420);
        QTimer::singleShot(200, &root, [&, preview] {
            failed += !save(preview, out, QStringLiteral("import_preview") + suffix);
            preview->close();
            root.close();
        });
    });
    poll.start(50);
    QTimer::singleShot(20000, &root, [&] {
        std::fprintf(stderr, "the import preview did not come\n");
        ++failed;
        root.close();
    });
    quit_when_closed(&root);
    const int ran = app.exec();
    return ran != 0 ? ran : failed;
}
