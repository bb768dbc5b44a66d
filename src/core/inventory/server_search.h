#pragma once
// The search over the inventory: a record matches when its address, port,
// account, remark, group or gateway address holds the typed text, Latin letters in either case
// and full-width digits the same as ASCII ones.
#include <QString>

#include "core/inventory/server_record.h"

class ServerSearch {
public:
    explicit ServerSearch(const QString& typed = {});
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
    QString needle_;
    // A needle without letters that have case (digits, dots, Chinese) is
    // found by plain comparison, which is several times faster.
    Qt::CaseSensitivity case_ = Qt::CaseInsensitive;
};
