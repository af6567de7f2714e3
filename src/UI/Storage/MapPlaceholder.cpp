/*
 * Paints a faint rounded block of a set height and leaves an empty column in its middle for the
 * caller to fill. The colour is looked up at each paint, so it follows the current appearance.
 */
#include "UI/Storage/MapPlaceholder.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Spacing.h"

#include <QPainter>
#include <QVBoxLayout>

namespace sprylo {

MapPlaceholder::MapPlaceholder(double height, QWidget* parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout)
{
    setFixedHeight(int(std::lround(height)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(Spacing::s, Spacing::s, Spacing::s, Spacing::s);
    // Equal stretches above and below keep the column centred vertically, whatever its content.
    outer->addStretch(1);
    m_column->setSpacing(Spacing::xs);
    m_column->setAlignment(Qt::AlignHCenter);
    outer->addLayout(m_column);
    outer->addStretch(1);
}

void MapPlaceholder::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(Shapes::continuousRoundedRect(QRectF(rect()), 6), withOpacity(SystemColor::quaternary(Appearance::of(this)), 0.5));
}

} // namespace sprylo
