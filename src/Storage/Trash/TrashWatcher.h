#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

namespace sprylo {

// Tells its owner, on the main thread, that the entries of a watched folder
// changed: an item added or removed, or the folder itself removed or
// renamed. It passes every change on at once; waiting and measuring are the
// owner's business. Changes deeper down in subfolders are not seen.
class TrashWatcher : public QObject {
public:
    // A watcher on the folders, or none when one of them cannot be watched.
    static std::unique_ptr<TrashWatcher> create(const QStringList& folders, std::function<void()> onChange);
    // A watcher on the home Trash's files/ and info/ folders, made (0700)
    // when missing; none when they cannot be made or watched.
    static std::unique_ptr<TrashWatcher> forHomeTrash(std::function<void()> onChange);

private:
    explicit TrashWatcher(std::function<void()> onChange);

    QFileSystemWatcher m_watcher;
    std::function<void()> m_onChange;
};

} // namespace sprylo
