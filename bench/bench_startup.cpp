// Start-up beside the floor (bench_floor: a bare table over the same file),
// each in a process of its own, run in turn in every round: the CPU time of
// all threads until the process settles, the longest stretch after the first
// frame in which the window's thread did not answer, the peak memory and the
// time from starting the process to its first frame, at 10,000, 100,000 and
// 1,000,000 servers. min / median / max over the rounds after a
// warm-up; the load average is printed with them.
// Usage: bench_startup [rounds] [largest count]   (child-program is its own)
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "app/remote_server_manager.h"
#include "bench_figures.h"
#include "start_up_child.h"
#include "widgets/dialogs.h"

namespace {

void write_file(int count, const QString& folder) {
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/server_config.txt"));
    f.open(QIODevice::WriteOnly);
    f.write("#GROUPS|生产,测试\r\n");
    for (int i = 0; i < count; ++i) {
        f.write(QStringLiteral("10.%1.%2.%3|3389|administrator|IRREBDtdQRw=|在线|机房 %4 号机|%5\r\n")
                    .arg(i / 65536)
                    .arg((i / 256) % 256)
                    .arg(i % 256)
                    .arg(i)
                    .arg(i % 3 == 0   ? QStringLiteral("生产")
                         : i % 3 == 1 ? QStringLiteral("测试")
                                      : QStringLiteral("默认分组"))
                    .toUtf8());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "child-program") run_start_up_child(argv[2]);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int largest = argc > 2 ? atoi(argv[2]) : 1000000;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString self = QCoreApplication::applicationFilePath();
    const QString floor = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_floor"));
    Figures figures;
    double load_min = 1e9, load_max = 0;
    for (int count : {10000, 100000, largest}) {
        const QString folder = dir.filePath(QString::number(count));
        write_file(count, folder);
        const QString n = QString::number(count);
        for (int round = 0; round <= rounds; ++round) {  // round 0 warms up
            for (const bool is_floor : {true, false}) {
                const double load = load_average();
                load_min = std::min(load_min, load);
                load_max = std::max(load_max, load);
                QProcess p;
                const double started = settle_probe::wall_clock_ms();
                if (is_floor) p.start(floor, {folder});
                else p.start(self, {QStringLiteral("child-program"), folder});
                p.waitForFinished(-1);
                const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
                if (parts.size() != 4 || round == 0) continue;
                const QString who = is_floor ? QStringLiteral("floor") : QStringLiteral("program");
                figures.note(QStringLiteral("%1: start-up CPU until settled, ms (%2)").arg(n, who),
                             parts[0].toDouble());
                figures.note(QStringLiteral("%1: longest UI stall, ms (%2)").arg(n, who), parts[1].toDouble());
                figures.note(QStringLiteral("%1: peak memory, MB (%2)").arg(n, who), parts[2].toDouble() / 1024.0);
                figures.note(QStringLiteral("%1: wall time to the first frame, ms (%2)").arg(n, who),
                             parts[3].toDouble() - started);
            }
        }
        if (count == largest) break;
    }
    figures.print("figure", [](const QString&) { return 1; });
    std::printf("\nload average %.2f to %.2f; ratios of medians, program to floor:\n", load_min, load_max);
    for (int count : {10000, 100000, largest}) {
        const QString n = QString::number(count);
        const auto ratio = [&](const char* what) {
            return figures.median(QStringLiteral("%1: %2 (program)").arg(n, QString::fromLatin1(what))) /
                   figures.median(QStringLiteral("%1: %2 (floor)").arg(n, QString::fromLatin1(what)));
        };
        std::printf("  %d: start-up CPU %.2fx, peak memory %.2fx, wall time to the first frame %.2fx\n", count,
                    ratio("start-up CPU until settled, ms"), ratio("peak memory, MB"),
                    ratio("wall time to the first frame, ms"));
        if (count == largest) break;
    }
    std::fflush(stdout);
    return 0;
}
