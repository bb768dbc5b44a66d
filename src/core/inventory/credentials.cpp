#include "core/inventory/credentials.h"

#include <QCoreApplication>

#include "core/inventory/gateway.h"

namespace credentials {

namespace {

const QString kAccount = QStringLiteral("account");
const QString kGatewayPart = QStringLiteral("gateway");

QStringList inherited_parts(const ServerRecord& record) {
    if (record.extra.isEmpty()) return {};
    return record.extra.value(extra_keys::kInherit).split(u',', Qt::SkipEmptyParts);
}

// Whether the list names `part`, without making a list (a whole file's
// records are asked).
bool inherits(const ServerRecord& record, QStringView part) {
    if (record.extra.isEmpty()) return false;
    const auto it = record.extra.constFind(extra_keys::kInherit);
    if (it == record.extra.cend()) return false;
    for (QStringView piece : QStringView(*it).tokenize(u','))
        if (piece == part) return true;
    return false;
}

void set_inherited_part(ServerRecord& record, const QString& part, bool on) {
    QStringList parts = inherited_parts(record);
    parts.removeAll(part);
    if (on) parts.append(part);
    parts.sort();
    if (parts.isEmpty()) record.extra.remove(extra_keys::kInherit);
    else record.extra.insert(extra_keys::kInherit, parts.join(u','));
}

const QStringList& gateway_keys() {
    static const QStringList keys{extra_keys::kGateway, extra_keys::kGatewayUser, extra_keys::kGatewayPassword,
                                  extra_keys::kGatewayBypassLocal, extra_keys::kGatewayPasswordInStore};
    return keys;
}

QString folded(const QString& name) { return name.toCaseFolded(); }

bool set_if_different(QString& field, const QString& value) {
    if (field == value) return false;
    field = value;
    return true;
}

bool resolve_account(ServerRecord& record, const CredentialIndex& index, const InventorySettings& settings) {
    const AccountChoice choice = account_choice(record);
    if (choice.source == AccountSource::Own) return false;
    const Credential* c = effective_credential(record, index, settings);
    if (!c && choice.source == AccountSource::Named) return false;  // gone: the record's own account stands
    bool changed = set_if_different(record.username, c ? c->username : QString());
    changed |= set_if_different(record.password, c && !c->password_in_store ? c->password : QString());
    const bool in_store = c && c->password_in_store;
    changed |= record.password_in_store != in_store;
    record.password_in_store = in_store;
    return changed;
}

bool resolve_gateway(ServerRecord& record, const InventorySettings& settings) {
    if (!inherits_gateway(record)) return false;
    const QString from = gateway_group(record.group, settings);
    const ExtraFields none;
    const ExtraFields& fields = from.isEmpty() ? none : *settings.groups.find(from);
    bool changed = false;
    for (const QString& key : gateway_keys()) {
        const auto it = fields.constFind(key);
        // A group's gateway password is kept with the group, in the file.
        if (it == fields.cend() || key == extra_keys::kGatewayPasswordInStore) {
            changed |= record.extra.remove(key) > 0;
        } else if (const auto mine = record.extra.constFind(key); mine == record.extra.cend() || *mine != *it) {
            record.extra.insert(key, *it);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

AccountChoice account_choice(const ServerRecord& record) {
    if (record.extra.isEmpty()) return {};
    if (inherits(record, kAccount)) return {AccountSource::Group, {}};
    const auto it = record.extra.constFind(extra_keys::kCredential);
    if (it != record.extra.cend() && !it->isEmpty()) return {AccountSource::Named, *it};
    return {};
}

void set_account_choice(ServerRecord& record, const AccountChoice& choice) {
    record.extra.remove(extra_keys::kCredential);
    set_inherited_part(record, kAccount, choice.source == AccountSource::Group);
    if (choice.source == AccountSource::Named) record.extra.insert(extra_keys::kCredential, choice.credential);
}

bool inherits_gateway(const ServerRecord& record) { return inherits(record, kGatewayPart); }

void set_inherits_gateway(ServerRecord& record, bool inherit) { set_inherited_part(record, kGatewayPart, inherit); }

QString group_credential(const InventorySettings& settings, const QString& group) {
    const auto it = settings.groups.constFind(group);
    return it == settings.groups.cend() ? QString() : it->value(extra_keys::kCredential);
}

void set_group_credential(InventorySettings& settings, const QString& group, const QString& name) {
    ExtraFields& fields = settings.groups[group];
    if (name.isEmpty()) fields.remove(extra_keys::kCredential);
    else fields.insert(extra_keys::kCredential, name);
    if (fields.isEmpty()) settings.groups.remove(group);
}

CredentialIndex::CredentialIndex(const InventorySettings& settings) : settings_(settings) {
    by_name_.reserve(settings.credentials.size());
    for (qsizetype i = 0; i < settings.credentials.size(); ++i) {
        by_name_.insert(folded(settings.credentials[i].name), i);
        as_written_.insert(settings.credentials[i].name, i);
    }
}

const Credential* CredentialIndex::find(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    // Most references are written as the name is: found without folding.
    if (const auto exact = as_written_.constFind(name); exact != as_written_.cend())
        return &settings_.credentials[*exact];
    const auto it = by_name_.constFind(folded(name));
    return it == by_name_.cend() ? nullptr : &settings_.credentials[*it];
}

const Credential* effective_credential(const ServerRecord& record, const CredentialIndex& index,
                                       const InventorySettings& settings) {
    const AccountChoice choice = account_choice(record);
    switch (choice.source) {
    case AccountSource::Own: return nullptr;
    case AccountSource::Named: return index.find(choice.credential);
    case AccountSource::Group: break;
    }
    if (const Credential* c = index.find(group_credential(settings, record.group))) return c;
    return index.find(group_credential(settings, words::kDefaultGroup));
}

QString gateway_group(const QString& group, const InventorySettings& settings) {
    for (const QString& g : {group, words::kDefaultGroup}) {
        const auto it = settings.groups.constFind(g);
        if (it != settings.groups.cend() && !it->value(extra_keys::kGateway).isEmpty()) return g;
    }
    return {};
}

bool resolve(ServerRecord& record, const CredentialIndex& index, const InventorySettings& settings) {
    if (!has_sources(record)) return false;
    const bool account = resolve_account(record, index, settings);
    return resolve_gateway(record, settings) || account;
}

bool resolve(ServerRecord& record, const InventorySettings& settings) {
    return resolve(record, CredentialIndex(settings), settings);
}

namespace {

// Records with the same sources and group resolve alike: each such kind is
// resolved once, on a record of its own, and every record compared with it.
struct SourceKind {
    QString credential, inherit, group;
    friend bool operator==(const SourceKind&, const SourceKind&) = default;
    friend size_t qHash(const SourceKind& k, size_t seed) { return qHashMulti(seed, k.credential, k.inherit, k.group); }
};

// `gateway`: the kind inherits its gateway, whose keys are compared too.
bool agrees(const ServerRecord& record, const ServerRecord& resolved, bool gateway) {
    if (record.username != resolved.username || record.password != resolved.password ||
        record.password_in_store != resolved.password_in_store)
        return false;
    if (!gateway) return true;
    for (const QString& key : gateway_keys())
        if (record.extra.value(key) != resolved.extra.value(key)) return false;
    return true;
}

}  // namespace

QList<qsizetype> unresolved(const QList<ServerRecord>& records, const InventorySettings& settings) {
    QList<qsizetype> out;
    const CredentialIndex index(settings);
    QHash<SourceKind, ServerRecord> kinds;
    for (qsizetype i = 0; i < records.size(); ++i) {
        const ServerRecord& r = records[i];
        if (!has_sources(r)) continue;
        const QString inherit = r.extra.value(extra_keys::kInherit);
        const SourceKind kind{r.extra.value(extra_keys::kCredential), inherit, inherit.isEmpty() ? QString() : r.group};
        auto it = kinds.find(kind);
        if (it == kinds.end()) {
            ServerRecord resolved = r;
            resolve(resolved, index, settings);
            it = kinds.insert(kind, std::move(resolved));
        }
        // A record whose own fields differ from its kind's (a missing
        // credential leaves each its own) is resolved on its own.
        if (agrees(r, *it, !inherit.isEmpty() && inherits_gateway(r))) continue;
        ServerRecord copy = r;
        if (resolve(copy, index, settings)) out.append(i);
    }
    return out;
}

qsizetype resolve_all(QList<ServerRecord>& records, const InventorySettings& settings) {
    const QList<qsizetype> changing = unresolved(records, settings);
    const CredentialIndex index(settings);
    for (qsizetype i : changing) resolve(records[i], index, settings);
    return changing.size();
}

ServerRecord credential_secret(const Credential& c) {
    ServerRecord secret;
    secret.ip = QStringLiteral("凭据");
    secret.port = c.name;
    secret.password = c.password;
    secret.password_in_store = c.password_in_store;
    secret.status = words::kNotProbed;
    return secret;
}

QList<qsizetype> users_per_credential(const QList<ServerRecord>& records, const InventorySettings& settings) {
    QList<qsizetype> counts(settings.credentials.size(), 0);
    const CredentialIndex index(settings);
    for (const ServerRecord& r : records) {
        if (!has_sources(r)) continue;
        if (const Credential* c = effective_credential(r, index, settings)) ++counts[c - settings.credentials.data()];
    }
    return counts;
}

QList<qsizetype> users_of(const QList<ServerRecord>& records, const InventorySettings& settings, const QString& name) {
    QList<qsizetype> out;
    const CredentialIndex index(settings);
    const Credential* wanted = index.find(name);
    if (!wanted) return out;
    for (qsizetype i = 0; i < records.size(); ++i)
        if (has_sources(records[i]) && effective_credential(records[i], index, settings) == wanted) out.append(i);
    return out;
}

QString name_refusal(const InventorySettings& settings, const QString& name, const QString& renaming) {
    if (name.isEmpty() || name.size() > 64)
        return QCoreApplication::translate("Credentials", "凭据名称须为 1 到 64 个字符");
    if (name.contains(u'|') || name.contains(u'\n') || name.contains(u'\r') || name.contains(QChar(0x2028)))
        return QCoreApplication::translate("Credentials", "凭据名称不能包含“|”或换行");
    const Credential* same = settings.credential(name);
    if (same && (renaming.isEmpty() || same->name.compare(renaming, Qt::CaseInsensitive) != 0))
        return QCoreApplication::translate("Credentials", "已有名为“%1”的凭据").arg(same->name);
    return {};
}

void rename(InventorySettings& settings, QList<ServerRecord>& records, const QString& from, const QString& to) {
    for (Credential& c : settings.credentials)
        if (c.name.compare(from, Qt::CaseInsensitive) == 0) c.name = to;
    for (ExtraFields& fields : settings.groups) {
        const auto it = fields.find(extra_keys::kCredential);
        if (it != fields.end() && it->compare(from, Qt::CaseInsensitive) == 0) *it = to;
    }
    for (ServerRecord& r : records) {
        const AccountChoice choice = account_choice(r);
        if (choice.source == AccountSource::Named && choice.credential.compare(from, Qt::CaseInsensitive) == 0)
            r.extra.insert(extra_keys::kCredential, to);
    }
}

void remove(InventorySettings& settings, QList<ServerRecord>& records, const QString& name,
            const Replacement& replacement) {
    const auto is_it = [&name](const QString& n) { return n.compare(name, Qt::CaseInsensitive) == 0; };
    settings.credentials.removeIf([&](const Credential& c) { return is_it(c.name); });
    const QString instead = replacement.kind == Replacement::Credential ? replacement.credential : QString();
    for (const QString& group : settings.groups.keys())
        if (is_it(group_credential(settings, group))) set_group_credential(settings, group, instead);
    for (ServerRecord& r : records) {
        const AccountChoice choice = account_choice(r);
        if (choice.source != AccountSource::Named || !is_it(choice.credential)) continue;
        switch (replacement.kind) {
        case Replacement::Credential: set_account_choice(r, {AccountSource::Named, instead}); break;
        case Replacement::Group: set_account_choice(r, {AccountSource::Group, {}}); break;
        case Replacement::None:
            // The account stays the server's own; the password went with
            // the credential.
            set_account_choice(r, {});
            r.password.clear();
            r.password_in_store = false;
            break;
        }
    }
    resolve_all(records, settings);
}

QList<qsizetype> drop_dangling(QList<ServerRecord>& records, InventorySettings& settings, QStringList* groups) {
    const CredentialIndex index(settings);
    QStringList dangling_groups;
    for (auto it = settings.groups.cbegin(); it != settings.groups.cend(); ++it) {
        const QString name = it->value(extra_keys::kCredential);
        if (!name.isEmpty() && !index.find(name)) dangling_groups.append(it.key());
    }
    QList<qsizetype> changed;
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (!has_sources(records[i])) continue;
        const AccountChoice choice = account_choice(records[i]);
        if (choice.source == AccountSource::Named && !index.find(choice.credential)) changed.append(i);
    }
    for (qsizetype i : changed) set_account_choice(records[i], {});
    for (const QString& g : dangling_groups) set_group_credential(settings, g, {});
    if (groups) *groups = dangling_groups;
    return changed;
}

}  // namespace credentials
