#include "core/inventory/server_search.h"

#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/inventory/text_rules.h"

namespace {
constexpr char16_t kFullWidthZero = 0xFF10;
constexpr char16_t kFullWidthNine = 0xFF19;

bool has_full_width_digit(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= kFullWidthZero && c.unicode() <= kFullWidthNine) return true;
    }
    return false;
}
}  // namespace

ServerSearch::ServerSearch(const QString& typed) : needle_(fold_digits(text_rules::trim(typed))) {
    // Text equal to both its lower and upper form has no cased letter: "10.2" qualifies, while
    // "a1" differs from "A1" and stays case-insensitive.
    if (needle_.toLower() == needle_ && needle_.toUpper() == needle_) case_ = Qt::CaseSensitive;
}

QString ServerSearch::fold_digits(const QString& text) {
    if (!has_full_width_digit(text)) return text;
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= kFullWidthZero && c.unicode() <= kFullWidthNine)
            c = QChar(u'0' + (c.unicode() - kFullWidthZero));
    }
    return out;
}

bool ServerSearch::in(const QString& field) const {
    // Most fields hold no full-width digit: they are searched as they are,
    // without a copy.
    if (field.contains(needle_, case_)) return true;
    // The needle is already folded, so full-width digits in the field must be folded too before
    // they can equal it.
    return has_full_width_digit(field) && fold_digits(field).contains(needle_, case_);
}

ServerSearch::ServerSearch(const QString& typed, const InventorySettings& settings) : ServerSearch(typed) {
    if (needle_.isEmpty()) return;
    for (const Credential& c : settings.credentials)
        if (in(c.name)) credentials_.insert(c.name.toCaseFolded());
    if (credentials_.isEmpty()) return;
    for (auto it = settings.groups.cbegin(); it != settings.groups.cend(); ++it) {
        const QString name = it->value(extra_keys::kCredential);
        if (name.isEmpty()) continue;
        with_credential_.insert(it.key());
        if (credentials_.contains(name.toCaseFolded())) groups_.insert(it.key());
    }
}

bool ServerSearch::by_credential(const ServerRecord& r) const {
    const credentials::AccountChoice choice = credentials::account_choice(r);
    switch (choice.source) {
    case credentials::AccountSource::Own: return false;
    case credentials::AccountSource::Named: return credentials_.contains(choice.credential.toCaseFolded());
    case credentials::AccountSource::Group: break;
    }
    // The group's own credential, else the default group's.
    return groups_.contains(with_credential_.contains(r.group) ? r.group : words::kDefaultGroup);
}

bool ServerSearch::matches(const ServerRecord& r) const {
    if (needle_.isEmpty() || in(r.ip) || in(r.port) || in(r.username) || in(r.remark) || in(r.group)) return true;
    if (r.extra.isEmpty()) return false;
    // A server is found by its gateway's address, and its credential's name.
    return in(r.extra.value(extra_keys::kGateway)) || (!credentials_.isEmpty() && by_credential(r));
}
