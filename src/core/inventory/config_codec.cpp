#include "core/inventory/config_codec.h"

#include "core/inventory/credentials.h"
#include "core/inventory/gateway.h"
#include "core/sessions/session_settings.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <functional>

namespace config_codec {

namespace {

const QChar kLineSeparator(0x2028);
const QString kGroupPrefix = QStringLiteral("#GROUPS|");
const QString kCredentialPrefix = QStringLiteral("#CREDENTIAL|");
const QString kGroupSettingsPrefix = QStringLiteral("#GROUP|");

QByteArray xor_with_key(QByteArray bytes, const QByteArray& key) {
    if (key.isEmpty()) return bytes;
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Lenient about stray ASCII characters (skipped), strict about what is left:
// whole groups of four, "=" only as padding of the last group. Into a buffer
// on the stack: a large file has a password on every line.
using RawBytes = QVarLengthArray<char, 192>;
bool decode_base64(QStringView token, RawBytes& out) {
    QVarLengthArray<char, 256> symbols;
    for (QChar c : token) {
        if (c.unicode() >= 0x80) return false;
        char a = static_cast<char>(c.unicode());
        if (a == '=' || base64_value(a) >= 0) symbols.append(a);
    }
    if (symbols.size() % 4 != 0) return false;
    out.reserve(symbols.size() / 4 * 3);
    for (qsizetype q = 0; q < symbols.size(); q += 4) {
        int pad = 0;
        quint32 bits = 0;
        for (int k = 0; k < 4; ++k) {
            char a = symbols[q + k];
            if (a == '=') {
                if (k < 2) return false;
                ++pad;
                bits <<= 6;
            } else {
                if (pad) return false;  // data after padding
                bits = (bits << 6) | static_cast<quint32>(base64_value(a));
            }
        }
        if (pad && q + 4 != symbols.size()) return false;
        out.append(static_cast<char>((bits >> 16) & 0xFF));
        if (pad < 2) out.append(static_cast<char>((bits >> 8) & 0xFF));
        if (pad < 1) out.append(static_cast<char>(bits & 0xFF));
    }
    return true;
}

// A line break inside a field would end the line in the file; U+2028 stands
// in for it and is read back as a line feed.
QString encode_field(QString text) {
    if (text.contains(u'\r') || text.contains(u'\n')) {
        text.replace(QStringLiteral("\r\n"), QString(kLineSeparator));
        text.replace(u'\r', kLineSeparator);
        text.replace(u'\n', kLineSeparator);
    }
    return text;
}

QString decode_field(QStringView view) {
    QString text = view.toString();
    if (view.contains(kLineSeparator)) text.replace(kLineSeparator, u'\n');
    return text;
}

// A piece after the seventh is "key=value"; its value's "%", "|", "=", line
// ends and ASCII blanks are written as %XX, so that the piece stays one
// piece of one line and keeps blanks that the line's trimming would take.
// In a settings field the pieces are joined by "&", which is escaped too.
bool escaped_in_piece(char16_t u, bool in_settings) {
    return u == u'%' || u == u'|' || u == u'=' || u < 0x21 || (in_settings && u == u'&');
}

QString escape_piece(const QString& value, bool in_settings = false) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (escaped_in_piece(c.unicode(), in_settings))
            out += QStringLiteral("%%1").arg(unsigned(c.unicode()), 2, 16, QChar(u'0'));
        else out += c;
    }
    return out;
}

QString unescape_piece(QStringView value) {
    if (!value.contains(u'%')) return value.toString();
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'%' && i + 2 < value.size()) {
            bool ok = false;
            const unsigned byte = value.sliced(i + 1, 2).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(byte));
                i += 2;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

// White space as Unicode defines it (the ideographic space and tabs
// included) is no part of a line: a hand-edited line keeps its fields. A
// U+FEFF is no white space and stays where it is.
QStringView trim_blanks(QStringView line) { return line.trimmed(); }

// A group name is written last on its line, where reading trims white space;
// it is read without it wherever it stood, so that it reads back the same.
QStringView chop_blanks(QStringView text) {
    qsizetype to = text.size();
    while (to > 0 && text[to - 1].isSpace()) --to;
    return text.left(to);
}

// A password's token appended in place: a save of many records makes no
// short-lived copies per password.
void append_password(QString& out, const QString& plain, const QByteArray& key) {
    if (plain.isEmpty()) return;
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const QByteArray bytes = xor_with_key(plain.toUtf8(), key);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype left = bytes.size() - i;
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = left > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = left > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += QLatin1Char(kDigits[b0 >> 2]);
        out += QLatin1Char(kDigits[((b0 & 3) << 4) | (b1 >> 4)]);
        out += left > 1 ? QLatin1Char(kDigits[((b1 & 15) << 2) | (b2 >> 6)]) : QLatin1Char('=');
        out += left > 2 ? QLatin1Char(kDigits[b2 & 63]) : QLatin1Char('=');
    }
}

