#include "core/shared/shared_schema.h"

#include <QCoreApplication>

#include "core/shared/pg_connection.h"

namespace shared {

namespace {

// Step n makes version n from version n - 1. "%s" is the schema.
QString step(int version, const QString& schema) {
    QString sql;
    switch (version) {
    case 1:
        sql = QStringLiteral(
            "CREATE TABLE %s.meta (name text PRIMARY KEY, value text NOT NULL);"
            "CREATE TABLE %s.servers (id bigserial PRIMARY KEY, ip text NOT NULL, port text NOT NULL,"
            " username text NOT NULL, remark text NOT NULL, group_name text NOT NULL,"
            " position bigint NOT NULL, revision bigint NOT NULL DEFAULT 1);"
            "CREATE INDEX ON %s.servers (position);"
            "CREATE TABLE %s.groups (name text PRIMARY KEY, position integer NOT NULL);");
        break;
    case 2:
        // Who changed a server and when; every change told on the channel.
        sql = QStringLiteral(
            "ALTER TABLE %s.servers ADD COLUMN changed_by text NOT NULL DEFAULT current_user,"
            " ADD COLUMN changed_at timestamptz NOT NULL DEFAULT now();"
            "CREATE FUNCTION %s.tell_change() RETURNS trigger LANGUAGE plpgsql AS"
            " $$BEGIN PERFORM pg_notify('%c', TG_TABLE_NAME); RETURN NULL; END$$;"
            "CREATE TRIGGER servers_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s.servers"
            " FOR EACH STATEMENT EXECUTE FUNCTION %s.tell_change();"
            "CREATE TRIGGER groups_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s.groups"
            " FOR EACH STATEMENT EXECUTE FUNCTION %s.tell_change();");
        break;
    case 3:
        // A server's gateway: its address ('' for none), its own account
        // (NULL: the server's is shown there) and whether local addresses
        // bypass it. Gateway passwords stay on each user's machine.
        sql = QStringLiteral(
            "ALTER TABLE %s.servers ADD COLUMN gateway text NOT NULL DEFAULT '', ADD COLUMN gateway_user text,"
            " ADD COLUMN gateway_bypass_local boolean NOT NULL DEFAULT false;");
        break;
    case 4:
        // Named credentials (their passwords stay on each user's machine),
        // the groups' settings, and where a server's account and gateway
        // come from: a credential by name, its group ("account", "gateway").
        sql = QStringLiteral(
            "ALTER TABLE %s.servers ADD COLUMN credential text, ADD COLUMN inherit text NOT NULL DEFAULT '';"
            "CREATE TABLE %s.credentials (name text PRIMARY KEY, username text NOT NULL,"
            " remark text NOT NULL DEFAULT '', position bigint NOT NULL);"
            "CREATE UNIQUE INDEX credentials_name_folded ON %s.credentials (lower(name));"
            "CREATE TABLE %s.group_settings (group_name text PRIMARY KEY, credential text,"
            " gateway text NOT NULL DEFAULT '', gateway_user text,"
            " gateway_bypass_local boolean NOT NULL DEFAULT false);"
            "CREATE TRIGGER credentials_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s.credentials"
            " FOR EACH STATEMENT EXECUTE FUNCTION %s.tell_change();"
            "CREATE TRIGGER group_settings_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %s.group_settings"
            " FOR EACH STATEMENT EXECUTE FUNCTION %s.tell_change();");
        break;
    case 5:
        // How a server's (or a group's) sessions open: a JSON object of its
        // connection settings, '' for none.
        sql = QStringLiteral(
            "ALTER TABLE %s.servers ADD COLUMN connection text NOT NULL DEFAULT '';"
            "ALTER TABLE %s.group_settings ADD COLUMN connection text NOT NULL DEFAULT '';");
        break;
    default: return {};
    }
    sql.replace(QLatin1String("%c"), change_channel(schema));
    sql.replace(QLatin1String("%s"), QLatin1Char('"') + schema + QLatin1Char('"'));
    return sql;
}

}  // namespace

QString change_channel(const QString& schema) { return schema + QStringLiteral("_changes"); }

QString table(const QString& schema, const char* name) {
    return QLatin1Char('"') + schema + QStringLiteral("\".") + QLatin1String(name);
}

namespace {

// Brings the schema from the version read under the lock to `up_to`, in one
// transaction: another copy starting at the same moment waits on the lock
// and then finds the schema made. The reason it could not, or nothing.
QString upgrade_schema(PgConnection& conn, const QString& schema, bool schema_exists, int up_to) {
    if (!conn.exec_script(QStringLiteral("BEGIN")).ok() ||
        !conn.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {schema}).ok()) {
        conn.exec_script(QStringLiteral("ROLLBACK"));
        return conn.last_error();
    }
    // Read the version again under the lock.
    int from = 0;
    if (conn.exec("SELECT to_regclass($1) IS NOT NULL", {table(schema, "meta")}).value(0, 0) == QLatin1String("t")) {
        from = conn
                   .exec(qPrintable(
                       QStringLiteral("SELECT value FROM %1 WHERE name = 'schema_version'").arg(table(schema, "meta"))))
                   .value(0, 0)
                   .toInt();
    }
    QString steps;
    if (!schema_exists) steps += QStringLiteral("CREATE SCHEMA IF NOT EXISTS \"%1\";").arg(schema);
    for (int v = from + 1; v <= up_to; ++v) steps += step(v, schema);
    if (from < up_to)
        steps += QStringLiteral(
                     "INSERT INTO %1 VALUES ('schema_version', '%2') ON CONFLICT (name) DO UPDATE"
                     " SET value = EXCLUDED.value;")
                     .arg(table(schema, "meta"))
                     .arg(up_to);
    const PgResult made = conn.exec_script(steps);
    if (!made.ok()) {
        conn.exec_script(QStringLiteral("ROLLBACK"));
        return QCoreApplication::translate("SharedInventory", "无法创建共享清单的数据表：%1").arg(made.error());
    }
    const PgResult committed = conn.exec_script(QStringLiteral("COMMIT"));
    if (!committed.ok())
        return QCoreApplication::translate("SharedInventory", "无法创建共享清单的数据表：%1").arg(committed.error());
    return {};
}

// Whether this role may make the schema (or its tables), and what to ask a
// database administrator for when it may not.
QString refusal_to_create(PgConnection& conn, const QString& schema, bool schema_exists, bool may_create_in,
                          int up_to) {
    const PgResult role = conn.exec("SELECT current_user, has_database_privilege(current_database(), 'CREATE')");
    const QString user = role.value(0, 0);
    const bool may_create_schema = role.value(0, 1) == QLatin1String("t");
    if (schema_exists ? may_create_in : may_create_schema) return {};
    return QCoreApplication::translate("SharedInventory",
                                       "数据库中没有可用的共享清单（架构 %1 版本 %2）。请数据库管理员执行：%3")
        .arg(schema)
        .arg(up_to)
        .arg(schema_exists ? QStringLiteral("GRANT CREATE ON SCHEMA \"%1\" TO \"%2\";").arg(schema, user)
                           : QStringLiteral("CREATE SCHEMA \"%1\" AUTHORIZATION \"%2\";").arg(schema, user));
}

}  // namespace

