// The inventory file's format and the input rules, without a window.
#include <QTest>

#include "core/build_settings.h"
#include "core/inventory/config_codec.h"
#include "core/inventory/inventory_file.h"
#include "core/inventory/text_rules.h"

using namespace config_codec;

class InventoryFormat : public QObject {
    Q_OBJECT
    const QByteArray key = BUILD_ENC_SECRET;

private slots:
    void obfuscation_known_values() {
        QCOMPARE(obfuscate_password(QStringLiteral("P@ssw0rd"), key), QStringLiteral("IRREBDtdQRw="));
        QCOMPARE(obfuscate_password(QStringLiteral("密码123"), key), QStringLiteral("lPuxkOzsAkpj"));
        QCOMPARE(obfuscate_password(QString(), key), QString());
        QCOMPARE(reveal_password(QStringLiteral("IRREBDtdQRw="), key), QStringLiteral("P@ssw0rd"));
        QCOMPARE(reveal_password(QStringLiteral("lPuxkOzsAkpj"), key), QStringLiteral("密码123"));
    }

    void decrypt_lenient_and_strict_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stray ascii skipped") << "IRRE BDtd\tQRw=!"
                                             << "P@ssw0rd";
        QTest::newRow("missing padding") << "IRREBDtdQRw"
                                         << "";
        QTest::newRow("padding in the middle") << "IR==BDtdQRw="
                                               << "";
        QTest::newRow("beyond ascii") << "IRREBDtdQRw=é"
                                      << "";
        QTest::newRow("not utf8 after xor") << "jg=="
                                            << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void decrypt_lenient_and_strict() {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        QCOMPARE(reveal_password(token, key), expected);
    }

    void other_key_never_gives_the_password() {
        const QString token = obfuscate_password(QStringLiteral("P@ssw0rd"), "another key");
        QVERIFY(reveal_password(token, key) != QStringLiteral("P@ssw0rd"));
    }

    // What a read cannot keep is reported by line: dropped lines, emptied
    // passwords, fields after the seventh.
    void losses_are_reported_by_line() {
        const QByteArray file =
            "#GROUPS|A\r\n"
            "1.1.1.1|1|u|not base64!|s|r|g\r\n"
            "\r\n"
            "2.2.2.2|2|u||s|r\r\n"
            "3.3.3.3|3|u||s|r|g|extra|more\r\n"
            "4.4.4.4|4|u|" +
            obfuscate_password(QStringLiteral("pw"), key).toLatin1() + "|s|r|g\r\n";
        const Contents c = parse_file(file, key);
        QCOMPARE(c.servers.size(), 3);
        QCOMPARE(c.losses, (QList<Loss>{{2, QStringLiteral("密码无法解码，已置空")},
                                        {4, QStringLiteral("字段不足 7 个，整行已忽略")},
                                        {5, QStringLiteral("第 7 个字段之后的 2 个字段已忽略")}}));
        QVERIFY(parse_file("1.1.1.1|1|u||s|r|g\r\n  \t\r\n", key).losses.isEmpty());

        QList<Loss> many;
        for (int i = 1; i <= 23; ++i) many.append({i, QStringLiteral("x")});
        const QString text = inventory_file::losses_text(many, 7, 0, QStringLiteral("原文件已备份到 f.bak"));
        QVERIFY(text.startsWith(QStringLiteral(
            "配置文件中有 23 处内容未能读取（已读取 7 台服务器，0 行被忽略），原文件已备份到 f.bak：\n第 1 行：x")));
        QCOMPARE(text.count(u'\n'), 21);
        QVERIFY(text.endsWith(QStringLiteral("第 20 行：x\n……另有 3 处")));
    }

