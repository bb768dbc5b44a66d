#pragma once
// The order the table shows its rows in when the user sorts by a column. It
// changes only the view: the model's rows, their handles and the records
// stay in file order.
#include <QCollator>
#include <QSortFilterProxyModel>

class ServerTableModel;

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
    ServerTableModel* source_;
    QCollator collator_;
};
