#pragma once
// The search over the inventory: a record matches when its address, port,
// account, remark, group, gateway address or credential's name holds the
// typed text, Latin letters in either case and full-width digits the same as
// ASCII ones.
#include <QSet>
#include <QString>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

class ServerSearch {
public:
    explicit ServerSearch(const QString& typed = {});
    // Servers are found by the name of the credential they use too: these
    // are the credentials and groups to look at.
    ServerSearch(const QString& typed, const InventorySettings& settings);
    bool empty() const { return needle_.isEmpty(); }
    bool matches(const ServerRecord& record) const;
    // Whether every record this search finds is one `before` found too:
    // its text holds the text of `before`, as when a letter was typed.
    bool narrows(const ServerSearch& before) const {
        return !before.empty() && needle_.contains(before.needle_, Qt::CaseInsensitive) &&
               (before.case_ == Qt::CaseInsensitive || needle_.contains(before.needle_));
    }

    // Full-width digits as ASCII ones; other characters unchanged.
    static QString fold_digits(const QString& text);

private:
    bool in(const QString& field) const;
    bool by_credential(const ServerRecord& record) const;
    QString needle_;
    // Credentials whose name holds the text (case-folded), and the groups
    // whose credential is one of them.
    QSet<QString> credentials_;
    QSet<QString> groups_;
    QSet<QString> with_credential_;  // groups that have a credential at all
    // A needle without letters that have case (digits, dots, Chinese) is
    // found by plain comparison, which is several times faster.
    Qt::CaseSensitivity case_ = Qt::CaseInsensitive;
};
