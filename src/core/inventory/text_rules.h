#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Input rules shared by the commands that take an address, a port or text
// that ends up in the inventory file.
namespace text_rules {

// Unicode white space removed from both ends (the ideographic space included).
QString trim(const QString& text);

// An address as the address rule takes it (IPv4 in dotted form, an IPv6
// literal, a host name), with no port after it.
bool is_valid_address(const QString& text);

// Digits only (Unicode digits count as their ASCII ones), value 1-65535.
bool is_valid_port(const QString& text);

// The inventory file cannot carry a "|" in any field nor a "," in a group name.
// Returns the error text to show, or an empty text when everything can be saved.
QString uncarriable_text_error(const QStringList& fields, const QString& group);

// The refusals, in the interface's language.
inline QString invalid_address_text() { return QCoreApplication::translate("TextRules", "请输入有效的IP地址或主机名"); }
inline QString invalid_port_text() {
    return QCoreApplication::translate("TextRules", "端口必须是 1 到 65535 之间的数字");
}
inline QString ports_disagree_text(const QString& in_address, const QString& in_field) {
    return QCoreApplication::translate("TextRules", "地址中的端口 %1 与端口栏的 %2 不一致，请改正其中一个")
        .arg(in_address, in_field);
}
inline QString pipe_not_allowed_text() { return QCoreApplication::translate("TextRules", "输入内容不能包含字符“|”"); }
inline QString comma_not_allowed_text() { return QCoreApplication::translate("TextRules", "分组名称不能包含字符“,”"); }

}  // namespace text_rules
