#pragma once

#include <QMutex>
#include <QMutexLocker>

namespace sprylo {

// A flag shared by reference between one background scan, which polls it,
// and the main thread, which sets it. It only ever goes from false to true;
// each scan gets a new one. Thread-safe.
class CancellationFlag {
public:
    void cancel()
    {
        QMutexLocker locker(&m_lock);
        m_cancelled = true;
    }
    bool isCancelled() const
    {
        QMutexLocker locker(&m_lock);
        return m_cancelled;
    }

private:
    mutable QMutex m_lock;
    bool m_cancelled = false;
};

} // namespace sprylo
