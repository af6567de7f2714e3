/*
 * Turns desktop entry text into groups of raw key values and answers typed questions about them.
 * parse() checks the syntax line by line and stores values still escaped; load() feeds it a file's
 * bytes and records the path. Unescaping waits until a value is read: value() hands out the raw
 * text, string() and strings() undo the escapes, and localeString() tries string() under several
 * localized keys. execArguments() builds on these: it unescapes the Exec value, splits it with
 * splitExec() and then expands field codes argument by argument.
 */
#include "Platform/DesktopEntry.h"

#include "Platform/RegularFile.h"

#include <QFile>

namespace sprylo {

namespace {

// ASCII only, so isValidKey() refuses a key name with an accented letter, an underscore or an
// inner space.
bool isKeyChar(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}

// "Name" or "Name[de_DE@euro]"
bool isValidKey(const QString& key)
{
    const qsizetype bracket = key.indexOf(QLatin1Char('['));
    const qsizetype end = bracket < 0 ? key.size() : bracket;
    if (end == 0)
        return false;
    for (qsizetype i = 0; i < end; ++i)
        if (!isKeyChar(key.at(i)))
            return false;
    if (bracket < 0)
        return true;
    // The bracket part must hold at least one character, and its first "]" must be the last
    // character of the key: "Name[de]" passes, while "Name[]", "Name[de]x" and "Name[a]]" fail.
    // What stands between the brackets is not checked further.
    return key.endsWith(QLatin1Char(']')) && key.size() - bracket > 2 && key.indexOf(QLatin1Char(']'), bracket) == key.size() - 1;
}

// Undoes \s \n \t \r \\ and, in a list, \; ; with a list, a bare ";"
// ends an item.
QStringList unescapedItems(const QString& value, bool list)
{
    QStringList items;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // An item ends here even when it is empty, so "a;;b" gives "a", "" and "b".
        if (list && c == QLatin1Char(';')) {
            items.append(out);
            out.clear();
            continue;
        }
        // A backslash in last place has nothing to escape and is kept. The same test keeps the
        // read of the next character inside the string.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        // Both characters are consumed together, so an escaped backslash cannot begin a second
        // escape: two backslashes and an "n" become one backslash and "n", not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        case '\\': out.append(QLatin1Char('\\')); break;
        // Outside a list this is not an escape, so the backslash is put back and both characters
        // stay.
        case ';':
            if (!list)
                out.append(QLatin1Char('\\'));
            out.append(QLatin1Char(';'));
            break;
        default: // an unknown escape stays as written
            out.append(QLatin1Char('\\'));
            out.append(next);
            break;
        }
    }
    // A closing ";" adds no empty item: "a;b;" and "a;b" both give two. Without a list the text is
    // appended even when empty, because unescaped() takes the first item without checking that
    // there is one.
    if (!list || !out.isEmpty())
        items.append(out);
    return items;
}

QString unescaped(const QString& value)
{
    return unescapedItems(value, false).constFirst();
}

} // namespace

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& text)
{
    DesktopEntry entry;
    // Points into m_groups, where adding a group can move the stored maps. It is therefore set
    // again right after each insertion and not used across one. Null means that no group has been
    // opened yet.
    QHash<QString, QString>* current = nullptr;
    for (QByteArray rawLine : text.split('\n')) {
        if (rawLine.endsWith('\r'))
            rawLine.chop(1);
        const QString line = QString::fromUtf8(rawLine);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')))
                return std::nullopt;
            const QString group = trimmed.mid(1, trimmed.size() - 2);
            if (group.isEmpty() || group.contains(QLatin1Char('[')) || group.contains(QLatin1Char(']'))
                || entry.m_groups.contains(group))
                return std::nullopt;
            entry.m_groupOrder.append(group);
            current = &entry.m_groups[group];
            continue;
        }
        // Splits at the first "=", so "Exec=env A=1 app" has the key "Exec" and the value "env A=1
        // app". The untrimmed line is used here, which keeps blanks at the end of a value.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || !current)
            return std::nullopt;
        const QString key = line.left(eq).trimmed();
        if (!isValidKey(key))
            return std::nullopt;
        QString value = line.mid(eq + 1);
        while (!value.isEmpty() && (value.front() == QLatin1Char(' ') || value.front() == QLatin1Char('\t')))
            value.remove(0, 1);
        current->insert(key, value);
    }
    // The main group may come after other groups, so its absence is known only once all lines are
    // read.
    if (!entry.m_groups.contains(mainGroup))
        return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::load(const QString& path)
{
    // Desktop entries are small; anything huge, or not a regular file, is not one.
    const auto text = RegularFile::bytes(path, RegularFile::smallRecordBytes);
    if (!text)
        return std::nullopt;
    auto entry = parse(*text);
    // parse() leaves the path empty, so %k expands to nothing for an entry that was parsed from
    // text alone.
    if (entry)
        entry->path = path;
    return entry;
}

