/*
 * Hashes bytes in fixed 64 KiB blocks, the qHash of one block seeding the next, so the digest
 * depends on the bytes and not on how callers cut them into pieces.
 */
#include "core/inventory/content_digest.h"

#include <QFile>
#include <QHash>

#include <algorithm>

namespace inventory_file {

void ContentDigest::add(QByteArrayView piece) {
    total_ += piece.size();
    if (!pending_.isEmpty()) {
        // Fills the carried block first: with 40 KiB pending, a 30 KiB piece gives 24 to complete
        // it and the other 6 become pending.
        const qsizetype take = std::min(kBlock - pending_.size(), piece.size());
        pending_.append(piece.first(take));
        piece = piece.sliced(take);
        if (pending_.size() < kBlock) return;
        running_ = qHash(QByteArrayView(pending_), running_);
        pending_.resize(0);
    }
    while (piece.size() >= kBlock) {
        running_ = qHash(piece.first(kBlock), running_);
        piece = piece.sliced(kBlock);
    }
    pending_.append(piece);
}

// Changes no state, so more pieces may be added afterwards.
quint64 ContentDigest::result() const {
    // The length too: a file that ends in a whole block, and one more byte.
    const size_t last = qHash(QByteArrayView(pending_), running_);
    return quint64(qHash(total_, last));
}

quint64 ContentDigest::of(QByteArrayView whole) {
    ContentDigest d;
    d.add(whole);
    return d.result();
}

std::optional<quint64> digest_of_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    ContentDigest d;
    QByteArray piece(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(piece.data(), piece.size());
        // A failed read gives nothing, since a digest of the part read would pass for that of a
        // shorter file.
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        d.add(QByteArrayView(piece.constData(), got));
    }
    return d.result();
}

}  // namespace inventory_file
