#include "Browsers/BrowserReport.h"

#include "Core/ByteFormat.h"

#include <cmath>

namespace sprylo {

namespace {

constexpr uint64_t heavyPageBytes = 314572800;         // 300 MiB
constexpr uint64_t heavyExtensionsBytes = 314572800;   // 300 MiB
constexpr uint64_t profileExtensionsBytes = 157286400; // 150 MiB

std::optional<BrowserInsight> heaviestPage(const BrowserReport& report)
{
    if (!report.heaviestPageBytes || *report.heaviestPageBytes < heavyPageBytes)
        return std::nullopt;
    // Safari, the one WebKit browser of the catalogue, has no Linux version and
    // no page-by-page view in the system monitors here: it takes the plain advice.
    QString closing;
    if (report.browser.taskManager)
        closing = *report.browser.taskManager + QStringLiteral(" in ") + report.browser.name
            + QStringLiteral(" shows which tab it is.");
    else
        closing = QStringLiteral("Closing tabs you aren\u2019t using is the way to free it.");
    return BrowserInsight {QStringLiteral("page"), QStringLiteral("doc.text.magnifyingglass"),
                           QStringLiteral("The heaviest page is using ") + ByteFormat::bytes(*report.heaviestPageBytes)
                               + QStringLiteral(", usually one busy tab. ") + closing,
                           true};
}

std::optional<BrowserInsight> extensions(const BrowserReport& report)
{
    const auto usage = std::find_if(report.roles.cbegin(), report.roles.cend(),
                                    [](const BrowserReport::RoleUsage& u) { return u.role == BrowserRole::extensions; });
    if (usage == report.roles.cend())
        return std::nullopt;
    const uint64_t bytes = usage->bytes;
    const QString id = QStringLiteral("extensions");
    const QString symbol = QStringLiteral("puzzlepiece.extension");
    if (report.settings && report.settings->openProfiles.size() >= 2 && bytes >= profileExtensionsBytes) {
        return BrowserInsight {id, symbol,
                               QStringLiteral("Extensions use ") + ByteFormat::bytes(bytes) + QStringLiteral(" with ")
                                   + QString::number(report.settings->openProfiles.size())
                                   + QStringLiteral(" profiles open. Each open profile runs its own extensions, so "
                                                    "closing one you aren\u2019t using frees its share."),
                               true};
    }
    if (bytes >= heavyExtensionsBytes) {
        return BrowserInsight {id, symbol,
                               QStringLiteral("Extensions use ") + ByteFormat::bytes(bytes)
                                   + QStringLiteral(". Removing ones you don\u2019t use gives it back."),
                               true};
    }
    return std::nullopt;
}

std::optional<BrowserInsight> memorySaver(const BrowserReport& report, uint64_t physicalMemory)
{
    if (!report.settings || !report.settings->memorySaver)
        return std::nullopt;
    const ChromiumSettings::MemorySaver saver = *report.settings->memorySaver;
    const QString id = QStringLiteral("saver");
    const QString symbol = QStringLiteral("leaf");
    if (!saver.isOn) {
        return BrowserInsight {id, symbol,
                               QStringLiteral("Memory Saver is off. Turning it on in Settings \u25B8 Performance lets ")
                                   + report.browser.name + QStringLiteral(" free tabs you haven\u2019t used for a while."),
                               true};
    }
    using Level = ChromiumSettings::MemorySaver::Level;
    const double share = physicalMemory == 0 ? 0.0 : double(report.totalBytes) / double(physicalMemory);
    if (saver.level && (*saver.level == Level::moderate || *saver.level == Level::balanced) && share >= 0.25) {
        return BrowserInsight {id, symbol,
                               QStringLiteral("Memory Saver is on at ") + levelWord(*saver.level) + QStringLiteral(". ")
                                   + report.browser.name + QStringLiteral(" is holding ")
                                   + QString::number(qint64(std::round(share * 100.0)))
                                   + QStringLiteral("% of this computer\u2019s memory, so Maximum, in Settings \u25B8 "
                                                    "Performance, would free inactive tabs sooner."),
                               true};
    }
    QString text = QStringLiteral("Memory Saver is on");
    if (saver.level)
        text += QStringLiteral(" at ") + levelWord(*saver.level);
    text += QStringLiteral(", so tabs you haven\u2019t used for a while are freed.");
    return BrowserInsight {id, symbol, text, false};
}

} // namespace

QList<BrowserInsight> BrowserReport::insights(uint64_t physicalMemory) const
{
    QList<BrowserInsight> result;
    for (const auto& insight : {heaviestPage(*this), extensions(*this), memorySaver(*this, physicalMemory)}) {
        if (insight)
            result << *insight;
    }
    return result;
}

} // namespace sprylo
