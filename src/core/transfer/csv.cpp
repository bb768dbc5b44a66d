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
    const qsizetype n = text.size();
    qsizetype line = 1;
    qsizetype i = 0;
    Row current{1, {}};
    while (i <= n) {
        // One field: unquoted, a slice of the text up to the separator or
        // the line's end; quoted, the pieces between doubled quotes.
        QString field;
        if (i < n && text[i] == u'"') {
            const qsizetype opened_at = current.line;
            ++i;
            for (;;) {
                const qsizetype quote = text.indexOf(u'"', i);
                if (quote < 0) return opened_at;
                const QStringView piece = text.sliced(i, quote - i);
                line += piece.count(u'\n');
                field += piece;
                i = quote + 1;
                if (i < n && text[i] == u'"') {
                    field += u'"';
                    ++i;
                    continue;
                }
                break;
            }
            // Anything after the closing quote up to the separator is kept,
            // as spreadsheets do.
            while (i < n && text[i] != separator && text[i] != u'\r' && text[i] != u'\n') field += text[i++];
        } else {
            const qsizetype from = i;
            while (i < n && text[i] != separator && text[i] != u'\r' && text[i] != u'\n') ++i;
            field = text.sliced(from, i - from).toString();
        }
        current.fields.append(std::move(field));
        if (i < n && text[i] == separator) {
            ++i;
            continue;
        }
        // The line's end, or the text's.
        if (i < n && text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        ++i;
        ++line;
        // A blank line is no row.
        const bool blank = current.fields.size() == 1 && current.fields.first().isEmpty();
        if (!blank && !row(std::move(current))) return 0;
        current = Row{line, {}};
    }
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
