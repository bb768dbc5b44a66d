#pragma once
// 共享清单: where the team's shared inventory is (host, port, database,
// user, how the server's certificate is checked) and the password. It only
// asks and shows what the window found: a test of the connection and the
// connection itself are the window's work, off the UI thread.
#include <QDialog>

#include "core/shared/connection_settings.h"

class QFormLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SharedInventoryDialog : public QDialog {
    Q_OBJECT
public:
    SharedInventoryDialog(QWidget* parent, const shared::ConnectionSettings& settings);

    shared::ConnectionSettings settings() const;
    QString password() const;
    // What a test found, as the window reports it; `ok` colours it.
    void show_result(const QString& text, bool ok);
    // While a test or connection is under way.
    void set_busy(bool busy);

signals:
    void test_requested();
    void connect_requested();

private:
    QFormLayout* build_form();
    void choose_ca_file();

    shared::ConnectionSettings kept_;  // keywords the dialog does not show stay
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* database_;
    QLineEdit* user_;
    QComboBox* sslmode_;
    QLineEdit* ca_file_;
    QLineEdit* password_;
    QLabel* result_;
    QPushButton* test_;
    QPushButton* connect_;
};
