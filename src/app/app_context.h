#pragma once
// What every controller of the window stands on: the window and its widgets,
// the inventory with the one writer of its rows and records, the platform,
// and the owners of background work. The application object makes it once;
// the controllers keep a reference and never own any of it. The helpers here
// are the few every command uses: its refusal box, the selection it acts on,
// the status line, the quick-connect pane as values.
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/background_work.h"
#include "core/commands/refusal.h"
#include "core/commands/server_rules.h"
#include "core/inventory/inventory.h"
#include "core/inventory/inventory_source.h"
#include "core/secrets/secret_worker.h"
#include "core/sessions/launch_worker.h"
#include "platform/platform_ops.h"
#include "widgets/server_list.h"
#include "widgets/server_table.h"

class QMainWindow;
class QWidget;
struct MainWindowParts;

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

struct AppContext {
    Q_DECLARE_TR_FUNCTIONS(AppContext)

public:
    QMainWindow* window = nullptr;
    MainWindowParts* ui = nullptr;
    ServerTable* table = nullptr;
    // Writes a row and its record together.
    ServerList* list = nullptr;
    Inventory* inventory = nullptr;
    const ManagerOptions* options = nullptr;
    PlatformOps platform;
    // Every background job, and the way their results come back.
    BackgroundWork* work = nullptr;
    // Where commands ask the secret store, one call after the other.
    secrets::SecretWorker* secret_worker = nullptr;

    // The per-user settings, or the tests' file.
    QString settings_file() const;
    // The inventory file beside the program; the clear journal sits beside
    // it whatever the source.
    static QString config_file() { return QStringLiteral("server_config.txt"); }
    // What passwords in the file (and in a local password file) are
    // obfuscated with.
    static QByteArray config_key();

    void set_status_text(const QString& text) const;
    QString status_line() const;
    // Shows the box of a refusal; true when there was one.
    bool refuse(const commands::Verdict& verdict, QWidget* parent = nullptr) const;
    // The selected rows, or the warning box when there is none; a command
    // that takes one row gets the warning for several too.
    std::optional<QList<RowHandle>> selected_rows(const QString& none_text) const;
    std::optional<RowHandle> single_selected_row(const QString& none_text, const QString& many_text) const;

    // The quick-connect pane and the group filter, as the commands read them.
    commands::PaneInput read_quick_connect() const;
    QString group_var() const;
    QString group_for_new_server() const;
    // The resolution chosen, by its code ("800x600", "全屏幕"), and as a value.
    QString res_var() const;
    sessions::Resolution resolution() const;
    bool save_credentials_var() const;
    bool local_disk_var() const;
    // The pane's choices for this connection only: what they set over the
    // server's settings.
    sessions::SessionSettings pane_settings() const;
    // How a session of `record` (none: a server not in the inventory) opens:
    // the pane's choices, then the server's, its group's, the default
    // group's; a window sized to the screen takes the window's screen.
    sessions::SessionSettings launch_settings_for(const ServerRecord* record) const;
    // What connecting `row` starts: its server as the row shows it, the
    // password of the record it stands for, the pane's session choices.
    sessions::LaunchRequest launch_request_for(RowHandle row) const;
    // Where the store keeps the password of a server whose account is a
    // named credential's; nothing for the server's own.
    std::optional<secrets::SecretPlace> secret_place(const ServerRecord& record) const;
};
