#pragma once
// The main window's widgets and where they sit. Nothing here runs a command:
// the application object connects the buttons by their names.
#include <QHash>
#include <QString>
#include <memory>

class GroupFilterBox;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QPushButton;
class ServerTable;

struct MainWindowParts {
    QLineEdit* ip_entry = nullptr;
    QLineEdit* port_entry = nullptr;
    QLineEdit* username_entry = nullptr;
    QLineEdit* password_entry = nullptr;
    QCheckBox* local_disk_check = nullptr;
    QCheckBox* save_credentials_check = nullptr;
    QButtonGroup* res_buttons = nullptr;
    GroupFilterBox* group_combobox = nullptr;
    QLabel* ad_text = nullptr;
    QLabel* status_text = nullptr;
    QHash<QString, QPushButton*> buttons;  // by object name
};

// Builds every widget of the main window into `window`; the server table
// goes into `table`.
MainWindowParts build_main_window(QMainWindow* window, std::unique_ptr<ServerTable>* table);
