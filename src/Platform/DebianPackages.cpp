/*
 * Asks dpkg-query and apt-cache about packages, turns their text into hashes, and orders version
 * strings by Debian's rules. Each query function hands a tool's output to a parser that takes
 * plain bytes and starts nothing. Query and parser must change together: installed() asks for its
 * fields in the order parseInstalled() counts on. A missing or timed-out dpkg-query gives an empty
 * hash, while policies() returns absent, so its caller can tell a failure from an empty answer.
 * compareVersions() stands apart and starts no process.
 */
#include "Platform/DebianPackages.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sprylo::DebianPackages {

namespace {

constexpr double queryTimeout = 30.0;

std::optional<QString> dpkgQuery(const ToolRunner& runner)
{
    return runner.find({QStringLiteral("/usr/bin/dpkg-query"), QStringLiteral("/bin/dpkg-query")});
}

// dpkg-query's answer, also when it exits with 1 because some name or file
// had nothing to show (it still lists the others).
std::optional<QByteArray> dpkgQuery(const ToolRunner& runner, const std::optional<QString>& adminDir, const QStringList& query)
{
    const auto tool = dpkgQuery(runner);
    if (!tool)
        return std::nullopt;
    // The query carries its own "--", after which nothing is read as an option, so --admindir has
    // to come ahead of it.
    QStringList arguments;
    if (adminDir)
        arguments << QStringLiteral("--admindir=") + *adminDir;
    arguments << query;
    ToolOutcome outcome = runner.execute(tool, arguments, queryTimeout);
    // A query that ran out of time may have printed half a list, so its output is dropped whole.
    if (!outcome.started || outcome.timedOut)
        return std::nullopt;
    return std::move(outcome.output);
}

// "~" sorts before the end, which sorts before letters, which sort before
// every other sign.
int order(QChar c)
{
    // A digit weighs the same as the end of the string, because both close a run of non-digits in
    // compareFragment().
    if (c.isDigit())
        return 0;
    if (c.isLetter())
        return c.unicode();
    if (c == QLatin1Char('~'))
        return -1;
    // Adding 256 lifts signs above the ASCII letters: '+' gives 43 + 256 = 299, 'z' gives 122.
    return c.unicode() + 256;
}

// Walks both strings in alternating runs, non-digits by order() and then digits as a number, until
// a pair of runs differs. The digits are never converted, so a long run cannot overflow. Callers
// may use the sign of the result, not its size.
int compareFragment(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        int firstDiff = 0;
        // For "1.0~rc1" against "1.0", '~' gives -1 and the ended string 0, so the first is lower.
        // Both indexes step together only on equal weights, which an ended string never has
        // against a non-digit, so neither runs past its end.
        while ((i < a.size() && !a.at(i).isDigit()) || (j < b.size() && !b.at(j).isDigit())) {
            const int ac = i < a.size() ? order(a.at(i)) : 0;
            const int bc = j < b.size() ? order(b.at(j)) : 0;
            if (ac != bc)
                return ac - bc;
            ++i;
            ++j;
        }
        // Leading zeros go first: "007" then equals "7", and the longer of the remaining digit
        // runs is the larger number.
        while (i < a.size() && a.at(i) == QLatin1Char('0'))
            ++i;
        while (j < b.size() && b.at(j) == QLatin1Char('0'))
            ++j;
        // The first differing digit decides only between runs of equal length. For 10 against 9 it
        // is '1' - '9' = -8, but the first run still has a digit left, so the result is 1.
        while (i < a.size() && a.at(i).isDigit() && j < b.size() && b.at(j).isDigit()) {
            if (!firstDiff)
                firstDiff = a.at(i).unicode() - b.at(j).unicode();
            ++i;
            ++j;
        }
        if (i < a.size() && a.at(i).isDigit())
            return 1;
        if (j < b.size() && b.at(j).isDigit())
            return -1;
        if (firstDiff)
            return firstDiff;
    }
    return 0;
}

// A Debian version's three fields, as "epoch:upstream-revision" holds them.
struct DebianVersion {
    qint64 epoch = 0;
    QString upstream;
    QString revision;
};

// Cuts the epoch at the first colon and the revision at the last dash: "1:2.0-rc1-3" gives 1,
// "2.0-rc1" and "3". Without a colon the epoch stays 0. Without a dash the revision is empty,
// which compares equal to "0".
DebianVersion split(const QString& version)
{
    DebianVersion parts;
    QString rest = version.trimmed();
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon > 0) {
        parts.epoch = rest.left(colon).toLongLong();
        rest = rest.mid(colon + 1);
    }
    const qsizetype dash = rest.lastIndexOf(QLatin1Char('-'));
    if (dash >= 0) {
        parts.revision = rest.mid(dash + 1);
        rest = rest.left(dash);
    }
    parts.upstream = rest;
    return parts;
}

} // namespace

// A later field counts only when the earlier ones are equal, so "1:1.0" is newer than "2.0". The
// result is narrowed to -1, 0 or 1.
int compareVersions(const QString& a, const QString& b)
{
    const DebianVersion x = split(a);
    const DebianVersion y = split(b);
    if (x.epoch != y.epoch)
        return x.epoch < y.epoch ? -1 : 1;
    if (const int c = compareFragment(x.upstream, y.upstream))
        return c < 0 ? -1 : 1;
    const int c = compareFragment(x.revision, y.revision);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

QHash<QString, QString> parseOwners(const QByteArray& output)
{
    // "pkg: /path", "pkg1, pkg2: /path", "pkg:amd64: /path"; diversion lines
    // ("diversion by x from: /path") name no owner.
    QHash<QString, QString> result;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("diversion by ")))
            continue;
        // Looking for the colon, space and slash together passes over the colon in "pkg:amd64", so
        // the architecture stays in the name.
        const qsizetype at = line.indexOf(QLatin1String(": /"));
        if (at <= 0)
            continue;
        const QString path = line.mid(at + 2).trimmed();
        const QString package = line.left(at).split(QLatin1Char(',')).first().trimmed();
        if (!package.isEmpty() && !result.contains(path))
            result.insert(path, package);
    }
    return result;
}

