/*
 * Each request either runs its callback on the spot or leaves it in one waiting slot that a
 * single-shot timer empties.
 */
#include "UI/Components/Widgets/PacedUpdate.h"

#include <algorithm>
#include <utility>

namespace sprylo {

PacedUpdate::PacedUpdate(int ms, QObject* parent)
    : QObject(parent)
    , m_ms(ms)
{
    m_later.setSingleShot(true);
    connect(&m_later, &QTimer::timeout, this, [this] {
        if (const std::function<void()> show = std::exchange(m_waiting, {}))
            showNow(show);
    });
}

void PacedUpdate::request(std::function<void()> show)
{
    if (isStreaming()) {
        m_waiting = std::move(show);
        // A running timer is left alone, so a stream of requests cannot push the showing back:
        // with 250 ms, requests at 100 and 200 give one showing at 250.
        if (!m_later.isActive())
            m_later.start(int(std::max<qint64>(0, m_ms - m_shown.elapsed())));
        return;
    }
    m_later.stop();
    m_waiting = {};
    showNow(show);
}

void PacedUpdate::reset()
{
    m_later.stop();
    m_waiting = {};
    m_shown.invalidate();
}

void PacedUpdate::showNow(const std::function<void()>& show)
{
    m_shown.start();
    show();
}

} // namespace sprylo
