#pragma once

#include "Core/WorkPool.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace sprylo {

// Writes the program's files one at a time on a thread of its own. A write
// waits for the disk (its fsync, beside a build, can take a quarter of a
// second), and the window must not wait with it.
//
// A write queued for a file while an earlier one for it still waits takes
// that one's place: only the newest contents reach the disk, and the file's
// writes keep the order they were queued in. A write never runs in parallel
// with another of the same queue, so two owners that write one file share
// one queue.
//
// Threading: queue from any thread; each write runs on the queue's thread
// and must touch nothing but what it carries. The destructor waits for
// every queued write.
class FileWriteQueue {
public:
    explicit FileWriteQueue(const QString& name);
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue&) = delete;
    FileWriteQueue& operator=(const FileWriteQueue&) = delete;

    // Queues `write` for `path`, in place of one still waiting for it.
    void write(const QString& path, std::function<void()> write);

    // Blocks until every queued write has been made.
    void waitForWrites();

private:
    void writeNext(const QString& path);

    WorkPool m_pool;
    std::mutex m_lock;
    QHash<QString, std::function<void()>> m_waiting; // guarded by m_lock
};

} // namespace sprylo
