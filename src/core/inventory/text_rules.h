#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Input rules shared by the commands that take an address, a port or text
// that ends up in the inventory file.
namespace text_rules {

// Unicode white space removed from both ends (the ideographic space included).
QString trim(const QString& text);

// Four runs of Unicode decimal digits joined by three dots, nothing else;
// no range check.
bool is_valid_address(const QString& text);

// Not empty, every character a digit by Unicode's numeric type (decimal or
// digit, so superscript digits pass too).
bool is_valid_port(const QString& text);

// The inventory file cannot carry a "|" in any field nor a "," in a group name.
// Returns the error text to show, or an empty text when everything can be saved.
QString uncarriable_text_error(const QStringList& fields, const QString& group);

// The refusals, in the interface's language.
inline QString invalid_address_text() { return QCoreApplication::translate("TextRules", "请输入有效的IP地址"); }
inline QString invalid_port_text() { return QCoreApplication::translate("TextRules", "端口必须是数字"); }
inline QString pipe_not_allowed_text() { return QCoreApplication::translate("TextRules", "输入内容不能包含字符“|”"); }
inline QString comma_not_allowed_text() { return QCoreApplication::translate("TextRules", "分组名称不能包含字符“,”"); }

}  // namespace text_rules
