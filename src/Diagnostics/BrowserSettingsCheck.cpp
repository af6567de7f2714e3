/*
 * Turns browser reports into findings by comparing each browser's total memory with the machine's.
 * A report passes two filters, first that Memory Saver is known to be off and then that the share
 * is large enough, before its texts and meter are built from the same two byte counts.
 */
#include "Diagnostics/BrowserSettingsCheck.h"

#include "Core/ByteFormat.h"

#include <cmath>

namespace sprylo::BrowserSettingsCheck {

namespace {

QString memory(uint64_t bytes)
{
    return ByteFormat::bytes(bytes);
}

} // namespace

QList<Finding> findings(const QList<BrowserReport>& reports, uint64_t physicalMemory)
{
    QList<Finding> found;
    for (const BrowserReport& report : reports) {
        // Settings that could not be read, or that do not mention Memory Saver, count as unknown
        // and not as off. A physical memory of 0 also means unknown, and would otherwise be the
        // divisor below.
        if (!report.settings || !report.settings->memorySaver || report.settings->memorySaver->isOn || physicalMemory == 0)
            continue;
        const double share = double(report.totalBytes) / double(physicalMemory);
        // Exactly one fifth still counts as large.
        if (share < 0.2)
            continue;
        // Rounded for the sentence only: 5 GB of 16 GB is a share of 0.3125, shown as 31%, while
        // the meter keeps the exact fraction.
        const long long percent = std::llround(share * 100.0);
        const QString name = report.browser.name;

        Finding finding;
        // The id holds no measured value, so the same browser keeps it from scan to scan.
        finding.id = QStringLiteral("browser.memorysaver.") + report.browser.bundleID;
        finding.category = Finding::Category::memoryHog;
        finding.severity = Finding::Severity::moderate;
        finding.title = name + QStringLiteral("\u2019s Memory Saver is off");
        finding.detail = QStringLiteral("Memory Saver lets ") + name
            + QStringLiteral(" free tabs you haven\u2019t used for a while, and they reload when you go back to them.\n\n"
                             "Turn it on in ")
            + name + QStringLiteral(" under Settings \u25B8 Performance.");
        finding.measuredBytes = report.totalBytes;
        finding.evidence = name + QStringLiteral(" processes: ") + memory(report.totalBytes)
            + QStringLiteral(" in total, measured the way System Monitor does.\nMemory Saver: off, read from ") + name
            + QStringLiteral("\u2019s own settings file (Local State).");
        finding.remedy = Finding::Remedy::opening(QStringLiteral("See breakdown"), RemedyPlace::memoryNow,
                                                  QStringLiteral("Opened Memory."));
        finding.summary = name + QStringLiteral(" holds ") + QString::number(percent)
            + QStringLiteral("% of this computer\u2019s memory and can\u2019t let go of tabs you aren\u2019t using.");
        Finding::Meter meter;
        meter.fraction = share;
        meter.caption = memory(report.totalBytes) + QStringLiteral(" of ") + memory(physicalMemory) + QStringLiteral(" memory");
        finding.visual = Finding::Visual(meter);
        found.append(finding);
    }
    return found;
}

} // namespace sprylo::BrowserSettingsCheck
