#include "app/remote_server_manager.h"
void RemoteServerManager::check_server_status_start() {}
void RemoteServerManager::update_status(RowHandle, const QString&) {}
void RemoteServerManager::test_connection() {}