// A password field: the token, or the marker of a password in the store.
void append_password_field(QString& out, const QString& plain, bool in_store, const QByteArray& key) {
    if (in_store) out += kSecretStoreMarker;
    else append_password(out, plain, key);
}

}  // namespace

QString decode_utf8(const char* data, qsizetype size, bool* faulty) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder(QByteArrayView(data, size));
    if (faulty) *faulty = decoder.hasError();
    return text;
}

QString obfuscate_password(const QString& plain, const QByteArray& key) {
    QString token;
    append_password(token, plain, key);
    return token;
}

QString reveal_password(QStringView token, const QByteArray& key) {
    if (token.isEmpty()) return {};
    RawBytes raw;
    if (!decode_base64(token, raw)) return {};
    if (!key.isEmpty())
        for (qsizetype i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(raw[i] ^ key[i % key.size()]);
    // A token that is not UTF-8 is no password; first_invalid_utf8 is the
    // judge when the decoder finds fault.
    bool faulty = false;
    QString plain = decode_utf8(raw.constData(), raw.size(), &faulty);
    if (faulty && first_invalid_utf8(QByteArray(raw.constData(), raw.size())) >= 0) return {};
    return plain;
}

namespace {

// Ports, accounts, statuses and groups repeat from record to record: each
// value read is kept once and shared by every record that has it, which
// saves a string per field (most of a large file's memory) and the time to
// make it. Only while the text read stays whole: the keys are views into it.
class Repeats {
public:
    QString get(QStringView raw) {
        return kept(seen_, raw, [raw] { return decode_field(raw); });
    }
    // Passwords repeat as well (one for a whole estate is common): a token
    // read before is not decoded again. The file's key is the same for every
    // token of one read.
    QString password(QStringView token, const QByteArray& key) {
        return kept(tokens_, token, [token, &key] { return reveal_password(token, key); });
    }

    // The pieces after the seventh repeat too (every server of a credential
    // names it): one map for all the lines with the same pieces.
    const ExtraFields* extra(QStringView raw) const {
        const auto it = extras_.constFind(raw);
        return it == extras_.cend() ? nullptr : &*it;
    }
    void keep_extra(QStringView raw, const ExtraFields& fields) {
        if (extras_.size() < kMost) extras_.insert(raw, fields);
    }

private:
    template <class Decode>
    static QString kept(QHash<QStringView, QString>& seen, QStringView raw, Decode decode) {
        if (const auto it = seen.constFind(raw); it != seen.cend()) return *it;
        QString value = decode();
        // Values that never repeat (a unique account per server) stop
        // being kept once there are many.
        if (seen.size() < kMost) seen.insert(raw, value);
        return value;
    }
    static constexpr qsizetype kMost = 4096;
    QHash<QStringView, QString> seen_;
    QHash<QStringView, QString> tokens_;
    QHash<QStringView, ExtraFields> extras_;
};

std::optional<Line> parse_line_sharing(QStringView raw, const QByteArray& key, Repeats* repeats);

}  // namespace

std::optional<Line> parse_line(QStringView raw, const QByteArray& key) { return parse_line_sharing(raw, key, nullptr); }

namespace {

// One "key=value" piece after the seventh into `fields`; false for a piece
// that is none (it is reported as ignored).
bool read_extra(QStringView piece, const QByteArray& key, ExtraFields& fields) {
    const qsizetype equals = piece.indexOf(u'=');
    if (equals <= 0) return false;
    const QString name = piece.left(equals).trimmed().toString();
    const QString value = unescape_piece(piece.mid(equals + 1));
    fields.insert(name, name == extra_keys::kGatewayPassword ? reveal_password(value, key) : value);
    return true;
}

// The pieces after the seventh field. They repeat from line to line (every
// server of a credential names it): lines with the same pieces share one map.
void read_extras(QStringView rest, const QByteArray& key, Repeats* repeats, ExtraFields& fields, qsizetype& ignored) {
    if (const ExtraFields* seen = repeats ? repeats->extra(rest) : nullptr) {
        fields = *seen;
        return;
    }
    for (QStringView piece : rest.split(u'|'))
        if (!read_extra(piece, key, fields)) ++ignored;
    if (repeats && ignored == 0) repeats->keep_extra(rest, fields);
}

// A settings field: "key=value" pieces joined by "&".
ExtraFields read_settings(QStringView field, const QByteArray& key, qsizetype* ignored) {
    ExtraFields fields;
    for (QStringView piece : field.split(u'&', Qt::SkipEmptyParts))
        if (!read_extra(piece, key, fields)) ++*ignored;
    return fields;
}

void append_settings(QString& out, const ExtraFields& fields, const QByteArray& key) {
    bool first = true;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!first) out += u'&';
        first = false;
        out += escape_piece(it.key(), true);
        out += u'=';
        if (it.key() == extra_keys::kGatewayPassword) append_password(out, it.value(), key);
        else out += escape_piece(it.value(), true);
    }
}

