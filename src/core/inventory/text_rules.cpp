#include "core/inventory/text_rules.h"

#include "core/inventory/address.h"

namespace text_rules {

QString trim(const QString& text) { return text.trimmed(); }

bool is_valid_address(const QString& text) {
    const std::optional<address::Parsed> parsed = address::parse(text);
    return parsed && parsed->port.isEmpty();
}

bool is_valid_port(const QString& text) { return address::is_valid_port(text); }

QString uncarriable_text_error(const QStringList& fields, const QString& group) {
    for (const QString& f : fields) {
        if (f.contains(u'|')) return pipe_not_allowed_text();
    }
    if (group.contains(u'|')) return pipe_not_allowed_text();
    if (group.contains(u',')) return comma_not_allowed_text();
    return {};
}

}  // namespace text_rules
