#pragma once
// 分组设置: the credential, the Remote Desktop Gateway and the connection
// settings a group gives its servers that inherit them ("默认分组"'s being the inventory's default).
// It only shows and collects; the change belongs to the command.
#include <QDialog>
#include <QStringList>

#include "core/inventory/server_record.h"

class GatewayFields;
class SessionSettingsFields;
class QComboBox;

class GroupSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // `fields`: the group's settings now; `credentials`: the names to choose
    // from; `inheriting`: how many servers of the group inherit from it.
    GroupSettingsDialog(QWidget* parent, const QString& group, const ExtraFields& fields,
                        const QStringList& credentials, qsizetype inheriting);

    const QString& group() const { return group_; }
    // The group's settings as chosen: other keys it had are kept.
    ExtraFields typed() const;

signals:
    void saveClicked();

private:
    QString group_;
    ExtraFields fields_;
    QComboBox* credential_;
    GatewayFields* gateway_;
    SessionSettingsFields* session_;
};
