#pragma once
// Remote Desktop sessions: quick connect, connecting the selected server,
// the selected servers together, a changed server certificate offered for
// trust, and the connection files handed to clients. Checks and captured
// values on the UI thread; each launch on a worker of its own.
#include <QList>
#include <QObject>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "core/secrets/password_vault.h"
#include "core/sessions/connection_files.h"
#include "core/sessions/launch_worker.h"
#include "core/sessions/open_sessions.h"

class InventoryController;
class SecretsController;
class SessionsPanel;

class SessionController : public QObject {
    Q_OBJECT

public:
    SessionController(AppContext& context, InventoryController& inventory, SecretsController& secrets,
                      QObject* parent = nullptr);
    ~SessionController() override;

    void connect_quick();
    void connect_selected();
    void batch_connect();
    // Connection files an earlier run left behind, removed.
    void remove_stale_files();
    // Connects the server at `at` of the inventory, as connecting its row
    // does (its passwords asked for where it has none).
    void connect_record(qsizetype at);

    // The 会话 panel, docked in the window (hidden until asked for).
    SessionsPanel* panel() const { return panel_; }
    void show_panel();
    const sessions::OpenSessions& open_sessions() const { return open_; }
    void raise_session(int id);
    void end_session(int id);
    void reconnect_session(int id);
    void clear_ended();
    // Closing with sessions running asks whether to leave them or end them:
    // false when the user cancelled the close.
    bool may_close();

    // Keeps a password typed at connect time in the named credential (for
    // every server that uses it); set by the application object.
    std::function<void(const QString& credential, const QString& password)> keep_credential_password;

signals:
    // A session was asked for, the server's identity: for 最近连接.
    void serverConnected(const QString& ip, const QString& port);

private:
    // `adjust` may replace callbacks (a batch gathers failures, counts settles).
    void start_launch(sessions::LaunchRequest request,
                      const std::function<void(sessions::LaunchCallbacks&)>& adjust = {});
    // What a launch worker tells the window, posted to the UI thread.
    sessions::LaunchCallbacks launch_callbacks(const sessions::LaunchRequest& request);
    void offer_new_certificate(const QString& where, const sessions::LaunchRequest& request,
                               const sessions::CertificateChange& change);
    bool ask_shared_password(RowHandle row, sessions::LaunchRequest& request);
    bool ask_credential_password(RowHandle row, sessions::LaunchRequest& request);
    struct LaunchBatch;
    void start_batch_launches(const std::shared_ptr<LaunchBatch>& batch);
    // The status line after a launch to "ip:port" failed.
    static QString failed_launch_text(const QString& where, const QString& cause = {});
    void add_server_ui(const ServerRecord& record);
    // After a quick connect to a new server with 保存凭据: the record, with
    // the store's refusal (if any) said and its password left out.
    void add_connected_server(ServerRecord record, const QList<secrets::Replaced>& stored, const QString& refused);

    AppContext& ctx_;
    InventoryController& inventory_;
    SecretsController& secrets_;
    // The session's entry in the panel, kept up to date by the callbacks.
    void track(sessions::LaunchRequest& request, sessions::LaunchCallbacks& cb);
    void session_started(int id, qint64 pid);
    void session_up(int id, qint64 pid);
    void session_ended(int id, const QString& cause);
    void connect_row(RowHandle row);

    // Handed to clients, removed after their delay or when the program ends.
    sessions::ConnectionFiles connection_files_;
    sessions::OpenSessions open_;
    SessionsPanel* panel_ = nullptr;
};
