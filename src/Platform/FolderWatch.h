#pragma once

#include "Platform/UniqueFd.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

namespace sprylo {

// Changes to the entries of folders, as the kernel tells them (inotify): an
// entry made, removed or renamed in or out, or the folder itself removed or
// renamed. Unlike QFileSystemWatcher it does not ask to hear of changes to
// the entries' attributes: for that the kernel marks every entry of the
// folder as it is added, so adding (or adding again) a folder of 200,000
// entries would hold the caller for as long as they take to mark. Here
// adding and removing cost the same however many entries a folder holds.
// Links are not followed.
//
// Main thread only (its thread's event loop reads the kernel's events).
class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches the folder; false when it cannot (gone, not a folder, a
    // link, no inotify). Adding a folder watched already does nothing.
    // With `onlyName`, only changes to the entry of that name (and to the
    // folder itself) are told: a busy folder where one name matters (a
    // disk's top, where a Trash folder may appear) costs the reading of
    // its events alone.
    bool add(const QString& folder, const QByteArray& onlyName = {});
    void remove(const QString& folder);
    QStringList folders() const { return m_folders.values(); }
    // Whether the kernel gave it a watch to work with (inotify).
    bool isValid() const { return bool(m_fd); }

Q_SIGNALS:
    // The entries of the folder changed, or the folder itself went; a
    // folder that is gone is no longer watched.
    void changed(const QString& folder);

private:
    void read();

    UniqueFd m_fd;
    QSocketNotifier* m_notifier = nullptr;
    QHash<int, QString> m_folders;      // by watch descriptor
    QHash<int, QByteArray> m_onlyNames; // the one name told of, by watch descriptor
};

} // namespace sprylo
