#include "core/transfer/csv.h"

namespace csv {

QChar guess_separator(QStringView text) {
    qsizetype commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == u'"') quoted = !quoted;
        if (quoted) continue;
        if (c == u'\n' || c == u'\r') break;
        if (c == u',') ++commas;
        else if (c == u';') ++semicolons;
        else if (c == u'\t') ++tabs;
    }
    if (tabs > commas && tabs >= semicolons) return u'\t';
    if (semicolons > commas) return u';';
    return u',';
}

qsizetype parse(QStringView text, QChar separator, const std::function<bool(Row&&)>& row) {
    Row current{1, {}};
    QString field;
    bool quoted = false;      // inside a quoted field
    bool was_quoted = false;  // the field began with a quote
    qsizetype line = 1;
    const qsizetype n = text.size();
    auto end_row = [&]() -> bool {
        current.fields.append(std::move(field));
        field.clear();
        was_quoted = false;
        // A blank line is no row.
        const bool blank = current.fields.size() == 1 && current.fields.first().isEmpty();
        bool go_on = true;
        if (!blank) go_on = row(std::move(current));
        current = Row{line, {}};
        return go_on;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') ++line;
                field.append(c);
            }
            continue;
        }
        if (c == u'"' && field.isEmpty() && !was_quoted) {
            quoted = was_quoted = true;
        } else if (c == separator) {
            current.fields.append(std::move(field));
            field.clear();
            was_quoted = false;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
            ++line;
            if (!end_row()) return 0;
        } else {
            field.append(c);
        }
    }
    if (quoted) return current.line;
    if (!field.isEmpty() || !current.fields.isEmpty()) end_row();
    return 0;
}

QString field(const QString& value, QChar separator) {
    QString out = value;
    auto formula = [](QChar c) { return c == u'=' || c == u'+' || c == u'-' || c == u'@'; };
    // A value that already looks protected is protected once more, so that
    // reading it back takes off exactly what was added.
    if (!out.isEmpty() && (formula(out[0]) || (out.size() > 1 && out[0] == u'\'' && formula(out[1]))))
        out.prepend(u'\'');
    if (out.contains(separator) || out.contains(u'"') || out.contains(u'\n') || out.contains(u'\r')) {
        out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

}  // namespace csv
