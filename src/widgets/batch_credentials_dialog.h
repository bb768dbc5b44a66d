#pragma once
// 批量修改账号密码: the account, the password and the gateway to give every
// selected server, each with a box saying whether to change it. What OK does belongs
// to the command that opened it.
#include <QDialog>
#include <QStringList>
#include <optional>

#include "core/inventory/credentials.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class BatchCredentialsDialog : public QDialog {
    Q_OBJECT
public:
    // `credentials`: the names a server's account may come from.
    BatchCredentialsDialog(int servers, bool save_credentials, const QStringList& credentials = {},
                           QWidget* parent = nullptr);

    bool change_username() const;
    QString username() const;
    bool change_password() const;
    QString password() const;
    bool change_gateway() const;
    QString gateway() const;  // empty: the gateway goes
    // Where the servers' accounts come from, when that changes.
    std::optional<credentials::AccountChoice> account() const;

signals:
    void okClicked();

private:
    QCheckBox* username_check_;
    QLineEdit* username_;
    QCheckBox* password_check_;
    QLineEdit* password_;
    QCheckBox* gateway_check_;
    QLineEdit* gateway_;
    QWidget* account_row(const QStringList& credentials);
    QCheckBox* account_check_;
    QComboBox* account_;
};
