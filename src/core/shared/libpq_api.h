#pragma once
// libpq's functions, found in the library the first time the shared
// inventory needs them rather than by the loader at start-up. Most users keep
// their inventory in a file and never use libpq; loading it and the libraries
// it pulls in (TLS, Kerberos, LDAP) at every start would cost them time for
// nothing.
#include <libpq-fe.h>

#include <QString>

namespace shared {

struct Libpq {
    decltype(&::PQconnectStartParams) connectStartParams = nullptr;
    decltype(&::PQconnectPoll) connectPoll = nullptr;
    decltype(&::PQstatus) status = nullptr;
    decltype(&::PQsocket) socket = nullptr;
    decltype(&::PQerrorMessage) errorMessage = nullptr;
    decltype(&::PQfinish) finish = nullptr;
    decltype(&::PQbackendPID) backendPID = nullptr;
    decltype(&::PQuser) user = nullptr;
    decltype(&::PQexec) exec = nullptr;
    decltype(&::PQexecParams) execParams = nullptr;
    decltype(&::PQsendQuery) sendQuery = nullptr;
    decltype(&::PQsendQueryParams) sendQueryParams = nullptr;
    decltype(&::PQisBusy) isBusy = nullptr;
    decltype(&::PQconsumeInput) consumeInput = nullptr;
    decltype(&::PQgetResult) getResult = nullptr;
    decltype(&::PQnotifies) notifies = nullptr;
    decltype(&::PQresultStatus) resultStatus = nullptr;
    decltype(&::PQresultErrorField) resultErrorField = nullptr;
    decltype(&::PQresultErrorMessage) resultErrorMessage = nullptr;
    decltype(&::PQntuples) ntuples = nullptr;
    decltype(&::PQcmdTuples) cmdTuples = nullptr;
    decltype(&::PQgetvalue) getvalue = nullptr;
    decltype(&::PQgetlength) getlength = nullptr;
    decltype(&::PQgetisnull) getisnull = nullptr;
    decltype(&::PQclear) clear = nullptr;
    decltype(&::PQfreemem) freemem = nullptr;
    decltype(&::PQconninfoParse) conninfoParse = nullptr;
    decltype(&::PQconninfoFree) conninfoFree = nullptr;
};

// The library, loaded once by whichever thread asks first and kept for the
// life of the process; null when it cannot be loaded, with the reason in
// `error`.
const Libpq* libpq(QString* error = nullptr);

}  // namespace shared
