#pragma once
// How a status word looks in the table: a colour that reads on a light and
// on a dark palette, a small icon whose shape differs from status to status
// (so that colour is never the only sign), and a tooltip saying what it means.
#include <QColor>
#include <QIcon>
#include <QString>

namespace status_style {

// Nothing special (an invalid colour, a null icon, an empty text) for a
// word that is no status.
QColor colour(const QString& status, bool dark_palette);
QIcon icon(const QString& status, bool dark_palette);
QString tooltip(const QString& status);
// The status word in the interface's language (the file keeps its own word).
QString shown(const QString& status);

// Whether the application's palette is a dark one.
bool dark_palette();

}  // namespace status_style
