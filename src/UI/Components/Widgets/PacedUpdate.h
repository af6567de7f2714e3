#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace sprylo {

// Figures that change many times a second are shown a few times a second:
// each new text lays the window out again. The first change after a pause
// shows at once; those that follow within `ms` wait for that time to be up,
// and then only the last of them shows.
class PacedUpdate : public QObject {
public:
    explicit PacedUpdate(int ms, QObject* parent = nullptr);

    // Shows the figures `show` sets now or once their moment comes, in
    // place of any that wait.
    void request(std::function<void()> show);
    // Forgets what waits; the next request shows at once.
    void reset();
    // Whether the last showing was less than `ms` ago: changes come in a
    // steady stream.
    bool isStreaming() const { return m_shown.isValid() && !m_shown.hasExpired(m_ms); }

private:
    void showNow(const std::function<void()>& show);

    const int m_ms;
    QElapsedTimer m_shown; // since the figures were last shown
    QTimer m_later;
    std::function<void()> m_waiting;
};

} // namespace sprylo
