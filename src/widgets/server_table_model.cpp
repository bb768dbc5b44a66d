#include "widgets/server_table_model.h"

#include "core/inventory/compaction.h"
#include "widgets/status_style.h"

#include <algorithm>

int ServerTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int ServerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : col::Count;
}

QVariant ServerTableModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return {};
    const QString& text = rows_[static_cast<size_t>(index.row())].values[static_cast<size_t>(index.column())];
    if (index.column() == col::Status && role != Qt::DisplayRole) return status_data(text, role);
    if (role == Qt::ToolTipRole && change_note_) {
        const auto& values = rows_[static_cast<size_t>(index.row())].values;
        const QString note = change_note_(values[col::Ip], values[col::Port]);
        return note.isEmpty() ? QVariant() : QVariant(note);
    }
    if (role != Qt::DisplayRole) return {};
    if (index.column() == col::Status) return status_style::shown(text);
    // A hand-edited file may hold a field of megabytes; laying that out would
    // freeze the window. The cell shows the start, the row keeps the whole.
    if (text.size() <= kShownChars) return text;
    return QString(text.left(kShownChars) + QChar(0x2026));
}

QVariant ServerTableModel::status_data(const QString& status, int role) {
    switch (role) {
    case Qt::ForegroundRole: {
        const QColor colour = status_style::colour(status, status_style::dark_palette());
        return colour.isValid() ? QVariant(colour) : QVariant();
    }
    case Qt::DecorationRole: {
        const QIcon icon = status_style::icon(status, status_style::dark_palette());
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::ToolTipRole: {
        const QString text = status_style::tooltip(status);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default: return {};
    }
}

QVariant ServerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeadings[col::Count] = {
        QT_TRANSLATE_NOOP("ServerTableModel", "主机IP"),   QT_TRANSLATE_NOOP("ServerTableModel", "端口"),
        QT_TRANSLATE_NOOP("ServerTableModel", "登录账号"), QT_TRANSLATE_NOOP("ServerTableModel", "网络状态"),
        QT_TRANSLATE_NOOP("ServerTableModel", "备注"),     QT_TRANSLATE_NOOP("ServerTableModel", "分组")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= col::Count) return {};
    return tr(kHeadings[section]);
}

void ServerTableModel::retranslate() {
    emit headerDataChanged(Qt::Horizontal, 0, col::Count - 1);
    if (!rows_.empty()) emit dataChanged(index(0, col::Status), index(count() - 1, col::Status));
}

ServerTableModel::Row ServerTableModel::make_row(RowHandle handle, const QStringList& values) {
    Row row{handle, {}};
    for (int c = 0; c < col::Count && c < values.size(); ++c) row.values[static_cast<size_t>(c)] = values[c];
    return row;
}

int ServerTableModel::position(RowHandle row) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const Row& r, RowHandle h) { return r.handle < h; });
    if (it == rows_.end() || it->handle != row) return -1;
    return static_cast<int>(it - rows_.begin());
}

RowHandle ServerTableModel::append(const QStringList& values) {
    const int at = count();
    beginInsertRows({}, at, at);
    const RowHandle h = next_++;
    rows_.push_back(make_row(h, values));
    endInsertRows();
    return h;
}

void ServerTableModel::append_records(const QList<ServerRecord>& records) {
    if (records.isEmpty()) return;
    beginInsertRows({}, count(), count() + static_cast<int>(records.size()) - 1);
    rows_.reserve(rows_.size() + static_cast<size_t>(records.size()));
    for (const ServerRecord& r : records) rows_.push_back(make_row(next_++, r));
    endInsertRows();
}

void ServerTableModel::reset_records(const QList<ServerRecord>& records) {
    beginResetModel();
    // Keeps its memory: going back to every group then needs no new block.
    rows_.clear();
    rows_.reserve(static_cast<size_t>(records.size()));
    for (const ServerRecord& r : records) {
        rows_.push_back(make_row(next_++, r));
    }
    endResetModel();
}

void ServerTableModel::reset_records(const QList<ServerRecord>& records, const std::vector<qsizetype>& positions) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(positions.size());
    for (qsizetype p : positions) rows_.push_back(make_row(next_++, records[p]));
    endResetModel();
}

std::optional<QStringList> ServerTableModel::values(RowHandle row) const {
    const int at = position(row);
    if (at < 0) return std::nullopt;
    const auto& v = rows_[static_cast<size_t>(at)].values;
    return QStringList(v.begin(), v.end());
}

bool ServerTableModel::set_values(RowHandle row, const QStringList& values) {
    const int at = position(row);
    if (at < 0) return false;
    auto& v = rows_[static_cast<size_t>(at)].values;
    for (int c = 0; c < col::Count && c < values.size(); ++c) v[static_cast<size_t>(c)] = values[c];
    emit dataChanged(index(at, 0), index(at, col::Count - 1), {Qt::DisplayRole});
    return true;
}

bool ServerTableModel::set_value(RowHandle row, int column, const QString& text) {
    const int at = position(row);
    if (at < 0 || column < 0 || column >= col::Count) return false;
    rows_[static_cast<size_t>(at)].values[static_cast<size_t>(column)] = text;
    emit dataChanged(index(at, column), index(at, column), {Qt::DisplayRole});
    return true;
}

void ServerTableModel::remove_many(const QList<RowHandle>& handles) {
    std::vector<int> gone;
    gone.reserve(static_cast<size_t>(handles.size()));
    for (RowHandle h : handles) {
        const int at = position(h);
        if (at >= 0) gone.push_back(at);
    }
    if (gone.empty()) return;
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());

    // Contiguous runs, last first so that earlier row numbers stay valid.
    std::vector<std::pair<int, int>> runs;
    for (int at : gone) {
        if (!runs.empty() && runs.back().second + 1 == at) runs.back().second = at;
        else runs.emplace_back(at, at);
    }
    // A view handles each removal in time that grows with the table: many
    // scattered runs are cheaper as one reset.
    constexpr size_t kMostRuns = 16;
    if (runs.size() > kMostRuns) {
        beginResetModel();
        compaction::erase_positions(rows_, gone);
        endResetModel();
        return;
    }
    for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
        beginRemoveRows({}, it->first, it->second);
        rows_.erase(rows_.begin() + it->first, rows_.begin() + it->second + 1);
        endRemoveRows();
    }
}

QList<RowHandle> ServerTableModel::rows() const {
    QList<RowHandle> out;
    out.reserve(count());
    for (const Row& r : rows_) out.append(r.handle);
    return out;
}
