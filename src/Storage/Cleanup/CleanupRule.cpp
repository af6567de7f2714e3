/*
 * Names a found item; without a label, a trailing slash gives an empty name.
 */
#include "Storage/Cleanup/CleanupRule.h"

#include <QFileInfo>

namespace sprylo {

QString CleanupRule::displayName(const QString& path) const
{
    if (label)
        return label(path);
    return QFileInfo(path).fileName();
}

} // namespace sprylo
