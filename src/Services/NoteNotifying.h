#pragma once

#include "Services/WeeklyNote.h"

#include <functional>

namespace sprylo {

// What posts the weekly note.
class NoteNotifying {
public:
    virtual ~NoteNotifying() = default;
    // Whether a note may be posted now; answered on the main thread.
    virtual void canNotify(std::function<void(bool)> answer) = 0;
    virtual void post(const WeeklyNote& note) = 0;
};

} // namespace sprylo
