/*
 * Holds the fixed wording that explains Full Disk Access, as titled points and as one plain text.
 * text() is built from points(), so a change to the list reaches both forms.
 */
#include "UI/Storage/FullDiskAccessExplanation.h"

#include <QStringList>

namespace sprylo::FullDiskAccessExplanation {

const QList<QPair<QString, QString>>& points()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and callers may iterate over it directly.
    static const QList<QPair<QString, QString>> list {
        {QStringLiteral("What you get"),
         QStringLiteral("Large files and duplicates found in your Desktop, Documents and Downloads, the Trash’s size, "
                        "other apps’ data counted, and your disk’s totals complete.")},
        {QStringLiteral("Why the system asks"),
         QStringLiteral("Those folders are private. The system lets you decide which apps may read them, and without your "
                        "say-so Sprylo leaves them alone, so you’re never interrupted by a prompt.")},
        {QStringLiteral("What Sprylo does with it"),
         QStringLiteral("It only reads names and sizes, on this computer. Nothing is uploaded, and nothing is moved to the "
                        "Trash unless you choose it.")},
        {QStringLiteral("Changing your mind"),
         QStringLiteral("Turn it off any time in Settings. Sprylo keeps working without it.")},
    };
    return list;
}

QString text()
{
    QStringList parts;
    // The separator goes between the parts and not after the last one, so the text ends without
    // blank lines.
    for (const auto& [title, body] : points())
        parts << title + QStringLiteral(": ") + body;
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace sprylo::FullDiskAccessExplanation
