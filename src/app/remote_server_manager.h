#pragma once
// The application object: the main window, the inventory and every command.
// The commands are its public operations; its state is its own. All of it
// lives on the UI thread; background work reaches it only through its bridge.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QLockFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/background_work.h"
#include "core/commands/batch_rules.h"
#include "core/commands/refusal.h"
#include "core/commands/server_rules.h"
#include "core/inventory/inventory.h"
#include "core/inventory/inventory_source.h"
#include "core/inventory/merge.h"
#include "core/inventory/merging_save.h"
#include "core/inventory/server_record.h"
#include "core/reachability/probe_pool.h"
#include "core/secrets/password_vault.h"
#include "core/secrets/secret_worker.h"
#include "core/sessions/connection_files.h"
#include "core/sessions/launch_worker.h"
#include "core/transfer/import_plan.h"
#include "core/ui_bridge.h"
#include "platform/platform_ops.h"
#include "widgets/language.h"
#include "widgets/server_list.h"
#include "widgets/server_table.h"

class QMainWindow;
class QObject;
class QWidget;
class SharedInventoryDialog;
struct MainWindowParts;
namespace shared {
struct ConnectionSettings;
}

// Timings and seams that only tests change.
struct ManagerOptions {
    std::chrono::milliseconds sweep_first_delay{10000};
    std::chrono::milliseconds sweep_interval{60000};
    std::chrono::milliseconds probe_timeout{3000};
    std::chrono::milliseconds temp_file_delay{10000};
    sessions::ClientKind client = sessions::default_client_kind();
    std::chrono::milliseconds session_start_timeout{30000};
    std::function<void(qint64 pid)> on_session_up;  // a FreeRDP session came up
    bool start_status_sweep = true;
    std::optional<PlatformOps> platform;
    const char* icon_base64 = nullptr;  // replaces the built-in icon
    std::chrono::milliseconds credential_check_timeout{15000};
    int credential_checks_at_once = 8;
    // Where the view's settings are kept; the per-user file when empty.
    QString view_settings_file;
    // Where the inventory is kept; the file beside the program when empty.
    std::function<std::unique_ptr<InventorySource>()> inventory_source;
};

class RemoteServerManager {
    Q_DECLARE_TR_FUNCTIONS(RemoteServerManager)

public:
    explicit RemoteServerManager(QMainWindow* root, ManagerOptions options = {});
    ~RemoteServerManager();
    RemoteServerManager(const RemoteServerManager&) = delete;
    RemoteServerManager& operator=(const RemoteServerManager&) = delete;

    static const QString VERSION;

    // --- shell
    void set_window_icon();
    void create_widgets();

    // --- inventory
    void filter_by_group(void* event = nullptr);
    void update_group_combobox();
    void load_config();
    // False when the file was not written (the box said why).
    bool save_config();
    QString encrypt_password(const QString& plain) const;
    QString decrypt_password(const QString& token) const;
    void add_server();
    void delete_server();
    void modify_server();
    // The selected rows' addresses, one a line, on the clipboard.
    void copy_ip();
    // The search field's text, as typed.
    QString search_var() const;
    void set_search_var(const QString& text);

    // --- sessions
    void connect();
    void connect_selected();

    // --- on many selected servers at once
    void batch_connect();
    void batch_edit_credentials();
    void check_credentials();  // FreeRDP only

    // --- reachability
    void check_server_status_start();
    void update_status(RowHandle row, const QString& status);
    void test_connection();

    // --- passwords in the system's secret store
    void move_passwords_to_store();
    void move_passwords_to_file();
    // Any record's password is in the store: new passwords go there too.
    bool secret_store_mode() const;
    // No call to the store is waiting, under way, or has a result to show.
    bool secret_calls_idle() const { return secret_worker_->idle(); }
    // No background job is at work (the status sweep between its runs
    // rests), no call to the secret store is under way and no result waits
    // to be shown.
    bool background_idle() const;

    // --- servers in and out
    void import_servers();
    // Shows the window in this language now and keeps the choice for the
    // next start (语言 / Language menu).
    void choose_language(language::Language chosen);
    // Reads the files (the .rdp, .rdg and CSV files in a folder named) on a
    // worker, then shows what importing them would do.
    void import_files(const QStringList& paths);
    void export_servers();

    // --- the team's shared inventory
    void open_shared_dialog();  // 共享清单...
    void disconnect_shared();   // 断开共享清单
    void upload_local_inventory();  // 上传本地清单...
    const InventorySource& source() const { return *store_; }

    // --- groups
    void create_group();
    void add_to_group();
    void delete_group();

    // Values bound to widgets.
    QString group_var() const;
    void set_group_var(const QString& text);
    QString res_var() const;
    bool save_credentials_var() const;
    bool local_disk_var() const;
    void set_status_text(const QString& text);
    // Another instance holds the folder: changes stay in memory.
    bool config_read_only() const { return store_->read_only(); }
    QString status_line() const;

