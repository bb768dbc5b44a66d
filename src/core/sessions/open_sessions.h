#pragma once
// The sessions this program started, as the 会话 panel lists them: which
// server, which account, since when, and how far each got. A session that
// ended stays until it is cleared, with why it ended. UI thread only.
#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

#include "core/sessions/client_program.h"

namespace sessions {

enum class SessionState {
    Connecting,  // the client is starting, or its session not up yet
    Started,     // mstsc: started, which tells nothing more
    Connected,
    Ended,
};

struct OpenSession {
    int id = 0;
    QString ip, port, username, remark;
    QDateTime since;
    SessionState state = SessionState::Connecting;
    QString reason;  // Ended: why, empty for a clean end
    bool ended_by_user = false;
    qint64 pid = 0;  // FreeRDP's client; 0 for mstsc
    ClientKind client = ClientKind::FreeRdp;
    std::shared_ptr<std::atomic<bool>> end_asked = std::make_shared<std::atomic<bool>>(false);

    bool running() const { return state != SessionState::Ended; }
};

// The state in the user's words: "已结束：<reason>" for a failure.
QString state_text(const OpenSession& session);

// The title mstsc gives its window for a server: how it is found there.
QString mstsc_title_start(const QString& ip, const QString& port);

class OpenSessions {
public:
    // A new entry, Connecting, listed last: its id.
    int add(OpenSession session);
    OpenSession* find(int id);
    const QList<OpenSession>& all() const { return sessions_; }
    qsizetype running() const;
    // Those that ended, gone; how many.
    qsizetype clear_ended();
    int position(int id) const;

private:
    QList<OpenSession> sessions_;
    int next_ = 1;
};

}  // namespace sessions
