#include "widgets/export_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

ExportDialog::ExportDialog(QWidget* parent, qsizetype shown, qsizetype selected)
    : QDialog(parent),
      shown_(new QRadioButton(tr("表格中显示的服务器（%1 台）").arg(shown), this)),
      selected_(new QRadioButton(tr("选中的服务器（%1 台）").arg(selected), this)),
      csv_(new QRadioButton(tr("CSV 文件（可用 Excel 打开）"), this)),
      rdp_(new QRadioButton(tr("每台服务器一个 .rdp 文件（不含密码）"), this)),
      passwords_(new QCheckBox(tr("包含密码（明文）"), this)) {
    setObjectName(QStringLiteral("export_dialog"));
    setWindowTitle(tr("导出服务器"));
    shown_->setObjectName(QStringLiteral("export_shown"));
    selected_->setObjectName(QStringLiteral("export_selected"));
    csv_->setObjectName(QStringLiteral("export_csv"));
    rdp_->setObjectName(QStringLiteral("export_rdp"));
    passwords_->setObjectName(QStringLiteral("export_passwords"));

    auto* layout = new QVBoxLayout(this);
    auto* which = new QGroupBox(tr("导出哪些服务器"), this);
    auto* which_layout = new QVBoxLayout(which);
    which_layout->addWidget(shown_);
    which_layout->addWidget(selected_);
    auto* which_group = new QButtonGroup(this);
    which_group->addButton(shown_);
    which_group->addButton(selected_);
    selected_->setEnabled(selected > 0);
    (selected > 1 ? selected_ : shown_)->setChecked(true);
    layout->addWidget(which);

    auto* form = new QGroupBox(tr("格式"), this);
    auto* form_layout = new QVBoxLayout(form);
    form_layout->addWidget(csv_);
    form_layout->addWidget(passwords_);
    form_layout->addWidget(rdp_);
    auto* form_group = new QButtonGroup(this);
    form_group->addButton(csv_);
    form_group->addButton(rdp_);
    csv_->setChecked(true);
    layout->addWidget(form);
    connect(rdp_, &QRadioButton::toggled, passwords_, [this](bool rdp) {
        passwords_->setEnabled(!rdp);
        if (rdp) passwords_->setChecked(false);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* go = buttons->button(QDialogButtonBox::Ok);
    go->setText(tr("导出"));
    go->setObjectName(QStringLiteral("export_button"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ExportDialog::export_requested);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool ExportDialog::selected_only() const { return selected_->isChecked(); }
bool ExportDialog::as_rdp_files() const { return rdp_->isChecked(); }
bool ExportDialog::with_passwords() const { return csv_->isChecked() && passwords_->isChecked(); }
