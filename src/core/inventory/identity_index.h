#pragma once
// Address and port to the first record that has them, and how many do. Most
// addresses are IPv4 in their usual form with a port in its usual form:
// those are kept under one 48-bit number in a flat table (one cache line a
// lookup, 16 bytes a server), cheaper to fill, search and keep than a hash
// of the two strings; any other form is kept under its strings.
// The number of a pair is its strings' only spelling, so the two never
// disagree about whether two records share an identity.
#include <QHash>

#include "core/inventory/address.h"
#include <QString>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

class IdentityIndex {
public:
    struct Entry {
        qint32 first = 0;  // position of the first record with this identity
        qint32 count = 0;  // records with it; never 0 in the index
    };

    void clear() {
        numeric_.clear();
        named_.clear();
    }
    void reserve(qsizetype n) { numeric_.reserve(n); }

    Entry* find(const QString& ip, const QString& port) {
        if (const std::optional<quint64> n = number_of(ip, port)) return numeric_.find(*n);
        const auto it = named_.find({address::identity_key(ip), port});
        return it == named_.end() ? nullptr : &it.value();
    }
    const Entry* find(const QString& ip, const QString& port) const {
        return const_cast<IdentityIndex*>(this)->find(ip, port);
    }
    // The entry of this identity, made with `made` when there was none;
    // true when it was made.
    std::pair<Entry*, bool> find_or_add(const QString& ip, const QString& port, Entry made) {
        return find_or_add(number_of(ip, port), ip, port, made);
    }
    // The same with the identity's number_of() already worked out.
    std::pair<Entry*, bool> find_or_add(std::optional<quint64> number, const QString& ip, const QString& port,
                                        Entry made) {
        // One lookup: a new entry is one of no records until made.
        Entry& e = [&]() -> Entry& {
            if (number) return numeric_.get(*number);
            return named_[std::pair{address::identity_key(ip), port}];
        }();
        if (e.count != 0) return {&e, false};
        e = made;
        return {&e, true};
    }
    void erase(const QString& ip, const QString& port) {
        if (const std::optional<quint64> n = number_of(ip, port)) numeric_.erase(*n);
        else named_.remove({address::identity_key(ip), port});
    }
    template <class F>
    void for_each(F&& f) {
        numeric_.for_each(f);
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
    // Open addressing with linear probing, at most half full; a key is the
    // number plus one, so that 0 marks a free slot.
    class Flat {
    public:
        void clear() {
            slots_.clear();
            used_ = 0;
        }
        void reserve(qsizetype n) {
            if (n > 0 && capacity() < 2 * size_t(n)) rehash(2 * size_t(n));
        }
        Entry* find(quint64 number) {
            if (slots_.empty()) return nullptr;
            const quint64 key = number + 1;
            for (size_t i = home(key);; i = (i + 1) & mask()) {
                if (slots_[i].key == key) return &slots_[i].entry;
                if (slots_[i].key == 0) return nullptr;
            }
        }
        // The entry, made empty (a count of 0) when there was none.
        Entry& get(quint64 number) {
            if (2 * (used_ + 1) > capacity()) rehash(std::max<size_t>(16, 2 * capacity()));
            const quint64 key = number + 1;
            size_t i = home(key);
            while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask();
            if (slots_[i].key == 0) {
                slots_[i] = {key, {}};
                ++used_;
            }
            return slots_[i].entry;
        }
        void erase(quint64 number) {
            if (slots_.empty()) return;
            const quint64 key = number + 1;
            size_t i = home(key);
            while (slots_[i].key != key) {
                if (slots_[i].key == 0) return;
                i = (i + 1) & mask();
            }
            // Later slots of the run move up where their search would pass
            // the one freed, so that no search stops short of them.
            for (size_t j = (i + 1) & mask(); slots_[j].key != 0; j = (j + 1) & mask()) {
                const size_t h = home(slots_[j].key);
                const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
                if (stays) continue;
                slots_[i] = slots_[j];
                i = j;
            }
            slots_[i] = {};
            --used_;
        }
        template <class F>
        void for_each(F& f) {
            for (Slot& s : slots_)
                if (s.key != 0) f(s.entry);
        }

    private:
        struct Slot {
            quint64 key = 0;
            Entry entry;
        };
        size_t capacity() const { return slots_.size(); }
        size_t mask() const { return slots_.size() - 1; }
        size_t home(quint64 key) const {
            // Addresses counted up from one another differ in their low
            // bits only: mixed, so that they do not fill one run.
            key ^= key >> 33;
            key *= Q_UINT64_C(0xff51afd7ed558ccd);
            key ^= key >> 33;
            return size_t(key) & mask();
        }
        void rehash(size_t at_least) {
            size_t cap = 16;
            while (cap < at_least) cap *= 2;
            std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(cap));
            for (const Slot& s : old) {
                if (s.key == 0) continue;
                size_t i = home(s.key);
                while (slots_[i].key != 0) i = (i + 1) & mask();
                slots_[i] = s;
            }
        }
        std::vector<Slot> slots_;
        size_t used_ = 0;
    };
    Flat numeric_;
    QHash<std::pair<QString, QString>, Entry> named_;
};
