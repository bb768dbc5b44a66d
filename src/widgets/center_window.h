#pragma once
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

// Places a top-level window in the middle of the screen's available area, at
// the given size or, when width and height are not both given, at its own,
// cut to that area. Never fails towards the caller: any problem leaves the
// window as it was.
void center_window(QWidget* window, std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt);

// Asks for `wanted` with at least `minimum`, each cut to the screen's
// available area, so that a high scale factor never makes a window larger
// than the screen.
void fit_to_screen(QWidget* window, QSize wanted, QSize minimum);

// Holds `content` in `window`'s layout at the size the content asks for,
// and scrolls it only when the screen is smaller than that: a dialog that
// grows with what it shows still fits a small screen at a high scale.
void scroll_when_too_large(QWidget* window, QWidget* content);

namespace centering {
// The "WIDTHxHEIGHT+X+Y" text of a window's geometry, or an empty text for a
// window whose size is not settled yet (never shown and never resized).
QString geometry_text(const QWidget* window);
// Width and height read from such a text; nothing when it does not parse.
std::optional<QSize> parse_geometry_size(const QString& text);
// Rounded down towards minus infinity, also when the window is larger.
int centred_offset(int screen_extent, int window_extent);
}  // namespace centering
