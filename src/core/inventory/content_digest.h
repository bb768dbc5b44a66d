#pragma once
// A digest of a file's bytes, to tell two versions apart that share a stamp
// (written within the file system clock's step, in place, to the same
// size). Not against anyone's intent: only what a chance change would give.
// Taken piece by piece while writing or over the whole bytes while reading,
// with the same result.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace inventory_file {

class ContentDigest {
public:
    void add(QByteArrayView piece);
    quint64 result() const;

    static quint64 of(QByteArrayView whole);

private:
    static constexpr qsizetype kBlock = 64 * 1024;
    QByteArray pending_;  // less than a block
    size_t running_ = 0;
    qint64 total_ = 0;
};

// Of the file's bytes as they are now; nothing when it cannot be read.
std::optional<quint64> digest_of_file(const QString& path);

}  // namespace inventory_file
