#pragma once

#include "Core/ProcessGroup.h"

#include <QHash>
#include <QString>

#include <optional>

namespace sprylo {

// The fixed explanations the memory page shows under the Linux desktop's own
// processes (display servers, shells, sound, indexing, session and package
// services) and the applications the system reopens by itself.
class SystemProcesses {
public:
    // By process name, written out in full.
    static const QHash<QString, QString>& explanations();
    // By bundle identifier.
    static const QHash<QString, QString>& relaunchedByMacOS();

    // The explanation for a process name as the process list shows it: the
    // kernel's name, which cuts a long one to its first 15 characters.
    static std::optional<QString> explanation(const QString& processName);

    // The text for a group: an application's by its bundle identifier, any
    // other group's by its name.
    static std::optional<QString> text(const ProcessGroup& group);
};

} // namespace sprylo
