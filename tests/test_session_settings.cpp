// A session's settings: read and written as fields, overlaid along the
// chain server → group → default, refused client arguments, and what each
// client gets for them.
#include <QTest>

#include "core/commands/server_rules.h"
#include "core/inventory/config_codec.h"
#include "core/sessions/freerdp_client.h"
#include "core/sessions/rdp_file.h"
#include "core/sessions/session_settings.h"
#include "core/transfer/import_read.h"

using namespace sessions;

namespace {
const QByteArray kKey = QByteArrayLiteral("test-key");

// The connection file's text, from its UTF-16 bytes.
QStringList file_lines(const QByteArray& utf16) {
    const QString text =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData() + 2), (utf16.size() - 2) / 2);
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// A server of "web" with its own settings, the group's and the default's.
struct Chain {
    ServerRecord server{"10.0.0.1", "3389", "admin", "", "未检测", "r", "web"};
    InventorySettings settings;
};
}  // namespace

class SessionSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void fields_round_trip_and_bad_values_are_named() {
        ExtraFields f{{"display", "1920x1080"},
                      {"multimon", "1"},
                      {"clipboard", "0"},
                      {"scale", "125"},
                      {"drives", "/srv/share"},
                      {"audio", "server"},
                      {"admin", "1"},
                      {"bpp", "24"},
                      {"client_args", "/kbd-lang:0x0409 /p:secret"},
                      {"gateway", "kept"}};
        QStringList bad;
        const SessionSettings s = session_settings_of(f, &bad);
        QCOMPARE(bad, QStringList{"client_args=/p:secret"});
        QCOMPARE(*s.display, Display::Fixed);
        QCOMPARE(s.width, 1920);
        QCOMPARE(*s.drives, Drives::Folder);
        QCOMPARE(*s.client_arguments, QStringList{"/kbd-lang:0x0409"});
        ExtraFields back{{"gateway", "kept"}};
        set_session_settings(back, s);
        QCOMPARE(session_settings_of(back), s);
        QCOMPARE(back.value("gateway"), QStringLiteral("kept"));
        QStringList worse;
        session_settings_of({{"scale", "130"}, {"display", "12x12"}, {"audio", "loud"}, {"multimon", "yes"}}, &worse);
        QCOMPARE(worse.size(), 4);
    }

    void the_chain_takes_the_first_that_is_set() {
        SessionSettings own;
        own.clipboard = false;
        SessionSettings group;
        group.display = Display::FullScreen;
        group.clipboard = true;
        SessionSettings fallback;
        fallback.multimon = true;
        const SessionSettings s = overlaid(overlaid(own, group), fallback);
        QCOMPARE(*s.clipboard, false);
        QCOMPARE(*s.display, Display::FullScreen);
        QCOMPARE(*s.multimon, true);
    }

    void refused_arguments_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("refused");
        for (const char* a : {"/p:x", "/from-stdin", "/shell:cmd", "/app:calc", "/P:x", "notanoption", "/v:other"})
            QTest::newRow(a) << QString::fromLatin1(a) << true;
        for (const char* a : {"/kbd-lang:0x0409", "+fonts", "-wallpaper", "/network:lan"})
            QTest::newRow(a) << QString::fromLatin1(a) << false;
    }
    void refused_arguments() {
        QFETCH(QString, argument);
        QTEST(!refused_argument(argument).isEmpty(), "refused");
    }

    void each_client_gets_the_settings() {
        SessionSettings s;
        s.display = Display::Fixed;
        s.width = 1920;
        s.height = 1080;
        s.multimon = true;
        s.clipboard = false;
        s.admin = true;
        s.colour_depth = 24;
        QCOMPARE(freerdp_settings_arguments(s),
                 (QStringList{"/size:1920x1080", "/multimon", "-clipboard", "/admin", "/bpp:24"}));
        QCOMPARE(rdp_settings_lines(s),
                 (QStringList{"screen mode id:i:1", "desktopwidth:i:1920", "desktopheight:i:1080", "use multimon:i:1",
                              "redirectclipboard:i:0", "administrative session:i:1", "session bpp:i:24"}));
        QVERIFY(freerdp_settings_arguments({}).isEmpty());
        QVERIFY(rdp_settings_lines({}).isEmpty());
    }

    // What a launch gets, set on the server, on its group, on the default
    // group, for both clients.
    void the_chain_reaches_both_clients_data() {
        QTest::addColumn<ExtraFields>("own");
        QTest::addColumn<ExtraFields>("group");
        QTest::addColumn<ExtraFields>("fallback");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("nothing set: full screen") << ExtraFields{} << ExtraFields{} << ExtraFields{}
                                                  << QStringList{"/f"} << QStringList{"screen mode id:i:2"};
        QTest::newRow("own over the group")
            << ExtraFields{{"display", "1920x1080"}, {"multimon", "1"}, {"clipboard", "0"}}
            << ExtraFields{{"display", "full"}, {"clipboard", "1"}} << ExtraFields{}
            << QStringList{"/size:1920x1080", "/multimon", "-clipboard"}
            << QStringList{"desktopwidth:i:1920", "desktopheight:i:1080", "use multimon:i:1", "redirectclipboard:i:0"};
        QTest::newRow("inherited from the group")
            << ExtraFields{} << ExtraFields{{"admin", "1"}, {"bpp", "16"}, {"audio", "off"}} << ExtraFields{}
            << QStringList{"/f", "/audio-mode:2", "/admin", "/bpp:16"}
            << QStringList{"administrative session:i:1", "session bpp:i:16", "audiomode:i:2"};
        QTest::newRow("the default group last")
            << ExtraFields{} << ExtraFields{{"scale", "150"}} << ExtraFields{{"scale", "200"}, {"printers", "1"}}
            << QStringList{"/f", "/scale-desktop:150", "/printer"}
            << QStringList{"desktopscalefactor:i:150", "redirectprinters:i:1"};
        QTest::newRow("a folder and a window sized to the screen")
            << ExtraFields{{"display", "fit"}, {"drives", "/srv/share"}} << ExtraFields{} << ExtraFields{}
            << QStringList{"/size:1600x860", "/dynamic-resolution", "/drive:local,/srv/share"}
            << QStringList{"desktopwidth:i:1600", "dynamic resolution:i:1", "drivestoredirect:s:/srv/share"};
        QTest::newRow("all local disks, sound here, further arguments")
            << ExtraFields{{"drives", "all"}, {"audio", "here"}, {"client_args", "/kbd-lang:0x0409 +fonts"}}
            << ExtraFields{} << ExtraFields{}
            << QStringList{"/f", "+home-drive", "/sound", "/kbd-lang:0x0409", "+fonts"}
            << QStringList{"drivestoredirect:s:*", "audiomode:i:0"};
    }
    void the_chain_reaches_both_clients() {
        QFETCH(ExtraFields, own);
        QFETCH(ExtraFields, group);
        QFETCH(ExtraFields, fallback);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        Chain c;
        c.server.extra = own;
        if (!group.isEmpty()) c.settings.groups.insert("web", group);
        if (!fallback.isEmpty()) c.settings.groups.insert(words::kDefaultGroup, fallback);
        const SessionSettings s = launch_settings(effective_session_settings(c.server, c.settings), 1600, 860);
        const QStringList args = freerdp_arguments("x.rdp", s, {}, {});
        QCOMPARE(args.mid(4), arguments);  // after the file, the password's way, the trust, the log
        const QStringList file = file_lines(build_rdp_file("10.0.0.1", "3389", "admin", s));
        for (const QString& line : lines) QVERIFY2(file.contains(line), qPrintable(line));
        // A set line replaces the file's own: each name once.
        QSet<QString> names;
        for (const QString& line : file) {
            const QString name = line.section(u':', 0, 0);
            QVERIFY2(!names.contains(name), qPrintable(line));
            names.insert(name);
        }
    }

    // Exported and imported again, a server's settings are the same.
    void an_rdp_file_carries_the_settings_there_and_back() {
        const ExtraFields f{{"display", "1366x768"}, {"multimon", "1"}, {"scale", "125"},
                            {"clipboard", "0"},      {"drives", "all"}, {"printers", "1"},
                            {"audio", "server"},     {"admin", "1"},    {"bpp", "24"}};
        const SessionSettings s = session_settings_of(f);
        const transfer::ImportFile read =
            transfer::read_import("web.rdp", build_rdp_file("10.0.0.1", "3389", "admin", s), kKey);
        QCOMPARE(read.entries.size(), 1);
        QCOMPARE(session_settings_of(read.entries[0].record.extra), s);
        // The client's defaults are left to the group.
        const transfer::ImportFile plain =
            transfer::read_import("plain.rdp", build_rdp_file("10.0.0.1", "3389", "admin", SessionSettings{}), kKey);
        QCOMPARE(session_settings_of(plain.entries[0].record.extra), SessionSettings{});
    }

    // In the inventory file: after the seventh piece and on group lines; a
    // bad value is a loss and left out, an unknown key kept as it was.
    void the_file_keeps_them_and_reports_bad_values() {
        ServerRecord r{"10.0.0.1", "3389", "admin", "", "未检测", "r", "web"};
        r.extra = {{"display", "2560x1440"}, {"client_args", "/kbd-lang:0x0409"}, {"future_key", "kept"}};
        InventorySettings settings;
        settings.groups.insert("web", {{"multimon", "1"}, {"drives", "C:\\share"}});
        const config_codec::Contents back =
            config_codec::parse_file(config_codec::serialize({r}, {"web"}, kKey, settings), kKey);
        QCOMPARE(back.servers[0].extra, r.extra);
        QCOMPARE(back.settings.groups.value("web"), settings.groups.value("web"));
        QVERIFY(back.losses.isEmpty());

        QByteArray bad = config_codec::serialize({r}, {"web"}, kKey, settings);
        bad.replace("display=2560x1440", "display=huge").replace("multimon=1", "multimon=maybe");
        bad.replace("client_args=/kbd-lang:0x0409", "client_args=/kbd-lang:0x0409 /shell:evil");
        const config_codec::Contents worse = config_codec::parse_file(bad, kKey);
        QCOMPARE(worse.losses.size(), 3);
        QVERIFY(!worse.servers[0].extra.contains("display"));
        QCOMPARE(worse.servers[0].extra.value("client_args"), QStringLiteral("/kbd-lang:0x0409"));
        QCOMPARE(worse.servers[0].extra.value("future_key"), QStringLiteral("kept"));
        QVERIFY(!worse.settings.groups.value("web").contains("multimon"));
        QCOMPARE(worse.servers.size(), 1);
    }

    void a_refusal_names_what_was_refused() {
        QVERIFY(settings_refusal({{"client_args", "/kbd-lang:0x0409 /p:secret"}}).contains(u"/p:secret"));
        QVERIFY(settings_refusal({{"display", "10x10"}}).contains(u"10x10"));
        QVERIFY(settings_refusal({{"drives", "relative/folder"}}).contains(u"relative/folder"));
        QVERIFY(settings_refusal({{"display", "1920x1080"}, {"drives", "/srv"}}).isEmpty());
        ExtraFields back;
        read_settings_text(settings_text({{"display", "fit"}, {"client_args", "/a:b=c"}, {"credential", "x"}}), back);
        QCOMPARE(back, (ExtraFields{{"display", "fit"}, {"client_args", "/a:b=c"}}));
    }

    // --connect's target: an address with or without its port, a host name
    // whatever its letter case, else a remark; several are all named.
    void a_command_line_names_servers() {
        const QList<ServerRecord> servers{{"10.0.0.1", "3389", "a", "", "", "web01", "g"},
                                          {"10.0.0.1", "3390", "a", "", "", "web02", "g"},
                                          {"Host.Example", "3389", "a", "", "", "Web01", "g"}};
        QCOMPARE(commands::servers_named(servers, "10.0.0.1:3390"), (QList<qsizetype>{1}));
        QCOMPARE(commands::servers_named(servers, "10.0.0.1"), (QList<qsizetype>{0, 1}));
        QCOMPARE(commands::servers_named(servers, "host.example"), (QList<qsizetype>{2}));
        QCOMPARE(commands::servers_named(servers, " web02 "), (QList<qsizetype>{1}));
        QCOMPARE(commands::servers_named(servers, "WEB01"), (QList<qsizetype>{0, 2}));
        QVERIFY(commands::servers_named(servers, "nothere").isEmpty());
        QCOMPARE(commands::listing_line({"10.0.0.1", "3389", "a\tb", "", "在线", "r", "g"}),
                 QStringLiteral("10.0.0.1\t3389\ta b\tg\t在线"));
    }
};

QTEST_GUILESS_MAIN(SessionSettingsTest)
#include "test_session_settings.moc"
