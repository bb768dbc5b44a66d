#pragma once
// The Remote Desktop connection file handed to the client.
#include <QByteArray>
#include <QString>

namespace sessions {

int _get_res_width(const QString& choice);
int _get_res_height(const QString& choice);
int screen_mode(const QString& choice);

// Names the first value that holds a line break or another control
// character (it would add or cut a line of the file), or gives an empty text
// when all can be written.
QString line_break_error(const QString& ip, const QString& port, const QString& username);

// UTF-16 LE with the mark FF FE, CR LF after every line. The password is
// never part of it. With local_disks the session also sees the local drives.
QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username,
                          const QString& resolution_choice, bool local_disks);

}  // namespace sessions
