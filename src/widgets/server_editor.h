#pragma once
// The server editor: one server's fields in a modal dialog over the main
// window. It only shows and collects; checking and saving belong to the
// command that opened it.
#include <QDialog>
#include <QStringList>

#include "core/inventory/server_record.h"

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;

class ServerEditor : public QDialog {
    Q_OBJECT
public:
    // `values` are the row's six columns, `password` the record's.
    ServerEditor(QWidget* parent, const QStringList& values, const QString& password, const QStringList& groups);

    // The fields as typed, untrimmed; the status is left empty.
    ServerRecord typed() const;

signals:
    void saveClicked();

private:
    void lay_out(QGridLayout* grid);

    QLineEdit* ip_;
    QLineEdit* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPlainTextEdit* remark_;
    QComboBox* group_;
};
