/*
 * Decides when a week is over and carries one note from the figures to the notifier. A check
 * passes the setting, the running-check flag and the stored week start, then gathers, builds, asks
 * for permission and posts, each step continuing in the callback of the one before. The week start
 * lives in the settings, so it outlasts this object.
 */
#include "Services/WeeklyNoteScheduler.h"

#include <QPointer>

namespace sprylo {

WeeklyNoteScheduler::WeeklyNoteScheduler(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
    Q_ASSERT(m_options.notifier && m_options.isEnabled);
}

std::optional<QDateTime> WeeklyNoteScheduler::weekStart() const
{
    if (!m_options.defaults)
        return std::nullopt;
    const QVariant value = m_options.defaults->value(SettingKey::weeklyNoteWeekStart);
    // A stored value of another type or an invalid date counts as no start, which makes check()
    // begin a new week.
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::nullopt;
    return value.toDateTime();
}

void WeeklyNoteScheduler::setWeekStart(const std::optional<QDateTime>& start)
{
    if (!m_options.defaults)
        return;
    if (start)
        m_options.defaults->setValue(SettingKey::weeklyNoteWeekStart, *start);
    else
        m_options.defaults->remove(SettingKey::weeklyNoteWeekStart);
}

void WeeklyNoteScheduler::finish(const std::function<void()>& done)
{
    // Cleared before the callback runs, so a callback that calls check() again isn't turned away.
    m_isChecking = false;
    if (done)
        done();
}

void WeeklyNoteScheduler::check(std::function<void()> done)
{
    if (!m_options.isEnabled()) {
        // Forgetting the start means that switching the setting back on begins a full new week
        // instead of posting at once.
        setWeekStart(std::nullopt);
        if (done)
            done();
        return;
    }
    if (m_isChecking) {
        if (done)
            done();
        return;
    }
    const QDateTime now = m_options.now();
    const std::optional<QDateTime> start = weekStart();
    if (!start) {
        setWeekStart(now); // the first week begins now
        if (done)
            done();
        return;
    }
    // A clock set back gives a negative span, which also ends here and leaves the start as it was.
    if (double(start->msecsTo(now)) / 1000.0 < weekSeconds) {
        if (done)
            done();
        return;
    }
    m_isChecking = true;
    // The week is used up whether or not a note follows.
    setWeekStart(now);
    const QDateTime weekAgo = now.addMSecs(qint64(-weekSeconds * 1000.0));
    // Caps the span at one week: if the last start was ten days ago, the figures cover the latest
    // seven.
    const QDateTime since = std::max(*start, weekAgo);

    // The answers may come after the scheduler is gone; the callbacks then stop without calling
    // done.
    QPointer<WeeklyNoteScheduler> self(this);
    const auto afterGather = [self, done](WeeklyNote::Week week) {
        if (!self)
            return;
        const std::optional<WeeklyNote> note = WeeklyNote::build(week);
        if (!note) {
            self->finish(done);
            return;
        }
        self->m_options.notifier->canNotify([self, note, done](bool allowed) {
            if (!self)
                return;
            if (allowed)
                self->m_options.notifier->post(*note);
            self->finish(done);
        });
    };
    if (m_options.gather)
        m_options.gather(since, afterGather);
    else
        afterGather(WeeklyNote::Week {});
}

} // namespace sprylo
