#pragma once
// 远程桌面网关: the gateway's address, whose account it is shown, and
// whether local addresses go around it; for a server, also whether it takes
// its group's gateway instead. The server editor and the group settings
// show it alike.
#include <QGroupBox>

#include "core/inventory/gateway.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

class GatewayFields : public QGroupBox {
    Q_OBJECT
public:
    // With `inherit_choice`, a box "使用分组的网关" heads the fields.
    GatewayFields(const GatewaySettings& gateway, bool inherit_choice, QWidget* parent = nullptr);

    void set_inherits(bool inherit);
    bool inherits() const;
    // What the group gives, shown while the fields are the group's.
    void set_group_gateway(const QString& text);
    // The fields as typed; a password kept in the secret store stays there
    // while the account is the same and no other is typed.
    GatewaySettings typed() const;

private:
    void show_state();

    GatewaySettings before_;
    QCheckBox* inherit_ = nullptr;
    QLineEdit* address_;
    QComboBox* credentials_;
    QLineEdit* user_;
    QLineEdit* password_;
    QCheckBox* bypass_;
};