QString ignored_text(qsizetype ignored) {
    return QCoreApplication::translate("ConfigCodec", "%1 个无法识别的设置已忽略").arg(ignored);
}

// "#CREDENTIAL|name|account|password|remark|fields"; a line without a name
// is one of no credential.
Line parse_credential_line(QStringView line, const QByteArray& key) {
    Line out{Line::CredentialLine, {}, {}, {}, {}, {}, {}};
    const QList<QStringView> parts = line.mid(kCredentialPrefix.size()).split(u'|');
    Credential& c = out.credential;
    c.name = decode_field(parts.value(0).trimmed());
    if (c.name.isEmpty() || parts.size() < 4) {
        c.name.clear();
        out.lost << QCoreApplication::translate("ConfigCodec", "凭据行不完整，整行已忽略");
        return out;
    }
    c.username = decode_field(parts[1]);
    c.password_in_store = parts[2] == kSecretStoreMarker;
    if (!c.password_in_store) c.password = reveal_password(parts[2], key);
    if (!c.password_in_store && !parts[2].isEmpty() && c.password.isEmpty())
        out.lost << QCoreApplication::translate("ConfigCodec", "凭据“%1”的密码无法解码，已置空").arg(c.name);
    c.remark = decode_field(parts[3]);
    qsizetype ignored = 0;
    if (parts.size() > 4) c.extra = read_settings(parts[4], key, &ignored);
    if (ignored > 0) out.lost << ignored_text(ignored);
    return out;
}

// "#GROUP|name|fields".
// A connection setting whose value is none of its key's is left out (the
// server follows its group there) and said.
void lose_bad_session_settings(ExtraFields& fields, QStringList& lost) {
    if (fields.isEmpty()) return;
    for (const QString& bad : sessions::drop_bad_settings(fields))
        lost << QCoreApplication::translate("ConfigCodec", "连接设置“%1”无效，已忽略").arg(bad);
}

Line parse_group_line(QStringView line, const QByteArray& key) {
    Line out{Line::GroupLine, {}, {}, {}, {}, {}, {}};
    const QList<QStringView> parts = line.mid(kGroupSettingsPrefix.size()).split(u'|');
    out.group = decode_field(chop_blanks(parts.value(0)));
    qsizetype ignored = 0;
    if (parts.size() > 1) out.settings = read_settings(parts[1], key, &ignored);
    if (ignored > 0) out.lost << ignored_text(ignored);
    lose_bad_session_settings(out.settings, out.lost);
    if (out.group.isEmpty())
        out.lost << QCoreApplication::translate("ConfigCodec", "分组设置行没有分组名称，整行已忽略");
    return out;
}

