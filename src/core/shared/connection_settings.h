#pragma once
// Where the shared inventory lives: the fields of the dialog and of the
// libpq connection string kept in the settings file. The password is never
// part of it.
#include <QString>
#include <optional>

namespace shared {

inline constexpr auto kDefaultSchema = "corlith";

struct ConnectionSettings {
    QString host;
    QString port = QStringLiteral("5432");
    QString database;
    QString user;
    QString sslmode = QStringLiteral("verify-full");
    QString sslrootcert;  // the CA file; empty: libpq's default (~/.postgresql/root.crt)
    QString schema = QString::fromLatin1(kDefaultSchema);  // not a libpq keyword: kept beside the string
    // Keywords the string held besides the dialog's (a service, options...),
    // as a connection string of their own.
    QString extra;

    // A libpq connection string of these fields, values quoted as libpq
    // quotes them; no password.
    QString conninfo() const;
    // Read back from such a string (or any libpq string: a service name,
    // other keywords are kept); nullopt with the reason when libpq refuses
    // it or it holds a password.
    static std::optional<ConnectionSettings> from_conninfo(const QString& conninfo, QString* error);

    // "host/db", for the title and the banner.
    QString place() const;
    // A name for local files of this inventory: the same settings always
    // give the same name.
    QString local_id() const;
    // The schema name is put into statements as an identifier, so only a
    // plain one is taken.
    static bool valid_schema(const QString& name);
};

}  // namespace shared
