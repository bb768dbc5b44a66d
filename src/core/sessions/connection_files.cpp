#include "core/sessions/connection_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sessions {

void ConnectionFiles::add(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.insert(path);
}

void ConnectionFiles::remove(const QString& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (QFileInfo::exists(path)) QFile::remove(path);
    paths_.remove(path);
}

void ConnectionFiles::remove_all() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QString& path : std::as_const(paths_)) QFile::remove(path);
    paths_.clear();
}

bool ConnectionFiles::waiting(const QString& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paths_.contains(path);
}

void ConnectionFiles::remove_stale(const QString& folder, std::chrono::seconds older_than) const {
    if (folder.isEmpty()) return;
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-older_than.count());
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("corlith-rdp-??????.rdp")}, QDir::Files | QDir::NoSymLinks);
    std::lock_guard<std::mutex> lock(mutex_);
    for (const QFileInfo& file : files) {
        const QString path = QDir::toNativeSeparators(file.absoluteFilePath());
        if (file.lastModified().toUTC() < before && !paths_.contains(path)) QFile::remove(path);
    }
}

}  // namespace sessions
