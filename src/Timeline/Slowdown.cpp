/*
 * Builds the user-facing text from the slowdown's own fields, each sentence depending on one
 * condition, so any can be missing.
 */
#include "Timeline/Slowdown.h"

#include "Core/ByteFormat.h"

#include <QStringList>

namespace sprylo {

QString Slowdown::explanation() const
{
    QStringList sentences;
    if (culprit) {
        QString first = culprit->name + QStringLiteral(" was the biggest app, using ") + ByteFormat::bytes(culprit->bytes);
        // Tests only that a growth was recorded; the detector has already applied the minimum
        // size.
        if (culprit->recentGrowthBytes) {
            first += QStringLiteral(" after growing by ") + ByteFormat::bytes(*culprit->recentGrowthBytes)
                + QStringLiteral(" in the half hour before");
        }
        sentences << first + QLatin1Char('.');
    }
    if (swapWrittenBytes >= notableSwapBytes) {
        sentences << QStringLiteral("The system moved ") + ByteFormat::bytes(swapWrittenBytes)
                + QStringLiteral(" of memory to swap on the disk to keep up, which is what makes apps stall.");
    }
    // A slowdown that is severe by swap alone, its pressure never critical, does not get this
    // sentence.
    if (peakLevel == PressureLevel::critical)
        sentences << QStringLiteral("With no headroom left, the system may have closed apps to recover.");
    return sentences.join(QLatin1Char(' '));
}

} // namespace sprylo
