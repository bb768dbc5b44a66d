#pragma once
#include <functional>

class QWidget;

// Before any window: a message box closed during start-up, while the main
// window is still hidden, must not count as the last window closing.
void prepare_application();

// Closing the main window ends the event loop (after prepare_application()):
// nothing is saved then (every change was saved when made); the background
// jobs are stopped and joined as the application object (the manager) goes.
// `may_close`, when given, may keep the program running (it hid the window,
// or the user kept it open): false leaves the window's close ignored.
void quit_when_closed(QWidget* main_window, std::function<bool()> may_close = {});
// SIGTERM, SIGINT and SIGHUP end the event loop as closing the window does,
// so that what the program cleans up on the way out is cleaned up then too.
void quit_on_termination_signals();
