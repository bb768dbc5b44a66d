#include "core/transfer/import_plan.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <tuple>

#include "core/commands/server_rules.h"
#include "core/inventory/address.h"
#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/inventory/text_rules.h"

namespace transfer {

namespace {

QString identity_of(const ServerRecord& r) { return address::identity_key(r.ip) + u'\n' + r.port; }

// The listed server with what the source gave; what it did not give (a
// password in an .rdp file, for one) and the status stay as they are.
ServerRecord updated(const ServerRecord& listed, const ServerRecord& read, unsigned given) {
    ServerRecord r = listed;
    if (given & GivenUser) {
        r.username = read.username;
        credentials::set_account_choice(r, credentials::account_choice(read));
    }
    if (given & GivenPassword) {
        r.password = read.password;
        r.password_in_store = false;
    }
    if (given & GivenRemark) r.remark = read.remark;
    if (given & GivenGroup) r.group = read.group;
    if (given & GivenGateway) {
        GatewaySettings g = commands::edited_gateway(gateway_of(read), true);
        // A source that names no account for the gateway leaves the listed one.
        const GatewaySettings listed_gateway = gateway_of(listed);
        if (!g.own_credentials && listed_gateway.own_credentials && listed_gateway.host == g.host) g = listed_gateway;
        set_gateway(r, g);
    }
    return r;
}

// The entry as it would be listed: the filter's group when the source
// names none, the address read by the address rule.
ServerRecord as_read(const ImportEntry& e, const PlanOptions& options) {
    ServerRecord r = e.record;
    if (!(e.given & GivenGroup)) r.group = options.default_group;
    // A port the source did not give is no disagreement with one in the address.
    std::tie(r.ip, r.port) =
        commands::normalized_address(e.record.ip, (e.given & GivenPort) ? e.record.port : QString());
    if (r.port.isEmpty()) r.port = e.record.port;
    if (e.given & GivenGateway) set_gateway(r, commands::edited_gateway(gateway_of(r), true));
    return r;
}

// Why the entry cannot come in at all, or empty.
QString refusal_of(const ImportEntry& e, const ServerRecord& r) {
    if (!e.problem.isEmpty()) return e.problem;
    if (commands::Verdict v = commands::check_address_and_port(r.ip, r.port)) return v->text;
    if (commands::Verdict v = commands::check_gateway(gateway_of(r))) return v->text;
    return text_rules::uncarriable_text_error({e.record.username, e.record.remark}, r.group);
}

// The file's credentials and group credentials, where the inventory has none
// of those names; an inheriting entry whose group already has another
// credential names the file's one instead.
void take_credentials(const ImportFile& file, ImportPlan& plan, InventorySettings& settings) {
    for (const Credential& c : file.settings.credentials) {
        if (settings.credential(c.name)) continue;
        settings.credentials.append(c);
        plan.new_credentials.append(c);
    }
    // A group's gateway comes with its settings only where the group has none.
    for (auto it = file.settings.groups.cbegin(); it != file.settings.groups.cend(); ++it) {
        if (settings.groups.contains(it.key()) || it->value(extra_keys::kGateway).isEmpty()) continue;
        ExtraFields gateway_only = *it;
        gateway_only.remove(extra_keys::kCredential);  // the entries bring that, below
        settings.groups.insert(it.key(), gateway_only);
        plan.new_group_settings.insert(it.key(), gateway_only);
    }
}

void take_source(const ImportFile& file, const ServerRecord& read, ServerRecord& r, ImportPlan& plan,
                 InventorySettings& settings) {
    if (credentials::account_choice(read).source != credentials::AccountSource::Group) return;
    const QString wanted = credentials::group_credential(file.settings, read.group);
    if (wanted.isEmpty()) return;
    const QString now = credentials::group_credential(settings, r.group);
    if (now.isEmpty()) {
        credentials::set_group_credential(settings, r.group, wanted);
        plan.group_credentials.insert(r.group, wanted);
    } else if (now.compare(wanted, Qt::CaseInsensitive) != 0) {
        credentials::set_account_choice(r, {credentials::AccountSource::Named, wanted});
    }
}

}  // namespace

ImportPlan plan_import(const Inventory& inventory, const QStringList& groups, const QList<ImportFile>& files,
                       const PlanOptions& options) {
    ImportPlan plan;
    QSet<QString> known(groups.cbegin(), groups.cend());
    qsizetype total = 0;
    for (const ImportFile& file : files) total += file.entries.size();
    plan.entries.reserve(total);
    QHash<QString, qsizetype> seen;  // address and port -> the plan's entry that first had them
    seen.reserve(total);
    InventorySettings settings = inventory.settings();
    for (const ImportFile& file : files) {
        take_credentials(file, plan, settings);
        for (const QString& g : file.groups) {
            if (!g.isEmpty() && !g.contains(u',') && !g.contains(u'|') && !known.contains(g)) {
                known.insert(g);
                plan.new_groups << g;
            }
        }
        for (const ImportEntry& e : file.entries) {
            PlannedEntry p{e.where, as_read(e, options)};
            if (credentials::has_sources(e.record)) {
                take_source(file, e.record, p.record, plan, settings);
                credentials::resolve(p.record, settings);
            }
            const QString identity = identity_of(p.record);
            const qsizetype earlier = seen.value(identity, -1);
            bool listed = false;
            if (const QString refused = refusal_of(e, p.record); !refused.isEmpty()) {
                p.reason = refused;
            } else if (earlier >= 0) {
                p.reason = QCoreApplication::translate("ImportPlan", "与 %1 重复").arg(plan.entries[earlier].where);
            } else if (const qsizetype at = inventory.find(p.record.ip, p.record.port); at >= 0) {
                if (options.update_existing) {
                    p.action = ImportAction::Update;
                    p.existing = at;
                    p.record = updated(inventory.at(at), p.record, e.given);
                    credentials::resolve(p.record, settings);
                } else {
                    p.reason = QCoreApplication::translate("ImportPlan", "已存在");
                    listed = true;
                }
            } else {
                p.action = ImportAction::Add;
            }
            if (p.action != ImportAction::Skip || listed) seen.insert(identity, plan.entries.size());
            switch (p.action) {
            case ImportAction::Add: ++plan.added; break;
            case ImportAction::Update: ++plan.updated; break;
            case ImportAction::Skip: ++plan.skipped; break;
            }
            if (p.action != ImportAction::Skip && !known.contains(p.record.group)) {
                known.insert(p.record.group);
                plan.new_groups << p.record.group;
            }
            plan.entries.append(std::move(p));
        }
    }
    return plan;
}

QList<ServerRecord> apply_import(QList<ServerRecord> records, const ImportPlan& plan) {
    // Found again by address and port: the records may have moved since
    // the plan was made (a secret stored first, another command).
    QHash<QString, qsizetype> first;
    first.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i) {
        const QString identity = identity_of(records[i]);
        if (!first.contains(identity)) first.insert(identity, i);
    }
    records.reserve(records.size() + plan.added);
    for (const PlannedEntry& p : plan.entries) {
        if (p.action == ImportAction::Skip) continue;
        const auto at = first.constFind(identity_of(p.record));
        if (p.action == ImportAction::Update) {
            if (at != first.cend()) {
                ServerRecord r = p.record;
                r.status = records[*at].status;
                records[*at] = std::move(r);
            }
        } else if (at == first.cend()) {
            first.insert(identity_of(p.record), records.size());
            records.append(p.record);
        }
    }
    return records;
}

InventorySettings import_settings(InventorySettings settings, const ImportPlan& plan) {
    for (const Credential& c : plan.new_credentials)
        if (!settings.credential(c.name)) settings.credentials.append(c);
    for (auto it = plan.new_group_settings.cbegin(); it != plan.new_group_settings.cend(); ++it)
        if (!settings.groups.contains(it.key())) settings.groups.insert(it.key(), *it);
    for (auto it = plan.group_credentials.cbegin(); it != plan.group_credentials.cend(); ++it)
        if (credentials::group_credential(settings, it.key()).isEmpty())
            credentials::set_group_credential(settings, it.key(), *it);
    return settings;
}

}  // namespace transfer