std::optional<Line> parse_line_sharing(QStringView raw, const QByteArray& key, Repeats* repeats) {
    const QStringView line = trim_blanks(raw);
    if (line.isEmpty()) return std::nullopt;
    // With seven fields or more, a line is a server's whatever it starts
    // with, as it always was.
    if (line.startsWith(u'#') && line.count(u'|') < 6) {
        if (line.startsWith(kCredentialPrefix)) return parse_credential_line(line, key);
        if (line.startsWith(kGroupSettingsPrefix)) return parse_group_line(line, key);
    }
    if (line.startsWith(kGroupPrefix)) {
        Line out{Line::Groups, {}, {}, {}, {}, {}, {}};
        const QList<QStringView> names = line.mid(kGroupPrefix.size()).split(u',', Qt::SkipEmptyParts);
        for (QStringView n : names) {
            if (!chop_blanks(n).isEmpty()) out.groups.append(decode_field(chop_blanks(n)));
        }
        return out;
    }
    // The seven fields as views into the line, and how many more there are:
    // no list made per line, which a large file would make by the million.
    std::array<QStringView, 7> parts;
    qsizetype extra = 0;
    ExtraFields fields;
    qsizetype from = 0;
    for (size_t k = 0; k < parts.size(); ++k) {
        const qsizetype bar = line.indexOf(u'|', from);
        if (bar < 0) {
            if (k + 1 < parts.size()) return std::nullopt;  // fewer than seven
            parts[k] = line.sliced(from);
            from = -1;
            break;
        }
        parts[k] = line.sliced(from, bar - from);
        from = bar + 1;
    }
    if (from >= 0) read_extras(line.sliced(from), key, repeats, fields, extra);
    Line out{Line::Record, {}, {}, {}, {}, {}, {}};
    const bool in_store = parts[3] == kSecretStoreMarker;
    auto shared = [repeats](QStringView v) { return repeats ? repeats->get(v) : decode_field(v); };
    out.record = ServerRecord{decode_field(parts[0]),
                              shared(parts[1]),
                              shared(parts[2]),
                              in_store  ? QString()
                              : repeats ? repeats->password(parts[3], key)
                                        : reveal_password(parts[3], key),
                              shared(parts[4]),
                              decode_field(parts[5]),
                              shared(chop_blanks(parts[6])),
                              in_store,
                              std::move(fields)};
    // Every password has a token and every token a password: an empty one
    // from a token means the token could not be read.
    if (!in_store && !parts[3].isEmpty() && out.record.password.isEmpty())
        out.lost << QCoreApplication::translate("ConfigCodec", "密码无法解码，已置空");
    if (extra > 0)
        out.lost << QCoreApplication::translate("ConfigCodec", "第 7 个字段之后的 %1 个字段已忽略").arg(extra);
    lose_bad_session_settings(out.record.extra, out.lost);
    return out;
}

}  // namespace

QList<QStringView> split_lines(QStringView text, bool complete_only) {
    QList<QStringView> lines;
    for_each_line(text, complete_only, [&lines](QStringView line) { lines.append(line); });
    return lines;
}

