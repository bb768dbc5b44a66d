#include "app/desktop_controller.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>
#include <QSystemTrayIcon>

#include "app/session_controller.h"
#include "core/inventory/address.h"
#include "widgets/main_window_layout.h"

namespace {
const QString kRecentKey = QStringLiteral("recent/servers");
const QString kTrayKey = QStringLiteral("window/keep_in_tray");
}  // namespace

DesktopController::DesktopController(AppContext& context, SessionController& sessions, QObject* parent)
    : QObject(parent), ctx_(context), sessions_(sessions) {
    connect(&sessions_, &SessionController::serverConnected, this, &DesktopController::remember);
    // 退出 ends the program even when closing the window only hides it.
    disconnect(ctx_.ui->quit_action, &QAction::triggered, ctx_.window, nullptr);
    connect(ctx_.ui->quit_action, &QAction::triggered, this, &DesktopController::quit);
    ctx_.ui->tray_action->setChecked(keeps_running_in_tray());
    connect(ctx_.ui->tray_action, &QAction::toggled, this, &DesktopController::set_keeps_running_in_tray);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = new QSystemTrayIcon(ctx_.window->windowIcon(), this);
        tray_->setObjectName(QStringLiteral("tray_icon"));
        tray_menu_ = new QMenu(ctx_.window);
        tray_menu_->setObjectName(QStringLiteral("tray_menu"));
        tray_recent_ = tray_menu_->addMenu(QString());
        tray_menu_->addSeparator();
        connect(tray_menu_->addAction(QString()), &QAction::triggered, this, &DesktopController::show_window);
        connect(tray_menu_->addAction(QString()), &QAction::triggered, this, &DesktopController::quit);
        tray_->setContextMenu(tray_menu_);
        connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
            if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) show_window();
        });
        tray_->show();
    }
    // Without a notification area, closing always ends the program.
    ctx_.ui->tray_action->setVisible(tray_ != nullptr);
    retranslate();
    // Filled as they open: the inventory may have changed since.
    connect(ctx_.ui->recent_menu, &QMenu::aboutToShow, this, [this] { fill_recent(ctx_.ui->recent_menu); });
    if (tray_recent_) connect(tray_recent_, &QMenu::aboutToShow, this, [this] { fill_recent(tray_recent_); });
}

void DesktopController::retranslate() {
    if (!tray_menu_) return;
    const QList<QAction*> actions = tray_menu_->actions();
    tray_recent_->setTitle(tr("最近连接"));
    actions.value(2)->setText(tr("显示窗口"));
    actions.value(3)->setText(tr("退出"));
    tray_->setToolTip(ctx_.window->windowTitle());
}

QStringList DesktopController::recent() const {
    return QSettings(ctx_.settings_file(), QSettings::IniFormat).value(kRecentKey).toStringList();
}

void DesktopController::remember(const QString& ip, const QString& port) {
    QStringList list = recent();
    const QString entry = ip + u'|' + port;
    list.removeAll(entry);
    list.prepend(entry);
    while (list.size() > kRecentServers) list.removeLast();
    QSettings(ctx_.settings_file(), QSettings::IniFormat).setValue(kRecentKey, list);
}

// Each server by its remark and address; one no longer in the inventory is
// left out.
void DesktopController::fill_recent(QMenu* menu) {
    menu->clear();
    for (const QString& entry : recent()) {
        const QString ip = entry.section(u'|', 0, 0), port = entry.section(u'|', 1);
        const qsizetype at = ctx_.inventory->find(ip, port);
        if (at < 0) continue;
        const QString remark = ctx_.inventory->at(at).remark.simplified();
        QAction* a = menu->addAction(QStringLiteral("%1  %2").arg(address::shown(ip, port), remark.left(40)));
        a->setData(entry);
        connect(a, &QAction::triggered, this, [this, ip, port] {
            const qsizetype now = ctx_.inventory->find(ip, port);
            if (now >= 0) sessions_.connect_record(now);
        });
    }
    if (menu->isEmpty()) menu->addAction(tr("（无）"))->setEnabled(false);
}

bool DesktopController::keeps_running_in_tray() const {
    return QSettings(ctx_.settings_file(), QSettings::IniFormat).value(kTrayKey, false).toBool();
}

void DesktopController::set_keeps_running_in_tray(bool keep) {
    QSettings(ctx_.settings_file(), QSettings::IniFormat).setValue(kTrayKey, keep);
}

bool DesktopController::may_close() {
    if (tray_ && !quitting_ && keeps_running_in_tray()) {
        ctx_.window->hide();
        return false;
    }
    return sessions_.may_close();
}

void DesktopController::quit() {
    quitting_ = true;
    ctx_.window->close();
    quitting_ = false;  // the close was cancelled, or the program is ending
}

void DesktopController::show_window() {
    ctx_.window->showNormal();
    ctx_.window->raise();
    ctx_.window->activateWindow();
}
