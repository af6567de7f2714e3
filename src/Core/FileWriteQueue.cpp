#include "Core/FileWriteQueue.h"

namespace sprylo {

FileWriteQueue::FileWriteQueue(const QString& name)
    : m_pool(1, name.toUtf8())
{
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
    m_pool.start([this, path] { writeNext(path); });
}

void FileWriteQueue::writeNext(const QString& path)
{
    // Any walk under way ends first; a newer write for the file queued
    // meanwhile takes this one's place.
    const std::unique_lock writing(m_gate);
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
