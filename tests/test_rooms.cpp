// The window's rooms on their own: a controller stands on a context built
// from only the widgets it uses, over an inventory held in memory, with no
// application object and no main window layout around it.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCheckBox>

#include "app/app_context.h"
#include "app/editing_controller.h"
#include "app/group_controller.h"
#include "app/inventory_controller.h"
#include "app/reachability_controller.h"
#include "app/secrets_controller.h"
#include "app/transfer_controller.h"
#include "loopback_listener.h"
#include "memory_source.h"
#include "record_builder.h"
#include "test_support.h"
#include "widgets/group_filter_box.h"
#include "widgets/main_window_layout.h"

using namespace test_support;

namespace {

// The inventory's room with the group, secrets and editing rooms, over the
// few widgets they use.
struct GroupRoom {
    explicit GroupRoom(QList<ServerRecord> records) {
        parts.group_combobox = new GroupFilterBox(&host);
        parts.search_entry = new QLineEdit(&host);
        parts.row_count_text = new QLabel(&host);
        parts.status_text = new QLabel(&host);
        for (QLineEdit** entry : {&parts.ip_entry, &parts.port_entry, &parts.username_entry, &parts.password_entry})
            *entry = new QLineEdit(&host);
        parts.save_credentials_check = new QCheckBox(&host);
        parts.save_credentials_check->setChecked(true);
        table = std::make_unique<ServerTable>(&host);
        list = std::make_unique<ServerList>(inventory, *table);
        ctx.window = &host;
        ctx.ui = &parts;
        ctx.table = table.get();
        ctx.list = list.get();
        ctx.inventory = &inventory;
        ctx.options = &options;
        ctx.work = &work;
        auto held = std::make_unique<MemorySource>(std::move(records));
        source = held.get();
        inventory_room = std::make_unique<InventoryController>(ctx, std::move(held));
        groups = std::make_unique<GroupController>(ctx, *inventory_room);
        secrets = std::make_unique<SecretsController>(ctx, *inventory_room);
        editing = std::make_unique<EditingController>(ctx, *inventory_room, *secrets);
        inventory_room->load_config();
    }
    QStringList shown() const {
        QStringList out;
        for (RowHandle row : table->rows()) out << table->values(row)->at(col::Ip);
        return out;
    }
    // Chooses the filter's entry for `group` as a user does, in the list.
    void choose(const QString& group) const {
        GroupFilterBox* box = parts.group_combobox;
        box->showPopup();
        box->view()->setCurrentIndex(box->model()->index(int(box->groups().indexOf(group)), 0));
        QTest::keyClick(box->view(), Qt::Key_Return);
    }

    DialogRecorder boxes;
    QMainWindow host;  // the boxes' parent only
    MainWindowParts parts;
    std::unique_ptr<ServerTable> table;
    Inventory inventory;
    std::unique_ptr<ServerList> list;
    ManagerOptions options;
    BackgroundWork work;
    AppContext ctx;
    MemorySource* source = nullptr;
    std::unique_ptr<InventoryController> inventory_room;
    std::unique_ptr<GroupController> groups;
    std::unique_ptr<SecretsController> secrets;
    std::unique_ptr<EditingController> editing;
};

const QList<ServerRecord> kServers = {server(QStringLiteral("10.0.0.1")).group(QStringLiteral("A")),
                                      server(QStringLiteral("10.0.0.2")).group(QStringLiteral("B")),
                                      server(QStringLiteral("10.0.0.3")).remark(QStringLiteral("db"))};

}  // namespace

