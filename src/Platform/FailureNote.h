#pragma once

#include <QString>

#include <atomic>

namespace sprylo {

// Logs a source that stops working once, when it starts failing, rather than
// on every attempt: a file that stays unreadable would otherwise crowd every
// other problem out of the recent log the support report shows. Once the
// source has worked again, its next failure is logged again. Safe to use
// from any thread.
class FailureNote {
public:
    // `category` names the service, as for log::category().
    explicit FailureNote(const char* category)
        : m_category(category)
    {
    }
    // A copy watches the same kind of source afresh.
    FailureNote(const FailureNote& other)
        : m_category(other.m_category)
    {
    }
    FailureNote& operator=(const FailureNote& other)
    {
        m_category = other.m_category;
        recovered();
        return *this;
    }

    // Logs a warning unless the source is failing already; answers whether it did.
    bool failed(const QString& message) const;
    // The source worked: its next failure is news again.
    void recovered() const { m_failing.store(false, std::memory_order_relaxed); }

private:
    const char* m_category;
    mutable std::atomic<bool> m_failing {false};
};

} // namespace sprylo
