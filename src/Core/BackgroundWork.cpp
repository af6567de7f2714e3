#include "Core/BackgroundWork.h"

namespace sprylo {

BackgroundWork::BackgroundWork(QThreadPool* pool, QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
    , m_pool(pool)
{
    m_state->owner = this;
    if (!m_pool) {
        m_ownPool = std::make_unique<QThreadPool>();
        m_ownPool->setMaxThreadCount(1);
        m_pool = m_ownPool.get();
    }
}

BackgroundWork::BackgroundWork(int maxThreads, QObject* parent)
    : BackgroundWork(static_cast<QThreadPool*>(nullptr), parent)
{
    m_ownPool->setMaxThreadCount(std::max(1, maxThreads));
}

BackgroundWork::~BackgroundWork()
{
    {
        QMutexLocker lock(&m_state->mutex);
        m_state->owner = nullptr;
    }
    if (m_ownPool)
        m_ownPool->waitForDone();
    // Results posted before the owner was cleared are removed with this object.
}

void BackgroundWork::waitForDone()
{
    m_pool->waitForDone();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

} // namespace sprylo
