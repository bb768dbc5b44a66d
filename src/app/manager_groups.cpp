// Group commands and the target-group chooser.
#include <QMainWindow>

#include "app/remote_server_manager.h"
#include "core/commands/group_rules.h"
#include "core/inventory/text_rules.h"
#include "widgets/center_window.h"
#include "widgets/dialogs.h"
#include "widgets/group_chooser.h"
#include "widgets/group_filter_box.h"
#include "widgets/main_window_layout.h"

// Each command settles on a group name, lets a rule check refuse it, and changes the inventory
// inside commit. Creating and deleting do this in one go. Adding servers to a group takes two
// stages: add_to_group gathers the rows and choices, open_chooser shows a window and returns, and
// the commit happens later, when OK is clicked.
void RemoteServerManager::create_group() {
    const std::optional<QString> name =
        commands::new_group_name(dialogs::prompt(root_, tr("新建分组"), tr("请输入新分组名称:")));
    if (!name) return;
    if (refuse(commands::check_new_group(inventory_, *name))) return;
    commit({.apply = [this, &name] { inventory_.add_custom_group(*name); },
            .done_text = tr("已创建新分组: ") + *name,
            .groups_before_box = true});
}

void RemoteServerManager::add_to_group() {
    const std::optional<QList<RowHandle>> rows = selected_rows(tr("请先选择要添加到分组的服务器"));
    if (!rows) return;
    const QStringList choices = commands::group_choices(ui_->group_combobox->groups());
    if (refuse(commands::check_group_choices(choices))) return;
    open_chooser(*rows, choices);
}

void RemoteServerManager::open_chooser(const QList<RowHandle>& rows, const QStringList& choices) {
    // Not transient for the main window, so it has no parent that would
    // delete it: close it with the main window instead.
    auto* chooser = new GroupChooser(choices);
    QObject::connect(root_, &QObject::destroyed, chooser, &QWidget::close);
    // The rows are captured by value because this runs after open_chooser has returned. The
    // chooser is the connection's context, so the handler cannot outlive it.
    QObject::connect(chooser, &GroupChooser::okClicked, chooser, [this, chooser, rows] {
        const QString target_group = text_rules::trim(chooser->chosen());
        commit({.apply = [this, &rows, &target_group] { on_ok(rows, target_group); },
                .done_text = tr("已将选中服务器添加到 %1 分组").arg(target_group),
                .close_dialog = [chooser] { chooser->close(); },
                .groups_before_box = true});
    });
    center_window(chooser);
    chooser->setWindowModality(Qt::ApplicationModal);
    chooser->show();
    chooser->activateWindow();
    chooser->setFocus(Qt::ActiveWindowFocusReason);
}

void RemoteServerManager::on_ok(const QList<RowHandle>& rows, const QString& target_group) {
    list_->set_group(rows, target_group);
}

void RemoteServerManager::delete_group() {
    // The group to delete is the one chosen in the filter; selected rows play no part.
    const QString target_group = group_var();
    if (refuse(commands::check_group_deletion(target_group))) return;
    if (!dialogs::question(root_, tr("确定要删除 %1 分组吗?\n该分组下的服务器将被移至默认分组。").arg(target_group)))
        return;
    commit({.apply = [this, &target_group] { list_->delete_group(target_group); },
            .done_text = tr("已删除 %1 分组").arg(target_group),
            .groups_before_box = true});
}
