// The floor for the start-up benchmark: what any program that shows the
// inventory file must do, and nothing more. The file is read whole and
// decoded as UTF-8, split into lines and each line into its seven fields
// as strings (the password decoded), kept in a list and shown in a table
// over a minimal model in a main window.
// Usage: bench_floor <folder holding server_config.txt>
#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QTableView>
#include <array>

#include "core/inventory/config_codec.h"
#include "settle_probe.h"

namespace {

using Fields = std::array<QString, 7>;

class FloorModel : public QAbstractTableModel {
public:
    QList<Fields> rows;
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 6; }
    QVariant data(const QModelIndex& i, int role) const override {
        if (role != Qt::DisplayRole) return {};
        static constexpr int kField[] = {0, 1, 2, 4, 5, 6};  // the password is not shown
        return rows[i.row()][size_t(kField[i.column()])];
    }
};

QList<Fields> read_floor(const QString& path, const QByteArray& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromUtf8(file.readAll());
    QList<Fields> out;
    const QStringView all(text);
    qsizetype at = 0;
    while (at < all.size()) {
        qsizetype end = all.indexOf(u'\n', at);
        if (end < 0) end = all.size();
        QStringView line = all.mid(at, end - at);
        at = end + 1;
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        Fields f;
        qsizetype from = 0;
        for (size_t k = 0; k < 7; ++k) {
            qsizetype bar = k < 6 ? line.indexOf(u'|', from) : -1;
            if (bar < 0) bar = line.size();
            f[k] = line.mid(from, bar - from).toString();
            from = std::min(bar + 1, line.size());
        }
        f[3] = config_codec::reveal_password(f[3], key);
        out.append(std::move(f));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1) QDir::setCurrent(QString::fromLocal8Bit(argv[1]));
    QApplication app(argc, argv);
    QMainWindow window;
    QTableView view;
    FloorModel model;
    model.rows = read_floor(QStringLiteral("server_config.txt"), QByteArrayLiteral("the key"));
    view.setModel(&model);
    window.setCentralWidget(&view);
    window.resize(1000, 650);
    window.show();
    settle_probe::run_until_settled();
}
