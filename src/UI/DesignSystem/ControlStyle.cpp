#include "UI/DesignSystem/ControlStyle.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace sprylo {

ControlStyle::ControlStyle() : QProxyStyle() {}

void ControlStyle::install()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || qobject_cast<ControlStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ControlStyle);
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    switch (element) {
    case PE_FrameFocusRect:
        return; // the window's focus ring stands for it
    case PE_FrameLineEdit: {
        const Appearance a = Appearance::of(widget);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // The grey edge is 3:1 or more against the page and the card in both appearances.
        painter->setPen(QPen(Palette::fieldEdge.resolve(a), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(Shapes::continuousRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 5));
        painter->restore();
        return;
    }
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

} // namespace sprylo
