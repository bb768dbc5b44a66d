#pragma once
// 验证凭据: one line per server checked, its result filled in as it comes.
// Stays open, without blocking the main window, until the user closes it.
#include <QDialog>
#include <QString>

class QStandardItemModel;
class QTableView;

class CredentialCheckDialog : public QDialog {
    Q_OBJECT
public:
    explicit CredentialCheckDialog(QWidget* parent = nullptr);

    // A line for a server still being checked; its number.
    int add_server(const QString& server, const QString& username);
    void set_result(int line, bool valid, const QString& result, qint64 elapsed_ms);
    QString result(int line) const;
    int lines() const;

private:
    QStandardItemModel* model_;
    QTableView* view_;
};
