/*
 * Adds up ledger entries by kind and puts the sums into words. The constructor makes one pass over
 * the entries, and phrases() then gives the non-zero totals in a fixed order. Both strip() and
 * sentenceList() join that same list, so a phrase added there shows up in both texts.
 */
#include "Impact/ImpactTotals.h"

#include "Core/ByteFormat.h"

#include <limits>

namespace sprylo {

namespace {

// Sums saturate: a damaged or hand-edited ledger must not wrap a total around.
void add(uint64_t& total, uint64_t value)
{
    // The builtin stores the wrapped sum even when it reports an overflow, so the total has to be
    // replaced.
    if (__builtin_add_overflow(total, value, &total))
        total = std::numeric_limits<uint64_t>::max();
}

void add(int64_t& total, int64_t value)
{
    // A signed sum overflows only when both numbers have the same sign, so the sign of the value
    // tells which limit was passed.
    if (__builtin_add_overflow(total, value, &total))
        total = value < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// The plural is a plain "s", so the noun must take one: 1 gives "removed 1 app", 2 gives "removed
// 2 apps".
QString counted(const char* verb, int64_t number, const char* noun)
{
    return QStringLiteral("%1 %2 %3%4")
        .arg(QLatin1String(verb))
        .arg(number)
        .arg(QLatin1String(noun), number == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

ImpactTotals::ImpactTotals(const QList<ImpactEntry>& entries)
{
    // The signed sums may dip below zero on the way and are raised to 0 only after the loop: -2
    // followed by 3 gives 1, where a limit at each step would give 3.
    for (const ImpactEntry& entry : entries) {
        switch (entry.kind) {
        case ImpactEntry::Kind::movedToTrash: add(clearedBytes, entry.bytes); break;
        case ImpactEntry::Kind::diskFreed: add(freedBytes, entry.bytes); break;
        case ImpactEntry::Kind::memoryGivenBack: add(memoryGivenBackBytes, entry.bytes); break;
        case ImpactEntry::Kind::appUninstalled: add(appsRemoved, entry.count); break;
        case ImpactEntry::Kind::startupItemsTurnedOff: add(startupItemsTurnedOff, entry.count); break;
        // Adds 1 instead of the stored count, so a damaged count cannot distort the number of
        // slowdowns.
        case ImpactEntry::Kind::slowdownExplained: add(slowdownsExplained, 1); break;
        }
    }
    // More turned on again than turned off (or a damaged entry) is none, never a negative total.
    if (startupItemsTurnedOff < 0)
        startupItemsTurnedOff = 0;
    if (appsRemoved < 0)
        appsRemoved = 0;
}

QStringList ImpactTotals::phrases() const
{
    QStringList result;
    if (clearedBytes != 0)
        result.append(QStringLiteral("moved ") + ByteFormat::diskBytes(clearedBytes) + QStringLiteral(" to the Trash"));
    if (freedBytes != 0)
        result.append(QStringLiteral("freed ") + ByteFormat::diskBytes(freedBytes));
    if (memoryGivenBackBytes != 0)
        result.append(QStringLiteral("gave back ") + ByteFormat::bytes(memoryGivenBackBytes) + QStringLiteral(" of memory"));
    if (appsRemoved > 0)
        result.append(counted("removed", appsRemoved, "app"));
    if (startupItemsTurnedOff > 0)
        result.append(counted("turned off", startupItemsTurnedOff, "startup item"));
    if (slowdownsExplained > 0)
        result.append(counted("explained", slowdownsExplained, "slowdown"));
    return result;
}

std::optional<QString> ImpactTotals::strip() const
{
    const QStringList all = phrases();
    if (all.isEmpty())
        return std::nullopt;
    QString text = all.join(QStringLiteral(" · "));
    // The list is not empty here and its phrases begin with a word, so there is a first letter to
    // raise.
    text[0] = text[0].toUpper();
    return text;
}

std::optional<QString> ImpactTotals::sentenceList() const
{
    QStringList all = phrases();
    if (all.isEmpty())
        return std::nullopt;
    if (all.size() == 1)
        return all.first();
    // Taking the last phrase off leaves the rest for the commas: a, b, c becomes "a, b and c", and
    // a, b becomes "a and b".
    const QString last = all.takeLast();
    return all.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace sprylo
