#pragma once
// Server addresses as administrators write them: IPv4 in dotted form, IPv6
// literals, host names (international ones too), each optionally with a
// port ("srv01:3390", "[2001:db8::5]:3390"). One reading for every path that
// takes an address: the pane, the editor, imports and the shared inventory.
#include <QString>
#include <QStringView>
#include <optional>

namespace address {

enum class Kind { IPv4, IPv6, HostName };

struct Parsed {
    Kind kind = Kind::HostName;
    // As stored: an IPv6 literal in canonical form (RFC 5952, lower case, no
    // brackets, its zone kept); anything else as typed, trimmed.
    QString host;
    // The port the text carried after the host, in ASCII digits; empty when
    // it carried none.
    QString port;
};

// Trimmed, then read as a host alone or a host and a port. Nothing when the
// host is none of the accepted forms or the port is not one (1-65535).
std::optional<Parsed> parse(const QString& typed);

// Four runs of Unicode decimal digits joined by three dots; no range check.
bool is_dotted_ipv4(QStringView text);

// The canonical text of an IPv6 literal (no brackets; a "%zone" is kept as
// it is), or nothing when the text is no IPv6 literal.
std::optional<QString> canonical_ipv6(QStringView text);

// Labels of ASCII letters, digits and hyphens (none first or last), 1-63
// characters each, 253 in all, the last not all digits; an international
// name is judged by its ACE form.
bool is_host_name(const QString& text);

// What makes two addresses the same server: host names compare without
// letter case (DNS ignores it), IPv6 literals by their canonical form.
// Anything else is its own text.
QString identity_key(const QString& host);
inline bool same_host(const QString& a, const QString& b) { return a == b || identity_key(a) == identity_key(b); }

// The host as the network and the clients take it: a name in its ACE form,
// IPv4 digits in ASCII, an IPv6 literal as stored.
QString network_host(const QString& host);
// "host:port", with an IPv6 literal in brackets: what a client's target and
// a connection file's "full address" hold.
QString with_port(const QString& host, const QString& port);

// "host:port" as the user wrote the host (an IPv6 literal in brackets), for
// the texts the user reads.
QString shown(const QString& host, const QString& port);

// Unicode digits (full-width, Arabic-Indic, ...) as ASCII digits; anything
// else unchanged.
QString ascii_digits(const QString& text);
// A port as typed: trimmed, its digits in ASCII. Valid when it is digits
// only and its value 1-65535; a leading zero stays (it is another text).
QString typed_port(const QString& text);
bool is_valid_port(const QString& text);

}  // namespace address
