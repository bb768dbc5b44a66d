#include "widgets/gateway_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

GatewayFields::GatewayFields(const GatewaySettings& g, bool inherit_choice, QWidget* parent)
    : QGroupBox(tr("远程桌面网关"), parent), before_(g) {
    setObjectName(QStringLiteral("edit_gateway_box"));
    auto* form = new QFormLayout(this);
    auto entry = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    if (inherit_choice) {
        inherit_ = new QCheckBox(tr("使用分组的网关"), this);
        inherit_->setObjectName(QStringLiteral("edit_gateway_inherit_check"));
        form->addRow(inherit_);
        connect(inherit_, &QCheckBox::toggled, this, &GatewayFields::show_state);
    }
    address_ = entry("edit_gateway_entry", g.port.isEmpty() ? g.host : gateway_text(g));
    address_->setPlaceholderText(tr("不使用网关"));
    credentials_ = new QComboBox(this);
    credentials_->setObjectName(QStringLiteral("edit_gateway_credentials_combobox"));
    credentials_->addItem(tr("与服务器相同"), false);
    credentials_->addItem(tr("单独的账号和密码"), true);
    credentials_->setCurrentIndex(g.own_credentials ? 1 : 0);
    user_ = entry("edit_gateway_username_entry", g.username);
    password_ = entry("edit_gateway_password_entry", g.password);
    password_->setEchoMode(QLineEdit::Password);
    // Kept in the secret store: it stays there unless another is typed.
    if (g.password_in_store) password_->setPlaceholderText(tr("已保存在系统密钥环中"));
    bypass_ = new QCheckBox(tr("本地地址不使用网关"), this);
    bypass_->setObjectName(QStringLiteral("edit_gateway_bypass_check"));
    bypass_->setChecked(g.bypass_local);
    form->addRow(tr("网关地址:"), address_);
    form->addRow(tr("网关凭据:"), credentials_);
    form->addRow(tr("网关账号:"), user_);
    form->addRow(tr("网关密码:"), password_);
    form->addRow(bypass_);
    connect(address_, &QLineEdit::textChanged, this, &GatewayFields::show_state);
    connect(credentials_, &QComboBox::currentIndexChanged, this, &GatewayFields::show_state);
    show_state();
}

void GatewayFields::set_inherits(bool inherit) {
    if (inherit_) inherit_->setChecked(inherit);
}

bool GatewayFields::inherits() const { return inherit_ && inherit_->isChecked(); }

void GatewayFields::set_group_gateway(const QString& text) {
    if (inherit_) inherit_->setToolTip(text.isEmpty() ? tr("分组没有网关") : tr("分组的网关：%1").arg(text));
}

void GatewayFields::show_state() {
    const bool own_fields = !inherits();
    const bool used = own_fields && !address_->text().trimmed().isEmpty();
    const bool own = used && credentials_->currentData().toBool();
    address_->setEnabled(own_fields);
    credentials_->setEnabled(used);
    user_->setEnabled(own);
    password_->setEnabled(own);
    bypass_->setEnabled(used);
}

GatewaySettings GatewayFields::typed() const {
    // The stored secret is the account's: another account needs its password typed.
    const bool still_stored = before_.password_in_store && user_->text() == before_.username;
    return GatewaySettings{address_->text(),
                           {},
                           credentials_->currentData().toBool(),
                           user_->text(),
                           password_->text(),
                           bypass_->isChecked(),
                           still_stored && password_->text().isEmpty()};
}
