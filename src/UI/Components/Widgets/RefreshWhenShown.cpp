/*
 * Requests made while the page is hidden collapse into one flag, which the page's next Show event
 * turns into a single refresh.
 */
#include "UI/Components/Widgets/RefreshWhenShown.h"

#include <QEvent>
#include <QWidget>

namespace sprylo {

RefreshWhenShown::RefreshWhenShown(QWidget* page, std::function<void()> refresh)
    : QObject(page)
    , m_page(page)
    , m_refresh(std::move(refresh))
{
    page->installEventFilter(this);
}

void RefreshWhenShown::request()
{
    if (m_page->isVisible() || m_page->window() == m_page) {
        m_stale = false;
        m_refresh();
        return;
    }
    m_stale = true;
}

bool RefreshWhenShown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_page && event->type() == QEvent::Show && m_stale) {
        // Lowered before the call, so a Show brought on by the refresh itself does not run it
        // again.
        m_stale = false;
        m_refresh();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace sprylo
