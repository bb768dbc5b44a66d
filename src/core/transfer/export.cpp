#include "core/transfer/export.h"

#include <QCoreApplication>
#include <QFileDevice>
#include <QSaveFile>

#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/transfer/csv.h"

#include <algorithm>

namespace transfer {

QByteArray csv_bytes(const QList<ServerRecord>& servers, bool with_passwords) {
    QStringList headings{QStringLiteral("主机IP"), QStringLiteral("端口"), QStringLiteral("登录账号")};
    if (with_passwords) headings << QStringLiteral("密码");
    headings << QStringLiteral("备注") << QStringLiteral("分组") << QStringLiteral("网络状态");
    // Only an inventory with gateways gets their column.
    const bool gateways =
        std::any_of(servers.cbegin(), servers.cend(), [](const ServerRecord& r) { return gateway_of(r).enabled(); });
    if (gateways) headings << QStringLiteral("网关");
    // Servers that name a credential keep the name, for an import to find it.
    const auto named = [](const ServerRecord& r) {
        const credentials::AccountChoice c = credentials::account_choice(r);
        return c.source == credentials::AccountSource::Named ? c.credential : QString();
    };
    const bool with_credentials =
        std::any_of(servers.cbegin(), servers.cend(), [&](const ServerRecord& r) { return !named(r).isEmpty(); });
    if (with_credentials) headings << QStringLiteral("凭据");
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(servers.size() * 64 + 64);
    out += headings.join(u',').toUtf8() + "\r\n";
    QString line;
    for (const ServerRecord& r : servers) {
        line.clear();
        line += csv::field(r.ip) + u',' + csv::field(r.port) + u',' + csv::field(r.username) + u',';
        if (with_passwords) line += csv::field(r.password) + u',';
        line += csv::field(r.remark) + u',' + csv::field(r.group) + u',' + csv::field(r.status);
        if (gateways) line += u',' + csv::field(gateway_text(gateway_of(r)));
        if (with_credentials) line += u',' + csv::field(named(r));
        line += QStringLiteral("\r\n");
        out += line.toUtf8();
    }
    return out;
}

QString write_export(const QString& path, const QByteArray& bytes, bool owner_only) {
    QSaveFile file(path);
    // Owner-only from its creation: the temporary file it is written as
    // already holds the secrets.
    const QFileDevice::Permissions mode =
        owner_only ? QFileDevice::ReadOwner | QFileDevice::WriteOwner : QFileDevice::Permissions();
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    if (owner_only && !file.setPermissions(mode)) {
        file.cancelWriting();
        return QCoreApplication::translate("Export", "无法把文件设为仅本人可读");
    }
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return {};
}

QString rdp_file_name(const ServerRecord& server, QSet<QString>& taken) {
    QString base = server.remark.trimmed();
    if (base.isEmpty() || base == words::kNoRemark) base = server.ip;
    for (QChar& c : base) {
        if (c.category() == QChar::Other_Control || QStringLiteral("\\/:*?\"<>|").contains(c)) c = u'_';
    }
    // Leading dots would hide the file, trailing dots and spaces Windows drops.
    while (base.startsWith(u'.')) base.remove(0, 1);
    while (base.endsWith(u'.') || base.endsWith(u' ')) base.chop(1);
    static const QStringList kReserved{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4",
                                       "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3",
                                       "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
    if (base.isEmpty()) base = server.ip;
    else if (kReserved.contains(base, Qt::CaseInsensitive)) base = server.ip + u'_' + base;
    base = base.left(120);
    QString name = base + QStringLiteral(".rdp");
    for (int n = 2; taken.contains(name.toLower()); ++n) name = QStringLiteral("%1 (%2).rdp").arg(base).arg(n);
    taken.insert(name.toLower());
    return name;
}

}  // namespace transfer
