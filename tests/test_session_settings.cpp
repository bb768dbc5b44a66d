// A session's settings: read and written as fields, overlaid along the
// chain server → group → default, refused client arguments, and what each
// client gets for them.
#include <QTest>

#include "core/sessions/session_settings.h"

using namespace sessions;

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
};

QTEST_GUILESS_MAIN(SessionSettingsTest)
#include "test_session_settings.moc"
