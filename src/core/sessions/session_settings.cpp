#include "core/sessions/session_settings.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace sessions {

namespace {

std::optional<bool> flag_of(const ExtraFields& f, const QString& key, QStringList* bad) {
    const auto it = f.constFind(key);
    if (it == f.cend()) return std::nullopt;
    if (*it == u"1") return true;
    if (*it == u"0") return false;
    if (bad) *bad << key + u'=' + *it;
    return std::nullopt;
}

std::optional<int> number_of(const ExtraFields& f, const QString& key, std::initializer_list<int> allowed,
                             QStringList* bad) {
    const auto it = f.constFind(key);
    if (it == f.cend()) return std::nullopt;
    bool ok = false;
    const int n = it->toInt(&ok);
    if (ok && std::find(allowed.begin(), allowed.end(), n) != allowed.end()) return n;
    if (bad) *bad << key + u'=' + *it;
    return std::nullopt;
}

void read_display(const ExtraFields& f, SessionSettings& s, QStringList* bad) {
    const auto it = f.constFind(extra_keys::kDisplay);
    if (it == f.cend()) return;
    if (*it == u"full") {
        s.display = Display::FullScreen;
    } else if (*it == u"fit") {
        s.display = Display::FitWindow;
    } else {
        const QStringList wh = it->split(u'x');
        bool w_ok = false, h_ok = false;
        const int w = wh.value(0).toInt(&w_ok), h = wh.value(1).toInt(&h_ok);
        if (wh.size() == 2 && w_ok && h_ok && w >= 200 && h >= 200 && w <= 8192 && h <= 8192) {
            s.display = Display::Fixed;
            s.width = w;
            s.height = h;
        } else if (bad) {
            *bad << extra_keys::kDisplay + u'=' + *it;
        }
    }
}

// FreeRDP takes a shared folder as "name,path": a comma would end the path,
// and a relative one would depend on where the client was started.
bool usable_folder(const QString& folder) {
    if (folder.isEmpty() || folder.contains(u',') || folder.contains(u'&') || folder.contains(u'|')) return false;
    for (QChar c : folder)
        if (c.unicode() < 0x20) return false;
    return folder.startsWith(u'/') || folder.startsWith(u'\\') || (folder.size() >= 3 && folder[1] == u':');
}

void read_sharing(const ExtraFields& f, SessionSettings& s, QStringList* bad) {
    if (const auto it = f.constFind(extra_keys::kDrives); it != f.cend()) {
        if (*it == u"none") s.drives = Drives::None;
        else if (*it == u"all") s.drives = Drives::All;
        else if (usable_folder(*it)) {
            s.drives = Drives::Folder;
            s.folder = *it;
        } else if (bad) {
            *bad << extra_keys::kDrives + u'=' + *it;
        }
    }
    if (const auto it = f.constFind(extra_keys::kAudio); it != f.cend()) {
        if (*it == u"here") s.audio = Audio::Here;
        else if (*it == u"server") s.audio = Audio::Server;
        else if (*it == u"off") s.audio = Audio::Off;
        else if (bad) *bad << extra_keys::kAudio + u'=' + *it;
    }
}

QString display_text(const SessionSettings& s) {
    switch (*s.display) {
    case Display::FullScreen: return QStringLiteral("full");
    case Display::FitWindow: return QStringLiteral("fit");
    case Display::Fixed: return QStringLiteral("%1x%2").arg(s.width).arg(s.height);
    }
    return {};
}

template <class T>
void take(std::optional<T>& into, const std::optional<T>& from) {
    if (!into) into = from;
}

}  // namespace

SessionSettings session_settings_of(const ExtraFields& f, QStringList* bad) {
    SessionSettings s;
    if (f.isEmpty()) return s;
    read_display(f, s, bad);
    s.multimon = flag_of(f, extra_keys::kMultimon, bad);
    s.scale = number_of(f, extra_keys::kScale, {100, 125, 150, 200}, bad);
    s.clipboard = flag_of(f, extra_keys::kClipboard, bad);
    s.printers = flag_of(f, extra_keys::kPrinters, bad);
    s.admin = flag_of(f, extra_keys::kAdmin, bad);
    s.colour_depth = number_of(f, extra_keys::kColourDepth, {8, 15, 16, 24, 32}, bad);
    read_sharing(f, s, bad);
    if (const auto it = f.constFind(extra_keys::kClientArguments); it != f.cend()) {
        QStringList args = it->split(u' ', Qt::SkipEmptyParts);
        for (const QString& a : args)
            if (!refused_argument(a).isEmpty() && bad) *bad << extra_keys::kClientArguments + u'=' + a;
        args.removeIf([](const QString& a) { return !refused_argument(a).isEmpty(); });
        s.client_arguments = args;
    }
    return s;
}

