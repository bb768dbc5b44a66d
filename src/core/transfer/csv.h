#pragma once
// Comma-separated values as spreadsheets read and write them (RFC 4180:
// fields in double quotes may hold the separator, quotes doubled and line
// breaks), with a comma, a semicolon or a tab between fields.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace csv {

// The separator of the heading line: the one of comma, semicolon and tab
// that occurs most often outside quotes (a comma when none does).
QChar guess_separator(QStringView text);

struct Row {
    qsizetype line = 0;  // where it starts, from 1
    QStringList fields;
};

// Calls `row` for each row in order; stops early when it returns false.
// Returns 0, or the line where a row starts that the text ends inside a
// quoted field of (that row is not handed over).
qsizetype parse(QStringView text, QChar separator, const std::function<bool(Row&&)>& row);

// One field as written: quoted when it holds the separator, a quote or a
// line break. A field that a spreadsheet would run as a formula (starting
// with =, +, - or @, or such a value already behind an apostrophe) gets a
// leading apostrophe first; the import takes one off.
QString field(const QString& value, QChar separator = u',');

}  // namespace csv
