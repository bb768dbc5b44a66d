// Addresses as administrators write them: the accepted forms and their stored
// spelling, host:port, ports, identity, and gateway fields in the inventory
// file (which the previous format's reader must still read).
#include <QTest>

#include "core/commands/server_rules.h"
#include "core/inventory/address.h"
#include "core/inventory/config_codec.h"
#include "core/inventory/gateway.h"
#include "core/inventory/inventory.h"
#include "core/inventory/server_search.h"
#include "record_builder.h"

using test_support::server;

namespace {
const QByteArray kKey = QByteArrayLiteral("k3y");

// Accepted forms: as typed, as stored, and the port the text carried.
void accepted_rows() {
    QTest::newRow("ipv4") << "10.0.0.5"
                          << "10.0.0.5"
                          << "";
    QTest::newRow("ipv4 with blanks") << " \u3000 10.0.0.5\t"
                                      << "10.0.0.5"
                                      << "";
    QTest::newRow("ipv4, no range check") << "999.1.1.1"
                                          << "999.1.1.1"
                                          << "";
    QTest::newRow("ipv4 with port") << "10.0.0.5:3390"
                                    << "10.0.0.5"
                                    << "3390";
    QTest::newRow("host name") << "srv-db01.corp.example"
                               << "srv-db01.corp.example"
                               << "";
    QTest::newRow("name keeps its case") << "SRV01.Corp.Example"
                                         << "SRV01.Corp.Example"
                                         << "";
    QTest::newRow("single label") << "srv01"
                                  << "srv01"
                                  << "";
    QTest::newRow("name with port") << "srv01:3390"
                                    << "srv01"
                                    << "3390";
    QTest::newRow("name with full-width port") << "srv01:３３９０"
                                               << "srv01"
                                               << "3390";
    QTest::newRow("international name") << "服务器.example"
                                        << "服务器.example"
                                        << "";
    QTest::newRow("label of 63") << QString(63, u'a') + ".example" << QString(63, u'a') + ".example"
                                 << "";
    QTest::newRow("ipv6") << "2001:DB8:0:0:0:0:0:5"
                          << "2001:db8::5"
                          << "";
    QTest::newRow("ipv6 one zero group stays") << "2001:db8:0:1:1:1:1:1"
                                               << "2001:db8:0:1:1:1:1:1"
                                               << "";
    QTest::newRow("ipv6 longest run") << "2001:0:0:1:0:0:0:1"
                                      << "2001:0:0:1::1"
                                      << "";
    QTest::newRow("ipv6 in brackets") << "[2001:db8::5]"
                                      << "2001:db8::5"
                                      << "";
    QTest::newRow("ipv6 with port") << "[2001:db8::5]:3390"
                                    << "2001:db8::5"
                                    << "3390";
    QTest::newRow("loopback") << "::1"
                              << "::1"
                              << "";
    QTest::newRow("link-local with zone") << "FE80::1%eth0"
                                          << "fe80::1%eth0"
                                          << "";
    QTest::newRow("ipv4-mapped") << "::ffff:10.0.0.5"
                                 << "::ffff:10.0.0.5"
                                 << "";
}

// Refused forms ("-").
void refused_rows() {
    QTest::newRow("three groups") << "1.2.3"
                                  << "-"
                                  << "";
    QTest::newRow("five groups") << "1.2.3.4.5"
                                 << "-"
                                 << "";
    QTest::newRow("empty") << "  "
                           << "-"
                           << "";
    QTest::newRow("underscore") << "srv_01"
                                << "-"
                                << "";
    QTest::newRow("hyphen first") << "-srv.example"
                                  << "-"
                                  << "";
    QTest::newRow("hyphen last") << "srv-.example"
                                 << "-"
                                 << "";
    QTest::newRow("empty label") << "srv..example"
                                 << "-"
                                 << "";
    QTest::newRow("trailing dot") << "srv.example."
                                  << "-"
                                  << "";
    QTest::newRow("label of 64") << QString(64, u'a') + ".example"
                                 << "-"
                                 << "";
    QTest::newRow("name over 253") << (QString(60, u'a') + u'.').repeated(5) + "com"
                                   << "-"
                                   << "";
    QTest::newRow("blank inside") << "srv 01"
                                  << "-"
                                  << "";
    QTest::newRow("port zero") << "srv01:0"
                               << "-"
                               << "";
    QTest::newRow("port too big") << "srv01:70000"
                                  << "-"
                                  << "";
    QTest::newRow("empty port") << "srv01:"
                                << "-"
                                << "";
    QTest::newRow("bad ipv6") << "2001:db8::5::1"
                              << "-"
                              << "";
    QTest::newRow("unclosed bracket") << "[2001:db8::5"
                                      << "-"
                                      << "";
    QTest::newRow("bracketed name") << "[srv01]"
                                    << "-"
                                    << "";
    QTest::newRow("empty zone") << "fe80::1%"
                                << "-"
                                << "";
    QTest::newRow("path") << "srv01/x"
                          << "-"
                          << "";
}
}  // namespace

