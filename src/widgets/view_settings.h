#pragma once
// How the user left the view, kept per user across starts in an INI file of
// the user's configuration folder (never in the inventory file): the table's
// column widths and the column it is sorted by. A missing, unreadable or odd
// file gives the defaults.
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QAbstractButton;
class QButtonGroup;
class QTableView;

namespace view_settings {

// The per-user file: Corlith/RemoteManager.ini in the configuration folder.
QString default_file();

// Six widths, each a sensible number of pixels, or nothing.
std::optional<QList<int>> read_column_widths(const QString& file);
// False with the reason when the file could not be written.
bool write_column_widths(const QString& file, const QList<int>& widths, QString* error = nullptr);

// The column and order the table was sorted by, or nothing for file order.
std::optional<std::pair<int, Qt::SortOrder>> read_sort(const QString& file);
bool write_sort(const QString& file, std::optional<std::pair<int, Qt::SortOrder>> sort);

// Gives the view the widths and the sort kept in `file`, then keeps them
// there whenever the user changes them (widths once the dragging has stopped
// for a moment).
void remember_view(QTableView* view, const QString& file);

// The quick-connect pane's choices for a connection (the resolution's
// buttons by their "choice" property, the local-disk box): given back from
// `file`, and kept there whenever they change.
void remember_pane_choices(QButtonGroup* resolutions, QAbstractButton* local_disks, const QString& file);

}  // namespace view_settings
