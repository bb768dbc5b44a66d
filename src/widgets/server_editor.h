#pragma once
// The server editor: one server's fields in a modal dialog over the main
// window. It only shows and collects; checking and saving belong to the
// command that opened it.
#include <QDialog>
#include <QStringList>

#include "core/inventory/gateway.h"
#include "core/inventory/server_record.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

class ServerEditor : public QDialog {
    Q_OBJECT
public:
    // `values` are the row's six columns, `password` the record's, `extra`
    // its fields beyond them (its gateway among them).
    ServerEditor(QWidget* parent, const QStringList& values, const QString& password, const QStringList& groups,
                 const ExtraFields& extra = {});

    // The fields as typed, untrimmed, the gateway's in the extra fields; the
    // status is left empty.
    ServerRecord typed() const;

signals:
    void saveClicked();

private:
    void lay_out(QGridLayout* grid);
    QWidget* gateway_box(const GatewaySettings& gateway);
    void show_gateway_state();

    QLineEdit* ip_;
    QLineEdit* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPlainTextEdit* remark_;
    QComboBox* group_;
    ExtraFields extra_;
    QLineEdit* gateway_;
    QComboBox* gateway_credentials_;
    QLineEdit* gateway_user_;
    QLineEdit* gateway_password_;
    QCheckBox* gateway_bypass_;
};
