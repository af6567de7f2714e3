#include "Storage/Trash/TrashWatcher.h"

#include "Platform/Trash.h"

namespace sprylo {

TrashWatcher::TrashWatcher(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (m_onChange)
            m_onChange();
    });
}

std::unique_ptr<TrashWatcher> TrashWatcher::create(const QStringList& folders, std::function<void()> onChange)
{
    if (folders.isEmpty())
        return nullptr;
    std::unique_ptr<TrashWatcher> watcher(new TrashWatcher(std::move(onChange)));
    for (const QString& folder : folders) {
        if (!watcher->m_watcher.addPath(folder))
            return nullptr;
    }
    return watcher;
}

std::unique_ptr<TrashWatcher> TrashWatcher::forHomeTrash(std::function<void()> onChange)
{
    if (!Trash::ensureHomeTrash())
        return nullptr;
    const QString trash = Trash::homeTrash();
    return create({trash + QStringLiteral("/files"), trash + QStringLiteral("/info")}, std::move(onChange));
}

} // namespace sprylo
