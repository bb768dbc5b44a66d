#pragma once
// The main window's widgets and where they sit. Nothing here runs a command:
// the application object connects the buttons through the fields below.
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
    QPushButton* connect_button = nullptr;
    QPushButton* add_server_button = nullptr;
    QPushButton* delete_server_button = nullptr;
    QPushButton* modify_server_button = nullptr;
    QPushButton* test_connection_button = nullptr;
    QPushButton* add_to_group_button = nullptr;
    QPushButton* create_group_button = nullptr;
    QPushButton* delete_group_button = nullptr;
};

// The interface's font, at 9 points for everything but the promotional label.
inline const QString kUiFontFamily = QStringLiteral("Microsoft YaHei UI");

// Builds every widget of the main window into `window`; the server table
// goes into `table`.
MainWindowParts build_main_window(QMainWindow* window, std::unique_ptr<ServerTable>* table);
