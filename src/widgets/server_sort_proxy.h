#pragma once
// The order the table shows its rows in when the user sorts by a column. It
// changes only the view: the model's rows, their handles and the records
// stay in file order.
//
// A flat table needs none of what a general sorting proxy keeps per row and
// per parent: here the order is one vector of model rows, sorted directly
// over keys worked out once per row, so sorting 100,000 rows costs a few
// milliseconds rather than tens. Unsorted, the proxy maps rows one to one
// and keeps nothing. Sorted, it keeps the order as rows come, go and change,
// as the view expects of a sorting proxy.
#include <QAbstractProxyModel>
#include <QCollator>
#include <vector>

#include "widgets/server_table_model.h"

class ServerSortProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ServerSortProxy(ServerTableModel* source, QObject* parent = nullptr);

    // Addresses by their four numbers, ports by number, statuses from 在线
    // to 未检测, other texts as the user's language orders them. Each is
    // negative, zero or positive; ties fall back to file order.
    static int compare_addresses(const QString& a, const QString& b);
    static int compare_ports(const QString& a, const QString& b);
    static int compare_statuses(const QString& a, const QString& b);

    // The column sorted by, -1 for file order.
    int sort_column() const { return column_; }
    Qt::SortOrder sort_order() const { return order_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex&) const override { return {}; }
    QModelIndex sibling(int row, int column, const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex& proxy) const override;
    QModelIndex mapFromSource(const QModelIndex& source) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    bool sorted() const { return column_ >= 0; }
    int source_row(int row) const { return sorted() ? rows_[size_t(row)] : row; }
    int proxy_row(int source) const;

    // The model's changes, passed on in the order shown.
    void rows_about_to_be_inserted(int first, int last);
    void rows_inserted(int first, int last);
    void rows_about_to_be_removed(int first, int last);
    void rows_removed(int first, int last);
    void data_changed(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles);
    void source_reset();

    // `change` reorders rows_ (or sorts afresh) between the layout signals;
    // selection and current row follow their rows.
    template <class Change>
    void relayout(Change change);
    void sort_rows();
    // ranks_ for the keys there are.
    void rank_rows();
    // A changed row moved to where its new key puts it.
    void place(int source);

    // What a cell sorts by, worked out once per row rather than once per
    // comparison: a number where the column has one, a collation key for
    // texts. Kept for the column sorted by, indexed by model row.
    struct Key {
        bool numeric = false;
        quint64 number = 0;
    };
    static Key key_of(const QString& value, int column);
    static bool is_text_column(int column) { return column != col::Ip && column != col::Port && column != col::Status; }
    void build_keys();
    void refresh_keys(int first, int last);
    void forget_keys();
    // Negative, zero or positive for two model rows by the sort column.
    int compare(int left, int right) const;
    // The order shown: by the column, ties in file order either way.
    bool shown_before(int left, int right) const {
        const int order = compare(left, right);
        if (order == 0) return left < right;
        return order_ == Qt::AscendingOrder ? order < 0 : order > 0;
    }

    ServerTableModel* source_;
    QCollator collator_;
    int column_ = -1;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    std::vector<int> rows_;           // sorted: the model row shown on each row
    mutable std::vector<int> place_;  // sorted: the row each model row is shown on
    mutable bool place_stale_ = false;
    std::vector<Key> keys_;
    std::vector<QCollatorSortKey> text_keys_;
    // For each model row, a number that orders the rows as compare() does;
    // worked out at a sort, dropped when a key changes.
    std::vector<quint64> ranks_;
    bool narrow_ranks_ = false;  // every rank fits 32 bits
};
