#include "UI/Storage/DisclosureChevron.h"

namespace sprylo {

DisclosureChevron::DisclosureChevron(bool isExpanded, QWidget* parent)
    : SymbolView(QStringLiteral("chevron.right"), 11, ColorRoles::secondary(), parent)
{
    setFrameSize(QSizeF(20, 20));
    setFixedSize(20, 20);
    // The row that holds it says whether it is open.
    setAccessibleName(QString());
    setExpanded(isExpanded);
}

void DisclosureChevron::setExpanded(bool expanded)
{
    m_expanded = expanded;
    setRotation(expanded ? 90 : 0);
}

} // namespace sprylo
