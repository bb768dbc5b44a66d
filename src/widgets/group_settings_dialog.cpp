#include "widgets/group_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/inventory/server_record.h"
#include "widgets/gateway_fields.h"
#include "widgets/session_settings_fields.h"

GroupSettingsDialog::GroupSettingsDialog(QWidget* parent, const QString& group, const ExtraFields& fields,
                                         const QStringList& credentials, qsizetype inheriting)
    : QDialog(parent), group_(group), fields_(fields) {
    setObjectName(QStringLiteral("group_settings_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("分组设置 - %1").arg(group));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* about = new QLabel(
        group == words::kDefaultGroup
            ? tr("默认分组的设置是整个清单的默认值：没有自己设置的分组的服务器也使用它。")
            : tr("分组中选择“继承分组”的服务器使用这里的凭据和网关（%1 台）；连接设置中未自己设置的项也使用这里的。")
                  .arg(inheriting),
        this);
    about->setWordWrap(true);
    layout->addWidget(about);
    auto* form = new QFormLayout;
    credential_ = new QComboBox(this);
    credential_->setObjectName(QStringLiteral("group_credential_combobox"));
    credential_->addItem(group == words::kDefaultGroup ? tr("无") : tr("无（使用默认分组的）"), QString());
    const QString now = fields.value(extra_keys::kCredential);
    for (const QString& name : credentials) {
        credential_->addItem(name, name);
        if (name.compare(now, Qt::CaseInsensitive) == 0) credential_->setCurrentIndex(credential_->count() - 1);
    }
    form->addRow(tr("凭据:"), credential_);
    layout->addLayout(form);
    gateway_ = new GatewayFields(gateway_of(ServerRecord{.extra = fields}), false, this);
    layout->addWidget(gateway_);
    session_ = new SessionSettingsFields(fields, group == words::kDefaultGroup, this);
    layout->addWidget(session_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("group_settings_save_button"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &GroupSettingsDialog::saveClicked);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::close);
}

ExtraFields GroupSettingsDialog::typed() const {
    ServerRecord holder{.extra = fields_};
    GatewaySettings g = gateway_->typed();
    // A group keeps its gateway's password with itself, in the file.
    g.password_in_store = false;
    set_gateway(holder, g);
    session_->write_to(holder.extra);
    holder.extra.remove(extra_keys::kCredential);
    if (const QString name = credential_->currentData().toString(); !name.isEmpty())
        holder.extra.insert(extra_keys::kCredential, name);
    return holder.extra;
}
