#include "widgets/server_editor.h"

#include "widgets/address_entry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "widgets/server_table_model.h"

ServerEditor::ServerEditor(QWidget* parent, const QStringList& values, const QString& password,
                           const QStringList& groups, const ExtraFields& extra)
    : QDialog(parent), extra_(extra) {
    setObjectName(QStringLiteral("modify_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("修改服务器信息"));
    setModal(true);
    resize(400, 300);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->setContentsMargins(5, 5, 5, 5);
    const int char_w = QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'));

    auto make_entry = [&](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        e->setFixedWidth(char_w * 25 + 12);
        return e;
    };
    ip_ = make_entry("edit_ip_entry", values[col::Ip]);
    // Focus given to the dialog goes to its first field.
    setFocusProxy(ip_);
    port_ = make_entry("edit_port_entry", values[col::Port]);
    link_port_to_address(ip_, port_);
    user_ = make_entry("edit_username_entry", values[col::Username]);
    password_ = make_entry("edit_password_entry", password);
    password_->setEchoMode(QLineEdit::Password);
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
    remark_ = new QPlainTextEdit(values[col::Remark], this);
    remark_->setObjectName(QStringLiteral("edit_remark_text"));
    // Tab moves on to the next field; a remark has no use for tab characters.
    remark_->setTabChangesFocus(true);
    remark_->setFixedWidth(char_w * 20 + 12);
    remark_->setFixedHeight(QFontMetrics(remark_->font()).lineSpacing() * 3 + 12);
    group_ = new QComboBox(this);
    group_->setObjectName(QStringLiteral("edit_group_combobox"));
    group_->setEditable(true);
    group_->setInsertPolicy(QComboBox::NoInsert);
    group_->setFixedWidth(char_w * 22 + 30);
    group_->addItems(groups);
    group_->setEditText(values[col::Group]);

    lay_out(grid);
}

// The gateway: none while its address is empty; its credentials the
// server's, or an account of its own.
QWidget* ServerEditor::gateway_box(const GatewaySettings& g) {
    auto* box = new QGroupBox(tr("远程桌面网关"), this);
    box->setObjectName(QStringLiteral("edit_gateway_box"));
    auto* form = new QFormLayout(box);
    auto entry = [box](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, box);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    gateway_ = entry("edit_gateway_entry", g.port.isEmpty() ? g.host : gateway_text(g));
    gateway_->setPlaceholderText(tr("不使用网关"));
    gateway_credentials_ = new QComboBox(box);
    gateway_credentials_->setObjectName(QStringLiteral("edit_gateway_credentials_combobox"));
    gateway_credentials_->addItem(tr("与服务器相同"), false);
    gateway_credentials_->addItem(tr("单独的账号和密码"), true);
    gateway_credentials_->setCurrentIndex(g.own_credentials ? 1 : 0);
    gateway_user_ = entry("edit_gateway_username_entry", g.username);
    gateway_password_ = entry("edit_gateway_password_entry", g.password);
    gateway_password_->setEchoMode(QLineEdit::Password);
    // Kept in the secret store: it stays there unless another is typed.
    if (g.password_in_store) gateway_password_->setPlaceholderText(tr("已保存在系统密钥环中"));
    gateway_bypass_ = new QCheckBox(tr("本地地址不使用网关"), box);
    gateway_bypass_->setObjectName(QStringLiteral("edit_gateway_bypass_check"));
    gateway_bypass_->setChecked(g.bypass_local);
    form->addRow(tr("网关地址:"), gateway_);
    form->addRow(tr("网关凭据:"), gateway_credentials_);
    form->addRow(tr("网关账号:"), gateway_user_);
    form->addRow(tr("网关密码:"), gateway_password_);
    form->addRow(gateway_bypass_);
    connect(gateway_, &QLineEdit::textChanged, this, &ServerEditor::show_gateway_state);
    connect(gateway_credentials_, &QComboBox::currentIndexChanged, this, &ServerEditor::show_gateway_state);
    show_gateway_state();
    return box;
}

void ServerEditor::show_gateway_state() {
    const bool used = !gateway_->text().trimmed().isEmpty();
    const bool own = used && gateway_credentials_->currentData().toBool();
    gateway_credentials_->setEnabled(used);
    gateway_user_->setEnabled(own);
    gateway_password_->setEnabled(own);
    gateway_bypass_->setEnabled(used);
}

// The fields with their labels, one a row, and the save button below them.
void ServerEditor::lay_out(QGridLayout* grid) {
    auto add_row = [&](int r, const QString& label_text, QWidget* field, Qt::Alignment label_align) {
        auto* label = new QLabel(label_text, this);
        label->setBuddy(field);
        grid->addWidget(label, r, 0, label_align);
        grid->addWidget(field, r, 1);
    };
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    add_row(0, tr("IP地址:"), ip_, right);
    add_row(1, tr("端口:"), port_, right);
    add_row(2, tr("登录账号:"), user_, right);
    add_row(3, tr("密码:"), password_, right);
    add_row(4, tr("备注:"), remark_, Qt::AlignRight | Qt::AlignTop);
    add_row(5, tr("分组:"), group_, right);
    grid->addWidget(gateway_box(gateway_of(ServerRecord{.extra = extra_})), 6, 0, 1, 2);
    auto* save = new QPushButton(tr("保存"), this);
    save->setObjectName(QStringLiteral("save_button"));
    // Return in a field must not press it: saving is a click.
    save->setAutoDefault(false);
    grid->addWidget(save, 7, 0, 1, 2, Qt::AlignCenter);
    grid->setRowMinimumHeight(7, save->sizeHint().height() + 20);
    connect(save, &QPushButton::clicked, this, &ServerEditor::saveClicked);
}

ServerRecord ServerEditor::typed() const {
    ServerRecord r{ip_->text(),           port_->text(), user_->text(), password_->text(), {}, remark_->toPlainText(),
                   group_->currentText(), false,         extra_};
    const bool own = gateway_credentials_->currentData().toBool();
    const GatewaySettings before = gateway_of(ServerRecord{.extra = extra_});
    // The stored secret is the account's: another account needs its password typed.
    const bool still_stored = before.password_in_store && gateway_user_->text() == before.username;
    set_gateway(r, GatewaySettings{gateway_->text(),
                                   {},
                                   own,
                                   gateway_user_->text(),
                                   gateway_password_->text(),
                                   gateway_bypass_->isChecked(),
                                   still_stored && gateway_password_->text().isEmpty()});
    return r;
}
