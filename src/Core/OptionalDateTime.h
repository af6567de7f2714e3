#pragma once

#include <QDateTime>

#include <optional>

namespace sprylo {

// A date that may be absent, in the room of the date alone: absent is a
// date that is not valid, which a date that was read never is. Reads like
// std::optional<QDateTime>; a long list of records pays no flag beside each.
class OptionalDateTime {
public:
    OptionalDateTime() = default;
    OptionalDateTime(std::nullopt_t) {} // NOLINT(google-explicit-constructor): as std::optional takes it
    OptionalDateTime(QDateTime date)    // NOLINT(google-explicit-constructor)
        : m_date(std::move(date))
    {
    }
    OptionalDateTime(const std::optional<QDateTime>& date) // NOLINT(google-explicit-constructor)
        : m_date(date.value_or(QDateTime()))
    {
    }

    bool has_value() const { return m_date.isValid(); }
    explicit operator bool() const { return has_value(); }
    const QDateTime& operator*() const { return m_date; }
    const QDateTime* operator->() const { return &m_date; }
    const QDateTime& value() const { return m_date; }
    void reset() { m_date = QDateTime(); }

    friend bool operator==(const OptionalDateTime& a, const OptionalDateTime& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_date == b.m_date);
    }

private:
    QDateTime m_date;
};

} // namespace sprylo
