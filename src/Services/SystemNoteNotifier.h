#pragma once

#include "Platform/NotificationCenter.h"
#include "Services/NoteNotifying.h"

namespace sprylo {

// Posts the weekly note through the desktop's notification server. Never asks
// the user anything: a note may be posted when the server answers.
class SystemNoteNotifier final : public NoteNotifying {
public:
    explicit SystemNoteNotifier(NotificationCenter& center);

    void canNotify(std::function<void(bool)> answer) override;
    void post(const WeeklyNote& note) override;

private:
    NotificationCenter& m_center;
};

} // namespace sprylo
