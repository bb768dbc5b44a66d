#pragma once
// How a server's session opens: its display, monitors, scale, what of this
// machine it sees (clipboard, drives, printers, sound), an administrative
// session, the colour depth and client arguments the program does not model.
// Each is set on the server, else taken from its group, else from the
// default group, else the client's default. Kept in a record's (or a
// group's) extra fields under the keys below; these functions are their only
// readers and writers.
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

namespace extra_keys {
inline const QString kDisplay = QStringLiteral("display");  // full, fit, or WIDTHxHEIGHT
inline const QString kMultimon = QStringLiteral("multimon");
inline const QString kScale = QStringLiteral("scale");  // 100, 125, 150, 200
inline const QString kClipboard = QStringLiteral("clipboard");
inline const QString kDrives = QStringLiteral("drives");  // none, all, or a folder
inline const QString kPrinters = QStringLiteral("printers");
inline const QString kAudio = QStringLiteral("audio");  // here, server, off
inline const QString kAdmin = QStringLiteral("admin");
inline const QString kColourDepth = QStringLiteral("bpp");  // 8, 15, 16, 24, 32
inline const QString kClientArguments = QStringLiteral("client_args");
}  // namespace extra_keys

namespace sessions {

enum class Display { FullScreen, Fixed, FitWindow };
enum class Drives { None, All, Folder };
enum class Audio { Here, Server, Off };

// Each field unset: taken from the next in the chain.
struct SessionSettings {
    std::optional<Display> display;
    int width = 0, height = 0;  // Display::Fixed
    std::optional<bool> multimon;
    std::optional<int> scale;
    std::optional<bool> clipboard;
    std::optional<Drives> drives;
    QString folder;  // Drives::Folder
    std::optional<bool> printers;
    std::optional<Audio> audio;
    std::optional<bool> admin;
    std::optional<int> colour_depth;
    std::optional<QStringList> client_arguments;
    friend bool operator==(const SessionSettings&, const SessionSettings&) = default;
};

// Read from the fields; a value that is none of the key's is left unset and
// named in `bad` ("key=value").
SessionSettings session_settings_of(const ExtraFields& fields, QStringList* bad = nullptr);
// The settings of `fields` as one text (a JSON object of their keys), empty
// when there are none: how the shared inventory keeps them in one column.
QString settings_text(const ExtraFields& fields);
// Its settings into `fields`; anything that is no text of a settings key is
// left out.
void read_settings_text(QStringView text, ExtraFields& fields);

// Why the settings in `fields` cannot be kept, in the user's words (the
// refused argument named), or an empty text.
QString settings_refusal(const ExtraFields& fields);
// Leaves out of `fields` every value session_settings_of() would name as
// bad (a refused client argument alone, the others kept); the bad ones.
QStringList drop_bad_settings(ExtraFields& fields);
// Every key of the settings replaced by what is set.
void set_session_settings(ExtraFields& fields, const SessionSettings& settings);
// What is set in `first`, else in `then`.
SessionSettings overlaid(const SessionSettings& first, const SessionSettings& then);

// The server's own settings, else its group's, else the default group's.
SessionSettings effective_session_settings(const ServerRecord& record, const InventorySettings& settings);
// A server that is not in the inventory (a quick connect to a new one): the
// default group's.
SessionSettings default_session_settings(const InventorySettings& settings);
// What a launch opens with when nothing in the chain sets the display: full
// screen, as the program always did. A window sized to the screen takes
// `available` (the screen's area without its panels) when it has no size.
SessionSettings launch_settings(SessionSettings settings, int available_width, int available_height);

// The settings a connection file sets, by its lines' names (lower case) and
// values. A value that is the client's own default is left unset, so that the
// server keeps following its group there.
SessionSettings session_settings_of_rdp(const QMap<QString, QString>& lines);

// An argument of 其他参数 that could run a program or hand over a password
// is refused: the reason, or empty.
QString refused_argument(const QString& argument);

// The FreeRDP arguments for the settings (the client's own defaults for
// what is unset).
QStringList freerdp_settings_arguments(const SessionSettings& settings);
// The connection file's lines for them, "name:type:value".
QStringList rdp_settings_lines(const SessionSettings& settings);

}  // namespace sessions
