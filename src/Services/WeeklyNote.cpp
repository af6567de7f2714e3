/*
 * Turns one week's figures into the text of a note, or into nothing. The build step asks for up to
 * three independent sentences, on slowdowns, on what the program did and on clearable caches, and
 * joins those present with spaces in that order. The slowdown sentence names an app only when the
 * counts support it. Nothing is kept between calls.
 */
#include "Services/WeeklyNote.h"

#include "Core/ByteFormat.h"

#include <QMap>

namespace sprylo {

namespace {

constexpr uint64_t cacheSentenceBytes = 1000000000ULL;
constexpr double dayWatched = 86400.0;
constexpr uint64_t gibibyte = 1073741824ULL;

} // namespace

std::optional<QString> WeeklyNote::slowdownSentence(const QList<Slowdown>& slowdowns)
{
    const qsizetype n = slowdowns.size();
    if (n == 0)
        return std::nullopt;
    const QString head = QStringLiteral("This week: ") + QString::number(n) + QLatin1Char(' ')
        + (n == 1 ? QStringLiteral("slowdown") : QStringLiteral("slowdowns"));

    // Slowdowns without a culprit are left out of the counts but still count in n, so the c == n
    // test below fails as soon as one has none.
    QMap<QString, qsizetype> counts; // sorted by name, so ties go to the first
    for (const Slowdown& slowdown : slowdowns) {
        if (slowdown.culprit)
            counts[slowdown.culprit->name] += 1;
    }
    if (counts.isEmpty())
        return head + QLatin1Char('.');
    QString top;
    qsizetype c = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The strict comparison keeps the earlier name on a tie: with A and B at 2 each, A stays.
        if (it.value() > c) {
            top = it.key();
            c = it.value();
        }
    }

    // One app was behind every slowdown, so each culprit is set and can be read unchecked in the
    // loop. The smallest figure is used because the sentence speaks for all of them.
    if (c == n) {
        uint64_t smallest = UINT64_MAX;
        for (const Slowdown& slowdown : slowdowns)
            smallest = std::min(smallest, slowdown.culprit->bytes);
        if (n == 1)
            return head + QStringLiteral(", while ") + top + QStringLiteral(" was using ") + ByteFormat::bytes(smallest)
                + QLatin1Char('.');
        const QString word = n == 2 ? QStringLiteral("both") : QStringLiteral("all ") + QString::number(n);
        // Whole gibibytes, rounded down: 2.7 GiB gives 2, and anything under 1 GiB gives 0 and
        // falls to the wording without a figure.
        const uint64_t gigabytes = smallest / gibibyte;
        if (gigabytes >= 1)
            return head + QStringLiteral(", ") + word + QStringLiteral(" while ") + top + QStringLiteral(" was over ")
                + ByteFormat::bytes(gigabytes * gibibyte) + QLatin1Char('.');
        return head + QStringLiteral(", ") + word + QStringLiteral(" while ") + top + QStringLiteral(" was using the most memory.");
    }
    // Three slowdowns with three different culprits leave c at 1, which singles out no app, so
    // only the number is told.
    if (c < 2)
        return head + QLatin1Char('.');
    return head + QStringLiteral(", ") + QString::number(c) + QStringLiteral(" of them while ") + top
        + QStringLiteral(" was using the most memory.");
}

std::optional<WeeklyNote> WeeklyNote::build(const Week& week)
{
    std::optional<QString> slowdowns = slowdownSentence(week.slowdowns);

    ImpactTotals impact = week.impact;
    impact.slowdownsExplained = 0; // the slowdowns have their own sentence
    std::optional<QString> impactSentence;
    if (const std::optional<QString> list = impact.sentenceList())
        impactSentence = QStringLiteral("Sprylo ") + *list + QLatin1Char('.');

    std::optional<QString> cacheSentence;
    if (week.clearableCacheBytes && *week.clearableCacheBytes >= cacheSentenceBytes)
        cacheSentence = ByteFormat::diskBytes(*week.clearableCacheBytes)
            + QStringLiteral(" of caches can be cleared without downloading anything.");

    if (!slowdowns) {
        if (!impactSentence && !cacheSentence)
            return std::nullopt;
        // A quiet week is claimed only after at least a day of watching, and only beside another
        // sentence; on its own it makes no note.
        if (week.watchedDuration >= dayWatched)
            slowdowns = QStringLiteral("This week: no slowdowns.");
    }
    QStringList sentences;
    for (const auto& sentence : {slowdowns, impactSentence, cacheSentence}) {
        if (sentence)
            sentences << *sentence;
    }
    return WeeklyNote {QStringLiteral("Your computer this week"), sentences.join(QLatin1Char(' ')), cacheSentence.has_value()};
}

} // namespace sprylo
