#include "core/secrets/clear_journal.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <mutex>

#include "core/secrets/password_vault.h"

namespace secrets {

namespace {

// Never destroyed: a clearing thread may still use it while the program exits.
struct Journal {
    std::mutex mutex;
    QString path;
    struct Entry {
        ServerRecord secret;  // address, port and account only
        int listed = 0;       // by how many pending jobs
    };
    QHash<QString, Entry> entries;  // by secret key
};
Journal& journal() {
    static auto* j = new Journal;
    return *j;
}

void write_locked(Journal& j) {
    if (j.path.isEmpty()) return;
    if (j.entries.isEmpty()) {
        QFile::remove(j.path);
        return;
    }
    QJsonArray list;
    for (const Journal::Entry& e : std::as_const(j.entries))
        list.append(QJsonArray{e.secret.ip, e.secret.port, e.secret.username});
    QSaveFile file(j.path);
    if (!file.open(QIODevice::WriteOnly)) return;  // at worst the next start finds less to do
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    file.commit();
}

}  // namespace

void set_journal(const QString& journal_path) {
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    if (j.path == journal_path) return;
    // Another inventory (a test's next folder): what was listed belongs to
    // the one before.
    j.path = journal_path;
    j.entries.clear();
}

QString journal_path_for(const QString& config_file) { return config_file + QStringLiteral(".secrets-to-clear"); }

void journal_add(const QList<ServerRecord>& records) {
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    for (const ServerRecord& r : records) {
        Journal::Entry& e = j.entries[secret_key(r)];
        if (e.listed++ == 0) e.secret = {r.ip, r.port, r.username, {}, {}, {}, {}};
    }
    write_locked(j);
}

void journal_remove(const QList<ServerRecord>& records) {
    Journal& j = journal();
    std::lock_guard<std::mutex> lock(j.mutex);
    for (const ServerRecord& r : records) {
        const auto it = j.entries.find(secret_key(r));
        if (it != j.entries.end() && --it->listed == 0) j.entries.erase(it);
    }
    write_locked(j);
}

QList<ServerRecord> read_journal(const QString& journal_path) {
    QFile file(journal_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<ServerRecord> out;
    for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
        const QJsonArray parts = entry.toArray();
        if (parts.size() != 3) continue;
        out.append({parts[0].toString(), parts[1].toString(), parts[2].toString(), {}, {}, {}, {}});
    }
    return out;
}

}  // namespace secrets
