#pragma once

#include "Platform/NotificationCenter.h"
#include "Services/NoteNotifying.h"

namespace sprylo {

// Posts the weekly note through the desktop's notification server. Never asks
// the user anything: a note may be posted when the server answers.
class SystemNoteNotifier final : public NoteNotifying {
public:
    // Over the program's notification center unless given another.
    explicit SystemNoteNotifier(NotificationCenter* center = nullptr);

    void canNotify(std::function<void(bool)> answer) override;
    void post(const WeeklyNote& note) override;

private:
    NotificationCenter& center() const;

    NotificationCenter* m_center;
};

} // namespace sprylo
