#pragma once

#include <QDateTime>

namespace sprylo {

// The wall clock, injectable so that time rules can be tested with a fake.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;

    // The real clock, shared by everything that is not handed another one.
    static const Clock& system();
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

} // namespace sprylo
