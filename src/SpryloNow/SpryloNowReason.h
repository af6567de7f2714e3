#pragma once

#include "Core/PressureLevel.h"
#include "SpryloNow/ProcessNote.h"
#include "SpryloNow/SpryloPlan.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

namespace sprylo {

// The invitation to the one-click fix that pages show under memory
// pressure, drawn from the current plan.
struct SpryloNowReason {
    QString title;
    QString detail;
    QString action; // the caption of the button that opens the fix

    bool operator==(const SpryloNowReason&) const = default;

    // Nothing at normal pressure.
    static std::optional<SpryloNowReason> make(PressureLevel pressure, const std::optional<SpryloPlan>& plan);
    // The short note beside each application of the plan, by pid.
    static QHash<int32_t, ProcessNote> notes(const std::optional<SpryloPlan>& plan);
};

} // namespace sprylo
