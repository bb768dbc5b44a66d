#pragma once
// The rules of the group commands and the changes they make to the
// inventory: values in, values out, no widget and no box.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "core/commands/refusal.h"
#include "core/inventory/inventory.h"

namespace commands {

// The name a "新建分组" answer gives: trimmed; nothing for a cancelled prompt
// or an answer of white space only, which ends the command without a word.
std::optional<QString> new_group_name(const std::optional<QString>& answer);
Verdict check_new_group(const Inventory& inventory, const QString& name);

// The chooser's choices: the filter's entries without "所有分组".
QStringList group_choices(const QStringList& filter_entries);
Verdict check_group_choices(const QStringList& choices);

// Each server, by address and port, joins `target` (its first record, as the
// identity rule says); a target other than "默认分组" becomes a made group.
void assign_group(Inventory& inventory, const QList<std::pair<QString, QString>>& servers, const QString& target);

// The group named by the filter's text, as typed.
Verdict check_group_deletion(const QString& group);
// Its servers go to "默认分组" and it stops being a made group.
void delete_group(Inventory& inventory, const QString& group);

}  // namespace commands