QHash<QString, QString> owners(const QStringList& paths, const ToolRunner& runner, const std::optional<QString>& adminDir)
{
    if (paths.isEmpty())
        return {};
    const auto output = dpkgQuery(runner, adminDir, QStringList {QStringLiteral("--search"), QStringLiteral("--")} + paths);
    return output ? parseOwners(*output) : QHash<QString, QString> {};
}

QHash<QString, Package> parseInstalled(const QByteArray& output)
{
    QHash<QString, Package> result;
    for (const QByteArray& raw : output.split('\n')) {
        const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (fields.size() < 4)
            continue;
        // Only packages whose files are on the disk: installed, or installed
        // and waiting for configuration.
        const QString status = fields.at(3).trimmed();
        // The second letter is the state the package is in now: "ii" passes, while "rc", removed
        // with its configuration left behind, does not.
        if (status.size() < 2 || !QStringLiteral("iUFWt").contains(status.at(1)))
            continue;
        // The size arrives in KiB, so 2048 becomes 2097152 bytes; an empty or unreadable size
        // becomes 0.
        Package package;
        package.name = fields.at(0).trimmed();
        package.version = fields.at(1).trimmed();
        package.installedBytes = fields.at(2).trimmed().toULongLong() * 1024;
        if (!package.name.isEmpty())
            result.insert(package.name, package);
    }
    return result;
}

QHash<QString, Package> installed(const QStringList& names, const ToolRunner& runner, const std::optional<QString>& adminDir)
{
    if (names.isEmpty())
        return {};
    // The doubled backslashes leave "\t" and "\n" for dpkg-query itself to expand into the
    // separators parseInstalled() splits at.
    const auto output = dpkgQuery(
        runner, adminDir,
        QStringList {QStringLiteral("--show"),
                     QStringLiteral("--showformat=${binary:Package}\\t${Version}\\t${Installed-Size}\\t${db:Status-Abbrev}\\n"),
                     QStringLiteral("--")}
            + names);
    if (!output)
        return {};
    QHash<QString, Package> byBinary = parseInstalled(*output);
    // Asked by plain name, answered as "name:arch" for packages of another
    // architecture set: keep both spellings.
    for (const QString& name : names) {
        if (byBinary.contains(name))
            continue;
        for (auto it = byBinary.cbegin(); it != byBinary.cend(); ++it) {
            if (it.key().section(QLatin1Char(':'), 0, 0) == name) {
                // The copy keeps its own name, so the key "libc6" can hold a Package named
                // "libc6:amd64". Inserting may invalidate the iterator, so the loop has to end
                // right here.
                byBinary.insert(name, it.value());
                break;
            }
        }
    }
    return byBinary;
}

std::optional<QString> aptCache(const ToolRunner& runner)
{
    return runner.find({QStringLiteral("/usr/bin/apt-cache"), QStringLiteral("/bin/apt-cache")});
}

std::optional<QDateTime> listsUpdated(const QString& folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    // apt replaces the lists it downloads; the folder changes with them.
    QDateTime newest = info.lastModified();
    // Rewriting a file in place moves its own time but not the folder's, so the files are looked
    // at as well.
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted))
        newest = std::max(newest, entry.lastModified());
    return newest;
}

QHash<QString, Policy> parsePolicies(const QByteArray& output)
{
    QHash<QString, Policy> result;
    QString current;
    for (const QByteArray& raw : output.split('\n')) {
        const QString line = QString::fromUtf8(raw);
        // An unindented line ending in a colon opens a package's block; the indented lines after
        // it belong to that package. Just the last colon is cut, so "libc6:i386:" gives
        // "libc6:i386".
        if (!line.isEmpty() && !line.at(0).isSpace() && line.endsWith(QLatin1Char(':'))) {
            current = line.chopped(1);
            result.insert(current, Policy {});
            continue;
        }
        if (current.isEmpty())
            continue;
        const QString trimmed = line.trimmed();
        // The prefix is the label's length, 10 for both "Installed:" and "Candidate:".
        const auto value = [&trimmed](qsizetype prefix) -> std::optional<QString> {
            const QString v = trimmed.mid(prefix).trimmed();
            if (v.isEmpty() || v == QLatin1String("(none)"))
                return std::nullopt;
            return v;
        };
        if (trimmed.startsWith(QLatin1String("Installed:")))
            result[current].installed = value(10);
        else if (trimmed.startsWith(QLatin1String("Candidate:")))
            result[current].candidate = value(10);
    }
    return result;
}

std::optional<QHash<QString, Policy>> policies(const QStringList& names, const ToolRunner& runner)
{
    // The tool is looked up before the names are checked, so a missing apt-cache gives absent even
    // when nothing was asked.
    const auto tool = aptCache(runner);
    if (!tool)
        return std::nullopt;
    if (names.isEmpty())
        return QHash<QString, Policy> {};
    // apt-cache speaks its own language unless told; its labels are English.
    const auto output = runner.run(tool, QStringList {QStringLiteral("policy"), QStringLiteral("--")} + names, queryTimeout,
                                   {{QStringLiteral("LC_ALL"), QStringLiteral("C")}});
    if (!output)
        return std::nullopt;
    return parsePolicies(*output);
}

} // namespace sprylo::DebianPackages
