// The rules the commands apply, without any window: values in, values out.
#include <QRegularExpression>
#include <QTest>

#include "record_builder.h"
#include "core/commands/group_rules.h"
#include "core/commands/server_rules.h"
#include "core/secrets/secret_policy.h"

using namespace commands;

namespace {

// "E:text" for an error, "W:text" for a warning, "" to go on.
QString shown(const Verdict& v) {
    // The empty case has to come first, because the line below reads through v. Putting the kind
    // in front of the text lets one string comparison check both, so a rule that gives the right
    // words as a warning instead of an error still fails.
    if (!v) return {};
    return (v->kind == Refusal::Kind::Error ? QStringLiteral("E:") : QStringLiteral("W:")) + v->text;
}

ServerRecord rec(const QString& ip, const QString& port, const QString& user = QStringLiteral("u"),
                 const QString& group = QStringLiteral("默认分组")) {
    return test_support::server(ip).port(port).user(user).status({}).group(group);
}

Inventory listed() {
    Inventory inv;
    inv.append(rec(QStringLiteral("10.0.0.1"), QStringLiteral("3389"), QStringLiteral("a"), QStringLiteral("G")));
    inv.append(rec(QStringLiteral("10.0.0.1"), QStringLiteral("3389"), QStringLiteral("twin"), QStringLiteral("G")));
    inv.append(rec(QStringLiteral("10.0.0.2"), QStringLiteral("22"), QStringLiteral("b"), QStringLiteral("H")));
    inv.set_custom_groups({QStringLiteral("Empty")});
    return inv;
}

}  // namespace

class CommandRulesTest : public QObject {
    Q_OBJECT
private slots:
    void pane_input_trims_and_fills_defaults() {
        const PaneInput in =
            pane_input(QStringLiteral(" 1.2.3.4\u3000"), QStringLiteral(" "), QString(), QStringLiteral(" p w "));
        QCOMPARE(in.ip, QStringLiteral("1.2.3.4"));
        QCOMPARE(in.port, QStringLiteral("3389"));
        QCOMPARE(in.username, QStringLiteral("administrator"));
        QCOMPARE(in.password, QStringLiteral("p w"));
        QCOMPARE(group_for_new_server(QStringLiteral("所有分组")), QStringLiteral("默认分组"));
        QCOMPARE(group_for_new_server(QStringLiteral(" G ")), QStringLiteral("G"));
    }

