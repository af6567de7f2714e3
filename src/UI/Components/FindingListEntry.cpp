#include "UI/Components/FindingListEntry.h"

namespace sprylo {

QStringList FindingListEntry::paragraphs() const
{
    return detail.split(QStringLiteral("\n\n"), Qt::SkipEmptyParts);
}

QString FindingListEntry::lead() const
{
    if (summary)
        return *summary;
    const QStringList p = paragraphs();
    return p.isEmpty() ? QString() : p.first();
}

QStringList FindingListEntry::reasoning() const
{
    const QStringList p = paragraphs();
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

} // namespace sprylo
