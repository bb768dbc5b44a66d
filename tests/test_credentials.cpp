// Named credentials and group settings: where a server's account and gateway
// come from, renames and deletions that leave no server pointing nowhere,
// and the file that keeps them (which the previous format's reader must
// still read with every server's account).
#include <QTemporaryDir>
#include <QTest>

#include "core/inventory/config_codec.h"
#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/inventory/inventory_store.h"
#include "core/inventory/merge.h"
#include "core/inventory/server_search.h"
#include "record_builder.h"

using test_support::server;
using namespace credentials;

namespace {
const QByteArray kKey = QByteArrayLiteral("k3y");

Credential credential(const QString& name, const QString& user, const QString& password) {
    Credential c;
    c.name = name;
    c.username = user;
    c.password = password;
    return c;
}

// Two credentials, the group DB using the first, the default group the second.
InventorySettings estate() {
    InventorySettings s;
    s.credentials = {credential("域管理员", "CORP\\admin", "p-admin"), credential("Web", "webadmin", "p-web")};
    set_group_credential(s, "DB", "域管理员");
    set_group_credential(s, words::kDefaultGroup, "Web");
    return s;
}

ServerRecord using_source(ServerRecord r, AccountSource source, const QString& name = {}) {
    set_account_choice(r, {source, name});
    return r;
}

// What a reader of the format before credentials takes from the file: lines
// of seven pieces or more, the first seven of each; the rest is skipped.
struct OldRecord {
    QString ip, username, password;
};
QList<OldRecord> read_as_previous_version(const QByteArray& bytes) {
    QList<OldRecord> out;
    for (const QByteArray& raw : bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u"#GROUPS|")) continue;
        const QStringList pieces = line.split(u'|');
        if (pieces.size() < 7) continue;
        out.append({pieces[0], pieces[2], config_codec::reveal_password(pieces[3], kKey)});
    }
    return out;
}
}  // namespace

class CredentialsTest : public QObject {
    Q_OBJECT

private slots:
    // Own, named, the group's, the default group's, none, and a name that
    // is not there: the account and password the record ends up carrying.
    void effective_account_data() {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("credential");
        const int own = int(AccountSource::Own), named = int(AccountSource::Named), group = int(AccountSource::Group);
        QTest::newRow("own") << own << ""
                             << "DB"
                             << "u"
                             << "own"
                             << "";
        QTest::newRow("named") << named << "web"
                               << "DB"
                               << "webadmin"
                               << "p-web"
                               << "Web";
        QTest::newRow("the group's") << group << ""
                                     << "DB"
                                     << "CORP\\admin"
                                     << "p-admin"
                                     << "域管理员";
        QTest::newRow("the default's") << group << ""
                                       << "Other"
                                       << "webadmin"
                                       << "p-web"
                                       << "Web";
        QTest::newRow("missing name") << named << "gone"
                                      << "DB"
                                      << "u"
                                      << "own"
                                      << "";
    }
    void effective_account() {
        QFETCH(int, source);
        QFETCH(QString, name);
        QFETCH(QString, group);
        const InventorySettings s = estate();
        ServerRecord r = using_source(server("10.0.0.1").password("own").group(group), AccountSource(source), name);
        resolve(r, s);
        QTEST(r.username, "user");
        QTEST(r.password, "password");
        const Credential* c = effective_credential(r, CredentialIndex(s), s);
        QTEST(c ? c->name : QString(), "credential");
    }

    void inheriting_with_no_credential_anywhere_has_no_account() {
        ServerRecord r = using_source(server("10.0.0.1").password("own").group("Other"), AccountSource::Group);
        QVERIFY(resolve(r, InventorySettings{}));
        QCOMPARE(r.username, QString());
        QCOMPARE(r.password, QString());
    }

