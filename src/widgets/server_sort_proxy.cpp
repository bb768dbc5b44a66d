#include "widgets/server_sort_proxy.h"

#include <array>
#include <optional>

#include "widgets/server_table_model.h"

namespace {

// The four numbers of a dotted address, or nothing for any other text.
std::optional<std::array<qint64, 4>> address_numbers(const QString& text) {
    std::array<qint64, 4> out{};
    int part = 0;
    qint64 value = 0;
    bool digits = false;
    for (QChar c : text) {
        if (c == u'.') {
            if (!digits || part == 3) return std::nullopt;
            out[static_cast<size_t>(part++)] = value;
            value = 0;
            digits = false;
        } else if (c.isDigit() && value < (qint64(1) << 40)) {
            value = value * 10 + c.digitValue();
            digits = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digits || part != 3) return std::nullopt;
    out[3] = value;
    return out;
}

std::optional<qint64> port_number(const QString& text) {
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (!c.isDigit()) return std::nullopt;
        value = value * 10 + c.digitValue();
    }
    return value;
}

int status_rank(const QString& status) {
    static const QString kOrder[] = {words::kOnline,     words::kPingOnly, words::kOffline,
                                     words::kCheckError, words::kTesting,  words::kNotProbed};
    for (int i = 0; i < int(std::size(kOrder)); ++i) {
        if (status == kOrder[i]) return i;
    }
    return int(std::size(kOrder));  // any other word after them
}

template <class T>
int three_way(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Numbers first, in their order; texts that are no number after them.
template <class T>
int numbers_then_text(const std::optional<T>& a, const std::optional<T>& b, const QString& ta, const QString& tb) {
    if (a && b) return three_way(*a, *b);
    if (a || b) return a ? -1 : 1;
    return three_way(ta, tb);
}

}  // namespace

ServerSortProxy::ServerSortProxy(ServerTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setSourceModel(source);
}

int ServerSortProxy::compare_addresses(const QString& a, const QString& b) {
    return numbers_then_text(address_numbers(a), address_numbers(b), a, b);
}

int ServerSortProxy::compare_ports(const QString& a, const QString& b) {
    return numbers_then_text(port_number(a), port_number(b), a, b);
}

int ServerSortProxy::compare_statuses(const QString& a, const QString& b) {
    const int by_rank = three_way(status_rank(a), status_rank(b));
    return by_rank != 0 ? by_rank : three_way(a, b);
}

bool ServerSortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The rows' own texts, not the cut display copies, and no QVariant.
    const QString& a = source_->text_at(left.row(), left.column());
    const QString& b = source_->text_at(right.row(), right.column());
    int order = 0;
    switch (left.column()) {
    case col::Ip: order = compare_addresses(a, b); break;
    case col::Port: order = compare_ports(a, b); break;
    case col::Status: order = compare_statuses(a, b); break;
    default: order = collator_.compare(a, b); break;
    }
    // Equal rows keep the model's order, whichever way the column sorts.
    if (order == 0) return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
    return order < 0;
}
