#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace sprylo {

// Keeps phrases such as "Updated 17 minutes ago" true while they are on
// screen: a coarse timer that runs only while `shown` is visible and calls
// `refresh` on each tick, and once more as soon as it comes back into view.
// The refresh reads the time from the page's own clock.
class RelativeTimeTicker : public QObject {
    Q_OBJECT
public:
    // Often enough that a minute count is never a minute behind.
    static constexpr int intervalMs = 20'000;

    RelativeTimeTicker(QWidget* shown, std::function<void()> refresh);

    QTimer* timer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_timer;
    std::function<void()> m_refresh;
};

} // namespace sprylo
