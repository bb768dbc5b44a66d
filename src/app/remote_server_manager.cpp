#include "app/remote_server_manager.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <utility>

#include "core/build_settings.h"
#include "core/inventory/inventory_store.h"
#include "widgets/center_window.h"
#include "widgets/dialogs.h"
#include "widgets/group_filter_box.h"
#include "widgets/language.h"
#include "widgets/main_window_layout.h"
#include "widgets/view_settings.h"
#include "widgets/window_icon.h"

const QString RemoteServerManager::VERSION = QStringLiteral("V" BUILD_VERSION);

namespace {

// Routes the few raw events the main window reacts to: the double-click in
// the table (not passed on) and a press on the promotional label.
class EventHooks : public QObject {
public:
    std::function<void()> on_table_double_click;
    std::function<void()> on_first_table_paint;  // run once, after that frame
    std::function<void()> on_ad_press;
    std::function<void(const QStringList&)> on_files_dropped;
    QObject* table_viewport = nullptr;
    QObject* ad_label = nullptr;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == table_viewport && event->type() == QEvent::Paint && on_first_table_paint) {
            QTimer::singleShot(0, this, std::exchange(on_first_table_paint, {}));
            return false;
        }
        if (watched == table_viewport && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
            auto* drag = static_cast<QDropEvent*>(event);
            if (!drag->mimeData()->hasUrls()) return false;
            drag->acceptProposedAction();
            return true;
        }
        if (watched == table_viewport && event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList paths;
            for (const QUrl& url : drop->mimeData()->urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            if (paths.isEmpty()) return false;
            drop->acceptProposedAction();
            // After the drop ends: the source's drag must not wait on boxes.
            QTimer::singleShot(0, this, [this, paths] {
                if (on_files_dropped) on_files_dropped(paths);
            });
            return true;
        }
        if (watched == table_viewport && event->type() == QEvent::MouseButtonDblClick &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (on_table_double_click) on_table_double_click();
            return true;
        }
        if (watched == ad_label && event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (on_ad_press) on_ad_press();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

RemoteServerManager::RemoteServerManager(QMainWindow* root_window, ManagerOptions opts)
    : root_(root_window),
      options_(std::move(opts)),
      platform_(options_.platform ? *options_.platform : real_platform_ops()),
      bridge_(std::make_shared<UiBridge>()),
      store_(first_source()),
      secret_worker_(std::make_unique<secrets::SecretWorker>()) {
    root_->hide();
    show_title();
    fit_to_screen(root_, QSize(1000, 650), QSize(950, 600));
    set_window_icon();
    create_widgets();
    lock_config_folder();
    load_config();
    finish_clears_of_an_earlier_run();
    center_window(root_);
    root_->show();
    if (options_.start_status_sweep) check_server_status_start();
    // One listing of the temporary folder, filtered by name: a few
    // milliseconds even for thousands of files.
    connection_files_.remove_stale(QDir::tempPath());
}

QByteArray RemoteServerManager::config_key() { return QByteArrayLiteral(BUILD_ENC_SECRET); }

RemoteServerManager::~RemoteServerManager() {
    // Secrets let go of are given a moment to be cleared (the window's close
    // waited for them already); a store that does not answer is given up
    // on, and the clear journal keeps them for the next start.
    if (!secrets::wait_for_clears(std::chrono::milliseconds(1000))) platform::give_up_on_secret_calls();
    // From here on posts are dropped and every job is asked to stop: a
    // sweep or test stops probing (a hung ping is killed), a credential
    // check kills its client, a session's watch lets the session live on.
    bridge_->shutdown();
    work_.stop();
    work_.wait(std::chrono::milliseconds(2000));
}

// A whole file's identity index is built on a worker from a copy of the
// records (which shares their data); the window takes it unless a record
// moved or changed its address meanwhile, and a lookup before it arrives
// builds its own.
void RemoteServerManager::index_in_background() {
    if (inventory_.size() < kIndexOnWorker) {
        inventory_.prepare_index();  // a few milliseconds at most
        return;
    }
    std::shared_ptr<UiBridge> bridge = bridge_;
    RemoteServerManager* self = this;
    work_.start([bridge, self, records = inventory_.records(), at = inventory_.key_changes()](const std::stop_token& stop) {
        build_index_for(bridge, self, records, at, stop);
    });
}

void RemoteServerManager::build_index_for(const std::shared_ptr<UiBridge>& bridge, RemoteServerManager* self,
                                          const QList<ServerRecord>& records, quint64 at,
                                          const std::stop_token& stop) {
    auto built = std::make_shared<std::optional<Inventory::PreparedIndex>>(Inventory::build_index(records, at, stop));
    if (!*built) return;
    bridge->post([self, built] { self->inventory_.adopt_index(std::move(**built)); });
}

// What a probe run's results need, made on the run's worker before they
// come. They are looked up in the index, which a window that has not painted
// yet (started hidden or minimised) has not built. And each sets a record's
// status: the first change to records whose list the store shares as the
// file's last known contents would copy them all on the UI thread, so the
// worker makes that copy.
void RemoteServerManager::prepare_for_results(const std::shared_ptr<UiBridge>& bridge, RemoteServerManager* self,
                                               const std::stop_token& stop) {
    struct Copy {
        QList<ServerRecord> records;
        quint64 key_changes = 0;
        bool index = false;     // the index is to be built from them
        bool unshare = false;   // their list is to be copied
    };
    const std::optional<Copy> copy = bridge->read<Copy>([self]() -> Copy {
        Inventory& inventory = self->inventory_;
        if (!inventory.has_index() && inventory.size() < kIndexOnWorker) inventory.prepare_index();
        const bool index = !inventory.has_index();
        const bool unshare = inventory.size() >= kIndexOnWorker && !inventory.records().isDetached();
        if (!index && !unshare) return {};
        return {inventory.records(), inventory.key_changes(), index, unshare};
    });
    if (!copy || (!copy->index && !copy->unshare)) return;
    if (copy->index) build_index_for(bridge, self, copy->records, copy->key_changes, stop);
    if (copy->unshare && !stop.stop_requested()) {
        auto own = std::make_shared<QList<ServerRecord>>(copy->records);
        own->detach();
        bridge->post([self, original = copy->records, own] { self->inventory_.adopt_unshared(original, std::move(*own)); });
    }
}

bool RemoteServerManager::background_idle() const {
    return work_.idle() && bridge_->pending() == 0 && secret_worker_->idle();
}

void RemoteServerManager::set_window_icon() {
    QString error;
    std::optional<QImage> image = window_icon::decode_base64_icon(
        options_.icon_base64 ? options_.icon_base64 : window_icon::icon_base64(), &error);
    if (!image) {
        // UTF-8 on every system: the local code page of Windows has no Chinese.
        std::printf("%s\n", (tr("设置图标失败: ") + error).toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    icon_ = *image;
    const QIcon qicon(QPixmap::fromImage(icon_));
    root_->setWindowIcon(qicon);
    QApplication::setWindowIcon(qicon);
}

void RemoteServerManager::create_widgets() {
    QApplication::setFont(QFont(kUiFontFamily, 9));
    root_->setFont(QApplication::font());
    ui_ = std::make_unique<MainWindowParts>(build_main_window(root_, &table_));
    list_ = std::make_unique<ServerList>(inventory_, *table_);
    view_settings::remember_view(table_->view(), settings_file());
    const bool english = language::chosen(settings_file()) == language::Language::English;
    (english ? ui_->english_action : ui_->chinese_action)->setChecked(true);
    wire_commands();
    update_row_count();
}

QString RemoteServerManager::settings_file() const {
    return options_.view_settings_file.isEmpty() ? view_settings::default_file() : options_.view_settings_file;
}

void RemoteServerManager::show_title() {
    QString title = tr("Corlith远程批量管理 ") + VERSION;
    if (const QString place = store_->place(); !place.isEmpty()) title += QStringLiteral(" — ") + place;
    if (store_->read_only()) title += tr("（只读）");
    root_->setWindowTitle(title);
}

// The window changes language at once; a dialog opened later is made in the
// new one. The choice is kept for the next start.
void RemoteServerManager::choose_language(language::Language chosen) {
    language::install(QCoreApplication::instance(), chosen);
    retranslate_main_window(root_);
    table_->model()->retranslate();
    show_title();
    update_row_count();
    update_group_combobox();
    if (!language::keep(settings_file(), chosen)) {
        dialogs::error(root_, tr("无法保存语言设置：无法写入 %1").arg(QDir::toNativeSeparators(settings_file())));
        return;
    }
    if (language::set_by_environment())
        dialogs::information(root_, tr("注意：环境变量 CORLITH_LANG 已设置，下次启动时仍以它为准。"));
}

void RemoteServerManager::wire_commands() {
    const std::pair<QPushButton*, void (RemoteServerManager::*)()> commands[] = {
        {ui_->connect_button, &RemoteServerManager::connect},
        {ui_->add_server_button, &RemoteServerManager::add_server},
        {ui_->delete_server_button, &RemoteServerManager::delete_server},
        {ui_->modify_server_button, &RemoteServerManager::modify_server},
        {ui_->test_connection_button, &RemoteServerManager::test_connection},
        {ui_->add_to_group_button, &RemoteServerManager::add_to_group},
        {ui_->create_group_button, &RemoteServerManager::create_group},
        {ui_->delete_group_button, &RemoteServerManager::delete_group},
    };
    for (const auto& [button, command] : commands) {
        QObject::connect(button, &QPushButton::clicked, root_, [this, command = command] { (this->*command)(); });
    }
    QObject::connect(ui_->group_combobox, &GroupFilterBox::entryChosen, root_, [this] { filter_by_group(); });
    QObject::connect(ui_->import_action, &QAction::triggered, root_, [this] { import_servers(); });
    QObject::connect(ui_->export_action, &QAction::triggered, root_, [this] { export_servers(); });
    QObject::connect(ui_->shared_action, &QAction::triggered, root_, [this] { open_shared_dialog(); });
    QObject::connect(ui_->upload_action, &QAction::triggered, root_, [this] { upload_local_inventory(); });
    QObject::connect(ui_->disconnect_shared_action, &QAction::triggered, root_, [this] { disconnect_shared(); });
    QObject::connect(ui_->chinese_action, &QAction::triggered, root_,
                     [this] { choose_language(language::Language::Chinese); });
    QObject::connect(ui_->english_action, &QAction::triggered, root_,
                     [this] { choose_language(language::Language::English); });
    // Return in any quick-connect field presses 连接.
    for (QLineEdit* entry : {ui_->ip_entry, ui_->port_entry, ui_->username_entry, ui_->password_entry})
        QObject::connect(entry, &QLineEdit::returnPressed, root_, [this] { connect(); });
    wire_table_actions();
    wire_search();
    wire_event_hooks();
}

void RemoteServerManager::wire_table_actions() {
    const std::pair<QAction*, void (RemoteServerManager::*)()> actions[] = {
        {ui_->connect_action, &RemoteServerManager::connect_selected},
        {ui_->modify_action, &RemoteServerManager::modify_server},
        {ui_->delete_action, &RemoteServerManager::delete_server},
        {ui_->test_action, &RemoteServerManager::test_connection},
        {ui_->add_to_group_action, &RemoteServerManager::add_to_group},
        {ui_->copy_ip_action, &RemoteServerManager::copy_ip},
        {ui_->batch_connect_action, &RemoteServerManager::batch_connect},
        {ui_->batch_credentials_action, &RemoteServerManager::batch_edit_credentials},
        {ui_->check_credentials_action, &RemoteServerManager::check_credentials},
        {ui_->move_to_store_action, &RemoteServerManager::move_passwords_to_store},
        {ui_->move_to_file_action, &RemoteServerManager::move_passwords_to_file},
    };
    for (const auto& [action, command] : actions) {
        QObject::connect(action, &QAction::triggered, root_, [this, command = command] { (this->*command)(); });
    }
    // Only the FreeRDP client can check credentials without opening a session.
    ui_->check_credentials_action->setVisible(options_.client == sessions::ClientKind::FreeRdp);
}

void RemoteServerManager::wire_search() {
    // Above 10,000 servers typing is searched once it pauses: one rebuild of
    // the rows, not one a key. Below, every key searches at once.
    auto* pause = new QTimer(root_);
    pause->setObjectName(QStringLiteral("search_pause"));
    pause->setSingleShot(true);
    pause->setInterval(150);
    QObject::connect(ui_->search_entry, &QLineEdit::textChanged, pause, [this, pause] {
        if (inventory_.size() > 10000) pause->start();
        else filter_by_group();
    });
    QObject::connect(pause, &QTimer::timeout, root_, [this] { filter_by_group(); });
}

void RemoteServerManager::wire_event_hooks() {
    auto* hooks = new EventHooks;
    event_hooks_.reset(hooks);
    hooks->table_viewport = table_->view()->viewport();
    hooks->on_table_double_click = [this] { connect_selected(); };
    // Right after the first frame rather than before it: the window comes up
    // sooner, and no later lookup pays for the whole index.
    hooks->on_first_table_paint = [this] { index_in_background(); };
    hooks->on_files_dropped = [this](const QStringList& paths) { import_files(paths); };
    table_->view()->viewport()->setAcceptDrops(true);
    table_->view()->viewport()->installEventFilter(hooks);
    hooks->ad_label = ui_->ad_text;
    hooks->on_ad_press = [] { QDesktopServices::openUrl(QUrl(QStringLiteral(BUILD_AD_URL))); };
    ui_->ad_text->installEventFilter(hooks);
}

QString RemoteServerManager::group_var() const { return ui_->group_combobox->group(); }
void RemoteServerManager::set_group_var(const QString& text) { ui_->group_combobox->set_group(text); }

QString RemoteServerManager::res_var() const {
    QAbstractButton* checked = ui_->res_buttons->checkedButton();
    // The choice, whatever the button says in the interface's language.
    return checked ? checked->property("choice").toString() : QString();
}

bool RemoteServerManager::save_credentials_var() const { return ui_->save_credentials_check->isChecked(); }
bool RemoteServerManager::local_disk_var() const { return ui_->local_disk_check->isChecked(); }
void RemoteServerManager::set_status_text(const QString& text) { ui_->status_text->setText(text); }
QString RemoteServerManager::status_line() const { return ui_->status_text->text(); }

commands::PaneInput RemoteServerManager::read_quick_connect() const {
    return commands::pane_input(ui_->ip_entry->text(), ui_->port_entry->text(), ui_->username_entry->text(),
                                ui_->password_entry->text());
}

QString RemoteServerManager::group_for_new_server() const { return commands::group_for_new_server(group_var()); }

bool RemoteServerManager::refuse(const commands::Verdict& verdict, QWidget* parent) {
    if (!verdict) return false;
    QWidget* owner = parent ? parent : root_;
    if (verdict->kind == commands::Refusal::Kind::Error) dialogs::error(owner, verdict->text);
    else dialogs::warning(owner, verdict->text);
    return true;
}

bool RemoteServerManager::commit(const InventoryChange& change) {
    change.apply();
    update_row_count();
    const bool saved = save_config();
    QWidget* owner = change.box_parent ? change.box_parent : root_;
    // After a failed save its error box was the last word: no success box.
    const bool tell = saved && !change.done_text.isEmpty();
    if (change.groups_before_box) {
        if (change.refresh_groups) update_group_combobox();
        if (change.close_dialog) change.close_dialog();
        if (tell) dialogs::information(owner, change.done_text);
        return saved;
    }
    if (tell) dialogs::information(owner, change.done_text);
    if (change.close_dialog) change.close_dialog();
    if (change.refresh_groups) update_group_combobox();
    return saved;
}

std::optional<QList<RowHandle>> RemoteServerManager::selected_rows(const QString& none_text) {
    QList<RowHandle> rows = table_->selected();
    if (refuse(commands::check_selection(rows.size(), none_text))) return std::nullopt;
    return rows;
}

std::optional<RowHandle> RemoteServerManager::single_selected_row(const QString& none_text, const QString& many_text) {
    const QList<RowHandle> rows = table_->selected();
    if (refuse(commands::check_selection(rows.size(), none_text, many_text))) return std::nullopt;
    return rows.first();
}


