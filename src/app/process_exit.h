#pragma once
class QApplication;
class QWidget;

// Before any window: a message box closed during start-up, while the main
// window is still hidden, must not count as the last window closing.
void prepare_application();

// Closing the main window ends the program (after prepare_application()):
// nothing is saved then (every change was saved when made) and background
// threads are not waited for.
void quit_when_closed(QWidget* main_window);
// SIGTERM, SIGINT and SIGHUP end the event loop as closing the window does,
// so that what the program cleans up on the way out is cleaned up then too.
void quit_on_termination_signals();

// Runs the event loop, then ends the process at once, without running
// destructors that could meet a worker thread still at work.
[[noreturn]] void run_event_loop_and_exit(QApplication& app);
