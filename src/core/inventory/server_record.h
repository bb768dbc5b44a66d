#pragma once
#include <QMap>
#include <QString>
#include <QtGlobal>
#include <optional>

// A table row's handle: a number a worker can hold and ask about later, never
// a pointer. Once its row is gone the handle finds nothing; handles are never
// reused.
using RowHandle = quint64;

// What a server has beyond the seven fields every version knows (its
// gateway, for one), by key. A key this version does not know is kept as it
// was read, so that a newer version's fields survive an edit here.
using ExtraFields = QMap<QString, QString>;

// One server of the inventory. Every field is text, the port included: the
// same digits with a leading zero are another server.
struct ServerRecord {
    QString ip;
    QString port;
    QString username;
    QString password;  // in the clear in memory, obfuscated only in the file
    QString status;
    QString remark;
    QString group;
    // The password lives in the system's secret store; `password` is empty
    // and the file holds the marker in its place.
    bool password_in_store = false;
    ExtraFields extra;
};

// The same server as far as a change by a command goes: every field but the
// status, which the probes set all the time.
inline bool same_but_status(const ServerRecord& a, const ServerRecord& b) {
    return a.ip == b.ip && a.port == b.port && a.username == b.username && a.password == b.password &&
           a.password_in_store == b.password_in_store && a.remark == b.remark && a.group == b.group &&
           a.extra == b.extra;
}

namespace words {
inline const QString kAllGroups = QStringLiteral("所有分组");
inline const QString kDefaultGroup = QStringLiteral("默认分组");
inline const QString kNotProbed = QStringLiteral("未检测");
inline const QString kTesting = QStringLiteral("测试中");
inline const QString kOnline = QStringLiteral("在线");
inline const QString kPingOnly = QStringLiteral("在线(仅ping通)");
inline const QString kOffline = QStringLiteral("离线");
inline const QString kCheckError = QStringLiteral("检测错误");
inline const QString kUnresolvable = QStringLiteral("无法解析");
// The file's remarks of a server added without one, and of one a quick
// connect added: they say nothing about the server.
inline const QString kNoRemark = QStringLiteral("无备注");
inline const QString kQuickConnectRemark = QStringLiteral("临时添加");
inline bool says_nothing(const QString& remark) {
    return remark.isEmpty() || remark == kNoRemark || remark == kQuickConnectRemark;
}
}  // namespace words

// Whether a server answers, as the probes and the commands know it. A record
// keeps the file's word for it (a word of no state is kept as it is); the
// words live in the file and the view.
// Unresolvable: a host name the resolver did not answer with an address.
enum class Reachability { NotProbed, Testing, Online, PingOnly, Offline, CheckError, Unresolvable };

inline QString word_of(Reachability state) {
    switch (state) {
    case Reachability::NotProbed: return words::kNotProbed;
    case Reachability::Testing: return words::kTesting;
    case Reachability::Online: return words::kOnline;
    case Reachability::PingOnly: return words::kPingOnly;
    case Reachability::Offline: return words::kOffline;
    case Reachability::CheckError: return words::kCheckError;
    case Reachability::Unresolvable: return words::kUnresolvable;
    }
    return {};
}

// The state a file's word stands for; nothing for a word of none.
inline std::optional<Reachability> reachability_of(const QString& word) {
    for (Reachability state :
         {Reachability::NotProbed, Reachability::Testing, Reachability::Online, Reachability::PingOnly,
          Reachability::Offline, Reachability::CheckError, Reachability::Unresolvable})
        if (word == word_of(state)) return state;
    return std::nullopt;
}
