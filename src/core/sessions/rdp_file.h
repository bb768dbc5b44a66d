#pragma once
// The Remote Desktop connection file handed to the client.
#include <QByteArray>
#include <QString>

#include "core/inventory/gateway.h"
#include "core/sessions/session_settings.h"

namespace sessions {

// The session's desktop: full screen, or a window of this size (0 x 0 when
// the choice named none).
struct Resolution {
    int width = 0;
    int height = 0;
    bool full_screen = false;
    friend bool operator==(const Resolution&, const Resolution&) = default;
};
// The quick-connect pane's choices by their codes ("800x600", "全屏幕").
Resolution resolution_of(const QString& choice);

int _get_res_width(const QString& choice);
int _get_res_height(const QString& choice);
int screen_mode(const QString& choice);

// Names the first value that holds a line break or another control
// character (it would add or cut a line of the file), or gives an empty text
// when all can be written.
QString line_break_error(const QString& ip, const QString& port, const QString& username);

// UTF-16 LE with the mark FF FE, CR LF after every line. The password is
// never part of it. With local_disks the session also sees the local drives;
// with a gateway the client goes through it (its password is never part of
// the file either).
QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username, const Resolution& resolution,
                          bool local_disks, const GatewaySettings& gateway = {});
// The same with a session's settings (as launch_settings() gives them):
// each of its lines replaces the file's own, or is added after them.
QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username,
                          const SessionSettings& settings, const GatewaySettings& gateway = {});
// The settings of the pane's old choices.
SessionSettings settings_of(const Resolution& resolution, bool local_disks);
// The same for a choice of the pane, by its code.
QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username,
                          const QString& resolution_choice, bool local_disks);

}  // namespace sessions
