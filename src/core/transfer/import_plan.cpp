#include "core/transfer/import_plan.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <tuple>

#include "core/commands/server_rules.h"
#include "core/inventory/address.h"
#include "core/inventory/gateway.h"
#include "core/inventory/text_rules.h"

namespace transfer {

namespace {

QString identity_of(const ServerRecord& r) { return address::identity_key(r.ip) + u'\n' + r.port; }

// The listed server with what the source gave; what it did not give (a
// password in an .rdp file, for one) and the status stay as they are.
ServerRecord updated(const ServerRecord& listed, const ImportEntry& e, const QString& group) {
    ServerRecord r = listed;
    if (e.given & GivenUser) r.username = e.record.username;
    if (e.given & GivenPassword) {
        r.password = e.record.password;
        r.password_in_store = false;
    }
    if (e.given & GivenRemark) r.remark = e.record.remark;
    if (e.given & GivenGroup) r.group = group;
    if (e.given & GivenGateway) {
        GatewaySettings g = commands::edited_gateway(gateway_of(e.record), true);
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
    for (const ImportFile& file : files) {
        for (const QString& g : file.groups) {
            if (!g.isEmpty() && !g.contains(u',') && !g.contains(u'|') && !known.contains(g)) {
                known.insert(g);
                plan.new_groups << g;
            }
        }
        for (const ImportEntry& e : file.entries) {
            PlannedEntry p{e.where, as_read(e, options)};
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
                    p.record = updated(inventory.at(at), e, p.record.group);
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

}  // namespace transfer
