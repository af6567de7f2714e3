#pragma once

#include "Core/ProcessGroup.h"

#include <QHash>
#include <QString>

#include <optional>

namespace sprylo {

// The fixed explanations the memory page shows under the system's own
// processes and the applications the system reopens by itself.
class SystemProcesses {
public:
    // By process name.
    static const QHash<QString, QString>& explanations();
    // By bundle identifier.
    static const QHash<QString, QString>& relaunchedByMacOS();

    // The text for a group: an application's by its bundle identifier, any
    // other group's by its name.
    static std::optional<QString> text(const ProcessGroup& group);
};

} // namespace sprylo
