#include "widgets/batch_credentials_dialog.h"

#include "widgets/account_source.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

BatchCredentialsDialog::BatchCredentialsDialog(int servers, bool save_credentials, const QStringList& credentials,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("batch_credentials_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("批量修改账号密码"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->addWidget(new QLabel(tr("将修改选中的 %1 台服务器：").arg(servers), this), 0, 0, 1, 2);

    username_check_ = new QCheckBox(tr("修改账号:"), this);
    username_check_->setObjectName(QStringLiteral("batch_username_check"));
    username_ = new QLineEdit(this);
    username_->setObjectName(QStringLiteral("batch_username_entry"));
    password_check_ = new QCheckBox(tr("修改密码:"), this);
    password_check_->setObjectName(QStringLiteral("batch_password_check"));
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("batch_password_entry"));
    password_->setEchoMode(QLineEdit::Password);
    gateway_check_ = new QCheckBox(tr("修改网关:"), this);
    gateway_check_->setObjectName(QStringLiteral("batch_gateway_check"));
    gateway_ = new QLineEdit(this);
    gateway_->setObjectName(QStringLiteral("batch_gateway_entry"));
    gateway_->setPlaceholderText(tr("留空则不使用网关"));
    for (auto [check, entry] : {std::pair{username_check_, username_}, std::pair{password_check_, password_},
                                std::pair{gateway_check_, gateway_}}) {
        entry->setEnabled(false);
        connect(check, &QCheckBox::toggled, entry, &QWidget::setEnabled);
        // Typing into a field means changing it.
        connect(entry, &QLineEdit::textEdited, check, [check = check] { check->setChecked(true); });
    }
    grid->addWidget(username_check_, 1, 0);
    grid->addWidget(username_, 1, 1);
    grid->addWidget(password_check_, 2, 0);
    grid->addWidget(password_, 2, 1);
    grid->addWidget(gateway_check_, 3, 0);
    grid->addWidget(gateway_, 3, 1);
    grid->addWidget(account_row(credentials), 6, 0, 1, 2);
    auto* note = new QLabel(
        save_credentials ? tr("密码留空将清除已保存的密码。") : tr("“保存凭据”未勾选：已保存的密码将被清除。"), this);
    note->setObjectName(QStringLiteral("batch_password_note"));
    grid->addWidget(note, 4, 0, 1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok_button"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel_button"));
    connect(buttons, &QDialogButtonBox::accepted, this, &BatchCredentialsDialog::okClicked);
    connect(buttons, &QDialogButtonBox::rejected, this, &QWidget::close);
    grid->addWidget(buttons, 7, 0, 1, 2);
    setFocusProxy(username_check_);
}

// 修改账号来源: 继承分组, a credential, or the server's own account.
QWidget* BatchCredentialsDialog::account_row(const QStringList& credentials) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    account_check_ = new QCheckBox(tr("修改账号来源:"), row);
    account_check_->setObjectName(QStringLiteral("batch_account_source_check"));
    account_ = new QComboBox(row);
    account_->setObjectName(QStringLiteral("batch_account_source_combobox"));
    account_source::add(account_, {credentials::AccountSource::Group, {}});
    for (const QString& name : credentials) account_source::add(account_, {credentials::AccountSource::Named, name});
    account_source::add(account_, {credentials::AccountSource::Own, {}});
    account_->setEnabled(false);
    connect(account_check_, &QCheckBox::toggled, account_, &QWidget::setEnabled);
    layout->addWidget(account_check_);
    layout->addWidget(account_, 1);
    return row;
}

std::optional<credentials::AccountChoice> BatchCredentialsDialog::account() const {
    if (!account_check_->isChecked()) return std::nullopt;
    return account_source::current(account_);
}

bool BatchCredentialsDialog::change_username() const { return username_check_->isChecked(); }
QString BatchCredentialsDialog::username() const { return username_->text(); }
bool BatchCredentialsDialog::change_password() const { return password_check_->isChecked(); }
QString BatchCredentialsDialog::password() const { return password_->text(); }
bool BatchCredentialsDialog::change_gateway() const { return gateway_check_->isChecked(); }
QString BatchCredentialsDialog::gateway() const { return gateway_->text(); }
