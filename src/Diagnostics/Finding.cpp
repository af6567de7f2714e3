/*
 * Holds the conversions between a finding's enums and their text or number, the ready-made remedy
 * that only opens a place, and the order in which findings are ranked. Reading a category back
 * from text searches allCategories through stringValue, so the three must be kept in step.
 */
#include "Diagnostics/Finding.h"

#include <algorithm>

namespace sprylo {

Finding::Remedy Finding::Remedy::opening(QString label, RemedyPlace place, QString outcome)
{
    Remedy remedy;
    remedy.label = std::move(label);
    // The place and the sentence are captured by value, so the action can run long after this
    // call. It reports success even when the context has no open function, so the caller is not
    // left waiting.
    remedy.perform = [place, outcome = std::move(outcome)](RemedyContext& context, std::function<void(RemedyResult)> done) {
        if (context.open)
            context.open(place);
        done(RemedyResult::success(outcome));
    };
    return remedy;
}

QString Finding::stringValue(Category category)
{
    switch (category) {
    case Category::rosetta: return QStringLiteral("rosetta");
    case Category::backgroundItem: return QStringLiteral("backgroundItem");
    case Category::memoryLeak: return QStringLiteral("memoryLeak");
    case Category::diskHeadroom: return QStringLiteral("diskHeadroom");
    case Category::memoryHog: return QStringLiteral("memoryHog");
    }
    return {};
}

QList<Finding::Category> Finding::allCategories()
{
    // A category left out here could be written as text but not read back by categoryFromString.
    return {Category::rosetta, Category::backgroundItem, Category::memoryLeak, Category::diskHeadroom, Category::memoryHog};
}

std::optional<Finding::Category> Finding::categoryFromString(const QString& value)
{
    for (Category category : allCategories())
        if (stringValue(category) == value)
            return category;
    return std::nullopt;
}

std::optional<Finding::Severity> Finding::severityFromInt(int value)
{
    // The bounds are the enum's lowest and highest values; a new severity must widen them.
    if (value < 0 || value > 2)
        return std::nullopt;
    return static_cast<Severity>(value);
}

QString Finding::stringValue(Severity severity)
{
    switch (severity) {
    case Severity::info: return QStringLiteral("info");
    case Severity::moderate: return QStringLiteral("moderate");
    case Severity::high: return QStringLiteral("high");
    }
    return {};
}

QList<Finding> rankedByImpact(const QList<Finding>& findings)
{
    QList<Finding> ranked = findings;
    // Severity outweighs size: a high finding without a measurement precedes a moderate one of 5
    // GB. Stability keeps equal findings in their given order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Finding& a, const Finding& b) {
        if (a.severity != b.severity)
            return a.severity > b.severity;
        return a.measuredBytes.value_or(0) > b.measuredBytes.value_or(0);
    });
    return ranked;
}

} // namespace sprylo
