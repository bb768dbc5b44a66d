#include "app/remote_server_manager.h"
void RemoteServerManager::connect() {}
void RemoteServerManager::connect_selected() {}
void RemoteServerManager::add_server_ui(const ServerRecord&) {}
