#pragma once

#include "Core/Settings.h"
#include "Services/NoteNotifying.h"
#include "Services/WeeklyNote.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace sprylo {

// Posts the weekly note at most once a week while the setting is on.
// Main thread only.
class WeeklyNoteScheduler final : public QObject {
    Q_OBJECT
public:
    // Gathers the week's figures since a date and answers on the main thread.
    using Gather = std::function<void(const QDateTime& since, std::function<void(WeeklyNote::Week)> done)>;

    struct Options {
        Settings* defaults = nullptr;            // where the week start is kept
        std::shared_ptr<NoteNotifying> notifier; // required
        std::function<bool()> isEnabled;         // the weekly-note setting; required
        Gather gather;
        std::function<QDateTime()> now; // the clock; the current time when empty
    };

    explicit WeeklyNoteScheduler(Options options, QObject* parent = nullptr);

    static constexpr double weekSeconds = 604800.0;

    // Posts the week's note if a week has passed since the week start; `done`
    // runs when the check is over.
    void check(std::function<void()> done = {});
    bool isChecking() const { return m_isChecking; }

    std::optional<QDateTime> weekStart() const;

private:
    void setWeekStart(const std::optional<QDateTime>& start);
    void finish(const std::function<void()>& done);

    Options m_options;
    bool m_isChecking = false;
};

} // namespace sprylo
