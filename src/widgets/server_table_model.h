#pragma once
// The rows of the server table. A row shows six fields of a record of the
// inventory, read where the record is: no second copy of a large list. A row
// that shows something its record does not hold (a status shown for a while,
// a record gone from under it) keeps its own copy until they agree again.
// Each row has a handle, a number that a worker can hold and ask about
// later: once its row is gone (deleted, or filtered away) the handle finds
// nothing, and handles are never reused.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <unordered_map>
#include <optional>
#include <vector>

#include "core/inventory/inventory.h"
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

    // The inventory whose records the rows show; it outlives the model.
    // Whoever changes a record shown tells the model after the change.
    void read_from(const Inventory* inventory) { inventory_ = inventory; }

    // A row for the record at `at`, at the end.
    RowHandle append(qsizetype at);
    // Rows for `count` records from `first`, at the end.
    void append_records(qsizetype first, qsizetype count);
    // Every row replaced, in one model reset: a row for each record, or for
    // the records at these positions, in their order.
    void reset_records();
    void reset_records(const std::vector<qsizetype>& positions);
    // The row shows the record at `at` from now on, whatever it showed.
    bool show_record(RowHandle row, qsizetype at);
    // The position of the record the row stands for in the table (each
    // record has at most one row); -1 when the row is gone or its record is.
    qsizetype record_of(RowHandle row) const;
    // The record at `at` is about to change through another row: the rows
    // that show it keep what they show.
    void keep_shown(qsizetype at);
    // The records at these positions are about to go from the inventory:
    // rows that stay and show one of them keep what they show, the others
    // follow their records' new positions.
    void records_removing(std::vector<qsizetype> positions);

    // Records changed in place, any of them: every row shows them again.
    void records_changed();

    bool exists(RowHandle row) const { return position(row) >= 0; }
    std::optional<QStringList> values(RowHandle row) const;
    // The row shows `text` in `column`: its record's, or its own.
    bool set_value(RowHandle row, int column, const QString& text);
    // Removes these rows in one pass; handles already gone are ignored.
    void remove_many(const QList<RowHandle>& rows);

    // The headings and the status words again, in the language now installed.
    void retranslate();

    QList<RowHandle> rows() const;  // top to bottom
    int count() const { return static_cast<int>(rows_.size()); }
    // Row number of a handle, or -1; and the handle on a row number.
    int position(RowHandle row) const;
    RowHandle handle_at(int position) const { return rows_[static_cast<size_t>(position)].handle; }
    // A cell's whole text, by row number.
    const QString& text_at(int position, int column) const;

    // Most characters a cell shows before it ends in "…".
    static constexpr qsizetype kShownChars = 1000;

    // A row's tooltip beyond its status: who changed the server last, where
    // the inventory knows (a shared one does).
    void set_change_note(std::function<QString(const QString& ip, const QString& port)> note) {
        change_note_ = std::move(note);
    }

private:
    std::function<QString(const QString&, const QString&)> change_note_;
    // The status column's colour and icon.
    static QVariant status_data(const QString& status, int role);
    // A cell's tooltip: the status's meaning (and the gateway it was probed
    // through), or the row's gateway and who changed it last.
    QVariant tooltip(int position, int column) const;
    // The record a row shows, while it shows its record's own fields.
    const ServerRecord* record_at(int position) const;
    using Values = std::array<QString, col::Count>;
    struct Row {
        RowHandle handle;
        int record;        // position in the inventory; -1 once it is gone
        bool own = false;  // shows its entry in own_ instead
    };
    static const QString& field(const ServerRecord& r, int column);
    Values record_values(qsizetype record) const;
    void make_own(Row& row);

    // Handles only grow and rows are only added at the end, so the rows are
    // in handle order and a handle is found by bisection.
    std::vector<Row> rows_;
    std::unordered_map<RowHandle, Values> own_;
    const Inventory* inventory_ = nullptr;
    RowHandle next_ = 1;
};
