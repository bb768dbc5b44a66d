#pragma once
// The rows of the server table: copies of six fields of a record, linked to
// records only by address and port. Each row has a handle, a number that a
// worker can hold and ask about later: once its row is gone (deleted, or
// filtered away) the handle finds nothing, and handles are never reused.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "core/inventory/server_record.h"

namespace col {
enum Column { Ip = 0, Port, Username, Status, Remark, Group, Count };
}

class ServerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    RowHandle append(const QStringList& values);
    bool exists(RowHandle row) const { return position(row) >= 0; }
    std::optional<QStringList> values(RowHandle row) const;
    bool set_values(RowHandle row, const QStringList& values);
    bool set_value(RowHandle row, int column, const QString& text);
    // Removes these rows in one pass; handles already gone are ignored.
    void remove_many(const QList<RowHandle>& rows);
    // Rows made from records: appended, or replacing every row in one model
    // reset.
    void append_records(const QList<ServerRecord>& records);
    void reset_records(const QList<ServerRecord>& records);
    // The same with the records at these positions, in their order.
    void reset_records(const QList<ServerRecord>& records, const std::vector<qsizetype>& positions);

    // The headings and the status words again, in the language now installed.
    void retranslate();

    QList<RowHandle> rows() const;  // top to bottom
    int count() const { return static_cast<int>(rows_.size()); }
    // Row number of a handle, or -1; and the handle on a row number.
    int position(RowHandle row) const;
    RowHandle handle_at(int position) const { return rows_[static_cast<size_t>(position)].handle; }
    // A cell's whole text, by row number.
    const QString& text_at(int position, int column) const {
        return rows_[static_cast<size_t>(position)].values[static_cast<size_t>(column)];
    }

    // Most characters a cell shows before it ends in "…".
    static constexpr qsizetype kShownChars = 1000;

    // A row's tooltip beyond its status: who changed the server last, where
    // the inventory knows (a shared one does).
    void set_change_note(std::function<QString(const QString& ip, const QString& port)> note) {
        change_note_ = std::move(note);
    }

private:
    std::function<QString(const QString&, const QString&)> change_note_;
    // The status column's colour, icon and tooltip.
    static QVariant status_data(const QString& status, int role);
    struct Row {
        RowHandle handle;
        std::array<QString, col::Count> values;
    };
    static Row make_row(RowHandle handle, const QStringList& values);
    static Row make_row(RowHandle handle, const ServerRecord& r) {
        return Row{handle, {r.ip, r.port, r.username, r.status, r.remark, r.group}};
    }

    // Handles only grow and rows are only added at the end, so the rows are
    // in handle order and a handle is found by bisection.
    std::vector<Row> rows_;
    RowHandle next_ = 1;
};
