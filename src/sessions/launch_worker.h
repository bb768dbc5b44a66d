#pragma once
// The launch worker: connection file, credential, client start, file remover.
// It reads no widget and no record: everything comes in LaunchRequest and
// everything it learns goes out through the callbacks, which post to the UI.
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include "app/remote_server_manager.h"

namespace sessions {

struct LaunchRequest {
    QString ip;
    QString port;
    QString username;
    QString password;
    bool save_server = false;
    std::optional<QString> group;
    bool exists = true;
    QString resolution;
    bool local_disks = false;
};

struct LaunchCallbacks {
    std::function<void(const QString&)> status;
    std::function<void()> add_server;
    std::function<void(const QString& error)> failed;
};

void _connect_in_background(const LaunchRequest& request, const PlatformOps& ops,
                            std::chrono::milliseconds file_delay, const LaunchCallbacks& callbacks);

// Sleeps, then deletes the file; every failure is ignored.
void _delete_temp_file(const QString& file_path, std::chrono::milliseconds delay);

}  // namespace sessions