class RoomsTest : public QObject {
    Q_OBJECT

private slots:
    // The group room fills its drop-down from the inventory's room, filters
    // and searches the table, and counts what it shows.
    void the_group_room_filters_and_searches() {
        GroupRoom room(kServers);
        QCOMPARE(room.parts.group_combobox->groups(),
                 (QStringList{words::kAllGroups, words::kDefaultGroup, QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(room.shown().size(), 3);
        room.choose(QStringLiteral("B"));
        QTRY_COMPARE(room.shown(), QStringList{QStringLiteral("10.0.0.2")});
        room.choose(words::kAllGroups);
        QTRY_COMPARE(room.shown().size(), 3);
        room.groups->set_search_var(QStringLiteral("db"));
        QCOMPARE(room.shown(), QStringList{QStringLiteral("10.0.0.3")});
        QCOMPARE(room.parts.row_count_text->text(), QStringLiteral("显示 1 / 3 台服务器"));
        QVERIFY(room.boxes.asked.isEmpty());
    }

    // A group command is one change through the inventory's room: saved to
    // the source once, its box shown, the drop-down refreshed.
    void group_commands_change_the_source_through_the_inventory_room() {
        GroupRoom room(kServers);
        QSignalSpy groups_changed(room.inventory_room.get(), &InventoryController::groupsChanged);
        room.boxes.answer_prompt(QStringLiteral("C"));
        room.groups->create_group();
        QCOMPARE(room.source->applied, 1);
        QCOMPARE(room.source->held().groups, QStringList{QStringLiteral("C")});
        QCOMPARE(groups_changed.count(), 1);
        QVERIFY(room.parts.group_combobox->groups().contains(QStringLiteral("C")));
        QCOMPARE(room.boxes.texts(),
                 (QStringList{QStringLiteral("请输入新分组名称:"), QStringLiteral("已创建新分组: C")}));

        room.choose(QStringLiteral("A"));
        QTRY_COMPARE(room.shown(), QStringList{QStringLiteral("10.0.0.1")});
        room.boxes.answer_yes();
        room.groups->delete_group();
        QCOMPARE(room.source->applied, 2);
        QCOMPARE(room.source->held().records.at(0).group, words::kDefaultGroup);
        QVERIFY(!room.parts.group_combobox->groups().contains(QStringLiteral("A")));
    }

    // The editing room adds from the quick-connect pane into the group shown
    // and deletes the selection, each change saved once through the
    // inventory's room; a refused server changes nothing.
    void the_editing_room_adds_and_deletes() {
        GroupRoom room(kServers);
        room.choose(QStringLiteral("B"));
        QTRY_COMPARE(room.shown(), QStringList{QStringLiteral("10.0.0.2")});
        room.parts.ip_entry->setText(QStringLiteral("10.0.0.9"));
        room.parts.port_entry->setText(QStringLiteral("3390"));
        room.parts.username_entry->setText(QStringLiteral("admin"));
        room.parts.password_entry->setText(QStringLiteral("secret"));
        room.boxes.answer_prompt(QStringLiteral("new one"));
        room.editing->add_server();
        QCOMPARE(room.source->applied, 1);
        const ServerRecord added = room.source->held().records.last();
        QCOMPARE(QStringList({added.ip, added.port, added.username, added.password, added.remark, added.group}),
                 (QStringList{"10.0.0.9", "3390", "admin", "secret", "new one", "B"}));
        QVERIFY(room.parts.password_entry->text().isEmpty());  // the pane's password goes once saved
        QCOMPARE(room.shown(), (QStringList{QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.9")}));

        room.parts.password_entry->setText(QStringLiteral("again"));
        room.boxes.answer_prompt(QString());
        room.editing->add_server();  // the same server again: a warning, no change
        QCOMPARE(room.source->applied, 1);
        QCOMPARE(room.boxes.texts().last(), QStringLiteral("该服务器已存在"));

        room.table->select({room.table->rows().at(0)});
        room.boxes.answer_yes();
        room.editing->delete_server();
        QCOMPARE(room.source->applied, 2);
        QCOMPARE(room.source->held().records.size(), 3);
        QCOMPARE(room.shown(), QStringList{QStringLiteral("10.0.0.9")});
    }

    // The reachability room tests the selected rows on its own: a port that
    // answers is online, one that refuses with no ping answer offline, and
    // the results are saved once, at the end.
    void the_reachability_room_tests_the_selection() {
        LoopbackListener open;
        std::uint16_t closed = 0;
        {
            LoopbackListener gone;
            closed = gone.port();
        }
        GroupRoom room({server(QStringLiteral("127.0.0.1")).port(QString::number(open.port())),
                        server(QStringLiteral("127.0.0.1")).port(QString::number(closed))});
        room.ctx.platform = real_platform_ops();
        room.ctx.platform.run_ping = [](const std::string&, std::string*, std::stop_token) { return 1; };
        room.options.probe_timeout = std::chrono::milliseconds(2000);
        ReachabilityController reachability(room.ctx, *room.inventory_room);
        room.table->select(room.table->rows());
        reachability.test_connection();
        QTRY_COMPARE_WITH_TIMEOUT(room.ctx.status_line(), QStringLiteral("服务器连接测试完成"), 10000);
        QCOMPARE(room.source->applied, 1);
        QCOMPARE(room.source->held().records.at(0).status, words::kOnline);
        QCOMPARE(room.source->held().records.at(1).status, words::kOffline);
        QTRY_VERIFY(room.work.idle() && room.work.pending() == 0);
    }

    // The transfer room reads a file on a worker, shows its preview over the
    // window it was given, and applies what the preview says as one change.
    void the_transfer_room_imports_through_its_preview() {
        GroupRoom room(kServers);
        room.host.show();
        TransferController transfer(room.ctx, *room.inventory_room, *room.secrets);
        QTemporaryDir folder;
        const QString csv = folder.filePath(QStringLiteral("import.csv"));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ip,port,user,remark,group\r\n10.0.0.2,3389,u,again,B\r\n10.0.0.7,3389,ops,new,C\r\n");
        file.close();
        transfer.import_files({csv});
        QTRY_VERIFY(open_window("import_preview"));
        in<QPushButton>(open_window("import_preview"), "import_button")->click();
        QTRY_VERIFY(!open_window("import_preview"));
        QCOMPARE(room.source->applied, 1);
        QCOMPARE(room.source->held().records.size(), 4);
        QCOMPARE(room.source->held().records.last().remark, QStringLiteral("new"));
        QCOMPARE(room.ctx.status_line(), QStringLiteral("已导入 1 台，更新 0 台，跳过 1 台"));
        QVERIFY(room.parts.group_combobox->groups().contains(QStringLiteral("C")));
    }

    // Another writer's change comes through the inventory's room: the group
    // room shows it through the filter chosen, statuses seen from here kept.
    void an_outside_change_reaches_the_table_through_the_filter() {
        GroupRoom room(kServers);
        room.ctx.list->set_status(room.table->rows().at(0), words::kOnline);
        room.choose(QStringLiteral("A"));
        QTRY_COMPARE(room.shown(), QStringList{QStringLiteral("10.0.0.1")});
        QList<ServerRecord> theirs = kServers;
        theirs << server(QStringLiteral("10.0.0.4")).group(QStringLiteral("A"));
        room.source->change_outside(theirs);
        QTRY_COMPARE(room.shown(), (QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.4")}));
        QCOMPARE(room.inventory.at(0).status, words::kOnline);
        QCOMPARE(room.ctx.group_var(), QStringLiteral("A"));
    }
};

QTEST_MAIN(RoomsTest)
#include "test_rooms.moc"
