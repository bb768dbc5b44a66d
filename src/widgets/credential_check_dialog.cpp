#include "widgets/credential_check_dialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "core/sessions/credential_check.h"

namespace {
enum Column { Server, Account, Result, Took };
}

CredentialCheckDialog::CredentialCheckDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("credential_check_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("验证凭据"));
    auto* layout = new QVBoxLayout(this);
    model_ = new QStandardItemModel(0, 4, this);
    model_->setHorizontalHeaderLabels({tr("服务器"), tr("账号"), tr("结果"), tr("用时")});
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("credential_results"));
    view_->setModel(model_);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->verticalHeader()->hide();
    view_->setTabKeyNavigation(false);
    view_->horizontalHeader()->setSectionResizeMode(Result, QHeaderView::Stretch);
    view_->setColumnWidth(Server, 160);
    layout->addWidget(view_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    layout->addWidget(buttons);
    resize(560, 360);
}

int CredentialCheckDialog::add_server(const QString& server, const QString& username) {
    QList<QStandardItem*> items{new QStandardItem(server), new QStandardItem(username),
                                new QStandardItem(tr("正在验证…")), new QStandardItem()};
    model_->appendRow(items);
    return model_->rowCount() - 1;
}

void CredentialCheckDialog::set_result(int line, bool valid, const QString& result, qint64 elapsed_ms) {
    if (line < 0 || line >= model_->rowCount()) return;
    QStandardItem* item = model_->item(line, Result);
    item->setText(result);
    // Green for accepted, red for anything else: with the words, never instead of them.
    item->setForeground(valid ? QColor(0x1e, 0x8a, 0x34) : QColor(0xd0, 0x1f, 0x1f));
    model_->item(line, Took)->setText(tr("%1 秒").arg(elapsed_ms / 1000.0, 0, 'f', 1));
}

QString CredentialCheckDialog::result(int line) const {
    return line >= 0 && line < model_->rowCount() ? model_->item(line, Result)->text() : QString();
}

int CredentialCheckDialog::lines() const { return model_->rowCount(); }
