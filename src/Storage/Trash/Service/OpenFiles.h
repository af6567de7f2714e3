#pragma once

#include "Platform/SystemRoots.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace sprylo {

// Which other process holds a file open right now.
struct OpenFiles {
    QHash<QString, QString> openers; // lower-cased open path → name of the process holding it

    // Every other process's open files: the name is the application the
    // process belongs to, else the kernel's process name, else "Another app".
    // The program's own files never count. The application of each process
    // comes from `appNamesByPid`, or from the running applications when it
    // is left out.
    static OpenFiles current(const SystemRoots& roots = SystemRoots::real(),
                             const std::function<QHash<int32_t, QString>()>& appNamesByPid = {});

    // The name of a process holding the item, or anything inside it, open.
    std::optional<QString> opener(const QString& path) const;
    // The same for the path's forms (as FileTreeWalker::pathForms gives them).
    std::optional<QString> openerOfForms(const QSet<QString>& forms) const;
};

} // namespace sprylo
