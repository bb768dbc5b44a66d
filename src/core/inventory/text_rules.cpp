#include "core/inventory/text_rules.h"

namespace text_rules {

QString trim(const QString& text) { return text.trimmed(); }

bool is_valid_address(const QString& text) {
    // Walk the text once instead of using a regular expression: Unicode
    // digits are the point here, and QRegularExpression's \d needs a flag.
    int groups = 0;
    int run = 0;
    for (QChar c : text) {
        if (c.category() == QChar::Number_DecimalDigit) {
            ++run;
        } else if (c == u'.') {
            if (run == 0) return false;
            ++groups;
            run = 0;
        } else {
            return false;
        }
    }
    return groups == 3 && run > 0;
}

bool is_valid_port(const QString& text) {
    if (text.isEmpty()) return false;
    // Surrogate pairs never pass: digits beyond the basic plane are not
    // worth a port number.
    for (QChar c : text) {
        if (c.digitValue() < 0) return false;
    }
    return true;
}

QString uncarriable_text_error(const QStringList& fields, const QString& group) {
    for (const QString& f : fields) {
        if (f.contains(u'|')) return pipe_not_allowed_text();
    }
    if (group.contains(u'|')) return pipe_not_allowed_text();
    if (group.contains(u',')) return comma_not_allowed_text();
    return {};
}

}  // namespace text_rules
