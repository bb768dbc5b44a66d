#pragma once
// The program on the desktop: 最近连接 (the last servers connected, per
// user), the icon in the notification area with its menu, and what closing
// the window does (end the program, or keep it running there when the user
// chose so).
#include <QObject>
#include <QStringList>

#include "app/app_context.h"

class QMenu;
class QSystemTrayIcon;
class SessionController;

class DesktopController : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecentServers = 10;

    DesktopController(AppContext& context, SessionController& sessions, QObject* parent = nullptr);

    // "ip|port", the latest first.
    QStringList recent() const;
    void remember(const QString& ip, const QString& port);
    // Whether closing the window keeps the program in the notification area.
    bool keeps_running_in_tray() const;
    void set_keeps_running_in_tray(bool keep);
    // The window's close: false when it is only hidden (the tray keeps the
    // program), or the user kept it open.
    bool may_close();
    void retranslate();

private:
    // Each recent server that is still in the inventory, by its address
    // and remark; a click connects it.
    void fill_recent(QMenu* menu);
    void show_window();
    void quit();

    AppContext& ctx_;
    SessionController& sessions_;
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* tray_menu_ = nullptr;
    QMenu* tray_recent_ = nullptr;
    bool quitting_ = false;
};