    // What the window and the workers are built on.
    QMainWindow* window() const { return root_; }
    ServerTable& table() { return *table_; }
    const ServerTable& table() const { return *table_; }
    Inventory& inventory() { return inventory_; }
    const Inventory& inventory() const { return inventory_; }
    const QImage& icon() const { return icon_; }
    std::shared_ptr<UiBridge> bridge() const { return bridge_; }
    BackgroundWork& work() { return work_; }

private:
    QString settings_file() const;  // the per-user settings, or the tests' file
    void show_title();              // the program, its version, and whether it is read-only
    // One change of the inventory, made in the order every command that
    // changes it follows: the change to records and rows, `save_config`, the
    // information box, the closing of its dialog, the refresh of the group
    // drop-down.
    struct InventoryChange {
        std::function<void()> apply;
        QString done_text;                 // the information box; none when empty
        QWidget* box_parent = nullptr;     // the main window when null
        std::function<void()> close_dialog;
        bool refresh_groups = true;
        // The group commands refresh the drop-down and close their dialog
        // right after the save, so that their box shows over the new list.
        bool groups_before_box = false;
    };
    // True when the change reached the file; the information box is shown
    // only then.
    bool commit(const InventoryChange& change);
    // Shows the box of a refusal; true when there was one.
    bool refuse(const commands::Verdict& verdict, QWidget* parent = nullptr);

    // The quick-connect pane as the commands read it.
    commands::PaneInput read_quick_connect() const;
    // The selected rows, or the warning box when there is none; a command
    // that takes one row gets the warning for several too.
    std::optional<QList<RowHandle>> selected_rows(const QString& none_text);
    std::optional<RowHandle> single_selected_row(const QString& none_text, const QString& many_text);
    QString group_for_new_server() const;

    void wire_commands();
    void wire_table_actions();
    void wire_search();
    void wire_event_hooks();
    // "显示 n / total 台服务器" after the rows or the records changed.
    void update_row_count();
    void add_server_ui(const ServerRecord& record);
    // `adjust` may replace callbacks (a batch gathers failures, counts settles).
    void offer_new_certificate(const QString& where, const sessions::LaunchRequest& request,
                               const sessions::CertificateChange& change);
    void start_launch(sessions::LaunchRequest request,
                      const std::function<void(sessions::LaunchCallbacks&)>& adjust = {});
    // What connect_selected starts for a row.
    sessions::LaunchRequest launch_request_for(RowHandle row) const;
    bool ask_shared_password(RowHandle row, sessions::LaunchRequest& request);
    struct LaunchBatch;
    void start_batch_launches(const std::shared_ptr<LaunchBatch>& batch);
    // The status line after a launch to "ip:port" failed.
    static QString failed_launch_text(const QString& where);
    // What a launch worker tells the window, posted to the UI thread.
    sessions::LaunchCallbacks launch_callbacks(const sessions::LaunchRequest& request);
    void open_server_editor(RowHandle row, const QStringList& values, const QString& password);
    bool save_changes(RowHandle row, const QStringList& old_values, const ServerRecord& typed, QWidget* editor);
    void open_chooser(const QList<RowHandle>& rows, const QStringList& choices);
    void on_ok(const QList<RowHandle>& rows, const QString& target_group);
    // Rows as probe targets, rows gone left out (and those under a manual
    // test, with skip_testing).
    QList<reachability::ProbeTarget> read_probe_targets(const QList<RowHandle>& rows, bool skip_testing) const;
    void apply_sweep_results(const QList<reachability::ProbeEvent>& events);
    void apply_test_results(const QList<reachability::ProbeEvent>& events);
    struct TestProgress {
        qsizetype done = 0;
        qsizetype total = 0;
        QElapsedTimer since_shown;
    };
    void show_test_progress(TestProgress& progress, const QList<reachability::ProbeEvent>& events);

    QMainWindow* root_;
    Inventory inventory_;
    QImage icon_;
    std::unique_ptr<MainWindowParts> ui_;
    std::unique_ptr<ServerTable> table_;
    // Writes a row and its record together; made with the table.
    std::unique_ptr<ServerList> list_;
    std::unique_ptr<QObject> event_hooks_;

    ManagerOptions options_;
    PlatformOps platform_;
    std::shared_ptr<UiBridge> bridge_;
    // Where the inventory is kept: the file (its lock, its state as last
    // read or written, the saves) unless a test or a shared store says so.
    std::unique_ptr<InventorySource> store_;
    // The inventory file beside the program; the clear journal sits beside
    // it whatever the source.
    static QString config_file() { return QStringLiteral("server_config.txt"); }
    // What passwords in the file (and in a local password file) are
    // obfuscated with.
    static QByteArray config_key();

