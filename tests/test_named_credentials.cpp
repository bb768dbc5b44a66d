// Named credentials and group settings in the window: one change of a
// shared account's password reaching every server that uses it (checked on
// each first), renames and deletions, the editor's and the batch's account
// source, a group's credential and gateway, and connecting with them.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardItemModel>
#include <QTableView>

#include "core/inventory/config_codec.h"
#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "widgets/credential_check_dialog.h"
#include "test_support.h"

using namespace test_support;
using credentials::AccountSource;

namespace {

ServerRecord record(const QString& ip, const QString& group, AccountSource source, const QString& name = {}) {
    ServerRecord r{ip, "3389", "own", "own-pass", words::kNotProbed, "r", group, false, {}};
    credentials::set_account_choice(r, {source, name});
    return r;
}

// 域管理员 used by two servers directly and one through the group DB; one
// server with its own account.
InventorySettings estate_settings() {
    InventorySettings s;
    s.credentials = {Credential{"域管理员", "CORP\\admin", "old-pass", "域账号", false, {}}};
    credentials::set_group_credential(s, "DB", "域管理员");
    return s;
}

QByteArray estate_file() {
    QList<ServerRecord> records{record("10.0.0.1", "DB", AccountSource::Group),
                                record("10.0.0.2", words::kDefaultGroup, AccountSource::Named, "域管理员"),
                                record("10.0.0.3", words::kDefaultGroup, AccountSource::Named, "域管理员"),
                                record("10.0.0.4", words::kDefaultGroup, AccountSource::Own)};
    const InventorySettings s = estate_settings();
    credentials::resolve_all(records, s);
    return config_codec::serialize(records, {"DB"}, AppContext::config_key(), s);
}

struct Fixture : WindowFixture {
    explicit Fixture(ManagerOptions options = Window::quiet()) {
        dir.write(estate_file());
        open(std::move(options));
    }
    const ServerRecord& at(const QString& ip) const {
        return m()->inventory().at(m()->inventory().find(ip, QStringLiteral("3389")));
    }
    QWidget* open_credentials() const {
        m()->window()->findChild<QAction*>(QStringLiteral("credentials_action"))->trigger();
        return open_window("credentials_window");
    }
    // The editor of the credential the list shows first.
    QWidget* edit_first() const {
        QWidget* list = open_credentials();
        in<QPushButton>(list, "credential_edit_button")->click();
        return open_window("credential_editor");
    }
    InventorySettings saved_settings() const {
        return config_codec::parse_file(dir.read(), AppContext::config_key()).settings;
    }
};

}  // namespace

