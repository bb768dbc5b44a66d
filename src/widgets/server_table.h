#pragma once
// The server table as the commands see it: the rows of its model and the
// rows selected in its view. The view may show the rows sorted by a column;
// handles, positions and the model keep file order.
#include <QList>
#include <QStringList>
#include <optional>

#include "widgets/server_table_model.h"

class QModelIndex;
class QTableView;
class QWidget;
class ServerSortProxy;

class ServerTable {
public:
    explicit ServerTable(QWidget* parent);

    QTableView* view() const { return view_; }
    ServerTableModel* model() const { return model_; }

    RowHandle append(qsizetype at) { return model_->append(at); }
    void append_records(qsizetype first, qsizetype n) { model_->append_records(first, n); }
    void reset_records() { model_->reset_records(); }
    void reset_records(const std::vector<qsizetype>& positions) { model_->reset_records(positions); }
    bool show_record(RowHandle row, qsizetype at) { return model_->show_record(row, at); }
    qsizetype record_of(RowHandle row) const { return model_->record_of(row); }
    void keep_shown(qsizetype at) { model_->keep_shown(at); }
    void records_removing(std::vector<qsizetype> positions) { model_->records_removing(std::move(positions)); }
    bool exists(RowHandle row) const { return model_->exists(row); }
    std::optional<QStringList> values(RowHandle row) const { return model_->values(row); }
    bool set_value(RowHandle row, int column, const QString& text) { return model_->set_value(row, column, text); }
    void remove_many(const QList<RowHandle>& rows) { model_->remove_many(rows); }

    QList<RowHandle> rows() const { return model_->rows(); }
    QList<RowHandle> selected() const;  // top to bottom, as the view shows them
    QList<RowHandle> shown() const;     // every row the search leaves, as the view shows them
    int count() const { return model_->count(); }
    void select(const QList<RowHandle>& rows);
    // The row a view index shows, and the view's index of a row's cell.
    std::optional<RowHandle> row_at(const QModelIndex& view_index) const;
    QModelIndex view_index(RowHandle row, int column = 0) const;

private:
    QTableView* view_;
    ServerTableModel* model_;
    ServerSortProxy* proxy_;
};
