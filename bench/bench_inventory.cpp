// The inventory at scale, side by side with a bare QTableView over a minimal
// model filled from the same file the same way (the baseline):
//   start-up to the first painted table and peak memory (each in a process
//   of its own), filter to one group and back, update_status, deleting and
//   moving 1,000 selected rows, load and save.
// Every figure is min / median / max over several runs after a warm-up.
// Usage: bench_inventory [runs]   (the child modes are for its own use)
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

#include "widgets/dialogs.h"
#include "app/remote_server_manager.h"
#include "bench_figures.h"
#include "core/inventory/config_codec.h"


namespace {

// With in_store, every password field holds the marker of a password kept
// in the system's secret store.
QByteArray make_file(int count, bool in_store = false) {
    QByteArray out = "#GROUPS|生产,测试\r\n";
    const QString token = in_store ? config_codec::kSecretStoreMarker : QStringLiteral("IRREBDtdQRw=");
    for (int i = 0; i < count; ++i) {
        out += QStringLiteral("10.%1.%2.%3|3389|administrator|%6|在线|机房 %4 号机|%5\r\n")
                   .arg(i / 65536)
                   .arg((i / 256) % 256)
                   .arg(i % 256)
                   .arg(i)
                   .arg(i % 3 == 0 ? QStringLiteral("生产") : i % 3 == 1 ? QStringLiteral("测试") : QStringLiteral("默认分组"))
                   .arg(token)
                   .toUtf8();
    }
    return out;
}

void write_file(int count, const QString& folder = QStringLiteral("."), bool in_store = false) {
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/server_config.txt"));
    f.open(QIODevice::WriteOnly);
    f.write(make_file(count, in_store));
}

// The start-up runs: the baseline, the program, and the program with every
// password in the secret store (which start-up must not ask).
enum class Startup { Baseline, Program, ProgramInStore };
const char* const kStartupArg[] = {"baseline", "program", "program-in-store"};
const QString kStoreFolder = QStringLiteral("in_store");

double ms_since(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

double cpu_ms() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long peak_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Counts the paints a widget gets.
class PaintCount : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// Lays out and paints the table once, as the first frame after a change
// would: the paint the change asked for, or one now when it asked for none.
// Painting it more than once would time the painting, not the change.
void paint_now(QAbstractScrollArea* table) {
    PaintCount count;
    table->viewport()->installEventFilter(&count);
    QCoreApplication::processEvents();
    if (count.paints == 0) table->viewport()->repaint();
    table->viewport()->removeEventFilter(&count);
}

// The baseline: the records parsed as the program parses them, and a model
// that shows six of their fields.
class MinimalModel : public QAbstractTableModel {
public:
    QList<ServerRecord> records;
    std::vector<int> shown;  // positions of the records in the table
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(shown.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const ServerRecord& r = records[shown[size_t(i.row())]];
        switch (i.column()) {
        case 0: return r.ip;
        case 1: return r.port;
        case 2: return r.username;
        case 3: return r.status;
        case 4: return r.remark;
        default: return r.group;
        }
    }
    void filter(const QString& group) {
        beginResetModel();
        shown.clear();
        for (int i = 0; i < records.size(); ++i)
            if (group.isEmpty() || records[i].group == group) shown.push_back(i);
        endResetModel();
    }
};

struct Baseline {
    QMainWindow window;
    QTableView view;
    MinimalModel model;
    void load() {
        QFile f(QStringLiteral("server_config.txt"));
        f.open(QIODevice::ReadOnly);
        model.records = config_codec::parse_file(f.readAll(), "key").servers;
        model.filter({});
        view.setModel(&model);
        window.setCentralWidget(&view);
        window.resize(1000, 650);
        window.show();
    }
};

// The visible dialog with this name that a command opened.
QWidget* open_window(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
    return nullptr;
}

QAbstractScrollArea* table_of(QWidget* root) { return root->findChild<QAbstractScrollArea*>(QStringLiteral("tree")); }

ManagerOptions quiet() {
    ManagerOptions o;
    o.start_status_sweep = false;
    o.view_settings_file = QStringLiteral("bench_view.ini");  // never the user's own
    return o;
}

// Notes the time when the table's first frame starts to be painted.
class FirstPaint : public QObject {
public:
    const QElapsedTimer* clock = nullptr;
    double wall = -1, cpu = -1;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && wall < 0) {
            wall = ms_since(*clock);
            cpu = cpu_ms();
        }
        return false;
    }
};