namespace {
const QStringList& settings_keys() {
    static const QStringList keys{extra_keys::kDisplay,        extra_keys::kMultimon, extra_keys::kScale,
                                  extra_keys::kClipboard,      extra_keys::kDrives,   extra_keys::kPrinters,
                                  extra_keys::kAudio,          extra_keys::kAdmin,    extra_keys::kColourDepth,
                                  extra_keys::kClientArguments};
    return keys;
}
}  // namespace

QString settings_text(const ExtraFields& f) {
    QJsonObject o;
    for (const QString& key : settings_keys())
        if (const auto it = f.constFind(key); it != f.cend()) o.insert(key, *it);
    return o.isEmpty() ? QString() : QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

void read_settings_text(QStringView text, ExtraFields& f) {
    if (text.isEmpty()) return;
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    for (const QString& key : settings_keys())
        if (const QJsonValue v = o.value(key); v.isString()) f.insert(key, v.toString());
}

QString settings_refusal(const ExtraFields& f) {
    QStringList bad;
    session_settings_of(f, &bad);
    if (bad.isEmpty()) return {};
    const QString first = bad.first();
    const QString key = first.left(first.indexOf(u'='));
    const QString value = first.mid(key.size() + 1);
    if (key == extra_keys::kClientArguments) return refused_argument(value);
    if (key == extra_keys::kDisplay)
        return QCoreApplication::translate("SessionSettings", "显示大小“%1”无效：请输入 宽x高，各在 200 到 8192 之间")
            .arg(value);
    if (key == extra_keys::kDrives)
        return QCoreApplication::translate("SessionSettings",
                                           "本地磁盘的文件夹“%1”无效：请输入完整路径，不能含有逗号、& 或 |")
            .arg(value.trimmed());
    return QCoreApplication::translate("SessionSettings", "连接设置“%1”无效").arg(first);
}

QStringList drop_bad_settings(ExtraFields& f) {
    QStringList bad;
    const SessionSettings s = session_settings_of(f, &bad);
    if (bad.isEmpty()) return bad;
    for (const QString& b : bad) {
        const QString key = b.left(b.indexOf(u'='));
        if (key != extra_keys::kClientArguments) f.remove(key);
    }
    if (s.client_arguments) {
        if (s.client_arguments->isEmpty()) f.remove(extra_keys::kClientArguments);
        else f.insert(extra_keys::kClientArguments, s.client_arguments->join(u' '));
    }
    return bad;
}

void set_session_settings(ExtraFields& f, const SessionSettings& s) {
    for (const QString& key : settings_keys()) f.remove(key);
    const auto flag = [&f](const QString& key, const std::optional<bool>& v) {
        if (v) f.insert(key, *v ? QStringLiteral("1") : QStringLiteral("0"));
    };
    if (s.display) f.insert(extra_keys::kDisplay, display_text(s));
    flag(extra_keys::kMultimon, s.multimon);
    if (s.scale) f.insert(extra_keys::kScale, QString::number(*s.scale));
    flag(extra_keys::kClipboard, s.clipboard);
    if (s.drives)
        f.insert(extra_keys::kDrives, *s.drives == Drives::None  ? QStringLiteral("none")
                                      : *s.drives == Drives::All ? QStringLiteral("all")
                                                                 : s.folder);
    flag(extra_keys::kPrinters, s.printers);
    if (s.audio)
        f.insert(extra_keys::kAudio, *s.audio == Audio::Here     ? QStringLiteral("here")
                                     : *s.audio == Audio::Server ? QStringLiteral("server")
                                                                 : QStringLiteral("off"));
    flag(extra_keys::kAdmin, s.admin);
    if (s.colour_depth) f.insert(extra_keys::kColourDepth, QString::number(*s.colour_depth));
    if (s.client_arguments && !s.client_arguments->isEmpty())
        f.insert(extra_keys::kClientArguments, s.client_arguments->join(u' '));
}

SessionSettings overlaid(const SessionSettings& first, const SessionSettings& then) {
    SessionSettings s = first;
    if (!s.display) {
        s.display = then.display;
        s.width = then.width;
        s.height = then.height;
    }
    take(s.multimon, then.multimon);
    take(s.scale, then.scale);
    take(s.clipboard, then.clipboard);
    if (!s.drives) {
        s.drives = then.drives;
        s.folder = then.folder;
    }
    take(s.printers, then.printers);
    take(s.audio, then.audio);
    take(s.admin, then.admin);
    take(s.colour_depth, then.colour_depth);
    take(s.client_arguments, then.client_arguments);
    return s;
}

SessionSettings default_session_settings(const InventorySettings& settings) {
    const auto it = settings.groups.constFind(words::kDefaultGroup);
    return it == settings.groups.cend() ? SessionSettings{} : session_settings_of(*it);
}

SessionSettings effective_session_settings(const ServerRecord& record, const InventorySettings& settings) {
    SessionSettings s = session_settings_of(record.extra);
    if (record.group != words::kDefaultGroup) {
        if (const auto it = settings.groups.constFind(record.group); it != settings.groups.cend())
            s = overlaid(s, session_settings_of(*it));
    }
    return overlaid(s, default_session_settings(settings));
}

SessionSettings launch_settings(SessionSettings s, int available_width, int available_height) {
    if (!s.display) s.display = Display::FullScreen;
    if (s.display == Display::FitWindow && (s.width <= 0 || s.height <= 0)) {
        s.width = available_width;
        s.height = available_height;
    }
    return s;
}

namespace {

std::optional<bool> rdp_flag(const QMap<QString, QString>& lines, const char* name, bool client_default) {
    const auto it = lines.constFind(QString::fromLatin1(name));
    if (it == lines.cend() || (*it != u"0" && *it != u"1")) return std::nullopt;
    const bool on = *it == u"1";
    return on == client_default ? std::nullopt : std::optional<bool>(on);
}

void read_rdp_display(const QMap<QString, QString>& lines, SessionSettings& s) {
    const int mode = lines.value(QStringLiteral("screen mode id")).toInt();
    const int w = lines.value(QStringLiteral("desktopwidth")).toInt();
    const int h = lines.value(QStringLiteral("desktopheight")).toInt();
    if (lines.value(QStringLiteral("dynamic resolution")) == u"1" && mode != 2) {
        s.display = Display::FitWindow;
    } else if (mode == 1 && w >= 200 && h >= 200 && w <= 8192 && h <= 8192) {
        s.display = Display::Fixed;
        s.width = w;
        s.height = h;
    }
    // Full screen is what a launch does when nothing is set.
}

void read_rdp_sharing(const QMap<QString, QString>& lines, SessionSettings& s) {
    const auto drives = lines.constFind(QStringLiteral("drivestoredirect"));
    if (drives != lines.cend() && *drives == u"*") {
        s.drives = Drives::All;
    } else if (drives != lines.cend() && usable_folder(*drives)) {
        s.drives = Drives::Folder;
        s.folder = *drives;
    }
    const int audio = lines.value(QStringLiteral("audiomode"), QStringLiteral("0")).toInt();
    if (audio == 1) s.audio = Audio::Server;
    else if (audio == 2) s.audio = Audio::Off;
}

}  // namespace

SessionSettings session_settings_of_rdp(const QMap<QString, QString>& lines) {
    SessionSettings s;
    read_rdp_display(lines, s);
    s.multimon = rdp_flag(lines, "use multimon", false);
    const int scale = lines.value(QStringLiteral("desktopscalefactor")).toInt();
    if (scale == 125 || scale == 150 || scale == 200) s.scale = scale;
    s.clipboard = rdp_flag(lines, "redirectclipboard", true);
    s.printers = rdp_flag(lines, "redirectprinters", false);
    s.admin = rdp_flag(lines, "administrative session", false);
    const int bpp = lines.value(QStringLiteral("session bpp")).toInt();
    if (bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24) s.colour_depth = bpp;
    read_rdp_sharing(lines, s);
    return s;
}

QString refused_argument(const QString& argument) {
    // Anything that names a program to run, hands over a password, or
    // changes where the password is read from.
    static const QStringList kRefused{
        "/p:",         "/from-stdin", "/shell:",  "/app:", "/gp:",  "/pth:",  "/assistance",  "/exec", "/app-cmd:",
        "/shell-dir:", "/gt:",        "/v:",      "/u:",   "/d:",   "/g:",    "/gu:",         "/gd:",  "/rdp2tcp:",
        "/ssh-agent",  "/rfx-mode",   "/plugin:", "/vc:",  "/dvc:", "/cert:", "/log-filters:"};
    const QString a = argument.trimmed().toLower();
    if (a.isEmpty()) return {};
    if (!a.startsWith(u'/') && !a.startsWith(u'+') && !a.startsWith(u'-'))
        return QCoreApplication::translate("SessionSettings", "参数“%1”不是客户端的选项").arg(argument);
    const QString name = a.mid(a.startsWith(u'/') ? 0 : 1);
    for (const QString& r : kRefused)
        if (name.startsWith(r) || (u'/' + name).startsWith(r))
            return QCoreApplication::translate("SessionSettings", "参数“%1”不允许使用").arg(argument);
    return {};
}

QStringList freerdp_settings_arguments(const SessionSettings& s) {
    QStringList out;
    if (s.display == Display::FullScreen) out << QStringLiteral("/f");
    else if (s.display == Display::FitWindow) {
        if (s.width > 0 && s.height > 0) out << QStringLiteral("/size:%1x%2").arg(s.width).arg(s.height);
        out << QStringLiteral("/dynamic-resolution");
    } else if (s.display == Display::Fixed) out << QStringLiteral("/size:%1x%2").arg(s.width).arg(s.height);
    if (s.multimon.value_or(false)) out << QStringLiteral("/multimon");
    if (s.scale && *s.scale != 100) out << QStringLiteral("/scale-desktop:%1").arg(*s.scale);
    if (s.clipboard) out << (*s.clipboard ? QStringLiteral("+clipboard") : QStringLiteral("-clipboard"));
    // The file's drivestoredirect only shares automounted media here: the
    // local disk is the user's home.
    if (s.drives == Drives::All) out << QStringLiteral("+home-drive");
    else if (s.drives == Drives::Folder) out << QStringLiteral("/drive:local,%1").arg(s.folder);
    if (s.printers.value_or(false)) out << QStringLiteral("/printer");
    if (s.audio == Audio::Here) out << QStringLiteral("/sound");
    else if (s.audio == Audio::Server) out << QStringLiteral("/audio-mode:1");
    else if (s.audio == Audio::Off) out << QStringLiteral("/audio-mode:2");
    if (s.admin.value_or(false)) out << QStringLiteral("/admin");
    if (s.colour_depth) out << QStringLiteral("/bpp:%1").arg(*s.colour_depth);
    if (s.client_arguments) out << *s.client_arguments;
    return out;
}

QStringList rdp_settings_lines(const SessionSettings& s) {
    QStringList out;
    if (s.display) {
        out << QStringLiteral("screen mode id:i:%1").arg(s.display == Display::FullScreen ? 2 : 1);
        if (s.display == Display::Fixed)
            out << QStringLiteral("desktopwidth:i:%1").arg(s.width)
                << QStringLiteral("desktopheight:i:%1").arg(s.height);
        if (s.display == Display::FitWindow) {
            if (s.width > 0 && s.height > 0)
                out << QStringLiteral("desktopwidth:i:%1").arg(s.width)
                    << QStringLiteral("desktopheight:i:%1").arg(s.height);
            out << QStringLiteral("dynamic resolution:i:1");
        }
    }
    if (s.multimon) out << QStringLiteral("use multimon:i:%1").arg(*s.multimon ? 1 : 0);
    if (s.scale) out << QStringLiteral("desktopscalefactor:i:%1").arg(*s.scale);
    if (s.clipboard) out << QStringLiteral("redirectclipboard:i:%1").arg(*s.clipboard ? 1 : 0);
    if (s.drives)
        out << QStringLiteral("drivestoredirect:s:%1")
                   .arg(s.drives == Drives::None  ? QString()
                        : s.drives == Drives::All ? QStringLiteral("*")
                                                  : s.folder);
    if (s.printers) out << QStringLiteral("redirectprinters:i:%1").arg(*s.printers ? 1 : 0);
    if (s.audio) out << QStringLiteral("audiomode:i:%1").arg(int(*s.audio));
    if (s.admin) out << QStringLiteral("administrative session:i:%1").arg(*s.admin ? 1 : 0);
    if (s.colour_depth) out << QStringLiteral("session bpp:i:%1").arg(*s.colour_depth);
    return out;
}

}  // namespace sessions
