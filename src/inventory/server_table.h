#pragma once
// The server table with row handles that outlive their rows: a handle is a
// number, so a worker can hold one and ask later whether its row still exists.
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;

using RowHandle = quint64;

namespace col {
enum Column { Ip = 0, Port, Username, Status, Remark, Group, Count };
}

class ServerTable {
public:
    explicit ServerTable(QTreeWidget* view);

    QTreeWidget* view() const { return view_; }

    RowHandle append(const QStringList& values);
    QList<RowHandle> append_many(const QList<QStringList>& rows);
    bool exists(RowHandle row) const { return items_.contains(row); }
    std::optional<QStringList> values(RowHandle row) const;
    bool set_values(RowHandle row, const QStringList& values);
    bool set_value(RowHandle row, int column, const QString& text);
    bool remove(RowHandle row);
    void clear();

    QList<RowHandle> rows() const;      // top to bottom
    QList<RowHandle> selected() const;  // top to bottom
    int count() const;
    void select(const QList<RowHandle>& rows);

private:
    QTreeWidgetItem* make_item(const QStringList& values, RowHandle handle) const;

    QTreeWidget* view_;
    QHash<RowHandle, QTreeWidgetItem*> items_;
    RowHandle next_ = 1;
};
