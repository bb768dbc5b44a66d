#include "core/shared/pg_connection.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QCoreApplication>
#include <chrono>
#include <string>
#include <vector>

#include "platform/platform.h"

#include "core/shared/connection_settings.h"

namespace shared {

QString message_of(const char* text) { return text ? QString::fromUtf8(text).trimmed() : QString(); }

PgResult::PgResult(pg_result* result) : result_(result, PQclear) {
    if (!result) {
        error_ = QStringLiteral("no result (out of memory or connection lost)");
        return;
    }
    const ExecStatusType status = PQresultStatus(result);
    ok_ = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok_) {
        error_ = message_of(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        if (error_.isEmpty()) error_ = message_of(PQresultErrorMessage(result));
        state_ = message_of(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        return;
    }
    rows_ = PQntuples(result);
    affected_ = QByteArray(PQcmdTuples(result)).toInt();
}

QString PgResult::value(int row, int column) const {
    if (!result_ || row >= rows_) return {};
    return QString::fromUtf8(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

QByteArrayView PgResult::bytes(int row, int column) const {
    if (!result_ || row >= rows_) return {};
    return QByteArrayView(PQgetvalue(result_.get(), row, column), PQgetlength(result_.get(), row, column));
}

qint64 PgResult::integer(int row, int column) const {
    const QByteArrayView b = bytes(row, column);
    if (b.size() != 8) return 0;
    quint64 v = 0;
    for (char c : b) v = (v << 8) | quint8(c);
    return qint64(v);
}

bool PgResult::is_null(int row, int column) const {
    return !result_ || PQgetisnull(result_.get(), row, column) != 0;
}

std::unique_ptr<PgConnection> PgConnection::connect(const ConnectionSettings& settings, const QString& password,
                                                    QString* error, std::stop_token stop, int timeout_ms) {
    // The connection string first (its keywords, a service, ...), then what
    // the program insists on: a wait that ends, keep-alives that notice a
    // server gone silent, UTF-8, and the password when one was given.
    std::vector<QByteArray> keys{"dbname",           "connect_timeout",     "keepalives",
                                 "keepalives_idle",  "keepalives_interval", "keepalives_count",
                                 "tcp_user_timeout", "client_encoding",     "fallback_application_name"};
    std::vector<QByteArray> values{settings.conninfo().toUtf8(), "5", "1", "10", "5", "3", "10000", "UTF8",
                                   "corlith-remote-manager"};
    if (!password.isEmpty()) {
        keys.emplace_back("password");
        values.push_back(password.toUtf8());
    }
    std::vector<const char*> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);
    // expand_dbname: the first "dbname" value is read as a connection
    // string. Started, then polled, so that the wait watches the stop.
    pg_conn* conn = PQconnectStartParams(k.data(), v.data(), 1);
    // The copy of the password is not kept longer than the call.
    if (!password.isEmpty()) values.back().fill('\0');
    if (!conn) {
        if (error) *error = QStringLiteral("out of memory");
        return nullptr;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    PostgresPollingStatusType polled = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polled == PGRES_POLLING_READING || polled == PGRES_POLLING_WRITING) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        std::string wait_error;
        const int ready = left > 0 ? platform::wait_socket(PQsocket(conn), polled == PGRES_POLLING_WRITING, int(left),
                                                           &wait_error, stop)
                                   : 0;
        if (ready <= 0) {
            if (error)
                *error = ready < 0 ? QString::fromStdString(wait_error)
                                   : QCoreApplication::translate("SharedInventory", "服务器在 %1 秒内没有响应")
                                         .arg(timeout_ms / 1000);
            PQfinish(conn);
            return nullptr;
        }
        polled = PQconnectPoll(conn);
    }
    if (polled != PGRES_POLLING_OK || PQstatus(conn) != CONNECTION_OK) {
        if (error) *error = message_of(PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    return std::unique_ptr<PgConnection>(new PgConnection(conn));
}

PgConnection::~PgConnection() {
    if (conn_) PQfinish(conn_);
}

PgResult PgConnection::exec(const char* sql, const QStringList& params) { return run(sql, params, 0); }

PgResult PgConnection::exec_binary(const char* sql, const QStringList& params) { return run(sql, params, 1); }

PgResult PgConnection::run(const char* sql, const QStringList& params, int format) {
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(params.size()));
    std::vector<const char*> values;
    for (const QString& p : params) {
        bytes.push_back(p.isNull() ? QByteArray() : p.toUtf8());
        values.push_back(p.isNull() ? nullptr : bytes.back().constData());
    }
    if (!alive()) return PgResult(nullptr);
    if (deadline_ms_ <= 0)
        return PgResult(PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, format));
    if (!PQsendQueryParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, format))
        return PgResult(nullptr);
    return collect();
}

PgResult PgConnection::exec_script(const QString& sql) {
    if (!alive()) return PgResult(nullptr);
    if (deadline_ms_ <= 0) return PgResult(PQexec(conn_, sql.toUtf8().constData()));
    if (!PQsendQuery(conn_, sql.toUtf8().constData())) return PgResult(nullptr);
    return collect();
}

void PgConnection::set_deadline(int ms, std::stop_token stop) {
    deadline_ms_ = ms;
    stop_ = std::move(stop);
}

// What PQexec would give (the last result, or the first error), waiting in
// slices that watch the deadline and the stop.
PgResult PgConnection::collect() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms_);
    pg_result* kept = nullptr;
    for (;;) {
        while (PQisBusy(conn_)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            std::string error;
            const int ready = left > 0 ? platform::wait_readable(PQsocket(conn_), int(left), &error, stop_) : 0;
            if (ready <= 0 || !PQconsumeInput(conn_)) {
                PQclear(kept);
                gave_up_ = ready < 0   ? QString::fromStdString(error)
                           : ready > 0 ? message_of(PQerrorMessage(conn_))
                                       : QCoreApplication::translate("SharedInventory", "服务器在 %1 秒内没有响应")
                                             .arg(deadline_ms_ / 1000);
                // The statement's end is unknown: the connection is of no
                // more use.
                PQfinish(conn_);
                conn_ = nullptr;
                return PgResult(nullptr);
            }
        }
        pg_result* r = PQgetResult(conn_);
        if (!r) break;
        const bool failed = PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK;
        if (kept && PQresultStatus(kept) != PGRES_COMMAND_OK && PQresultStatus(kept) != PGRES_TUPLES_OK && !failed) {
            PQclear(r);  // the first error stands
            continue;
        }
        PQclear(kept);
        kept = r;
    }
    return PgResult(kept);
}

bool PgConnection::alive() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }
int PgConnection::socket() const { return conn_ ? PQsocket(conn_) : -1; }
int PgConnection::backend_pid() const { return conn_ ? PQbackendPID(conn_) : 0; }
QString PgConnection::user() const { return conn_ ? QString::fromUtf8(PQuser(conn_)) : QString(); }
QString PgConnection::last_error() const {
    if (!conn_) return gave_up_;
    const QString error = message_of(PQerrorMessage(conn_));
    return error.isEmpty() && !alive() ? gave_up_ : error;
}

bool PgConnection::consume_input() { return conn_ && PQconsumeInput(conn_) == 1 && alive(); }

int PgConnection::take_notifications(int also_own_pid) {
    if (!conn_) return 0;
    int count = 0;
    const int own = PQbackendPID(conn_);
    while (PGnotify* n = PQnotifies(conn_)) {
        if (n->be_pid != own && n->be_pid != also_own_pid) ++count;
        PQfreemem(n);
    }
    return count;
}

}  // namespace shared
