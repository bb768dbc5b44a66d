#pragma once
// The order the table shows its rows in when the user sorts by a column. It
// changes only the view: the model's rows, their handles and the records
// stay in file order.
#include <QCollator>
#include <QSortFilterProxyModel>
#include <vector>

#include "widgets/server_table_model.h"

class ServerSortProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ServerSortProxy(ServerTableModel* source, QObject* parent = nullptr);

    // Addresses by their four numbers, ports by number, statuses from 在线
    // to 未检测, other texts as the user's language orders them. Each is
    // negative, zero or positive; ties fall back to file order.
    static int compare_addresses(const QString& a, const QString& b);
    static int compare_ports(const QString& a, const QString& b);
    static int compare_statuses(const QString& a, const QString& b);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    // What a cell sorts by, worked out once per row rather than once per
    // comparison: a number where the column has one, a collation key for
    // texts. Built for the whole column at its first comparison.
    struct Key {
        bool numeric = false;
        quint64 number = 0;
    };
    static Key key_of(const QString& value, int column);
    static bool is_text_column(int column) { return column != col::Ip && column != col::Port && column != col::Status; }
    // Keys for `column` of every row that has none yet.
    void build_keys(int column) const;
    void refresh_keys(int first, int last) const;
    void forget_keys() const {
        keys_column_ = -1;
        keys_.clear();
        text_keys_.clear();
    }
    int compare(int left_row, int right_row, int column) const;

    ServerTableModel* source_;
    QCollator collator_;
    mutable int keys_column_ = -1;
    mutable std::vector<Key> keys_;
    mutable std::vector<QCollatorSortKey> text_keys_;
};
