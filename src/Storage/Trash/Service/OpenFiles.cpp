#include "Storage/Trash/Service/OpenFiles.h"

#include "Platform/OpenFileTable.h"
#include "Platform/ProcessTable.h"
#include "Storage/Trash/Service/InUseGuard.h"
#include "Storage/Walk/FileTreeWalker.h"

#include <unistd.h>

namespace sprylo {

OpenFiles OpenFiles::current(const SystemRoots& roots, const std::function<QHash<int32_t, QString>()>& appNamesByPid)
{
    OpenFiles map;
    const ProcessTable table(roots);
    const QHash<int32_t, QString> appNames = appNamesByPid ? appNamesByPid() : InUseGuard::systemSource().appNamesByPid();
    for (const auto& process : OpenFileTable::read(roots, int32_t(::getpid()))) {
        std::optional<QString> name = appNames.value(process.pid);
        if (!name || name->isEmpty())
            name = table.comm(process.pid);
        if (!name || name->isEmpty())
            name = QStringLiteral("Another app");
        for (const QString& path : process.paths) {
            const QString key = path.toLower();
            if (!map.openers.contains(key)) // the first process found keeps the entry
                map.openers.insert(key, *name);
        }
    }
    return map;
}

std::optional<QString> OpenFiles::opener(const QString& path) const
{
    if (openers.isEmpty())
        return std::nullopt;
    return openerOfForms(FileTreeWalker::pathForms({path}));
}

std::optional<QString> OpenFiles::openerOfForms(const QSet<QString>& forms) const
{
    for (const QString& form : forms) {
        const QString key = form.toLower();
        const auto exact = openers.constFind(key);
        if (exact != openers.cend())
            return exact.value();
        const QString inside = key + QLatin1Char('/');
        for (auto it = openers.cbegin(); it != openers.cend(); ++it) {
            if (it.key().startsWith(inside))
                return it.value();
        }
    }
    return std::nullopt;
}

} // namespace sprylo
