/*
 * Runs one timer between the Show and Hide events of a widget, which also owns this object as its
 * parent.
 */
#include "UI/Components/Widgets/RelativeTimeTicker.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace sprylo {

RelativeTimeTicker::RelativeTimeTicker(QWidget* shown)
    : QObject(shown)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("relativeTimeTicker"));
    m_timer->setInterval(intervalMs);
    m_timer->setTimerType(Qt::VeryCoarseTimer);
    connect(m_timer, &QTimer::timeout, this, &RelativeTimeTicker::refresh);
    shown->installEventFilter(this);
    // A widget already on screen sends no Show event for the filter to catch, so the timer starts
    // here.
    if (shown->isVisible())
        m_timer->start();
}

bool RelativeTimeTicker::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && !m_timer->isActive()) {
        Q_EMIT refresh(); // time passed while it was out of view
        m_timer->start();
    } else if (event->type() == QEvent::Hide) {
        // Stopping it also lets the next Show pass the isActive check above.
        m_timer->stop();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sprylo