qsizetype first_invalid_utf8(const QByteArray& bytes, qsizetype from) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = from;
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        quint32 cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + len > n) return i;
        for (int k = 1; k < len; ++k) {
            unsigned char d = p[i + k];
            if ((d & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return i;
        i += len;
    }
    return -1;
}

namespace {

// A credential's line; a later line of the same name (a hand edit) replaces
// the earlier one, and says so.
void take_credential(Credential credential, qsizetype number, Contents& out) {
    if (credential.name.isEmpty()) {
        ++out.lines_dropped;
        return;
    }
    for (Credential& c : out.settings.credentials) {
        if (c.name.compare(credential.name, Qt::CaseInsensitive) != 0) continue;
        out.losses.append(
            {number, QCoreApplication::translate("ConfigCodec", "凭据“%1”重复，以这一行为准").arg(c.name)});
        c = std::move(credential);
        return;
    }
    out.settings.credentials.append(std::move(credential));
}

void read_line(QStringView line, qsizetype number, const QByteArray& key, Contents& out, Repeats* repeats = nullptr) {
    std::optional<Line> parsed = parse_line_sharing(line, key, repeats);
    if (!parsed) {
        if (trim_blanks(line).isEmpty()) return;
        out.losses.append({number, QCoreApplication::translate("ConfigCodec", "字段不足 7 个，整行已忽略")});
        ++out.lines_dropped;
        return;
    }
    for (const QString& what : parsed->lost) out.losses.append({number, what});
    switch (parsed->kind) {
    case Line::Groups: out.custom_groups = std::move(parsed->groups); break;
    case Line::Record:
        if (credentials::account_choice(parsed->record).source == credentials::AccountSource::Named)
            out.named_lines.insert(out.servers.size(), number);
        out.servers.append(std::move(parsed->record));
        break;
    case Line::CredentialLine: take_credential(std::move(parsed->credential), number, out); break;
    case Line::GroupLine:
        if (parsed->group.isEmpty()) ++out.lines_dropped;
        else out.group_lines.insert(parsed->group, number);
        if (!parsed->group.isEmpty()) out.settings.groups.insert(parsed->group, std::move(parsed->settings));
        break;
    }
}

// Filled in from the credentials and groups read: every server's account
// and gateway as its sources have them. A server naming a credential the
// file does not hold keeps what its own line carries, and says so.
void finish(Contents& out) {
    if (out.settings.empty() && out.named_lines.isEmpty()) return;
    QStringList groups;
    const QList<qsizetype> dangling = credentials::drop_dangling(out.servers, out.settings, &groups);
    for (qsizetype i : dangling) {
        const ServerRecord& r = out.servers[i];
        out.losses.append(
            {out.named_lines.value(i),
             QCoreApplication::translate("ConfigCodec", "服务器 %1:%2 使用的凭据不存在，已改用该行中的账号和密码")
                 .arg(r.ip, r.port)});
    }
    for (const QString& g : groups)
        out.losses.append({out.group_lines.value(g),
                           QCoreApplication::translate("ConfigCodec", "分组“%1”使用的凭据不存在，已去掉").arg(g)});
    std::stable_sort(out.losses.begin(), out.losses.end(),
                     [](const Loss& a, const Loss& b) { return a.line < b.line; });
    out.named_lines.clear();
    out.group_lines.clear();
    credentials::resolve_all(out.servers, out.settings);
}

void read_text(QStringView text, const QByteArray& key, Contents& out) {
    // Room for a record a line; the lines are read as they are found.
    out.servers.reserve(std::count(text.utf16(), text.utf16() + text.size(), u'\n') + 1);
    Repeats repeats;
    qsizetype number = 0;
    for_each_line(text, false, [&](QStringView line) { read_line(line, ++number, key, out, &repeats); });
}

// Some bytes are not UTF-8: each line is checked on its own, and only the
// lines that hold such bytes are left out. Line ends are ASCII, never part
// of a longer UTF-8 sequence, so the bytes split where the text would.
void read_lines_of_mixed_bytes(const QByteArray& bytes, qsizetype start, const QByteArray& key, Contents& out) {
    const qsizetype n = bytes.size();
    qsizetype number = 0;
    auto one = [&](qsizetype from, qsizetype to) {
        ++number;
        const QByteArray line = QByteArray::fromRawData(bytes.constData() + from, to - from);
        if (const qsizetype bad = first_invalid_utf8(line); bad >= 0) {
            out.losses.append(
                {number, QCoreApplication::translate("ConfigCodec", "含有不是 UTF-8 的字节 0x%1，整行已忽略")
                             .arg(static_cast<unsigned char>(line[bad]), 2, 16, QLatin1Char('0'))});
            ++out.lines_dropped;
            return;
        }
        read_line(decode_utf8(line.constData(), line.size()), number, key, out);
    };
    qsizetype from = start;
    for (qsizetype i = start; i < n; ++i) {
        const char c = bytes[i];
        if (c != '\n' && c != '\r') continue;
        one(from, i);
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        from = i + 1;
    }
    if (from < n) one(from, n);
}

}  // namespace

Contents parse_file(QByteArray bytes, const QByteArray& key) {
    Contents out;
    const bool utf16_le = bytes.startsWith("\xFF\xFE");
    if (utf16_le || bytes.startsWith("\xFE\xFF")) {
        // Saved as "Unicode text" by an editor: read as what it is, and said
        // so, since the next save writes UTF-8.
        QStringDecoder decoder(utf16_le ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        QString text = decoder(QByteArrayView(bytes.constData() + 2, bytes.size() - 2));
        bytes = QByteArray();
        // A lone surrogate has no UTF-8 form: read as U+FFFD, as the save
        // would write it, so that what is shown is what is kept.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                ++i;
            } else if (text.at(i).isSurrogate()) {
                text[i] = QChar::ReplacementCharacter;
            }
        }
        out.losses.append({1, QCoreApplication::translate("ConfigCodec",
                                                          "文件为 UTF-16 编码，已按 UTF-16 读取，保存时将改为 UTF-8")});
        read_text(text, key, out);
        finish(out);
        return out;
    }
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;  // the file's own mark only
    // One pass: the decoder says whether the bytes were all UTF-8, and only
    // a file that is not is looked at again, line by line.
    bool faulty = false;
    QString text = decode_utf8(bytes.constData() + start, bytes.size() - start, &faulty);
    out.bad_offset = faulty ? first_invalid_utf8(bytes, start) : -1;
    if (out.bad_offset < 0) {
        bytes = QByteArray();  // a large file's bytes: no longer held beside its text and records
        read_text(text, key, out);
        finish(out);
        return out;
    }
    text = QString();
    read_lines_of_mixed_bytes(bytes, start, key, out);
    finish(out);
    return out;
}

