#pragma once

#include <QObject>

class QTimer;
class QWidget;

namespace sprylo {

// Keeps phrases such as "Updated 17 minutes ago" true while they are on
// screen: a coarse timer that runs only while `shown` is visible and says
// `refresh` on each tick, and once more as soon as it comes back into view.
// The receiver reads the time from the page's own clock.
class RelativeTimeTicker : public QObject {
    Q_OBJECT
public:
    // Often enough that a minute count is never a minute behind.
    static constexpr int intervalMs = 20'000;

    explicit RelativeTimeTicker(QWidget* shown);

    QTimer* timer() const { return m_timer; }

Q_SIGNALS:
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* m_timer;
};

} // namespace sprylo
