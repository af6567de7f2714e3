#pragma once

#include "Platform/FolderWatch.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

namespace sprylo {

// Follows the folders that items Sprylo cleared lay in, so that what an
// application makes there again (a cache filled anew) is told without the
// user asking for a rescan. A change of a followed folder's entries (one
// made, removed or renamed, or the folder itself gone) is told once the
// folders have been quiet for a moment, and at the latest a while after the
// first change of a burst, so a folder that never rests is looked at now
// and then, not at every change. Changes deeper down are not seen: the
// cleared item made again is.
//
// inotify watches are shared by every program of the user and limited, so
// at most `most` folders are followed, in the order given; what lies
// beyond is not followed, and `leftUnfollowed` says so (as it does for a
// folder that could not be watched, or that went away).
//
// Main thread only: the kernel's events are read by its event loop, a
// read of a few entries; what a change leads to (a scan) runs elsewhere.
class ClearedFolderWatch : public QObject {
    Q_OBJECT
public:
    struct Options {
        int quietMs = 5000;        // told this long after the last change
        int longestWaitMs = 60000; // and no later than this after the first one
        qsizetype most = 64;       // folders followed at most
    };

    explicit ClearedFolderWatch(Options options, QObject* parent = nullptr);

    // Follows these folders as well as those followed already (absolute,
    // the file system's bytes), the first ones first while room is left.
    void follow(const QList<QByteArray>& folders);
    QStringList followed() const { return m_watch.folders(); }
    // Whether some folder asked for is not followed now.
    bool leftUnfollowed() const;

    // While Sprylo's own moves take items out of the folders, their changes
    // are no news: they are not told, and a change waiting to be told is
    // dropped (what follows a move looks at the folders anyway).
    void setResting(bool resting);

Q_SIGNALS:
    void changed();

private:
    void folderChanged();
    void tell();

    Options m_options;
    FolderWatch m_watch;
    QTimer m_quiet;
    QTimer m_longest;
    QSet<QString> m_asked; // every folder followed once
    bool m_beyond = false; // asked for more than could be followed
    bool m_resting = false;
};

} // namespace sprylo
