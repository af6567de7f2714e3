#include "Core/FileWriteQueue.h"

#include "Core/HandOff.h"

namespace sprylo {

FileWriteQueue::FileWriteQueue(const QString& name)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(name);
}

FileWriteQueue::~FileWriteQueue()
{
    m_pool.waitForDone();
}

void FileWriteQueue::write(const QString& path, std::function<void()> write)
{
    {
        const std::lock_guard lock(m_lock);
        const bool alreadyQueued = m_waiting.contains(path);
        m_waiting.insert(path, std::move(write));
        if (alreadyQueued)
            return; // the turn already queued makes the newest write
    }
    HandOff::start(m_pool, [this, path] { writeNext(path); });
}

void FileWriteQueue::writeNext(const QString& path)
{
    std::function<void()> write;
    {
        const std::lock_guard lock(m_lock);
        write = m_waiting.take(path);
    }
    if (write)
        write();
}

void FileWriteQueue::waitForWrites()
{
    m_pool.waitForDone();
}

} // namespace sprylo
