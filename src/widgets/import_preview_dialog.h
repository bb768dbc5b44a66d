#pragma once
// The import's preview: every server read, and what 导入 will do with it
// (新增, 更新 or 跳过 and why), the notes about the files, the groups that
// will be made, and the choice for servers already listed. Nothing changes
// until 导入; 取消 leaves everything as it was.
#include <QDialog>
#include <QStringList>

#include "core/transfer/import_plan.h"

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSortFilterProxyModel;
class QTableView;
class ImportPreviewModel;

class ImportPreviewDialog : public QDialog {
    Q_OBJECT
public:
    // The plans for either choice: skip the servers already listed, or
    // update them. Both are made beforehand (on a worker), so that the
    // choice changes the list at once at any size.
    ImportPreviewDialog(QWidget* parent, const QStringList& notes, transfer::ImportPlan skip_existing,
                        transfer::ImportPlan update_existing);
    ~ImportPreviewDialog() override;

    bool update_existing() const;
    const transfer::ImportPlan& plan() const;

signals:
    // 导入 was pressed; the dialog stays until the caller closes it.
    void import_requested();

private:
    QHBoxLayout* build_choice_row();
    void build_table();
    void show_plan();

    transfer::ImportPlan skip_plan_;
    transfer::ImportPlan update_plan_;
    ImportPreviewModel* model_;
    QSortFilterProxyModel* filter_;
    QTableView* view_;
    QLabel* summary_;
    QLineEdit* search_;
    QRadioButton* skip_existing_;
    QRadioButton* update_existing_;
};
