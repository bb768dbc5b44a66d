#pragma once
// The chooser of a target group: a modal dialog with a read-only drop-down
// and OK / cancel. What OK does belongs to the command that opened it.
#include <QDialog>
#include <QStringList>

class QComboBox;

class GroupChooser : public QDialog {
    Q_OBJECT
public:
    explicit GroupChooser(const QStringList& choices, QWidget* parent = nullptr);
    QString chosen() const;

signals:
    void okClicked();

private:
    void on_cancel();

    QComboBox* combo_;
};
