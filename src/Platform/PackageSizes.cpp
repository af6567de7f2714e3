/*
 * Adds up the sizes that dpkg-query prints, one package per line. installedBytes() runs the tool
 * and parse() works on the text alone, so it needs no package database.
 */
#include "Platform/PackageSizes.h"

namespace sprylo::PackageSizes {

std::optional<uint64_t> parse(const QByteArray& output)
{
    uint64_t kibibytes = 0;
    for (const QByteArray& line : output.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype tab = line.indexOf('\t');
        // A line without a tab is not in the requested format; the whole result is given up, since
        // a partial sum would pass for the total.
        if (tab < 0)
            return std::nullopt;
        // "ii", "hi", … : the second letter is what is on disk now. Packages
        // removed but for their configuration ("rc"), or not installed, hold no files.
        const QByteArray status = line.left(tab);
        if (status.size() < 2 || status[1] == 'n' || status[1] == 'c')
            continue;
        const QByteArray field = line.mid(tab + 1).trimmed();
        if (field.isEmpty())
            continue;
        bool ok = false;
        const qulonglong value = field.toULongLong(&ok);
        if (!ok)
            return std::nullopt;
        kibibytes += value;
    }
    // With "ii", tab, 100 and "rc", tab, 50 only the first line counts: 100 × 1024 = 102400 bytes.
    return kibibytes * 1024u;
}

std::optional<uint64_t> installedBytes(const ToolRunner& runner, const std::optional<QString>& adminDir)
{
    QStringList arguments;
    if (adminDir)
        arguments << QStringLiteral("--admindir=") + *adminDir;
    arguments << QStringLiteral("-W") << QStringLiteral("-f=${db:Status-Abbrev}\\t${Installed-Size}\\n");
    const auto output = runner.run(QStringLiteral("/usr/bin/dpkg-query"), arguments, timeout);
    if (!output)
        return std::nullopt;
    return parse(*output);
}

} // namespace sprylo::PackageSizes
