#pragma once
class QWidget;

// Before any window: a message box closed during start-up, while the main
// window is still hidden, must not count as the last window closing.
void prepare_application();

// Closing the main window ends the event loop (after prepare_application()):
// nothing is saved then (every change was saved when made); the background
// jobs are stopped and joined as the application object (the manager) goes.
void quit_when_closed(QWidget* main_window);
// SIGTERM, SIGINT and SIGHUP end the event loop as closing the window does,
// so that what the program cleans up on the way out is cleaned up then too.
void quit_on_termination_signals();
