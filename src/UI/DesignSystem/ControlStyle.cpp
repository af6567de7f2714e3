#include "UI/DesignSystem/ControlStyle.h"

#include "UI/DesignSystem/Appearance.h"
#include "UI/DesignSystem/Palette.h"
#include "UI/DesignSystem/Shapes.h"
#include "UI/DesignSystem/Symbol.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>

namespace sprylo {

ControlStyle::ControlStyle()
    : QProxyStyle()
{
}

void ControlStyle::install()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || qobject_cast<ControlStyle*>(QApplication::style()))
        return;
    QApplication::setStyle(new ControlStyle);
}

int ControlStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    // With it, the menu bar takes the keyboard as a menu closes by Escape and
    // holds it on a title drawn as unselected: Tab goes nowhere and Return
    // opens a menu nobody sees chosen. Alt with a menu's letter (Alt+F)
    // still opens that menu, and the arrows still walk the bar's menus.
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void ControlStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    switch (element) {
    case PE_FrameFocusRect: return; // the window's focus ring stands for it
    case PE_PanelButtonCommand: {
        // A push button (a question's answers, a dialog's Close) is drawn
        // as the program's own buttons are: the card's surface with a faint
        // edge. The desktop's own fill is too light in the dark appearance
        // for the focus ring beside it to stand out, and its blue edge on
        // the focused or default button would blur into the ring.
        const Appearance a = Appearance::of(widget);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const auto path = Shapes::continuousRoundedRect(r, 6);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.4);
        painter->fillPath(path, Palette::surface.resolve(a));
        const bool down = option->state & (State_Sunken | State_On);
        if (down || (option->state & State_MouseOver))
            painter->fillPath(path, withOpacity(SystemColor::primary(a), down ? 0.1 : 0.05));
        painter->setPen(QPen(a.isHighContrast() ? SystemColor::secondary(a) : withOpacity(SystemColor::primary(a), 0.2), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
        painter->restore();
        return;
    }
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
    case PE_IndicatorCheckBox: {
        // Drawn as the program's own tick boxes are: the grey edge stands out
        // 3:1 from the page and the card in every appearance (the desktop's
        // own edge is faint, and all but vanishes on the dark page).
        const Appearance a = Appearance::of(widget);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = option->state & (State_On | State_NoChange);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.35);
        if (on) {
            painter->fillPath(Shapes::continuousRoundedRect(box, 3), Palette::accentText.resolve(a));
            if (option->state & State_NoChange)
                painter->fillRect(QRectF(box.left() + 3, box.center().y() - 1, box.width() - 6, 2), Palette::onAccent.resolve(a));
            else
                Symbol::paint(*painter, box.adjusted(2, 2, -2, -2), QStringLiteral("checkmark"), Palette::onAccent.resolve(a));
        } else {
            painter->setPen(QPen(Palette::fieldEdge.resolve(a), 1));
            painter->setBrush(Palette::surface.resolve(a));
            painter->drawPath(Shapes::continuousRoundedRect(box, 3));
        }
        painter->restore();
        return;
    }
    default: break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace sprylo
