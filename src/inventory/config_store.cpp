// Reading and writing the inventory file.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app/dialogs.h"
#include "app/remote_server_manager.h"
#include "config_codec.h"

namespace {

// Keeps a copy of a file that could not be read whole, under a name that never
// replaces an earlier copy, so that the next save loses nothing for good.
QString back_up(const QString& path, QString* error) {
    for (int n = 0; n < 10000; ++n) {
        const QString name = n == 0 ? path + QStringLiteral(".bak") : path + QStringLiteral(".bak.%1").arg(n);
        if (QFileInfo::exists(name)) continue;
        QFile source(path);
        if (source.copy(name)) return name;
        *error = source.errorString();
        return {};
    }
    *error = QStringLiteral("too many backup copies");
    return {};
}

}  // namespace

QString RemoteServerManager::encrypt_password(const QString& plain) const {
    return config_codec::encrypt_password(plain, enc_secret_);
}

QString RemoteServerManager::decrypt_password(const QString& token) const {
    return config_codec::decrypt_password(token, enc_secret_);
}

void RemoteServerManager::save_config() {
    QSaveFile file(config_file);
    const QByteArray bytes = config_codec::serialize(servers, custom_groups, enc_secret_);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else if (file.write(bytes) != bytes.size()) {
        error = file.errorString();
        file.cancelWriting();
    } else if (!file.commit()) {
        error = file.errorString();
    }
    if (!error.isEmpty()) dialogs::error(root, QStringLiteral("保存配置失败: ") + error);
}

void RemoteServerManager::load_config() {
    if (!QFileInfo::exists(config_file)) {
        update_group_combobox();
        return;
    }
    QFile file(config_file);
    QByteArray bytes;
    QString failure;
    if (!file.open(QIODevice::ReadOnly)) {
        failure = file.errorString();
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) failure = file.errorString();
        file.close();
    }

    qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype bad = config_codec::first_invalid_utf8(bytes, start);
    if (failure.isEmpty() && bad >= 0) {
        failure = QStringLiteral("invalid UTF-8 byte 0x%1 at offset %2")
                      .arg(static_cast<unsigned char>(bytes[bad]), 2, 16, QLatin1Char('0'))
                      .arg(bad);
    }
    QString backup;
    if (!failure.isEmpty()) {
        QString copy_error;
        backup = back_up(config_file, &copy_error);
        failure += backup.isEmpty() ? QStringLiteral("; no backup copy could be made: ") + copy_error
                                    : QStringLiteral("; the file was copied to ") + backup;
    }

    // Only lines that ended before a bad byte count as read.
    const qsizetype end = bad >= 0 ? bad : bytes.size();
    const QString text = QString::fromUtf8(bytes.constData() + start, end - start);
    const QList<QStringView> lines = config_codec::split_lines(text, bad >= 0);
    QList<QStringList> rows;
    rows.reserve(lines.size());
    servers.reserve(servers.size() + lines.size());
    for (QStringView line : lines) {
        std::optional<config_codec::Line> parsed = config_codec::parse_line(line, enc_secret_);
        if (!parsed) continue;
        if (parsed->kind == config_codec::Line::Groups) {
            custom_groups = parsed->groups;
        } else {
            rows.append(row_values(parsed->record));
            servers.append(std::move(parsed->record));
        }
    }
    tree->append_many(rows);

    if (!failure.isEmpty()) {
        dialogs::error(root, QStringLiteral("加载配置失败: ") + failure);
        return;
    }
    update_group_combobox();
}
