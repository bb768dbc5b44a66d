// Import and export at scale, side by side with a baseline in the same run
// (the same CSV read whole and split into lines and fields with QString's
// own split; the same rows joined and written through QSaveFile):
//   the preview of a 100,000-line CSV ready (read on the worker, planned,
//   the dialog built), the import with its save, and the export of 100,000
//   servers to CSV.
// Every figure is min / median / max over several runs after a warm-up.
// Usage: bench_transfer [runs] [servers]
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

#include "app/remote_server_manager.h"
#include "bench_figures.h"
#include "core/transfer/export.h"
#include "core/transfer/import_plan.h"
#include "core/transfer/import_read.h"
#include "widgets/dialogs.h"
#include "widgets/import_preview_dialog.h"

namespace {

Figures figures;

double ms_since(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

QByteArray make_csv(int count) {
    QByteArray out = "\xEF\xBB\xBF主机IP,端口,登录账号,密码,备注,分组\r\n";
    for (int i = 0; i < count; ++i) {
        out += QStringLiteral("10.%1.%2.%3,3389,administrator,Pa55-%4,机房 %4 号机,%5\r\n")
                   .arg(i / 65536)
                   .arg((i / 256) % 256)
                   .arg(i % 256)
                   .arg(i)
                   .arg(i % 3 == 0 ? QStringLiteral("生产") : QStringLiteral("测试"))
                   .toUtf8();
    }
    return out;
}

template <class Done>
bool wait_for(Done done, int limit_ms = 120000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);  // the worker's core stays the worker's
    }
    return true;
}

ImportPreviewDialog* preview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<ImportPreviewDialog*>(w); d && d->isVisible()) return d;
    return nullptr;
}

void run_baseline(const QString& csv, bool keep) {
    QElapsedTimer t;
    t.start();
    QFile f(csv);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> rows;
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) rows.append(line.split(u','));
    if (keep) figures.note(QStringLiteral("baseline: read and split the CSV"), ms_since(t));

    QList<ServerRecord> records;
    records.reserve(rows.size());
    for (const QStringList& r : rows) records.append({r.value(0), r.value(1), r.value(2), r.value(3), "在线", r.value(4), r.value(5)});
    t.restart();
    QByteArray bytes;
    for (const ServerRecord& r : records)
        bytes += QStringList{r.ip, r.port, r.username, r.remark, r.group, r.status}.join(u',').toUtf8() + "\r\n";
    QSaveFile out(QStringLiteral("baseline.csv"));
    out.open(QIODevice::WriteOnly);
    out.write(bytes);
    out.commit();
    if (keep) figures.note(QStringLiteral("baseline: join and write the rows"), ms_since(t));
}

void run_program(const QString& csv, bool keep) {
    QFile::remove(QStringLiteral("server_config.txt"));
    QMainWindow root;
    ManagerOptions options;
    options.start_status_sweep = false;
    options.view_settings_file = QStringLiteral("bench_view.ini");
    auto m = std::make_unique<RemoteServerManager>(&root, options);

    QElapsedTimer t;
    t.start();
    m->import_files({csv});
    if (!wait_for([] { return preview() != nullptr; })) std::printf("the preview did not open\n");
    if (keep) figures.note(QStringLiteral("import: preview ready"), ms_since(t));

    t.restart();
    preview()->findChild<QAbstractButton*>(QStringLiteral("import_button"))->click();
    if (!wait_for([&] { return m->status_line().startsWith(QStringLiteral("已导入")); }))
        std::printf("the import did not end\n");
    if (keep) figures.note(QStringLiteral("import: applied and saved"), ms_since(t));

    const QList<ServerRecord> records = m->inventory().records();

    // The parts of the preview: the reading (on the worker), the plan (on
    // the UI thread, against a full inventory: every line an update).
    t.restart();
    const transfer::ImportFile file = transfer::read_import_file(csv, "k");
    if (keep) figures.note(QStringLiteral("  of which reading the CSV"), ms_since(t));
    t.restart();
    const transfer::ImportPlan plan = transfer::plan_import(m->inventory(), {}, {file}, {QStringLiteral("g"), true});
    if (keep) figures.note(QStringLiteral("  of which the plan, every line listed"), ms_since(t));

    t.restart();
    const QString error = transfer::write_export(QStringLiteral("export.csv"), transfer::csv_bytes(records, false), false);
    if (!error.isEmpty()) std::printf("export failed: %s\n", qPrintable(error));
    if (keep) figures.note(QStringLiteral("export: CSV of every server written"), ms_since(t));
    m.reset();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int count = argc > 2 ? std::max(1, atoi(argv[2])) : 100000;
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString csv = dir.filePath(QStringLiteral("servers.csv"));
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(make_csv(count));
    }
    for (int round = 0; round <= runs; ++round) {  // round 0 warms up
        run_baseline(csv, round > 0);
        run_program(csv, round > 0);
    }
    std::printf("%d servers\n", count);
    figures.print("figure (ms)", [](const QString&) { return 1; });
    return 0;
}
