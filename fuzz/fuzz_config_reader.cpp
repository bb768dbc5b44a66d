// Whatever bytes the inventory file holds: reading never crashes, and what
// was read survives a save and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/inventory/config_codec.h"

namespace {

const QByteArray kKey("qT7wLm3xPb9hRd4vNs6");

// Compares every field the dump below prints, so a changed password or status counts as much as a
// changed address.
bool same(const ServerRecord& a, const ServerRecord& b) {
    return a.ip == b.ip && a.port == b.port && a.username == b.username && a.password == b.password &&
           a.status == b.status && a.remark == b.remark && a.group == b.group;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const config_codec::Contents first = config_codec::parse_file(bytes, kKey);
    const QStringList groups = first.custom_groups.value_or(QStringList());
    const QByteArray saved = config_codec::serialize(first.servers, groups, kKey);
    const config_codec::Contents again = config_codec::parse_file(saved, kKey);

    bool ok = again.bad_offset < 0 && again.servers.size() == first.servers.size() &&
              again.custom_groups.value_or(QStringList()) == groups;
    for (qsizetype i = 0; ok && i < first.servers.size(); ++i) ok = same(first.servers[i], again.servers[i]);
    if (!ok) {
        std::fprintf(stderr, "load, save, load changed the records\n");
        auto dump = [](const char* what, const config_codec::Contents& c) {
            for (const ServerRecord& r : c.servers) {
                const QString line = QStringList{r.ip, r.port, r.username, r.password, r.status, r.remark, r.group}
                                         .join(QStringLiteral(" | "));
                std::fprintf(stderr, "%s: [%s]\n", what, line.toUtf8().toHex(' ').constData());
            }
        };
        dump("first", first);
        dump("again", again);
        std::abort();
    }
    // The password decoding on its own, with the same property.
    const QString token = QString::fromLatin1(bytes.left(256));
    const QString plain = config_codec::reveal_password(token, kKey);
    if (config_codec::reveal_password(config_codec::obfuscate_password(plain, kKey), kKey) != plain) {
        std::fprintf(stderr, "a password did not survive encryption\n");
        std::abort();
    }
    return 0;
}
