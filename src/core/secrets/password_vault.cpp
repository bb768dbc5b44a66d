#include "core/secrets/password_vault.h"

#include <QCoreApplication>
#include <QSet>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/background_work.h"
#include "core/secrets/clear_journal.h"
#include "platform/platform.h"

namespace secrets {

namespace {

QString where(const QString& ip, const QString& port, const QString& account) {
    return ip + u':' + port + u' ' + account;
}

// The store's reason, and which server and account it was about.
QString failure_text(const std::string& reason, const QString& ip, const QString& port, const QString& account) {
    return unreachable_text(QString::fromStdString(reason)) +
           QCoreApplication::translate("PasswordVault", "（%1）").arg(where(ip, port, account));
}

QString failure_text(platform::SecretCall call, const std::string& reason, const QString& ip, const QString& port,
                     const QString& account) {
    if (call == platform::SecretCall::NoAnswer) return no_answer_text(where(ip, port, account));
    return failure_text(reason, ip, port, account);
}

QString no_store_text() { return QCoreApplication::translate("PasswordVault", "本系统没有密钥环"); }

// Secrets waiting for clear_later's jobs, which are joined before the
// program leaves main.
struct PendingClears {
    // Guards the keys and the count, and is also held by a job during each clear, so anyone taking
    // it may wait for the keyring.
    std::mutex mutex;
    QSet<QString> keys;
    int running = 0;  // clearing jobs not done yet
    std::condition_variable finished;
};
PendingClears& pending() {
    static PendingClears p;
    return p;
}

}  // namespace

// store, lookup and clear all build their reference here. Changing the service, the "ip:port" form
// or the account would make secrets already stored unfindable.
platform::SecretRef ref_for(const QString& ip, const QString& port, const QString& account) {
    return {kService.toStdString(), (ip + u':' + port).toStdString(), account.toStdString(),
            (QStringLiteral("Corlith: ") + where(ip, port, account)).toStdString()};
}

QString unreachable_text(const QString& reason) {
    return QCoreApplication::translate("PasswordVault", "无法访问系统密钥环：") + reason;
}

QString no_answer_text(const QString& what) {
    return QCoreApplication::translate("PasswordVault",
                                       "系统密钥环没有响应：%1（%2 秒内没有回答；系统密钥环可能在等待解锁）")
        .arg(what)
        .arg(platform::kSecretStoreTimeoutMs / 1000);
}

QString probe(const PlatformOps& ops) {
    if (!ops.lookup_secret) return unreachable_text(no_store_text());
    // A secret no record has: the answer is all that counts.
    std::string secret, error;
    const platform::SecretStatus status =
        ops.lookup_secret(ref_for(QStringLiteral("probe"), QStringLiteral("0"), QString()), &secret, &error);
    platform::wipe(secret);
    // Found and Missing both pass: either one shows that the keyring answers.
    if (status == platform::SecretStatus::NoAnswer)
        return no_answer_text(QCoreApplication::translate("PasswordVault", "移动密码之前的检查"));
    if (status == platform::SecretStatus::Failed) return unreachable_text(QString::fromStdString(error));
    return {};
}

// Identifies a secret in the pending set and must be built the same way wherever a key is inserted
// or removed. The line breaks keep the three parts apart.
QString secret_key(const QString& ip, const QString& port, const QString& account) {
    return ip + u'\n' + port + u'\n' + account;
}

QString store(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account,
              const QString& password) {
    if (!ops.store_secret) return unreachable_text(no_store_text());
    {
        // Taking the key out cancels a clear still waiting for this secret. If that clear is
        // already under way, the lock waits for it to end, so the new password is written after it
        // and not wiped by it. The lock is released before the keyring call below.
        std::lock_guard<std::mutex> lock(pending().mutex);
        pending().keys.remove(secret_key(ip, port, account));
    }
    std::string secret = password.toStdString();
    std::string error;
    const platform::SecretCall call = ops.store_secret(ref_for(ip, port, account), secret, &error);
    platform::wipe(secret);
    if (call == platform::SecretCall::Done) return {};
    return failure_text(call, error, ip, port, account);
}

// Stores a password and notes what it replaced, so that undo_stores can put the old state back.
QString store_replacing(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account,
                        const QString& password, QList<Replaced>* replaced) {
    const Lookup before = lookup(ops, ip, port, account);
    // Missing is a known state that can be restored by clearing. After any other failed lookup the
    // old password is unknown, so nothing is overwritten.
    if (!before.ok && !before.missing) return before.error;
    if (QString error = store(ops, ip, port, account, password); !error.isEmpty()) return error;
    // Appended only after the store succeeded, so an undo touches no secret that this call left
    // alone.
    replaced->append({ip, port, account, before.ok, before.password});
    return {};
}

qsizetype undo_stores(const PlatformOps& ops, const QList<Replaced>& replaced) {
    qsizetype failed = 0;
    // Newest first, because one key may occur twice. If A was replaced by B and then B by C, the
    // list holds A, B; going backwards restores B and then A, while going forwards would end with
    // B.
    for (auto it = replaced.crbegin(); it != replaced.crend(); ++it) {
        const QString error = it->had_secret ? store(ops, it->ip, it->port, it->account, it->previous)
                                             : clear(ops, it->ip, it->port, it->account);
        // A failure is counted and the loop goes on, so one refusal does not keep the other
        // secrets from being restored.
        if (!error.isEmpty()) ++failed;
    }
    return failed;
}

// Must not lock the pending mutex: the job in clear_later calls this while holding it, and a
// std::mutex cannot be locked twice by one thread.
QString clear(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account) {
    if (!ops.clear_secret) return unreachable_text(no_store_text());
    std::string error;
    const platform::SecretCall call = ops.clear_secret(ref_for(ip, port, account), &error);
    if (call == platform::SecretCall::Done) return {};
    return failure_text(call, error, ip, port, account);
}

Lookup lookup(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account) {
    Lookup out;
    if (!ops.lookup_secret) {
        out.error = unreachable_text(no_store_text());
        return out;
    }
    std::string secret, error;
    switch (ops.lookup_secret(ref_for(ip, port, account), &secret, &error)) {
    case platform::SecretStatus::Found:
        out.ok = true;
        out.password = QString::fromStdString(secret);
        break;
    case platform::SecretStatus::Missing:
        out.missing = true;
        out.error =
            QCoreApplication::translate("PasswordVault", "系统密钥环中没有 %1 的密码").arg(where(ip, port, account));
        break;
    case platform::SecretStatus::Failed: out.error = failure_text(error, ip, port, account); break;
    case platform::SecretStatus::NoAnswer: out.error = no_answer_text(where(ip, port, account)); break;
    }
    platform::wipe(secret);
    return out;
}

Lookup password_of(const PlatformOps& ops, const QString& ip, const QString& port, const QString& account,
                   const QString& password, bool in_store, const std::optional<SecretPlace>& place) {
    if (!in_store) return {true, password, {}};
    if (place) return lookup(ops, place->ip, place->port, place->account);
    return lookup(ops, ip, port, account);
}

Move move_in(const PlatformOps& ops, const QList<ServerRecord>& records, const Progress& progress,
             const std::atomic<bool>* cancelled) {
    Move out;
    // A store that does not answer is found out by one question, not by a
    // progress dialog that stands still.
    if (out.error = probe(ops); !out.error.isEmpty()) return out;
    // Until the file records the move (or it failed and was taken back), a
    // run that ends here leaves these to be cleared at the next start.
    journal_add(records);
    for (const ServerRecord& r : records) {
        // Cancelling leaves the error empty, so a caller sees ok false without a text, unlike a
        // refused store.
        if (cancelled && cancelled->load()) break;
        if (QString error = store(ops, r.ip, r.port, r.username, r.password); !error.isEmpty()) {
            out.error = error;
            break;
        }
        out.moved.append(r);
        if (progress) progress(out.moved.size(), records.size());
    }
    // An empty list also ends here as a success. The journal entries stay, since the file has not
    // recorded the move yet.
    if (out.moved.size() == records.size()) {
        out.ok = true;
        return out;
    }
    // Nothing of a failed move stays behind: the file keeps the passwords.
    clear_all(ops, out.moved);
    // journal_add listed every record, so all of them come off, not just those that were moved.
    journal_remove(records);
    out.moved.clear();
    return out;
}

// Only reads the keyring: the secrets stay there, and the records returned carry the passwords
// with password_in_store switched off.
Move move_back(const PlatformOps& ops, const QList<ServerRecord>& records, const Progress& progress,
               const std::atomic<bool>* cancelled) {
    Move out;
    if (out.error = probe(ops); !out.error.isEmpty()) return out;
    for (const ServerRecord& r : records) {
        if (cancelled && cancelled->load()) break;
        Lookup found = lookup(ops, r.ip, r.port, r.username);
        if (!found.ok) {
            out.error = found.error;
            break;
        }
        ServerRecord back = r;
        back.password = std::move(found.password);
        back.password_in_store = false;
        out.moved.append(std::move(back));
        if (progress) progress(out.moved.size(), records.size());
    }
    out.ok = out.moved.size() == records.size();
    // All or nothing: after an error or a cancel the passwords already read are dropped, so no
    // caller can take a partial list for a finished move.
    if (!out.ok) out.moved.clear();
    return out;
}

qsizetype clear_all(const PlatformOps& ops, const QList<ServerRecord>& records) {
    qsizetype failed = 0;
    for (const ServerRecord& r : records) {
        if (!clear(ops, r.ip, r.port, r.username).isEmpty()) ++failed;
    }
    return failed;
}

void clear_later(BackgroundWork& work, const PlatformOps& ops, const QList<ServerRecord>& records,
                 std::function<void(qsizetype failed)> done) {
    // Listed before the job exists, so that a run ending before the job gets to work still leaves
    // the secrets on record.
    journal_add(records);
    {
        std::lock_guard<std::mutex> lock(pending().mutex);
        for (const ServerRecord& r : records) pending().keys.insert(secret_key(r.ip, r.port, r.username));
        // Counted before the job starts, so that clears_running and wait_for_clears see it at
        // once.
        ++pending().running;
    }
    work.start([ops, records, done = std::move(done)](const std::stop_token& stop) {
        qsizetype failed = 0;
        QList<ServerRecord> done_with;
        for (const ServerRecord& r : records) {
            // Records not reached are not added to done_with and so stay in the journal.
            if (stop.stop_requested()) break;
            // Held while clearing, so that a store of this secret waits.
            std::lock_guard<std::mutex> lock(pending().mutex);
            // A secret stored again meanwhile is in use: nothing to clear.
            if (pending().keys.remove(secret_key(r.ip, r.port, r.username)) &&
                !clear(ops, r.ip, r.port, r.username).isEmpty()) {
                ++failed;
                continue;
            }
            // Reached after a successful clear, and also when the key was no longer pending
            // because store had taken it out.
            done_with.append(r);
        }
        // Those the store refused stay listed, for the next start to try.
        journal_remove(done_with);
        // Called without the mutex, so the callback may use store, and before the count drops, so
        // wait_for_clears cannot report the end while a callback is still running.
        if (done) done(failed);
        std::lock_guard<std::mutex> lock(pending().mutex);
        --pending().running;
        pending().finished.notify_all();
    });
}

bool clears_running() {
    std::lock_guard<std::mutex> lock(pending().mutex);
    return pending().running > 0;
}

bool wait_for_clears(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(pending().mutex);
    // False means that jobs were still running when the limit passed. The call can last longer
    // than the limit, because the mutex must be had first and a job holds it during each clear.
    return pending().finished.wait_for(lock, limit, [] { return pending().running == 0; });
}

}  // namespace secrets
