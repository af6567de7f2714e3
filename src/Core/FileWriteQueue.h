#pragma once

#include "Core/WorkPool.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <shared_mutex>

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

    // Holds the queue's writes back while it lives. A walk that measures the
    // home folder keeps one, so that it never finds a file of ours half
    // written (the old one and the new one side by side) and counts both:
    // a hold waits for a write under way, and the writes queued meanwhile
    // are made once the last hold ends. Taken and let go on one thread.
    class Hold {
    public:
        explicit Hold(std::shared_mutex& gate)
            : m_lock(gate)
        {
        }

    private:
        std::shared_lock<std::shared_mutex> m_lock;
    };
    Hold hold() { return Hold(m_gate); }

private:
    void writeNext(const QString& path);

    WorkPool m_pool;
    std::mutex m_lock;
    std::shared_mutex m_gate;                        // a write holds it alone, a walk's Hold beside other walks
    QHash<QString, std::function<void()>> m_waiting; // guarded by m_lock
};

} // namespace sprylo
