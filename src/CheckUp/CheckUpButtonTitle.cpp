/*
 * Collects a capitalised phrase for each kind of work with something ticked, in a fixed order,
 * then joins them into one sentence.
 */
#include "CheckUp/CheckUpButtonTitle.h"

#include "Core/ByteFormat.h"

#include <QStringList>

#include <algorithm>

namespace sprylo {

QString CheckUpButtonTitle::make(uint64_t cacheBytes, int appCount, int updaterCount)
{
    QStringList parts;
    if (cacheBytes != 0)
        parts << QStringLiteral("Clear ") + ByteFormat::diskBytes(cacheBytes);
    if (appCount > 0)
        parts << (appCount == 1 ? QStringLiteral("Quit 1 app") : QStringLiteral("Quit %1 apps").arg(appCount));
    if (updaterCount > 0)
        parts << (updaterCount == 1 ? QStringLiteral("Turn off 1 updater")
                                    : QStringLiteral("Turn off %1 updaters").arg(updaterCount));
    if (parts.isEmpty())
        return QStringLiteral("Tick what to do");
    // Whichever phrase comes first keeps its capital: 0 bytes, 2 apps and 1 updater give "Quit 2
    // apps and turn off 1 updater".
    for (qsizetype i = 1; i < parts.size(); ++i)
        parts[i][0] = parts[i][0].toLower();
    if (parts.size() == 1)
        return parts.first();
    // At least two phrases are left here, so the join below is never empty.
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace sprylo
