/*
 * Builds the diagnostics report as strings and writes it to standard output in UTF-8. run() takes
 * the current time and one memory snapshot, passes them to the functions that format the text, and
 * flushes before it calls done. Those functions get their values as arguments and print nothing
 * themselves.
 */
#include "Debug/DiagnosticsDump.h"

#include "Core/ByteFormat.h"
#include "Core/DateText.h"
#include "Core/HostMemoryProbe.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <cmath>
#include <cstdio>

namespace sprylo::DiagnosticsDump {

namespace {

const QString ruleHeavy = QString(72, QLatin1Char('='));

void print(const QString& text)
{
    // The length is passed explicitly, so a zero character inside the text does not cut the output
    // short.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

} // namespace

QString cell(const QString& text, int width)
{
    // Width counts user-perceived characters (grapheme clusters).
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // count is in visible characters while end is an index in UTF-16 units, so the cut never
    // splits an accented letter. With width 4, "ab" becomes "ab" and two spaces.
    int count = 0;
    qsizetype end = 0;
    while (count < width) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
        ++count;
    }
    QString out = text.left(end);
    if (count < width)
        out += QString(width - count, QLatin1Char(' '));
    return out;
}

QString indent(const QString& text, const QString& prefix)
{
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << prefix + line;
    return lines.join(QLatin1Char('\n'));
}

QString header(const QDateTime& now)
{
    return QStringLiteral("Sprylo diagnostics — ") + DateText::numericDateTime(now)
        + QLatin1Char('\n') + ruleHeavy + QLatin1Char('\n');
}

QString memorySection(const std::optional<MemorySnapshot>& snapshot)
{
    // Without a snapshot the section is left out, heading included.
    if (!snapshot)
        return {};
    const MemorySnapshot& s = *snapshot;
    const auto row = [](const char* word, const QString& value) {
        return QStringLiteral("  ") + cell(QString::fromLatin1(word), 15) + value + QLatin1Char('\n');
    };
    // NaN and infinity become 0, because converting them to an integer is undefined. The fraction
    // is dropped, not rounded: 79.9 prints as 79%.
    const double percent = std::isfinite(s.pressurePercent) ? std::trunc(s.pressurePercent) : 0;
    QString out = QStringLiteral("\nMEMORY\n");
    out += row("Pressure", QString::number(qint64(percent)) + QStringLiteral("% (") + sprylo::label(s.pressureLevel) + QLatin1Char(')'));
    out += row("Used", ByteFormat::bytes(s.usedBytes()) + QStringLiteral(" of ") + ByteFormat::bytes(s.totalBytes));
    out += row("Compressed", ByteFormat::bytes(s.compressedBytes));
    out += row("Swap used", ByteFormat::bytes(s.swapUsedBytes));
    return out;
}

void run(const QStringList& arguments, std::function<void()> done)
{
    Q_UNUSED(arguments);
    print(header(QDateTime::currentDateTime()));
    print(memorySection(HostMemoryProbe::capture()));
    std::fflush(stdout);
    done();
}

} // namespace sprylo::DiagnosticsDump
