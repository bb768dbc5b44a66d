/*
 * Turns an address, port, account and display choice into the bytes of a connection file.
 * build_rdp_file puts the texts into their lines as they are, so line_break_error has to pass them
 * first; the launch worker does that before it builds and writes anything. The display choice
 * never reaches the file as text: it only selects a screen mode and a width and height. Nothing
 * here keeps state or touches the disk.
 */
#include "core/sessions/rdp_file.h"

#include <QCoreApplication>
#include <QStringList>

namespace sessions {

namespace {
// Compared as exact text by screen_mode and build_rdp_file: a choice spelled in another way counts
// as windowed.
const QString kFullScreen = QStringLiteral("全屏幕");

// Any control character (NUL and the separators U+001C-U+001E included) or
// Unicode line break could end or cut a line for some reader of the file.
bool has_line_break(const QString& text) {
    for (QChar c : text) {
        // The first test covers tab, CR and LF too.
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x85 || u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}
}  // namespace

// Matches the whole text and gives 0 for a choice it does not list. A new size has to be added to
// _get_res_height as well, or the file gets a width with a height of 0.
int _get_res_width(const QString& choice) {
    if (choice == QStringLiteral("800x600")) return 800;
    if (choice == QStringLiteral("1024x768")) return 1024;
    if (choice == QStringLiteral("1920x1080")) return 1920;
    return 0;
}

int _get_res_height(const QString& choice) {
    if (choice == QStringLiteral("800x600")) return 600;
    if (choice == QStringLiteral("1024x768")) return 768;
    if (choice == QStringLiteral("1920x1080")) return 1080;
    return 0;
}

// In the file format 2 is full screen and 1 a window.
int screen_mode(const QString& choice) { return choice == kFullScreen ? 2 : 1; }

// Checks in a fixed order and reports one value at a time: with a bad port and a bad account, only
// the port is named. Empty values pass.
QString line_break_error(const QString& ip, const QString& port, const QString& username) {
    if (has_line_break(ip)) return QCoreApplication::translate("RdpFile", "地址中含有换行符或控制字符");
    if (has_line_break(port)) return QCoreApplication::translate("RdpFile", "端口中含有换行符或控制字符");
    if (has_line_break(username)) return QCoreApplication::translate("RdpFile", "账号中含有换行符或控制字符");
    return {};
}

QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username,
                          const QString& choice, bool local_disks) {
    const bool full = choice == kFullScreen;
    // "1024x768" gives mode 1 with 1024 and 768; full screen gives mode 2 with 0 and 0.
    const int width = full ? 0 : _get_res_width(choice);
    const int height = full ? 0 : _get_res_height(choice);
    // The address, port and account are joined with + and not with arg(), so a %1 inside them
    // stays as typed.
    const QStringList lines = {
        QStringLiteral("screen mode id:i:%1").arg(screen_mode(choice)),
        QStringLiteral("use multimon:i:0"),
        QStringLiteral("desktopwidth:i:%1").arg(width),
        QStringLiteral("desktopheight:i:%1").arg(height),
        QStringLiteral("session bpp:i:32"),
        QStringLiteral("winposstr:s:0,1,0,0,800,600"),
        QStringLiteral("compression:i:1"),
        QStringLiteral("keyboardhook:i:2"),
        QStringLiteral("audiocapturemode:i:0"),
        QStringLiteral("videoplaybackmode:i:1"),
        QStringLiteral("connection type:i:7"),
        QStringLiteral("networkautodetect:i:1"),
        QStringLiteral("bandwidthautodetect:i:1"),
        QStringLiteral("displayconnectionbar:i:1"),
        QStringLiteral("enableworkspacereconnect:i:0"),
        QStringLiteral("disable wallpaper:i:0"),
        QStringLiteral("allow font smoothing:i:0"),
        QStringLiteral("allow desktop composition:i:0"),
        QStringLiteral("disable full window drag:i:1"),
        QStringLiteral("disable menu anims:i:1"),
        QStringLiteral("disable themes:i:0"),
        QStringLiteral("disable cursor setting:i:0"),
        QStringLiteral("bitmapcachepersistenable:i:1"),
        QStringLiteral("full address:s:") + ip + u':' + port,
        QStringLiteral("audiomode:i:0"),
        QStringLiteral("redirectprinters:i:0"),
        QStringLiteral("redirectcomports:i:0"),
        QStringLiteral("redirectsmartcards:i:0"),
        QStringLiteral("redirectclipboard:i:1"),
        QStringLiteral("redirectposdevices:i:0"),
        QStringLiteral("autoreconnection enabled:i:1"),
        QStringLiteral("authentication level:i:2"),
        QStringLiteral("prompt for credentials:i:0"),
        QStringLiteral("negotiate security layer:i:1"),
        QStringLiteral("remoteapplicationmode:i:0"),
        QStringLiteral("alternate shell:s:"),
        QStringLiteral("shell working directory:s:"),
        QStringLiteral("gatewayhostname:s:"),
        QStringLiteral("gatewayusagemethod:i:4"),
        QStringLiteral("gatewaycredentialssource:i:4"),
        QStringLiteral("gatewayprofileusagemethod:i:0"),
        QStringLiteral("promptcredentialonce:i:1"),
        QStringLiteral("use redirection server name:i:0"),
        QStringLiteral("rdgiskdcproxy:i:0"),
        QStringLiteral("kdcproxyname:s:"),
        QStringLiteral("username:s:") + username,
    };
    QString text;
    // The last line gets its line end too, which lets the drives line below follow directly.
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    if (local_disks) text += QStringLiteral("drivestoredirect:s:*\r\n");
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        // One UTF-16 unit at a time, low byte first on a machine of either byte order: U+5168
        // becomes 68 51. A character beyond U+FFFF is two units in the string and is written as
        // both, in order.
        const char16_t u = c.unicode();
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    }
    return out;
}

}  // namespace sessions
