#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace sprylo {

// The popover's three instrument tiles.
enum class PopoverTile { memory, swap, disk };

// When a hovered tile explains itself: 0.3 s after the pointer rests on a
// tile, at once when it slides to another tile while an explanation shows,
// and gone 0.12 s after the pointer leaves. A late exit of the previous tile
// does not undo the entry of the next.
class TileHover : public QObject {
    Q_OBJECT
public:
    static constexpr int showDelayMs = 300;
    static constexpr int hideDelayMs = 120;

    // Runs `fire` after `delayMs` and returns what cancels it; tests pass
    // their own clock. Absent: a timer.
    using Schedule = std::function<std::function<void()>(int delayMs, std::function<void()> fire)>;

    explicit TileHover(Schedule schedule = {}, QObject* parent = nullptr);
    ~TileHover() override;

    // The wait before the explanation follows the hovered tile; 0 when it follows at once.
    static int delayMs(bool hovering, bool explaining);

    void enter(PopoverTile tile);
    void leave(PopoverTile tile);
    // Drops both at once (the popover closed).
    void reset();

    std::optional<PopoverTile> explained() const { return m_explained; }

Q_SIGNALS:
    void explainedChanged();

private:
    void setHovered(std::optional<PopoverTile> tile);
    void settle();

    Schedule m_schedule;
    std::function<void()> m_cancel;
    QTimer m_timer;
    std::optional<PopoverTile> m_hovered;
    std::optional<PopoverTile> m_explained;
};

} // namespace sprylo
