#include "Services/SystemNoteNotifier.h"

namespace sprylo {

SystemNoteNotifier::SystemNoteNotifier(NotificationCenter& center)
    : m_center(center)
{
}

void SystemNoteNotifier::canNotify(std::function<void(bool)> answer)
{
    m_center.requestAuthorization([answer = std::move(answer)](const QString& error) { answer(error.isEmpty()); });
}

void SystemNoteNotifier::post(const WeeklyNote& note)
{
    // The category doubles as the identifier: a new note replaces the last.
    m_center.post(NotificationContent {note.title, note.body, QLatin1String(WeeklyNote::categoryIdentifier),
                                       QVariantMap {{QLatin1String(WeeklyNote::opensCheckUpKey), note.opensCheckUp}}});
}

} // namespace sprylo
