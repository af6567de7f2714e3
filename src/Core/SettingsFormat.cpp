#include "Core/SettingsFormat.h"

#include <QDataStream>
#include <QIODevice>
#include <QMap>
#include <QStringDecoder>
#include <QStringList>

namespace sprylo::SettingsFormat {

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

bool isHex(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ---------------------------------------------------------------------------
// Writing

void escapeKey(const QString& key, QByteArray& out)
{
    for (const QChar qc : key) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%';
            out += hexDigits[c / 16];
            out += hexDigits[c % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hexDigits[(c >> shift) & 0xF];
        }
    }
}

QByteArray streamed(const QVariant& value, QDataStream::Version version)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(version);
    stream << value;
    return bytes;
}

// One value as text before escaping; binary forms keep one character per byte.
QString variantText(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType: return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray:
        return QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + QLatin1Char(')');
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Float:
    case QMetaType::Double: {
        QString text = value.toString();
        if (text.contains(QChar::Null))
            return QStringLiteral("@String(") + text + QLatin1Char(')');
        if (text.startsWith(QLatin1Char('@')))
            text.prepend(QLatin1Char('@'));
        return text;
    }
    case QMetaType::QDateTime:
        return QStringLiteral("@DateTime(") + QString::fromLatin1(streamed(value, QDataStream::Qt_5_6)) + QLatin1Char(')');
    default: return QStringLiteral("@Variant(") + QString::fromLatin1(streamed(value, QDataStream::Qt_4_0)) + QLatin1Char(')');
    }
}

void escapeText(const QString& text, QByteArray& out)
{
    const bool binary = text.startsWith(QLatin1String("@ByteArray(")) || text.startsWith(QLatin1String("@Variant("))
        || text.startsWith(QLatin1String("@DateTime("));
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qc = text.at(i);
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        if (escapeNextIfHex && isHex(c)) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && binary)) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else if (!binary) {
                // A character beyond the first plane is two UTF-16 units:
                // encoded apart, each would become "?".
                const bool pair = qc.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
                out += QStringView(text).sliced(i, pair ? 2 : 1).toUtf8();
                if (pair)
                    ++i;
            } else {
                out += char(c);
            }
        }
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.back() == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

void encodeValue(const QVariant& value, QByteArray& out)
{
    const int type = value.metaType().id();
    const bool asList = type == QMetaType::QStringList || (type == QMetaType::QVariantList && value.toList().size() != 1);
    if (!asList) {
        escapeText(variantText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        out += "@Invalid()";
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        escapeText(variantText(items.at(i)), out);
    }
}

// ---------------------------------------------------------------------------
// Reading

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Four or two hex digits at `at`, or -1.
int hexNumber(QByteArrayView text, qsizetype at, int digits)
{
    if (at + digits > text.size())
        return -1;
    int value = 0;
    for (qsizetype i = at; i < at + digits; ++i) {
        if (!isHex(uchar(text[i])))
            return -1;
        value = value * 16 + hexValue(text[i]);
    }
    return value;
}

QString unescapeKey(QByteArrayView key)
{
    QString result;
    QByteArray plain;
    const auto flush = [&] {
        result += QString::fromUtf8(plain);
        plain.clear();
    };
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char c = key[i];
        int code = -1;
        if (c == '\\') {
            plain += '/';
        } else if (c == '%' && i + 1 < key.size() && key[i + 1] == 'U' && (code = hexNumber(key, i + 2, 4)) >= 0) {
            flush();
            result += QChar(char16_t(code));
            i += 5;
        } else if (c == '%' && (code = hexNumber(key, i + 1, 2)) >= 0) {
            flush();
            result += QChar(char16_t(code));
            i += 2;
        } else {
            plain += c;
        }
    }
    flush();
    return result;
}

void chopTrailingBlanks(QString& s, qsizetype limit)
{
    qsizetype n = s.size();
    while (n > limit && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QLatin1Char('\t')))
        --n;
    s.truncate(n);
}

