#include "app/remote_server_manager.h"
void RemoteServerManager::create_group() {}
void RemoteServerManager::add_to_group() {}
void RemoteServerManager::delete_group() {}
void RemoteServerManager::open_chooser(const QList<RowHandle>&, const QStringList&) {}
