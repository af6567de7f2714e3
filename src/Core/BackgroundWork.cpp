#include "Core/BackgroundWork.h"

#include "Platform/LogCategory.h"

#include <atomic>

namespace sprylo {

BackgroundWork::BackgroundWork(WorkPool* pool, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
    , m_pool(pool)
{
    m_state->owner = this;
    // Before any work leaves (see HandOff::Call).
    (void)HandOff::Call::eventType();
    if (!m_pool) {
        m_ownPool = std::make_unique<WorkPool>(1);
        m_pool = m_ownPool.get();
    }
}

BackgroundWork::BackgroundWork(int maxThreads, QObject* parent)
    : BackgroundWork(static_cast<WorkPool*>(nullptr), parent)
{
    m_ownPool->setMaxThreadCount(std::max(1, maxThreads));
}

namespace {

QMutex& shutdownLock()
{
    static QMutex lock;
    return lock;
}

std::optional<QDeadlineTimer>& shutdownDeadline()
{
    static std::optional<QDeadlineTimer> deadline;
    return deadline;
}

std::atomic<int> g_leftRunning {0};

} // namespace

BackgroundWork::~BackgroundWork()
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->owner = nullptr;
    }
    if (m_ownPool) {
        std::optional<QDeadlineTimer> deadline;
        {
            QMutexLocker lock(&shutdownLock());
            deadline = shutdownDeadline();
        }
        if (deadline && m_readsOnly)
            m_ownPool->clear();
        if (!deadline) {
            m_ownPool->waitForDone();
        } else if (!m_ownPool->waitForDone(m_readsOnly ? 0 : int(std::max<qint64>(0, deadline->remainingTime())))) {
            // Stuck work must not keep the program from quitting. It holds
            // copies only and publishes nowhere now; its pool is destroyed
            // without waiting, and its threads finish it.
            g_leftRunning.fetch_add(1);
            if (!m_readsOnly)
                qCWarning(log::category("BackgroundWork"), "Quitting without waiting any longer for work that is still running");
            m_ownPool->leaveRunning();
        }
    }
    // Results posted before the owner was cleared are removed with this object.
}

void BackgroundWork::setShutdownDeadline(std::optional<QDeadlineTimer> deadline)
{
    QMutexLocker lock(&shutdownLock());
    shutdownDeadline() = deadline;
}

int BackgroundWork::leftRunning()
{
    return g_leftRunning.load();
}

void BackgroundWork::waitForDone()
{
    m_pool->waitForDone();
    QCoreApplication::sendPostedEvents(this, HandOff::Call::eventType());
}

} // namespace sprylo
