#pragma once
// The inventory file's format, without any I/O: password obfuscation, the
// reading of lines and the writing of the whole file.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/inventory/credential.h"
#include "core/inventory/server_record.h"

namespace config_codec {

// What a record's password field holds when the password is in the system's
// secret store. The obfuscation writes only Base64 letters, digits, "+", "/"
// and "=", so no token is ever this; and its Base64 symbols ("systemkeyring",
// 13) are no whole groups of four, so no reader of tokens decodes it.
inline const QString kSecretStoreMarker = QStringLiteral("{system-keyring}");

// The file keeps passwords obfuscated, not encrypted: anyone with the file
// and the key (built into the program) can reveal them.
QString obfuscate_password(const QString& plain, const QByteArray& key);
QString reveal_password(QStringView token, const QByteArray& key);

// One meaningful line of the file.
// Beside the group line and the servers' lines, a named credential's line
// ("#CREDENTIAL|name|account|password|remark|fields") and a group's settings
// ("#GROUP|name|fields"), where fields are "key=value" joined by "&". Both
// have fewer than seven fields, so that versions before them skip them.
struct Line {
    enum Kind { Groups, Record, CredentialLine, GroupLine } kind;
    QStringList groups;     // Kind::Groups
    ServerRecord record;    // Kind::Record
    Credential credential;  // Kind::CredentialLine
    QString group;          // Kind::GroupLine: its name, and its settings
    ExtraFields settings;
    QStringList lost;  // what of the line could not be kept, in the user's words
};

// Reads one line (without its line end). Empty lines and lines with fewer
// than seven fields (but for the credential and group lines) give nothing.
std::optional<Line> parse_line(QStringView line, const QByteArray& key);

// Splits decoded text into lines: LF, CR LF and a lone CR each end a line.
// With complete_only, a last line that has no line end is left out. The
// lines are views into `text`.
QList<QStringView> split_lines(QStringView text, bool complete_only);
// The same, each line handed to `f` as it is found.
template <class F>
void for_each_line(QStringView text, bool complete_only, F&& f) {
    // Line feeds are found with QStringView::indexOf, which looks at many
    // characters a step; a carriage return is looked for only within a line.
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        const qsizetype feed = text.indexOf(u'\n', start);
        const QStringView segment = text.sliced(start, (feed < 0 ? n : feed) - start);
        qsizetype from = 0;
        bool ended = false;  // by the CR of a CR LF
        for (qsizetype cr; (cr = segment.indexOf(u'\r', from)) >= 0;) {
            f(segment.sliced(from, cr - from));
            from = cr + 1;
            if (from == segment.size() && feed >= 0) ended = true;
        }
        if (feed >= 0) {
            if (!ended) f(segment.sliced(from));
            start = feed + 1;
        } else {
            if (from < segment.size() && !complete_only) f(segment.sliced(from));
            start = n;
        }
    }
}

// UTF-8 to text, keeping a U+FEFF wherever it stands (QString::fromUtf8
// drops one at the start). `faulty`, when given, says whether the decoder
// met bytes that are no UTF-8 (it is as strict as first_invalid_utf8).
QString decode_utf8(const char* data, qsizetype size, bool* faulty = nullptr);

// Offset of the first byte that is not part of valid UTF-8, or -1.
qsizetype first_invalid_utf8(const QByteArray& bytes, qsizetype from = 0);

// What a whole file holds. A line with bytes that are not UTF-8 is left out
// as a loss, and every other line is read (`bad_offset` is the first such
// byte, -1 when there is none). A file that starts with a UTF-16 byte-order
// mark is read as UTF-16, with a loss that says so. The last group line wins.
struct Loss {
    qsizetype line;  // from 1
    QString what;
    friend bool operator==(const Loss&, const Loss&) = default;
};
struct Contents {
    QList<ServerRecord> servers;
    std::optional<QStringList> custom_groups;
    // The servers' accounts and gateways are filled in from these, and a
    // server's reference to a credential that is not there is a loss (the
    // server keeps the account its line carries).
    InventorySettings settings;
    qsizetype bad_offset = -1;
    // Lines dropped, and parts of lines left out, in file order.
    QList<Loss> losses;
    qsizetype lines_dropped = 0;  // of those losses, whole lines left out
    // While reading: the line of each server that names a credential, by
    // its position, for the loss of a credential that is not there.
    QHash<qsizetype, qsizetype> named_lines;
    QHash<QString, qsizetype> group_lines;  // each group's settings line
};
// Takes the bytes by value: given the only copy, it lets them go once they
// are decoded, before the records are made.
Contents parse_file(QByteArray bytes, const QByteArray& key);

// The whole file: UTF-8 without a mark, CR LF after every line.
QByteArray serialize(const QList<ServerRecord>& servers, const QStringList& custom_groups, const QByteArray& key,
                     const InventorySettings& settings = {});
// The same bytes handed to `sink` in pieces; stops at the first piece the
// sink refuses and gives false.
bool serialize_to(const QList<ServerRecord>& servers, const QStringList& custom_groups, const QByteArray& key,
                  const std::function<bool(const QByteArray&)>& sink, const InventorySettings& settings = {});

}  // namespace config_codec
