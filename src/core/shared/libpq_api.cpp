/*
 * Finds libpq's functions by name at run time and hands them out as one table of pointers. The
 * first call of libpq() runs load() and keeps its outcome in a static, so a failure lasts as long
 * as a success: later calls give the same reason without another try.
 */
#include "core/shared/libpq_api.h"

#include <QLibrary>
#include <type_traits>

namespace shared {
namespace {

struct Loaded {
    Libpq api;
    QString error;  // empty when every function was found
};

Loaded load() {
    Loaded out;
#ifdef Q_OS_WIN
    QLibrary library(QStringLiteral("libpq"));  // libpq.dll, beside the program
#else
    QLibrary library(QStringLiteral("pq"), 5);  // libpq.so.5, its name since PostgreSQL 8.0
#endif
    if (!library.load()) {
        out.error = library.errorString();
        return out;
    }
    // The library stays loaded when `library` goes: Qt unloads only on request.
    const auto take = [&](auto& function, const char* name) {
        // The target of the cast is the field's own type, taken from libpq-fe.h; `function` is a
        // reference, which must be stripped to name a plain pointer type.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        // Only the first missing name is reported, though the search goes on.
        if (!function && out.error.isEmpty())
            out.error = QStringLiteral("%1 has no function %2").arg(library.fileName(), QString::fromLatin1(name));
    };
    Libpq& a = out.api;
    take(a.connectStartParams, "PQconnectStartParams");
    take(a.connectPoll, "PQconnectPoll");
    take(a.status, "PQstatus");
    take(a.socket, "PQsocket");
    take(a.errorMessage, "PQerrorMessage");
    take(a.finish, "PQfinish");
    take(a.backendPID, "PQbackendPID");
    take(a.user, "PQuser");
    take(a.exec, "PQexec");
    take(a.execParams, "PQexecParams");
    take(a.sendQuery, "PQsendQuery");
    take(a.sendQueryParams, "PQsendQueryParams");
    take(a.isBusy, "PQisBusy");
    take(a.consumeInput, "PQconsumeInput");
    take(a.getResult, "PQgetResult");
    take(a.notifies, "PQnotifies");
    take(a.resultStatus, "PQresultStatus");
    take(a.resultErrorField, "PQresultErrorField");
    take(a.resultErrorMessage, "PQresultErrorMessage");
    take(a.ntuples, "PQntuples");
    take(a.cmdTuples, "PQcmdTuples");
    take(a.getvalue, "PQgetvalue");
    take(a.getlength, "PQgetlength");
    take(a.getisnull, "PQgetisnull");
    take(a.clear, "PQclear");
    take(a.freemem, "PQfreemem");
    take(a.conninfoParse, "PQconninfoParse");
    take(a.conninfoFree, "PQconninfoFree");
    return out;
}

}  // namespace

const Libpq* libpq(QString* error) {
    // Threads that arrive during the first call wait here until load() has returned.
    static const Loaded loaded = load();
    // One missing function withholds the whole table, so a caller given a non-null pointer need
    // not test the functions one by one.
    if (!loaded.error.isEmpty()) {
        if (error) *error = loaded.error;
        return nullptr;
    }
    return &loaded.api;
}

}  // namespace shared
