/*
 * Converts a diagnostics finding into the plain entry a row displays and derives the row's texts
 * and icon from it. FindingListEntry::of fills the entry, wrapping the original remedy and launch
 * items in QVariants for the owner; lead, reasoning and iconName are then worked out from the
 * stored fields on each call.
 */
#include "UI/Components/Rows/FindingListEntry.h"

#include "Diagnostics/Finding.h"
#include "Platform/FileNames.h"

namespace sprylo {

QStringList FindingListEntry::paragraphs() const
{
    // Dropping empty pieces means that "A\n\n\n\nB" gives just A and B, and an empty detail gives
    // no paragraphs.
    return detail.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
}

QString FindingListEntry::lead() const
{
    // A summary that is present wins even if it is empty.
    if (summary)
        return *summary;
    const QStringList p = paragraphs();
    return p.isEmpty() ? QString() : p.first();
}

QStringList FindingListEntry::reasoning() const
{
    const QStringList p = paragraphs();
    // Without a summary the first paragraph already serves as the lead, so it is left out here;
    // mid(1) of an empty list is empty.
    return summary ? p : p.mid(1);
}

QString FindingListEntry::iconName() const
{
    if (symbolName)
        return *symbolName;
    switch (category) {
    case Category::rosetta: return QStringLiteral("cpu");
    case Category::backgroundItem: return QStringLiteral("autostartstop");
    case Category::memoryLeak: return QStringLiteral("chart.line.uptrend.xyaxis");
    case Category::diskHeadroom: return QStringLiteral("internaldrive");
    case Category::memoryHog: return QStringLiteral("memorychip");
    }
    // Reached only by a value outside the enumerators, which the cast in of() can let through.
    return QStringLiteral("memorychip");
}

QString FindingListEntry::severityWords(Severity severity)
{
    switch (severity) {
    case Severity::info: return QStringLiteral("For your information");
    case Severity::moderate: return QStringLiteral("Worth fixing");
    case Severity::high: return QStringLiteral("Fix first");
    }
    return QString();
}

FindingListEntry FindingListEntry::of(const Finding& finding)
{
    FindingListEntry entry;
    entry.id = finding.id;
    // Category and severity are carried over by numeric value, so the enumerators here must keep
    // the same order as those of Finding.
    entry.category = static_cast<Category>(finding.category);
    entry.severity = static_cast<Severity>(finding.severity);
    entry.title = finding.title;
    entry.detail = finding.detail;
    entry.evidence = finding.evidence;
    if (finding.remedy) {
        entry.remedy = Remedy {finding.remedy->label, finding.remedy->isPermanent};
        entry.remedyAction = QVariant::fromValue(*finding.remedy);
    }
    entry.summary = finding.summary;
    // Each alternative is copied into the entry's own type. With no visual the entry keeps the
    // empty alternative, and the row shows the lead instead.
    if (finding.visual) {
        if (const auto* meter = std::get_if<Finding::Meter>(&*finding.visual)) {
            entry.visual = Meter {meter->fraction, meter->marker, meter->caption};
        } else if (const auto* chips = std::get_if<QList<Finding::Chip>>(&*finding.visual)) {
            QList<Chip> out;
            for (const Finding::Chip& chip : *chips)
                out.append({chip.label, chip.count});
            entry.visual = out;
        } else if (const auto* stats = std::get_if<QList<Finding::Stat>>(&*finding.visual)) {
            QList<Stat> out;
            for (const Finding::Stat& stat : *stats)
                out.append({stat.value, stat.label});
            entry.visual = out;
        }
    }
    if (finding.review) {
        Review review;
        review.label = finding.review->label;
        // The items keep their order; each pairs a display name with the launch item itself, which
        // the owner gets back.
        for (const LaunchItem& item : finding.review->items)
            review.items.append({FileNames::visible(LaunchItemNames::describe(item).name), QVariant::fromValue(item)});
        entry.review = review;
    }
    entry.symbolName = finding.symbolName;
    return entry;
}

} // namespace sprylo
