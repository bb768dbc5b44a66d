#pragma once
// Address and port to the first record that has them, and how many do. Most
// addresses are IPv4 in their usual form with a port in its usual form:
// those are kept under one 48-bit number, which is cheaper to hash, compare
// and keep than the two strings; any other form is kept under its strings.
// The number of a pair is its strings' only spelling, so the two never
// disagree about whether two records share an identity.
#include <QHash>
#include <QString>
#include <optional>
#include <utility>

class IdentityIndex {
public:
    struct Entry {
        qsizetype first = 0;  // position of the first record with this identity
        qsizetype count = 0;  // records with it; never 0 in the index
    };

    void clear() {
        numeric_.clear();
        named_.clear();
    }
    void reserve(qsizetype n) { numeric_.reserve(n); }
    qsizetype size() const { return numeric_.size() + named_.size(); }

    Entry* find(const QString& ip, const QString& port) {
        if (const std::optional<quint64> n = number_of(ip, port)) {
            const auto it = numeric_.find(*n);
            return it == numeric_.end() ? nullptr : &it.value();
        }
        const auto it = named_.find({ip, port});
        return it == named_.end() ? nullptr : &it.value();
    }
    const Entry* find(const QString& ip, const QString& port) const {
        return const_cast<IdentityIndex*>(this)->find(ip, port);
    }
    // The entry of this identity, made with `made` when there was none;
    // true when it was made.
    std::pair<Entry*, bool> find_or_add(const QString& ip, const QString& port, Entry made) {
        // One lookup: a new entry is one of no records until made.
        Entry& e = [&]() -> Entry& {
            if (const std::optional<quint64> n = number_of(ip, port)) return numeric_[*n];
            return named_[std::pair{ip, port}];
        }();
        if (e.count != 0) return {&e, false};
        e = made;
        return {&e, true};
    }
    void erase(const QString& ip, const QString& port) {
        if (const std::optional<quint64> n = number_of(ip, port)) numeric_.remove(*n);
        else named_.remove({ip, port});
    }
    template <class F>
    void for_each(F&& f) {
        for (Entry& e : numeric_) f(e);
        for (Entry& e : named_) f(e);
    }

    // The number of an address in dotted-quad form without leading zeros
    // and a port of digits without leading zeros, or nothing.
    static std::optional<quint64> number_of(const QString& ip, const QString& port) {
        const qsizetype ps = port.size();
        if (ps < 1 || ps > 5) return std::nullopt;
        quint64 p = 0;
        for (qsizetype i = 0; i < ps; ++i) {
            const char16_t c = port[i].unicode();
            if (c < u'0' || c > u'9' || (i == 0 && c == u'0' && ps > 1)) return std::nullopt;
            p = p * 10 + (c - u'0');
        }
        if (p > 65535) return std::nullopt;
        quint64 address = 0;
        int parts = 0;
        qsizetype i = 0;
        const qsizetype n = ip.size();
        while (parts < 4) {
            quint64 v = 0;
            const qsizetype start = i;
            while (i < n && i - start < 4) {
                const char16_t c = ip[i].unicode();
                if (c < u'0' || c > u'9') break;
                v = v * 10 + (c - u'0');
                ++i;
            }
            const qsizetype digits = i - start;
            if (digits == 0 || digits > 3 || v > 255 || (digits > 1 && ip[start] == u'0')) return std::nullopt;
            address = address << 8 | v;
            if (++parts < 4) {
                if (i >= n || ip[i] != u'.') return std::nullopt;
                ++i;
            }
        }
        if (i != n) return std::nullopt;
        return address << 16 | p;
    }

private:
    QHash<quint64, Entry> numeric_;
    QHash<std::pair<QString, QString>, Entry> named_;
};
