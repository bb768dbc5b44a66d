#include "core/inventory/address.h"

#include <QUrl>
#include <algorithm>
#include <array>

#include "platform/platform.h"

namespace address {

bool is_dotted_ipv4(QStringView text) {
    // Unicode digits are the point here: the rule lets them pass.
    int dots = 0;
    int run = 0;
    for (QChar c : text) {
        if (c.category() == QChar::Number_DecimalDigit) {
            ++run;
        } else if (c == u'.') {
            if (run == 0) return false;
            ++dots;
            run = 0;
        } else {
            return false;
        }
    }
    return dots == 3 && run > 0;
}

namespace {

// RFC 5952: lower-case hex without leading zeros, the longest run of two or
// more zero groups (the first of equals) as "::".
QString format_ipv6(const std::array<std::uint8_t, 16>& bytes) {
    // An IPv4-mapped address keeps its IPv4 part dotted (RFC 5952, 5).
    if (std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) && bytes[10] == 0xff &&
        bytes[11] == 0xff)
        return QStringLiteral("::ffff:%1.%2.%3.%4").arg(bytes[12]).arg(bytes[13]).arg(bytes[14]).arg(bytes[15]);
    std::array<unsigned, 8> groups{};
    for (int i = 0; i < 8; ++i) groups[i] = unsigned(bytes[2 * i]) << 8 | bytes[2 * i + 1];
    int best = -1, best_len = 0;
    for (int i = 0; i < 8;) {
        if (groups[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && groups[j] == 0) ++j;
        if (j - i > best_len) best = i, best_len = j - i;
        i = j;
    }
    if (best_len < 2) best = -1;
    QString out;
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            out += QStringLiteral("::");
            i += best_len - 1;
            continue;
        }
        if (!out.isEmpty() && !out.endsWith(u':')) out += u':';
        out += QString::number(groups[i], 16);
    }
    return out;
}

bool zone_allowed(QStringView zone) {
    if (zone.isEmpty()) return false;
    for (QChar c : zone)
        if (c.unicode() > 0x7E || c.unicode() <= 0x20 || c == u'%' || c == u']' || c == u'[') return false;
    return true;
}

bool is_ascii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

bool all_digits(QStringView text) {
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

std::optional<Parsed> host_only(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    if (is_dotted_ipv4(text)) return Parsed{Kind::IPv4, text, {}};
    if (std::optional<QString> v6 = canonical_ipv6(text)) return Parsed{Kind::IPv6, *v6, {}};
    if (is_host_name(text)) return Parsed{Kind::HostName, text, {}};
    return std::nullopt;
}

}  // namespace

std::optional<QString> canonical_ipv6(QStringView text) {
    const qsizetype percent = text.indexOf(u'%');
    const QStringView literal = percent < 0 ? text : text.left(percent);
    if (!literal.contains(u':')) return std::nullopt;
    if (percent >= 0 && !zone_allowed(text.mid(percent + 1))) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    if (!platform::parse_ipv6(literal.toString().toStdString(), &bytes)) return std::nullopt;
    QString out = format_ipv6(bytes);
    if (percent >= 0) out += text.mid(percent);
    return out;
}

bool is_host_name(const QString& text) {
    if (text.isEmpty() || text.endsWith(u'.')) return false;
    // Most names are ASCII already: their ACE form is themselves, and
    // making it is the costly part of the check.
    const bool ascii = is_ascii(text);
    const QByteArray ace = ascii ? QByteArray() : QUrl::toAce(text, QUrl::AceTransitionalProcessing);
    if ((!ascii && ace.isEmpty()) || (ascii ? text.size() : ace.size()) > 253) return false;
    // toAce also takes what no DNS name holds; the label rule decides.
    const QString name = ascii ? text : QString::fromLatin1(ace);
    const QList<QStringView> labels = QStringView(name).split(u'.');
    for (QStringView label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-') return false;
        for (QChar c : label) {
            const bool ok =
                (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-';
            if (!ok) return false;
        }
    }
    return !all_digits(labels.back());
}

std::optional<Parsed> parse(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.startsWith(u'[')) {
        // "[v6]" or "[v6]:port"
        const qsizetype close = text.indexOf(u']');
        if (close < 0) return std::nullopt;
        const std::optional<QString> v6 = canonical_ipv6(QStringView(text).sliced(1, close - 1));
        if (!v6) return std::nullopt;
        const QStringView rest = QStringView(text).sliced(close + 1);
        if (rest.isEmpty()) return Parsed{Kind::IPv6, *v6, {}};
        if (!rest.startsWith(u':')) return std::nullopt;
        const QString port = typed_port(rest.sliced(1).toString());
        if (!is_valid_port(port)) return std::nullopt;
        return Parsed{Kind::IPv6, *v6, port};
    }
    // One colon is a host and its port; more make an IPv6 literal.
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0 && text.indexOf(u':', colon + 1) < 0) {
        std::optional<Parsed> host = host_only(text.left(colon));
        const QString port = typed_port(text.mid(colon + 1));
        if (!host || !is_valid_port(port)) return std::nullopt;
        host->port = port;
        return host;
    }
    return host_only(text);
}

QString identity_key(const QString& host) {
    if (host.contains(u':')) {
        if (std::optional<QString> v6 = canonical_ipv6(host)) return *v6;
    }
    return host.toCaseFolded();
}

QString network_host(const QString& host) {
    if (host.contains(u':')) return host;
    if (is_dotted_ipv4(host)) return ascii_digits(host);
    if (is_ascii(host)) return host.toLower();  // as the ACE form would be
    const QByteArray ace = QUrl::toAce(host, QUrl::AceTransitionalProcessing);
    return ace.isEmpty() ? host : QString::fromLatin1(ace);
}

QString with_port(const QString& host, const QString& port) {
    const QString target = network_host(host);
    const QString p = ascii_digits(port);
    if (target.contains(u':')) return u'[' + target + QStringLiteral("]:") + p;
    return target + u':' + p;
}

QString shown(const QString& host, const QString& port) {
    if (host.contains(u':') && canonical_ipv6(host)) return u'[' + host + QStringLiteral("]:") + port;
    return host + u':' + port;
}

QString ascii_digits(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x80) continue;
        if (const int d = c.digitValue(); d >= 0) c = QChar(u'0' + d);
    }
    return out;
}

QString typed_port(const QString& text) { return ascii_digits(text.trimmed()); }

bool is_valid_port(const QString& text) {
    const QString digits = ascii_digits(text);
    if (digits.isEmpty()) return false;
    int value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 65535) return false;
    }
    return value >= 1;
}

}  // namespace address