class AddressesTest : public QObject {
    Q_OBJECT
private slots:
    // What is accepted, how it is stored and the port it carried; "-" for
    // a text that is refused.
    void forms_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        accepted_rows();
        refused_rows();
    }
    void forms() {
        QFETCH(QString, typed);
        QFETCH(QString, host);
        QFETCH(QString, port);
        const std::optional<address::Parsed> parsed = address::parse(typed);
        if (host == u"-") {
            QVERIFY2(!parsed, qPrintable(parsed ? parsed->host : QString()));
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->host, host);
        QCOMPARE(parsed->port, port);
    }

    // The address field and the port field together, as the commands take them.
    void address_and_port_field_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("stored");  // "host|port", or the refusal
        QTest::newRow("port field alone") << "srv01"
                                          << "3390"
                                          << "srv01|3390";
        QTest::newRow("port in the address, field empty") << "srv01:3390"
                                                          << ""
                                                          << "srv01|3390";
        QTest::newRow("both agree") << "[2001:db8::5]:3390"
                                    << "3390"
                                    << "2001:db8::5|3390";
        QTest::newRow("both disagree") << "10.0.0.5:3390"
                                       << "3389"
                                       << "E:地址中的端口 3390 与端口栏的 3389 不一致，请改正其中一个";
        QTest::newRow("full-width port field") << "srv01"
                                               << "３３８９"
                                               << "srv01|3389";
        QTest::newRow("leading zero stays") << "srv01"
                                            << "03389"
                                            << "srv01|03389";
        QTest::newRow("port zero") << "srv01"
                                   << "0"
                                   << "E:端口必须是 1 到 65535 之间的数字";
        QTest::newRow("ports run together") << "srv01"
                                            << "33893389"
                                            << "E:端口必须是 1 到 65535 之间的数字";
        QTest::newRow("not an address") << "srv 01"
                                        << "3389"
                                        << "E:请输入有效的IP地址或主机名";
    }
    void address_and_port_field() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, stored);
        const auto [host, kept_port] = commands::normalized_address(ip, port);
        const commands::Verdict verdict = commands::check_address_and_port(host, kept_port);
        QCOMPARE(verdict ? QStringLiteral("E:") + verdict->text : host + u'|' + kept_port, stored);
    }

    // One server whatever the letter case of its name or the spelling of its
    // IPv6 literal; the record keeps what the user typed.
    void identity() {
        Inventory inventory;
        inventory.assign({server("Srv01.Corp.Example").port("3389"), server("2001:db8::5").port("3389"),
                          server("10.0.0.5").port("03389")});
        QCOMPARE(inventory.find("srv01.corp.example", "3389"), 0);
        QCOMPARE(inventory.find("SRV01.CORP.EXAMPLE", "3389"), 0);
        QCOMPARE(inventory.find("2001:DB8:0::5", "3389"), 1);
        QCOMPARE(inventory.find("srv01.corp.example", "3390"), -1);
        QCOMPARE(inventory.find("10.0.0.5", "3389"), -1);  // a leading zero is another port text
        QCOMPARE(inventory.at(0).ip, QStringLiteral("Srv01.Corp.Example"));

        const auto added =
            commands::new_server(commands::pane_input("SRV01.corp.example", "3389", "u", "p"), std::nullopt, "G", true);
        const commands::Verdict verdict = commands::check_new_server(inventory, added);
        QVERIFY(verdict);
        QCOMPARE(verdict->text, QStringLiteral("该服务器已存在"));
        // Renaming a server to another spelling of its own name is no move onto another.
        ServerRecord renamed = inventory.at(0);
        renamed.ip = "srv01.corp.example";
        QVERIFY(!commands::check_edited_server(inventory, "Srv01.Corp.Example", "3389", renamed));
    }

    void network_forms() {
        QCOMPARE(address::with_port("srv01", "3389"), QStringLiteral("srv01:3389"));
        QCOMPARE(address::with_port("2001:db8::5", "3390"), QStringLiteral("[2001:db8::5]:3390"));
        QCOMPARE(address::with_port("服务器.example", "3389"), QStringLiteral("xn--zfru1ggxt.example:3389"));
        QCOMPARE(address::with_port("１.２.３.４", "３３８９"), QStringLiteral("1.2.3.4:3389"));
    }

    // The gateway rides in pieces after the seventh; the previous format's
    // reader (seven pieces, the rest ignored) still finds every field.
    void gateway_in_the_file() {
        ServerRecord r = server("srv01.corp.example").port("3389").user("CORP\\admin").password("s3cret");
        set_gateway(r, GatewaySettings{"gw.corp.example", "8443", true, "gwuser", "gw|pa=ss%\nword", true});
        ServerRecord plain = server("10.0.0.5");
        const QByteArray bytes = config_codec::serialize({r, plain}, {}, kKey);
        QVERIFY(!bytes.contains("gw|pa"));
        QVERIFY(!bytes.contains("pa=ss"));

        const config_codec::Contents back = config_codec::parse_file(bytes, kKey);
        QCOMPARE(back.servers.size(), 2);
        QVERIFY(same_but_status(back.servers[0], r));
        QCOMPARE(gateway_of(back.servers[0]).password, QStringLiteral("gw|pa=ss%\nword"));
        QCOMPARE(gateway_of(back.servers[0]).port_or_default(), QStringLiteral("8443"));
        QVERIFY(back.servers[1].extra.isEmpty());
        QVERIFY(back.losses.isEmpty());

        const QList<QByteArray> lines = bytes.split('\n');
        const QList<QByteArray> pieces = lines[0].trimmed().split('|');
        QVERIFY(pieces.size() > 7);
        QCOMPARE(pieces[0], QByteArray("srv01.corp.example"));
        QCOMPARE(pieces[2], QByteArray("CORP\\admin"));
        QCOMPARE(config_codec::reveal_password(QString::fromLatin1(pieces[3]), kKey), QStringLiteral("s3cret"));
        QCOMPARE(pieces[6], r.group.toUtf8());
    }

    // Where a probe of a server behind a gateway goes: the gateway, unless
    // local addresses bypass it and the server's is one.
    void probes_go_through_the_gateway_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("bypass");
        QTest::addColumn<bool>("via_gateway");
        QTest::newRow("a name, no bypass") << "srv01.corp.example" << false << true;
        QTest::newRow("a name, bypass") << "srv01.corp.example" << true << true;
        QTest::newRow("a single label, bypass") << "srv01" << true << false;
        QTest::newRow("private ipv4, bypass") << "192.168.4.7" << true << false;
        QTest::newRow("172.16/12, bypass") << "172.31.0.1" << true << false;
        QTest::newRow("172.32 is public, bypass") << "172.32.0.1" << true << true;
        QTest::newRow("public ipv4, bypass") << "203.0.113.9" << true << true;
        QTest::newRow("unique local ipv6, bypass") << "fd00::5" << true << false;
        QTest::newRow("global ipv6, bypass") << "2001:db8::5" << true << true;
        QTest::newRow("private ipv4, no bypass") << "10.0.0.5" << false << true;
    }
    void probes_go_through_the_gateway() {
        QFETCH(QString, server);
        QFETCH(bool, bypass);
        QFETCH(bool, via_gateway);
        ServerRecord r = test_support::server(server);
        QVERIFY(!probe_via(r));
        set_gateway(r, GatewaySettings{.host = "gw.corp.example", .port = "8443", .bypass_local = bypass});
        const auto via = probe_via(r);
        QCOMPARE(bool(via), via_gateway);
        if (via) QCOMPARE(*via, (std::pair<QString, QString>{"gw.corp.example", "8443"}));
    }

    // The search finds a server by its gateway's address.
    void the_search_finds_the_gateway() {
        ServerRecord r = test_support::server("10.0.0.5");
        QVERIFY(!ServerSearch("rdgw").matches(r));
        set_gateway(r, GatewaySettings{.host = "rdgw.corp.example"});
        QVERIFY(ServerSearch("RDGW.corp").matches(r));
        QVERIFY(!ServerSearch("other-gw").matches(r));
    }

    // Keys this version does not know survive a read and a write; a piece
    // that is no key=value is reported, as before.
    void unknown_pieces() {
        const QByteArray line = "10.0.0.5|3389|u||未检测|r|G|future_key=a%7Cb|stray\r\n";
        const config_codec::Contents back = config_codec::parse_file(line, kKey);
        QCOMPARE(back.servers.size(), 1);
        QCOMPARE(back.servers[0].extra.value("future_key"), QStringLiteral("a|b"));
        QCOMPARE(back.losses.size(), 1);
        QVERIFY(config_codec::serialize(back.servers, {}, kKey).contains("|future_key=a%7cb"));
    }
};

QTEST_GUILESS_MAIN(AddressesTest)
#include "test_addresses.moc"
