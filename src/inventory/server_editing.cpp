#include "app/remote_server_manager.h"
void RemoteServerManager::add_server() {}
void RemoteServerManager::delete_server() {}
void RemoteServerManager::modify_server() {}
void RemoteServerManager::open_server_editor(RowHandle, const QStringList&, const ServerRecord&) {}