    void a_gateway_comes_from_the_group_then_the_default() {
        InventorySettings s;
        ServerRecord gw;
        set_gateway(gw, GatewaySettings{"gw.db.example", "", true, "gwuser", "gwpass", false});
        s.groups.insert("DB", gw.extra);
        set_gateway(gw, GatewaySettings{"gw.default.example", "8443", false, {}, {}, true});
        s.groups.insert(words::kDefaultGroup, gw.extra);
        ServerRecord in_db = server("10.0.0.1").group("DB");
        set_inherits_gateway(in_db, true);
        ServerRecord elsewhere = server("10.0.0.2").group("Other");
        set_inherits_gateway(elsewhere, true);
        ServerRecord own = server("10.0.0.3").group("DB");
        QList<ServerRecord> records{in_db, elsewhere, own};
        QCOMPARE(resolve_all(records, s), 2);
        QCOMPARE(gateway_of(records[0]).host, QStringLiteral("gw.db.example"));
        QCOMPARE(gateway_of(records[0]).password, QStringLiteral("gwpass"));
        QCOMPARE(gateway_text(gateway_of(records[1])), QStringLiteral("gw.default.example:8443"));
        QVERIFY(gateway_of(records[1]).bypass_local);
        QVERIFY(!gateway_of(records[2]).enabled());
        // The group's gateway goes: so does the server's.
        s.groups.remove("DB");
        QCOMPARE(resolve_all(records, s), 1);
        QCOMPARE(gateway_of(records[0]).host, QStringLiteral("gw.default.example"));
        QCOMPARE(resolve_all(records, s), 0);
    }

    void names_are_checked() {
        const InventorySettings s = estate();
        QVERIFY(name_refusal(s, "").size() > 0);
        QVERIFY(name_refusal(s, QString(65, u'x')).size() > 0);
        QVERIFY(name_refusal(s, QString(64, u'x')).isEmpty());
        QVERIFY(name_refusal(s, "a|b").size() > 0);
        QVERIFY(name_refusal(s, "a\nb").size() > 0);
        QVERIFY(name_refusal(s, "WEB").size() > 0);
        QVERIFY(name_refusal(s, "WEB", "Web").isEmpty());  // its own name in another case
        QVERIFY(name_refusal(s, "Web", "域管理员").size() > 0);
    }

    void a_rename_reaches_every_reference() {
        InventorySettings s = estate();
        QList<ServerRecord> records{using_source(server("10.0.0.1"), AccountSource::Named, "WEB"),
                                    using_source(server("10.0.0.2").group("DB"), AccountSource::Group)};
        resolve_all(records, s);
        rename(s, records, "web", "Web servers");
        QCOMPARE(s.credentials[1].name, QStringLiteral("Web servers"));
        QCOMPARE(account_choice(records[0]).credential, QStringLiteral("Web servers"));
        QCOMPARE(group_credential(s, words::kDefaultGroup), QStringLiteral("Web servers"));
        QCOMPARE(resolve_all(records, s), 0);
        QVERIFY(drop_dangling(records, s, nullptr).isEmpty());
    }

