/*
 * Turns a widget's enter, leave and hide events into pushes and pops of the application's override
 * cursor. m_hovering records whether a push is outstanding, and the code here checks it before it
 * pops.
 */
#include "UI/Components/Widgets/PointingHandCursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace sprylo {

PointingHandCursor::PointingHandCursor(QWidget* target)
    : QObject(target)
    , m_target(target)
{
    target->installEventFilter(this);
}

PointingHandCursor::~PointingHandCursor()
{
    if (m_hovering)
        pop();
}

void PointingHandCursor::push()
{
    QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
}

void PointingHandCursor::pop()
{
    QGuiApplication::restoreOverrideCursor();
}

void PointingHandCursor::hoverChanged(bool hovering)
{
    // A repeated Enter or Leave stops here, so the stack gets no second push or pop.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (hovering)
        push();
    else
        pop();
    m_target->update();
}

bool PointingHandCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_target) {
        switch (event->type()) {
        case QEvent::Enter: hoverChanged(true); break;
        case QEvent::Leave: hoverChanged(false); break;
        case QEvent::Hide:
            // Done without hoverChanged, so hiding neither asks for a repaint nor reaches a
            // subclass's override.
            if (m_hovering) {
                pop();
                m_hovering = false;
            }
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sprylo
