#include "core/sessions/open_sessions.h"

#include <QCoreApplication>

#include "core/inventory/address.h"

namespace sessions {

QString state_text(const OpenSession& s) {
    switch (s.state) {
    case SessionState::Connecting: return QCoreApplication::translate("OpenSessions", "正在连接");
    case SessionState::Started: return QCoreApplication::translate("OpenSessions", "已启动");
    case SessionState::Connected: return QCoreApplication::translate("OpenSessions", "已连接");
    case SessionState::Ended:
        if (s.ended_by_user) return QCoreApplication::translate("OpenSessions", "已结束：已断开");
        return s.reason.isEmpty() ? QCoreApplication::translate("OpenSessions", "已结束")
                                  : QCoreApplication::translate("OpenSessions", "已结束：%1").arg(s.reason);
    }
    return {};
}

QString mstsc_title_start(const QString& ip, const QString& port) {
    return address::with_port(ip, port) + QStringLiteral(" - ");
}

int OpenSessions::add(OpenSession session) {
    session.id = next_++;
    sessions_.append(std::move(session));
    return sessions_.last().id;
}

OpenSession* OpenSessions::find(int id) {
    const int at = position(id);
    return at < 0 ? nullptr : &sessions_[at];
}

int OpenSessions::position(int id) const {
    for (int i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].id == id) return i;
    return -1;
}

qsizetype OpenSessions::running() const {
    return std::count_if(sessions_.cbegin(), sessions_.cend(), [](const OpenSession& s) { return s.running(); });
}

qsizetype OpenSessions::clear_ended() {
    return sessions_.removeIf([](const OpenSession& s) { return !s.running(); });
}

}  // namespace sessions
