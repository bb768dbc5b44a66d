// Whatever bytes a file to import holds: reading never crashes, every entry
// has a place and either an address or a reason, and the fields of what was
// read come back unchanged through a CSV line written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/transfer/csv.h"
#include "core/transfer/import_read.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const transfer::ImportFile file = transfer::read_import(QStringLiteral("fuzz.csv"), bytes, "k");
    if (!file.error.isEmpty() && !file.entries.isEmpty()) std::abort();
    for (const transfer::ImportEntry& e : file.entries) {
        if (e.where.isEmpty()) std::abort();
        if (e.record.ip.isEmpty() && e.problem.isEmpty()) std::abort();
        const QStringList fields{e.record.ip, e.record.username, e.record.remark, e.record.group};
        QStringList written;
        for (const QString& f : fields) written << csv::field(f);
        QStringList read;
        csv::parse(written.join(u',') + QStringLiteral("\r\n"), u',', [&](csv::Row&& row) {
            read = row.fields;
            return true;
        });
        // Blank fields alone make no row; the rest read back behind the
        // apostrophe a formula gets.
        if (read.isEmpty()) continue;
        if (read.size() != fields.size()) std::abort();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            QString back = read[i];
            if (back != fields[i] && !(back.startsWith(u'\'') && back.mid(1) == fields[i])) std::abort();
        }
    }
    return 0;
}