// The text of a value: one string, or a list when it holds unquoted commas.
bool unescapeValue(QByteArrayView raw, QString& text, QStringList& list)
{
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'))
            ++i;
    };
    skipBlanks();
    qsizetype chopLimit = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        if (c == '\\') {
            ++i;
            if (i >= raw.size())
                break;
            const char e = raw[i++];
            static constexpr char codes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                                {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
            bool simple = false;
            for (const auto& code : codes) {
                if (e == code[0]) {
                    text += QLatin1Char(code[1]);
                    simple = true;
                    break;
                }
            }
            if (!simple) {
                if (e == 'x' || (e >= '0' && e <= '7')) {
                    const bool hex = e == 'x';
                    char16_t value = hex ? 0 : char16_t(e - '0');
                    if (hex && (i >= raw.size() || !isHex(uchar(raw[i])))) {
                        // "\x" without digits adds nothing
                    } else {
                        while (i < raw.size()) {
                            const char d = raw[i];
                            if (hex && isHex(uchar(d)))
                                value = char16_t((value << 4) + hexValue(d));
                            else if (!hex && d >= '0' && d <= '7')
                                value = char16_t((value << 3) + (d - '0'));
                            else
                                break;
                            ++i;
                        }
                        text += QChar(value);
                    }
                }
                // any other escaped character is dropped
            }
            chopLimit = text.size();
            continue;
        }
        if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
            continue;
        }
        if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(text, chopLimit);
            isList = true;
            list.append(text);
            text.clear();
            quoted = false;
            chopLimit = 0;
            ++i;
            skipBlanks();
            continue;
        }
        qsizetype j = i + 1;
        while (j < raw.size() && raw[j] != '\\' && raw[j] != '"' && raw[j] != ',')
            ++j;
        text += QString::fromUtf8(raw.sliced(i, j - i));
        i = j;
    }
    if (!quoted)
        chopTrailingBlanks(text, chopLimit);
    if (isList)
        list.append(text);
    return isList;
}

QVariant fromStream(const QString& payload, QDataStream::Version version)
{
    QByteArray bytes = payload.toLatin1();
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    stream.setVersion(version);
    QVariant value;
    stream >> value;
    return value;
}

QVariant textToVariant(const QString& s)
{
    if (s.startsWith(QLatin1Char('@'))) {
        if (s.endsWith(QLatin1Char(')'))) {
            if (s.startsWith(QLatin1String("@ByteArray(")))
                return QVariant(QStringView(s).sliced(11).chopped(1).toLatin1());
            if (s.startsWith(QLatin1String("@String(")))
                return QVariant(QStringView(s).sliced(8).chopped(1).toString());
            if (s.startsWith(QLatin1String("@DateTime(")))
                return fromStream(s.sliced(10).chopped(1), QDataStream::Qt_5_6);
            if (s.startsWith(QLatin1String("@Variant(")))
                return fromStream(s.sliced(9).chopped(1), QDataStream::Qt_4_0);
            if (s == QLatin1String("@Invalid()"))
                return {};
        }
        if (s.startsWith(QLatin1String("@@")))
            return QVariant(s.sliced(1));
    }
    return QVariant(s);
}

QVariant listToVariant(QStringList list)
{
    for (QString& item : list) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (item.size() < 2 || item.at(1) != QLatin1Char('@')) {
            QVariantList variants;
            for (const QString& s : std::as_const(list))
                variants.append(textToVariant(s));
            return variants;
        }
        item.remove(0, 1);
    }
    return list;
}

} // namespace

QByteArray encode(const QVariantMap& values)
{
    // Top-level keys under [General], then one section per group.
    QMap<QString, QVariantMap> sections;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        if (slash <= 0)
            sections[QString()].insert(it.key(), it.value());
        else
            sections[it.key().left(slash)].insert(it.key().mid(slash + 1), it.value());
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (!out.isEmpty())
            out += '\n';
        out += '[';
        if (section.key().isEmpty())
            out += "General";
        else
            escapeKey(section.key(), out);
        out += "]\n";
        for (auto it = section->cbegin(); it != section->cend(); ++it) {
            escapeKey(it.key(), out);
            out += '=';
            encodeValue(it.value(), out);
            out += '\n';
        }
    }
    return out;
}

QVariantMap decode(const QByteArray& text)
{
    QVariantMap values;
    QString prefix;
    for (const QByteArray& whole : text.split('\n')) {
        QByteArrayView line = QByteArrayView(whole).trimmed();
        // As for QSettings, a ";" outside quotes begins a comment.
        bool quoted = false;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == '\\')
                ++i;
            else if (line[i] == '"')
                quoted = !quoted;
            else if (line[i] == ';' && !quoted)
                line = line.first(i).trimmed();
        }
        if (line.isEmpty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            const QString section = unescapeKey(line.sliced(1, (close < 0 ? line.size() : close) - 1).trimmed());
            prefix = section.isEmpty() || section.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0
                ? QString()
                : section + QLatin1Char('/');
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QString key = prefix + unescapeKey(line.first(equals).trimmed());
        QString single;
        QStringList list;
        values.insert(key, unescapeValue(line.sliced(equals + 1), single, list) ? listToVariant(list) : textToVariant(single));
    }
    return values;
}

} // namespace sprylo::SettingsFormat