namespace {

void append_settings_lines(QString& text, const InventorySettings& settings, const QByteArray& key) {
    for (const Credential& c : settings.credentials) {
        text += kCredentialPrefix;
        text += encode_field(c.name);
        text += u'|';
        text += encode_field(c.username);
        text += u'|';
        append_password_field(text, c.password, c.password_in_store, key);
        text += u'|';
        text += encode_field(c.remark);
        if (!c.extra.isEmpty()) {
            text += u'|';
            append_settings(text, c.extra, key);
        }
        text += QStringLiteral("\r\n");
    }
    for (auto it = settings.groups.cbegin(); it != settings.groups.cend(); ++it) {
        if (it->isEmpty()) continue;
        text += kGroupSettingsPrefix;
        text += encode_field(it.key());
        text += u'|';
        append_settings(text, *it, key);
        text += QStringLiteral("\r\n");
    }
}

}  // namespace

bool serialize_to(const QList<ServerRecord>& servers, const QStringList& custom_groups, const QByteArray& key,
                  const std::function<bool(const QByteArray&)>& sink, const InventorySettings& settings) {
    // Pieces of a bounded size: a whole file at once would be three copies
    // of it in memory, and memory that size is slow to come by.
    constexpr qsizetype kPiece = 32 * 1024;
    QString text;
    text.reserve(kPiece + 4096);
    auto flush = [&](bool last) {
        if (text.isEmpty() || (!last && text.size() < kPiece)) return true;
        const bool ok = sink(text.toUtf8());
        text.resize(0);
        return ok;
    };
    const QString crlf = QStringLiteral("\r\n");
    if (!custom_groups.isEmpty()) {
        text += kGroupPrefix;
        for (qsizetype i = 0; i < custom_groups.size(); ++i) {
            if (i) text += u',';
            text += encode_field(custom_groups[i]);
        }
        text += crlf;
    } else if (settings.empty() && !servers.isEmpty() && servers.first().ip.startsWith(QChar(0xFEFF))) {
        // A first field that starts with U+FEFF would look like the file's own
        // mark and be dropped on reading; an empty first line keeps it data.
        text += crlf;
    }
    append_settings_lines(text, settings, key);
    for (const ServerRecord& r : servers) {
        text += encode_field(r.ip);
        text += u'|';
        text += encode_field(r.port);
        text += u'|';
        text += encode_field(r.username);
        text += u'|';
        append_password_field(text, r.password, r.password_in_store, key);
        text += u'|';
        text += encode_field(r.status);
        text += u'|';
        text += encode_field(r.remark);
        text += u'|';
        text += encode_field(r.group);
        for (auto it = r.extra.cbegin(); it != r.extra.cend(); ++it) {
            text += u'|';
            text += escape_piece(it.key());
            text += u'=';
            if (it.key() == extra_keys::kGatewayPassword) append_password(text, it.value(), key);
            else text += escape_piece(it.value());
        }
        text += crlf;
        if (!flush(false)) return false;
    }
    return flush(true);
}

QByteArray serialize(const QList<ServerRecord>& servers, const QStringList& custom_groups, const QByteArray& key,
                     const InventorySettings& settings) {
    QByteArray out;
    serialize_to(
        servers, custom_groups, key,
        [&out](const QByteArray& piece) {
            out += piece;
            return true;
        },
        settings);
    return out;
}

}  // namespace config_codec
