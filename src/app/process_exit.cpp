#include "app/process_exit.h"

#include <QApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "core/sessions/launch_worker.h"
#include "platform/platform.h"

namespace {
class CloseWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

void prepare_application() { QApplication::setQuitOnLastWindowClosed(false); }

void quit_when_closed(QWidget* main_window) {
    main_window->installEventFilter(new CloseWatcher(main_window));
}

void quit_on_termination_signals() {
    const int fd = platform::termination_signal_fd();
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        platform::drain_termination_signals();
        QCoreApplication::quit();
    });
}

void run_event_loop_and_exit(QApplication& app) {
    const int rc = app.exec();
    sessions::remove_pending_files();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
