#pragma once
// 导出服务器: which servers (those the table shows, or the selected ones),
// in which form (one CSV, or one .rdp file each), and whether a CSV holds
// the passwords. It only asks; the window writes.
#include <QDialog>

class QCheckBox;
class QRadioButton;

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(QWidget* parent, qsizetype shown, qsizetype selected);

    bool selected_only() const;
    bool as_rdp_files() const;
    bool with_passwords() const;

signals:
    void export_requested();

private:
    QRadioButton* shown_;
    QRadioButton* selected_;
    QRadioButton* csv_;
    QRadioButton* rdp_;
    QCheckBox* passwords_;
};
