#pragma once
// Groups and the filter: the drop-down of groups and what it shows, the
// search field (searched as typed, or once typing pauses in a large
// inventory), and the three group commands with the target-group chooser.
#include <QList>
#include <QObject>
#include <QStringList>

#include "app/app_context.h"

class InventoryController;
class QTimer;

class GroupController : public QObject {
    Q_OBJECT

public:
    GroupController(AppContext& context, InventoryController& inventory, QObject* parent = nullptr);

    // The table anew: the rows of the chosen group that the search finds.
    void filter_by_group();
    void update_group_combobox();
    QString search_var() const;
    void set_search_var(const QString& text);

    void create_group();
    void add_to_group();
    void delete_group();

private:
    void open_chooser(const QList<RowHandle>& rows, const QStringList& choices);
    void on_ok(const QList<RowHandle>& rows, const QString& target_group);

    AppContext& ctx_;
    InventoryController& inventory_;
    QTimer* search_pause_;
};