    void parse_lines_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");  // "groups:a,b" / "record:f1|..|f7" / "none"
        QTest::newRow("record") << "1.2.3.4|3389|admin||在线|备注|组"
                                << "record:1.2.3.4|3389|admin||在线|备注|组";
        QTest::newRow("trimmed line, inner blanks kept") << " 1.2.3.4|33 89|a b||s|r|g \t"
                                                         << "record:1.2.3.4|33 89|a b||s|r|g";
        // White space as Unicode defines it leaves a line's ends: a group typed
        // by hand with an ideographic space or a tab after it is that group.
        QTest::newRow("unicode blanks trimmed") << "\u3000a|b|c||e|f|g\u2028"
                                                << "record:a|b|c||e|f|g";
        QTest::newRow("ideographic space after the group") << "a|b|c||e|f|生产\t\u3000"
                                                           << "record:a|b|c||e|f|生产";
        QTest::newRow("blanks inside kept") << "a|b|c||e\u3000|\u3000f|g"
                                            << "record:a|b|c||e\u3000|\u3000f|g";
        QTest::newRow("inner mark kept") << QStringLiteral("\uFEFF#GROUPS|b|c||e|f|g")
                                         << QStringLiteral("record:\uFEFF#GROUPS|b|c||e|f|g");
        QTest::newRow("eight fields") << "a|b|c||e|f|g|h"
                                      << "record:a|b|c||e|f|g";
        // A group is read without trailing blanks wherever it stands on its line.
        QTest::newRow("group before more fields") << "a|b|c||e|f|g \t|h"
                                                  << "record:a|b|c||e|f|g";
        QTest::newRow("blank group names") << "#GROUPS|a , ,b \t,,"
                                           << "groups:a,b";
        QTest::newRow("six fields") << "a|b|c||e|f"
                                    << "none";
        QTest::newRow("comment-looking record") << "#x|b|c||e|f|g"
                                                << "record:#x|b|c||e|f|g";
        QTest::newRow("blank") << "  \t "
                               << "none";
        QTest::newRow("groups") << "#GROUPS|B,,A,"
                                << "groups:B,A";
        QTest::newRow("empty groups") << "#GROUPS|"
                                      << "groups:";
        QTest::newRow("line separator is a line feed") << "a|b|c||e|x\u2028y|g"
                                                       << "record:a|b|c||e|x\ny|g";
    }
    void parse_lines() {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        std::optional<Line> parsed = parse_line(line, key);
        QString got = QStringLiteral("none");
        if (parsed && parsed->kind == Line::Groups) got = QStringLiteral("groups:") + parsed->groups.join(u',');
        if (parsed && parsed->kind == Line::Record) {
            const ServerRecord& r = parsed->record;
            got = QStringLiteral("record:") +
                  QStringList{r.ip, r.port, r.username, r.password, r.status, r.remark, r.group}.join(u'|');
        }
        QCOMPARE(got, expected);
    }

    void serialize_round_trip() {
        QList<ServerRecord> servers{
            {"10.0.0.1", "3389", "administrator", "P@ssw0rd", "在线", "多行\n备注", "生产"},
            {"10.0.0.2", "03389", "", "", "", "", ""},
        };
        // The second record checks that empty fields keep their separators, six pipes for seven
        // fields, and that port 03389 stays text with its leading zero.
        const QByteArray bytes = serialize(servers, {QStringLiteral("生产"), QStringLiteral("测试")}, key);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(bytes, QStringLiteral("#GROUPS|生产,测试\r\n"
                                       "10.0.0.1|3389|administrator|IRREBDtdQRw=|在线|多行\u2028备注|生产\r\n"
                                       "10.0.0.2|03389|||||\r\n")
                            .toUtf8());
        QList<ServerRecord> back;
        // split_lines hands out views into this string, so it has to be a named variable that
        // outlives the loop.
        const QString text = QString::fromUtf8(bytes);
        for (QStringView line : split_lines(text, false)) {
            if (auto l = parse_line(line, key); l && l->kind == Line::Record) back << l->record;
        }
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].remark, QStringLiteral("多行\n备注"));
        QCOMPARE(back[0].password, QStringLiteral("P@ssw0rd"));
        // Without servers and groups there is not even an empty group line.
        QCOMPARE(serialize({}, {}, key), QByteArray());
    }

    void line_ends() {
        auto lines = [](const QString& text, bool complete_only) {
            QStringList out;
            for (QStringView v : split_lines(text, complete_only)) out << v.toString();
            return out;
        };
        // CRLF, a lone LF and a lone CR each end one line; CRLF must not count as two.
        QCOMPARE(lines(QStringLiteral("a\r\nb\nc\rd"), false), (QStringList{"a", "b", "c", "d"}));
        // With complete_only set, the last piece is held back because no line end follows it.
        QCOMPARE(lines(QStringLiteral("a\r\nb"), true), QStringList{"a"});
        // An empty line in the middle is kept, but the final line end does not start another line.
        QCOMPARE(lines(QStringLiteral("a\n\nb\r\n"), false), (QStringList{"a", "", "b"}));
    }

    void utf8_validation_data() {
        QTest::addColumn<QByteArray>("bytes");
        // The offset of the byte where the first bad sequence starts, or -1 if the whole array is
        // valid.
        QTest::addColumn<int>("bad");
        QTest::newRow("ascii and chinese") << QByteArray("ab\xe4\xb8\xad") << -1;
        QTest::newRow("stray continuation") << QByteArray("ab\x80") << 2;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << 0;
        QTest::newRow("surrogate") << QByteArray("x\xed\xa0\x80") << 1;
        // A sequence cut off by the end of the data is reported at its first byte, offset 2, and
        // not at the end.
        QTest::newRow("truncated") << QByteArray("xy\xe4\xb8") << 2;
        // 0xE9 announces a three-byte sequence, but the exclamation mark after it is no
        // continuation byte.
        QTest::newRow("latin-1") << QByteArray("caf\xe9!") << 3;
    }
    void utf8_validation() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, bad);
        QCOMPARE(first_invalid_utf8(bytes), qsizetype(bad));
    }

    void address_rule_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "192.168.1.10" << true;
        QTest::newRow("no range check") << "999.999.999.999" << true;
        QTest::newRow("leading zero") << "010.0.0.1" << true;
        QTest::newRow("full-width digits") << "１９２.１６８.１.１" << true;
        QTest::newRow("three groups") << "1.2.3" << false;
        QTest::newRow("five groups") << "1.2.3.4.5" << false;
        QTest::newRow("digit labels, a letter last: a host name") << "1.2.3.x" << true;
        QTest::newRow("with port") << "1.2.3.4:3389" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("trailing dot") << "1.2.3.4." << false;
        QTest::newRow("superscript is no decimal digit") << "1.2.3.³" << false;
    }
    void address_rule() {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(text_rules::is_valid_address(address), valid);
    }

    void port_rule_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("valid");
        QTest::newRow("3389") << "3389" << true;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("zeros") << "00000" << false;
        QTest::newRow("leading zero") << "080" << true;
        QTest::newRow("highest") << "65535" << true;
        QTest::newRow("beyond tcp range") << "65536" << false;
        QTest::newRow("two ports run together") << "33893389" << false;
        QTest::newRow("arabic-indic") << "٣٣٨٩" << true;
        QTest::newRow("superscript") << "³" << true;
        QTest::newRow("full-width") << "３３８９" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("sign") << "-1" << false;
        QTest::newRow("blank inside") << "33 89" << false;
    }
    void port_rule() {
        QFETCH(QString, port);
        QFETCH(bool, valid);
        QCOMPARE(text_rules::is_valid_port(port), valid);
    }

    void trimming_and_uncarriable_text() {
        QCOMPARE(text_rules::trim(QStringLiteral("\u3000 a b\t\u00a0")), QStringLiteral("a b"));
        // An empty string means that the texts can be stored; otherwise the message to show comes
        // back.
        QCOMPARE(text_rules::uncarriable_text_error({"user", "remark"}, "group"), QString());
        QCOMPARE(text_rules::uncarriable_text_error({"us|er"}, "g"), text_rules::pipe_not_allowed_text());
        QCOMPARE(text_rules::uncarriable_text_error({}, "a|b"), text_rules::pipe_not_allowed_text());
        // The group line joins names with commas, so a group name holding one would come back as
        // two groups.
        QCOMPARE(text_rules::uncarriable_text_error({}, "a,b"), text_rules::comma_not_allowed_text());
    }
};

// Needs no QApplication, as nothing here opens a window. The moc file is included below because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(InventoryFormat)
#include "test_inventory_format.moc"
