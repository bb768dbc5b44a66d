#pragma once
// 连接设置: how a server's sessions open (display, monitors, scale, what of
// this machine they see, an administrative session, colour depth, further
// client arguments), each set here or left to the group. The server editor
// and the group settings show it alike; for 默认分组 "left" means the
// client's own default.
#include <QGroupBox>

#include "core/inventory/server_record.h"

class QComboBox;
class QLineEdit;

class SessionSettingsFields : public QGroupBox {
    Q_OBJECT
public:
    // `for_default_group`: nothing to inherit from, the choice left unset is
    // the client's default.
    SessionSettingsFields(const ExtraFields& fields, bool for_default_group, QWidget* parent = nullptr);

    // The settings' keys of `fields` replaced by what is chosen; a size, a
    // folder or an argument typed goes in as typed, for the command's check.
    void write_to(ExtraFields& fields) const;

private:
    QComboBox* add_choice(const char* object_name, std::initializer_list<std::pair<QString, QString>> items,
                          const QString& now);
    void make_fields(const ExtraFields& fields);
    void lay_out();
    void show_typed_fields();

    QString inherit_text_;
    QComboBox* display_;
    QLineEdit* size_;
    QComboBox* multimon_;
    QComboBox* scale_;
    QComboBox* clipboard_;
    QComboBox* drives_;
    QLineEdit* folder_;
    QComboBox* printers_;
    QComboBox* audio_;
    QComboBox* admin_;
    QComboBox* colour_depth_;
    QLineEdit* client_arguments_;
};