QString DesktopEntry::messagesLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (value.isEmpty())
            continue;
        // The first variable that is not empty decides, even when it asks for no translation: with
        // LC_ALL=C and LANG=de_DE the result is empty, not "de_DE".
        if (value == QLatin1String("C") || value == QLatin1String("POSIX") || value.startsWith(QLatin1String("C.")))
            return {};
        return value;
    }
    return {};
}

std::optional<QString> DesktopEntry::value(const QString& key, const QString& group) const
{
    const auto g = m_groups.constFind(group);
    if (g == m_groups.constEnd())
        return std::nullopt;
    const auto v = g->constFind(key);
    if (v == g->constEnd())
        return std::nullopt;
    return *v;
}

std::optional<QString> DesktopEntry::string(const QString& key, const QString& group) const
{
    const auto v = value(key, group);
    if (!v)
        return std::nullopt;
    return unescaped(*v);
}

std::optional<QString> DesktopEntry::localeString(const QString& key, const QString& locale, const QString& group) const
{
    // lang_COUNTRY.ENCODING@MODIFIER: the encoding plays no part.
    QString lang = locale;
    QString modifier;
    QString country;
    // The modifier is cut off first because it follows the encoding; cutting at the dot first
    // would lose it. "de_DE.UTF-8@euro" gives the modifier "euro", then "de_DE", then the country
    // "DE" and the language "de". The candidates are then "de_DE@euro", "de_DE", "de@euro" and
    // "de".
    if (const qsizetype at = lang.indexOf(QLatin1Char('@')); at >= 0) {
        modifier = lang.mid(at + 1);
        lang.truncate(at);
    }
    if (const qsizetype dot = lang.indexOf(QLatin1Char('.')); dot >= 0)
        lang.truncate(dot);
    if (const qsizetype underscore = lang.indexOf(QLatin1Char('_')); underscore >= 0) {
        country = lang.mid(underscore + 1);
        lang.truncate(underscore);
    }
    QStringList candidates;
    if (!lang.isEmpty()) {
        if (!country.isEmpty() && !modifier.isEmpty())
            candidates << lang + QLatin1Char('_') + country + QLatin1Char('@') + modifier;
        if (!country.isEmpty())
            candidates << lang + QLatin1Char('_') + country;
        if (!modifier.isEmpty())
            candidates << lang + QLatin1Char('@') + modifier;
        candidates << lang;
    }
    // A localized key that is present but empty still counts as a match and ends the search.
    for (const QString& c : std::as_const(candidates))
        if (auto v = string(key + QLatin1Char('[') + c + QLatin1Char(']'), group))
            return v;
    return string(key, group);
}

QStringList DesktopEntry::strings(const QString& key, const QString& group) const
{
    const auto v = value(key, group);
    if (!v || v->isEmpty())
        return {};
    // Works on the raw value, since splitting has to see the original escapes. An "a", two
    // backslashes and ";b" are two items; unescaped beforehand, the remaining backslash would hide
    // the separator and leave one.
    return unescapedItems(*v, true);
}

std::optional<bool> DesktopEntry::boolean(const QString& key, const QString& group) const
{
    const auto v = value(key, group);
    if (!v)
        return std::nullopt;
    const QString t = v->trimmed();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    // Any other spelling, such as "True", counts as unset, so noDisplay() and hidden() fall back
    // to false.
    return std::nullopt;
}