SchemaState prepare_schema(PgConnection& conn, const QString& schema, int up_to) {
    SchemaState state;
    const PgResult found = conn.exec(
        "SELECT has_schema_privilege(n.oid, 'CREATE'), to_regclass($2) IS NOT NULL FROM pg_namespace n"
        " WHERE n.nspname = $1",
        {schema, table(schema, "meta")});
    if (!found.ok()) {
        state.error = found.error();
        return state;
    }
    const bool schema_exists = found.rows() == 1;
    const bool may_create_in = schema_exists && found.value(0, 0) == QLatin1String("t");
    const bool has_meta = schema_exists && found.value(0, 1) == QLatin1String("t");
    if (has_meta) {
        const PgResult v = conn.exec(qPrintable(
            QStringLiteral("SELECT value FROM %1 WHERE name = 'schema_version'").arg(table(schema, "meta"))));
        if (!v.ok()) {
            state.error = QCoreApplication::translate("SharedInventory", "无法读取共享清单的版本：%1").arg(v.error());
            return state;
        }
        state.version = v.rows() == 1 ? v.value(0, 0).toInt() : 0;
    }
    if (state.version > up_to) {
        state.error =
            QCoreApplication::translate("SharedInventory", "共享清单的版本（%1）比本程序的（%2）新，请升级本程序")
                .arg(state.version)
                .arg(up_to);
        return state;
    }
    if (state.version < up_to) {
        state.error = refusal_to_create(conn, schema, schema_exists, may_create_in, up_to);
        if (state.error.isEmpty()) state.error = upgrade_schema(conn, schema, schema_exists, up_to);
        if (!state.error.isEmpty()) return state;
    }
    const PgResult rights =
        conn.exec("SELECT has_table_privilege($1, 'INSERT, UPDATE, DELETE')", {table(schema, "servers")});
    if (!rights.ok()) {
        state.error = rights.error();
        return state;
    }
    state.may_write = rights.value(0, 0) == QLatin1String("t");
    return state;
}

}  // namespace shared