    void new_server_checks_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("new") << "10.0.0.3"
                             << "3389"
                             << "r"
                             << "G"
                             << "";
        QTest::newRow("full-width digits") << "１０.0.0.3"
                                           << "３３８９"
                                           << "r"
                                           << "G"
                                           << "";
        QTest::newRow("address first") << "10.0.0"
                                       << "x"
                                       << "a|b"
                                       << "G"
                                       << "E:请输入有效的IP地址或主机名";
        QTest::newRow("port") << "10.0.0.3"
                              << "33a"
                              << "r"
                              << "G"
                              << "E:端口必须是 1 到 65535 之间的数字";
        QTest::newRow("listed") << "10.0.0.1"
                                << "3389"
                                << "a|b"
                                << "G"
                                << "W:该服务器已存在";
        QTest::newRow("same address, other port") << "10.0.0.1"
                                                  << "03389"
                                                  << "r"
                                                  << "G"
                                                  << "";
        QTest::newRow("pipe") << "10.0.0.3"
                              << "3389"
                              << "a|b"
                              << "G"
                              << "E:输入内容不能包含字符“|”";
        QTest::newRow("comma in group") << "10.0.0.3"
                                        << "3389"
                                        << "r"
                                        << "x,y"
                                        << "E:分组名称不能包含字符“,”";
    }
    void new_server_checks() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, remark);
        QFETCH(QString, group);
        QFETCH(QString, verdict);
        const ServerRecord r =
            new_server(PaneInput{ip, port, QStringLiteral("u"), QStringLiteral("pw")}, remark, group, true);
        QCOMPARE(shown(check_new_server(listed(), r)), verdict);
    }

    // A remark that was never given (nullopt) and one left empty both become 无备注. The last
    // argument decides whether the password is kept in the record or dropped.
    void new_server_record() {
        const PaneInput pane{QStringLiteral("1.1.1.1"), QStringLiteral("1"), QStringLiteral("u"), QStringLiteral("pw")};
        const ServerRecord kept = new_server(pane, std::nullopt, QStringLiteral("G"), true);
        QCOMPARE(kept.password, QStringLiteral("pw"));
        QCOMPARE(kept.remark, QStringLiteral("无备注"));
        QCOMPARE(kept.status, QStringLiteral("未检测"));
        QCOMPARE(kept.group, QStringLiteral("G"));
        const ServerRecord dropped = new_server(pane, QString(), QStringLiteral("G"), false);
        QVERIFY(dropped.password.isEmpty());
        QCOMPARE(dropped.remark, QStringLiteral("无备注"));
        // A remark with text in it keeps its outer blanks, unlike the pane's fields.
        QCOMPARE(new_server(pane, QStringLiteral(" x "), {}, false).remark, QStringLiteral(" x "));
    }

    void edited_server_checks_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("unchanged identity") << "10.0.0.1"
                                            << "3389"
                                            << "a"
                                            << "";
        QTest::newRow("moved to a free one") << "10.0.0.9"
                                             << "3389"
                                             << "a"
                                             << "";
        QTest::newRow("moved onto a listed one") << " 10.0.0.2 "
                                                 << "22"
                                                 << "a"
                                                 << "W:该服务器已存在";
        QTest::newRow("no account") << "10.0.0.1"
                                    << "3389"
                                    << " \u3000"
                                    << "E:请输入登录账号";
        QTest::newRow("bad port before account") << "10.0.0.1"
                                                 << ""
                                                 << ""
                                                 << "E:端口必须是 1 到 65535 之间的数字";
        QTest::newRow("pipe in account") << "10.0.0.1"
                                         << "3389"
                                         << "a|b"
                                         << "E:输入内容不能包含字符“|”";
    }
    void edited_server_checks() {
        QFETCH(QString, ip);
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, verdict);
        const ServerRecord typed{ip, port, user, QStringLiteral("pw"), {}, QStringLiteral("r"), QStringLiteral("G")};
        const ServerRecord edited = edited_server(typed, true);
        QCOMPARE(shown(check_edited_server(listed(), QStringLiteral("10.0.0.1"), QStringLiteral("3389"), edited)),
                 verdict);
    }

    void edited_server_record() {
        const ServerRecord typed{QStringLiteral(" 1.1.1.1 "), QStringLiteral(" 1 "),  QStringLiteral(" u "),
                                 QStringLiteral(" pw "),      QStringLiteral("在线"), QStringLiteral("\u3000"),
                                 QStringLiteral(" G ")};
        const ServerRecord saved = edited_server(typed, true);
        QCOMPARE(saved.ip, QStringLiteral("1.1.1.1"));
        QCOMPARE(saved.port, QStringLiteral("1"));
        QCOMPARE(saved.username, QStringLiteral("u"));
        QCOMPARE(saved.password, QStringLiteral("pw"));
        QCOMPARE(saved.status, QStringLiteral("未检测"));
        QCOMPARE(saved.remark, QStringLiteral("无备注"));
        QCOMPARE(saved.group, QStringLiteral("G"));
        QVERIFY(edited_server(typed, false).password.isEmpty());
    }

    void quick_connect_checks_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("unlisted, saved") << "10.0.0.5"
                                         << "u" << true << "";
        QTest::newRow("bad address") << "10.0.0"
                                     << "u" << true << "E:请输入有效的IP地址或主机名";
        QTest::newRow("unlisted, saved, pipe") << "10.0.0.5"
                                               << "a|b" << true << "E:输入内容不能包含字符“|”";
        QTest::newRow("unlisted, not saved, pipe") << "10.0.0.5"
                                                   << "a|b" << false << "";
        QTest::newRow("listed, pipe: nothing added") << "10.0.0.1"
                                                     << "a|b" << true << "";
    }
    void quick_connect_checks() {
        QFETCH(QString, ip);
        QFETCH(QString, user);
        QFETCH(bool, save);
        QFETCH(QString, verdict);
        const PaneInput pane = pane_input(ip, QStringLiteral("3389"), user, QString());
        QCOMPARE(shown(check_quick_connect(listed(), pane, QStringLiteral("G"), save)), verdict);
        const ServerRecord added =
            quick_connect_server(pane.ip, pane.port, pane.username, QStringLiteral("pw"), QStringLiteral("G"));
        QCOMPARE(added.remark, QStringLiteral("临时添加"));
        QCOMPARE(added.status, QStringLiteral("未检测"));
        QCOMPARE(added.password, QStringLiteral("pw"));
    }

    // With one message, a count above zero passes, as 3 does here. Giving the second message
    // narrows the rule to exactly one selected row: 0 gets the first text and 2 the second.
    void selection_checks() {
        const QString none = QStringLiteral("none"), many = QStringLiteral("many");
        QCOMPARE(shown(check_selection(0, none)), QStringLiteral("W:none"));
        QCOMPARE(shown(check_selection(3, none)), QString());
        QCOMPARE(shown(check_selection(0, none, many)), QStringLiteral("W:none"));
        QCOMPARE(shown(check_selection(1, none, many)), QString());
        QCOMPARE(shown(check_selection(2, none, many)), QStringLiteral("W:many"));
    }

    void new_group_checks_data() {
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("name");  // "-" when the command ends without a word
        QTest::addColumn<QString>("verdict");
        QTest::newRow("cancelled") << false << ""
                                   << "-"
                                   << "";
        QTest::newRow("blank") << true << " \u3000"
                               << "-"
                               << "";
        QTest::newRow("trimmed") << true << " New\u3000"
                                 << "New"
                                 << "";
        QTest::newRow("made group") << true << "Empty"
                                    << "Empty"
                                    << "W:该分组已存在";
        QTest::newRow("used by a record") << true << "H"
                                          << "H"
                                          << "W:该分组已存在";
        QTest::newRow("all groups") << true << "所有分组"
                                    << "所有分组"
                                    << "W:该分组已存在";
        QTest::newRow("default group") << true << "默认分组"
                                       << "默认分组"
                                       << "W:该分组已存在";
        QTest::newRow("comma") << true << "a,b"
                               << "a,b"
                               << "E:分组名称不能包含字符“,”";
    }
    void new_group_checks() {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(QString, name);
        QFETCH(QString, verdict);
        const std::optional<QString> got = new_group_name(answered ? std::optional<QString>(answer) : std::nullopt);
        QCOMPARE(got.value_or(QStringLiteral("-")), name);
        if (got) QCOMPARE(shown(check_new_group(listed(), *got)), verdict);
    }

    void group_choices_and_deletion() {
        // The entry for all groups is taken out and the others keep their order. If it was the
        // only entry the list ends up empty, which the next check turns into a warning.
        QCOMPARE(group_choices({QStringLiteral("所有分组"), QStringLiteral("默认分组"), QStringLiteral("G")}),
                 (QStringList{QStringLiteral("默认分组"), QStringLiteral("G")}));
        QCOMPARE(shown(check_group_choices(group_choices({QStringLiteral("所有分组")}))),
                 QStringLiteral("W:当前没有可用分组，请先新建分组"));
        QCOMPARE(shown(check_group_deletion(QStringLiteral("所有分组"))), QStringLiteral("W:请先选择要删除的分组"));
        QCOMPARE(shown(check_group_deletion(QStringLiteral("默认分组"))), QStringLiteral("W:默认分组不能删除"));
        QCOMPARE(shown(check_group_deletion(QStringLiteral(" G"))), QString());
    }

    void assigning_a_group_changes_first_records() {
        Inventory inv = listed();
        assign_group(inv,
                     {{QStringLiteral("10.0.0.1"), QStringLiteral("3389")},
                      {QStringLiteral("10.0.0.1"), QStringLiteral("3389")},
                      {QStringLiteral("10.9.9.9"), QStringLiteral("1")}},
                     QStringLiteral("New"));
        QCOMPARE(inv.at(0).group, QStringLiteral("New"));
        QCOMPARE(inv.at(1).group, QStringLiteral("G"));  // the second record of a server keeps its group
        QCOMPARE(inv.custom_groups(), (QStringList{QStringLiteral("Empty"), QStringLiteral("New")}));
        assign_group(inv, {{QStringLiteral("10.0.0.2"), QStringLiteral("22")}}, QStringLiteral("New"));
        assign_group(inv, {{QStringLiteral("10.0.0.2"), QStringLiteral("22")}}, QStringLiteral("默认分组"));
        QCOMPARE(inv.custom_groups(), (QStringList{QStringLiteral("Empty"), QStringLiteral("New")}));
        QCOMPARE(inv.at(2).group, QStringLiteral("默认分组"));
    }

    void deleting_a_group_moves_its_servers() {
        Inventory inv = listed();
        // G is known only from its records until now. Listing it as a custom group as well lets
        // the test see that deletion clears both places.
        inv.add_custom_group(QStringLiteral("G"));
        delete_group(inv, QStringLiteral("G"));
        QCOMPARE(inv.at(0).group, QStringLiteral("默认分组"));
        // Deletion goes by group name and not by server, so the twin moves too, unlike in
        // assign_group.
        QCOMPARE(inv.at(1).group, QStringLiteral("默认分组"));
        QCOMPARE(inv.at(2).group, QStringLiteral("H"));
        QCOMPARE(inv.custom_groups(), QStringList{QStringLiteral("Empty")});
    }

    // Where a typed password goes, from the record, the mode and the lock.
    void a_password_goes_to_the_store_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("already_in_store");
        QTest::addColumn<bool>("store_mode");
        QTest::addColumn<bool>("read_only");
        QTest::addColumn<bool>("to_store");
        // This is the only row that expects true: a password in the record, store mode on, and an
        // instance that may write. The rows below take away one of these at a time.
        QTest::newRow("typed, store mode") << "pw" << false << true << false << true;
        QTest::newRow("typed, file mode") << "pw" << false << false << false << false;
        QTest::newRow("typed, read-only instance") << "pw" << false << true << true << false;
        QTest::newRow("no password") << "" << false << true << false << false;
        QTest::newRow("the marker already") << "" << true << true << false << false;
    }
    void a_password_goes_to_the_store() {
        QFETCH(QString, password);
        QFETCH(bool, already_in_store);
        QFETCH(bool, store_mode);
        QFETCH(bool, read_only);
        QFETCH(bool, to_store);
        // The eighth field marks a password that is already in the store. Such a record carries an
        // empty password, so there is nothing left to move.
        ServerRecord r{"1.1.1.1", "3389", "u", password, "s", "r", "g", already_in_store};
        QCOMPARE(secrets::keep_in_store(r, store_mode, read_only), to_store);
    }

    // The secrets a change lets go of: those no remaining record uses, a
    // secret shared by two records kept while one of them stays.
    void secrets_left_unused_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("now");
        QTest::addColumn<QStringList>("unused");
        // "ip:port account" with "*" for a secret in the store
        QTest::newRow("deleted") << QStringList{"1:1 a*"} << QStringList{} << QStringList{"1:1 a"};
        QTest::newRow("deleted, its twin stays") << QStringList{"1:1 a*"} << QStringList{"1:1 a*"} << QStringList{};
        QTest::newRow("new account") << QStringList{"1:1 a*"} << QStringList{"1:1 b*"} << QStringList{"1:1 a"};
        QTest::newRow("new port") << QStringList{"1:1 a*"} << QStringList{"1:2 a*"} << QStringList{"1:1 a"};
        QTest::newRow("moved back to the file")
            << QStringList{"1:1 a*"} << QStringList{"1:1 a"} << QStringList{"1:1 a"};
        QTest::newRow("the file's password: no secret") << QStringList{"1:1 a"} << QStringList{} << QStringList{};
    }
    void secrets_left_unused() {
        QFETCH(QStringList, before);
        QFETCH(QStringList, now);
        QFETCH(QStringList, unused);
        auto records = [](const QStringList& texts) {
            QList<ServerRecord> out;
            for (QString t : texts) {
                const bool stored = t.endsWith(u'*');
                if (stored) t.chop(1);
                const QStringList parts = t.split(QRegularExpression(QStringLiteral("[: ]")));
                out.append(
                    {parts[0], parts[1], parts[2], stored ? QString() : QStringLiteral("pw"), "s", "r", "g", stored});
            }
            return out;
        };
        QStringList got;
        for (const ServerRecord& r : secrets::unused_after(records(before), records(now)))
            got << r.ip + u':' + r.port + u' ' + r.username;
        QCOMPARE(got, unused);
        QCOMPARE(secrets::in_store_mode(records(now)), now.join(QString()).contains(u'*'));
    }
};

// The rules need no window, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(CommandRulesTest)
#include "test_command_rules.moc"
