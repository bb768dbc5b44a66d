#pragma once
// Passwords kept in the system's secret store instead of the inventory file:
// one secret per server (address and port) and account, under the program's
// id. The store is reached through the platform seam, so tests can make it
// fail where they like.
#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "core/inventory/server_record.h"
#include "platform/platform_ops.h"

class BackgroundWork;

namespace secrets {

inline const QString kService = QStringLiteral("org.corlith.RemoteManager");

// Service, "ip:port", account and the label "Corlith: {ip}:{port} {account}".
platform::SecretRef ref_for(const QString& ip, const QString& port, const QString& account);

// "无法访问系统密钥环：{reason}"
QString unreachable_text(const QString& reason);
// "系统密钥环没有响应：{what}（…）" for a store that let its time run out.
QString no_answer_text(const QString& what);

// One question to the store before a long run of them: empty when it
// answers, else the box's text.
QString probe(const PlatformOps& ops);

// What tells one secret from another (address, port, account), as a hash key.
QString secret_key(const QString& ip, const QString& port, const QString& account);
inline QString secret_key(const ServerRecord& r) { return secret_key(r.ip, r.port, r.username); }

// Empty on success, else the box's text.
QString store(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account,
              const QString& password);
QString clear(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account);

struct Lookup {
    bool ok = false;
    QString password;
    QString error;         // the box's text when not ok; it names the server
    bool missing = false;  // the store works but holds no such secret
};
// A secret that is not there is a failure too: the record says it is.
Lookup lookup(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account);

// Where the store keeps a password that is not the server's own: a named
// credential's, under credentials::credential_secret().
struct SecretPlace {
    QString ip, port, account;
};
// Where the store keeps a secret of the vault's kind of record.
inline SecretPlace place_of(const ServerRecord& secret) { return {secret.ip, secret.port, secret.username}; }

// The password a server stands for: its own, or the store's when in_store
// (under `place` when it is kept elsewhere).
Lookup password_of(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account,
                   const QString& password, bool in_store, const std::optional<SecretPlace>& place = std::nullopt);
inline Lookup password_of(const PlatformOps& ops, const ServerRecord& r) {
    return password_of(ops, r.ip, r.port, r.username, r.password, r.password_in_store);
}

// A store made for a change that is not saved yet: what the store held under
// that key before (nothing when `had_secret` is false), so that the store can
// be put back when the save fails.
struct Replaced {
    QString ip, port, account;
    bool had_secret = false;
    QString previous;
};
// store() that first reads what it replaces into *replaced. Empty on
// success, else the box's text (the store is left as it was).
QString store_replacing(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account,
                        const QString& password, QList<Replaced>* replaced);
// Puts back what these stores replaced, newest first; the number that failed.
qsizetype undo_stores(const PlatformOps& ops, const QList<Replaced>& replaced);

// Moving every password of a list at once. All or nothing: when one fails,
// what was stored so far is cleared again and `error` says which server
// failed and why. `progress` is called after each record (done, total);
// `cancelled` ends the move as a failure with an empty error.
struct Move {
    bool ok = false;
    QString error;
    // move_in: the records moved (their passwords as they were);
    // move_back: the same records with the passwords the store gave.
    QList<ServerRecord> moved;
};
using Progress = std::function<void(qsizetype done, qsizetype total)>;
Move move_in(const PlatformOps& ops, const QList<ServerRecord>& records, const Progress& progress,
             const std::atomic<bool>* cancelled = nullptr);
Move move_back(const PlatformOps& ops, const QList<ServerRecord>& records, const Progress& progress,
               const std::atomic<bool>* cancelled = nullptr);

// Clears the secrets of these records; the number that failed.
qsizetype clear_all(const PlatformOps& ops, const QList<ServerRecord>& records);

// The same as a job of `work`; `done` gets the number that failed, on the
// job's thread. A store of one of these secrets before its turn takes it off
// the list, and one made while it is being cleared waits for that: a secret
// stored again right after it was let go is never lost.
// Each is listed in the clear journal (clear_journal.h) until it is cleared;
// a stop leaves those not yet cleared there, for the next start.
void clear_later(BackgroundWork& work, const PlatformOps& ops, const QList<ServerRecord>& records,
                 std::function<void(qsizetype failed)> done);

// Whether clears started by clear_later are still running, and a wait of at
// most `limit` for them to end (true when they did).
bool clears_running();
bool wait_for_clears(std::chrono::milliseconds limit);

}  // namespace secrets
