#include "widgets/credentials_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QPushButton* button(QWidget* parent, const QString& text, const char* name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QString password_state(const Credential& c, bool local) {
    if (c.password_in_store) return CredentialsDialog::tr("在系统密钥环中");
    if (c.password.isEmpty()) return local ? CredentialsDialog::tr("未设置本机密码") : CredentialsDialog::tr("未设置");
    return CredentialsDialog::tr("已设置");
}

}  // namespace

CredentialsDialog::CredentialsDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("credentials_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("凭据"));
    auto* layout = new QVBoxLayout(this);
    model_ = new QStandardItemModel(0, 5, this);
    model_->setHorizontalHeaderLabels({tr("名称"), tr("账号"), tr("密码"), tr("备注"), tr("服务器数")});
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("credentials_table"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(view_, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* add = button(this, tr("添加..."), "credential_add_button");
    edit_ = button(this, tr("编辑..."), "credential_edit_button");
    delete_ = button(this, tr("删除"), "credential_delete_button");
    undo_ = button(this, tr("撤销上次更改"), "credential_undo_button");
    undo_->setEnabled(false);
    for (QPushButton* b : {add, edit_, delete_, undo_}) buttons->addWidget(b);
    buttons->addStretch(1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(add, &QPushButton::clicked, this, &CredentialsDialog::addClicked);
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (!current_name().isEmpty()) emit editClicked(current_name());
    });
    connect(view_, &QTableView::activated, this, [this] { emit editClicked(current_name()); });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (!current_name().isEmpty()) emit deleteClicked(current_name());
    });
    connect(undo_, &QPushButton::clicked, this, &CredentialsDialog::undoClicked);
}

void CredentialsDialog::show_credentials(const InventorySettings& settings, const QList<qsizetype>& users,
                                         bool local_passwords) {
    const QString was = current_name();
    model_->removeRows(0, model_->rowCount());
    for (qsizetype i = 0; i < settings.credentials.size(); ++i) {
        const Credential& c = settings.credentials[i];
        QList<QStandardItem*> row{new QStandardItem(c.name), new QStandardItem(c.username),
                                  new QStandardItem(password_state(c, local_passwords)), new QStandardItem(c.remark),
                                  new QStandardItem(QString::number(users.value(i)))};
        row[3]->setToolTip(c.remark);
        model_->appendRow(row);
    }
    view_->resizeColumnsToContents();
    select(was.isEmpty() && !settings.credentials.isEmpty() ? settings.credentials.first().name : was);
    edit_->setEnabled(model_->rowCount() > 0);
    delete_->setEnabled(model_->rowCount() > 0);
}

QString CredentialsDialog::current_name() const {
    const QModelIndex at = view_->currentIndex();
    return at.isValid() ? model_->item(at.row(), 0)->text() : QString();
}

void CredentialsDialog::select(const QString& name) {
    for (int r = 0; r < model_->rowCount(); ++r) {
        if (model_->item(r, 0)->text().compare(name, Qt::CaseInsensitive) != 0) continue;
        view_->setCurrentIndex(model_->index(r, 0));
        view_->selectRow(r);
        return;
    }
}

void CredentialsDialog::set_undo_enabled(bool enabled) { undo_->setEnabled(enabled); }

CredentialEditor::CredentialEditor(QWidget* parent, const Credential& c, qsizetype users, bool is_new)
    : QDialog(parent), original_(c), users_(users) {
    setObjectName(QStringLiteral("credential_editor"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(is_new ? tr("添加凭据") : tr("编辑凭据"));
    setModal(true);
    auto* form = new QFormLayout(this);
    auto entry = [this](const char* name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    name_ = entry("credential_name_entry", c.name);
    name_->setMaxLength(64);
    user_ = entry("credential_username_entry", c.username);
    user_->setPlaceholderText(tr("账号，可带域：CORP\\admin"));
    password_ = entry("credential_password_entry", c.password);
    password_->setEchoMode(QLineEdit::Password);
    if (c.password_in_store) password_->setPlaceholderText(tr("已保存在系统密钥环中"));
    remark_ = entry("credential_remark_entry", c.remark);
    form->addRow(tr("名称:"), name_);
    form->addRow(tr("账号:"), user_);
    form->addRow(tr("密码:"), password_);
    form->addRow(tr("备注:"), remark_);
    if (users > 0)
        form->addRow(new QLabel(tr("%1 台服务器使用此凭据；保存后它们都使用新的账号和密码。").arg(users), this));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    check_ = box->addButton(tr("先检查"), QDialogButtonBox::ActionRole);
    check_->setObjectName(QStringLiteral("credential_check_button"));
    check_->setToolTip(tr("用新的账号和密码验证使用此凭据的每台服务器，不打开会话"));
    box->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("credential_save_button"));
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, this, &CredentialEditor::saveClicked);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(check_, &QPushButton::clicked, this, &CredentialEditor::checkClicked);
    connect(user_, &QLineEdit::textChanged, this, &CredentialEditor::show_check_state);
    connect(password_, &QLineEdit::textChanged, this, &CredentialEditor::show_check_state);
    show_check_state();
}

void CredentialEditor::show_check_state() { check_->setEnabled(users_ > 0 && logon_changed()); }

Credential CredentialEditor::typed() const {
    Credential c = original_;
    c.name = name_->text().trimmed();
    c.username = user_->text().trimmed();
    c.remark = remark_->text();
    if (password_changed()) {
        c.password = password_->text();
        c.password_in_store = false;
    }
    return c;
}

bool CredentialEditor::password_changed() const {
    // A password kept in the store shows as an empty field: empty is no change.
    if (original_.password_in_store) return !password_->text().isEmpty();
    return password_->text() != original_.password;
}

bool CredentialEditor::logon_changed() const {
    return password_changed() || user_->text().trimmed() != original_.username;
}

CredentialReplacementDialog::CredentialReplacementDialog(QWidget* parent, const QString& name, qsizetype users,
                                                         const QStringList& others)
    : QDialog(parent) {
    setObjectName(QStringLiteral("credential_replacement_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("删除凭据"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("%1 台服务器使用凭据“%2”。删除后它们改用：").arg(users).arg(name), this);
    text->setWordWrap(true);
    layout->addWidget(text);
    choice_ = new QComboBox(this);
    choice_->setObjectName(QStringLiteral("credential_replacement_combobox"));
    choice_->addItem(tr("分组的凭据（继承分组）"), int(credentials::Replacement::Group));
    for (const QString& other : others) {
        choice_->addItem(tr("凭据: %1").arg(other), int(credentials::Replacement::Credential));
        choice_->setItemData(choice_->count() - 1, other, Qt::UserRole + 1);
    }
    choice_->addItem(tr("不使用凭据（保留账号，不保留密码）"), int(credentials::Replacement::None));
    layout->addWidget(choice_);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("credential_replacement_ok_button"));
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

credentials::Replacement CredentialReplacementDialog::chosen() const {
    return {credentials::Replacement::Kind(choice_->currentData().toInt()),
            choice_->currentData(Qt::UserRole + 1).toString()};
}
