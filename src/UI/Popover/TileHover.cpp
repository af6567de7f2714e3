/*
 * Turns pointer entries and exits into one explained tile. A change of the hovered tile, or to
 * none, cancels the pending wait, then settles at once or schedules settle(). That copies the
 * hovered tile to the explained one and signals only when the two differ.
 */
#include "UI/Popover/TileHover.h"

#include <utility>

namespace sprylo {

TileHover::TileHover(Schedule schedule, QObject* parent)
    : QObject(parent)
    , m_schedule(std::move(schedule))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TileHover::settle);
    // The callback goes unused here because the timer's timeout is already connected to settle().
    if (!m_schedule)
        m_schedule = [this](int delayMs, std::function<void()>) {
            m_timer.start(delayMs);
            return std::function<void()>([this] { m_timer.stop(); });
        };
}

TileHover::~TileHover()
{
    if (m_cancel)
        m_cancel();
}

int TileHover::delayMs(bool hovering, bool explaining)
{
    if (!hovering)
        return hideDelayMs;
    return explaining ? 0 : showDelayMs;
}

void TileHover::enter(PopoverTile tile)
{
    setHovered(tile);
}

void TileHover::leave(PopoverTile tile)
{
    if (m_hovered == tile)
        setHovered(std::nullopt);
}

void TileHover::reset()
{
    if (m_cancel)
        std::exchange(m_cancel, {})();
    m_hovered.reset();
    if (m_explained) {
        m_explained.reset();
        Q_EMIT explainedChanged();
    }
}

void TileHover::setHovered(std::optional<PopoverTile> tile)
{
    if (tile == m_hovered)
        return;
    m_hovered = tile;
    if (m_cancel)
        std::exchange(m_cancel, {})();
    // Returning to the explained tile within the 120 ms gives delay 0, and settle() then finds
    // both equal and emits nothing.
    const int delay = delayMs(m_hovered.has_value(), m_explained.has_value());
    if (delay == 0)
        settle();
    else
        m_cancel = m_schedule(delay, [this] { settle(); });
}

void TileHover::settle()
{
    m_cancel = {};
    if (m_explained == m_hovered)
        return;
    m_explained = m_hovered;
    Q_EMIT explainedChanged();
}

} // namespace sprylo
