#pragma once
// The server editor: one server's fields in a modal dialog over the main
// window. It only shows and collects; checking and saving belong to the
// command that opened it.
#include <QDialog>
#include <QStringList>

#include "core/inventory/credential.h"
#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/inventory/server_record.h"

class GatewayFields;
class SessionSettingsFields;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

class ServerEditor : public QDialog {
    Q_OBJECT
public:
    // `values` are the row's six columns, `password` the record's, `extra`
    // its fields beyond them (its gateway and the sources of its account
    // among them); `settings` the credentials and groups it may use.
    ServerEditor(QWidget* parent, const QStringList& values, const QString& password, const QStringList& groups,
                 const ExtraFields& extra = {}, const InventorySettings& settings = {});

    // The fields as typed, untrimmed, the gateway's and the account's
    // sources in the extra fields; the status is left empty.
    ServerRecord typed() const;

signals:
    void saveClicked();

private:
    void lay_out(QGridLayout* grid);
    void make_sources();
    void fill_account_sources();
    // The account fields: the server's own, or (greyed) what the chosen
    // source gives.
    void show_account_source();

    QLineEdit* ip_;
    QLineEdit* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPlainTextEdit* remark_;
    QComboBox* group_;
    ExtraFields extra_;
    InventorySettings settings_;
    QComboBox* account_source_;
    // What the account fields held as the server's own, while they show a
    // source's.
    QString own_user_;
    QString own_password_;
    bool showing_own_ = true;
    GatewayFields* gateway_;
    SessionSettingsFields* session_;
};
