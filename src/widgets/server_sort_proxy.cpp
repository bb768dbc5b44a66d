#include "widgets/server_sort_proxy.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <utility>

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
    // Twelve digits at most keep the value below 10^12, well within 64 bits. Leading zeros do not
    // matter: "022" and "22" are both 22.
    if (text.isEmpty() || text.size() > 12) return std::nullopt;
    qint64 value = 0;
    for (QChar c : text) {
        if (c.unicode() >= u'0' && c.unicode() <= u'9') value = value * 10 + (c.unicode() - u'0');
        else if (c.isDigit()) value = value * 10 + c.digitValue();
        else return std::nullopt;
    }
    return value;
}

const QString kStatusOrder[] = {words::kOnline,     words::kPingOnly, words::kOffline,  words::kUnresolvable,
                                words::kCheckError, words::kTesting,  words::kNotProbed};
constexpr int kOtherStatus = int(std::size(kStatusOrder));  // the rank of any other word, after them

int status_rank(const QString& status) {
    // The rank is the word's place in kStatusOrder, so changing the array's order changes how the
    // column sorts.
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
    : QAbstractProxyModel(parent), source_(source) {
    // Numeric mode compares runs of digits as numbers, which puts "web2" before "web10".
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    QAbstractProxyModel::setSourceModel(source);
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { source_reset(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { rows_about_to_be_inserted(first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rows_inserted(first, last); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { rows_about_to_be_removed(first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { rows_removed(first, last); });
    connect(source, &QAbstractItemModel::dataChanged, this, &ServerSortProxy::data_changed);
    connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
}

// ---- the model as the view sees it

QModelIndex ServerSortProxy::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return {};
    return createIndex(row, column);
}

QModelIndex ServerSortProxy::sibling(int row, int column, const QModelIndex&) const { return index(row, column); }

int ServerSortProxy::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // While sorted the count is that of rows_, not the model's. The two differ in the middle of an
    // insertion or removal, and the view must see only the rows it has been told about.
    return sorted() ? int(rows_.size()) : source_->rowCount();
}

int ServerSortProxy::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : source_->columnCount();
}

bool ServerSortProxy::hasChildren(const QModelIndex& parent) const { return !parent.isValid() && rowCount() > 0; }

QVariant ServerSortProxy::headerData(int section, Qt::Orientation orientation, int role) const {
    // The headings are the model's whatever the rows: also over no row.
    if (orientation == Qt::Horizontal) return source_->headerData(section, orientation, role);
    // source_row() reads rows_ without a check, so a section out of range has to stop here.
    if (section < 0 || section >= rowCount()) return {};
    return source_->headerData(source_row(section), orientation, role);
}

QModelIndex ServerSortProxy::mapToSource(const QModelIndex& proxy) const {
    if (!proxy.isValid() || proxy.model() != this || proxy.row() >= rowCount()) return {};
    return source_->index(source_row(proxy.row()), proxy.column());
}

QModelIndex ServerSortProxy::mapFromSource(const QModelIndex& source) const {
    if (!source.isValid() || source.model() != source_) return {};
    const int row = proxy_row(source.row());
    return row >= 0 ? createIndex(row, source.column()) : QModelIndex();
}

int ServerSortProxy::proxy_row(int source) const {
    if (!sorted()) return source;
    // Many changes to rows_ may pass before one rebuild. With rows_ {2, 0, 1}, place_ becomes {1,
    // 2, 0}: model row 0 is on shown row 1. Model rows not in rows_, such as new ones not yet
    // announced, stay at -1.
    if (place_stale_) {
        place_.assign(size_t(std::max<int>(source_->rowCount(), int(rows_.size()))), -1);
        for (size_t r = 0; r < rows_.size(); ++r)
            if (size_t(rows_[r]) < place_.size()) place_[size_t(rows_[r])] = int(r);
        place_stale_ = false;
    }
    return source >= 0 && size_t(source) < place_.size() ? place_[size_t(source)] : -1;
}

// ---- sorting

template <class Change>
void ServerSortProxy::relayout(Change change) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes hold shown rows, which mean nothing once the order changes. They are
    // turned into model rows while rows_ is still the old one, and looked up again after change(),
    // which must therefore leave place_ marked stale.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sources;
    sources.reserve(size_t(before.size()));
    for (const QModelIndex& i : before) sources.push_back(i.isValid() ? source_row(i.row()) : -1);
    change();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = sources[size_t(i)] >= 0 ? proxy_row(sources[size_t(i)]) : -1;
        after.append(row >= 0 ? createIndex(row, before[i].column()) : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ServerSortProxy::sort(int column, Qt::SortOrder order) {
    if (column >= columnCount()) column = -1;
    // The order is kept through every change, so the same sort again (the
    // view asks twice for a click) has nothing to do.
    if (std::max(column, -1) == column_ && (order == order_ || !sorted())) return;
    relayout([&] {
        // Keys belong to one column. When only the direction changes they stay, and the ranks with
        // them, so the new order needs no text to be read.
        if (std::max(column, -1) != column_) forget_keys();
        column_ = std::max(column, -1);
        order_ = order;
        if (!sorted()) {
            rows_ = {};
            place_ = {};
            forget_keys();
            return;
        }
        sort_rows();
    });
}

void ServerSortProxy::sort_rows() {
    build_keys();
    // forget_keys() and refresh_keys() leave ranks_ empty, and the difference in size makes the
    // ranks be worked out anew.
    if (ranks_.size() != keys_.size()) rank_rows();
    const bool down = order_ == Qt::DescendingOrder;
    rows_.resize(keys_.size());
    if (narrow_ranks_) {
        // Rank and row in one number each: the fastest sort there is here,
        // and it reads no key through a row number.
        std::vector<quint64> by_rank(keys_.size());
        // The rank fills the upper 32 bits and the row the lower. Descending inverts only the
        // rank: of ranks 5 and 7, ~7 is the smaller, so 7 comes first, while equal ranks still
        // compare by row number and keep file order.
        for (size_t r = 0; r < by_rank.size(); ++r)
            by_rank[r] = quint64(down ? quint32(~ranks_[r]) : quint32(ranks_[r])) << 32 | quint64(r);
        std::sort(by_rank.begin(), by_rank.end());
        for (size_t i = 0; i < by_rank.size(); ++i) rows_[i] = int(by_rank[i] & 0xffffffffu);
    } else {
        // Ranks above 32 bits leave no room for the row in the same number, so the pair holds it;
        // pairs compare by rank and then by row, which gives the same order.
        std::vector<std::pair<quint64, int>> by_rank(keys_.size());
        for (size_t r = 0; r < by_rank.size(); ++r) by_rank[r] = {down ? ~ranks_[r] : ranks_[r], int(r)};
        std::sort(by_rank.begin(), by_rank.end());
        for (size_t i = 0; i < by_rank.size(); ++i) rows_[i] = by_rank[i].second;
    }
    place_stale_ = true;
}

void ServerSortProxy::rank_rows() {
    const size_t n = keys_.size();
    ranks_.resize(n);
    // Addresses, ports and statuses that all have a number rank by it.
    bool by_number = !is_text_column(column_);
    bool short_addresses = column_ == col::Ip;  // four numbers below 256 each
    quint64 highest = 0;
    for (size_t r = 0; r < n && by_number; ++r) {
        const Key& k = keys_[r];
        // Unknown status words all share kOtherStatus but must still sort among themselves by
        // text, so one such row, or one cell without a number, sends the whole column to the
        // comparison sort below.
        by_number = k.numeric && !(column_ == col::Status && k.number == kOtherStatus);
        highest = std::max(highest, k.number);
        // Each address number sits in its own 16 bits; the mask picks the upper byte of each, and
        // any bit there means a number above 255.
        short_addresses = short_addresses && (k.number & 0xff00ff00ff00ff00u) == 0;
    }
    if (by_number) {
        // An address of four bytes packed in 32 bits keeps its order.
        const auto packed = [](quint64 k) {
            return quint64((k >> 24) & 0xff000000u) | ((k >> 16) & 0xff0000u) | ((k >> 8) & 0xff00u) | (k & 0xffu);
        };
        for (size_t r = 0; r < n; ++r) ranks_[r] = short_addresses ? packed(keys_[r].number) : keys_[r].number;
        narrow_ranks_ = short_addresses || highest <= 0xffffffffu;
        return;
    }
    // Otherwise the rows in order once, and equal ones share a rank: sorting
    // the other way, or again, is then a sort of numbers.
    std::vector<int> in_order(n);
    std::iota(in_order.begin(), in_order.end(), 0);
    std::stable_sort(in_order.begin(), in_order.end(), [this](int a, int b) { return compare(a, b) < 0; });
    quint64 rank = 0;
    // The rank rises only where a neighbour differs: texts "a", "b", "a" get 0, 1, 0. Equal rows
    // need the same rank, or a descending sort would turn their file order round.
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && compare(in_order[i - 1], in_order[i]) != 0) ++rank;
        ranks_[size_t(in_order[i])] = rank;
    }
    narrow_ranks_ = true;  // fewer ranks than rows
}

void ServerSortProxy::place(int source) {
    const int at = proxy_row(source);
    if (at < 0) return;
    const size_t p = size_t(at);
    const bool in_order =
        (p == 0 || shown_before(rows_[p - 1], source)) && (p + 1 == rows_.size() || shown_before(source, rows_[p + 1]));
    if (in_order) return;
    relayout([&] {
        rows_.erase(rows_.begin() + at);
        const auto to =
            std::lower_bound(rows_.begin(), rows_.end(), source, [this](int a, int b) { return shown_before(a, b); });
        rows_.insert(to, source);
        place_stale_ = true;
    });
}

// ---- following the model

// Rows the model inserts one at a time go straight to their sorted place; a
// batch is shown at the end first and merged into the order in one go.
constexpr int kOneByOne = 16;

void ServerSortProxy::rows_about_to_be_inserted(int first, int last) {
    // When sorted, nothing can be announced yet: where a row goes depends on its text, which can
    // be read only after the insertion.
    if (!sorted()) beginInsertRows({}, first, last);
}

void ServerSortProxy::rows_inserted(int first, int last) {
    if (!sorted()) {
        endInsertRows();
        return;
    }
    const int n = last - first + 1;
    const bool at_end = size_t(first) >= keys_.size();
    // rows_ holds model row numbers, and those at or after the insertion have moved. Two rows
    // inserted at 3 turn the old 3 into 5. This comes before any comparison, because the keys are
    // indexed by the new numbers.
    for (int& row : rows_)
        if (row >= first) row += n;
    if (at_end) build_keys();
    else {
        // build_keys() only adds at the end, so rows inserted in the middle would leave later keys
        // against the wrong rows; all of them are made again.
        forget_keys();
        build_keys();
    }
    place_stale_ = true;
    const auto by_order = [this](int a, int b) { return shown_before(a, b); };
    if (n <= kOneByOne) {
        for (int source = first; source <= last; ++source) {
            // Ties are settled by row number, so no two rows are equal and the place found is the
            // only one. Each row is announced by itself, as neighbours in the model may land far
            // apart.
            const auto to = std::lower_bound(rows_.begin(), rows_.end(), source, by_order);
            const int at = int(to - rows_.begin());
            beginInsertRows({}, at, at);
            rows_.insert(to, source);
            place_stale_ = true;
            endInsertRows();
        }
        return;
    }
    const int end = int(rows_.size());
    beginInsertRows({}, end, end + n - 1);
    for (int source = first; source <= last; ++source) rows_.push_back(source);
    place_stale_ = true;
    endInsertRows();
    relayout([&] {
        // The rows before `end` are in order already, so only the new ones are sorted and then
        // merged in; the relayout carries selected rows to their new places.
        std::sort(rows_.begin() + end, rows_.end(), by_order);
        std::inplace_merge(rows_.begin(), rows_.begin() + end, rows_.end(), by_order);
        place_stale_ = true;
    });
}

void ServerSortProxy::rows_about_to_be_removed(int first, int last) {
    if (!sorted()) {
        beginRemoveRows({}, first, last);
        return;
    }
    // The rows shown for them, each run of neighbours in one removal, from
    // the bottom up so that the rows above keep their numbers.
    std::vector<int> gone;
    gone.reserve(size_t(last - first + 1));
    // The shown rows are collected before anything is erased, while place_ still knows them. Shown
    // rows 1, 2 and 5 go in two removals: first 5, then 1 to 2.
    for (int source = first; source <= last; ++source)
        if (const int row = proxy_row(source); row >= 0) gone.push_back(row);
    std::sort(gone.begin(), gone.end());
    for (size_t end = gone.size(); end > 0;) {
        size_t begin = end - 1;
        while (begin > 0 && gone[begin - 1] + 1 == gone[begin]) --begin;
        beginRemoveRows({}, gone[begin], gone[end - 1]);
        rows_.erase(rows_.begin() + gone[begin], rows_.begin() + gone[end - 1] + 1);
        place_stale_ = true;
        endRemoveRows();
        end = begin;
    }
}

void ServerSortProxy::rows_removed(int first, int last) {
    if (!sorted()) {
        endRemoveRows();
        return;
    }
    const int n = last - first + 1;
    // The view was told before the model removed anything, so only the numbering is left to do
    // here. After model rows 3 and 4 go, the old 5 becomes 3.
    for (int& row : rows_)
        if (row > last) row -= n;
    if (size_t(first) < keys_.size()) {
        const size_t to = std::min(keys_.size(), size_t(last) + 1);
        keys_.erase(keys_.begin() + first, keys_.begin() + qsizetype(to));
        if (ranks_.size() >= to) ranks_.erase(ranks_.begin() + first, ranks_.begin() + qsizetype(to));
        if (!text_keys_.empty()) text_keys_.erase(text_keys_.begin() + first, text_keys_.begin() + qsizetype(to));
    }
    place_stale_ = true;
}

void ServerSortProxy::data_changed(const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
    if (!from.isValid() || !to.isValid()) return;
    if (!sorted()) {
        emit dataChanged(index(from.row(), from.column()), index(to.row(), to.column()), roles);
        return;
    }
    // A change in other columns cannot alter the order, so it touches no key and moves no row.
    const bool may_move = from.column() <= column_ && column_ <= to.column();
    if (may_move) refresh_keys(from.row(), to.row());
    if (to.row() - from.row() >= kOneByOne) {
        if (may_move) relayout([this] { sort_rows(); });
        // The changed rows may be scattered over the whole view once sorted, so a large change is
        // reported as one range over all shown rows.
        if (rowCount() > 0) emit dataChanged(index(0, from.column()), index(rowCount() - 1, to.column()), roles);
        return;
    }
    for (int source = from.row(); source <= to.row(); ++source) {
        if (may_move) place(source);
        // Looked up after place(), since the row may just have moved and the signal has to name
        // where it is now.
        if (const int row = proxy_row(source); row >= 0)
            emit dataChanged(index(row, from.column()), index(row, to.column()), roles);
    }
}

void ServerSortProxy::source_reset() {
    // The sort column outlives a reset, so the new rows are sorted before endResetModel() lets the
    // view read them. No relayout is needed, as a reset drops the persistent indexes anyway.
    forget_keys();
    if (sorted()) sort_rows();
    endResetModel();
}

// ---- keys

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

void ServerSortProxy::forget_keys() {
    // The three go together: they share the model row as index, and ranks follow from keys.
    keys_ = {};
    text_keys_ = {};
    ranks_ = {};
}

// Keys for the model rows that have none yet (rows come at the end).
void ServerSortProxy::build_keys() {
    const size_t rows = size_t(source_->rowCount());
    const bool text = is_text_column(column_);
    keys_.reserve(rows);
    if (text) text_keys_.reserve(rows);
    // The size of keys_ tells how many rows are done, so text columns add an empty Key as well.
    // After forget_keys() the loop covers all rows.
    for (size_t r = keys_.size(); r < rows; ++r) {
        const QString& value = source_->text_at(int(r), column_);
        // Case is folded first, so "Web" and "web" get the same key and tie.
        if (text) text_keys_.push_back(collator_.sortKey(value.toCaseFolded()));
        keys_.push_back(text ? Key{} : key_of(value, column_));
    }
}

void ServerSortProxy::refresh_keys(int first, int last) {
    // One changed key can shift the rank of many rows, so all ranks go; until the next full sort,
    // rows are ordered through compare().
    ranks_ = {};
    for (int r = std::max(0, first); r <= last && size_t(r) < keys_.size(); ++r) {
        const QString& value = source_->text_at(r, column_);
        if (is_text_column(column_)) text_keys_[size_t(r)] = collator_.sortKey(value.toCaseFolded());
        else keys_[size_t(r)] = key_of(value, column_);
    }
}

int ServerSortProxy::compare(int left, int right) const {
    if (is_text_column(column_)) return text_keys_[size_t(left)].compare(text_keys_[size_t(right)]);
    const Key& ka = keys_[size_t(left)];
    const Key& kb = keys_[size_t(right)];
    // The rows' texts only where the keys do not tell.
    const auto text = [&](int row) -> const QString& { return source_->text_at(row, column_); };
    if (ka.numeric && kb.numeric) {
        const int by_number = three_way(ka.number, kb.number);
        // Two statuses of one known word are the same text; any other words
        // share a rank and are told apart by their text.
        const bool tell_by_text = by_number == 0 && column_ == col::Status && ka.number == kOtherStatus;
        return tell_by_text ? three_way(text(left), text(right)) : by_number;
    }
    const QString& a = text(left);
    const QString& b = text(right);
    // Texts that are no number (or too large for a key) the slow way.
    switch (column_) {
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
