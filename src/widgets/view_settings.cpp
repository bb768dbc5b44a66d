#include "widgets/view_settings.h"

#include <QHeaderView>
#include <QSettings>
#include <QTableView>
#include <QTimer>

namespace view_settings {

namespace {
const QString kWidthsKey = QStringLiteral("table/column_widths");
constexpr int kColumns = 6;
constexpr int kNarrowest = 16;
constexpr int kWidest = 4000;
}  // namespace

QString default_file() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Corlith"),
                     QStringLiteral("RemoteManager"))
        .fileName();
}

std::optional<QList<int>> read_column_widths(const QString& file) {
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return std::nullopt;
    const QStringList texts = settings.value(kWidthsKey).toStringList();
    if (texts.size() != kColumns) return std::nullopt;
    QList<int> widths;
    for (const QString& text : texts) {
        bool ok = false;
        const int w = text.toInt(&ok);
        if (!ok || w < kNarrowest || w > kWidest) return std::nullopt;
        widths.append(w);
    }
    return widths;
}

bool write_column_widths(const QString& file, const QList<int>& widths, QString* error) {
    QStringList texts;
    for (int w : widths) texts.append(QString::number(w));
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(kWidthsKey, texts);
    settings.sync();
    if (settings.status() == QSettings::NoError) return true;
    if (error) *error = QStringLiteral("无法写入 ") + file;
    return false;
}

void remember_column_widths(QTableView* view, const QString& file) {
    if (const std::optional<QList<int>> widths = read_column_widths(file)) {
        for (int c = 0; c < widths->size(); ++c) view->setColumnWidth(c, widths->at(c));
    }
    auto* save = new QTimer(view);
    save->setSingleShot(true);
    save->setInterval(300);
    QObject::connect(save, &QTimer::timeout, view, [view, file] {
        QList<int> widths;
        for (int c = 0; c < kColumns; ++c) widths.append(view->columnWidth(c));
        // A view setting that cannot be kept is no reason to trouble the user.
        write_column_widths(file, widths);
    });
    QObject::connect(view->horizontalHeader(), &QHeaderView::sectionResized, save, qOverload<>(&QTimer::start));
}

}  // namespace view_settings
