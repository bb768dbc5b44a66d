#include "core/sessions/rdp_file.h"

#include <QCoreApplication>
#include <QStringList>

#include "core/inventory/address.h"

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

Resolution resolution_of(const QString& choice) {
    if (choice == kFullScreen) return {0, 0, true};
    if (choice == QStringLiteral("800x600")) return {800, 600};
    if (choice == QStringLiteral("1024x768")) return {1024, 768};
    if (choice == QStringLiteral("1920x1080")) return {1920, 1080};
    return {};
}

int _get_res_width(const QString& choice) { return resolution_of(choice).width; }
int _get_res_height(const QString& choice) { return resolution_of(choice).height; }
int screen_mode(const QString& choice) { return resolution_of(choice).full_screen ? 2 : 1; }

// Checks in a fixed order and reports one value at a time: with a bad port and a bad account, only
// the port is named. Empty values pass.
QString line_break_error(const QString& ip, const QString& port, const QString& username) {
    if (has_line_break(ip)) return QCoreApplication::translate("RdpFile", "地址中含有换行符或控制字符");
    if (has_line_break(port)) return QCoreApplication::translate("RdpFile", "端口中含有换行符或控制字符");
    if (has_line_break(username)) return QCoreApplication::translate("RdpFile", "账号中含有换行符或控制字符");
    return {};
}

namespace {

// Every connection file has these lines here, in this order.
const char* const kAfterSize[] = {
    "session bpp:i:32",
    "winposstr:s:0,1,0,0,800,600",
    "compression:i:1",
    "keyboardhook:i:2",
    "audiocapturemode:i:0",
    "videoplaybackmode:i:1",
    "connection type:i:7",
    "networkautodetect:i:1",
    "bandwidthautodetect:i:1",
    "displayconnectionbar:i:1",
    "enableworkspacereconnect:i:0",
    "disable wallpaper:i:0",
    "allow font smoothing:i:0",
    "allow desktop composition:i:0",
    "disable full window drag:i:1",
    "disable menu anims:i:1",
    "disable themes:i:0",
    "disable cursor setting:i:0",
    "bitmapcachepersistenable:i:1",
};

// Every connection file has these lines here, in this order.
const char* const kAfterAddress[] = {
    "audiomode:i:0",
    "redirectprinters:i:0",
    "redirectcomports:i:0",
    "redirectsmartcards:i:0",
    "redirectclipboard:i:1",
    "redirectposdevices:i:0",
    "autoreconnection enabled:i:1",
    "authentication level:i:2",
    "prompt for credentials:i:0",
    "negotiate security layer:i:1",
    "remoteapplicationmode:i:0",
    "alternate shell:s:",
    "shell working directory:s:",
};

// After the gateway's lines.
const char* const kAfterGateway[] = {
    "use redirection server name:i:0",
    "rdgiskdcproxy:i:0",
    "kdcproxyname:s:",
};

// UTF-16, little-endian, behind its byte-order mark: what mstsc reads.
QByteArray utf16_file(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    out.reserve(2 + 2 * text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(static_cast<char>(u & 0xFF));
        out.append(static_cast<char>(u >> 8));
    }
    return out;
}

// mstsc's gateway settings: always through it, or (bypass) only for
// addresses that are not local; its credentials the server's
// (promptcredentialonce) or its own, from the credential store.
QStringList gateway_lines(const GatewaySettings& g) {
    if (!g.enabled())
        return {QStringLiteral("gatewayhostname:s:"), QStringLiteral("gatewayusagemethod:i:4"),
                QStringLiteral("gatewaycredentialssource:i:4"), QStringLiteral("gatewayprofileusagemethod:i:0"),
                QStringLiteral("promptcredentialonce:i:1")};
    // A gateway on its usual port is named without one, as mstsc writes it.
    const QString host = g.port.isEmpty() ? address::network_host(g.host) : address::with_port(g.host, g.port);
    return {QStringLiteral("gatewayhostname:s:") + host,
            QStringLiteral("gatewayusagemethod:i:%1").arg(g.bypass_local ? 2 : 1),
            QStringLiteral("gatewaycredentialssource:i:0"), QStringLiteral("gatewayprofileusagemethod:i:1"),
            QStringLiteral("promptcredentialonce:i:%1").arg(g.own_credentials ? 0 : 1)};
}

}  // namespace

QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username,
                          const QString& resolution_choice, bool local_disks) {
    return build_rdp_file(ip, port, username, resolution_of(resolution_choice), local_disks);
}

QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username, const Resolution& resolution,
                          bool local_disks, const GatewaySettings& gateway) {
    const bool full = resolution.full_screen;
    QStringList lines = {
        QStringLiteral("screen mode id:i:%1").arg(full ? 2 : 1),
        QStringLiteral("use multimon:i:0"),
        QStringLiteral("desktopwidth:i:%1").arg(full ? 0 : resolution.width),
        QStringLiteral("desktopheight:i:%1").arg(full ? 0 : resolution.height),
    };
    for (const char* line : kAfterSize) lines << QString::fromLatin1(line);
    lines << QStringLiteral("full address:s:") + address::with_port(ip, port);
    for (const char* line : kAfterAddress) lines << QString::fromLatin1(line);
    lines << gateway_lines(gateway);
    for (const char* line : kAfterGateway) lines << QString::fromLatin1(line);
    lines << QStringLiteral("username:s:") + username;
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    if (local_disks) text += QStringLiteral("drivestoredirect:s:*\r\n");
    return utf16_file(text);
}

SessionSettings settings_of(const Resolution& resolution, bool local_disks) {
    SessionSettings s;
    if (resolution.full_screen) {
        s.display = Display::FullScreen;
    } else if (resolution.width > 0) {
        s.display = Display::Fixed;
        s.width = resolution.width;
        s.height = resolution.height;
    }
    if (local_disks) s.drives = Drives::All;
    return s;
}

QByteArray build_rdp_file(const QString& ip, const QString& port, const QString& username,
                          const SessionSettings& settings, const GatewaySettings& gateway) {
    Resolution size;
    if (settings.display == Display::FullScreen) size.full_screen = true;
    else if (settings.display) size = {settings.width, settings.height};
    SessionSettings rest = settings;
    rest.display.reset();
    rest.drives.reset();
    QByteArray base = build_rdp_file(ip, port, username, size, settings.drives == Drives::All, gateway);
    QStringList extra = rdp_settings_lines(rest);
    if (settings.display == Display::FitWindow) extra << QStringLiteral("dynamic resolution:i:1");
    if (settings.drives == Drives::Folder) extra << QStringLiteral("drivestoredirect:s:") + settings.folder;
    if (extra.isEmpty()) return base;
    // Back to text, each set line in the place of the file's own.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(base.constData() + 2), (base.size() - 2) / 2);
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : extra) {
        const QString name = line.left(line.indexOf(u':', line.indexOf(u':') + 1) + 1);
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&name](const QString& l) { return l.startsWith(name); });
        if (it != lines.end()) *it = line;
        else lines << line;
    }
    QString out;
    for (const QString& line : lines) out += line + QStringLiteral("\r\n");
    return utf16_file(out);
}

}  // namespace sessions
