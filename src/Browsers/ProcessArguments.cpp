#include "Browsers/ProcessArguments.h"

#include <QFile>

namespace sprylo::ProcessArguments {

namespace {

// cmdline is at most a few pages; anything past this is not read.
constexpr qint64 maxArgumentBytes = 1024 * 1024;

} // namespace

std::optional<QStringList> read(qint32 pid, const SystemRoots& roots)
{
    if (pid <= 0)
        return std::nullopt;
    QFile file(roots.proc + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(maxArgumentBytes);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return parse(bytes);
}

std::optional<QStringList> parse(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QByteArray body = bytes;
    if (body.endsWith('\0'))
        body.chop(1);
    QStringList arguments;
    for (const QByteArray& piece : body.split('\0'))
        arguments << QString::fromUtf8(piece);

    // A rewritten title: one string holding the program and its options,
    // followed by nothing but the NUL padding of the old argument area.
    bool onlyPadding = true;
    for (qsizetype i = 1; i < arguments.size() && onlyPadding; ++i)
        onlyPadding = arguments.at(i).isEmpty();
    if (onlyPadding && arguments.first().contains(QLatin1String(" -")))
        return arguments.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return arguments;
}

} // namespace sprylo::ProcessArguments