std::optional<QString> DesktopEntry::icon() const
{
    // The locale comes from the environment, so the locale passed to execArguments() affects %c
    // but not %i.
    auto v = localeString(QStringLiteral("Icon"), messagesLocale());
    if (!v || v->trimmed().isEmpty())
        return std::nullopt;
    return v->trimmed();
}

// Walks the text once with two flags: quoted is set between double quotes, inArg once an argument
// has begun. Quotes may open and close inside an argument, so a"b c"d gives the single argument
// "ab cd". Blank or empty text gives an empty list, not an absent one.
std::optional<QStringList> DesktopEntry::splitExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Inside quotes a backslash escapes only these four characters; before any other it is
            // kept as text. Outside quotes it is an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                const QChar next = exec.at(i + 1);
                if (next == QLatin1Char('"') || next == QLatin1Char('`') || next == QLatin1Char('$') || next == QLatin1Char('\\')) {
                    current.append(next);
                    ++i;
                    continue;
                }
            }
            if (c == QLatin1Char('"'))
                quoted = false;
            else
                current.append(c);
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg) {
                args.append(current);
                current.clear();
                inArg = false;
            }
            continue;
        }
        // Set before the quote is looked at, so that "" yields an empty argument. Testing whether
        // current is empty instead would lose it.
        inArg = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else
            current.append(c);
    }
    if (quoted)
        return std::nullopt;
    if (inArg)
        args.append(current);
    return args;
}

std::optional<QStringList> DesktopEntry::execArguments(const QStringList& files, const QString& locale) const
{
    const auto exec = string(QStringLiteral("Exec"));
    if (!exec)
        return std::nullopt;
    // Two layers of escaping are undone in order: string() removes that of the file format,
    // splitExec() that of the quotes. Four backslashes inside quotes in the file become two, then
    // one. An Exec line with no arguments at all also ends here.
    const auto split = splitExec(*exec);
    if (!split || split->isEmpty())
        return std::nullopt;
    QStringList args;
    // Codes are expanded after splitting, so a file name with spaces or quotes stays one argument.
    for (const QString& token : *split) {
        if (token == QLatin1String("%F") || token == QLatin1String("%U")) {
            args << files;
            continue;
        }
        if (token == QLatin1String("%f") || token == QLatin1String("%u")) {
            // Without files the argument disappears altogether instead of becoming an empty
            // string.
            if (!files.isEmpty())
                args << files.first();
            continue;
        }
        if (token == QLatin1String("%i")) {
            if (const auto i = icon())
                args << QStringLiteral("--icon") << *i;
            continue;
        }
        // Standing alone, these codes leave no argument behind; inside a longer argument the
        // switch below drops just the code.
        if (QStringList {QStringLiteral("%d"), QStringLiteral("%D"), QStringLiteral("%n"), QStringLiteral("%N"),
                         QStringLiteral("%v"), QStringLiteral("%m")}
                .contains(token))
            continue;
        QString out;
        for (qsizetype i = 0; i < token.size(); ++i) {
            const QChar c = token.at(i);
            // A "%" in last place has no code after it and is kept as text.
            if (c != QLatin1Char('%') || i + 1 == token.size()) {
                out.append(c);
                continue;
            }
            // The character after "%" is consumed with it, so "%%f" gives the text "%f" and not a
            // file name.
            switch (token.at(++i).unicode()) {
            case '%': out.append(QLatin1Char('%')); break;
            case 'f':
            case 'u':
            case 'F':
            case 'U':
                // Inside a longer argument even %F and %U can take just one file: "--open=%F" with
                // a.txt and b.txt gives "--open=a.txt".
                if (!files.isEmpty())
                    out.append(files.first());
                break;
            case 'c': out.append(name(locale).value_or(QString())); break;
            case 'k': out.append(path); break;
            case 'i': out.append(icon().value_or(QString())); break;
            default: break; // deprecated or unknown codes are dropped
            }
        }
        args << out;
    }
    return args;
}

} // namespace sprylo
