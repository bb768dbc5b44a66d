#include "app/process_exit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "core/secrets/password_vault.h"
#include "platform/platform.h"

namespace {

// Secrets let go of are still being cleared from the store: the program
// waits for them, with a word when that takes a moment, rather than leave
// them to the next start. A store that does not answer is not waited for
// past the limit; the clear journal keeps them for the next start.
void quit_when_secrets_are_cleared() {
    if (!secrets::clears_running()) {
        QCoreApplication::quit();
        return;
    }
    auto* progress = new QProgressDialog(
        QCoreApplication::translate("ProcessExit", "正在从系统密钥环删除不再使用的密码..."), QString(), 0, 0);
    progress->setObjectName(QStringLiteral("exit_progress"));
    progress->setWindowTitle(QCoreApplication::translate("ProcessExit", "系统密钥环"));
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(500);
    auto* poll = new QTimer(progress);
    QElapsedTimer waited;
    waited.start();
    QObject::connect(poll, &QTimer::timeout, progress, [waited] {
        if (!secrets::clears_running() || waited.hasExpired(15000)) QCoreApplication::quit();
    });
    poll->start(50);
}

class CloseWatcher : public QObject {
public:
    CloseWatcher(QObject* parent, std::function<bool()> may_close)
        : QObject(parent), may_close_(std::move(may_close)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            if (may_close_ && !may_close_()) {
                event->ignore();
                return true;
            }
            quit_when_secrets_are_cleared();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool()> may_close_;
};
}  // namespace

void prepare_application() { QApplication::setQuitOnLastWindowClosed(false); }

void quit_when_closed(QWidget* main_window, std::function<bool()> may_close) {
    main_window->installEventFilter(new CloseWatcher(main_window, std::move(may_close)));
}

void quit_on_termination_signals() {
    const int fd = platform::termination_signal_fd();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        platform::drain_termination_signals();
        quit_when_secrets_are_cleared();
    });
}
