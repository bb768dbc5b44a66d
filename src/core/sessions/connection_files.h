#pragma once
// The connection files handed to clients and not yet removed. A client has
// read its file a few seconds after it started, so each is removed after a
// delay; those still waiting when the program ends are removed then, and
// those an earlier run left behind (it crashed or was killed) at the next
// start. Any thread.
#include <QSet>
#include <QString>
#include <chrono>
#include <mutex>

namespace sessions {

class ConnectionFiles {
public:
    ConnectionFiles() = default;
    ~ConnectionFiles() { remove_all(); }
    ConnectionFiles(const ConnectionFiles&) = delete;
    ConnectionFiles& operator=(const ConnectionFiles&) = delete;

    // The file is waiting for its removal from now on.
    void add(const QString& path);
    // Removes it now; every failure is ignored.
    void remove(const QString& path);
    void remove_all();
    bool waiting(const QString& path) const;

    // Files of this program's in the temporary folder `folder` that are
    // older than `older_than`, far beyond the removal's delay, so that
    // another instance's are left alone; this object's own too.
    void remove_stale(const QString& folder, std::chrono::seconds older_than = std::chrono::seconds(60)) const;

private:
    mutable std::mutex mutex_;
    QSet<QString> paths_;
};

}  // namespace sessions
