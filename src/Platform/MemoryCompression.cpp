/*
 * Tells whether zswap is on or swap lies on zram, by passing the contents of two kernel files to
 * two parsers that need no file access themselves.
 */
#include "Platform/MemoryCompression.h"

#include "Platform/KernelFile.h"

#include <QFile>

namespace sprylo::MemoryCompression {

namespace {

QByteArray contents(const QString& path)
{
    const auto text = KernelFile::attribute(QFile::encodeName(path).toStdString());
    // An unreadable file becomes empty text, which both parsers answer with false.
    return text ? QByteArray::fromStdString(*text) : QByteArray();
}

} // namespace

bool zswapEnabled(const QByteArray& enabledParameter)
{
    const QByteArray value = enabledParameter.trimmed();
    return value == "Y" || value == "y" || value == "1";
}

bool swapsOnZram(const QByteArray& procSwaps)
{
    const QList<QByteArray> lines = procSwaps.split('\n');
    // With only the heading present there is one line, so the loop never runs.
    for (qsizetype n = 1; n < lines.size(); ++n) // the first line names the columns
        if (lines[n].trimmed().startsWith("/dev/zram"))
            return true;
    return false;
}

bool isActive(const SystemRoots& roots)
{
    return zswapEnabled(contents(roots.sys + QStringLiteral("/module/zswap/parameters/enabled")))
        || swapsOnZram(contents(roots.proc + QStringLiteral("/swaps")));
}

} // namespace sprylo::MemoryCompression