class NamedCredentialsTest : public QObject {
    Q_OBJECT

private slots:
    void the_list_shows_each_credential_and_its_users() {
        Fixture f;
        QWidget* list = f.open_credentials();
        QVERIFY(list);
        auto* model = qobject_cast<QStandardItemModel*>(in<QTableView>(list, "credentials_table")->model());
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->item(0, 0)->text(), QStringLiteral("域管理员"));
        QCOMPARE(model->item(0, 1)->text(), QStringLiteral("CORP\\admin"));
        QCOMPARE(model->item(0, 2)->text(), QStringLiteral("已设置"));
        QCOMPARE(model->item(0, 4)->text(), QStringLiteral("3"));
        QCOMPARE(f.m()->window()->findChild<QAction*>(QStringLiteral("credentials_action"))->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_K));
        // The table shows the effective account, the credential in the tooltip.
        f.m()->filter_by_group();
        QCOMPARE(f.row_value(0, col::Username), QStringLiteral("CORP\\admin"));
        const QModelIndex first = f.m()->table().model()->index(0, col::Ip);
        QVERIFY(first.data(Qt::ToolTipRole).toString().contains(QStringLiteral("凭据: 域管理员")));
        QVERIFY(f.boxes.asked.isEmpty());
    }

    void a_new_credential_is_checked_and_saved() {
        Fixture f;
        QWidget* list = f.open_credentials();
        in<QPushButton>(list, "credential_add_button")->click();
        QWidget* editor = open_window("credential_editor");
        QVERIFY(editor);
        in<QLineEdit>(editor, "credential_name_entry")->setText(QStringLiteral("域管理员"));
        in<QLineEdit>(editor, "credential_username_entry")->setText(QStringLiteral("web"));
        in<QPushButton>(editor, "credential_save_button")->click();
        QCOMPARE(f.boxes.texts().last(), QStringLiteral("已有名为“域管理员”的凭据"));
        in<QLineEdit>(editor, "credential_name_entry")->setText(QStringLiteral("  Web  "));
        in<QLineEdit>(editor, "credential_password_entry")->setText(QStringLiteral("w"));
        in<QPushButton>(editor, "credential_save_button")->click();
        QTRY_VERIFY(!open_window("credential_editor"));
        QCOMPARE(f.saved_settings().credentials.size(), 2);
        QCOMPARE(f.saved_settings().credential("web")->username, QStringLiteral("web"));
        QCOMPARE(f.boxes.asked.size(), 1);
    }

    // One change of the password reaches the three servers that use the
    // credential (one through its group) in one save, and one step undoes it.
    void one_change_reaches_every_user_and_undoes_in_one_step() {
        Fixture f;
        QWidget* editor = f.edit_first();
        QVERIFY(editor);
        in<QLineEdit>(editor, "credential_password_entry")->setText(QStringLiteral("new-pass"));
        f.boxes.answer_yes();  // the question before the change
        in<QPushButton>(editor, "credential_save_button")->click();
        QVERIFY(f.boxes.texts().last().contains(QStringLiteral("3 台服务器")));
        QVERIFY(f.boxes.texts().last().contains(QStringLiteral("尚未用新的账号和密码检查")));
        for (const QString ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) QCOMPARE(f.at(ip).password, QString("new-pass"));
        QCOMPARE(f.at("10.0.0.4").password, QStringLiteral("own-pass"));
        const QByteArray saved = f.dir.read();
        QCOMPARE(saved.count(config_codec::obfuscate_password("new-pass", AppContext::config_key()).toUtf8()), 4);
        QVERIFY(QFile::exists(f.dir.path("server_config.txt.v1")) == false);  // the file had credentials already

        in<QPushButton>(open_window("credentials_window"), "credential_undo_button")->click();
        for (const QString ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) QCOMPARE(f.at(ip).password, QString("old-pass"));
        QCOMPARE(f.saved_settings().credential("域管理员")->password, QStringLiteral("old-pass"));
    }

    // A rename reaches the servers and the group in the same save; a
    // deletion asks what its users get, and they get it.
    void rename_then_delete_with_users() {
        Fixture f;
        QWidget* editor = f.edit_first();
        in<QLineEdit>(editor, "credential_name_entry")->setText(QStringLiteral("Domain admin"));
        in<QPushButton>(editor, "credential_save_button")->click();
        QCOMPARE(credentials::account_choice(f.at("10.0.0.2")).credential, QStringLiteral("Domain admin"));
        QCOMPARE(credentials::group_credential(f.saved_settings(), "DB"), QStringLiteral("Domain admin"));
        QVERIFY(f.dir.read().contains("credential=Domain%20admin"));

        QWidget* list = open_window("credentials_window");
        in<QPushButton>(list, "credential_delete_button")->click();
        QWidget* chooser = open_window("credential_replacement_window");
        QVERIFY(chooser);
        auto* choice = in<QComboBox>(chooser, "credential_replacement_combobox");
        choice->setCurrentIndex(choice->count() - 1);  // none: the account stays, the password goes
        in<QPushButton>(chooser, "credential_replacement_ok_button")->click();
        QVERIFY(f.saved_settings().credentials.isEmpty());
        QCOMPARE(f.at("10.0.0.2").username, QStringLiteral("CORP\\admin"));
        QCOMPARE(f.at("10.0.0.2").password, QString());
        QCOMPARE(int(credentials::account_choice(f.at("10.0.0.2")).source), int(AccountSource::Own));
        // The group's server had it through the group: none now.
        QCOMPARE(f.at("10.0.0.1").username, QString());
        QCOMPARE(credentials::group_credential(f.saved_settings(), "DB"), QString());
    }

    void the_editor_chooses_a_credential_or_the_group() {
        Fixture f;
        f.m()->filter_by_group();
        f.select("10.0.0.4");
        f.m()->modify_server();
        QWidget* editor = f.editor();
        auto* source = in<QComboBox>(editor, "edit_account_source_combobox");
        QCOMPARE(source->currentText(), QStringLiteral("自有账号"));
        source->setCurrentIndex(source->findText(QStringLiteral("凭据: 域管理员")));
        QCOMPARE(in<QLineEdit>(editor, "edit_username_entry")->text(), QStringLiteral("CORP\\admin"));
        QVERIFY(!in<QLineEdit>(editor, "edit_username_entry")->isEnabled());
        in<QPushButton>(editor, "save_button")->click();
        QCOMPARE(f.at("10.0.0.4").username, QStringLiteral("CORP\\admin"));
        QCOMPARE(f.at("10.0.0.4").password, QStringLiteral("old-pass"));
        QVERIFY(f.dir.read().contains("10.0.0.4|3389|CORP\\admin|"));
    }

    // 继承分组 where neither the group nor the default group has a
    // credential: no account, and no refusal for it.
    void inheriting_nothing_saves_without_an_account() {
        Fixture f;
        f.m()->filter_by_group();
        f.select("10.0.0.4");
        f.m()->modify_server();
        QWidget* editor = f.editor();
        auto* source = in<QComboBox>(editor, "edit_account_source_combobox");
        source->setCurrentIndex(source->findText(QStringLiteral("继承分组")));
        QCOMPARE(in<QLineEdit>(editor, "edit_username_entry")->text(), QString());
        in<QPushButton>(editor, "save_button")->click();
        QCOMPARE(f.boxes.texts(), QStringList{"服务器信息修改成功"});
        QCOMPARE(f.at("10.0.0.4").username, QString());
        QCOMPARE(int(credentials::account_choice(f.at("10.0.0.4")).source), int(AccountSource::Group));
    }

    // The group's credential and gateway reach its servers that inherit
    // them, and a session uses them.
    void group_settings_reach_the_inheriting_servers() {
        Fixture f;
        f.m()->set_group_var(QStringLiteral("DB"));
        f.m()->open_group_settings();
        QWidget* dialog = open_window("group_settings_window");
        QVERIFY(dialog);
        auto* credential = in<QComboBox>(dialog, "group_credential_combobox");
        credential->setCurrentIndex(0);  // none: the default group's, which has none
        in<QLineEdit>(dialog, "edit_gateway_entry")->setText(QStringLiteral("rdgw.corp.example:8443"));
        in<QPushButton>(dialog, "group_settings_save_button")->click();
        QTRY_VERIFY(!open_window("group_settings_window"));
        QCOMPARE(f.at("10.0.0.1").username, QString());
        QVERIFY(!gateway_of(f.at("10.0.0.1")).enabled());  // it inherits the account only

        ServerRecord inheriting = f.at("10.0.0.1");
        credentials::set_inherits_gateway(inheriting, true);
        credentials::set_account_choice(inheriting, {AccountSource::Named, "域管理员"});
        f.m()->filter_by_group();
        f.select("10.0.0.1");
        RowHandle row = f.m()->table().selected().first();
        f.m()->context().list->replace(row, f.m()->inventory().find("10.0.0.1", "3389"), inheriting);
        QCOMPARE(gateway_text(gateway_of(f.at("10.0.0.1"))), QStringLiteral("rdgw.corp.example:8443"));
        const sessions::LaunchRequest request = f.m()->context().launch_request_for(row);
        QCOMPARE(request.username, QStringLiteral("CORP\\admin"));
        QCOMPARE(request.password, QStringLiteral("old-pass"));
    }

    // 连接设置 in the editor and in the group's settings: kept in the file, a
    // refused argument named (the editor stays open), the group's setting
    // reaching its servers that set none.
    void connection_settings_in_the_editor_and_the_group() {
        Fixture f;
        f.m()->filter_by_group();
        f.select("10.0.0.4");
        f.m()->modify_server();
        QWidget* editor = f.editor();
        const auto choose = [editor](const char* combo, const char* value) {
            auto* c = in<QComboBox>(editor, combo);
            c->setCurrentIndex(c->findData(QString::fromLatin1(value)));
            QVERIFY(c->currentIndex() > 0);
        };
        choose("session_display_combobox", "1920x1080");
        choose("session_multimon_combobox", "1");
        choose("session_clipboard_combobox", "0");
        in<QLineEdit>(editor, "session_client_args_entry")->setText(QStringLiteral("/kbd-lang:0x0409 /shell:cmd"));
        in<QPushButton>(editor, "save_button")->click();
        QVERIFY2(f.last_error().contains(u"/shell:cmd"), qPrintable(f.last_error()));
        QVERIFY(f.editor());
        in<QLineEdit>(editor, "session_client_args_entry")->setText(QStringLiteral("/kbd-lang:0x0409"));
        in<QPushButton>(editor, "save_button")->click();
        QTRY_VERIFY(!f.editor());
        const QByteArray file = f.dir.read();
        for (const char* piece : {"display=1920x1080", "multimon=1", "clipboard=0"})
            QVERIFY2(file.contains(piece), piece);
        const sessions::SessionSettings own = f.m()->context().launch_settings_for(&f.at("10.0.0.4"));
        QCOMPARE(own.width, 1920);
        QCOMPARE(*own.clipboard, false);
        QCOMPARE(*own.client_arguments, QStringList{"/kbd-lang:0x0409"});

        f.m()->set_group_var(QStringLiteral("DB"));
        f.m()->open_group_settings();
        QWidget* dialog = open_window("group_settings_window");
        auto* admin = in<QComboBox>(dialog, "session_admin_combobox");
        admin->setCurrentIndex(admin->findData(QStringLiteral("1")));
        in<QPushButton>(dialog, "group_settings_save_button")->click();
        QTRY_VERIFY(!open_window("group_settings_window"));
        QCOMPARE(f.m()->context().launch_settings_for(&f.at("10.0.0.1")).admin, std::optional<bool>(true));
        QCOMPARE(f.m()->context().launch_settings_for(&f.at("10.0.0.4")).admin, std::nullopt);
        QVERIFY(f.saved_settings().groups.value("DB").value("admin") == u"1");
    }

    // A deleted group's settings go with it: its servers that inherited take
    // the default group's (none here).
    void a_deleted_group_takes_its_settings_along() {
        Fixture f;
        f.m()->set_group_var(QStringLiteral("DB"));
        f.boxes.answer_yes();
        f.m()->delete_group();
        QCOMPARE(f.at("10.0.0.1").group, words::kDefaultGroup);
        QCOMPARE(f.at("10.0.0.1").username, QString());
        QVERIFY(!f.saved_settings().groups.contains("DB"));
    }

    // A credential without a password is asked for at connect time, and the
    // answer kept in the credential for all its servers.
    void a_missing_password_is_asked_once_and_kept_in_the_credential() {
        InventorySettings s = estate_settings();
        s.credentials[0].password.clear();
        QList<ServerRecord> records{record("10.0.0.2", words::kDefaultGroup, AccountSource::Named, "域管理员"),
                                    record("10.0.0.3", words::kDefaultGroup, AccountSource::Named, "域管理员")};
        credentials::resolve_all(records, s);
        Fixture f;
        f.window.reset();
        f.dir.write(config_codec::serialize(records, {}, AppContext::config_key(), s));
        f.open();
        FakePrograms programs;  // no client at all: the launch fails after the question
        programs.only_fakes();
        f.m()->filter_by_group();
        f.select("10.0.0.2");
        f.boxes.answer_prompt(QStringLiteral("typed-pass"));
        f.boxes.answer_yes();
        f.m()->connect_selected();
        QVERIFY(f.boxes.texts().value(1).contains(QStringLiteral("2 台服务器")));
        QCOMPARE(f.at("10.0.0.3").password, QStringLiteral("typed-pass"));
        QCOMPARE(f.saved_settings().credential("域管理员")->password, QStringLiteral("typed-pass"));
        f.settle();
    }

    void the_batch_sets_the_account_source() {
        Fixture f;
        f.m()->filter_by_group();
        f.select_all();
        f.m()->batch_edit_credentials();
        QWidget* dialog = open_window("batch_credentials_window");
        in<QCheckBox>(dialog, "batch_account_source_check")->setChecked(true);
        auto* source = in<QComboBox>(dialog, "batch_account_source_combobox");
        source->setCurrentIndex(source->findText(QStringLiteral("凭据: 域管理员")));
        in<QPushButton>(dialog, "ok_button")->click();
        for (const QString ip : {"10.0.0.1", "10.0.0.4"}) {
            QCOMPARE(f.at(ip).username, QStringLiteral("CORP\\admin"));
            QCOMPARE(credentials::account_choice(f.at(ip)).credential, QStringLiteral("域管理员"));
        }
    }

    // 先检查 asks every user of the credential with the new password, and
    // the question before the save names the servers that refused it.
    void check_first_names_the_servers_that_refuse() {
#ifdef Q_OS_WIN
        QSKIP("the check needs the FreeRDP client");
#else
        FakePrograms programs;
        programs.add(QStringLiteral("xfreerdp"), R"SH(read password
case "$1" in /v:10.0.0.3:*) exit 147 ;; esac
[ "$password" = new-pass ] && exit 0
exit 147
)SH");
        const QByteArray display = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":98");  // never reached: the client is a stand-in
        auto restore = qScopeGuard([display] {
            if (display.isEmpty()) qunsetenv("DISPLAY");
            else qputenv("DISPLAY", display);
        });
        ManagerOptions options = Window::quiet();
        options.client = sessions::ClientKind::FreeRdp;
        Fixture f(options);
        QWidget* editor = f.edit_first();
        in<QLineEdit>(editor, "credential_password_entry")->setText(QStringLiteral("new-pass"));
        in<QPushButton>(editor, "credential_check_button")->click();
        auto* check = qobject_cast<CredentialCheckDialog*>(open_window("credential_check_window"));
        QVERIFY(check);
        QCOMPARE(check->lines(), 3);
        auto answered = [check] {
            for (int i = 0; i < check->lines(); ++i)
                if (check->result(i) == QStringLiteral("正在验证…")) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(answered(), 10000);
        QCOMPARE(f.at("10.0.0.2").password, QStringLiteral("old-pass"));  // nothing saved yet
        f.boxes.answer_yes();
        in<QPushButton>(editor, "credential_save_button")->click();
        const QString question = f.boxes.texts().last();
        QVERIFY2(question.contains(QStringLiteral("以下 1 台服务器未接受：\n10.0.0.3:3389")), qPrintable(question));
        QCOMPARE(f.at("10.0.0.3").password, QStringLiteral("new-pass"));
        f.settle();
#endif
    }
};

QTEST_MAIN(NamedCredentialsTest)
#include "test_named_credentials.moc"