    // In secret-store mode a record's typed password goes to the store and
    // the record keeps the marker. A read-only instance leaves the store
    // alone: the password stays with the record, in memory only.
    bool goes_to_store(const ServerRecord& record) const;
    // On the secret worker: stores the password and puts the marker in its
    // place; the box's text when the store refused. What the store held
    // before goes into *stored, for settle_secrets.
    static QString put_password_in_store(const PlatformOps& ops, ServerRecord& record,
                                         QList<secrets::Replaced>* stored);
    // Runs `job` on the secret worker; what it returns runs on the UI
    // thread afterwards.
    void off_ui_thread(secrets::SecretWorker::Job job);
    // Takes back stores made for a change that was not saved.
    void undo_later(const QList<secrets::Replaced>& stored);
    // After records went or changed: their secrets that no record uses now.
    void forget_unused_secrets(const QList<ServerRecord>& before);
    // The store follows the file: once a change was saved, the secrets that
    // `before` held and no record uses now are cleared; when it was not, the
    // stores made for it are taken back.
    void settle_secrets(bool saved, const QList<secrets::Replaced>& stored, const QList<ServerRecord>& before);
    void finish_clears_of_an_earlier_run();
    // 批量修改账号密码 while passwords are in the store: each record's secret
    // follows its account; the first refusal stops the rest, with its box.
    void change_credentials_in_store(const QList<RowHandle>& rows, const commands::CredentialChange& change,
                                     QWidget* dialog);
    std::optional<QList<ServerRecord>> records_to_move(bool into_store);
    void run_secret_move(const QList<ServerRecord>& moving, bool into_store);
    void finish_secret_move(const secrets::Move& result, bool into_store);
    bool secret_move_running_ = false;

    void lock_config_folder();
    void take_merged(const inventory_save::Report& report);
    bool show_save_failure(const inventory_save::Report& report);
    void connect_source();
    void show_import_preview(const QList<transfer::ImportFile>& files, transfer::ImportPlan skip_existing,
                             transfer::ImportPlan update_existing);
    void run_import(const transfer::ImportPlan& plan);
    void finish_import(const transfer::ImportPlan& plan, const QList<secrets::Replaced>& stored);
    void run_export(const QList<RowHandle>& rows, bool as_rdp_files, bool with_passwords);
    void export_rdp_files(const QList<ServerRecord>& servers);
    void write_csv_export(const QString& path, const QList<ServerRecord>& servers, bool with_passwords);
    // What the source holds now replaces what the window shows.
    void show_inventory(const QList<ServerRecord>& records, const QStringList& groups);
    void take_outside_change();
    // Like show_inventory, keeping the selection, the scroll position and
    // the statuses of the servers shown.
    void show_kept_view(QList<ServerRecord> records, const QStringList& groups);
    void index_in_background();
    // Below this many records the index is built on the UI thread at once.
    static constexpr qsizetype kIndexOnWorker = 20000;
    // Worker thread: the index from a copy of the records, handed to the window.
    static void build_index_for(const std::shared_ptr<UiBridge>& bridge, RemoteServerManager* self,
                                const QList<ServerRecord>& records, quint64 at, const std::stop_token& stop);
    static void prepare_for_results(const std::shared_ptr<UiBridge>& bridge, RemoteServerManager* self,
                                     const std::stop_token& stop);

    // The source at start: a test's, the shared inventory the settings
    // name, or the file.
    std::unique_ptr<InventorySource> first_source();
    std::optional<shared::ConnectionSettings> kept_shared_settings() const;
    std::unique_ptr<InventorySource> shared_source(const shared::ConnectionSettings& settings,
                                                   const QString& typed_password);
    void use_source(std::unique_ptr<InventorySource> next);
    // The title, the banner and the shared inventory's commands as the
    // source says now.
    void show_source_state();
    void test_shared_connection(SharedInventoryDialog* dialog);
    void connect_shared(SharedInventoryDialog* dialog);

    void finish_add(ServerRecord record, const QList<secrets::Replaced>& stored);
    // After a quick connect to a new server with 保存凭据: the record, with
    // the store's refusal (if any) said and its password left out.
    void add_connected_server(ServerRecord record, const QList<secrets::Replaced>& stored, const QString& refused);
    void apply_changes(RowHandle row, const QStringList& old_values, ServerRecord changed,
                       const QList<secrets::Replaced>& stored, const QPointer<QWidget>& editor);

    // Handed to clients, removed after their delay or when the program ends.
    sessions::ConnectionFiles connection_files_;
    // Every background job; stopped and joined first thing when the window
    // goes, so that no job outlives what it works for.
    BackgroundWork work_;
    // Last: destroyed first, so that nothing it runs outlives the rest.
    std::unique_ptr<secrets::SecretWorker> secret_worker_;
};
