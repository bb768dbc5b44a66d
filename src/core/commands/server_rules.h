#pragma once
// The rules of the commands that add, change and connect to servers: values
// in, values out, no widget and no box.
#include <QString>
#include <utility>

#include "core/commands/refusal.h"
#include "core/inventory/gateway.h"
#include "core/inventory/inventory.h"
#include "core/inventory/server_record.h"

namespace commands {

// An address and port as the commands keep them: the address read by the
// address rule (an IPv6 literal in canonical form), a port it carried
// ("srv01:3390") taken when the port field is empty or says the same, the
// port's digits in ASCII. Text that is no address, or two ports that
// disagree, come back as typed (trimmed) for the check to refuse.
std::pair<QString, QString> normalized_address(const QString& ip, const QString& port);

// The quick-connect pane as the commands read it: normalized_address(), with "3389" for
// an empty port and "administrator" for an empty account.
struct PaneInput {
    QString ip, port, username, password;
};
PaneInput pane_input(const QString& ip, const QString& port, const QString& username, const QString& password);

// The group a new server takes from the filter's text: "默认分组" in place of
// "所有分组".
QString group_for_new_server(const QString& filter_text);

// The address rule, then that a port in the address agrees with the port
// field, then the port rule.
Verdict check_address_and_port(const QString& ip, const QString& port);

// The server "添加服务器" adds: the password only when credentials are saved,
// "无备注" for an empty or cancelled remark.
ServerRecord new_server(const PaneInput& pane, const std::optional<QString>& remark, const QString& group,
                        bool save_credentials);
Verdict check_new_server(const Inventory& inventory, const ServerRecord& server);

// A gateway as typed, as it is kept: trimmed, its address read by the
// address rule (a port in it taken), its own account only when it has one,
// its password only when credentials are saved. No address: no gateway.
GatewaySettings edited_gateway(const GatewaySettings& typed, bool save_credentials);
Verdict check_gateway(const GatewaySettings& gateway);

// The editor's fields as the record they become (its extra fields kept, the
// gateway as edited_gateway() keeps it): trimmed, "无备注" for an
// empty remark, the password only when credentials are saved, not probed.
ServerRecord edited_server(const ServerRecord& typed, bool save_credentials);
// `edited` may replace the server at `old_ip`/`old_port`.
// Connection settings that cannot be kept (a size, a folder, a refused
// client argument), as the editor and the group settings take them.
Verdict check_session_settings(const ExtraFields& fields);
// The servers `query` names, as a command line gives it: an address with or
// without its port, a host name (letter case aside), or else a remark
// (letter case and surrounding blanks aside). Their positions, in file order.
QList<qsizetype> servers_named(const QList<ServerRecord>& servers, const QString& query);
// One line of a listing: address, port, account, group, status, by tabs
// (a tab or line break in a field becomes a blank).
QString listing_line(const ServerRecord& server);
Verdict check_edited_server(const Inventory& inventory, const QString& old_ip, const QString& old_port,
                            const ServerRecord& edited);

// A quick connect: the address and port, and, when it would add the server
// (saved credentials, not listed yet), that the file can carry it.
Verdict check_quick_connect(const Inventory& inventory, const PaneInput& pane, const QString& group, bool save_server);
// The server the automatic adding after a quick connect puts in the list.
ServerRecord quick_connect_server(const QString& ip, const QString& port, const QString& username,
                                  const QString& password, const QString& group);

}  // namespace commands
