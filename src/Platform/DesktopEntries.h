#pragma once

#include "Platform/DesktopEntry.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace sprylo {

// The desktop entries the user's desktop knows, by desktop-file id: the
// "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS in precedence
// order, then the Flatpak exports and snapd's folder when the data folders do
// not name them. The first file of an id wins; a winning file with
// Hidden=true hides the id. Malformed files are skipped. Thread-safe: the
// index is built on first use and rebuilt when a folder changes.
class DesktopEntries {
public:
    // The applications folders, highest precedence first, from the
    // environment at call time.
    static QStringList defaultFolders();

    explicit DesktopEntries(QStringList applicationFolders = defaultFolders());

    const QStringList& folders() const { return m_folders; }

    std::optional<DesktopEntry> entry(const QString& id) const;
    // The entry loaded from this file, when it is the one its id resolves to;
    // otherwise the file read on its own (absent when malformed).
    std::optional<DesktopEntry> entryAt(const QString& path) const;
    QList<DesktopEntry> entries() const; // by id
    // The application a window is of, by its WM_CLASS names and its
    // process's program: an entry's StartupWMClass first, then its id (or
    // the last part of a reverse-DNS id), then the program its Exec line
    // starts (an interpreter or launcher names no application). Names are
    // compared in any letter case.
    std::optional<DesktopEntry> entryForWindow(const QString& instance, const QString& windowClass, const QString& program) const;

    // The id a file has inside one applications folder: its relative path
    // with "/" turned into "-", without ".desktop".
    static QString idFor(const QString& folder, const QString& path);

    // Reads the folders again when one of them changed since the last build.
    void refreshIfChanged() const;

private:
    struct Index {
        QHash<QString, DesktopEntry> byId;
        // Lower-cased names to ids, for entryForWindow().
        QHash<QString, QString> byWindowClass;
        QHash<QString, QString> byLowerId;
        QHash<QString, QString> byProgram;
        QHash<QString, QDateTime> stamps; // folder -> last modification (all subfolders)
    };
    static void indexForWindows(Index& index);
    std::shared_ptr<const Index> index() const;
    std::shared_ptr<const Index> build() const;
    QHash<QString, QDateTime> stamps() const;

    QStringList m_folders;
    mutable QMutex m_mutex;
    mutable std::shared_ptr<const Index> m_index;
};

} // namespace sprylo