// Child: start-up to the first painted table; prints "wall cpu peak_kb".
int child_startup(Startup which) {
    const bool baseline = which == Startup::Baseline;
    if (which == Startup::ProgramInStore) QDir::setCurrent(kStoreFolder);
    QElapsedTimer t;
    t.start();
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    std::unique_ptr<Baseline> b;
    std::unique_ptr<QMainWindow> root;
    std::unique_ptr<RemoteServerManager> m;
    QAbstractScrollArea* table = nullptr;
    if (baseline) {
        b = std::make_unique<Baseline>();
        b->load();
        table = &b->view;
    } else {
        root = std::make_unique<QMainWindow>();
        m = std::make_unique<RemoteServerManager>(root.get(), quiet());
        table = table_of(root.get());
    }
    FirstPaint first;
    first.clock = &t;
    table->viewport()->installEventFilter(&first);
    paint_now(table);
    // What start-up leaves for right after the first frame still counts
    // towards the peak memory.
    QCoreApplication::processEvents();
    std::printf("%.1f %.1f %ld\n", first.wall, first.cpu, peak_kb());
    std::fflush(stdout);
    std::_Exit(0);
}

Figures figures;

void run_startup(const QString& self, Startup which, bool record) {
    QProcess p;
    p.start(self, {QStringLiteral("child-startup"), QString::fromLatin1(kStartupArg[int(which)])});
    p.waitForFinished(-1);
    const QList<QByteArray> parts = p.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 3 || !record) return;
    const QString who = which == Startup::Baseline  ? QStringLiteral("baseline")
                        : which == Startup::Program ? QStringLiteral("program")
                                                    : QStringLiteral("program, passwords in the store");
    figures.note(QStringLiteral("start-up to first paint, wall ms (%1)").arg(who), parts[0].toDouble());
    figures.note(QStringLiteral("start-up to first paint, CPU ms (%1)").arg(who), parts[1].toDouble());
    figures.note(QStringLiteral("peak memory MB (%1)").arg(who), parts[2].toDouble() / 1024.0);
}

