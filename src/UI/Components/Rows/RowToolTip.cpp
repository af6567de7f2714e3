/*
 * Puts a row's tooltip on screen through QToolTip, tied to the viewport because the region is
 * measured in its coordinates.
 */
#include "UI/Components/Rows/RowToolTip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace sprylo {

bool showRowToolTip(const QHelpEvent* event, QAbstractItemView* view, const QString& tip, const QRect& region)
{
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, view->viewport(), region);
    return true;
}

} // namespace sprylo
