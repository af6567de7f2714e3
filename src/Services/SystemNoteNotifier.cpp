#include "Services/SystemNoteNotifier.h"

#include "Platform/DesktopNotifications.h"

namespace sprylo {

SystemNoteNotifier::SystemNoteNotifier(NotificationCenter* center)
    : m_center(center)
{
}

NotificationCenter& SystemNoteNotifier::center() const
{
    return m_center ? *m_center : DesktopNotifications::shared();
}

void SystemNoteNotifier::canNotify(std::function<void(bool)> answer)
{
    center().requestAuthorization([answer = std::move(answer)](const QString& error) { answer(error.isEmpty()); });
}

void SystemNoteNotifier::post(const WeeklyNote& note)
{
    // The category doubles as the identifier: a new note replaces the last.
    center().post(NotificationContent {note.title, note.body, QLatin1String(WeeklyNote::categoryIdentifier),
                                       QVariantMap {{QLatin1String(WeeklyNote::opensCheckUpKey), note.opensCheckUp}}});
}

} // namespace sprylo