    void a_deletion_gives_its_users_what_was_chosen_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("source");
        QTest::newRow("another credential") << int(Replacement::Credential) << "CORP\\admin"
                                            << "p-admin" << int(AccountSource::Named);
        QTest::newRow("the group's") << int(Replacement::Group) << "CORP\\admin"
                                     << "p-admin" << int(AccountSource::Group);
        QTest::newRow("none") << int(Replacement::None) << "webadmin"
                              << "" << int(AccountSource::Own);
    }
    void a_deletion_gives_its_users_what_was_chosen() {
        QFETCH(int, kind);
        InventorySettings s = estate();
        QList<ServerRecord> records{using_source(server("10.0.0.1").group("DB"), AccountSource::Named, "Web"),
                                    using_source(server("10.0.0.2").group("Other"), AccountSource::Group)};
        resolve_all(records, s);
        remove(s, records, "web", {Replacement::Kind(kind), "域管理员"});
        QCOMPARE(s.credentials.size(), 1);
        QTEST(records[0].username, "user");
        QTEST(records[0].password, "password");
        QTEST(int(account_choice(records[0]).source), "source");
        // The default group named it: it gets the replacement credential or none.
        const QString instead = kind == int(Replacement::Credential) ? QStringLiteral("域管理员") : QString();
        QCOMPARE(group_credential(s, words::kDefaultGroup), instead);
        QCOMPARE(records[1].username, instead.isEmpty() ? QString() : QStringLiteral("CORP\\admin"));
        QVERIFY(drop_dangling(records, s, nullptr).isEmpty());
    }

    void counts_of_users() {
        const InventorySettings s = estate();
        QList<ServerRecord> records{using_source(server("10.0.0.1"), AccountSource::Named, "Web"),
                                    using_source(server("10.0.0.2").group("DB"), AccountSource::Group),
                                    using_source(server("10.0.0.3").group("X"), AccountSource::Group),
                                    server("10.0.0.4")};
        QCOMPARE(users_per_credential(records, s), (QList<qsizetype>{1, 2}));
        QCOMPARE(users_of(records, s, "web"), (QList<qsizetype>{0, 2}));
    }

    void found_by_the_credential_name() {
        const InventorySettings s = estate();
        const ServerRecord named = using_source(server("10.0.0.1"), AccountSource::Named, "Web");
        const ServerRecord in_db = using_source(server("10.0.0.2").group("DB"), AccountSource::Group);
        const ServerRecord own = server("10.0.0.3").group("DB");
        const ServerSearch search("域管", s);
        QVERIFY(!search.matches(named));
        QVERIFY(search.matches(in_db));
        QVERIFY(!search.matches(own));
        const ServerSearch web("WEB", s);
        QVERIFY(web.matches(named));
        QVERIFY(!web.matches(in_db));  // its group's credential decides, not the default's
    }

    // The lines of credentials and groups have fewer than seven pieces, so
    // the previous version skips them; each server line still carries the
    // effective account and password.
    void the_file_keeps_them_and_the_previous_version_reads_every_server() {
        InventorySettings s = estate();
        s.credentials[0].remark = "两行\n备注";
        ServerRecord gw;
        set_gateway(gw, GatewaySettings{"gw.example", "", true, "g&u=1", "gw&pass", false});
        s.groups["DB"].insert(gw.extra);
        QList<ServerRecord> records{using_source(server("10.0.0.1").group("DB"), AccountSource::Group),
                                    using_source(server("10.0.0.2"), AccountSource::Named, "Web"),
                                    server("10.0.0.3").user("own").password("mine")};
        set_inherits_gateway(records[0], true);
        resolve_all(records, s);
        const QByteArray bytes = config_codec::serialize(records, {"DB"}, kKey, s);
        QVERIFY(!bytes.contains("p-admin"));
        QVERIFY(!bytes.contains("gw&pass"));

        const config_codec::Contents back = config_codec::parse_file(bytes, kKey);
        QVERIFY2(back.losses.isEmpty(), qPrintable(back.losses.value(0).what));
        QCOMPARE(back.settings, s);
        QCOMPARE(back.servers.size(), 3);
        for (int i = 0; i < 3; ++i) QVERIFY(same_but_status(back.servers[i], records[i]));

        const QList<OldRecord> old = read_as_previous_version(bytes);
        QCOMPARE(old.size(), 3);
        QCOMPARE(old[0].username, QStringLiteral("CORP\\admin"));
        QCOMPARE(old[0].password, QStringLiteral("p-admin"));
        QCOMPARE(old[1].username, QStringLiteral("webadmin"));
        QCOMPARE(old[1].password, QStringLiteral("p-web"));
        QCOMPARE(old[2].password, QStringLiteral("mine"));
    }

    // A hand edit: the credential line is gone (or its password changed);
    // the servers keep what their lines carry, and the loss names them.
    void a_reference_to_no_credential_is_a_loss() {
        QList<ServerRecord> records{using_source(server("10.0.0.9"), AccountSource::Named, "Web")};
        InventorySettings s = estate();
        resolve_all(records, s);
        QByteArray bytes = config_codec::serialize(records, {}, kKey, s);
        QList<QByteArray> lines = bytes.split('\n');
        lines.removeIf([](const QByteArray& l) { return l.startsWith("#CREDENTIAL|Web|"); });
        const config_codec::Contents back = config_codec::parse_file(lines.join('\n'), kKey);
        QCOMPARE(back.servers.size(), 1);
        QCOMPARE(back.servers[0].username, QStringLiteral("webadmin"));
        QCOMPARE(back.servers[0].password, QStringLiteral("p-web"));
        QCOMPARE(int(account_choice(back.servers[0]).source), int(AccountSource::Own));
        // The default group named it too, and loses it.
        QCOMPARE(back.losses.size(), 2);
        QVERIFY(back.losses[1].what.contains("10.0.0.9"));
        QVERIFY(back.losses[0].what.contains(words::kDefaultGroup));
        QVERIFY(group_credential(back.settings, words::kDefaultGroup).isEmpty());
        const qsizetype server_line =
            std::find_if(lines.cbegin(), lines.cend(), [](const QByteArray& l) { return l.startsWith("10.0.0.9|"); }) -
            lines.cbegin() + 1;
        QCOMPARE(back.losses[1].line, server_line);

        // The credential's line edited by hand: its servers follow it.
        const QByteArray edited = QByteArray(bytes).replace("|webadmin|", "|webadmin2|");
        QCOMPARE(config_codec::parse_file(edited, kKey).servers[0].username, QStringLiteral("webadmin2"));
    }

    // Seven pieces or more: a server's line, whatever it starts with.
    void a_long_hash_line_is_still_a_server() {
        const config_codec::Contents back = config_codec::parse_file("#CREDENTIAL|3389|u||未检测|r|默认分组\r\n", kKey);
        QCOMPARE(back.servers.size(), 1);
        QVERIFY(back.settings.empty());
    }

    // Credentials made on either side of a merge are both kept; a change
    // only the other writer made is taken, and its records follow.
    void another_writers_credentials_merge() {
        inventory_merge::Side base{{using_source(server("10.0.0.1"), AccountSource::Named, "Web")}, {}, estate()};
        resolve_all(base.records, base.settings);
        inventory_merge::Side ours = base;
        ours.settings.credentials.append(credential("Ours", "o", "o"));
        inventory_merge::Side theirs = base;
        theirs.settings.credentials[1].password = "p-web-2";
        theirs.settings.credentials.append(credential("Theirs", "t", "t"));
        const inventory_merge::Result merged = inventory_merge::merge(base, ours, theirs);
        QCOMPARE(merged.settings.credentials.size(), 4);
        QCOMPARE(merged.settings.credential("web")->password, QStringLiteral("p-web-2"));
        QCOMPARE(merged.records[0].password, QStringLiteral("p-web-2"));
    }

    // The first save with credentials keeps the file as it was, once.
    void the_first_save_in_the_new_format_keeps_the_old_file() {
        QTemporaryDir dir;
        const QString path = dir.filePath("server_config.txt");
        {
            InventoryStore store(path, kKey);
            store.open();
            store.load();
            QVERIFY(store.apply({{server("10.0.0.1")}, {}, {}}).error.isEmpty());
            QVERIFY(!QFile::exists(path + ".v1"));
            QVERIFY(store.apply({{server("10.0.0.1")}, {}, estate()}).error.isEmpty());
            QVERIFY(QFile::exists(path + ".v1"));
        }
        QFile kept(path + ".v1");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QVERIFY(!kept.readAll().contains("#CREDENTIAL"));
        kept.close();
        QFile::remove(path + ".v1");
        InventoryStore again(path, kKey);
        again.open();
        QCOMPARE(again.load().settings, estate());
        QVERIFY(again.apply({{server("10.0.0.2")}, {}, estate()}).error.isEmpty());
        QVERIFY(!QFile::exists(path + ".v1"));  // once: the file was already in the new format
    }
};

QTEST_GUILESS_MAIN(CredentialsTest)
#include "test_credentials.moc"
