#include "Platform/SystemdUnitFile.h"

#include "Platform/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sprylo {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

std::optional<SystemdUnitFile> SystemdUnitFile::parse(const QByteArray& text)
{
    SystemdUnitFile unit;
    if (!readInto(unit, text) || unit.m_order.isEmpty())
        return std::nullopt;
    return unit;
}

bool SystemdUnitFile::readInto(SystemdUnitFile& unit, const QByteArray& text)
{
    if (text.contains('\0'))
        return false;
    QString section;
    bool inSection = false;
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    QString pending; // a line continued with a trailing backslash
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        const bool isComment = line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'));
        if (isComment)
            continue; // also inside a continued line, where systemd drops them too
        QString whole = pending.isNull() ? line : pending + QLatin1Char(' ') + line;
        if (whole.endsWith(QLatin1Char('\\')) && i + 1 < lines.size()) {
            whole.chop(1);
            pending = whole;
            continue;
        }
        pending = QString();
        if (whole.isEmpty())
            continue;
        if (whole.startsWith(QLatin1Char('['))) {
            if (!whole.endsWith(QLatin1Char(']')) || whole.size() < 3)
                continue;
            section = whole.mid(1, whole.size() - 2);
            inSection = true;
            if (!unit.m_sections.contains(section)) {
                unit.m_sections.insert(section, {});
                unit.m_order.append(section);
            }
            continue;
        }
        const qsizetype equals = whole.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        if (!inSection)
            return false;
        const QString key = whole.left(equals).trimmed();
        QString value = whole.mid(equals + 1);
        while (!value.isEmpty() && isBlank(value.front()))
            value.remove(0, 1);
        QStringList& list = unit.m_sections[section][key];
        if (value.isEmpty())
            list.clear(); // an empty assignment resets the list
        else
            list.append(value);
    }
    return true;
}

std::optional<QByteArray> SystemdUnitFile::readRegularFile(const QString& path)
{
    // Only a regular file: a FIFO dropped into a unit folder would block the read.
    const auto text = RegularFile::bytes(path, maxFileBytes);
    if (!text)
        return std::nullopt;
    return text;
}

std::optional<SystemdUnitFile> SystemdUnitFile::load(const QString& path)
{
    const auto text = readRegularFile(path);
    return text ? parse(*text) : std::nullopt;
}

QStringList SystemdUnitFile::dropInFiles(const QString& unitName, const QStringList& dropInFolders)
{
    QMap<QString, QString> byName; // file name -> the file of the folder that comes first
    for (const QString& folder : dropInFolders) {
        const QDir dir(folder + QLatin1Char('/') + unitName + QStringLiteral(".d"));
        for (const QString& name : dir.entryList({QStringLiteral("*.conf")}, QDir::Files | QDir::Hidden, QDir::Name))
            if (!byName.contains(name))
                byName.insert(name, dir.filePath(name));
    }
    return byName.values(); // QMap keeps its keys in order
}

std::optional<SystemdUnitFile> SystemdUnitFile::loadWithDropIns(const QString& path, const QStringList& dropInFolders)
{
    auto unit = load(path);
    if (!unit)
        return std::nullopt;
    for (const QString& file : dropInFiles(QFileInfo(path).fileName(), dropInFolders)) {
        const auto text = readRegularFile(file);
        SystemdUnitFile merged = *unit;
        if (text && readInto(merged, *text))
            unit = std::move(merged);
    }
    return unit;
}

QStringList SystemdUnitFile::values(const QString& section, const QString& key) const
{
    return m_sections.value(section).value(key);
}

std::optional<QString> SystemdUnitFile::value(const QString& section, const QString& key) const
{
    const QStringList all = values(section, key);
    if (all.isEmpty())
        return std::nullopt;
    return all.last();
}

std::optional<QString> SystemdUnitFile::execStartProgram() const
{
    const QStringList lines = values(QStringLiteral("Service"), QStringLiteral("ExecStart"));
    if (lines.isEmpty())
        return std::nullopt;
    QString line = lines.first();
    // The prefixes that change how systemd runs the program come before it.
    qsizetype skip = 0;
    while (skip < line.size() && QStringLiteral("@-:+!").contains(line.at(skip)))
        ++skip;
    line = line.mid(skip);
    const std::optional<QStringList> words = splitCommandLine(line);
    if (!words || words->isEmpty() || words->first().isEmpty())
        return std::nullopt;
    return words->first();
}

std::optional<QStringList> SystemdUnitFile::splitCommandLine(const QString& line)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('\\') && i + 1 < line.size()) {
            const QChar next = line.at(++i);
            switch (next.unicode()) {
            case 'n': word += QLatin1Char('\n'); break;
            case 't': word += QLatin1Char('\t'); break;
            case 's': word += QLatin1Char(' '); break;
            default: word += next; break;
            }
            inWord = true;
            continue;
        }
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            inWord = true;
            continue;
        }
        if (isBlank(c)) {
            if (inWord)
                words.append(word);
            word.clear();
            inWord = false;
            continue;
        }
        word += c;
        inWord = true;
    }
    if (!quote.isNull())
        return std::nullopt;
    if (inWord)
        words.append(word);
    return words;
}

} // namespace sprylo