// One round of the in-process figures at `count` servers.
void run_in_process(int count, bool record) {
    const QString n = QString::number(count);
    write_file(count);
    auto keep = [&](const QString& name, double v) {
        if (record) figures.note(name, v);
    };

    QElapsedTimer t;
    {
        Baseline b;
        b.load();
        paint_now(&b.view);
        t.start();
        b.model.filter(QStringLiteral("生产"));
        paint_now(&b.view);
        keep(QStringLiteral("%1: filter to one group (baseline reset)").arg(n), ms_since(t));
        t.restart();
        b.model.filter({});
        paint_now(&b.view);
        keep(QStringLiteral("%1: back to all groups (baseline reset)").arg(n), ms_since(t));
    }

    QMainWindow root;
    t.restart();
    auto m = std::make_unique<RemoteServerManager>(&root, quiet());
    keep(QStringLiteral("%1: construct with load_config").arg(n), ms_since(t));
    QAbstractScrollArea* table = table_of(&root);
    paint_now(table);
    QCoreApplication::processEvents();  // what start-up leaves for right after the first frame

    t.restart();
    m->save_config();
    keep(QStringLiteral("%1: save_config").arg(n), ms_since(t));

    m->set_group_var(QStringLiteral("生产"));
    t.restart();
    m->filter_by_group();
    paint_now(table);
    keep(QStringLiteral("%1: filter to one group").arg(n), ms_since(t));
    m->set_group_var(QStringLiteral("所有分组"));
    t.restart();
    m->filter_by_group();
    paint_now(table);
    keep(QStringLiteral("%1: back to all groups").arg(n), ms_since(t));

    // The search as typed: each keystroke one rebuild, from a broad match to
    // a narrow one, then cleared.
    for (const QString& typed : {QStringLiteral("机"), QStringLiteral("机房 4"), QStringLiteral("机房 42"),
                                 QStringLiteral("机房 4217"), QString()}) {
        m->set_search_var(typed);
        t.restart();
        m->filter_by_group();
        paint_now(table);
        keep(QStringLiteral("%1: search per keystroke").arg(n), ms_since(t));
    }

    // Sorting by a column, and a keystroke of the search while sorted.
    auto* view = qobject_cast<QTableView*>(table);
    const std::pair<int, const char*> sorts[] = {{0, "address"}, {4, "remark"}, {3, "status"}};
    for (const auto& [column, name] : sorts) {
        t.restart();
        view->sortByColumn(column, Qt::AscendingOrder);
        paint_now(table);
        keep(QStringLiteral("%1: sort by %2").arg(n, QString::fromLatin1(name)), ms_since(t));
    }
    m->set_search_var(QStringLiteral("机房 4"));
    t.restart();
    m->filter_by_group();
    paint_now(table);
    keep(QStringLiteral("%1: search per keystroke, sorted by status").arg(n), ms_since(t));
    m->set_search_var(QString());
    m->filter_by_group();
    view->sortByColumn(-1, Qt::AscendingOrder);
    paint_now(table);

    // A result for every row, as a sweep in which every status changes.
    const QList<RowHandle> rows = m->table().rows();
    t.restart();
    for (RowHandle r : rows) m->update_status(r, QStringLiteral("离线"));
    const double every = ms_since(t);
    keep(QStringLiteral("%1: update_status for every row, total").arg(n), every);
    keep(QStringLiteral("%1: update_status per call (us)").arg(n), every * 1000.0 / rows.size());

    // Account and password of 10,000 selected rows changed at once, saved.
    {
        const QList<RowHandle> ten_thousand = rows.mid(0, std::min<qsizetype>(10000, rows.size()));
        m->table().select(ten_thousand);
        t.restart();
        m->batch_edit_credentials();
        if (QWidget* dialog = open_window("batch_credentials_window")) {
            dialog->findChild<QCheckBox*>(QStringLiteral("batch_username_check"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("batch_username_entry"))->setText(QStringLiteral("ops"));
            dialog->findChild<QCheckBox*>(QStringLiteral("batch_password_check"))->setChecked(true);
            dialog->findChild<QLineEdit*>(QStringLiteral("batch_password_entry"))->setText(QStringLiteral("n3w-pass"));
            dialog->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
        }
        paint_now(table);
        keep(QStringLiteral("%1: change credentials of %2 selected rows, saved")
                 .arg(n)
                 .arg(ten_thousand.size()),
             ms_since(t));
    }

    // 1,000 rows spread over the table: moved into a group, then deleted.
    QList<RowHandle> picked;
    for (int i = 0; i < 1000 && i * (count / 1000) < rows.size(); ++i) picked << rows[i * (count / 1000)];
    m->table().select(picked);
    t.restart();
    m->add_to_group();
    if (QWidget* chooser = open_window("chooser")) {
        chooser->findChild<QComboBox*>(QStringLiteral("chooser_combobox"))->setCurrentText(QStringLiteral("测试"));
        chooser->findChild<QPushButton*>(QStringLiteral("ok_button"))->click();
    }
    keep(QStringLiteral("%1: move 1,000 selected rows into a group").arg(n), ms_since(t));
    m->table().select(picked);
    t.restart();
    m->delete_server();
    paint_now(table);
    keep(QStringLiteral("%1: delete 1,000 selected rows").arg(n), ms_since(t));
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 2 && QByteArray(argv[1]) == "child-startup") {
        for (Startup which : {Startup::Baseline, Startup::Program, Startup::ProgramInStore})
            if (QByteArray(argv[2]) == kStartupArg[int(which)]) return child_startup(which);
        return 2;
    }

    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QApplication app(argc, argv);
    dialogs::set_handler([](const dialogs::Request&) { return dialogs::Answer{}; });
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    const QString self = QCoreApplication::applicationFilePath();

    write_file(100000);
    write_file(100000, kStoreFolder, true);
    for (int round = 0; round <= runs; ++round) {  // round 0 warms up
        run_startup(self, Startup::Baseline, round > 0);
        run_startup(self, Startup::Program, round > 0);
        run_startup(self, Startup::ProgramInStore, round > 0);
    }
    for (int count : {10000, 100000}) {
        for (int round = 0; round <= runs; ++round) run_in_process(count, round > 0);
    }

    figures.print("figure (ms unless named; 100000 servers unless named)",
                  [](const QString& name) { return name.contains(QStringLiteral("(us)")) ? 2 : 1; });
    auto ratio = [](const char* a, const char* b) {
        return figures.median(QString::fromUtf8(a)) / figures.median(QString::fromUtf8(b));
    };
    std::printf("\nratios of medians to the baseline:\n");
    std::printf("  start-up wall %.2fx, CPU %.2fx, peak memory %.2fx\n",
                ratio("start-up to first paint, wall ms (program)", "start-up to first paint, wall ms (baseline)"),
                ratio("start-up to first paint, CPU ms (program)", "start-up to first paint, CPU ms (baseline)"),
                ratio("peak memory MB (program)", "peak memory MB (baseline)"));
    std::printf("  start-up with every password in the store: wall %.2fx, CPU %.2fx of the program's\n",
                ratio("start-up to first paint, wall ms (program, passwords in the store)",
                      "start-up to first paint, wall ms (program)"),
                ratio("start-up to first paint, CPU ms (program, passwords in the store)",
                      "start-up to first paint, CPU ms (program)"));
    std::printf("  filter to one group %.2fx, back to all %.2fx\n",
                ratio("100000: filter to one group", "100000: filter to one group (baseline reset)"),
                ratio("100000: back to all groups", "100000: back to all groups (baseline reset)"));
    std::printf("  search per keystroke to the group filter's rebuild %.2fx\n",
                ratio("100000: search per keystroke", "100000: filter to one group"));
    std::fflush(stdout);
    std::_Exit(0);
}
