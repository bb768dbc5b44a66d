#include "widgets/server_sort_proxy.h"

#include <algorithm>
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
        } else if (c.unicode() >= u'0' && c.unicode() <= u'9' && value < (qint64(1) << 40)) {
            value = value * 10 + (c.unicode() - u'0');
            digits = true;
        } else if (c.isDigit() && value < (qint64(1) << 40)) {  // full-width and other digits: rare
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
        if (c.unicode() >= u'0' && c.unicode() <= u'9') value = value * 10 + (c.unicode() - u'0');
        else if (c.isDigit()) value = value * 10 + c.digitValue();
        else return std::nullopt;
    }
    return value;
}

const QString kStatusOrder[] = {words::kOnline,     words::kPingOnly, words::kOffline,
                                words::kCheckError, words::kTesting,  words::kNotProbed};
constexpr int kOtherStatus = int(std::size(kStatusOrder));  // the rank of any other word, after them

int status_rank(const QString& status) {
    for (int i = 0; i < kOtherStatus; ++i) {
        if (status == kStatusOrder[i]) return i;
    }
    return kOtherStatus;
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
    // Keys follow the rows: rows removed or all replaced make them stale,
    // changed rows get theirs anew (before the sort moves them). Rows are
    // only ever added at the end; lessThan() adds their keys.
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { forget_keys(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { forget_keys(); });
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { refresh_keys(from.row(), to.row()); });
    setSourceModel(source);
}

ServerSortProxy::Key ServerSortProxy::key_of(const QString& value, int column) {
    if (column == col::Ip) {
        const auto n = address_numbers(value);
        // Packed in 64 bits when every number fits 16 of them.
        if (n && (*n)[0] < 65536 && (*n)[1] < 65536 && (*n)[2] < 65536 && (*n)[3] < 65536)
            return {true, quint64((*n)[0]) << 48 | quint64((*n)[1]) << 32 | quint64((*n)[2]) << 16 | quint64((*n)[3])};
    } else if (column == col::Port) {
        if (const auto n = port_number(value)) return {true, quint64(*n)};
    } else if (column == col::Status) {
        return {true, quint64(status_rank(value))};
    }
    return {};
}

void ServerSortProxy::build_keys(int column) const {
    if (keys_column_ != column) {
        keys_.clear();
        text_keys_.clear();
        keys_column_ = column;
    }
    const size_t rows = size_t(source_->count());
    keys_.reserve(rows);
    for (size_t r = keys_.size(); r < rows; ++r) {
        const QString& value = source_->text_at(int(r), column);
        keys_.push_back(key_of(value, column));
        if (is_text_column(column)) text_keys_.push_back(collator_.sortKey(value.toCaseFolded()));
    }
}

void ServerSortProxy::refresh_keys(int first, int last) const {
    if (keys_column_ < 0) return;
    for (int r = std::max(0, first); r <= last && size_t(r) < keys_.size(); ++r) {
        const QString& value = source_->text_at(r, keys_column_);
        keys_[size_t(r)] = key_of(value, keys_column_);
        if (is_text_column(keys_column_)) text_keys_[size_t(r)] = collator_.sortKey(value.toCaseFolded());
    }
}

int ServerSortProxy::compare(int left_row, int right_row, int column) const {
    if (is_text_column(column)) return text_keys_[size_t(left_row)].compare(text_keys_[size_t(right_row)]);
    const Key& ka = keys_[size_t(left_row)];
    const Key& kb = keys_[size_t(right_row)];
    // The rows' texts only where the keys do not tell.
    const auto text = [&](int row) -> const QString& { return source_->text_at(row, column); };
    if (ka.numeric && kb.numeric) {
        const int by_number = three_way(ka.number, kb.number);
        // Two statuses of one known word are the same text; any other words
        // share a rank and are told apart by their text.
        const bool tell_by_text = by_number == 0 && column == col::Status && ka.number == kOtherStatus;
        return tell_by_text ? three_way(text(left_row), text(right_row)) : by_number;
    }
    const QString& a = text(left_row);
    const QString& b = text(right_row);
    // Texts that are no number (or too large for a key) the slow way.
    switch (column) {
    case col::Ip: return compare_addresses(a, b);
    case col::Port: return compare_ports(a, b);
    default: return compare_statuses(a, b);
    }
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
    const int column = left.column();
    if (keys_column_ != column || keys_.size() < size_t(source_->count())) build_keys(column);
    const int order = compare(left.row(), right.row(), column);
    // Equal rows keep the model's order, whichever way the column sorts.
    if (order == 0) return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
    return order < 0;
}
